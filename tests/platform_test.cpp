// What differs between the platforms: names that are not ASCII, the work
// files' separator and line end, and the atomic write-back of the shape file.
// The same tests run on Linux and, cross-built, on Windows.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fileio.h"
#include "platform/newfile.h"
#include "platform/paths.h"
#include "support/scratch.h"
#include "support/shape_builder.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

namespace vorn {

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

using Names = std::set<std::string>;

Names entriesOf(const fs::path& dir) {
    Names names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(textOf(e.path().filename()));
    return names;
}

// Shape file names are UTF-8 text (on Windows, wmain turns the wide arguments
// into it); every file the tool makes carries the name unchanged. Letters
// outside any ANSI code page make sure the wide-character calls are used.
TEST(Platform, NamesThatAreNotAscii) {
    struct Case {
        std::string dir;   // the shape file's directory, "" for the current one
        std::string base;  // its name
    };
    const Case cases[] = {
        {"", "Überflieger.sh"},
        {"Modelle/Größe", "schiff.sh"},
        {"", "船 θ.sh"},
#ifndef _WIN32
        {"", "\xDC" "berflieger.sh"},  // Latin-1: names are bytes here
#endif
    };
    for (const Case& c : cases) {
        Scratch s;
        const std::string shape = c.dir.empty() ? c.base : c.dir + "/" + c.base;
        const fs::path dir = pathOf(c.dir);
        if (!c.dir.empty()) fs::create_directories(dir);
        writeBytes(pathOf(shape), ship());

        Outcome o = runVorn({"e", shape});
        ASSERT_EQ(o.status, Status::ok) << shape;
        const fs::path work = dir / pathOf("tmp_" + c.base);
        const std::string vex = "VEX_" + c.base + "_2_0_2_11_.TXT";
        Names made;
        for (const char* kind : {"VEX_", "EDG_", "FAC_"})
            for (const char* tail : {"_2_0_2_11_.TXT", "_2_1_1_37_.TXT"}) made.insert(kind + c.base + tail);
        EXPECT_EQ(entriesOf(work), made) << shape;
        EXPECT_EQ(readText(work / pathOf(vex)), workText("1,2,3\n-4,5,-6\n")) << shape;

        writeText(work / pathOf(vex), workText("1,2,3\n-1234,567,8\n"));
        writeText(work / pathOf("notes.txt"), "");
        o = runVorn({"b", shape});
        EXPECT_EQ(o.status, Status::ok) << shape;
        EXPECT_EQ(o.console, "skip " + textOf(work / pathOf("notes.txt")) + ": not a vertex file\n") << shape;
        Bytes want = ship();
        const Bytes edit = {0x2E, 0xFB, 0x37, 0x02, 0x08, 0x00};  // -1234, 567, 8
        std::copy(edit.begin(), edit.end(), want.begin() + 17);
        EXPECT_EQ(readBytes(pathOf(shape)), want) << shape;
        EXPECT_EQ(entriesOf(c.dir.empty() ? fs::path(".") : dir), (Names{c.base, "tmp_" + c.base}))
            << shape;

        o = runVorn({"e", "Ä" + c.base});
        EXPECT_EQ(o.status, Status::failure);
        EXPECT_EQ(o.console, "sh File, (Ä" + c.base + ") open error !\n");
    }
}

// Text to name and back never throws: on Windows a byte that is not UTF-8,
// or a stray surrogate in a listed name, becomes U+FFFD; elsewhere names are
// bytes and come back unchanged.
TEST(Platform, NameConversionsKeepOrReplace) {
#ifdef _WIN32
    EXPECT_EQ(textOf(pathOf("a\xC3" "b")), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(textOf(fs::path(std::wstring{L'a', wchar_t(0xD800), L'b'})), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(pathOf("Über").native(), L"\u00DCber");
#else
    EXPECT_EQ(textOf(pathOf("a\xC3" "b")), "a\xC3" "b");
#endif
    EXPECT_EQ(textOf(pathOf("")), "");
    EXPECT_EQ(textOf(pathOf("Modelle/Größe/船.sh")), "Modelle/Größe/船.sh");
}

// The work files as bytes, and a path as the messages print it: on Windows
// with CR LF and "\", elsewhere with LF and "/".
TEST(Platform, WorkFilesHaveThePlatformsSeparatorAndLineEnd) {
#ifdef _WIN32
    const std::string vex = "1,2,3\r\n-4,5,-6\r\n";
    const std::string skip = "skip models\\tmp_ship.sh\\notes.txt: not a vertex file\n";
#else
    const std::string vex = "1,2,3\n-4,5,-6\n";
    const std::string skip = "skip models/tmp_ship.sh/notes.txt: not a vertex file\n";
#endif
    Scratch s;
    fs::create_directory("models");
    writeBytes("models/ship.sh", ship());
    ASSERT_EQ(runVorn({"e", "models/ship.sh"}).status, Status::ok);
    EXPECT_EQ(readText("models/tmp_ship.sh/VEX_ship.sh_2_0_2_11_.TXT"), vex);
    writeText("models/tmp_ship.sh/notes.txt", "");
    Outcome o = runVorn({"b", "models/ship.sh"});
    EXPECT_EQ(o.status, Status::ok);
    EXPECT_EQ(o.console, skip);
    EXPECT_EQ(readBytes("models/ship.sh"), ship());
}

// A file read in pieces: the pieces in order and whole, a stop when asked;
// nothing but a regular file is opened (a FIFO without waiting for a writer).
TEST(Platform, ReadInPieces) {
    Scratch s;
    writeText("text.txt", "abcdefgh");
    std::vector<std::string> pieces;
    auto keep = [&](std::string_view piece) {
        pieces.emplace_back(piece);
        return true;
    };
    EXPECT_EQ(readPieces("text.txt", 3, keep), ReadResult::ok);
    EXPECT_EQ(pieces, (std::vector<std::string>{"abc", "def", "gh"}));
    pieces.clear();
    EXPECT_EQ(readPieces("text.txt", 3, [&](std::string_view piece) { return !keep(piece); }), ReadResult::ok);
    EXPECT_EQ(pieces, std::vector<std::string>{"abc"});
    pieces.clear();
    writeText("empty.txt", "");
    EXPECT_EQ(readPieces("empty.txt", 3, keep), ReadResult::ok);
    EXPECT_TRUE(pieces.empty());
    fs::create_directory("dir");
    EXPECT_EQ(readPieces("dir", 3, keep), ReadResult::openError);
    EXPECT_EQ(readPieces("missing.txt", 3, keep), ReadResult::openError);
#ifndef _WIN32
    ASSERT_EQ(::mkfifo("fifo", 0644), 0);
    EXPECT_EQ(readPieces("fifo", 3, keep), ReadResult::openError);
#endif
    EXPECT_TRUE(pieces.empty());
}

// The write-back: the new bytes replace an existing file whole, whatever its
// length, or make a new one; the directory holds nothing else afterwards.
TEST(WriteBack, ReplacesTheFileWhole) {
    struct Case {
        const char* what;
        const char* before;  // nullptr: no file yet
        std::string after;
    };
    const Case cases[] = {
        {"a longer file", "0123456789abcdef", "new"},
        {"a shorter file", "a", std::string("\0\r\n\x1A\xFF", 5)},
        {"an empty image", "content", ""},
        {"no file yet", nullptr, "made"},
    };
    for (const Case& c : cases) {
        Scratch s;
        fs::create_directory("models");
        if (c.before) writeText("models/ship.sh", c.before);
        EXPECT_TRUE(replaceFile(pathOf("models/ship.sh"), c.after)) << c.what;
        EXPECT_EQ(readText("models/ship.sh"), c.after) << c.what;
        EXPECT_EQ(entriesOf("models"), Names{"ship.sh"}) << c.what;
        // In the current directory too, where the path has no directory part.
        EXPECT_TRUE(replaceFile(pathOf("ship.sh"), c.after)) << c.what;
        EXPECT_EQ(readText("ship.sh"), c.after) << c.what;
    }
}

TEST(WriteBack, AFailureLeavesEverythingAsItWas) {
    Scratch s;
    EXPECT_FALSE(replaceFile(pathOf("gone/ship.sh"), "new"));
    EXPECT_FALSE(fs::exists("gone"));
    // A directory of that name is not replaced.
    fs::create_directories("ship.sh/inside");
    EXPECT_FALSE(replaceFile(pathOf("ship.sh"), "new"));
    EXPECT_TRUE(fs::is_directory("ship.sh/inside"));
    EXPECT_EQ(entriesOf("."), Names{"ship.sh"});
}

// New files in a held directory: made or replaced whole, a directory in the
// way refused, no temporary file left either way.
TEST(NewFiles, WrittenUnderATemporaryNameAndRenamed) {
    Scratch s;
    Directory dir;
    ASSERT_TRUE(openWorkDirectory(pathOf("tmp_ship.sh"), dir));
    EXPECT_TRUE(fs::is_directory("tmp_ship.sh"));
    EXPECT_TRUE(writeNewFile(dir, pathOf("a.txt"), "first\n"));
    EXPECT_EQ(readText("tmp_ship.sh/a.txt"), "first\n");
    EXPECT_TRUE(writeNewFile(dir, pathOf("a.txt"), "2"));
    EXPECT_EQ(readText("tmp_ship.sh/a.txt"), "2");
    fs::create_directories("tmp_ship.sh/b.txt/inside");
    EXPECT_FALSE(writeNewFile(dir, pathOf("b.txt"), "never"));
    EXPECT_TRUE(fs::is_directory("tmp_ship.sh/b.txt/inside"));
    {
        NewFile file;  // begun and given up: it goes with its value
        ASSERT_TRUE(beginNewFile(dir, pathOf("c.txt"), file));
        EXPECT_TRUE(putNewFile(file, "part"));
    }
    EXPECT_EQ(entriesOf("tmp_ship.sh"), (Names{"a.txt", "b.txt"}));

    // Only a directory can be a work directory.
    writeText("tmp_file.sh", "a note");
    Directory refused;
    EXPECT_FALSE(openWorkDirectory(pathOf("tmp_file.sh"), refused));
    EXPECT_EQ(readText("tmp_file.sh"), "a note");
#ifndef _WIN32
    fs::create_symlink("tmp_ship.sh", "tmp_link.sh");
    Directory linked;
    EXPECT_FALSE(openWorkDirectory(pathOf("tmp_link.sh"), linked));
#endif
}

TEST(NewFiles, TemporaryNames) {
    for (const char* name : {".vorn-Ab12Z9", ".vorn-000000", ".vorn-zzzzzz"}) EXPECT_TRUE(isTemporaryName(name)) << name;
    for (const char* name : {".vorn-Ab12Z", ".vorn-Ab12Z90", ".vorn-Ab_2Z9", "vorn-Ab12Z9", ".VORN-Ab12Z9", ""})
        EXPECT_FALSE(isTemporaryName(name)) << name;
}

// The long form of a full Windows path, as pure text: the prefix, the
// separators, "." and "..", and the forms left as they are.
TEST(Paths, PrefixedForm) {
    struct Case {
        std::wstring_view full, want;
    } cases[] = {
        {L"C:\\a\\b.sh", L"\\\\?\\C:\\a\\b.sh"},
        {L"c:/a/b/", L"\\\\?\\c:\\a\\b"},
        {L"C:\\a\\.\\b\\..\\c\\\\d", L"\\\\?\\C:\\a\\c\\d"},
        {L"C:\\..\\..\\a", L"\\\\?\\C:\\a"},  // never above the drive
        {L"C:\\", L"\\\\?\\C:\\"},
        {L"\\\\server\\share\\a\\b.sh", L"\\\\?\\UNC\\server\\share\\a\\b.sh"},
        {L"//server/share/a/../b", L"\\\\?\\UNC\\server\\share\\b"},
        {L"\\\\server\\share\\..\\x", L"\\\\?\\UNC\\server\\share\\x"},  // never above the share
        {L"\\\\server\\share", L"\\\\?\\UNC\\server\\share\\"},
        // Prefixed already, a device, a server without a share, no full path.
        {L"\\\\?\\C:\\a\\..\\b", L"\\\\?\\C:\\a\\..\\b"},
        {L"\\\\.\\NUL", L"\\\\.\\NUL"},
        {L"\\\\server", L"\\\\server"},
        {L"\\\\server\\", L"\\\\server\\"},
        {L"a\\b.sh", L"a\\b.sh"},
        {L"C:a.sh", L"C:a.sh"},
        {L"", L""},
    };
    for (const Case& c : cases) EXPECT_EQ(prefixedForm(c.full), c.want) << textOf(fs::path(std::wstring(c.full)));
}

// Every file call on a path of more than 260 characters (Windows' old limit)
// from a short current directory: the directories made and renamed, files
// written new, replaced, read whole and in pieces, listed, told and removed.
TEST(Paths, LongerThanTheOldLimit) {
    Scratch s;
    std::string deep = "d";
    std::vector<fs::path> dirs;
    while (deep.size() < 300) {
        deep += "/" + std::string(40, 'd');
        dirs.push_back(pathOf(deep));
    }
    Directory top;
    ASSERT_TRUE(openWorkDirectory(pathOf("d"), top));
    for (const fs::path& d : dirs) {
        Directory made;
        ASSERT_TRUE(openWorkDirectory(d, made)) << deep.size();
    }
    const fs::path dir = dirs.back(), file = dir / pathOf("VEX_ship.sh_1_0_2_11_.TXT");
    Directory at;
    ASSERT_EQ(openExistingWorkDirectory(dir, at), WorkPlace::opened);
    EXPECT_TRUE(writeNewFile(at, pathOf("VEX_ship.sh_1_0_2_11_.TXT"), "1,2,3\n"));
    EXPECT_TRUE(writeFreshFile(at, pathOf("b.txt"), "b"));
    EXPECT_FALSE(writeFreshFile(at, pathOf("b.txt"), "again"));
    EXPECT_TRUE(replaceFile(dir / pathOf("b.txt"), "bb"));
    EXPECT_TRUE(writeNewFileLike(at, pathOf("c.txt"), "ccc", dir / pathOf("b.txt")));
    EXPECT_TRUE(copyNewFile(dir / pathOf("c.txt"), dir / pathOf("d.txt")));
    EXPECT_FALSE(copyNewFile(dir / pathOf("b.txt"), dir / pathOf("d.txt")));  // taken
    Bytes bytes;
    ASSERT_EQ(readWholeFile(dir / pathOf("d.txt"), bytes), ReadResult::ok);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "ccc");
    ASSERT_EQ(readWholeFile(file, bytes), ReadResult::ok);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "1,2,3\n");
    std::string pieces;
    EXPECT_EQ(readPieces(dir / pathOf("c.txt"), 1, [&](std::string_view p) { pieces += p; return true; }),
              ReadResult::ok);
    EXPECT_EQ(pieces, "ccc");
    std::uintmax_t size = 0;
    EXPECT_TRUE(fileSizeOf(dir / pathOf("b.txt"), size));
    EXPECT_EQ(size, 2u);
    EXPECT_FALSE(fileSizeOf(dir / pathOf("gone.txt"), size));
    EXPECT_EQ(entryType(file), EntryType::file);
    EXPECT_EQ(entryType(dir), EntryType::directory);
    EXPECT_EQ(entryType(dir, true), EntryType::directory);
    EXPECT_EQ(entryType(dir / pathOf("gone.txt")), EntryType::none);
    Directory sub;
    ASSERT_TRUE(openWorkDirectory(dir / pathOf("sub"), sub));
    EXPECT_TRUE(holdsDirectory(at, pathOf("sub")));
    EXPECT_TRUE(renameEntry(dir / pathOf("sub"), dir / pathOf("moved")));
    EXPECT_FALSE(renameEntry(dir / pathOf("moved"), dir / pathOf("b.txt")));  // a file has the name
    EXPECT_FALSE(renameEntry(dir / pathOf("gone"), dir / pathOf("there")));
    EXPECT_TRUE(renameEntry(dir / pathOf("moved"), dir / pathOf("sub")));
    std::vector<std::string> names;
    std::vector<bool> isDir;
    ASSERT_EQ(listDirectory(dir, names, isDir), ListResult::ok);
    EXPECT_EQ(names, (std::vector<std::string>{"VEX_ship.sh_1_0_2_11_.TXT", "b.txt", "c.txt", "d.txt", "sub"}));
    EXPECT_EQ(isDir, (std::vector<bool>{false, false, false, false, true}));
    EXPECT_EQ(listDirectory(dir / pathOf("gone"), names), ListResult::missing);
    EXPECT_EQ(listDirectory(file, names), ListResult::cannotList);
    EXPECT_FALSE(removeEntry(dir));  // not empty
    for (const char* n : {"VEX_ship.sh_1_0_2_11_.TXT", "b.txt", "c.txt", "d.txt", "sub", "gone"})
        EXPECT_TRUE(removeEntry(dir / pathOf(n))) << n;
    ASSERT_EQ(listDirectory(dir, names), ListResult::ok);
    EXPECT_TRUE(names.empty());
    for (auto d = dirs.rbegin(); d != dirs.rend(); ++d) EXPECT_TRUE(removeEntry(*d));
    EXPECT_TRUE(removeEntry(pathOf("d")));
    EXPECT_EQ(entryType(pathOf("d")), EntryType::none);
}

namespace {

void makeReadOnly(const fs::path& p, bool readOnly) {
#ifdef _WIN32
    const fs::path name = systemPath(p);
    const DWORD a = ::GetFileAttributesW(name.c_str());
    ::SetFileAttributesW(name.c_str(), readOnly ? a | FILE_ATTRIBUTE_READONLY : a & ~DWORD{FILE_ATTRIBUTE_READONLY});
#else
    constexpr fs::perms write = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    fs::permissions(p, write, readOnly ? fs::perm_options::remove : fs::perm_options::add);
#endif
}

bool isReadOnly(const fs::path& p) {
#ifdef _WIN32
    const DWORD a = ::GetFileAttributesW(systemPath(p).c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY);
#else
    return (fs::status(p).permissions() & fs::perms::owner_write) == fs::perms::none;
#endif
}

std::string textAt(const fs::path& p) {
    Bytes bytes;
    return readWholeFile(p, bytes) == ReadResult::ok ? std::string(bytes.begin(), bytes.end()) : "(unread)";
}

} // namespace

// Read-only entries, in a short directory and one past the old limit: two
// names of one file told from another file; a read-only name removed while
// the file's other name stays read-only; the read-only bit copied and taken
// back; a read-only empty directory removed.
TEST(Paths, ReadOnlyEntries) {
    Scratch s;
    std::string deep = "d";
    while (deep.size() < 300) deep += "/" + std::string(40, 'd');
    for (const std::string& at : {std::string("short"), deep}) {
        SCOPED_TRACE(at.size());
        const fs::path dir = pathOf(at);
        ASSERT_TRUE(makeDirectories(dir));
        Directory d;
        ASSERT_EQ(openExistingWorkDirectory(dir, d), WorkPlace::opened);
        const fs::path a = dir / pathOf("a.txt"), b = dir / pathOf("b.txt"), c = dir / pathOf("c.txt");
        ASSERT_TRUE(writeNewFile(d, pathOf("a.txt"), "old"));
        ASSERT_TRUE(writeNewFile(d, pathOf("c.txt"), "old"));
        std::error_code ec;
        fs::create_hard_link(systemPath(a), systemPath(b), ec);
        ASSERT_FALSE(ec) << ec.message();
        makeReadOnly(a, true);
        EXPECT_TRUE(sameFile(a, b));
        EXPECT_TRUE(sameFile(dir / pathOf(".") / pathOf("a.txt"), b));
        EXPECT_FALSE(sameFile(a, c));  // the same bytes, another file
        EXPECT_FALSE(sameFile(a, dir / pathOf("gone.txt")));
        EXPECT_FALSE(sameFile(dir / pathOf("gone.txt"), dir / pathOf("gone.txt")));

        EXPECT_TRUE(removeEntry(a));
        EXPECT_EQ(entryType(a), EntryType::none);
        EXPECT_EQ(textAt(b), "old");
        EXPECT_TRUE(isReadOnly(b));

        EXPECT_TRUE(copyPermissions(b, c));
        EXPECT_TRUE(isReadOnly(c));
        EXPECT_TRUE(copyPermissions(dir, c));
        EXPECT_FALSE(isReadOnly(c));
        EXPECT_FALSE(copyPermissions(dir / pathOf("gone"), c));
        EXPECT_FALSE(copyPermissions(b, dir / pathOf("gone")));
        const fs::path ro = dir / pathOf("ro"), fresh = dir / pathOf("fresh");
        ASSERT_TRUE(makeDirectories(ro) && makeDirectories(fresh));
        makeReadOnly(ro, true);
        if (isReadOnly(ro)) {  // Wine keeps no read-only attribute on a directory
            EXPECT_TRUE(copyPermissions(ro, fresh));
            EXPECT_TRUE(isReadOnly(fresh));
        }
        EXPECT_TRUE(removeEntry(ro));
        EXPECT_EQ(entryType(ro), EntryType::none);

#ifdef _WIN32
        // A read-only file replaced: the new one keeps the attribute, the
        // old file's other name too.
        fs::create_hard_link(systemPath(b), systemPath(a), ec);
        ASSERT_FALSE(ec) << ec.message();
        ASSERT_TRUE(writeNewFile(d, pathOf("new.txt"), "new"));
        EXPECT_TRUE(replaceKeepingReadOnly(dir / pathOf("new.txt"), b));
        EXPECT_EQ(textAt(b), "new");
        EXPECT_TRUE(isReadOnly(b));
        EXPECT_EQ(textAt(a), "old");
        EXPECT_TRUE(isReadOnly(a));
        EXPECT_FALSE(sameFile(a, b));
        EXPECT_FALSE(replaceKeepingReadOnly(dir / pathOf("new.txt"), b));  // nothing to rename
        EXPECT_EQ(textAt(b), "new");
        EXPECT_TRUE(removeEntry(a));
#endif
        for (const fs::path& p : {b, c, fresh}) EXPECT_TRUE(removeEntry(p)) << textOf(p);
        std::vector<std::string> names;
        ASSERT_EQ(listDirectory(dir, names), ListResult::ok);
        EXPECT_TRUE(names.empty());
    }
}

#ifdef _WIN32
// The form the system calls get: a short path as it is; a longer one (also a
// relative one, once full) absolute and prefixed, "/" made "\\" and ".."
// resolved; a prefixed one as it is.
TEST(Paths, SystemFormOnWindows) {
    const std::wstring cwd = fs::current_path().native();
    const std::wstring name(60, L'n');
    std::wstring rel = L"a", want = cwd;
    if (want.back() != L'\\') want += L'\\';
    want += L"a";
    while (rel.size() < 300) {
        rel += L"/" + name;
        want += L"\\" + name;
    }
    EXPECT_EQ(systemPath(fs::path(L"ship.sh")).native(), L"ship.sh");
    EXPECT_EQ(systemPath(fs::path(L"tmp_ship.sh/VEX_ship.sh_1_0_2_11_.TXT")).native(),
              L"tmp_ship.sh/VEX_ship.sh_1_0_2_11_.TXT");
    EXPECT_EQ(systemPath(fs::path(rel)).native(), prefixedForm(want));
    EXPECT_EQ(systemPath(fs::path(rel + L"/x/../y/./z.sh")).native(), prefixedForm(want + L"\\y\\z.sh"));
    EXPECT_TRUE(systemPath(fs::path(rel)).native().starts_with(L"\\\\?\\"));
    const std::wstring drive = L"C:/" + rel, share = L"\\\\server\\share\\" + rel;
    std::wstring driveWant = L"\\\\?\\C:\\" + rel, shareWant = L"\\\\?\\UNC\\server\\share\\" + rel;
    std::replace(driveWant.begin(), driveWant.end(), L'/', L'\\');
    std::replace(shareWant.begin(), shareWant.end(), L'/', L'\\');
    EXPECT_EQ(systemPath(fs::path(drive)).native(), driveWant);
    EXPECT_EQ(systemPath(fs::path(share)).native(), shareWant);
    EXPECT_EQ(systemPath(fs::path(driveWant)).native(), driveWant);
    EXPECT_EQ(systemPath(fs::path(L"\\\\?\\C:\\a\\..")).native(), L"\\\\?\\C:\\a\\..");
}
#endif

#ifdef _WIN32
// Windows attributes: hidden, system and archive stay with the shape file; a
// read-only shape file is refused (as Windows refuses writing it) and stays
// exactly as it was.
TEST(WriteBack, WindowsAttributes) {
    Scratch s;
    const std::wstring name = L"ship.sh";
    writeText("ship.sh", "old");
    constexpr DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE;
    ASSERT_TRUE(::SetFileAttributesW(name.c_str(), kept));
    EXPECT_TRUE(replaceFile(pathOf("ship.sh"), "new"));
    EXPECT_EQ(readText("ship.sh"), "new");
    EXPECT_EQ(::GetFileAttributesW(name.c_str()) & (kept | FILE_ATTRIBUTE_READONLY), kept);

    ASSERT_TRUE(::SetFileAttributesW(name.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(replaceFile(pathOf("ship.sh"), "newer"));
    EXPECT_EQ(readText("ship.sh"), "new");
    EXPECT_EQ(entriesOf("."), Names{"ship.sh"});
    Outcome o = runVorn({"b", "ship.sh"});
    EXPECT_EQ(o.console, "Work tmp dir of vertex files does not exist\n");
    fs::create_directory("tmp_ship.sh");
    o = runVorn({"b", "ship.sh"});
    EXPECT_EQ(o.status, Status::failure);
    EXPECT_EQ(o.console, "sh File, (ship.sh) open for wrinting error !\n");
    EXPECT_EQ(readText("ship.sh"), "new");
    ::SetFileAttributesW(name.c_str(), FILE_ATTRIBUTE_NORMAL);
}
#endif

} // namespace

} // namespace vorn
