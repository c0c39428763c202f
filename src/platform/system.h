// The platform seam's own header, for its .cpp files only: the system headers
// both platforms' code starts from, all of them here so that no file of the
// seam picks its own. On Windows the Win32 API without its min/max macros and
// seldom used parts, and the C runtime's descriptor and directory calls;
// elsewhere the POSIX calls for files, directories, locks, maps and signals.
#pragma once
#include <cstddef>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <direct.h>
#include <io.h>
#include <windows.h>

// The C runtime's _read and _write take an unsigned count: a transfer goes in
// pieces of at most 1 GiB.
namespace vorn {
inline unsigned crtChunk(std::size_t left) {
    constexpr std::size_t kChunk = std::size_t{1} << 30;
    return static_cast<unsigned>(left < kChunk ? left : kChunk);
}
} // namespace vorn
#else
#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif
