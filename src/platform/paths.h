// Names of files and directories: paths from UTF-8 text and back, and the
// entries of a directory. Names are UTF-8 text on every platform.
#pragma once
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

// A path from UTF-8 text, and back.
std::filesystem::path pathOf(std::string_view utf8);
std::string textOf(const std::filesystem::path& path);

// The names of a directory's entries ("." and ".." left out), in byte order so
// that a run is repeatable. `missing` when nothing has the name; `cannotList`
// when it is no directory, cannot be opened (no read permission) or its
// listing fails part-way: a failed listing is never taken for its end.
enum class ListResult { ok, missing, cannotList };
ListResult listDirectory(const std::filesystem::path& path, std::vector<std::string>& names);

} // namespace vorn
