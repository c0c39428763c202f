// The file-system and console operations the tool needs, behind one small
// seam so the platforms differ in one file only. Names are UTF-8 text.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The line end of work files on this platform.
#ifdef _WIN32
inline constexpr std::string_view kLineEnd = "\r\n";
#else
inline constexpr std::string_view kLineEnd = "\n";
#endif

// A path from UTF-8 text, and back.
std::filesystem::path pathOf(std::string_view utf8);
std::string textOf(const std::filesystem::path& path);

enum class ReadResult { ok, openError, readError };

// Reads a regular file whole. Anything that is not a readable regular file is
// an openError; a file that delivers fewer bytes than its length, or is larger
// than a position can address (2^31 - 1 bytes), is a readError.
ReadResult readWholeFile(const std::filesystem::path& path, std::vector<std::uint8_t>& data);

// A regular file mapped read-only into memory, held until the value goes.
// The extraction reads a large shape file this way: no copy of its bytes and
// no fresh memory to fill.
struct MappedFile {
    const std::uint8_t* data = nullptr;  // null when nothing is mapped
    std::size_t size = 0;                // the file's and the mapping's length

    MappedFile() = default;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    MappedFile(MappedFile&& other) noexcept : data(other.data), size(other.size) {
        other.data = nullptr;
        other.size = 0;
    }
    MappedFile& operator=(MappedFile&& other) noexcept {
        std::swap(data, other.data);
        std::swap(size, other.size);
        return *this;
    }
    ~MappedFile();
};

// Maps a regular file whole, with the tests and results of readWholeFile; an
// empty file is ok with nothing mapped. `cannot` when the platform or the file
// system does not map it: read it with readWholeFile then.
enum class MapResult { ok, openError, readError, cannot };
MapResult mapWholeFile(const std::filesystem::path& path, MappedFile& file);

// Pages of a mapped file that another program truncates while it is read are
// gone: reading them raises SIGBUS. Once armed, that signal writes `message`
// to standard output and ends the process with status 1 (a read error). The
// extraction reads the image only before it writes any work file, so nothing
// is left half-written. Does nothing where files are not mapped.
void guardMappedReads(std::string message);

// A file opened for writing, created or emptied. Every write and the close are
// checked: ok() stays true only while all bytes reached the file.
struct OutFile {
    int fd = -1;
    bool good = false;
};
OutFile createFile(const std::filesystem::path& path);
bool writeAll(OutFile& file, std::string_view bytes);
bool closeFile(OutFile& file);  // true when the file was good and closed cleanly

// Writes console text whole to the open descriptor fd (standard output), as
// writeAll does; a Windows console window gets it as UTF-16 instead, so that
// names show as they are whatever its code page. False once a write fails.
bool writeConsole(int fd, std::string_view text);

// Creates a directory; an existing one is fine. The result is not needed by
// the callers: a directory that cannot be made shows up as a file that cannot
// be created in it.
void makeDirectory(const std::filesystem::path& path);

// Replaces `path` with `bytes` atomically: a new file in the same directory is
// written, flushed to disk and renamed over `path`, keeping its permission
// bits. On any failure the new file is removed, `path` is left as it was, and
// false is returned.
bool replaceFile(const std::filesystem::path& path, std::string_view bytes);
