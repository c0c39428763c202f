// Operation b as a whole: the work directory, its entries in name order, the
// stops that leave the shape file untouched, and the write-back.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "support/scratch.h"
#include "support/shape_builder.h"

namespace vorn {

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

// The last two numbers in a VEX name are the vertex count and the byte offset of the first vertex:
// 2_11 means two vertices from byte 11, and 1_37 means one vertex from byte 37. The paths are
// relative, so they only make sense once a Scratch exists in the test.
const std::string kDir = "tmp_ship.sh";
const std::string kVex0 = "tmp_ship.sh/VEX_ship.sh_2_0_2_11_.TXT";
const std::string kVex1 = "tmp_ship.sh/VEX_ship.sh_2_1_1_37_.TXT";

// One expected vertex in the image. A vertex takes 6 bytes, so vertex i of a list that starts at s
// has its x at s + 6 * i: the second vertex of the list at 11 is at 17.
struct VertexWrite {
    std::size_t at;
    std::vector<int> xyz;
};

// Builds the expected image on its own copy of the bytes, so the caller's original can be reused.
// No bounds are checked: each write needs three values in xyz and the six bytes from at inside the
// image.
Bytes with(Bytes bytes, const std::vector<VertexWrite>& writes) {
    for (const VertexWrite& w : writes)
        for (std::size_t i = 0; i < 3; ++i) {
            // The cast wraps negative values into two's complement, and the low byte is stored
            // first: -7 becomes 0xFFF9, written as F9 FF.
            auto v = static_cast<std::uint16_t>(w.xyz[i]);
            bytes[w.at + 2 * i] = static_cast<std::uint8_t>(v & 0xFF);
            bytes[w.at + 2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
        }
    return bytes;
}

// One row of the table below. The text in console is the whole expected output, so an empty string
// also asserts that the run prints nothing. It is written with '/' separators and converted just
// before the comparison.
struct BuildCase {
    const char* what;
    std::function<void()> prepare;  // runs in the scratch directory after the extraction
    Status status;
    std::string console;
    std::vector<VertexWrite> writes;  // none: the file is unchanged
};

// Each row extracts a fresh shape file, lets prepare change the work directory, runs b and
// compares status, console, image and directory contents. Rows that stop expect no writes, which
// shows that edits from files already read do not reach the shape file.
TEST(Build, WorkDirectoryEntries) {
    using namespace std::string_literals;
    // An empty line in a VEX file keeps that vertex as it was: "\n-7,0,7\n" changes only the
    // vertex at 17, and "3,3,3\n\n" only the one at 11. String literals are split after a hex
    // escape where a digit follows, since the digit would otherwise join the escape. The s suffix
    // keeps the text beyond the first NUL.
    const BuildCase cases[] = {
        {"untouched", [] {}, Status::ok, "", {}},
        {"only EDG and FAC files", [] { fs::remove(kVex0), fs::remove(kVex1); }, Status::ok, "", {}},
        {"an empty work directory", [] { fs::remove_all(kDir), fs::create_directory(kDir); }, Status::ok, "", {}},
        {"a plain file as the work directory", [] { fs::remove_all(kDir), writeText(kDir, "9,9,9\n"); },
         Status::failure, "Work tmp dir of vertex files cannot be read\n", {}},
        {"edits in both files", [] { writeText(kVex0, "\n-7,0,7\n"), writeText(kVex1, "9,9,9\n"); }, Status::ok, "",
         {{17, {-7, 0, 7}}, {37, {9, 9, 9}}}},
        {"files the letter tests skip",
         [] {
             // Both files hold a valid vertex line, so applying either by mistake could show up in
             // the image. Their names are passed over without a notice, and the real edit at 37
             // must still go through.
             writeText(kDir + "/EDIT.TXT", "9,9,9\n");
             writeText(kDir + "/Fx_1", "9,9,9\n");
             writeText(kVex1, "-5,-5,-5\n");
         },
         Status::ok, "", {{37, {-5, -5, -5}}}},
        {"other files get a notice, in name order",
         [] {
             // The names are created out of order so that the notices prove the sorting. The order
             // goes by character code, with capitals before small letters: Thumbs.db and the VEX
             // name come before a.txt.
             for (const char* n : {"m.txt", "VEX_ship.sh_2_1_1_37_.TXT~", "a.txt", "notes.txt", "Thumbs.db", "b"})
                 writeText(kDir + "/" + n, "9,9,9\n");
             writeText(kVex0, "3,3,3\n\n");
         },
         Status::ok,
         "skip tmp_ship.sh/Thumbs.db: not a vertex file\n"
         "skip tmp_ship.sh/VEX_ship.sh_2_1_1_37_.TXT~: not a vertex file\n"
         "skip tmp_ship.sh/a.txt: not a vertex file\n"
         "skip tmp_ship.sh/b: not a vertex file\n"
         "skip tmp_ship.sh/m.txt: not a vertex file\n"
         "skip tmp_ship.sh/notes.txt: not a vertex file\n",
         {{11, {3, 3, 3}}}},
        {"stale files from an earlier extraction",
         [] {
             // Each name fails the block check in its own way: 12 is one byte past the real start
             // 11, 37 is a real start but holds 1 vertex rather than 5, and 9999 lies beyond the
             // image. Such files are only skipped, so the run still ends with ok.
             writeText(kDir + "/VEX_ship.sh_3_0_2_12_.TXT", "9,9,9\n");
             writeText(kDir + "/VEX_ship.sh_3_2_5_37_.TXT", "9,9,9\n");
             writeText(kDir + "/VEX_ship.sh_3_2_1_9999_.TXT", "9,9,9\n");
         },
         Status::ok,
         "skip tmp_ship.sh/VEX_ship.sh_3_0_2_12_.TXT: no block of 2 vertices at 12\n"
         "skip tmp_ship.sh/VEX_ship.sh_3_2_1_9999_.TXT: no block of 1 vertices at 9999\n"
         "skip tmp_ship.sh/VEX_ship.sh_3_2_5_37_.TXT: no block of 5 vertices at 37\n",
         {}},
        {"two files for one block stop",
         [] { writeText(kVex0, "1,1,1\n\n"), writeText(kDir + "/VEX_ship.sh_9_0_2_11_.TXT", "2,2,2\n\n"); },
         Status::failure,
         "tmp_ship.sh/VEX_ship.sh_9_0_2_11_.TXT: holds the vertices at 11 that tmp_ship.sh/VEX_ship.sh_2_0_2_11_.TXT "
         "holds too; remove one of them; nothing written\n",
         {}},
        {"a leftover of an earlier extraction with the same vertex list",
         [] { writeText(kVex1, "1,1,1\n"), writeText(kDir + "/VEX_ship.sh_3_1_1_37_.TXT", "7,8,9\n"); },
         Status::failure,
         "tmp_ship.sh/VEX_ship.sh_3_1_1_37_.TXT: holds the vertices at 37 that tmp_ship.sh/VEX_ship.sh_2_1_1_37_.TXT "
         "holds too; remove one of them; nothing written\n",
         {}},
        {"a copy made for another shape file is passed over",
         [] { writeText(kVex1, "1,1,1\n"), writeText(kDir + "/VEX_old_2_1_1_37_.TXT", "7,8,9\n"); }, Status::ok,
         "skip tmp_ship.sh/VEX_old_2_1_1_37_.TXT: made for old, not ship.sh\n", {{37, {1, 1, 1}}}},
        {"lines after the last vertex", [] { writeText(kVex1, "7,8,9\n\n4,4,4\n5,5,5\n"); }, Status::failure,
         "tmp_ship.sh/VEX_ship.sh_2_1_1_37_.TXT: 4 lines for 1 vertices (a line was deleted or added); nothing "
         "written\n",
         {}},
        {"a malformed line in the second file", [] { writeText(kVex0, "3,3,3\n\n"), writeText(kVex1, "7,8\n"); },
         Status::failure,
         "tmp_ship.sh/VEX_ship.sh_2_1_1_37_.TXT line 1: not three whole numbers x,y,z: 7,8; nothing written\n", {}},
        {"a value outside -10000..10000", [] { writeText(kVex0, "1,2,3\n4,-12345,6\n"), writeText(kVex1, "20000,0,0"); },
         Status::ok,
         "tmp_ship.sh/VEX_ship.sh_2_0_2_11_.TXT line 2: coordinate -12345 outside -10000..10000, the next extraction "
         "will not find this block\n"
         "tmp_ship.sh/VEX_ship.sh_2_1_1_37_.TXT line 1: coordinate 20000 outside -10000..10000, the next extraction "
         "will not find this block\n",
         {{17, {4, -12345, 6}}, {37, {20000, 0, 0}}}},
        {"a value outside 16 bits stops, after an applied file",
         [] { writeText(kVex0, "3,3,3\n\n"), writeText(kVex1, "1,2,40000\n"); }, Status::failure,
         "tmp_ship.sh/VEX_ship.sh_2_1_1_37_.TXT line 1: coordinate 40000 out of range -32768..32767\n", {}},
        {"a NUL byte stops", [] { writeText(kVex0, "3,3,3\n\n"), writeText(kVex1, "\xFF\xFE" "7\0,\0" "8\0"s); },
         Status::failure, "tmp_ship.sh/VEX_ship.sh_2_1_1_37_.TXT: not a text file\n", {}},
        {"a VEX entry that is a directory",
         [] { writeText(kVex0, "3,3,3\n\n"), fs::remove(kVex1), fs::create_directory(kVex1); }, Status::failure,
         "open tmp_ship.sh/VEX_ship.sh_2_1_1_37_.TXT error!\n", {}},
        {"a directory the letter tests skip", [] { fs::create_directory(kDir + "/EDG_x"); }, Status::ok, "", {}},
        {"a directory of another name", [] { fs::create_directory(kDir + "/old"); }, Status::ok,
         "skip tmp_ship.sh/old: not a vertex file\n", {}},
        {"byte order mark, CR LF, long first line",
         [] { writeText(kVex0, "\xEF\xBB\xBF" "5,6,7," + std::string(100, '8') + "\r\n-1,-1,-1\r\n"); }, Status::ok,
         "", {{11, {5, 6, 7}}, {17, {-1, -1, -1}}}},
        {"a short file", [] { writeText(kVex0, "0,0,0"); }, Status::failure,
         "tmp_ship.sh/VEX_ship.sh_2_0_2_11_.TXT: 1 lines for 2 vertices (a line was deleted or added); nothing "
         "written\n",
         {}},
        {"an empty file", [] { writeText(kVex1, ""); }, Status::failure,
         "tmp_ship.sh/VEX_ship.sh_2_1_1_37_.TXT: 0 lines for 1 vertices (a line was deleted or added); nothing "
         "written\n",
         {}},
    };
    const Bytes original = ship();
    for (const BuildCase& c : cases) {
        Scratch s;
        writeBytes("ship.sh", original);
        // The ASSERT checks leave the whole test, not just this row, because without a good
        // extraction the later rows would prove nothing.
        ASSERT_EQ(runVorn({"e", "ship.sh"}).status, Status::ok);
        // Pins the starting text, so that the values written by prepare are known to differ from
        // what the extraction produced.
        ASSERT_EQ(readText(kVex0), workText("1,2,3\n-4,5,-6\n"));
        ASSERT_EQ(readText(kVex1), workText("7,8,9\n"));
        c.prepare();
        Outcome o = runVorn({"b", "ship.sh"});
        EXPECT_EQ(o.status, c.status) << c.what;
        EXPECT_EQ(o.console, nativePath(c.console)) << c.what;
        // With no writes listed, this compares against the original image. In the row with 40000,
        // the first file's 3,3,3 is valid, yet it must not appear here.
        EXPECT_EQ(readBytes("ship.sh"), with(original, c.writes)) << c.what;
        // Nothing is left beside the shape file but what the extraction made.
        std::vector<std::string> names;
        // Directory iteration has no defined order, hence the sort before the comparison. The
        // listing does not descend, so files added inside the work directory do not count.
        for (const auto& e : fs::directory_iterator(".")) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"ship.sh", "tmp_ship.sh"})) << c.what;
    }
}

