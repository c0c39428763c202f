// The rebuild under faults: a file-size limit below the shape file's size,
// SIGKILL at random moments, VEX entries that cannot be applied. The shape file
// is replaced whole or not at all, and no new file is left beside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "child.h"
#include "support/scratch.h"
#include "support/shape_builder.h"

namespace vorn {

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

std::set<std::string> namesIn(const fs::path& dir) {
    std::set<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

// The whole file in one read: the kill test compares megabytes many times.
Bytes wholeFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    Bytes bytes(static_cast<std::size_t>(fs::file_size(path)));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!in) bytes.clear();
    return bytes;
}

ino_t inodeOf(const char* path) {
    struct stat st {};
    return ::stat(path, &st) == 0 ? st.st_ino : 0;
}

// ship.sh: two blocks behind `filler` bytes of padding, extracted by the
// built tool; returns the VEX file names of blocks 0 and 1.
std::vector<std::string> extractedShip(Bytes& shape, std::size_t filler) {
    ShapeBuilder b;
    b.raw({'S', 'H', 'P', 0}).marker().fill(filler, 0x5A);
    b.block({{1, 2, 3}, {4, 5, 6}}).opcode(0xF6).polygonBackward(0x41, {0, 1, 1}, 1);
    b.block({{7, 8, 9}, {10, 11, 12}, {13, 14, 15}}, 0x1E).polygonBackward(0x41, {2, 3, 4}, 1).opcode(0xE0);
    shape = b.bytes;
    writeBytes("ship.sh", shape);
    ChildResult e = runChild({"e", "ship.sh"});
    EXPECT_EQ(e.exitCode, 0);
    std::vector<std::string> vex;
    for (const std::string& name : namesIn("tmp_ship.sh"))
        if (name.starts_with("VEX_")) vex.push_back(name);
    EXPECT_EQ(vex.size(), 2u);
    return vex;
}

// What a user who is not root may do decides the rebuild: a work directory
// they cannot list and a shape file they may not write are failures, and the
// replaced file keeps its group where they may set it.
TEST(RebuildFaults, AsAUserWhoIsNotRootWhenTestsRunAsRoot) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: the rebuild runs as nobody";
    constexpr unsigned kGroup = 100;  // one of nobody's groups here, not its own
    struct Case {
        const char* what;
        void (*make)();
        int exitCode;
        const char* console;
    };
    const Case cases[] = {
        {"a work directory without read permission", [] { fs::permissions("tmp_ship.sh", fs::perms::owner_write | fs::perms::owner_exec); },
         1, "Work tmp dir of vertex files cannot be read\n"},
        {"a read-only shape file", [] { fs::permissions("ship.sh", fs::perms::owner_read | fs::perms::group_read); }, 1,
         "sh File, (ship.sh) open for wrinting error !\n"},
        {"a shape file of root's, in a group of theirs",
         [] {
             EXPECT_EQ(::chown("ship.sh", 0, kGroup), 0);
             fs::permissions("ship.sh", fs::perms::all);
         },
         0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scratch s;
        fs::permissions(".", fs::perms::all);
        Bytes shape;
        std::vector<std::string> vex = extractedShip(shape, 16);
        writeText("tmp_ship.sh/" + vex[0], "-5,-6,-7\n\n");
        for (const char* path : {".", "ship.sh", "tmp_ship.sh"}) ASSERT_EQ(::chown(path, kNobody, kNobody), 0);
        for (const std::string& name : namesIn("tmp_ship.sh"))
            ASSERT_EQ(::chown(("tmp_ship.sh/" + name).c_str(), kNobody, kNobody), 0);
        c.make();
        ino_t inode = inodeOf("ship.sh");

        // A copy of the tool in the scratch directory: the build tree may lie
        // where only its owner may enter.
        fs::copy_file(VORN_BINARY, "vorn");
        ChildFault nobody;
        nobody.user = kNobody;
        nobody.groups = {kNobody, kGroup};
        nobody.program = (fs::current_path() / "vorn").string();
        ChildResult r = runChild({"b", "ship.sh"}, nobody);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.console, c.console);
        struct stat st {};
        ASSERT_EQ(::stat("ship.sh", &st), 0);
        if (c.exitCode != 0) {
            EXPECT_EQ(readBytes("ship.sh"), shape);
            EXPECT_EQ(inodeOf("ship.sh"), inode);
            continue;
        }
        EXPECT_NE(readBytes("ship.sh"), shape);
        EXPECT_EQ(st.st_uid, kNobody);  // root's ownership cannot be kept by nobody
        EXPECT_EQ(st.st_gid, kGroup);
    }
}

