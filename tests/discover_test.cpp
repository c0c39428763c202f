// Block discovery: markers, block headers, the plausibility test, block lines.
#include <gtest/gtest.h>

#include <functional>

#include "support/extract_cases.h"

namespace vorn {

namespace {

// One shape image and the block lines its extraction must print. Empty lines mean that no block
// may be found.
struct Case {
    const char* name;
    Bytes shape;
    std::string lines;  // the block lines, byte for byte
};

Bytes build(const std::function<void(ShapeBuilder&)>& steps) {
    ShapeBuilder b;
    steps(b);
    return b.bytes;
}

// Runs each shape in both extraction modes against the same text, so a block line that came to
// depend on the mode would fail here.
void expectBlockLines(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        Scratch s;
        for (const char* op : {"e", "o"}) {
            Outcome o = extractShape(c.shape, op);
            EXPECT_EQ(o.status, Status::ok) << c.name;
            EXPECT_EQ(blockLines(o.console), c.lines) << c.name << " (" << op << ")";
        }
    }
}

// A marker takes 4 bytes and a header 7, so the first vertex list starts at 11. A vertex takes 6
// bytes, so one vertex ends at 17, which is exclusive: the next header starts there and its list
// at 24. A count of 300 is 2c 01, low byte first, and its list ends at 11 + 1800 = 1811.
TEST(Discover, BlockHeaders) {
    expectBlockLines({
        {"first header byte 00 or 1E",
         build([](ShapeBuilder& b) { b.marker().block({{0, 0, 0}}, 0x00).block({{0, 0, 0}}, 0x1E); }),
         "0:82 00 01 00 00 00 \t(1)\t[11 - 17]\n"
         "1:82 00 01 00 00 00 \t(1)\t[24 - 30]\n"},
        {"other first byte", build([](ShapeBuilder& b) { b.marker().block({{0, 0, 0}}, 0x01); }), ""},
        {"first byte 1F", build([](ShapeBuilder& b) { b.marker().block({{0, 0, 0}}, 0x1F); }), ""},
        {"no 82 at h + 1", build([](ShapeBuilder& b) { b.marker().raw({0x00, 0x83, 0x00, 0, 0, 0, 0}); }), ""},
        {"no 00 at h + 2", build([](ShapeBuilder& b) { b.marker().raw({0x00, 0x82, 0x01, 0, 0, 0, 0}); }), ""},
        {"vertex count 0", build([](ShapeBuilder& b) { b.marker().block({}); }),
         "0:82 00 00 00 00 00 \t(0)\t[11 - 11]\n"},
        {"bytes below 16 with a leading zero, further bytes printed",
         build([](ShapeBuilder& b) {
             // Five vertices take 30 bytes, hence the end at 41. The further bytes 1A and 0F must
             // come out in lower case with two digits.
             b.marker().block({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {1, 1, 1}, {2, 2, 2}}, 0x00, 0x1A, 0x0F);
         }),
         "0:82 00 05 00 1a 0f \t(5)\t[11 - 41]\n"},
        {"two-byte vertex count",
         build([](ShapeBuilder& b) { b.marker().block(std::vector<Vertex>(300, Vertex{7, -7, 0}), 0x00, 0xFF, 0x80); }),
         "0:82 00 2c 01 ff 80 \t(300)\t[11 - 1811]\n"},
    });
}

TEST(Discover, WorkedBlockLine) {
    // Block 3 at header position 5000 with 4 vertices and further bytes 1A 00.
    ShapeBuilder b;
    // Three empty blocks use up the numbers 0 to 2, so that the block under test is number 3.
    b.marker().block({}).block({}).block({});
    // The filler must not hold a header: 01 is no valid first byte, so the scan finds nothing
    // before 5000. The list then starts at 5000 + 7 and ends 4 * 6 = 24 bytes later, at 5031.
    b.fill(5000 - b.size(), 0x01);
    b.block({{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}}, 0x00, 0x1A, 0x00);
    Scratch s;
    std::string lines = blockLines(extractShape(b.bytes).console);
    // Taking everything from the last "3:" to the end of the text also checks that no further
    // block line follows.
    EXPECT_EQ(lines.substr(lines.rfind("3:")), "3:82 00 04 00 1a 00 \t(4)\t[5007 - 5031]\n");
}

// One coordinate outside -10000..10000, in whichever vertex it stands, rejects the whole block.
// The cases put it first, in the middle and last, and go to both ends of the signed 16-bit range,
// so a test of only some vertices or only one sign would fail.
TEST(Discover, PlausibilityBoundsAreInclusive) {
    // Each list is the only block after one marker, so an accepted one always starts at 11 and
    // only its vertex count moves the end: 17 for one vertex, 29 for three.
    auto one = [](std::vector<Vertex> vertices) {
        return build([&](ShapeBuilder& b) { b.marker().block(vertices); });
    };
    const std::string accepted1 = "0:82 00 01 00 00 00 \t(1)\t[11 - 17]\n";
    const std::string accepted3 = "0:82 00 03 00 00 00 \t(3)\t[11 - 29]\n";
    expectBlockLines({
        {"10000 and -10000", one({{10000, -10000, 0}}), accepted1},
        {"-10000 and 10000 in z", one({{0, -10000, 10000}}), accepted1},
        {"10001 in x", one({{10001, 0, 0}}), ""},
        {"-10001 in y", one({{0, -10001, 0}}), ""},
        {"10001 in z", one({{0, 0, 10001}}), ""},
        {"-10001 in the last coordinate of three vertices", one({{0, 0, 0}, {1, 1, 1}, {2, 2, -10001}}), ""},
        {"10001 in the first vertex of three", one({{10001, 0, 0}, {1, 1, 1}, {2, 2, 2}}), ""},
        {"32767 in the middle vertex", one({{0, 0, 0}, {0, 32767, 0}, {2, 2, 2}}), ""},
        {"-32768 in the middle vertex", one({{0, 0, 0}, {0, 0, -32768}, {2, 2, 2}}), ""},
        {"all within", one({{-10000, 10000, -1}, {9999, -9999, 0}, {2, 2, 2}}), accepted3},
    });
}

// The scan begins after the first marker, or at 0 when there is none. In the first case the block
// before the marker fills 0..12 and the marker 13..16, so the header found is at 17 and its list
// at 24. A whole marker at the very end leaves nothing to scan, which is why the block before it
// goes unreported, while a cut one changes nothing.
TEST(Discover, MarkersDecideWhereTheScanBegins) {
    expectBlockLines({
        {"headers before the first marker are not found",
         build([](ShapeBuilder& b) { b.block({{1, 1, 1}}).marker().block({{2, 2, 2}}); }),
         "0:82 00 01 00 00 00 \t(1)\t[24 - 30]\n"},
        {"no marker: scanned from position 0",
         build([](ShapeBuilder& b) { b.block({{1, 1, 1}}).block({{2, 2, 2}}); }),
         "0:82 00 01 00 00 00 \t(1)\t[7 - 13]\n"
         "1:82 00 01 00 00 00 \t(1)\t[20 - 26]\n"},
        {"a second marker has no effect",
         build([](ShapeBuilder& b) { b.marker().block({{1, 1, 1}}).marker().block({{2, 2, 2}}); }),
         "0:82 00 01 00 00 00 \t(1)\t[11 - 17]\n"
         "1:82 00 01 00 00 00 \t(1)\t[28 - 34]\n"},
        {"twelve markers",
         build([](ShapeBuilder& b) {
             // The markers fill 48 bytes and the header 7 more, so the list starts at 55. Those
             // after the first are passed over like other bytes that begin no header.
             for (int i = 0; i < 12; ++i) b.marker();
             b.block({{1, 1, 1}});
         }),
         "0:82 00 01 00 00 00 \t(1)\t[55 - 61]\n"},
        {"a marker cut by the end of the image is no marker",
         build([](ShapeBuilder& b) { b.block({}).raw({0x2E, 0x50, 0x49}); }),
         "0:82 00 00 00 00 00 \t(0)\t[7 - 7]\n"},
        {"a whole marker at the end of the image",
         build([](ShapeBuilder& b) { b.block({}).marker(); }), ""},
    });
}

// After a header, found or rejected, the scan goes on at the next byte and not behind the vertex
// list. The header at 12 therefore counts although it lies inside the list 11..35; its own list
// starts at 12 + 7 = 19. In the second case the bytes 82 00 are the count 130 for the header at 4
// and the start of the header at 6.
TEST(Discover, BlocksOverlapAndTheScanMovesOneByte) {
    expectBlockLines({
        {"a header inside a found block's vertex list",
         // Vertex 0's bytes 05 00 82 00 01 00 put 00 82 00 at 12 with count 1.
         build([](ShapeBuilder& b) { b.marker().block({{5, 130, 1}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}); }),
         "0:82 00 04 00 00 00 \t(4)\t[11 - 35]\n"
         "1:82 00 01 00 00 00 \t(1)\t[19 - 25]\n"},
        {"00 82 00 82 00: candidates at h and h + 2",
         build([](ShapeBuilder& b) { b.marker().raw({0x00, 0x82, 0x00, 0x82, 0x00, 0x01, 0x00}).fill(780, 0); }),
         "0:82 00 82 00 01 00 \t(130)\t[11 - 791]\n"
         "1:82 00 01 00 00 00 \t(1)\t[13 - 19]\n"},
        {"a rejected block does not hide the block inside it",
         // The same nested header; the outer list fails at its last vertex.
         build([](ShapeBuilder& b) { b.marker().block({{5, 130, 1}, {0, 0, 0}, {0, 0, 0}, {10001, 0, 0}}); }),
         "0:82 00 01 00 00 00 \t(1)\t[19 - 25]\n"},
        {"a rejected block's first bad coordinate right after the list of a block inside it",
         // The outer list (7..31) fails at 21, where the nested list (15..21) ends.
         build([](ShapeBuilder& b) {
             // The outer coordinates stand at odd positions from 7 on. The one at 9 reads the
             // nested header's 82 00 as 130, which is allowed, so 21 is the first to fail. The
             // nested list ends before 21 and must not be rejected with it.
             b.raw({0x00, 0x82, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00}).block({{0, 0, 0}}).u16(10001).fill(8, 0);
         }),
         "0:82 00 01 00 00 00 \t(1)\t[15 - 21]\n"},
        {"a block after a rejected one",
         build([](ShapeBuilder& b) { b.marker().block({{0, 0, 0}, {-10001, 0, 0}}).fill(1, 0x01).block({{1, 2, 3}}); }),
         "0:82 00 01 00 00 00 \t(1)\t[31 - 37]\n"},
    });
}

// A header needs all seven bytes and a list all of its bytes inside the image; ending exactly at
// the image's end is allowed. One vertex at 11 needs an end of 17, so six bytes pass and five do
// not. The count 65535 would need 393210 bytes where only 100 follow.
TEST(Discover, TheEndOfTheImage) {
    expectBlockLines({
        {"a header of seven bytes ending the image", build([](ShapeBuilder& b) { b.marker().block({}); }),
         "0:82 00 00 00 00 00 \t(0)\t[11 - 11]\n"},
        {"a header missing its last further byte",
         build([](ShapeBuilder& b) { b.marker().raw({0x00, 0x82, 0x00, 0x00, 0x00, 0x00}); }), ""},
        {"a header of three bytes", build([](ShapeBuilder& b) { b.marker().raw({0x00, 0x82, 0x00}); }), ""},
        {"a vertex list one byte short",
         build([](ShapeBuilder& b) { b.marker().raw({0x00, 0x82, 0x00, 0x01, 0x00, 0x00, 0x00}).fill(5, 0); }), ""},
        {"a vertex list ending the image",
         build([](ShapeBuilder& b) { b.marker().raw({0x00, 0x82, 0x00, 0x01, 0x00, 0x00, 0x00}).fill(6, 0); }),
         "0:82 00 01 00 00 00 \t(1)\t[11 - 17]\n"},
        {"a count far beyond the image",
         build([](ShapeBuilder& b) { b.marker().raw({0x00, 0x82, 0x00, 0xFF, 0xFF, 0x00, 0x00}).fill(100, 0); }), ""},
        {"an empty image", {}, ""},
    });
}

TEST(Discover, ManyBlocksAreAllKept) {
    ShapeBuilder b;
    b.marker();
    std::string lines;
    for (int j = 0; j < 60; ++j) {
        // Empty blocks are 7 bytes apart and their lists start and end at the same position: 11
        // for block 0, 424 for block 59.
        lines += std::to_string(j) + ":82 00 00 00 00 00 \t(0)\t[" + std::to_string(11 + 7 * j) + " - " +
                 std::to_string(11 + 7 * j) + "]\n";
        b.block({});
    }
    expectBlockLines({{"sixty blocks", b.bytes, lines}});
}

} // namespace

} // namespace vorn
