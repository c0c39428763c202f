#include "platform/paths.h"

#include <algorithm>
#include <climits>
#include <system_error>
#include <utility>

#include "platform/system.h"

namespace vorn {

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

} // namespace vorn
