#include "platform/fileio.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>

#include "platform/filecalls.h"
#include "platform/guard.h"
#include "platform/hooks.h"
#include "platform/newfile.h"
#include "platform/paths.h"
#include "platform/system.h"

namespace vorn {

namespace {

// The buffer readPieces reads into: a piece, or the file's length when that
// is less (but no less than a page, should the file grow while it is read).
// A small file then costs a small buffer, not a piece's worth of fresh memory.
std::size_t pieceBuffer(std::size_t piece, std::uint64_t size) {
    constexpr std::uint64_t kLeast = 4096;
    return static_cast<std::size_t>(std::min<std::uint64_t>(std::max<std::size_t>(piece, 1), std::max(size, kLeast)));
}

// readPieces's loop over an open file of `size` bytes: each piece read by
// `readSome` (a count, 0 at the end, below 0 on a failure) and handed to
// `take`, until the end, a failure, or `take` says stop.
template <typename ReadSome>
ReadResult takePieces(std::size_t piece, std::uint64_t size, ReadSome readSome,
                      const std::function<bool(std::string_view)>& take) {
    std::vector<char> buffer(pieceBuffer(piece, size));
    for (;;) {
        const long long n = readSome(buffer.data(), buffer.size());
        if (n < 0) return ReadResult::readError;
        if (n == 0 || !take(std::string_view(buffer.data(), static_cast<std::size_t>(n)))) return ReadResult::ok;
    }
}

} // namespace

#ifndef _WIN32

namespace {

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
ReadResult openRegular(const fs::path& path, int& fd, std::size_t& size, bool whole = true, FileFacts* facts = nullptr) {
    // O_NONBLOCK: a FIFO of that name must not hang the open; the type test
    // below turns it away. Reads of a regular file do not notice the flag.
    // With facts asked for, a link is opened again to be followed: the facts
    // are of the name itself and stay untold.
    constexpr int kRead = O_RDONLY | O_CLOEXEC | O_NONBLOCK;
    fd = sys::open(path.c_str(), facts != nullptr ? kRead | O_NOFOLLOW : kRead);
    const bool throughLink = fd < 0 && facts != nullptr && errno == ELOOP;
    if (throughLink) fd = sys::open(path.c_str(), kRead);
    if (fd < 0) return ReadResult::openError;
    struct stat st {};
    ReadResult res = ReadResult::ok;
    if (sys::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) res = ReadResult::openError;
    if (res == ReadResult::ok && facts != nullptr && !throughLink) {
        static const uid_t me = ::geteuid();
        facts->known = true;
        facts->size = st.st_size;
        facts->allocated = static_cast<long long>(st.st_blocks) * 512;
        facts->single = st.st_nlink == 1;
        facts->writable = me == 0 || (st.st_uid == me && (st.st_mode & S_IWUSR) != 0);
    }
    else if (whole && st.st_size > INT32_MAX) res = ReadResult::readError;
    if (res != ReadResult::ok) {
        sys::close(fd);
        fd = -1;
        return res;
    }
    size = static_cast<std::size_t>(st.st_size);
    return ReadResult::ok;
}

} // namespace

namespace {

ReadResult readWhole(const fs::path& path, std::vector<std::uint8_t>& data, FileFacts* facts) {
    int fd = -1;
    std::size_t want = 0;
    if (ReadResult res = openRegular(path, fd, want, true, facts); res != ReadResult::ok) return res;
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
        ssize_t n = sys::read(fd, data.data() + got, want - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    sys::close(fd);
    if (got == want) return ReadResult::ok;
    data.clear();
    return ReadResult::readError;
}

} // namespace

ReadResult readWholeFile(const fs::path& path, std::vector<std::uint8_t>& data) { return readWhole(path, data, nullptr); }

ReadResult readWholeFile(const fs::path& path, std::vector<std::uint8_t>& data, FileFacts& facts) {
    facts = FileFacts{};
    return readWhole(path, data, &facts);
}

ReadResult readPieces(const fs::path& path, std::size_t piece, const std::function<bool(std::string_view)>& take) {
    int fd = -1;
    std::size_t size = 0;
    if (ReadResult res = openRegular(path, fd, size, false); res != ReadResult::ok) return res;
    auto readSome = [fd](char* at, std::size_t room) {
        ssize_t n = 0;
        do n = sys::read(fd, at, room);
        while (n < 0 && errno == EINTR);
        return static_cast<long long>(n);
    };
    ReadResult res = takePieces(piece, size, readSome, take);
    sys::close(fd);
    return res;
}

MappedFile::~MappedFile() {
    if (data != nullptr) sys::munmap(const_cast<std::uint8_t*>(data), size);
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
        sys::close(fd);
        return MapResult::ok;
    }
    int flags = MAP_PRIVATE;
#ifdef MAP_POPULATE
    flags |= MAP_POPULATE;  // the whole image is read: map every page at once
#endif
    void* p = sys::mmap(nullptr, size, PROT_READ, flags, fd, 0);
    sys::close(fd);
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
    if (gTemporaryOpen) sys::unlinkat(gTemporaryDir, gTemporaryName, 0);
    // The message on a line of its own, after what the console has shown.
    if (gConsoleMidLine) {
        [[maybe_unused]] ssize_t n = ::write(1, "\n", 1);
    }
    const std::string& m = *gLostPagesMessage;
    [[maybe_unused]] ssize_t n = ::write(1, m.data(), m.size());
    ::_exit(1);
}

} // namespace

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

