#include "platform/fileio.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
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

namespace {

// Tries at a free temporary name before a new file is given up.
constexpr unsigned kAttempts = 100;

std::uint64_t processNumber();
std::string temporaryName(unsigned attempt);

} // namespace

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
// is not a readable regular file is an openError; a file larger than a
// position can address is a readError unless it is read in pieces (`whole`
// false).
ReadResult openRegular(const fs::path& path, int& fd, std::size_t& size, bool whole = true) {
    // O_NONBLOCK: a FIFO of that name must not hang the open; the type test
    // below turns it away. Reads of a regular file do not notice the flag.
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return ReadResult::openError;
    struct stat st {};
    ReadResult res = ReadResult::ok;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) res = ReadResult::openError;
    else if (whole && st.st_size > INT32_MAX) res = ReadResult::readError;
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
    // A buffer used again for file after file keeps its storage: only bytes
    // beyond what it held are filled before the read overwrites them all.
    if (data.capacity() < want) {
        data.clear();
        data.reserve(want);
        askForHugePages(data.data(), want);
    }
    data.resize(want);
    std::size_t got = 0;
    while (got < want) {
        ssize_t n = ::read(fd, data.data() + got, want - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (got == want) return ReadResult::ok;
    data.clear();
    return ReadResult::readError;
}

ReadResult readPieces(const fs::path& path, std::size_t piece, const std::function<bool(std::string_view)>& take) {
    int fd = -1;
    std::size_t size = 0;
    if (ReadResult res = openRegular(path, fd, size, false); res != ReadResult::ok) return res;
    std::vector<char> buffer(std::max<std::size_t>(piece, 1));
    ReadResult res = ReadResult::ok;
    for (;;) {
        ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) res = ReadResult::readError;
        if (n <= 0 || !take(std::string_view(buffer.data(), static_cast<std::size_t>(n)))) break;
    }
    ::close(fd);
    return res;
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

// The signal handler's only state: the message, set before the handler is;
// whether the console's last byte ended a line; the temporary file being
// written, if any, so that a lost page leaves none behind.
std::string* gLostPagesMessage = nullptr;
volatile std::sig_atomic_t gConsoleMidLine = 0;
volatile std::sig_atomic_t gTemporaryOpen = 0;
int gTemporaryDir = -1;
char gTemporaryName[32];

void onLostPages(int) {
    if (gTemporaryOpen) ::unlinkat(gTemporaryDir, gTemporaryName, 0);
    // The message on a line of its own, after what the console has shown.
    if (gConsoleMidLine) {
        [[maybe_unused]] ssize_t n = ::write(1, "\n", 1);
    }
    const std::string& m = *gLostPagesMessage;
    [[maybe_unused]] ssize_t n = ::write(1, m.data(), m.size());
    ::_exit(1);
}

void noteTemporary(const Directory& dir, const fs::path& temp) {
    const std::string& name = temp.native();
    if (name.size() >= sizeof gTemporaryName) return;
    gTemporaryOpen = 0;
    name.copy(gTemporaryName, name.size());
    gTemporaryName[name.size()] = '\0';
    gTemporaryDir = dir.fd;
    gTemporaryOpen = 1;
}

void forgetTemporary() { gTemporaryOpen = 0; }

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

namespace {

// One write, repeated when a signal interrupts it: the count written, or <= 0.
long long writeSome(int fd, const char* p, std::size_t left) {
    ssize_t n;
    do n = ::write(fd, p, left);
    while (n < 0 && errno == EINTR);
    return n;
}

int closeDescriptor(int fd) { return ::close(fd); }

std::uint64_t processNumber() { return static_cast<std::uint64_t>(::getpid()); }

} // namespace

Directory::~Directory() {
    if (fd >= 0) ::close(fd);
}

bool openDirectory(const fs::path& path, Directory& dir) {
    const fs::path name = path.empty() ? fs::path(".") : path;
    int fd = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    dir.fd = fd;
    dir.path = path;
    return true;
}

bool openWorkDirectory(const fs::path& path, Directory& dir) {
    // An existing entry of the name is taken only when it is a directory of
    // our own: O_NOFOLLOW refuses a link, O_DIRECTORY anything else.
    if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) return false;
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        return false;
    }
    dir.fd = fd;
    dir.path = path;
    return true;
}

