// Files read whole, and the shape file: mapped for the extraction, replaced
// whole by the rebuild. The platforms differ behind these calls, never in
// their callers.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorn {

enum class ReadResult { ok, openError, readError };

// Reads a regular file whole. Anything that is not a readable regular file is
// an openError; a file that delivers fewer bytes than its length, or is larger
// than a position can address (2^31 - 1 bytes), is a readError (data is then
// empty). The file's bytes go to `data` in one read.
ReadResult readWholeFile(const std::filesystem::path& path, std::vector<std::uint8_t>& data);

// What the file read was, for a writer that may give it new bytes in place
// (platform/workset.h): told only of a file not reached through a link, and
// not on Windows.
struct FileFacts {
    bool known = false;
    long long size = 0;       // its length
    long long allocated = 0;  // the bytes of the blocks it has
    bool single = false;      // a plain file of one link: no other name sees a change
    bool writable = false;    // this user's to write, by its owner and permission bits
};
// readWholeFile, and the facts of the file it read.
ReadResult readWholeFile(const std::filesystem::path& path, std::vector<std::uint8_t>& data, FileFacts& facts);

// Reads a regular file of any length in pieces of at most `piece` bytes, each
// handed to take(bytes) in order; take returns false to stop early (ok). The
// open and its test are readWholeFile's: the name is opened without waiting
// (a FIFO cannot hang it) and the open file itself must be a regular file,
// else an openError. A read that fails part-way is a readError. Memory holds
// one piece, not the file.
ReadResult readPieces(const std::filesystem::path& path, std::size_t piece,
                      const std::function<bool(std::string_view)>& take);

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
// to standard output, on a line of its own after what the console has shown,
// and ends the process with status 1 (a read error). The temporary file of a
// work file being written then is removed: the work files in place are whole,
// the old ones or the new. Does nothing where files are not mapped.
void guardMappedReads(std::string message);

// Replaces the user-named `path` with `bytes` atomically: a new file in the
// same directory is written, flushed to disk and renamed over `path`, keeping
// its permission bits, and its owner and group where it may (the group alone
// when the owner cannot be kept). A file its user may not write is not
// replaced. A symbolic link is followed: the file it names is replaced. On
// any failure the new file is removed, `path` is left as it was,
// and false is returned.
bool replaceFile(const std::filesystem::path& path, std::string_view bytes);

// Whether replaceFile may take the place of `path`: false when a file is
// there that its user may not write (on Windows a read-only file or a
// directory), true when nothing is there yet.
bool mayReplace(const std::filesystem::path& path);

} // namespace vorn
