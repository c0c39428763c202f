#include "platform/workset/worklock.h"

#include <chrono>
#include <thread>

#include "platform/filecalls.h"
#include "platform/hooks.h"
#include "platform/paths.h"
#include "platform/system.h"


namespace vorn {

namespace {

constexpr int kPollMs = 10;

// One try at the lock without waiting: held (and `lock` given the lock file),
// busy (another run holds it, or is letting it go), or cannot be had.
enum class Try { held, busy, cannot };
Try tryLock(const fs::path& path, WorkSetLock& lock);

} // namespace

fs::path lockPathOf(const fs::path& workDir) {
    fs::path name(".vorn-lock.");
    name += workDir.filename();
    return workDir.parent_path() / name;
}

WorkSetLock::~WorkSetLock() { unlockWorkSet(*this); }

#ifndef _WIN32

namespace {

// One try: the file opened (made when missing) and locked without waiting.
// A lock won on a file that a run letting go of it has just removed (or
// replaced) is no lock: the name no longer leads to it, so the try fails and
// the next one opens the name again.
Try tryLock(const fs::path& path, WorkSetLock& lock) {
    int fd = sys::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return Try::cannot;
    if (sys::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int e = errno;
        sys::close(fd);
        return e == EWOULDBLOCK || e == EINTR ? Try::busy : Try::cannot;
    }
    struct stat held {}, named {};
    if (sys::fstat(fd, &held) == 0 && sys::lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino) {
        lock.fd = fd;
        return Try::held;
    }
    sys::close(fd);
    return Try::busy;
}

} // namespace

void unlockWorkSet(WorkSetLock& lock) {
    if (lock.fd < 0) return;
    // Removed while held: a run that opened the name meanwhile finds its lock
    // on a file without a name and tries again.
    sys::unlink(lock.path.c_str());
    sys::close(lock.fd);
    lock.fd = -1;
}

#else  // _WIN32

// The lock file is opened for deletion on close by every run, shared for
// reading, writing and deletion: it goes when the last run lets it go. While
// it is being deleted the open fails (access denied) and is tried again.

namespace {

Try tryLock(const fs::path& path, WorkSetLock& lock) {
    HANDLE h = ::CreateFileW(systemPath(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE) return ::GetLastError() == ERROR_ACCESS_DENIED ? Try::busy : Try::cannot;
    OVERLAPPED at {};
    if (::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
        lock.handle = h;
        return Try::held;
    }
    DWORD e = ::GetLastError();
    ::CloseHandle(h);
    return e == ERROR_LOCK_VIOLATION || e == ERROR_IO_PENDING ? Try::busy : Try::cannot;
}

} // namespace

void unlockWorkSet(WorkSetLock& lock) {
    if (lock.handle == nullptr) return;
    ::CloseHandle(static_cast<HANDLE>(lock.handle));
    lock.handle = nullptr;
}

#endif

LockResult lockWorkSet(const fs::path& workDir, WorkSetLock& lock, int waitMs) {
    unlockWorkSet(lock);
    fs::path path = lockPathOf(workDir);
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        Try t = tryLock(path, lock);
        if (t == Try::held) {
            lock.path = path;
            pauseInLock();
            return LockResult::held;
        }
        if (t == Try::cannot) return LockResult::cannot;
        if (std::chrono::steady_clock::now() >= until) return LockResult::busy;
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
    }
}

} // namespace vorn
