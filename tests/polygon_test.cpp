// Polygon record decoding: the backward and counted index lists, the
// validation messages and the face slot a record fills.
#include <gtest/gtest.h>

#include "core/helpers.h"
#include "extract/polygon.h"
#include "support/extract_cases.h"

namespace vorn {

namespace {

// Blocks 0 and 1 hold 10 and 20 vertices: block 1 has index base 10.
constexpr std::int32_t kVertexCount[] = {10, 20};
// A start other than 0 keeps offsets and positions apart: a case result of 13 means findPN
// returned 113, and a mix-up of the two shows at once.
constexpr std::int32_t kR = 100;  // the record's position; zeros before it
// The mode alone does not settle the layout: a tag such as 41 is read backward in either mode, as
// TheModeAndTheTagChooseTheLayout shows.
constexpr ExtractMode kCounted = ExtractMode::counted, kBackward = ExtractMode::backward;

// What one findPN call leaves behind: the text it printed, the position it returned and the slot
// it filled, with the entries copied out because the image they are read from ends with decode().
struct Decoded {
    std::string console;
    std::int32_t result = 0;
    face_slot slot;
    std::vector<std::int32_t> entries;  // the slot's first `count` entries, read from the image
};

// Decodes the record fc `tag` `body` at kR; `after` follows the record in
// the image (the next record, or nothing when the record ends the image).
Decoded decode(std::uint8_t tag, const Bytes& body, std::int32_t block, ExtractMode mode, const Bytes& after = {},
               std::int32_t slot = 0) {
    // Each call builds a fresh two-block state, so no slot or console text carries over from one
    // case to the next.
    vorn::Run run;  // (testing::Test has a Run of its own)
    // Position 100 holds FC, 101 the tag and 102 onward the body, so a body offset in a case is
    // two less than the offset from the record.
    run.shbuf = cat({fill(kR), {0xFC, tag}, body, after});
    run.size = static_cast<std::int32_t>(run.shbuf.size());
    run.count_cod = 2;
    run.size_cod = {kVertexCount[0], kVertexCount[1]};
    run.face_index.assign(2, {});
    // The block sizes have to be set first, since the index bases follow from them: ten vertices
    // in block 0 give block 1 the base 10.
    vertexBases(run);
    run.face_count.assign(2, 0);
    // The block's face count doubles as the number of the slot to fill; decode() reads the same
    // slot back.
    run.face_count[static_cast<std::size_t>(block)] = slot;
    // The record's last byte, inclusive: a 15-byte body gives 100 + 2 + 15 - 1 = 116. The bytes of
    // `after` lie beyond it but still inside run.size, which the counted cases rely on.
    std::int32_t last = kR + 2 + static_cast<std::int32_t>(body.size()) - 1;
    Decoded d;
    d.result = findPN(run, kR, last, block, mode);
    d.console = run.out.buf;
    // at() throws if findPN did not leave a slot under this number, so a missing slot fails the
    // test instead of reading out of range.
    d.slot = run.face_index[static_cast<std::size_t>(block)].at(static_cast<std::size_t>(slot));
    // A rejected list has count 0, so its entries stay empty even though its indices were printed.
    for (std::int32_t k = 0; k < d.slot.count; ++k) d.entries.push_back(slotEntry(run, d.slot, sumvex(run, block), k));
    return d;
}

// One record and all it should produce. The defaults suit the backward layout: both modes run, and
// a following FC 61 keeps the record from ending the image. The counted cases name their single
// mode.
struct Case {
    const char* name;
    std::uint8_t tag;
    Bytes body;  // the record's bytes after fc and the tag
    std::int32_t block;
    std::string console;
    std::int32_t count;
    std::vector<std::int32_t> indices;  // the slot's first `count` entries
    std::int32_t result;                // offset from the record, or -1
    std::vector<ExtractMode> modes{kCounted, kBackward};
    Bytes after{0xFC, 0x61};
};

// Runs each case once per mode it lists. The checks do not abort, so one run reports all
// mismatches, each with the case name and the mode.
void expectDecoded(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        for (ExtractMode mode : c.modes) {
            Decoded d = decode(c.tag, c.body, c.block, mode, c.after);
            std::string what = std::string(c.name) + " (mode " + std::to_string(static_cast<int>(mode)) + ")";
            EXPECT_EQ(d.console, c.console) << what;
            // -1 means no list was found and is compared as it stands; other results are offsets
            // and get the record's position added.
            EXPECT_EQ(d.result, c.result < 0 ? -1 : kR + c.result) << what;
            // Checked for rejected and unmatched records too: the slot carries the tag even when
            // its count stays 0.
            EXPECT_EQ(d.slot.tag, c.tag) << what;
            EXPECT_EQ(d.slot.count, c.count) << what;
            EXPECT_EQ(d.entries, c.indices) << what;
        }
    }
}

// With FC and the tag before them, eleven zeros put the next byte at offset 13, the result these
// cases expect.
const Bytes kPad11 = fill(11);

// The first number printed by the backward form is the index width in bytes. Block 1 subtracts its
// base 10, so 0F 10 11 becomes 5,6,7. An index equal to the vertex count is accepted, one above it
// or below zero empties the slot.
TEST(FindPN, WorkedExamples) {
    expectDecoded({
        {"tag 41, 17 bytes, block 1", 0x41, cat({kPad11, {0x03, 0x0F, 0x10, 0x11}}), 1, "(1,03 ) (5,6,7) ", 3,
         {5, 6, 7}, 13},
        {"the same with two 1E appended", 0x41, cat({kPad11, {0x03, 0x0F, 0x10, 0x11, 0x1E, 0x1E}}), 1,
         "(1,03 ) (5,6,7) ", 3, {5, 6, 7}, 13},
        {"block 0, an index above the vertex count", 0x41, cat({kPad11, {0x03, 0x02, 0x05, 0x0B}}), 0,
         "(1,03 ) Wrong vp parsing, larger than 10\n(2,5,11) ", 0, {}, 13},
        {"block 0, an index equal to the vertex count", 0x41, cat({kPad11, {0x03, 0x02, 0x05, 0x0A}}), 0,
         "(1,03 ) (2,5,10) ", 3, {2, 5, 10}, 13},
        {"block 1, an index below the index base", 0x41, cat({kPad11, {0x03, 0x05, 0x10, 0x11}}), 1,
         "(1,03 ) Wrong vp parsing, minus value\n(-5,6,7) ", 0, {}, 13},
        {"tag 44, counted in mode 0", 0x44, cat({fill(12), {0x03, 0x0F, 0x00, 0x10, 0x00, 0x11, 0x00}}), 1,
         "(3 ,5,6,7)   ", 3, {5, 6, 7}, 14, {kCounted}},
        {"tag 44, backward in mode 1", 0x44, cat({fill(12), {0x03, 0x0F, 0x00, 0x10, 0x00, 0x11, 0x00}}), 1,
         "(2,03 ) (5,6,7)  ", 3, {5, 6, 7}, 14, {kBackward}},
        {"tag 44, counted, read again one byte wide", 0x44,
         cat({fill(12), {0x04, 0x0B, 0x0C, 0x0D, 0x0E, 0x00, 0x00, 0x00, 0x00}}), 1, "(4 ,1,2,3,4)   ", 4,
         {1, 2, 3, 4}, 14, {kCounted}},
    });
}

// A row pairs a count with an index width, and its count byte must stand count * width + 1 bytes
// from the record's end: 4 for row 1, 7 for row 2, 13 for row 8.
TEST(FindPN, BackwardRows) {
    // Block 0: index base 0, vertex count 10. Each row alone, then the rules
    // by which several rows print.
    const Bytes pad = fill(14);
    // In the bytes 03 1 0 3 0 2 0 the fourth from the end is 3, giving row 1 the list 0,2,0, and
    // the seventh from the end is 3 too, giving row 2 the list 1,3,2. Both print and the later one
    // keeps the slot. In 05 04 1 2 7 8 row 5 would match as well, but row 3 has already ended the
    // chain, hence the result 17 and not 16.
    expectDecoded({
        {"row 1", 0x41, cat({pad, {0x03, 7, 8, 9}}), 0, "(1,03 ) (7,8,9) ", 3, {7, 8, 9}, 16},
        {"row 2", 0x41, cat({pad, {0x03, 7, 0, 8, 0, 9, 0}}), 0, "(2,03 ) (7,8,9)  ", 3, {7, 8, 9}, 16},
        {"row 3", 0x41, cat({pad, {0x04, 1, 2, 3, 4}}), 0, "(1,04 ) (1,2,3,4)  ", 4, {1, 2, 3, 4}, 16},
        {"row 4", 0x41, cat({pad, {0x04, 7, 0, 8, 0, 9, 0, 10, 0}}), 0, "(2,04 ) (7,8,9,10)  ", 4, {7, 8, 9, 10}, 16},
        {"row 5", 0x41, cat({pad, {0x05, 1, 2, 7, 8, 9}}), 0, "(1,05 ) (1,2,7,8,9)  ", 5, {1, 2, 7, 8, 9}, 16},
        {"row 6", 0x41, cat({pad, {0x05, 7, 0, 8, 0, 9, 0, 10, 0, 1, 0}}), 0, "(2,05 ) (7,8,9,10,1)  ", 5,
         {7, 8, 9, 10, 1}, 16},
        {"row 7", 0x41, cat({pad, {0x06, 1, 2, 7, 8, 9, 10}}), 0, "(1,06 ) (1,2,7,8,9,10)  ", 6,
         {1, 2, 7, 8, 9, 10}, 16},
        {"row 8", 0x41, cat({pad, {0x06, 7, 0, 8, 0, 9, 0, 10, 0, 1, 0, 2, 0}}), 0, "(2,06 ) (7,8,9,10,1,2)  ", 6,
         {7, 8, 9, 10, 1, 2}, 16},
        {"no row matches", 0x41, pad, 0, "", 0, {}, -1},
        {"rows 1 and 2: two lists, the slot holds row 2's", 0x41, cat({pad, {0x03, 1, 0, 3, 0, 2, 0}}), 0,
         "(1,03 ) (0,2,0) (2,03 ) (1,3,2)  ", 3, {1, 3, 2}, 16},
        {"rows 1 and 3: the slot holds the four", 0x41, cat({pad, {0x04, 0x03, 1, 2, 3}}), 0,
         "(1,03 ) (1,2,3) (1,04 ) (3,1,2,3)  ", 4, {3, 1, 2, 3}, 16},
        {"rows 3 and 5: the chain stops at row 3", 0x41, cat({pad, {0x05, 0x04, 1, 2, 7, 8}}), 0,
         "(1,04 ) (1,2,7,8)  ", 4, {1, 2, 7, 8}, 17},
        {"a two-byte index with its high byte", 0x41, cat({pad, {0x03, 0x0F, 0x01, 0x10, 0x00, 0x09, 0x00}}), 0,
         "(2,03 ) Wrong vp parsing, larger than 10\n(271,16,9)  ", 0, {}, 16},
    });
}

// Up to three trailing 1E bytes are dropped before the rows are tried, even where one could be an
// index: after three of four are gone, the last 1E is 30 - 10 = 20. In the six-index list 1E is
// followed by its high byte 00, so nothing is dropped.
TEST(FindPN, TrailingBytesAndMessages) {
    expectDecoded({
        {"four 1E: only three are passed over", 0x41, cat({kPad11, {0x03, 0x0F, 0x10, 0x1E, 0x1E, 0x1E, 0x1E}}), 1,
         "(1,03 ) (5,6,20) ", 3, {5, 6, 20}, 13},
        {"a last index byte 1E is passed over", 0x41, cat({fill(10), {0x03, 0x0C, 0x0F, 0x10, 0x1E}}), 1,
         "(1,03 ) (2,5,6) ", 3, {2, 5, 6}, 12},
        {"both messages, larger-than first", 0x41, cat({kPad11, {0x03, 0x05, 0x10, 0x1F}}), 1,
         "(1,03 ) Wrong vp parsing, larger than 20\nWrong vp parsing, minus value\n(-5,6,21) ", 0, {}, 13},
        {"a long list: six two-byte indices, block 1", 0x64,
         cat({fill(4), {0x06, 10, 0, 11, 0, 12, 0, 28, 0, 29, 0, 30, 0}}), 1, "(2,06 ) (0,1,2,18,19,20)  ", 6,
         {0, 1, 2, 18, 19, 20}, 6},
    });
}

// The count byte is at offset 14 and the list follows it. Two-byte indices are tried first; one
// above the vertex count makes the list be read again one byte wide, where 0B 0C 40 gives 1,2,54
// with no upper check. A negative index empties the slot in either reading.
TEST(FindPN, CountedForm) {
    Bytes over10 = {12};
    std::string list12;
    std::vector<std::int32_t> indices12;
    // Writes 10 to 21 as two-byte indices, low byte first; less the base 10 they are 0 to 11.
    for (int k = 0; k < 12; ++k) {
        over10.push_back(static_cast<std::uint8_t>(10 + k));
        over10.push_back(0);
        list12 += ',';
        list12 += std::to_string(k);
        indices12.push_back(k);
    }
    // 510 bytes are enough for 255 two-byte indices, so the fall-back here comes from the values
    // and not from the room: 0B0B less 10 is 2817, far above 20, while a single 0B gives 1.
    Bytes all255 = cat({{255}, Bytes(510, 0x0B)});
    std::string list255;
    for (int k = 0; k < 255; ++k) list255 += ",1";
    const Bytes pad = fill(12);
    expectDecoded({
        {"count byte 0", 0x44, cat({pad, fill(9)}), 1, "(0 )   ", 0, {}, 14, {kCounted}},
        {"a negative index: no fall-back, rejected", 0x44, cat({pad, {0x03, 0x0F, 0x00, 0x05, 0x00, 0x11, 0x00}}), 1,
         "(0 )   ", 0, {}, 14, {kCounted}},
        {"after the fall-back an index above the vertex count passes", 0x44,
         cat({pad, {0x03, 0x0B, 0x0C, 0x40, 0x00, 0x00, 0x00}}), 1, "(3 ,1,2,54)   ", 3, {1, 2, 54}, 14, {kCounted}},
        {"after the fall-back a negative index rejects", 0x44, cat({pad, {0x03, 0x0B, 0x0C, 0x05, 0x00, 0x00, 0x00}}),
         1, "(0 )   ", 0, {}, 14, {kCounted}},
        {"the list lies past the record's last byte", 0x44, cat({pad, {0x03}}), 1, "(3 ,5,6,7)   ", 3, {5, 6, 7}, 14,
         {kCounted}, {0x0F, 0x00, 0x10, 0x00, 0x11, 0x00}},
        {"a count above ten is held whole", 0x61, cat({pad, over10}), 1, "(12 " + list12 + ")   ", 12, indices12, 14,
         {kCounted}},
        {"count 255, one byte wide", 0xEE, cat({pad, all255}), 1, "(255 " + list255 + ")   ", 255,
         std::vector<std::int32_t>(255, 1), 14, {kCounted}},
    });
}

// With `after` empty the image ends at the record, so what counts is the room left. Three indices
// need six bytes, or three in the one-byte reading; with only two bytes left the count becomes 0.
TEST(FindPN, CountedFormAtTheEndOfTheImage) {
    const Bytes pad = fill(12);
    expectDecoded({
        {"r + 14 outside the image", 0x44, pad, 1, "(0 )   ", 0, {}, 14, {kCounted}, {}},
        {"the two-byte list fits exactly", 0x44, cat({pad, {0x03, 0x0F, 0x00, 0x10, 0x00, 0x11, 0x00}}), 1,
         "(3 ,5,6,7)   ", 3, {5, 6, 7}, 14, {kCounted}, {}},
        {"the two-byte list does not fit: one byte wide", 0x44, cat({pad, {0x03, 0x0F, 0x10, 0x11}}), 1,
         "(3 ,5,6,7)   ", 3, {5, 6, 7}, 14, {kCounted}, {}},
        {"the one-byte list does not fit either", 0x44, cat({pad, {0x03, 0x0F, 0x10}}), 1, "(0 )   ", 0, {}, 14,
         {kCounted}, {}},
        {"count byte 0 ending the image", 0x44, cat({pad, {0x00}}), 1, "(0 )   ", 0, {}, 14, {kCounted}, {}},
    });
}

TEST(FindPN, TheModeAndTheTagChooseTheLayout) {
    // Fits both layouts: the 03 is at offset 14 for the counted form and seventh from the end for
    // backward row 2. The two console forms therefore tell which layout was chosen.
    const Bytes body = cat({fill(12), {0x03, 0x0F, 0x00, 0x10, 0x00, 0x11, 0x00}});
    for (int tag : {0x41, 0x61, 0x63, 0x44, 0x64, 0xEE, 0xED, 0x6C, 0x4C, 0xFE, 0x73, 0xFD}) {
        // These eight tags use the counted layout in counted mode; the other four in the list stay
        // backward in both modes.
        bool counted = tag == 0x44 || tag == 0x61 || tag == 0x6C || tag == 0x73 || tag == 0xED || tag == 0xEE ||
                       tag == 0xFD || tag == 0xFE;
        for (ExtractMode mode : {kCounted, kBackward}) {
            Decoded d = decode(static_cast<std::uint8_t>(tag), body, 1, mode);
            EXPECT_EQ(d.console, counted && mode == kCounted ? "(3 ,5,6,7)   " : "(2,03 ) (5,6,7)  ")
                << tag << " " << static_cast<int>(mode);
            EXPECT_EQ(d.slot.tag, tag);
        }
    }
}

TEST(FindPN, PatternsReachBeforeTheRecord) {
    // A two-byte record: row 1's count byte lies two bytes before its fc.
    vorn::Run run;
    // The record's last byte is 4, so row 1 looks for its count at 4 - 3 = 1 and takes 07 FC 41 as
    // indices, the record's own two bytes among them. The 300 vertices below let 252 pass.
    run.shbuf = {0x00, 0x03, 0x07, 0xFC, 0x41};
    run.size = 5;
    run.count_cod = 1;
    run.size_cod = {300};
    run.face_index.assign(1, {});
    vertexBases(run);
    run.face_count.assign(1, 0);
    EXPECT_EQ(findPN(run, 3, 4, 0, kBackward), 1);
    EXPECT_EQ(run.out.buf, "(1,03 ) (7,252,65) ");

    // A count byte that would lie before position 0 does not match.
    for (std::vector<std::uint8_t> image : {std::vector<std::uint8_t>{0xFC, 0x41, 0x02},
                                            std::vector<std::uint8_t>{0xFC, 0x41},
                                            std::vector<std::uint8_t>{0xFC, 0x41, 0x1E, 0x1E, 0x1E}}) {
        // Row 1 would need its count at -1 in the first image and at -2 in the second. The third
        // ends in three 1E that are passed over, which brings it back to the second.
        vorn::Run tiny;
        tiny.shbuf = image;
        tiny.size = static_cast<std::int32_t>(image.size());
        tiny.count_cod = 1;
        tiny.size_cod = {10};
        tiny.face_index.assign(1, {});
        vertexBases(tiny);
        tiny.face_count.assign(1, 0);
        EXPECT_EQ(findPN(tiny, 0, tiny.size - 1, 0, kBackward), -1);
        EXPECT_EQ(tiny.out.buf, "");
        EXPECT_EQ(tiny.face_index[0].at(0).count, 0);
    }
}

TEST(FindPN, FillsTheSlotItIsGiven) {
    // The block's slot list starts empty while its face count says 3, so findPN has to provide
    // slot 3 itself.
    Decoded d = decode(0x41, cat({kPad11, {0x03, 0x0F, 0x10, 0x11}}), 1, kCounted, {}, 3);
    EXPECT_EQ(d.slot.count, 3);
    EXPECT_EQ(d.slot.tag, 0x41);
}

TEST(FindPN, WorkedConsoleLineInAWholeExtraction) {
    std::vector<Vertex> ten, twenty;
    for (std::int16_t k = 0; k < 10; ++k) ten.push_back({k, k, k});
    for (std::int16_t k = 0; k < 20; ++k) twenty.push_back({k, 1, 2});
    ShapeBuilder b;
    // The twenty vertices start at 82, the number in the file names below: 11 + 10 * 6 = 71 ends
    // the first list, then come the opcode and the 7-byte header.
    b.marker().block(ten).opcode(0x48).block(twenty);
    // The same triangle twice; the two 1E after the second record are dumped as its bytes but
    // leave its list at 5,6,7.
    b.polygonBackward(0x41, {15, 16, 17}, 1).polygonBackward(0x41, {15, 16, 17}, 1).raw({0x1E, 0x1E});
    for (const char* op : {"e", "o"}) {
        Scratch s;
        Outcome o = extractShape(b.bytes, op);
        const std::string bytes = "fc 41 00 00 00 00 00 00 00 00 00 00 00 03 0f 10 11 ";
        EXPECT_EQ(dumpOf(o.console, 1), dumpHeader(1) + "\n[FC 41]: (1,03 ) (5,6,7) " + bytes + "\n" +
                                            "\n[FC 41]: (1,03 ) (5,6,7) " + bytes + "1e 1e \n\n");
        EXPECT_EQ(readText("tmp_ship.sh/FAC_ship.sh_2_1_20_82_.TXT"), workText("5,6,7\n5,6,7\n"));
        // The edge list closes each polygon with 7,5 and repeats the edges of the second, equal
        // one.
        EXPECT_EQ(readText("tmp_ship.sh/EDG_ship.sh_2_1_20_82_.TXT"), workText("5,6\n6,7\n7,5\n5,6\n6,7\n7,5\n"));
    }
}

} // namespace

} // namespace vorn
