// The fuzz harnesses' side of the file system in memory (memory_files.cpp):
// the build with VORN_FUZZ_MEMORY_FILES sends every file call of the tool's
// platform seam there. A harness lays out its files with these calls, runs
// the tool, and reads what the tool left; each input starts from an empty
// tree. Paths are absolute ("/"-separated); a relative one starts at "/".
#pragma once
#include <cstddef>
#include <map>
#include <string>
#include <string_view>

namespace vorn::memfiles {

// Everything removed: the tree holds its root alone. Files the tool left
// open are closed.
void reset();

// How many files and directories are open: none once a command returned.
std::size_t openFiles();

// A directory made (its parent must exist); false when it cannot be.
bool makeDirectory(std::string_view path);

// A file made or replaced with `bytes` (its directory must exist).
bool putFile(std::string_view path, std::string_view bytes);

// The file's bytes; false when it is no regular file.
bool readFile(std::string_view path, std::string& bytes);

// Every entry of a directory, name to bytes ("/" for a directory); empty
// when there is no such directory.
using Files = std::map<std::string, std::string>;
Files filesOf(std::string_view dir);

} // namespace vorn::memfiles
