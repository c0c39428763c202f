#include "platform/newfile.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <utility>

#include "platform/filecalls.h"
#include "platform/guard.h"
#include "platform/hooks.h"
#include "platform/paths.h"
#include "platform/system.h"

namespace vorn {

#ifndef _WIN32

namespace {

// One write, repeated when a signal interrupts it: the count written, or <= 0.
long long writeSome(int fd, const char* p, std::size_t left) {
    ssize_t n;
    do n = sys::write(fd, p, left);
    while (n < 0 && errno == EINTR);
    return n;
}

int closeDescriptor(int fd) { return sys::close(fd); }

std::uint64_t processNumber() { return static_cast<std::uint64_t>(::getpid()); }

// Whether the open descriptor is a directory that this user owns.
bool ownDirectory(int fd) {
    struct stat st {};
    return sys::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

// dir holds the open directory fd from now on, known by `path`.
void hold(Directory& dir, int fd, const fs::path& path) {
    dir.fd = fd;
    dir.path = path;
}

} // namespace

Directory::~Directory() {
    if (fd >= 0) sys::close(fd);
}

bool openDirectory(const fs::path& path, Directory& dir) {
    const fs::path name = path.empty() ? fs::path(".") : path;
    int fd = sys::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    hold(dir, fd, path);
    return true;
}

bool openWorkDirectory(const fs::path& path, Directory& dir) {
    // An existing entry of the name is taken only when it is a directory of
    // our own: O_NOFOLLOW refuses a link, O_DIRECTORY anything else.
    if (sys::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) return false;
    int fd = sys::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    if (!ownDirectory(fd)) {
        sys::close(fd);
        return false;
    }
    hold(dir, fd, path);
    return true;
}

WorkPlace openExistingWorkDirectory(const fs::path& path, Directory& dir) {
    int fd = sys::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        struct stat st {};
        return sys::lstat(path.c_str(), &st) != 0 && errno == ENOENT ? WorkPlace::missing : WorkPlace::refused;
    }
    if (!ownDirectory(fd) || sys::faccessat(fd, ".", W_OK | X_OK, AT_EACCESS) != 0) {
        sys::close(fd);
        return WorkPlace::refused;
    }
    hold(dir, fd, path);
    return WorkPlace::opened;
}

bool holdsDirectory(const Directory& dir, const fs::path& name) {
    struct stat st {};
    return sys::fstatat(dir.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

bool ownedByAnotherUser(const fs::path& path) {
    struct stat st {};
    return sys::stat(path.c_str(), &st) == 0 && st.st_uid != ::geteuid();
}

namespace {

int createTemporary(const Directory& dir, const fs::path& temp) {
    return sys::openat(dir.fd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}

// With `durable`, the directory entry is on disk once the rename is done.
bool renameTemporary(const Directory& dir, const fs::path& temp, const fs::path& name, bool durable = false) {
    if (sys::renameat(dir.fd, temp.c_str(), dir.fd, name.c_str()) != 0) return false;
    if (durable) syncToDisk(dir.fd);
    return true;
}

void removeTemporary(const Directory& dir, const fs::path& temp) { sys::unlinkat(dir.fd, temp.c_str(), 0); }

// The owner where we may set it (root editing another user's file); where
// that is not permitted, our own owner and the file's group where we belong
// to it. Neither is required: a file we may not give away stays ours.
bool keepOwner(int fd, const struct stat& st) {
    return sys::fchown(fd, st.st_uid, st.st_gid) == 0 || sys::fchown(fd, static_cast<uid_t>(-1), st.st_gid) == 0;
}

// What the new file keeps of `like`, and its bytes on disk, before it is
// closed. The permission bits after the owner, since a change of owner
// clears setuid.
bool closeLike(NewFile& file, const fs::path& like) {
    const int fd = file.file.fd;
    bool ok = file.file.good;
    struct stat st {};
    if (sys::stat(like.c_str(), &st) == 0) {
        keepOwner(fd, st);
        ok = ok && sys::fchmod(fd, st.st_mode & 07777) == 0;
    }
    ok = ok && syncToDisk(fd);
    return closeFile(file.file) && ok;
}

} // namespace

#else  // _WIN32

// Every name goes to the wide-character calls: the narrow ones take the ANSI
// code page and cannot open a name such as "Überflieger.sh" on most systems.
// Each goes in its system form (systemPath), so no length of path stops a call.
// Files are binary; work files carry their line ends explicitly.

namespace {

long long writeSome(int fd, const char* p, std::size_t left) { return ::_write(fd, p, crtChunk(left)); }

int closeDescriptor(int fd) { return ::_close(fd); }

std::uint64_t processNumber() { return static_cast<std::uint64_t>(::GetCurrentProcessId()); }

} // namespace

Directory::~Directory() = default;

bool openDirectory(const fs::path& path, Directory& dir) {
    DWORD attributes = ::GetFileAttributesW(systemPath(path.empty() ? fs::path(L".") : path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
    dir.path = path;
    return true;
}

bool openWorkDirectory(const fs::path& path, Directory& dir) {
    // Windows has no descriptor for a directory to make files relative to;
    // the name is checked once: a directory, not a reparse point (a symbolic
    // link or a junction). Ownership is not checked here.
    const fs::path name = systemPath(path);
    ::_wmkdir(name.c_str());
    DWORD attributes = ::GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return false;
    dir.path = path;
    return true;
}

WorkPlace openExistingWorkDirectory(const fs::path& path, Directory& dir) {
    DWORD attributes = ::GetFileAttributesW(systemPath(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        DWORD error = ::GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? WorkPlace::missing
                                                                               : WorkPlace::refused;
    }
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) || (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return WorkPlace::refused;
    dir.path = path;
    return WorkPlace::opened;
}

bool holdsDirectory(const Directory& dir, const fs::path& name) {
    DWORD attributes = ::GetFileAttributesW(systemPath(dir.path / name).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool ownedByAnotherUser(const fs::path&) { return false; }

namespace {

// _O_EXCL: CREATE_NEW, never an existing file or what a link names.
int createTemporary(const Directory& dir, const fs::path& temp) {
    return ::_wopen(systemPath(dir.path / temp).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                    _S_IREAD | _S_IWRITE);
}

// Replaces the entry of that name itself, a link included; a directory of
// that name is not replaced. With `durable`, returns once the move is on disk.
bool renameTemporary(const Directory& dir, const fs::path& temp, const fs::path& name, bool durable = false) {
    const DWORD flags = MOVEFILE_REPLACE_EXISTING | (durable ? MOVEFILE_WRITE_THROUGH : 0);
    return ::MoveFileExW(systemPath(dir.path / temp).c_str(), systemPath(dir.path / name).c_str(), flags) != 0;
}

void removeTemporary(const Directory& dir, const fs::path& temp) { ::DeleteFileW(systemPath(dir.path / temp).c_str()); }

// The bytes on disk before the close (FlushFileBuffers); once closed, the
// attributes that describe `like`.
bool closeLike(NewFile& file, const fs::path& like) {
    constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                            FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    DWORD attributes = ::GetFileAttributesW(systemPath(like).c_str());
    DWORD kept = attributes == INVALID_FILE_ATTRIBUTES ? 0 : attributes & kKept;
    bool ok = file.file.good && syncToDisk(file.file.fd);
    ok = closeFile(file.file) && ok;
    if (ok && kept != 0) ok = ::SetFileAttributesW(systemPath(file.dir->path / file.temp).c_str(), kept) != 0;
    return ok;
}

} // namespace

#endif

bool writeAll(OutFile& file, std::string_view bytes) {
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (file.good && left > 0) {
        long long n = writeSome(file.fd, p, left);
        if (n <= 0) {
            file.good = false;
            break;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return file.good;
}

bool closeFile(OutFile& file) {
    if (file.fd >= 0) {
        if (closeDescriptor(file.fd) != 0) file.good = false;
        file.fd = -1;
    }
    return file.good;
}

bool syncToDisk(int fd) {
#if defined(_WIN32)
    return ::_commit(fd) == 0;
#else
    return sys::fsync(fd) == 0;
#endif
}

bool syncFileSystem(int fd) {
#if defined(_WIN32)
    (void)fd;
    return true;
#elif defined(__linux__)
    return sys::syncfs(fd) == 0;
#else
    ::sync();
    return fd >= 0;
#endif
}

bool isTemporaryName(std::string_view name) {
    if (name.size() != kTemporaryPrefix.size() + 6 || !name.starts_with(kTemporaryPrefix)) return false;
    for (char c : name.substr(kTemporaryPrefix.size())) {
        bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (!alnum) return false;
    }
    return true;
}

// ".vorn-" and six of the 62 letters and digits, from the process number, the
// clock and the attempt.
std::string temporaryName(unsigned attempt) {
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    auto ticks = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    std::uint64_t v = processNumber() << 40 ^ ticks ^ (std::uint64_t{attempt} + 1) * 0x9E3779B97F4A7C15u;
    // splitmix64's finaliser spreads every input bit over the six letters.
    v = (v ^ (v >> 30)) * 0xBF58476D1CE4E5B9u;
    v = (v ^ (v >> 27)) * 0x94D049BB133111EBu;
    v ^= v >> 31;
    std::string name(kTemporaryPrefix);
    for (int i = 0; i < 6; ++i, v /= 62) name += kLetters[v % 62];
    return name;
}

bool beginNewFile(const Directory& dir, const fs::path& name, NewFile& file) {
    for (unsigned attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
        fs::path temp = pathOf(temporaryName(attempt));
        faultPoint();
        int fd = createTemporary(dir, temp);
        if (fd >= 0) {
            file.dir = &dir;
            file.temp = std::move(temp);
            file.name = name;
            file.file = OutFile{fd, true};
            noteTemporary(dir, file.temp);
            return true;
        }
        if (errno != EEXIST) return false;  // another run's temporary file has the name: try the next
    }
    return false;
}

bool putNewFile(NewFile& file, std::string_view bytes) {
    faultPoint();
    return writeAll(file.file, bytes);
}

namespace {

// finishNewFile, and with `like` the rule of writeNewFileLike.
bool finish(NewFile& file, const fs::path* like) {
    if (file.dir == nullptr) return false;
    faultPoint();
    bool ok = like != nullptr ? closeLike(file, *like) : closeFile(file.file);
    faultPoint();
    ok = ok && renameTemporary(*file.dir, file.temp, file.name, like != nullptr);
    if (!ok) removeTemporary(*file.dir, file.temp);
    forgetTemporary();
    file.dir = nullptr;
    return ok;
}

} // namespace

bool finishNewFile(NewFile& file) { return finish(file, nullptr); }

NewFile::~NewFile() {
    if (dir == nullptr) return;
    closeFile(file);
    removeTemporary(*dir, temp);
    forgetTemporary();
}

bool writeFreshFile(const Directory& dir, const fs::path& name, std::string_view bytes) {
    faultPoint();
    int fd = createTemporary(dir, name);
    if (fd < 0) return false;
    OutFile file{fd, true};
    faultPoint();
    bool ok = writeAll(file, bytes);
    ok = closeFile(file) && ok;
    if (!ok) removeTemporary(dir, name);
    return ok;
}

bool writeNewFile(const Directory& dir, const fs::path& name, std::string_view bytes) {
    NewFile file;
    return beginNewFile(dir, name, file) && putNewFile(file, bytes) && finishNewFile(file);
}

bool writeNewFileLike(const Directory& dir, const fs::path& name, std::string_view bytes, const fs::path& like) {
    NewFile file;
    return beginNewFile(dir, name, file) && putNewFile(file, bytes) && finish(file, &like);
}

} // namespace vorn