void noteConsoleText(std::string_view text) {
    if (!text.empty()) gConsoleMidLine = text.back() != '\n';
}

void guardMappedReads(std::string message) {
    static std::string held;
    held = std::move(message);
    gLostPagesMessage = &held;
    struct sigaction action {};
    action.sa_handler = onLostPages;
    ::sigemptyset(&action.sa_mask);
    ::sigaction(SIGBUS, &action, nullptr);
}

bool mayReplace(const fs::path& path) {
    struct stat st {};
    return sys::stat(path.c_str(), &st) != 0 || sys::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

#else  // _WIN32

// Every name goes to the wide-character calls in its system form (see
// newfile.cpp); files are binary.

namespace {

// A regular file opened for reading (a directory does not open): its
// descriptor and its length.
bool openRegular(const fs::path& path, int& fd, struct _stat64& st) {
    fd = ::_wopen(systemPath(path).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (fd < 0) return false;
    if (::_fstat64(fd, &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG) {
        ::_close(fd);
        return false;
    }
    return true;
}

} // namespace

ReadResult readWholeFile(const fs::path& path, std::vector<std::uint8_t>& data) {
    int fd = -1;
    struct _stat64 st {};
    if (!openRegular(path, fd, st)) return ReadResult::openError;
    if (st.st_size > INT32_MAX) {
        ::_close(fd);
        return ReadResult::readError;
    }
    std::size_t want = static_cast<std::size_t>(st.st_size);
    data.assign(want, 0);
    std::size_t got = 0;
    while (got < want) {
        int n = ::_read(fd, data.data() + got, crtChunk(want - got));
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::_close(fd);
    return got == want ? ReadResult::ok : ReadResult::readError;
}

ReadResult readWholeFile(const fs::path& path, std::vector<std::uint8_t>& data, FileFacts& facts) {
    facts = FileFacts{};
    return readWholeFile(path, data);
}

ReadResult readPieces(const fs::path& path, std::size_t piece, const std::function<bool(std::string_view)>& take) {
    int fd = -1;
    struct _stat64 st {};
    if (!openRegular(path, fd, st)) return ReadResult::openError;
    auto readSome = [fd](char* at, std::size_t room) { return static_cast<long long>(::_read(fd, at, crtChunk(room))); };
    ReadResult res = takePieces(piece, static_cast<std::uint64_t>(st.st_size), readSome, take);
    ::_close(fd);
    return res;
}

// A read-only shape file is not replaced, as Windows refuses writing it (a
// rename over it is refused too, though not by every implementation).
bool mayReplace(const fs::path& path) {
    DWORD attributes = ::GetFileAttributesW(systemPath(path).c_str());
    return attributes == INVALID_FILE_ATTRIBUTES ||
           !(attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY));
}

// Shape files are read whole on this platform.
MappedFile::~MappedFile() = default;
MapResult mapWholeFile(const fs::path&, MappedFile&) { return MapResult::cannot; }
void guardMappedReads(std::string) {}
void noteTemporary(const Directory&, const fs::path&) {}
void forgetTemporary() {}
void noteConsoleText(std::string_view) {}
#endif

bool replaceFile(const fs::path& given, std::string_view bytes) {
    // A symbolic link is followed: the file it names is replaced, the link stays.
    // A path that does not exist yet is no link: the new file is created.
    std::error_code ec;
    fs::path path = given;
    if (sys::is_symlink(given, ec)) {
        path = sys::canonical(given, ec);
        if (ec) return false;
    }
    // A file its user may not write is not replaced, though its directory
    // would let the rename through: the rebuild fails as a plain write would.
    if (!mayReplace(path)) return false;
    Directory dir;
    return openDirectory(path.parent_path(), dir) && writeNewFileLike(dir, path.filename(), bytes, path);
}

} // namespace vorn
