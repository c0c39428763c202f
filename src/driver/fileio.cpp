#include "driver/fileio.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <direct.h>
#include <io.h>
#include <string>
#include <windows.h>
#else
#include <csignal>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

#ifdef _WIN32

// Names are UTF-16 on Windows. The conversions never fail: a byte that is not
// UTF-8, or a stray surrogate in a name the system lists, becomes U+FFFD, and
// such a name then names no file (the standard library's conversions throw).
fs::path pathOf(std::string_view utf8) {
    if (utf8.empty() || utf8.size() > INT_MAX) return {};
    const int bytes = static_cast<int>(utf8.size());
    int units = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), bytes, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(units > 0 ? units : 0), L'\0');
    if (units > 0) ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), bytes, wide.data(), units);
    return fs::path(std::move(wide));
}

std::string textOf(const fs::path& path) {
    const std::wstring& wide = path.native();
    if (wide.empty() || wide.size() > INT_MAX) return {};
    const int units = static_cast<int>(wide.size());
    int bytes = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), units, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(bytes > 0 ? bytes : 0), '\0');
    if (bytes > 0) ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), units, text.data(), bytes, nullptr, nullptr);
    return text;
}

#else

fs::path pathOf(std::string_view utf8) { return fs::path(std::string(utf8)); }

std::string textOf(const fs::path& path) { return path.string(); }

#endif

#ifndef _WIN32