TEST(RebuildFaults, FileSizeLimitBelowTheShapeFileLeavesItAsItWas) {
    constexpr std::uint64_t kLimit = 16384;
    for (bool defaultSignal : {false, true}) {
        SCOPED_TRACE(defaultSignal ? "SIGXFSZ at its default action" : "SIGXFSZ ignored");
        Scratch s;
        Bytes shape;
        std::vector<std::string> vex = extractedShip(shape, 4 * kLimit);
        writeText("tmp_ship.sh/" + vex[0], "-5,-6,-7\n\n");
        std::set<std::string> before = namesIn(".");
        ino_t inode = inodeOf("ship.sh");

        ChildFault limit;
        limit.fileSizeLimit = kLimit;
        limit.defaultSigxfsz = defaultSignal;
        ChildResult r = runChild({"b", "ship.sh"}, limit);
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.console, "sh File, (ship.sh) open for wrinting error !\n");
        EXPECT_EQ(readBytes("ship.sh"), shape);
        EXPECT_EQ(inodeOf("ship.sh"), inode);
        EXPECT_EQ(namesIn("."), before);

        // Without the limit the same rebuild goes through.
        r = runChild({"b", "ship.sh"});
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.console, "");
        Bytes edited = readBytes("ship.sh");
        ASSERT_EQ(edited.size(), shape.size());
        EXPECT_NE(edited, shape);
        EXPECT_EQ(namesIn("."), before);
    }
}

// An entry that cannot be applied stops the rebuild before anything is
// written, although an earlier entry was applied in memory.
struct EntryFault {
    const char* what;
    void (*make)(const std::string& path);
    const char* message;  // after the entry's path
    bool pathFirst;       // the message is PATH + message, else "open " PATH message
};

TEST(RebuildFaults, EntryThatCannotBeAppliedLeavesTheShapeFile) {
    const EntryFault cases[] = {
        {"a directory", [](const std::string& p) { fs::remove(p); fs::create_directory(p); }, " error!\n", false},
        {"a NUL byte", [](const std::string& p) { writeText(p, std::string("7,8,9\n\0\n", 8)); }, ": not a text file\n",
         true},
        {"a coordinate out of range", [](const std::string& p) { writeText(p, "7,8,9\n1,-40000,99999\n\n"); },
         " line 2: coordinate -40000 out of range -32768..32767\n", true},
    };
    for (const EntryFault& c : cases) {
        SCOPED_TRACE(c.what);
        Scratch s;
        Bytes shape;
        std::vector<std::string> vex = extractedShip(shape, 16);
        writeText("tmp_ship.sh/" + vex[0], "-5,-6,-7\n\n");  // applied first, in byte order
        std::string path = "tmp_ship.sh/" + vex[1];
        c.make(path);
        std::set<std::string> before = namesIn(".");
        ino_t inode = inodeOf("ship.sh");

        ChildResult r = runChild({"b", "ship.sh"});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.console, (c.pathFirst ? path : "open " + path) + c.message);
        EXPECT_EQ(readBytes("ship.sh"), shape);
        EXPECT_EQ(inodeOf("ship.sh"), inode);
        EXPECT_EQ(namesIn("."), before);
    }
}

