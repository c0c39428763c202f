// The extraction under faults of the machine: a console that fails or goes
// away, a work file that cannot be written, a work directory that cannot be
// made. Every run is compared with a normal run of the same shape file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "child.h"
#include "support/scratch.h"
#include "support/shape_builder.h"

namespace vorn {

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;
using Files = std::map<std::string, std::string>;

// Block j of `blocks` gets blocks[j].vertices vertices and blocks[j].faces
// polygon records of six one-byte indices.
struct BlockSize {
    int vertices;
    int faces;
};

Bytes shapeOf(const std::vector<BlockSize>& blocks) {
    ShapeBuilder b;
    b.raw({'S', 'H', 'P', 0}).marker();
    int base = 0;
    for (const BlockSize& s : blocks) {
        std::vector<Vertex> v(static_cast<std::size_t>(s.vertices), Vertex{1000, -1000, 5000});
        b.block(v, 0x00, 0x1A, 0x00).opcode(0xF6);
        for (int f = 0; f < s.faces; ++f) {
            std::vector<int> list;
            for (int i = 0; i < 6; ++i) list.push_back((base + (f + i) % s.vertices) % 256);
            b.polygonBackward(0x41, list, 1);
        }
        b.opcode(0xE0);
        base += s.vertices;
    }
    return b.bytes;
}

// Many small blocks: the console text (500 slot lines a block) is some
// megabytes, far more than a pipe or the console buffer holds.
Bytes consoleHeavyShape() { return shapeOf(std::vector<BlockSize>(300, BlockSize{3, 1})); }

struct Baseline {
    ChildResult result;
    Files work;
};

// The name of block j's work file of `kind` in a work directory of three blocks.
std::string workFileName(const Files& work, std::string_view kind, int j) {
    std::string part = "_3_" + std::to_string(j) + "_";
    for (const auto& [name, text] : work)
        if (name.starts_with(kind) && name.find(part) != std::string::npos) return name;
    return "";
}

// A normal extraction of `shape` as normal/ship.sh.
Baseline normalRun(const Bytes& shape) {
    fs::create_directory("normal");
    writeBytes("normal/ship.sh", shape);
    Baseline b;
    b.result = runChild({"e", "normal/ship.sh"});
    b.work = filesUnder("normal/tmp_ship.sh");
    return b;
}

// faulty/ship.sh holding `shape`.
void faultyShape(const Bytes& shape) {
    fs::create_directory("faulty");
    writeBytes("faulty/ship.sh", shape);
}

// The console text of a normal run up to the first slot line of block j (the
// whole text when there is none).
std::string consoleBefore(const std::string& console, int j) {
    std::size_t at = console.find("====:" + std::to_string(j) + ",0:");
    return at == std::string::npos ? console : console.substr(0, at);
}

TEST(ExtractFaults, ConsoleOnFullDeviceStillWritesEveryWorkFile) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    Scratch s;
    Bytes shape = consoleHeavyShape();
    Baseline normal = normalRun(shape);
    ASSERT_EQ(normal.result.exitCode, 0);
    ASSERT_EQ(normal.work.size(), 900u);
    ASSERT_GT(normal.result.console.size(), 1u << 20);

    faultyShape(shape);
    ChildFault full;
    full.stdoutPath = "/dev/full";
    ChildResult r = runChild({"e", "faulty/ship.sh"}, full);
    EXPECT_EQ(r.exitCode, normal.result.exitCode);
    EXPECT_TRUE(filesUnder("faulty/tmp_ship.sh") == normal.work);
}

TEST(ExtractFaults, ConsolePipedIntoHeadStillWritesEveryWorkFile) {
    Scratch s;
    Bytes shape = consoleHeavyShape();
    Baseline normal = normalRun(shape);
    ASSERT_EQ(normal.result.exitCode, 0);

    // `vorn e faulty/ship.sh | head -1`: the reader takes one line and goes.
    faultyShape(shape);
    int readEnd = -1;
    pid_t pid = startVorn({"e", "faulty/ship.sh"}, ChildFault(), &readEnd);
    std::string first;
    char c = 0;
    while (first.find('\n') == std::string::npos && ::read(readEnd, &c, 1) == 1) first += c;
    ::close(readEnd);
    ChildResult r = waitVorn(pid);

    EXPECT_EQ(first, normal.result.console.substr(0, normal.result.console.find('\n') + 1));
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exitCode, normal.result.exitCode);
    EXPECT_TRUE(filesUnder("faulty/tmp_ship.sh") == normal.work);
}

