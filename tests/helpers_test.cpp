// The coordinate encoding, the index base of a block and the sink's text forms.
#include <gtest/gtest.h>

#include "core/helpers.h"

namespace vorn {

namespace {

TEST(Hex2xyz, DecodesSigned16BitLowByteFirst) {
    struct Case {
        std::uint8_t low, high;
        std::int32_t value;
    };
    const Case cases[] = {
        {0x10, 0x27, 10000}, {0xF0, 0xD8, -10000}, {0xFF, 0x7F, 32767}, {0x00, 0x80, -32768},
        {0xFF, 0xFF, -1},    {0x00, 0x00, 0},      {0x11, 0x27, 10001}, {0xEF, 0xD8, -10001},
        {0x01, 0x00, 1},     {0x00, 0x01, 256},    {0xFF, 0x00, 255},   {0x00, 0xFF, -256},
    };
    for (const Case& c : cases) EXPECT_EQ(hex2xyz(c.low, c.high), c.value) << int(c.low) << " " << int(c.high);
}

TEST(Sumvex, SumsTheVertexCountsOfTheBlocksBefore) {
    vorn::Run run;  // (testing::Test has a Run of its own)
    run.count_cod = 3;
    run.size_cod = {10, 20, 65535};
    vertexBases(run);
    struct Case {
        std::int32_t block, base;
    };
    const Case cases[] = {{-1, 0}, {0, 0}, {1, 10}, {2, 30}, {3, 65565}};
    for (const Case& c : cases) EXPECT_EQ(sumvex(run, c.block), c.base) << c.block;
}

TEST(Sumvex, OverlappingBlocksCannotWrapTheBase) {
    // Blocks can overlap, so their counts can add up past 32 bits.
    vorn::Run run;  // (testing::Test has a Run of its own)
    run.count_cod = 40000;
    run.size_cod.assign(40000, 65535);
    vertexBases(run);
    EXPECT_EQ(sumvex(run, 40000), INT32_MAX);
}

TEST(Sink, HexIsTwoLowerCaseDigitsAndABlank) {
    Sink out;
    for (int v : {0, 15, 16, 0x7F, 0xAB, 252, 255}) out.hex(static_cast<std::uint8_t>(v));
    EXPECT_EQ(out.buf, "00 0f 10 7f ab fc ff ");
}

TEST(Sink, HexRunAndDecimalNumbersInCallOrder) {
    Sink out;
    const std::uint8_t bytes[] = {0x00, 0x82, 0x0A};
    out.put("a:");
    out.hexRun(bytes, 3);
    out.num(-42);
    out.put(',');
    out.num(0);
    out.put(',');
    out.num(2147483647);
    out.hexRun(bytes, 0);
    EXPECT_EQ(out.buf, "a:00 82 0a -42,0,2147483647");
}

} // namespace

} // namespace vorn
