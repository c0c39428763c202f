// Files the tools make: descriptors whose every write is checked, the work
// directory, and new files written under a temporary name and renamed into
// place.
#pragma once
#include <filesystem>
#include <string>
#include <string_view>

namespace vorn {

// The line end of work files on this platform.
#ifdef _WIN32
inline constexpr std::string_view kLineEnd = "\r\n";
#else
inline constexpr std::string_view kLineEnd = "\n";
#endif

// A file descriptor being written. Every write and the close are checked:
// good stays true only while all bytes reached the file.
struct OutFile {
    int fd = -1;
    bool good = false;
};
bool writeAll(OutFile& file, std::string_view bytes);
bool closeFile(OutFile& file);  // true when the file was good and closed cleanly

// Puts what was written through the open descriptor fd (a file, or on POSIX
// systems a directory whose entries changed) on disk, before a rename shows
// it or a run reports success: fsync, or _commit on Windows. True when done.
bool syncToDisk(int fd);
// Everything written to the file system that holds the open descriptor fd put
// on disk in one call (syncfs on Linux): for many files written without a
// flush each, before a step that must not be seen without them. On Windows the
// files that this is for are moved into place with write-through, and it
// returns at once.
bool syncFileSystem(int fd);

// Temporary files that vorn and vorn-mesh write before renaming them into
// place are named ".vorn-" and six letters or digits. The rebuild passes over
// such names silently: one left by a killed run is no vertex file.
inline constexpr std::string_view kTemporaryPrefix = ".vorn-";
bool isTemporaryName(std::string_view name);
// The name for the given try: another each time and for each process, so
// runs side by side do not meet twice. A file is given up after
// kTemporaryAttempts names that were taken.
std::string temporaryName(unsigned attempt);
inline constexpr unsigned kTemporaryAttempts = 100;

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

// The work directory as it is, not made when missing: `opened` with the
// checks of openWorkDirectory, and only when this user may also make and
// remove entries in it (a directory made read-only stays as it is);
// `refused` otherwise.
enum class WorkPlace { missing, opened, refused };
WorkPlace openExistingWorkDirectory(const std::filesystem::path& path, Directory& dir);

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

// The three steps for a file that takes the place of the user's file `like`
// (the shape file, or its image beside a new set of work files). The new file
// keeps what describes `like`, when that exists: its permission bits, and its
// owner and group where it may (the group alone when the owner cannot be
// kept); on Windows its hidden, system, archive and not-indexed attributes.
// Its bytes are on disk before the rename shows it, and the rename is on disk
// when this returns. Work files are not flushed one by one: the set they
// belong to is replaced whole, and the shape file is what must survive.
bool writeNewFileLike(const Directory& dir, const std::filesystem::path& name, std::string_view bytes,
                      const std::filesystem::path& like);

// A file made in a directory that no reader looks into while it is filled
// (a new set of work files being made, platform/workset/workset.h): created new under
// its own name (never through a link, never over an entry), written and
// closed; removed on any failure. No temporary name is needed, as a run that
// ends part-way leaves the directory to be discarded whole.
bool writeFreshFile(const Directory& dir, const std::filesystem::path& name, std::string_view bytes);

} // namespace vorn