// A work file that cannot be written stops the extraction with its kind's
// message; the files are one set, so none of them takes its place: the work
// directory holds what it held before, and no temporary file is left.
struct WriteFault {
    const char* what;
    std::vector<BlockSize> blocks;
    std::string failing;  // the work file that fails: "VEX", "EDG" or "FAC" of block 1
    bool byLimit;         // the file-size limit; otherwise a directory in its place
    const char* message;
};

TEST(ExtractFaults, WorkFileThatCannotBeWrittenStopsWithItsMessage) {
    constexpr std::uint64_t kLimit = 8192;
    const std::vector<BlockSize> small = {{2, 1}, {4, 2}, {3, 1}};
    const WriteFault cases[] = {
        {"VEX past the size limit", {{2, 1}, {2000, 1}, {3, 1}}, "VEX", true, "tmp vertex files create error!\n"},
        {"EDG past the size limit", {{2, 1}, {8, 1500}, {3, 1}}, "EDG", true, "tmp edges files create error!\n"},
        {"a directory in the VEX file's place", small, "VEX", false, "tmp vertex files create error!\n"},
        {"a directory in the EDG file's place", small, "EDG", false, "tmp edges files create error!\n"},
        {"a directory in the FAC file's place", small, "FAC", false, "tmp edges files create error!\n"},
    };
    for (const WriteFault& c : cases) {
        SCOPED_TRACE(c.what);
        Scratch s;
        Bytes shape = shapeOf(c.blocks);
        Baseline normal = normalRun(shape);
        ASSERT_EQ(normal.result.exitCode, 0);
        ASSERT_EQ(normal.work.size(), 9u);

        // The work files in the order they are written: VEX, EDG, FAC per block.
        std::vector<std::string> order;
        std::size_t failing = 0;
        for (int j = 0; j < 3; ++j) {
            for (const char* kind : {"VEX", "EDG", "FAC"}) {
                if (j == 1 && c.failing == kind) failing = order.size();
                order.push_back(workFileName(normal.work, kind, j));
            }
        }
        if (c.byLimit) {
            ASSERT_GT(normal.work[order[failing]].size(), kLimit);
            for (std::size_t i = 0; i < failing; ++i) ASSERT_LT(normal.work[order[i]].size(), kLimit);
        }

        faultyShape(shape);
        fs::create_directory("faulty/tmp_ship.sh");
        if (!c.byLimit) fs::create_directory("faulty/tmp_ship.sh/" + order[failing]);
        ChildFault fault;
        if (c.byLimit) fault.fileSizeLimit = kLimit;
        ChildResult r = runChild({"e", "faulty/ship.sh"}, fault);

        EXPECT_EQ(r.exitCode, 1);
        // Block 1's slot lines are printed while its EDG text is made; a
        // directory in the EDG file's place fails it before them.
        int slotLinesUpTo = c.failing == "VEX" || (c.failing == "EDG" && !c.byLimit) ? 1 : 2;
        EXPECT_EQ(r.console, consoleBefore(normal.result.console, slotLinesUpTo) + c.message);
        EXPECT_TRUE(filesUnder("faulty/tmp_ship.sh").empty());  // no work file, no temporary file
        EXPECT_EQ(fs::is_directory("faulty/tmp_ship.sh/" + order[failing]), !c.byLimit);
        EXPECT_EQ(std::distance(fs::directory_iterator("faulty"), fs::directory_iterator()), 2);
        EXPECT_EQ(readBytes("faulty/ship.sh"), shape);
    }
}

TEST(ExtractFaults, WorkDirectoryNameTakenByAFile) {
    Scratch s;
    Bytes shape = shapeOf({{2, 1}, {3, 1}});
    Baseline normal = normalRun(shape);
    faultyShape(shape);
    writeText("faulty/tmp_ship.sh", "a note\n");
    ChildResult r = runChild({"e", "faulty/ship.sh"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.console, consoleBefore(normal.result.console, 0) + "tmp vertex files create error!\n");
    EXPECT_EQ(readText("faulty/tmp_ship.sh"), "a note\n");
    EXPECT_EQ(readBytes("faulty/ship.sh"), shape);
}

} // namespace

} // namespace vorn
