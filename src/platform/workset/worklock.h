// One run at a time on a shape file's work set: an exclusive lock of the
// operating system (flock on POSIX systems, LockFileEx on Windows) on a lock
// file beside the work directory. The lock belongs to the process: it ends
// with the process however that ends, so no run ever finds a stale one. The
// lock file is removed when the lock is let go; one left by a killed run
// blocks nothing and goes at the next run's end.
#pragma once
#include <filesystem>
#include <string>

namespace vorn {

// The lock file of the work directory `workDir`: ".vorn-lock." and the work
// directory's name, in the directory that holds it.
std::filesystem::path lockPathOf(const std::filesystem::path& workDir);

struct WorkSetLock {
    int fd = -1;                  // POSIX: the lock file, held open
    void* handle = nullptr;       // Windows: the lock file's handle
    std::filesystem::path path;   // the lock file

    WorkSetLock() = default;
    WorkSetLock(const WorkSetLock&) = delete;
    WorkSetLock& operator=(const WorkSetLock&) = delete;
    ~WorkSetLock();  // lets the lock go
};

enum class LockResult {
    held,    // the lock is this run's until `lock` goes
    busy,    // another run held it for all of waitMs
    cannot,  // the lock file cannot be made or locked (a directory not ours to write)
};

// Takes the lock of `workDir`'s work set, waiting up to waitMs milliseconds
// for a run that holds it. The work directory itself need not exist.
LockResult lockWorkSet(const std::filesystem::path& workDir, WorkSetLock& lock, int waitMs);

// Lets the lock go now (the lock file removed first); nothing when not held.
void unlockWorkSet(WorkSetLock& lock);

} // namespace vorn
