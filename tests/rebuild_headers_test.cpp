// Operation b on edits that change what the next extraction finds: the lines
// that say so, after the files' own lines, and the shape file written.
#include <gtest/gtest.h>

#include "support/header_cases.h"
#include "support/scratch.h"
#include "support/shape_builder.h"

namespace vorn {

namespace {

TEST(BuildHeaders, EditsThatMakeOrUnmakeABlock) {
    for (const HeaderCase& c : headerCases()) {
        Scratch s;
        prepareHeaderCase(c);
        const std::vector<std::uint8_t> loaded = readBytes("house.sh");
        Outcome o = runVorn({"b", "house.sh"});
        EXPECT_EQ(o.status, Status::ok) << c.what;
        EXPECT_EQ(o.console, nativePath(c.lines)) << c.what;
        EXPECT_EQ(readBytes("house.sh"), sampleWith(loaded, c.written)) << c.what;
    }
}

// The next extraction finds what the lines said.
TEST(BuildHeaders, TheNextExtractionSeesTheBlock) {
    Scratch s;
    prepareHeaderCase(headerCases()[0]);
    ASSERT_EQ(runVorn({"b", "house.sh"}).status, Status::ok);
    Outcome o = runVorn({"e", "house.sh"});
    EXPECT_EQ(o.console.substr(0, o.console.find("[0]")),
              "0:82 00 08 00 1a 00 \t(8)\t[23 - 71]\n"
              "1:82 00 01 00 64 00 \t(1)\t[31 - 37]\n"
              "2:82 00 05 00 05 00 \t(5)\t[215 - 245]\n");
}

} // namespace

} // namespace vorn
