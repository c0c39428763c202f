// The file-system and console operations the tool needs, behind one small
// seam so the platforms differ in one file only. Names are UTF-8 text.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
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
// than a position can address (2^31 - 1 bytes), is a readError (data is then
// empty). The file's bytes go to `data` in one read.
ReadResult readWholeFile(const std::filesystem::path& path, std::vector<std::uint8_t>& data);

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

// A file descriptor being written. Every write and the close are checked:
// good stays true only while all bytes reached the file.
struct OutFile {
    int fd = -1;
    bool good = false;
};
bool writeAll(OutFile& file, std::string_view bytes);
bool closeFile(OutFile& file);  // true when the file was good and closed cleanly

// Temporary files that vorn and vorn-mesh write before renaming them into
// place are named ".vorn-" and six letters or digits. The rebuild passes over
// such names silently: one left by a killed run is no vertex file.
inline constexpr std::string_view kTemporaryPrefix = ".vorn-";
bool isTemporaryName(std::string_view name);

// Writes console text whole to the open descriptor fd (standard output), as
// writeAll does; a Windows console window gets it as UTF-16 instead, so that
// names show as they are whatever its code page. False once a write fails.
bool writeConsole(int fd, std::string_view text);

// The names of a directory's entries ("." and ".." left out), in byte order so
// that a run is repeatable. `missing` when nothing has the name; `cannotList`
// when it is no directory, cannot be opened (no read permission) or its
// listing fails part-way: a failed listing is never taken for its end.
enum class ListResult { ok, missing, cannotList };
ListResult listDirectory(const std::filesystem::path& path, std::vector<std::string>& names);

// A directory held open while files are made in it. On POSIX systems every
// operation on its entries goes through the descriptor, so nothing can swap
// the directory underneath; on Windows it is the directory's path.
struct Directory {
    int fd = -1;
    std::filesystem::path path;

    Directory() = default;
    Directory(const Directory&) = delete;
    Directory& operator=(const Directory&) = delete;
    ~Directory();
};

// The directory of a file the user named (the shape file's): followed as given.
bool openDirectory(const std::filesystem::path& path, Directory& dir);

// The work directory: made when missing (0777 less the umask). Refused (false)
// when the name is a symbolic link or anything but a directory, or, on POSIX
// systems, when the directory belongs to another user; on Windows a reparse
// point (a symbolic link or junction) is refused.
bool openWorkDirectory(const std::filesystem::path& path, Directory& dir);

// Whether the directory `path` names (a link there followed) belongs to
// another user. The rebuild takes coordinates only from a work directory of
// its own user: in a directory that others may write to, a planted one would
// feed their numbers into the shape file. Always false on Windows, where
// ownership is not checked.
bool ownedByAnotherUser(const std::filesystem::path& path);

// A file written under a temporary name in `dir` and renamed over `name` once
// complete, so a reader sees the old file or the new one, never a part of one.
// The temporary file is created new (never opened through a link) with the
// permission bits a new file gets (0666 less the umask). The rename replaces
// whatever entry has the name, a symbolic link or a FIFO itself and never its
// target; a directory of that name is not replaced and fails the file.
struct NewFile {
    const Directory* dir = nullptr;
    std::filesystem::path temp;  // the temporary name, inside dir
    std::filesystem::path name;  // the final name, inside dir
    OutFile file;

    NewFile() = default;
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;
    ~NewFile();  // a file not finished is removed
};
// Whether the entry `name` of `dir` is a directory (a link is not followed):
// no new file can take its place.
bool holdsDirectory(const Directory& dir, const std::filesystem::path& name);
// `name` is one name inside `dir`, no directory part.
bool beginNewFile(const Directory& dir, const std::filesystem::path& name, NewFile& file);
// Writes bytes to the temporary file; a failed write marks it bad.
bool putNewFile(NewFile& file, std::string_view bytes);
// Closes the temporary file and renames it over the name. On any failure (a
// write or the close before, or the rename) the temporary file is removed,
// the name is left as it was, and false is returned.
bool finishNewFile(NewFile& file);
// The three steps for a text already whole.
bool writeNewFile(const Directory& dir, const std::filesystem::path& name, std::string_view bytes);

// Replaces the user-named `path` with `bytes` atomically: a new file in the
// same directory is written, flushed to disk and renamed over `path`, keeping
// its permission bits, and its owner and group where it may (the group alone
// when the owner cannot be kept). A file its user may not write is not
// replaced. A symbolic link is followed: the file it names is replaced. On
// any failure the new file is removed, `path` is left as it was,
// and false is returned.
bool replaceFile(const std::filesystem::path& path, std::string_view bytes);
