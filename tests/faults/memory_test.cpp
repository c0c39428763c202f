// Memory: the extraction of hostile polygon records stays within a small
// address-space limit (RLIMIT_AS), and an allocation that fails prints the
// failure message of its kind and exits 1, with nothing on standard error
// and no file outside the work directory changed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "child.h"
#include "support/scratch.h"
#include "support/shape_builder.h"

namespace vorn {

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;
using Files = std::map<std::string, std::string>;

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

// A block of one vertex, then `bytes` bytes of the two-byte record `fc tag`
// repeated. With tag 0x44 each record decodes as a counted list of 252
// one-byte indices: the work files are about 1300 times the input.
Bytes repeatedRecords(std::uint8_t tag, std::size_t bytes) {
    ShapeBuilder b;
    b.marker().block({{1, 2, 3}});
    for (std::size_t i = 0; i < bytes / 2; ++i) b.raw({0xFC, tag});
    return b.bytes;
}

bool sanitized() {
#ifdef VORN_SANITIZED
    return true;
#else
    return false;
#endif
}

TEST(Memory, HostileRecordsWithinAnAddressSpaceLimit) {
    if (sanitized()) GTEST_SKIP() << "the sanitizers reserve more address space than the limit";
    Scratch s;
    const Bytes shape = repeatedRecords(0x44, 16 << 10);
    writeBytes("free.sh", shape);
    ChildResult normal = runChild({"e", "free.sh"});
    ASSERT_EQ(normal.exitCode, 0);
    const Files work = filesUnder("tmp_free.sh");
    std::size_t total = 0;
    for (const auto& [name, text] : work) total += text.size();
    ASSERT_GT(total, 20 * kMiB);  // the work files are that large by the format's rules

    writeBytes("free2.sh", shape);
    fs::create_directory("tmp_free2.sh");
    const Files outside = outsideWork(".");
    ChildFault limit;
    limit.addressSpaceLimit = 24 * kMiB;
    ChildResult r = runChild({"e", "free2.sh"}, limit);
    EXPECT_EQ(r.exitCode, 0);
    std::string console = normal.console;
    for (std::size_t at; (at = console.find("free.sh")) != std::string::npos;) console.replace(at, 7, "free2.sh");
    EXPECT_TRUE(r.console == console);
    EXPECT_EQ(filesUnder("tmp_free2.sh").size(), work.size());
    for (const auto& [name, text] : work) {
        std::string same = name;
        same.replace(same.find("free.sh"), 7, "free2.sh");
        EXPECT_TRUE(readText("tmp_free2.sh/" + same) == text) << same;
    }
    EXPECT_TRUE(outsideWork(".") == outside);
}

// The same hostile records' work files (21 MB) read back by every vorn-mesh
// command under the same limit: view, obj and vex stream the EDG and FAC
// files and keep no list that names vertices outside the block; diff reads
// the shape file itself. Each succeeds as it does without the limit.
TEST(Memory, MeshCommandsOnHostileWorkFilesWithinTheLimit) {
    if (sanitized()) GTEST_SKIP() << "the sanitizers reserve more address space than the limit";
    Scratch s;
    writeBytes("free.sh", repeatedRecords(0x44, 16 << 10));
    ASSERT_EQ(runChild({"e", "free.sh"}).exitCode, 0);
    writeText("free.obj", "o block_0\nv 1 2 3\n");  // the vertex as it is: each run changes nothing
    const std::vector<std::vector<std::string>> commands = {
        {"view", "free.sh"}, {"obj", "free.sh"}, {"vex", "free.sh", "free.obj"}, {"diff", "free.sh", "free.sh"}};
    for (const auto& args : commands) {
        SCOPED_TRACE(args[0]);
        ChildFault free;
        free.mesh = true;
        ChildResult normal = runChild(args, free);
        ASSERT_EQ(normal.exitCode, 0);
        ChildFault limit = free;
        limit.addressSpaceLimit = 24 * kMiB;
        ChildResult r = runChild(args, limit);
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.console, normal.console);
    }
}

// One allocation that cannot be met, in each program and stage.
struct AllocationFault {
    const char* what;
    std::vector<std::string> args;
    bool mesh;
    std::uint64_t limit;
    std::string consoleEnd;  // the whole console when `exact`
    bool exact;
};

TEST(Memory, AFailedAllocationPrintsItsMessage) {
    if (sanitized()) GTEST_SKIP() << "the sanitizers reserve more address space than the limit";
    const AllocationFault cases[] = {
        {"vorn e, a shape file larger than the memory", {"e", "big.sh"}, false, 24 * kMiB,
         "sh File, (big.sh) read error !\n", true},
        {"vorn e, more face slots than the memory holds", {"e", "many.sh"}, false, 12 * kMiB,
         "sh File, (many.sh) read error !\n", false},
        {"vorn b, a shape file larger than the memory", {"b", "big.sh"}, false, 24 * kMiB,
         "sh File, (big.sh) read error !\n", true},
        {"vorn-mesh vex, a VEX file larger than the memory", {"vex", "small.sh", "small.obj"}, true, 24 * kMiB,
         "small.sh: not enough memory\n", true},
    };
    for (const AllocationFault& c : cases) {
        SCOPED_TRACE(c.what);
        Scratch s;
        ShapeBuilder big;
        big.marker().block({{1, 2, 3}}).fill(32 * kMiB, 0x5A);
        writeBytes("big.sh", big.bytes);
        writeBytes("many.sh", repeatedRecords(0x41, 2 * kMiB));
        fs::create_directory("tmp_big.sh");
        writeBytes("small.sh", {});
        fs::create_directory("tmp_small.sh");
        std::string vex;
        for (int i = 0; i < 1 << 20; ++i) vex += "1,2,3\n4,5,6\n7,8,9\n1,1,1\n2,2,2\n3,3,3\n4,4,4\n5,5,5\n";
        writeText("tmp_small.sh/VEX_small.sh_1_0_65535_11_.TXT", vex);
        writeText("tmp_small.sh/EDG_small.sh_1_0_65535_11_.TXT", "");
        writeText("tmp_small.sh/FAC_small.sh_1_0_65535_11_.TXT", "");
        const Files outside = outsideWork(".");
        const Files work = filesUnder("tmp_small.sh");

        ChildFault fault;
        fault.mesh = c.mesh;
        fault.addressSpaceLimit = c.limit;
        ChildResult r = runChild(c.args, fault);
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.exitCode, 1);
        if (c.exact) {
            EXPECT_EQ(r.console, c.consoleEnd);
        } else {
            EXPECT_TRUE(r.console.ends_with(c.consoleEnd)) << r.console.substr(r.console.size() - 200);
        }
        EXPECT_TRUE(outsideWork(".") == outside);
        EXPECT_TRUE(filesUnder("tmp_small.sh") == work);
        EXPECT_FALSE(fs::exists("tmp_many.sh"));
        EXPECT_TRUE(fs::is_empty("tmp_big.sh"));
    }
}

} // namespace

} // namespace vorn
