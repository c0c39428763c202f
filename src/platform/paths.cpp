#include "platform/paths.h"

#include <algorithm>
#include <climits>
#include <system_error>
#include <utility>

#include "platform/filecalls.h"
#include "platform/system.h"

namespace vorn {

namespace {

bool isSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// `\\?\` (no change of the name at all) or `\\.\` (a device).
bool hasPrefix(std::wstring_view path) {
    return path.size() >= 4 && isSeparator(path[0]) && isSeparator(path[1]) && (path[2] == L'?' || path[2] == L'.') &&
           isSeparator(path[3]);
}

// A directory's entries, each name with whether it is a directory, given out
// sorted by name.
[[maybe_unused]]  // not in the fuzz build, whose listings are in memory
ListResult sortedInto(std::vector<std::pair<std::string, bool>>& entries, std::vector<std::string>& names,
                      std::vector<bool>& dirs) {
    std::sort(entries.begin(), entries.end());
    for (auto& [name, isDir] : entries) {
        names.push_back(std::move(name));
        dirs.push_back(isDir);
    }
    return ListResult::ok;
}

} // namespace

std::wstring prefixedForm(std::wstring_view full) {
    if (hasPrefix(full)) return std::wstring(full);
    std::wstring path(full);
    std::replace(path.begin(), path.end(), L'/', L'\\');
    std::wstring out;
    std::size_t at = 0;  // where the names below the drive or the share begin
    const bool drive = path.size() >= 3 && ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z')) &&
                       path[1] == L':' && path[2] == L'\\';
    if (drive) {
        out = L"\\\\?\\";
        out.append(path, 0, 2);
        at = 2;
    } else if (path.size() > 2 && path.starts_with(L"\\\\") && path[2] != L'\\') {
        std::size_t server = path.find(L'\\', 2);
        if (server == std::wstring::npos || server + 1 == path.size() || path[server + 1] == L'\\')
            return std::wstring(full);  // a server without a share
        std::size_t share = std::min(path.find(L'\\', server + 1), path.size());
        out = L"\\\\?\\UNC";
        out.append(path, 1, share - 1);
        at = share;
    } else {
        return std::wstring(full);
    }
    const std::size_t root = out.size();
    while (at < path.size()) {
        std::size_t end = std::min(path.find(L'\\', at), path.size());
        std::wstring_view name = std::wstring_view(path).substr(at, end - at);
        at = end + 1;
        if (name.empty() || name == L".") continue;
        if (name == L"..") {
            if (out.size() > root) out.resize(out.rfind(L'\\'));
            continue;
        }
        out += L'\\';
        out += name;
    }
    if (out.size() == root) out += L'\\';
    return out;
}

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

namespace {

// The old limit less the room a directory keeps for a name inside it: a
// longer full path gets the prefix.
constexpr std::size_t kShortPath = MAX_PATH - 12;

// The attributes of what a name is itself; INVALID_FILE_ATTRIBUTES when none.
DWORD attributesOf(const fs::path& path) { return ::GetFileAttributesW(systemPath(path).c_str()); }

bool gone(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

// The attributes a program may set.
constexpr DWORD kSettable = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                            FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_OFFLINE |
                            FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// A handle on what the name is itself (a link not followed) or, with
// `followLink`, on what it names; INVALID_HANDLE_VALUE when there is none.
HANDLE openEntry(const fs::path& path, DWORD access, bool followLink) {
    return ::CreateFileW(systemPath(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS | (followLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), nullptr);
}

// What the system tells of the file a name leads to (a link followed): its
// attributes, volume and index (the file's identity) and count of names.
bool informationOf(const fs::path& path, BY_HANDLE_FILE_INFORMATION& info) {
    HANDLE h = openEntry(path, FILE_READ_ATTRIBUTES, true);
    if (h == INVALID_HANDLE_VALUE) return false;
    const bool told = ::GetFileInformationByHandle(h, &info) != 0;
    ::CloseHandle(h);
    return told;
}

// The settable attributes of an open entry made `attributes`, its times left
// as they are (a time of 0 changes nothing, as an attribute word of 0 would
// not either: no attribute at all is FILE_ATTRIBUTE_NORMAL).
bool setAttributes(HANDLE h, DWORD attributes) {
    FILE_BASIC_INFO basic {};
    basic.FileAttributes = (attributes & kSettable) != 0 ? attributes & kSettable : FILE_ATTRIBUTE_NORMAL;
    return ::SetFileInformationByHandle(h, FileBasicInfo, &basic, sizeof basic) != 0;
}

// A read-only entry, which Windows refuses to remove as it is: on one handle,
// the attribute taken off, the entry marked for removal (it goes as the
// handle closes) and, when the file has other names, the attribute put back.
bool removeReadOnly(const fs::path& path) {
    HANDLE h = openEntry(path, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, false);
    if (h == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info {};
    bool marked = false;
    const DWORD writable = ~DWORD{FILE_ATTRIBUTE_READONLY};
    if (::GetFileInformationByHandle(h, &info) && setAttributes(h, info.dwFileAttributes & writable)) {
        FILE_DISPOSITION_INFO removal {TRUE};
        marked = ::SetFileInformationByHandle(h, FileDispositionInfo, &removal, sizeof removal) != 0;
        if (!marked || info.nNumberOfLinks > 1) setAttributes(h, info.dwFileAttributes);
    }
    ::CloseHandle(h);
    return marked && ::GetFileAttributesW(systemPath(path).c_str()) == INVALID_FILE_ATTRIBUTES;
}

} // namespace

fs::path systemPath(const fs::path& path) {
    const std::wstring& given = path.native();
    if (given.empty() || hasPrefix(given)) return path;
    DWORD need = ::GetFullPathNameW(given.c_str(), 0, nullptr, nullptr);
    if (need == 0) return path;
    std::wstring full(need, L'\0');
    DWORD got = ::GetFullPathNameW(given.c_str(), need, full.data(), nullptr);
    if (got == 0 || got >= need) return path;
    full.resize(got);
    if (full.size() < kShortPath) return path;
    return fs::path(prefixedForm(full));
}

ListResult listDirectory(const fs::path& path, std::vector<std::string>& names, std::vector<bool>& dirs) {
    names.clear();
    dirs.clear();
    DWORD attributes = attributesOf(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) return ListResult::missing;
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return ListResult::cannotList;
    std::wstring pattern = systemPath(path).native();
    if (pattern.empty() || !isSeparator(pattern.back())) pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW found {};
    HANDLE h = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                                  FIND_FIRST_EX_LARGE_FETCH);
    if (h == INVALID_HANDLE_VALUE) return ::GetLastError() == ERROR_FILE_NOT_FOUND ? ListResult::ok : ListResult::cannotList;
    std::vector<std::pair<std::string, bool>> entries;
    do {
        std::wstring_view name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        const DWORD a = found.dwFileAttributes;
        entries.emplace_back(textOf(fs::path(name)),
                             (a & FILE_ATTRIBUTE_DIRECTORY) && !(a & FILE_ATTRIBUTE_REPARSE_POINT));
    } while (::FindNextFileW(h, &found));
    const bool ended = ::GetLastError() == ERROR_NO_MORE_FILES;
    ::FindClose(h);
    if (!ended) return ListResult::cannotList;
    return sortedInto(entries, names, dirs);
}

ListResult listDirectory(const fs::path& path, std::vector<std::string>& names) {
    std::vector<bool> dirs;
    return listDirectory(path, names, dirs);
}

EntryType entryType(const fs::path& path, bool followLink) {
    DWORD a = attributesOf(path);
    if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT) && followLink) {
        BY_HANDLE_FILE_INFORMATION info {};
        a = informationOf(path, info) ? info.dwFileAttributes : INVALID_FILE_ATTRIBUTES;
    }
    if (a == INVALID_FILE_ATTRIBUTES) return EntryType::none;
    if (a & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) return EntryType::other;
    return a & FILE_ATTRIBUTE_DIRECTORY ? EntryType::directory : EntryType::file;
}

bool fileSizeOf(const fs::path& path, std::uintmax_t& size) {
    HANDLE h = openEntry(path, FILE_READ_ATTRIBUTES, true);
    if (h == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER n {};
    const bool told = ::GetFileSizeEx(h, &n) && n.QuadPart >= 0;
    ::CloseHandle(h);
    if (told) size = static_cast<std::uintmax_t>(n.QuadPart);
    return told;
}

bool copyNewFile(const fs::path& from, const fs::path& to) {
    return ::CopyFileW(systemPath(from).c_str(), systemPath(to).c_str(), TRUE) != 0;
}

// Level by level, each in its system form: the standard library's walk up the
// parents would meet the prefix as names of their own.
bool makeDirectories(const fs::path& path) {
    fs::path made;
    for (const fs::path& name : path) {
        made /= name;
        if (entryType(made, true) == EntryType::none) ::CreateDirectoryW(systemPath(made).c_str(), nullptr);
    }
    return entryType(path, true) == EntryType::directory;
}

// A directory's reparse point (a link or a junction) goes as a directory does:
// the link itself, never what it names.
bool removeEntry(const fs::path& path) {
    const fs::path name = systemPath(path);
    DWORD a = ::GetFileAttributesW(name.c_str());
    if (a == INVALID_FILE_ATTRIBUTES) return gone(::GetLastError());
    if (a & FILE_ATTRIBUTE_READONLY) return removeReadOnly(path);
    return (a & FILE_ATTRIBUTE_DIRECTORY) ? ::RemoveDirectoryW(name.c_str()) != 0 : ::DeleteFileW(name.c_str()) != 0;
}

// Nothing of the name `to` is replaced: the callers rename into names they
// found free (MoveFileExW replaces no directory in any case).
bool renameEntry(const fs::path& from, const fs::path& to) {
    return ::MoveFileExW(systemPath(from).c_str(), systemPath(to).c_str(), 0) != 0;
}

// By volume and index, the file's identity on Windows.
bool sameFile(const fs::path& a, const fs::path& b) {
    BY_HANDLE_FILE_INFORMATION x {}, y {};
    return informationOf(a, x) && informationOf(b, y) && x.dwVolumeSerialNumber == y.dwVolumeSerialNumber &&
           x.nFileIndexHigh == y.nFileIndexHigh && x.nFileIndexLow == y.nFileIndexLow;
}

bool copyPermissions(const fs::path& from, const fs::path& to) {
    const DWORD a = attributesOf(from), b = attributesOf(to);
    if (a == INVALID_FILE_ATTRIBUTES || b == INVALID_FILE_ATTRIBUTES) return false;
    const DWORD want = (b & kSettable & ~DWORD{FILE_ATTRIBUTE_READONLY}) | (a & FILE_ATTRIBUTE_READONLY);
    if (want == (b & kSettable)) return true;
    return ::SetFileAttributesW(systemPath(to).c_str(), want != 0 ? want : FILE_ATTRIBUTE_NORMAL) != 0;
}

bool replaceKeepingReadOnly(const fs::path& from, const fs::path& to) {
    const fs::path source = systemPath(from), target = systemPath(to);
    constexpr DWORD kFlags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
    const DWORD old = ::GetFileAttributesW(target.c_str());
    if (old == INVALID_FILE_ATTRIBUTES || !(old & FILE_ATTRIBUTE_READONLY) || (old & FILE_ATTRIBUTE_DIRECTORY))
        return ::MoveFileExW(source.c_str(), target.c_str(), kFlags) != 0;
    const DWORD own = ::GetFileAttributesW(source.c_str());
    if (own == INVALID_FILE_ATTRIBUTES ||
        !::SetFileAttributesW(source.c_str(), (own & kSettable) | FILE_ATTRIBUTE_READONLY) || !removeReadOnly(to))
        return false;
    return ::MoveFileExW(source.c_str(), target.c_str(), kFlags) != 0;
}

#else

fs::path pathOf(std::string_view utf8) { return fs::path(std::string(utf8)); }

std::string textOf(const fs::path& path) { return path.string(); }

fs::path systemPath(const fs::path& path) { return path; }

// The fuzz harnesses' build has these of its file system in memory
// (platform/filecalls.h).
#ifndef VORN_FUZZ_MEMORY_FILES

namespace {

// A listing of `path` begun: `it` at its first entry, or `ec` set when that
// could not be read; else why there is no listing.
ListResult startListing(const fs::path& path, fs::directory_iterator& it, std::error_code& ec) {
    fs::file_status st = fs::status(path, ec);
    if (!fs::exists(st)) return ListResult::missing;
    if (!fs::is_directory(st)) return ListResult::cannotList;
    it = fs::directory_iterator(path, ec);
    return ListResult::ok;
}

} // namespace

ListResult listDirectory(const fs::path& path, std::vector<std::string>& names, std::vector<bool>& dirs) {
    names.clear();
    dirs.clear();
    std::error_code ec;
    fs::directory_iterator it;
    if (ListResult r = startListing(path, it, ec); r != ListResult::ok) return r;
    std::vector<std::pair<std::string, bool>> entries;
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code typeError;
        fs::file_status type = it->symlink_status(typeError);
        entries.emplace_back(textOf(it->path().filename()), !typeError && fs::is_directory(type));
    }
    if (ec) return ListResult::cannotList;
    return sortedInto(entries, names, dirs);
}

EntryType entryType(const fs::path& path, bool followLink) {
    std::error_code ec;
    fs::file_status st = followLink ? fs::status(path, ec) : fs::symlink_status(path, ec);
    if (!fs::exists(st)) return EntryType::none;
    return fs::is_regular_file(st) ? EntryType::file : fs::is_directory(st) ? EntryType::directory : EntryType::other;
}

bool fileSizeOf(const fs::path& path, std::uintmax_t& size) {
    std::error_code ec;
    std::uintmax_t n = fs::file_size(path, ec);
    if (ec) return false;
    size = n;
    return true;
}

bool copyNewFile(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    return fs::copy_file(from, to, ec) && !ec;
}

bool makeDirectories(const fs::path& path) {
    std::error_code ec;
    fs::create_directories(path, ec);
    return !ec;
}

bool removeEntry(const fs::path& path) {
    std::error_code ec;
    fs::remove(path, ec);
    return !ec;
}

bool sameFile(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    return fs::equivalent(a, b, ec) && !ec;
}

bool copyPermissions(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    const fs::file_status st = fs::status(from, ec);
    if (ec) return false;
    fs::permissions(to, st.permissions(), ec);
    return !ec;
}

// The names alone, without a look at any entry's type.
ListResult listDirectory(const fs::path& path, std::vector<std::string>& names) {
    names.clear();
    std::error_code ec;
    fs::directory_iterator it;
    if (ListResult r = startListing(path, it, ec); r != ListResult::ok) return r;
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) names.push_back(textOf(it->path().filename()));
    if (ec) return ListResult::cannotList;
    std::sort(names.begin(), names.end());
    return ListResult::ok;
}

#endif

// Through the seam's own call, which the fuzz build has in memory too.
bool renameEntry(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    sys::rename(from, to, ec);
    return !ec;
}

#endif

} // namespace vorn