// No extraction runs here. Each row sets up the directory by hand with one thing missing or of the
// wrong kind, so the message can be tied to that one cause.
TEST(Build, FailuresBeforeAnyEntry) {
    // There is no status field because every row must fail. The shape path is both the argument to
    // b and the file compared afterwards.
    struct Case {
        const char* what;
        std::function<void()> prepare;
        std::string shape;
        std::string console;
    };
    // The second row has a tmp_ship.sh in the current directory while the shape file is in models,
    // which shows that the work directory is looked for beside the shape file. The rows without a
    // usable shape file do have a work directory, so its absence cannot be the reason for the
    // failure.
    const Case cases[] = {
        {"no work directory", [] { writeBytes("ship.sh", ship()); }, "ship.sh",
         "Work tmp dir of vertex files does not exist\n"},
        {"a work directory beside the wrong file",
         [] { fs::create_directories("models"), writeBytes("models/ship.sh", ship()), fs::create_directory(kDir); },
         "models/ship.sh", "Work tmp dir of vertex files does not exist\n"},
#ifndef _WIN32
        {"a dangling link as the work directory",
         [] { writeBytes("ship.sh", ship()), fs::create_directory_symlink("gone", kDir); }, "ship.sh",
         "Work tmp dir of vertex files does not exist\n"},
#endif
        {"no shape file", [] { fs::create_directory(kDir); }, "ship.sh", "sh File, (ship.sh) open error !\n"},
        {"a directory as the shape file", [] { fs::create_directory("ship.sh"), fs::create_directory(kDir); },
         "ship.sh", "sh File, (ship.sh) open error !\n"},
    };
    for (const Case& c : cases) {
        Scratch s;
        c.prepare();
        // With an error code, the file checks report a problem as false instead of throwing and
        // ending the test.
        std::error_code ec;
        Bytes before = fs::is_regular_file(c.shape, ec) ? readBytes(c.shape) : Bytes{};
        Outcome o = runVorn({"b", c.shape});
        EXPECT_EQ(o.status, Status::failure) << c.what;
        EXPECT_EQ(o.console, c.console) << c.what;
        // Checked again after the run rather than remembered: if b had created a file with
        // contents where there was none, it would differ from the empty bytes in before.
        if (fs::is_regular_file(c.shape, ec)) {
            EXPECT_EQ(readBytes(c.shape), before) << c.what;
        }
    }
}

