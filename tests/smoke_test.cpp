/*
 * Runs the tool in-process, once without arguments and once on a one-block shape, and compares the
 * status, the console text and a written file.
 */
#include <gtest/gtest.h>

#include "platform/newfile.h"
#include "support/scratch.h"
#include "support/shape_builder.h"

namespace vorn {

TEST(Smoke, UsageText) {
    Outcome o = runVorn({});
    EXPECT_EQ(o.status, Status::usage);
    EXPECT_EQ(o.console, "Usage: vorn <options> <*.sh>...\n\n");
}

TEST(Smoke, WorkedBlockLine) {
    Scratch s;
    ShapeBuilder b;
    b.marker().block({{1, 2, 3}}, 0x00, 0x1A, 0x00);
    writeBytes("ship.sh", b.bytes);
    Outcome o = runVorn({"e", "ship.sh"});
    EXPECT_EQ(o.status, Status::ok);
    // The marker takes bytes 0 to 3 and the header 4 to 10, so the one six-byte vertex starts at
    // 11 and ends before 17.
    EXPECT_EQ(o.console.substr(0, o.console.find('\n') + 1), "0:82 00 01 00 1a 00 \t(1)\t[11 - 17]\n");
    EXPECT_EQ(readText("tmp_ship.sh/VEX_ship.sh_1_0_1_11_.TXT"), "1,2,3" + std::string(kLineEnd));
}

} // namespace vorn
