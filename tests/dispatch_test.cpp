// The command line: argument count, operation letter, exit statuses.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#ifndef _WIN32
#include <sys/wait.h>
#endif

#include "support/extract_cases.h"

namespace vorn {

namespace fs = std::filesystem;

namespace {

const std::string kUsage = "Usage: vorn <options> <*.sh>...\n\n";

// One block with one polygon record of each form, so that an extraction has a block line and both
// kinds of record to print. The tests use the same bytes as input and as the expected content of
// an untouched file.
std::vector<std::uint8_t> shipBytes() {
    ShapeBuilder b;
    b.marker().block({{1, 2, 3}}).polygonBackward(0x41, {0, 1, 0}, 1).polygonCounted(0x44, {0, 1, 0});
    return b.bytes;
}

TEST(Dispatch, UsageAndWrongOperation) {
    struct Case {
        std::vector<std::string> args;
        std::string console;
    };
    // The argument count is tested before the letter: an empty third argument still gives the
    // usage text, while an empty first one, with the count right, is a wrong operation. Letters
    // are matched by case, and neither a leading blank nor a dash is skipped.
    const Case cases[] = {
        {{}, kUsage},
        {{"e"}, kUsage},
        {{"ship.sh"}, kUsage},
        {{"e", "ship.sh", "ship.sh"}, kUsage},
        {{"e", "ship.sh", ""}, kUsage},
        {{"E", "ship.sh"}, "Wrong op.\n"},
        {{"B", "ship.sh"}, "Wrong op.\n"},
        {{"O", "ship.sh"}, "Wrong op.\n"},
        {{"x", "ship.sh"}, "Wrong op.\n"},
        {{"", "ship.sh"}, "Wrong op.\n"},
        {{" e", "ship.sh"}, "Wrong op.\n"},
        {{"-e", "ship.sh"}, "Wrong op.\n"},
    };
    for (const Case& c : cases) {
        Scratch s;
        writeBytes("ship.sh", shipBytes());
        Outcome o = runVorn(c.args);
        EXPECT_EQ(o.console, c.console) << testing::PrintToString(c.args);
        EXPECT_EQ(o.status, Status::usage) << testing::PrintToString(c.args);
        // Nothing is opened or made.
        EXPECT_FALSE(fs::exists("tmp_ship.sh"));
        // A refused command must leave the shape file byte for byte as it was.
        EXPECT_EQ(readBytes("ship.sh"), shipBytes());
    }
}

TEST(Dispatch, OnlyTheFirstCharacterNamesTheOperation) {
    struct Case {
        std::string longForm, letter;
    };
    // "ob" must run o although b is an operation too, and "e.sh" is taken as an operation although
    // it looks like a file name.
    const Case cases[] = {{"extract", "e"}, {"ob", "o"}, {"e.sh", "e"}, {"build", "b"}};
    for (const Case& c : cases) {
        Scratch s;
        writeBytes("ship.sh", shipBytes());
        // Both runs share one directory, so the second meets whatever the first left there; its
        // console text and status must not change for that.
        Outcome viaLetter = runVorn({c.letter, "ship.sh"});
        Outcome viaLong = runVorn({c.longForm, "ship.sh"});
        EXPECT_EQ(viaLong.console, viaLetter.console) << c.longForm;
        EXPECT_EQ(viaLong.status, viaLetter.status) << c.longForm;
    }
}

TEST(Dispatch, TheTwoExtractionModesDifferInTheCountedForm) {
    Scratch s;
    writeBytes("ship.sh", shipBytes());
    std::string e = runVorn({"e", "ship.sh"}).console;
    std::string o = runVorn({"o", "ship.sh"}).console;
    // The same record 44 with the indexes 0,1,0 is found in both outputs. Only the text between
    // the label and the record's bytes depends on the mode, so the search stops at the first
    // bytes.
    EXPECT_NE(e.find("\n[FC 44]: (3 ,0,1,0)   fc 44 "), std::string::npos) << e;
    EXPECT_NE(o.find("\n[FC 44]: (2,03 ) (0,1,0)  fc 44 "), std::string::npos) << o;
}

TEST(Dispatch, ANameWithoutTheShExtensionIsAccepted) {
    Scratch s;
    writeBytes("ship.bin", shipBytes());
    Outcome o = runVorn({"e", "ship.bin"});
    EXPECT_EQ(o.status, Status::ok);
    EXPECT_EQ(blockLines(o.console), "0:82 00 01 00 00 00 \t(1)\t[11 - 17]\n");
    // The name keeps the whole base with its extension, then 1 block, block 0, 1 vertex and the
    // start 11, which is a 4-byte marker plus a 7-byte header.
    EXPECT_EQ(readText("tmp_ship.bin/VEX_ship.bin_1_0_1_11_.TXT"), workText("1,2,3\n"));
}

TEST(Dispatch, StatusOfAFailure) {
    Scratch s;
    // The arguments themselves are valid, so the status is failure and not usage.
    Outcome o = runVorn({"e", "missing.sh"});
    EXPECT_EQ(o.console, "sh File, (missing.sh) open error !\n");
    EXPECT_EQ(o.status, Status::failure);
}

#ifndef _WIN32
TEST(Dispatch, TheProcessExitStatusAndItsWholeConsoleText) {
    // The built tool: its exit status, and its console text flushed on every path.
    Scratch s;
    writeBytes("ship.sh", shipBytes());
    // The expected text comes from a run inside the test process, made first. The tool's own
    // extraction at the end of the table then works in the same directory and must print the same.
    const std::string extraction = runVorn({"e", "ship.sh"}).console;
    struct Case {
        std::string args;
        int status;
        std::string console;
    };
    const Case cases[] = {
        {"", 2, kUsage},
        {"e ship.sh ship.sh", 2, kUsage},
        {"x ship.sh", 2, "Wrong op.\n"},
        {"e missing.sh", 1, "sh File, (missing.sh) open error !\n"},
        {"e ship.sh", 0, extraction},
    };
    for (const Case& c : cases) {
        // The quotes keep a path with blanks in one piece, and the empty input keeps the tool from
        // waiting on a terminal. Output and error text go to separate files so that each can be
        // checked alone.
        std::string command = std::string("'") + VORN_BINARY + "' " + c.args + " > out.txt 2> err.txt < /dev/null";
        int raw = std::system(command.c_str());
        // WEXITSTATUS means something only after a normal exit, so the test stops here otherwise.
        ASSERT_TRUE(WIFEXITED(raw)) << c.args;
        EXPECT_EQ(WEXITSTATUS(raw), c.status) << c.args;
        EXPECT_EQ(readText("out.txt"), c.console) << c.args;
        EXPECT_EQ(readText("err.txt"), "") << c.args;
    }
}
#endif

} // namespace

} // namespace vorn