// The shape file and its work directory in a subdirectory: messages name the
// entries below it.
TEST(Build, ShapeFileInASubdirectory) {
    Scratch s;
    fs::create_directories("models/old");
    writeBytes("models/old/ship.sh", ship());
    ASSERT_EQ(runVorn({"e", "models/old/ship.sh"}).status, Status::ok);
    // The extra empty line at the end is accepted for a block of one vertex. The new values land
    // at 37 to 42, with -3 stored as FD FF.
    writeText("models/old/tmp_ship.sh/VEX_ship.sh_2_1_1_37_.TXT", "-3,-2,-1\n\n");
    writeText("models/old/tmp_ship.sh/readme", "");
    Outcome o = runVorn({"b", "models/old/ship.sh"});
    EXPECT_EQ(o.status, Status::ok);
    // The directory part given on the command line keeps its '/', and only the part joined below
    // it takes the platform's separator.
    EXPECT_EQ(o.console, "skip models/old" + nativePath("/tmp_ship.sh/readme: not a vertex file\n"));
    EXPECT_EQ(readBytes("models/old/ship.sh"), with(ship(), {{37, {-3, -2, -1}}}));
}

#ifndef _WIN32
// POSIX named pipes, permission bits, links and path limits; the Windows
// write-back has tests of its own (platform_test.cpp).
// Named pipes are not files to read: neither as the shape file nor as a VEX
// file does the rebuild wait for a writer.
TEST(Build, NamedPipes) {
    {
        Scratch s;
        ASSERT_EQ(::mkfifo("ship.sh", 0644), 0);
        // The work directory must exist, or the run could fail for want of it and never show how
        // the pipe is handled.
        fs::create_directory(kDir);
        Outcome o = runVorn({"b", "ship.sh"});
        EXPECT_EQ(o.status, Status::failure);
        EXPECT_EQ(o.console, "sh File, (ship.sh) open error !\n");
    }
    {
        Scratch s;
        writeBytes("ship.sh", ship());
        ASSERT_EQ(runVorn({"e", "ship.sh"}).status, Status::ok);
        // mkfifo fails if the name is taken, so the extracted file goes first. The pipe keeps a
        // valid VEX name, which gets it past the name and block checks to the step that opens it.
        fs::remove(kVex1);
        ASSERT_EQ(::mkfifo(kVex1.c_str(), 0644), 0);
        Outcome o = runVorn({"b", "ship.sh"});
        EXPECT_EQ(o.status, Status::failure);
        EXPECT_EQ(o.console, "open " + kVex1 + " error!\n");
        EXPECT_EQ(readBytes("ship.sh"), ship());
    }
}

