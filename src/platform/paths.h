// Names of files and directories: paths from UTF-8 text and back, and the
// entries of a directory. Names are UTF-8 text on every platform.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

// The short name every source gives the standard file library.
namespace fs = std::filesystem;

// A path from UTF-8 text, and back.
std::filesystem::path pathOf(std::string_view utf8);
std::string textOf(const std::filesystem::path& path);

// The form of a path that the system's file calls are given; a name shown to
// the user is the path itself. On Windows a path whose full form is longer
// than the old limit of 260 characters (248 for a directory, which must leave
// room for a name inside it) is made absolute, "." and ".." resolved, and
// given the prefix that lifts the limit: `\\?\C:\...`, or `\\?\UNC\server\share\...`
// for a share. A shorter path, or one that is prefixed already, goes as it
// is. Elsewhere the path itself.
std::filesystem::path systemPath(const std::filesystem::path& path);

// The prefixed form of a full Windows path (`C:\...` or `\\server\share\...`):
// `/` made `\`, "." and ".." resolved (never above the drive or the share), the
// prefix added. A path of neither form, one with a prefix among them, is
// returned as it is. Pure text: systemPath's last step, testable anywhere.
std::wstring prefixedForm(std::wstring_view full);

// The names of a directory's entries ("." and ".." left out), in byte order so
// that a run is repeatable. `missing` when nothing has the name; `cannotList`
// when it is no directory, cannot be opened (no read permission) or its
// listing fails part-way: a failed listing is never taken for its end.
enum class ListResult { ok, missing, cannotList };
ListResult listDirectory(const std::filesystem::path& path, std::vector<std::string>& names);
// The same, and for each name whether it is a directory (a link to one is none).
ListResult listDirectory(const std::filesystem::path& path, std::vector<std::string>& names,
                         std::vector<bool>& dirs);

// What a name is: nothing (also when it cannot be looked at), a regular file,
// a directory, or anything else (a link when it is not followed, a device, a
// FIFO; on Windows a reparse point: a symbolic link or a junction).
// `followLink` looks at what a link names instead.
enum class EntryType { none, file, directory, other };
EntryType entryType(const std::filesystem::path& path, bool followLink = false);
// The length of the file the path names (a link followed); false when it
// cannot be told.
bool fileSizeOf(const std::filesystem::path& path, std::uintmax_t& size);
// A copy of the file `from` made at `to`, where nothing has that name; false
// when anything is there or the copy fails.
bool copyNewFile(const std::filesystem::path& from, const std::filesystem::path& to);
// Makes the directory and every missing one above it (0777 less the umask).
// True when the path then names a directory.
bool makeDirectories(const std::filesystem::path& path);
// Removes a file, a link itself or an empty directory. True when nothing of
// the name is left, also when there was nothing. A read-only one goes too, as
// on POSIX (Windows refuses it: the attribute is taken off for the removal
// and put back, so another name of the same file keeps it).
bool removeEntry(const std::filesystem::path& path);
// Renames a directory (or a file) to a name that nothing has; on POSIX an
// empty directory of that name is replaced, as rename() does. False when it
// is not renamed.
bool renameEntry(const std::filesystem::path& from, const std::filesystem::path& to);
// Whether two paths name one file (links followed); false when either cannot
// be looked at.
bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b);
// Gives `to` the permission bits of `from` (on Windows its read-only
// attribute); false when either cannot be looked at or `to` cannot be changed.
bool copyPermissions(const std::filesystem::path& from, const std::filesystem::path& to);
#ifdef _WIN32
// Renames the file `from` over the file `to` in one step, flushed through.
// Windows refuses to replace a read-only file: then `from` takes the
// attribute and the old name is removed first (the file keeps the attribute
// for any other name it has); an end between the two leaves `from` and no
// `to`. False, with the system's error, when the file is not renamed.
bool replaceKeepingReadOnly(const std::filesystem::path& from, const std::filesystem::path& to);
#endif

} // namespace vorn
