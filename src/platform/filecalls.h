// The file system calls of the platform seam, for its .cpp files only: the
// POSIX calls its POSIX code makes and the std::filesystem calls of both
// platforms, each under its own name in vorn::sys. In every build of the
// tools they are the system's and the library's own functions, not wrappers.
//
// The fuzz harnesses' build alone defines VORN_FUZZ_MEMORY_FILES. There the
// same names are declared here and defined by a file system in memory
// (fuzz/memory_files.cpp, linked into the harnesses only): the tool's code
// and all its checks run unchanged, on files that cost no system call. That
// switch builds only with the address sanitizer on, which no build of the
// tools is; nothing on the command line or in the environment reaches it.
#pragma once
#include <filesystem>
#include <system_error>

#ifndef _WIN32
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#endif

#if defined(VORN_FUZZ_MEMORY_FILES)
#if defined(__has_feature)
#if !__has_feature(address_sanitizer)
#error "VORN_FUZZ_MEMORY_FILES is for the fuzz harnesses' sanitizer builds only"
#endif
#else
#error "VORN_FUZZ_MEMORY_FILES is for the fuzz harnesses' sanitizer builds only"
#endif
#if defined(_WIN32)
#error "VORN_FUZZ_MEMORY_FILES has a POSIX leg only"
#endif
#endif

namespace vorn::sys {

#if defined(VORN_FUZZ_MEMORY_FILES)

// POSIX calls, with the system's signatures, errors in errno.
int open(const char* path, int flags, mode_t mode = 0);
int openat(int dir, const char* path, int flags, mode_t mode = 0);
int close(int fd);
ssize_t read(int fd, void* buffer, std::size_t count);
ssize_t write(int fd, const void* bytes, std::size_t count);
int ftruncate(int fd, off_t length);
int fstat(int fd, struct stat* st);
int stat(const char* path, struct stat* st);
int lstat(const char* path, struct stat* st);
int fstatat(int dir, const char* path, struct stat* st, int flags);
int faccessat(int dir, const char* path, int mode, int flags);
int mkdir(const char* path, mode_t mode);
int unlink(const char* path);
int unlinkat(int dir, const char* path, int flags);
int rename(const char* from, const char* to);
int renameat(int fromDir, const char* from, int toDir, const char* to);
int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags);
int flock(int fd, int operation);
int fsync(int fd);
int syncfs(int fd);
int fchmod(int fd, mode_t mode);
int fchown(int fd, uid_t owner, gid_t group);
void* mmap(void* at, std::size_t length, int protection, int flags, int fd, off_t offset);
int munmap(void* at, std::size_t length);

// A directory's listing, read entry by entry.
struct DirStream;
DirStream* opendir(const char* path);
dirent* readdir(DirStream* d);
int closedir(DirStream* d);
int dirfd(DirStream* d);

// std::filesystem calls, in their forms with an error code.
void rename(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& ec);
void create_hard_link(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& ec);
bool create_directory(const std::filesystem::path& path, std::error_code& ec);
bool is_symlink(const std::filesystem::path& path, std::error_code& ec);
std::filesystem::path canonical(const std::filesystem::path& path, std::error_code& ec);

#else

using std::filesystem::canonical;
using std::filesystem::create_directory;
using std::filesystem::create_hard_link;
using std::filesystem::is_symlink;
using std::filesystem::rename;

#ifndef _WIN32
using ::close;
using ::faccessat;
using ::fchmod;
using ::fchown;
using ::flock;
using ::fstat;
using ::fstatat;
using ::fsync;
using ::ftruncate;
using ::lstat;
using ::mkdir;
using ::mmap;
using ::munmap;
using ::open;
using ::openat;
using ::read;
using ::rename;
using ::renameat;
using ::stat;
using ::unlink;
using ::unlinkat;
using ::write;
#ifdef __linux__
using ::syncfs;
#endif

using DirStream = ::DIR;
using ::closedir;
using ::dirfd;
using ::opendir;
using ::readdir;

// renameat2 through its system call: older C libraries have no wrapper.
inline int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
#if defined(__linux__) && defined(SYS_renameat2)
    return static_cast<int>(::syscall(SYS_renameat2, fromDir, from, toDir, to, flags));
#else
    (void)fromDir, (void)from, (void)toDir, (void)to, (void)flags;
    errno = ENOSYS;
    return -1;
#endif
}
#endif

#endif

} // namespace vorn::sys