// The image goes back through a new file renamed over the shape file: the
// file is replaced even when nothing changed, and keeps its permission bits.
// A read-only file is replaced only when root runs the rebuild.
TEST(Build, WriteBackReplacesTheFileAndKeepsItsMode) {
    // The first three modes let the owner write and 0444 does not. The owner can read in all four,
    // so the contents can still be compared at the end.
    for (mode_t mode : {0600u, 0640u, 0755u, 0444u}) {
        Scratch s;
        writeBytes("ship.sh", ship());
        ASSERT_EQ(runVorn({"e", "ship.sh"}).status, Status::ok);
        // Without VEX files there is nothing to apply, so the contents stay equal and only the
        // inode number can tell whether the file was replaced.
        fs::remove(kVex0), fs::remove(kVex1);
        ASSERT_EQ(::chmod("ship.sh", mode), 0);
        struct stat before {}, after {};
        ASSERT_EQ(::stat("ship.sh", &before), 0);
        Outcome o = runVorn({"b", "ship.sh"});
        ASSERT_EQ(::stat("ship.sh", &after), 0);
        // Permission bits do not stop root from writing, so the expected result for 0444 depends
        // on who runs the test.
        if (mode == 0444u && ::geteuid() != 0) {
            // A file its owner may not write is refused; root may write it.
            EXPECT_EQ(o.status, Status::failure);
            EXPECT_EQ(o.console, "sh File, (ship.sh) open for wrinting error !\n");
            EXPECT_EQ(after.st_ino, before.st_ino) << "a read-only file was replaced";
        } else {
            EXPECT_EQ(o.status, Status::ok);
            // The old file still exists while the new one is written, so the two cannot share an
            // inode number. An unchanged number means the file was not replaced.
            EXPECT_NE(after.st_ino, before.st_ino) << "the file was not rewritten";
        }
        // The mask drops the file type bits and keeps the permission, set-id and sticky bits.
        EXPECT_EQ(after.st_mode & 07777, mode);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(readBytes("ship.sh"), ship());
    }
}