// Kills a rebuild of a large shape file at random moments over its whole run:
// after each kill the file holds the old bytes or the new bytes, whole. The
// moments count from the run's own sign that it holds the lock (the pause
// hook's file), so a process slow to start on a busy machine does not take
// them before the run began.
TEST(RebuildFaults, KilledAtAnyMomentTheShapeFileIsOldOrNew) {
    using Micros = std::chrono::microseconds;
    constexpr int kKills = 40;
    Scratch s;
    ShapeBuilder b;
    b.marker().block({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}).fill(std::size_t{12} << 20, 0x5A);
    const Bytes old = b.bytes;
    const std::size_t start = b.headers[0] + 7;
    Bytes fresh = old;
    const Bytes edit = {0xF6, 0xFF, 0xF5, 0xFF, 0xF4, 0xFF};  // -10,-11,-12
    std::copy(edit.begin(), edit.end(), fresh.begin() + static_cast<std::ptrdiff_t>(start));
    fs::create_directory("tmp_big.sh");
    writeText("tmp_big.sh/VEX_big.sh_1_0_3_" + std::to_string(start) + "_.TXT", "-10,-11,-12\n\n\n");

    // Starts a rebuild of the old file and lets it go once it holds the lock;
    // returns the moment it went.
    const fs::path paused = fs::current_path() / "paused";
    ChildFault hook;
    hook.environment = {pauseAt(paused)};
    auto started = [&](pid_t& pid) {
        writeBytes("big.sh", old);
        int readEnd = -1;
        pid = startVorn({"b", "big.sh"}, hook, &readEnd);
        ::close(readEnd);
        EXPECT_TRUE(waitForFile(pid, paused));
        fs::remove(paused);
        return std::chrono::steady_clock::now();
    };
    auto since = [](std::chrono::steady_clock::time_point t0) {
        return std::chrono::duration_cast<Micros>(std::chrono::steady_clock::now() - t0);
    };

    // Whole runs set the time scale of the kills: the fastest of three, so
    // that a slow run on a busy machine does not put the kills after the end.
    Micros runTime = std::chrono::hours(1);
    for (int i = 0; i < 3; ++i) {
        pid_t pid = -1;
        auto t0 = started(pid);
        ChildResult whole = waitVorn(pid);
        runTime = std::min(runTime, since(t0));
        ASSERT_EQ(whole.exitCode, 0);
        ASSERT_TRUE(wholeFile("big.sh") == fresh);
    }
    Micros span = runTime * 5 / 4;

    // A run that ends before its kill (a machine that got faster) sets the
    // time scale anew from its own length, until kKills kills fell inside runs.
    std::mt19937 random(20261222);
    int killed = 0, sawOld = 0, sawNew = 0, i = 0;
    for (; killed < kKills && i < 4 * kKills; ++i) {
        pid_t pid = -1;
        auto t0 = started(pid);
        if (endsWithin(pid, Micros(std::uniform_int_distribution<long>(0, span.count())(random))))
            span = since(t0) * 5 / 4;
        else
            ::kill(pid, SIGKILL);
        ChildResult r = waitVorn(pid);
        killed += r.signal == SIGKILL;

        Bytes now = wholeFile("big.sh");
        bool isOld = now == old, isNew = now == fresh;
        EXPECT_TRUE(isOld || isNew) << "kill " << i << ": " << now.size() << " bytes, neither old nor new";
        sawOld += isOld;
        sawNew += isNew;
        // A killed rebuild cannot remove its new file; only the rename makes it count.
        for (const std::string& name : namesIn("."))
            if (name != "big.sh" && name != "tmp_big.sh") fs::remove(name);
    }
    std::printf("%d runs, %d killed during the run; %d old, %d new (kills within %lld us of the lock at the end)\n", i,
                killed, sawOld, sawNew, static_cast<long long>(span.count()));
    EXPECT_EQ(killed, kKills);
}

} // namespace

} // namespace vorn