namespace {

mode_t currentUmask() {
    mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

// A large image is touched first by the zero fill and the read: on a system
// that hands out 2 MiB pages on request, asking for them before that turns
// thousands of page faults into a few. Only a hint; nothing depends on it.
void askForHugePages([[maybe_unused]] std::uint8_t* data, [[maybe_unused]] std::size_t size) {
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t kHuge = std::uintptr_t{1} << 21;
    auto from = (reinterpret_cast<std::uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
    auto to = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(kHuge - 1);
    if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#endif
}

// Opens a regular file for reading; on ok, fd and size are set. Anything that
// is not a readable regular file is an openError, a file larger than a
// position can address a readError.
ReadResult openRegular(const fs::path& path, int& fd, std::size_t& size) {
    // O_NONBLOCK: a FIFO of that name must not hang the open; the type test
    // below turns it away. Reads of a regular file do not notice the flag.
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return ReadResult::openError;
    struct stat st {};
    ReadResult res = ReadResult::ok;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) res = ReadResult::openError;
    else if (st.st_size > INT32_MAX) res = ReadResult::readError;
    if (res != ReadResult::ok) {
        ::close(fd);
        fd = -1;
        return res;
    }
    size = static_cast<std::size_t>(st.st_size);
    return ReadResult::ok;
}

} // namespace

ReadResult readWholeFile(const fs::path& path, std::vector<std::uint8_t>& data) {
    int fd = -1;
    std::size_t want = 0;
    if (ReadResult res = openRegular(path, fd, want); res != ReadResult::ok) return res;
    data.clear();
    data.reserve(want);
    askForHugePages(data.data(), want);
    data.resize(want);
    std::size_t got = 0;
    while (got < want) {
        ssize_t n = ::read(fd, data.data() + got, want - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return got == want ? ReadResult::ok : ReadResult::readError;
}

MappedFile::~MappedFile() {
    if (data != nullptr) ::munmap(const_cast<std::uint8_t*>(data), size);
}

MapResult mapWholeFile(const fs::path& path, MappedFile& file) {
    int fd = -1;
    std::size_t size = 0;
    switch (openRegular(path, fd, size)) {
    case ReadResult::ok: break;
    case ReadResult::openError: return MapResult::openError;
    case ReadResult::readError: return MapResult::readError;
    }
    if (size == 0) {
        ::close(fd);
        return MapResult::ok;
    }
    int flags = MAP_PRIVATE;
#ifdef MAP_POPULATE
    flags |= MAP_POPULATE;  // the whole image is read: map every page at once
#endif
    void* p = ::mmap(nullptr, size, PROT_READ, flags, fd, 0);
    ::close(fd);
    if (p == MAP_FAILED) return MapResult::cannot;
    file.data = static_cast<const std::uint8_t*>(p);
    file.size = size;
    return MapResult::ok;
}

namespace {

// The signal handler's only state: the message, set before the handler is.
std::string* gLostPagesMessage = nullptr;

void onLostPages(int) {
    const std::string& m = *gLostPagesMessage;
    [[maybe_unused]] ssize_t n = ::write(1, m.data(), m.size());
    ::_exit(1);
}

} // namespace

void guardMappedReads(std::string message) {
    static std::string held;
    held = std::move(message);
    gLostPagesMessage = &held;
    struct sigaction action {};
    action.sa_handler = onLostPages;
    ::sigemptyset(&action.sa_mask);
    ::sigaction(SIGBUS, &action, nullptr);
}

OutFile createFile(const fs::path& path) {
    OutFile f;
    f.fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    f.good = f.fd >= 0;
    return f;
}

namespace {

// One write, repeated when a signal interrupts it: the count written, or <= 0.
long long writeSome(int fd, const char* p, std::size_t left) {
    ssize_t n;
    do n = ::write(fd, p, left);
    while (n < 0 && errno == EINTR);
    return n;
}

int closeDescriptor(int fd) { return ::close(fd); }

} // namespace

void makeDirectory(const fs::path& path) { ::mkdir(path.c_str(), 0777); }

bool writeConsole(int fd, std::string_view text) {
    OutFile out{fd, true};
    return writeAll(out, text);
}

bool replaceFile(const fs::path& given, std::string_view bytes) {
    // A symbolic link is followed: the file it names is replaced, the link stays.
    // A path that does not exist yet is no link: the new file is created.
    std::error_code ec;
    fs::path path = given;
    if (fs::is_symlink(given, ec)) {
        path = fs::canonical(given, ec);
        if (ec) return false;
    }

    struct stat st {};
    bool existing = ::stat(path.c_str(), &st) == 0;

    fs::path dir = path.parent_path();
    if (dir.empty()) dir = ".";
    std::string tmpl = (dir / ".vorn-XXXXXX").string();
    int fd = ::mkstemp(tmpl.data());
    if (fd < 0) return false;
    OutFile f{fd, true};
    bool ok = writeAll(f, bytes);
    if (existing) {
        // The owner where we may set it (root editing another user's file);
        // the permission bits after it, since a change of owner clears setuid.
        if (::fchown(fd, st.st_uid, st.st_gid) != 0) {
            // Not permitted: the new file keeps our own owner.
        }
        ok = ok && ::fchmod(fd, st.st_mode & 07777) == 0;
    } else {
        ok = ok && ::fchmod(fd, 0666 & ~currentUmask()) == 0;
    }
    ok = ok && ::fsync(fd) == 0;
    ok = closeFile(f) && ok;
    ok = ok && ::rename(tmpl.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(tmpl.c_str());
        return false;
    }
    // The rename is durable once the directory entry is on disk.
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

#else  // _WIN32

// Every name goes to the wide-character calls: the narrow ones take the ANSI
// code page and cannot open a name such as "Überflieger.sh" on most systems.
// Files are binary; work files carry their line ends explicitly.

namespace {

// The CRT's read and write take an unsigned count.
constexpr std::size_t kChunk = std::size_t{1} << 30;

unsigned chunkOf(std::size_t left) { return static_cast<unsigned>(left < kChunk ? left : kChunk); }

long long writeSome(int fd, const char* p, std::size_t left) { return ::_write(fd, p, chunkOf(left)); }

int closeDescriptor(int fd) { return ::_close(fd); }

} // namespace

ReadResult readWholeFile(const fs::path& path, std::vector<std::uint8_t>& data) {
    int fd = ::_wopen(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (fd < 0) return ReadResult::openError;  // also a directory
    struct _stat64 st {};
    if (::_fstat64(fd, &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG) {
        ::_close(fd);
        return ReadResult::openError;
    }
    if (st.st_size > INT32_MAX) {
        ::_close(fd);
        return ReadResult::readError;
    }
    std::size_t want = static_cast<std::size_t>(st.st_size);
    data.assign(want, 0);
    std::size_t got = 0;
    while (got < want) {
        int n = ::_read(fd, data.data() + got, chunkOf(want - got));
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::_close(fd);
    return got == want ? ReadResult::ok : ReadResult::readError;
}

OutFile createFile(const fs::path& path) {
    OutFile f;
    f.fd = ::_wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
    f.good = f.fd >= 0;
    return f;
}

void makeDirectory(const fs::path& path) { ::_wmkdir(path.c_str()); }

namespace {

// The console's handle when fd is a Windows console, else null.
HANDLE consoleOf(int fd) {
    auto h = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    DWORD mode = 0;
    return h != INVALID_HANDLE_VALUE && ::GetConsoleMode(h, &mode) ? h : nullptr;
}

// A Windows console shows UTF-16 text: written as bytes, a name such as
// "Überflieger.sh" would show in the console's code page instead. The text
// is converted in pieces cut before a UTF-8 lead byte, so no character is split.
bool writeWide(HANDLE console, const char* p, std::size_t left) {
    constexpr std::size_t kPiece = 1 << 16;
    constexpr std::size_t kWrite = 1 << 13;  // UTF-16 units per console write
    std::wstring wide;
    while (left > 0) {
        std::size_t take = left < kPiece ? left : kPiece;
        std::size_t cut = take;
        while (cut > 0 && cut < left && (static_cast<unsigned char>(p[cut]) & 0xC0) == 0x80) --cut;
        if (cut > 0) take = cut;
        int units = ::MultiByteToWideChar(CP_UTF8, 0, p, static_cast<int>(take), nullptr, 0);
        if (units <= 0) return false;
        wide.resize(static_cast<std::size_t>(units));
        ::MultiByteToWideChar(CP_UTF8, 0, p, static_cast<int>(take), wide.data(), units);
        for (std::size_t at = 0; at < wide.size();) {
            std::size_t want = wide.size() - at < kWrite ? wide.size() - at : kWrite;
            // Keep a surrogate pair in one write.
            if (want < wide.size() - at && wide[at + want - 1] >= 0xD800 && wide[at + want - 1] < 0xDC00) --want;
            DWORD done = 0;
            if (!::WriteConsoleW(console, wide.data() + at, static_cast<DWORD>(want), &done, nullptr) || done == 0)
                return false;
            at += done;
        }
        p += take;
        left -= take;
    }
    return true;
}

} // namespace

bool writeConsole(int fd, std::string_view text) {
    if (text.empty()) return true;
    if (HANDLE console = consoleOf(fd)) return writeWide(console, text.data(), text.size());
    OutFile out{fd, true};
    return writeAll(out, text);
}

bool replaceFile(const fs::path& path, std::string_view bytes) {
    // A read-only shape file is not replaced, as Windows refuses writing it
    // (a rename over it is refused too, though not by every implementation).
    // Otherwise the new file takes over the attributes that describe the file:
    // hidden, system, archive, not indexed.
    constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                            FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)))
        return false;
    DWORD kept = attributes == INVALID_FILE_ATTRIBUTES ? 0 : attributes & kKept;

    // A name of our own beside the shape file, so the move stays on one volume.
    fs::path dir = path.parent_path();
    fs::path temp;
    int fd = -1;
    const std::wstring stem = L".vorn-" + std::to_wstring(::GetCurrentProcessId()) + L"-";
    for (unsigned long long attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = dir / (stem + std::to_wstring(::GetTickCount64() + attempt));
        fd = ::_wopen(temp.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;
    OutFile f{fd, true};
    bool ok = writeAll(f, bytes);
    ok = ok && ::_commit(fd) == 0;  // FlushFileBuffers: the bytes are on disk before the move
    ok = closeFile(f) && ok;
    if (ok && kept != 0) ok = ::SetFileAttributesW(temp.c_str(), kept) != 0;
    // Replaces an existing shape file in one step; returns once the move is on disk.
    ok = ok && ::MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    if (!ok) {
        ::SetFileAttributesW(temp.c_str(), FILE_ATTRIBUTE_NORMAL);
        ::DeleteFileW(temp.c_str());
        return false;
    }
    return true;
}

#endif

#ifdef _WIN32
// Shape files are read whole on this platform.
MappedFile::~MappedFile() = default;
MapResult mapWholeFile(const fs::path&, MappedFile&) { return MapResult::cannot; }
void guardMappedReads(std::string) {}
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