// A shape file given through a link: the file it names is rewritten and the
// link stays a link.
TEST(Build, ALinkedShapeFile) {
    Scratch s;
    fs::create_directory("store");
    writeBytes("store/real.sh", ship());
    fs::create_symlink("store/real.sh", "ship.sh");
    ASSERT_EQ(runVorn({"e", "ship.sh"}).status, Status::ok);
    // This work directory lies beside the link and is named after it, not after store/real.sh.
    writeText(kVex1, "1,0,1\n");
    Outcome o = runVorn({"b", "ship.sh"});
    EXPECT_EQ(o.status, Status::ok);
    EXPECT_EQ(o.console, "");
    // A rename onto the path as given would have put a regular file in place of the link.
    EXPECT_TRUE(fs::is_symlink("ship.sh"));
    EXPECT_EQ(readBytes("store/real.sh"), with(ship(), {{37, {1, 0, 1}}}));
    // One entry means that real.sh is alone: neither a temporary file nor a work directory was
    // left in store.
    EXPECT_EQ(std::distance(fs::directory_iterator("store"), fs::directory_iterator()), 1);
}

// A shape file whose path leaves too little room below the system's path
// length limit for the new file's longer name: the new file is made and
// renamed relative to the directory held open, so the write-back still goes
// through and leaves nothing beside the file.
TEST(Build, AWriteBackNearThePathLengthLimit) {
    Scratch s;
    const long limit = ::pathconf(".", _PC_PATH_MAX);
    // pathconf returns -1 when it has no limit to report, which stops the test here, before the
    // subtraction below could go wrong.
    ASSERT_GT(limit, 100);
    // "<dirs>/a": the work directory "<dirs>/tmp_a" is 4 bytes longer, the new
    // file "<dirs>/.vorn-XXXXXX" 11 bytes longer.
    const std::size_t length = static_cast<std::size_t>(limit) - 8;
    std::string dirs;
    while (dirs.size() + 2 < length) {
        // Parts stay at 200 characters or fewer because a single file name has its own, much lower
        // limit. With a limit of 4096, length is 4088 and dirs must reach 4086: twenty parts of
        // 200 with their slashes make 4019, then a slash and a last part of 66 complete it.
        std::size_t part = std::min<std::size_t>(200, length - 2 - dirs.size() - (dirs.empty() ? 0 : 1));
        if (!dirs.empty()) dirs += '/';
        dirs += std::string(part, 'd');
    }
    ASSERT_EQ(dirs.size() + 2, length);
    fs::create_directories(dirs);
    const std::string shape = dirs + "/a";
    writeBytes(shape, ship());
    // Made by hand and left empty, since the path of a VEX file inside it would pass the limit.
    // With the limit at 4096, this directory's path has 4092 characters and still fits, while the
    // new file's full path would have 4099.
    fs::create_directory(dirs + "/tmp_a");
    struct stat before {}, after {};
    ASSERT_EQ(::stat(shape.c_str(), &before), 0);
    Outcome o = runVorn({"b", shape});
    EXPECT_EQ(o.status, Status::ok);
    EXPECT_EQ(o.console, "");
    ASSERT_EQ(::stat(shape.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino) << "the file was not rewritten";
    EXPECT_EQ(readBytes(shape), ship());
    // The two entries are the shape file a and its work directory tmp_a.
    EXPECT_EQ(std::distance(fs::directory_iterator(dirs), fs::directory_iterator()), 2);
}
#endif

} // namespace

} // namespace vorn