bool holdsDirectory(const Directory& dir, const fs::path& name) {
    struct stat st {};
    return ::fstatat(dir.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

bool ownedByAnotherUser(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && st.st_uid != ::geteuid();
}

namespace {

int createTemporary(const Directory& dir, const fs::path& temp) {
    return ::openat(dir.fd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}

bool renameTemporary(const Directory& dir, const fs::path& temp, const fs::path& name) {
    return ::renameat(dir.fd, temp.c_str(), dir.fd, name.c_str()) == 0;
}

void removeTemporary(const Directory& dir, const fs::path& temp) { ::unlinkat(dir.fd, temp.c_str(), 0); }

} // namespace

bool writeConsole(int fd, std::string_view text) {
    OutFile out{fd, true};
    bool ok = writeAll(out, text);
    if (fd == 1 && !text.empty()) gConsoleMidLine = text.back() != '\n';
    return ok;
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
    // A file its user may not write is not replaced, though its directory
    // would let the rename through: the rebuild fails as a plain write would.
    if (existing && ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return false;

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
            // Not permitted: the new file keeps our own owner, and the file's
            // group where we belong to it.
            if (::fchown(fd, static_cast<uid_t>(-1), st.st_gid) != 0) {
            }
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

ReadResult readPieces(const fs::path& path, std::size_t piece, const std::function<bool(std::string_view)>& take) {
    int fd = ::_wopen(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (fd < 0) return ReadResult::openError;
    struct _stat64 st {};
    if (::_fstat64(fd, &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG) {
        ::_close(fd);
        return ReadResult::openError;
    }
    std::vector<char> buffer(std::min(std::max<std::size_t>(piece, 1), kChunk));
    ReadResult res = ReadResult::ok;
    for (;;) {
        int n = ::_read(fd, buffer.data(), chunkOf(buffer.size()));
        if (n < 0) res = ReadResult::readError;
        if (n <= 0 || !take(std::string_view(buffer.data(), static_cast<std::size_t>(n)))) break;
    }
    ::_close(fd);
    return res;
}

namespace {

std::uint64_t processNumber() { return static_cast<std::uint64_t>(::GetCurrentProcessId()); }

} // namespace

Directory::~Directory() = default;

bool openDirectory(const fs::path& path, Directory& dir) {
    DWORD attributes = ::GetFileAttributesW((path.empty() ? fs::path(L".") : path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
    dir.path = path;
    return true;
}

bool openWorkDirectory(const fs::path& path, Directory& dir) {
    // Windows has no descriptor for a directory to make files relative to;
    // the name is checked once: a directory, not a reparse point (a symbolic
    // link or a junction). Ownership is not checked here.
    ::_wmkdir(path.c_str());
    DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return false;
    dir.path = path;
    return true;
}

bool holdsDirectory(const Directory& dir, const fs::path& name) {
    DWORD attributes = ::GetFileAttributesW((dir.path / name).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool ownedByAnotherUser(const fs::path&) { return false; }

namespace {

// _O_EXCL: CREATE_NEW, never an existing file or what a link names.
int createTemporary(const Directory& dir, const fs::path& temp) {
    return ::_wopen((dir.path / temp).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                    _S_IREAD | _S_IWRITE);
}

// Replaces the entry of that name itself, a link included; a directory of
// that name is not replaced.
bool renameTemporary(const Directory& dir, const fs::path& temp, const fs::path& name) {
    return ::MoveFileExW((dir.path / temp).c_str(), (dir.path / name).c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

void removeTemporary(const Directory& dir, const fs::path& temp) { ::DeleteFileW((dir.path / temp).c_str()); }

} // namespace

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
    for (unsigned attempt = 0; attempt < kAttempts && fd < 0; ++attempt) {
        temp = dir / pathOf(temporaryName(attempt));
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
namespace {
void noteTemporary(const Directory&, const fs::path&) {}
void forgetTemporary() {}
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

ListResult listDirectory(const fs::path& path, std::vector<std::string>& names) {
    names.clear();
    std::error_code ec;
    fs::file_status st = fs::status(path, ec);
    if (!fs::exists(st)) return ListResult::missing;
    if (!fs::is_directory(st)) return ListResult::cannotList;
    fs::directory_iterator it(path, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) names.push_back(textOf(it->path().filename()));
    if (ec) return ListResult::cannotList;
    std::sort(names.begin(), names.end());
    return ListResult::ok;
}

bool isTemporaryName(std::string_view name) {
    if (name.size() != kTemporaryPrefix.size() + 6 || !name.starts_with(kTemporaryPrefix)) return false;
    for (char c : name.substr(kTemporaryPrefix.size())) {
        bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (!alnum) return false;
    }
    return true;
}

bool beginNewFile(const Directory& dir, const fs::path& name, NewFile& file) {
    for (unsigned attempt = 0; attempt < kAttempts; ++attempt) {
        fs::path temp = pathOf(temporaryName(attempt));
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

bool putNewFile(NewFile& file, std::string_view bytes) { return writeAll(file.file, bytes); }

bool finishNewFile(NewFile& file) {
    if (file.dir == nullptr) return false;
    bool ok = closeFile(file.file) && renameTemporary(*file.dir, file.temp, file.name);
    if (!ok) removeTemporary(*file.dir, file.temp);
    forgetTemporary();
    file.dir = nullptr;
    return ok;
}

NewFile::~NewFile() {
    if (dir == nullptr) return;
    closeFile(file);
    removeTemporary(*dir, temp);
    forgetTemporary();
}

bool writeNewFile(const Directory& dir, const fs::path& name, std::string_view bytes) {
    NewFile file;
    return beginNewFile(dir, name, file) && putNewFile(file, bytes) && finishNewFile(file);
}

namespace {

// A temporary name: ".vorn-" and six of the 62 letters and digits, from the
// process number, the clock and the attempt, so that runs side by side do not
// meet twice.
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

} // namespace
