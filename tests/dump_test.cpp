// The command stream dump: record kinds, labels, lengths and line layout.
#include <gtest/gtest.h>

#include "support/extract_cases.h"

namespace vorn {

namespace {

// Every dump made from a single block starts with this header line, so the expected texts below
// begin with it.
const std::string H = dumpHeader(0);

struct Case {
    const char* name;
    Bytes stream;          // block 0's command stream, running to the end of the image
    std::string dump;      // block 0's dump in both modes...
    // Left empty, it means that mode o prints the same as mode e. A case therefore cannot expect
    // an empty dump for mode o alone.
    std::string dumpO{};   // ...or in mode 1 when it differs
};

void expectDumps(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        Scratch s;
        EXPECT_EQ(oneBlockDump(c.stream, "e"), c.dump) << c.name << " (e)";
        EXPECT_EQ(oneBlockDump(c.stream, "o"), c.dumpO.empty() ? c.dump : c.dumpO) << c.name << " (o)";
    }
}

TEST(Dump, OpcodeRecordsHaveTheirFixedLengths) {
    // The length counts the opcode byte itself, so 1E with length 1 has no bytes after it.
    struct Op {
        std::uint8_t first;
        int length;
        const char* label;
    };
    const Op ops[] = {{0xF6, 7, "[F6]: f6 "},  {0x06, 21, "[06]: 06 "}, {0x0C, 17, "[0C]: 0c "}, {0x0E, 17, "[0E]: 0e "},
                      {0x10, 17, "[10]: 10 "}, {0x12, 7, "[12]: 12 "},  {0x2E, 8, "[2E]: 2e "},  {0x40, 12, "[40]: 40 "},
                      {0x48, 4, "[48]: 48 "},  {0x4D, 4, "[4D]: 4d "},  {0x50, 8, "[50]: 50 "},  {0x6C, 13, "[6C]: 6c "},
                      {0xBC, 8, "[BC]: bc "},  {0xD0, 4, "[D0]: d0 "},  {0xE0, 4, "[E0]: e0 "},  {0x1E, 1, "[1E]: 1e "}};
    std::vector<Case> cases;
    for (const Op& op : ops) {
        // The record, an unrecognised ff that shows where it ended, and the
        // opcode again as the image's last byte: cut there, printed as it is.
        Bytes stream = cat({{op.first}, fill(static_cast<std::size_t>(op.length - 1), 0x01), {0xFF}, {op.first}});
        // For 48 the stream is 48 01 01 01 ff 48, printed as one record line, then ff and the cut
        // record on the next. A length one too large would draw ff into the record, and one too
        // small would leave an 01 standing before ff.
        cases.push_back({op.label, stream, H + op.label + rep("01 ", op.length - 1) + "\nff " + op.label + "\n\n"});
    }
    expectDumps(cases);
}

// The layout follows from four rules: a record ends its line, a run of unrecognised bytes does
// not, a polygon record begins with a line end, and the dump closes with one. Two polygon records
// in a row thus get an empty line between them, while after unrecognised bytes the same line end
// only closes their line. A byte such as 6C is read differently after FC: alone it starts a
// 13-byte opcode record, after FC a polygon record.
TEST(Dump, RecordKindsAndLineLayout) {
    expectDumps({
        {"empty stream", {}, H + "\n"},
        {"unrecognised bytes stand inline", {0x41, 0x61, 0xEE, 0x00, 0x7F}, H + "41 61 ee 00 7f \n"},
        {"unrecognised bytes, then an opcode record on the same line", {0x00, 0x7F, 0x48, 0x01, 0x02, 0x03},
         H + "00 7f [48]: 48 01 02 03 \n\n"},
        {"FC with an unknown tag: fc inline, the tag starts the next record",
         cat({{0xFC, 0x06}, fill(20, 0x01)}), H + "fc [06]: 06 " + rep("01 ", 20) + "\n\n"},
        {"FC FC 41: the second FC starts the polygon record", cat({{0xFC, 0xFC, 0x41}, fill(4)}),
         H + "fc \n[FC 41]: fc 41 00 00 00 00 \n\n"},
        {"opcode 6C", cat({{0x6C}, fill(12, 0x01)}), H + "[6C]: 6c " + rep("01 ", 12) + "\n\n"},
        {"polygon FC 6C", cat({{0xFC, 0x6C}, fill(21)}),
         H + "\n[FC 6C]: (0 )   fc 6c " + rep("00 ", 21) + "\n\n", H + "\n[FC 6C]: fc 6c " + rep("00 ", 21) + "\n\n"},
        {"polygon record first in the stream", cat({{0xFC, 0x41}, fill(4)}), H + "\n[FC 41]: fc 41 00 00 00 00 \n\n"},
        {"two polygon records in a row: an empty line between",
         cat({{0xFC, 0x41}, fill(10), {0xFC, 0x63}, fill(10)}),
         H + "\n[FC 41]: fc 41 " + rep("00 ", 10) + "\n\n[FC 63]: fc 63 " + rep("00 ", 10) + "\n\n"},
        {"opcode record, then a polygon record", cat({{0x48}, fill(3), {0xFC, 0x41}, fill(2)}),
         H + "[48]: 48 00 00 00 \n\n[FC 41]: fc 41 00 00 \n\n"},
        {"unrecognised bytes, then a polygon record: no empty line", cat({{0x7F, 0xFC, 0x41}, fill(2)}),
         H + "7f \n[FC 41]: fc 41 00 00 \n\n"},
        {"long runs of unrecognised bytes, ended by an opcode and by fc",
         cat({fill(300, 0x7F), {0x48, 0, 0, 0}, fill(257, 0x01), {0xFC, 0x06}, fill(20, 0x02)}),
         H + rep("7f ", 300) + "[48]: 48 00 00 00 \n" + rep("01 ", 257) + "fc [06]: 06 " + rep("02 ", 20) + "\n\n"},
        {"a long run to the end of the image", fill(1000, 0x99), H + rep("99 ", 1000) + "\n"},
        {"trailing 1E records", {0x48, 0, 0, 0, 0x1E, 0x1E}, H + "[48]: 48 00 00 00 \n[1E]: 1e \n[1E]: 1e \n\n"},
    });
}

// A polygon record runs to the next FC pair that can start one, looked for up to 60 bytes from its
// own start, and is 23 bytes long when there is none. With 58 bytes of fill the pair stands at 2 +
// 58 = 60 and ends the record. At 61 it is missed: the record takes 2 + 21 bytes, the other 38 are
// printed as unrecognised, and the pair then starts its own record. The default length ignores
// what it cuts through, so an opcode as the 23rd byte is swallowed and its operands stand alone.
TEST(Dump, PolygonRecordLength) {
    expectDumps({
        {"the next successor pair 12 bytes on", cat({{0xFC, 0x41}, fill(10), {0xFC, 0x63}, fill(4)}),
         H + "\n[FC 41]: fc 41 " + rep("00 ", 10) + "\n\n[FC 63]: fc 63 00 00 00 00 \n\n"},
        {"a successor pair at 60", cat({{0xFC, 0x41}, fill(58), {0xFC, 0x63}, fill(1)}),
         H + "\n[FC 41]: fc 41 " + rep("00 ", 58) + "\n\n[FC 63]: fc 63 00 \n\n"},
        {"a successor pair at 61 is not seen: 23 bytes, then the scan goes on",
         cat({{0xFC, 0x41}, fill(59), {0xFC, 0x63}, fill(1)}),
         H + "\n[FC 41]: fc 41 " + rep("00 ", 21) + "\n" + rep("00 ", 38) + "\n[FC 63]: fc 63 00 \n\n"},
        {"the default 23 ends inside another record", cat({{0xFC, 0x41}, fill(20), {0x48, 0x01, 0x02, 0x03}}),
         H + "\n[FC 41]: fc 41 " + rep("00 ", 20) + "48 \n01 02 03 \n"},
        {"the default 23 is cut at the end of the image", cat({{0xFC, 0x41}, fill(5)}),
         H + "\n[FC 41]: fc 41 00 00 00 00 00 \n\n"},
        {"a polygon record of its two bytes ending the image", {0xFC, 0x41}, H + "\n[FC 41]: fc 41 \n\n"},
        {"a pair cut by the end of the image is no successor", {0xFC, 0x41, 0x00, 0x00, 0xFC},
         H + "\n[FC 41]: fc 41 00 00 fc \n\n"},
        {"FC as the image's last byte is unrecognised", {0x7F, 0xFC}, H + "7f fc \n"},
        {"an opcode record cut at the end of the image", {0x7F, 0x06, 0x01, 0x01, 0x01},
         H + "7f [06]: 06 01 01 01 \n\n"},
    });
}

// A pair with one of these tags does not count as a successor. In the stream here it stands 6
// bytes into the 41 record, which still runs on to the FC 63 pair at 12.
TEST(Dump, TagsThatEndNoRecordAreSwallowed) {
    for (int tagValue : {0xFE, 0x73, 0xFD}) {
        auto tag = static_cast<std::uint8_t>(tagValue);
        const std::string t = tag == 0xFE ? "fe" : tag == 0x73 ? "73" : "fd";
        expectDumps({
            {"swallowed", cat({{0xFC, 0x41}, fill(4), {0xFC, tag}, fill(4), {0xFC, 0x63}, fill(2)}),
             H + "\n[FC 41]: fc 41 00 00 00 00 fc " + t + " 00 00 00 00 \n\n[FC 63]: fc 63 00 00 \n\n"},
        });
    }
    // At a record start they are labelled, decoded and counted like the others.
    Scratch s;
    // None of the pairs ends the record before it, so each record gets the default 23 bytes. The
    // fill of 21 makes that end exactly at the next FC, which is then read as a record start.
    Bytes stream = cat({{0xFC, 0xFE}, fill(21), {0xFC, 0x73}, fill(21), {0xFC, 0xFD}, fill(21)});
    std::string line = H;
    for (const char* t : {"FE", "73", "FD"}) {
        std::string lower = t == std::string("FE") ? "fe" : t == std::string("73") ? "73" : "fd";
        line += std::string("\n[FC ") + t + "]: (0 )   fc " + lower + " " + rep("00 ", 21) + "\n";
    }
    Outcome o = extractShape(oneBlock(stream), "e");
    EXPECT_EQ(dumpOf(o.console, 0), line + "\n");
    // The slot lines give the tag in decimal, 254, 115 and 253 for FE, 73 and FD, followed by an
    // index count of 0.
    EXPECT_EQ(slotLines(o.console), "====:0,0:254,0\n====:0,1:115,0\n====:0,2:253,0\n" + emptySlotLines(0, 3, 500));
}

TEST(Dump, WorkedExampleAndStreamBounds) {
    // Block 2's stream 00 7F 48 01 02 03; the next header begins with 1E, or with 00.
    for (int firstValue : {0x1E, 0x00}) {
        auto first = static_cast<std::uint8_t>(firstValue);
        ShapeBuilder b;
        b.marker().block({{1, 1, 1}}).block({{2, 2, 2}}).block({{3, 3, 3}});
        b.raw({0x00, 0x7F, 0x48, 0x01, 0x02, 0x03}).block({{4, 4, 4}}, first);
        Scratch s;
        std::string dump = dumpOf(extractShape(b.bytes).console, 2);
        // The stream ends at the next header's 82, so that header's first byte is still dumped as
        // part of block 2: 1E is a one-byte opcode and gets its own line, 00 is unrecognised and
        // stands inline.
        if (first == 0x1E) EXPECT_EQ(dump, dumpHeader(2) + "00 7f [48]: 48 01 02 03 \n[1E]: 1e \n\n");
        else EXPECT_EQ(dump, dumpHeader(2) + "00 7f [48]: 48 01 02 03 \n00 \n");
    }
}

TEST(Dump, ARecordStartedBeforeTheBoundIsPrintedWhole) {
    // An 06 record 3 bytes before the next block's 82 byte runs through that
    // block's header and vertex list into its stream; block 0's scan ends.
    ShapeBuilder b;
    // The bound limits where a record may start, not where it ends. The 06 at 17 lies before the
    // bound at 20 and takes its full 21 bytes, up to the image's end at 38.
    b.marker().block({{0, 0, 0}}).raw({0x06, 0x01}).block({{0, 0, 0}}).raw({0x48, 0x01, 0x02, 0x03, 0x7F, 0x7F});
    Scratch s;
    std::string console = extractShape(b.bytes).console;
    EXPECT_EQ(dumpOf(console, 0),
              H + "[06]: 06 01 00 82 00 01 00 00 00 00 00 00 00 00 00 48 01 02 03 7f 7f \n\n");
    // Block 1 begins its own scan right after its vertex list, at 32, so the last six bytes are
    // decoded a second time, now as a 48 record and two loose bytes.
    EXPECT_EQ(dumpOf(console, 1), dumpHeader(1) + "[48]: 48 01 02 03 \n7f 7f \n");
}

TEST(Dump, ARunOfUnrecognisedBytesEndsAtTheBound) {
    // The next header's first byte 00 still belongs to the stream; its 82 does not.
    ShapeBuilder b;
    b.marker().block({{0, 0, 0}}).fill(300, 0x7F).block({{0, 0, 0}});
    Scratch s;
    EXPECT_EQ(dumpOf(extractShape(b.bytes).console, 0), H + rep("7f ", 300) + "00 \n");
}

TEST(Dump, StreamOfABlockFoundInsideTheVertexListIsEmpty) {
    // Block 1's header lies inside block 0's vertex list: block 0's stream
    // would end before it begins. Block 1, the last, runs to the end of the image.
    ShapeBuilder b;
    // Block 0's list ends at 35 while the next 82 stands at 13, so nothing is left for its stream.
    // Block 1's list ends at 25, which leaves the 10 zero bytes up to 35.
    b.marker().block({{5, 130, 1}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}});
    Scratch s;
    Outcome o = extractShape(b.bytes);
    EXPECT_EQ(dumpOf(o.console, 0), H + "\n");
    EXPECT_EQ(dumpOf(o.console, 1), dumpHeader(1) + rep("00 ", 10) + "\n");
}

TEST(Dump, TheLastBlockRunsToTheEndOfTheImage) {
    ShapeBuilder b;
    // Block 0's record is 23 bytes long; 40 unrecognised bytes keep block 1's
    // records out of its look-ahead.
    b.marker().block({{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}).polygonBackward(0x41, {0, 1, 2}, 1, 17).fill(40, 0x7F);
    // Block 1's first record would start 88 bytes after the start of block 0's; without the fill
    // it would be 48, inside the look-ahead of 60, and block 0's record would be stretched up to
    // it.
    b.block({{3, 3, 3}, {4, 4, 4}, {5, 5, 5}}, 0x1E).polygonBackward(0x41, {3, 4, 5}, 1).polygonBackward(0x63, {5, 4, 3}, 1);
    Scratch s;
    Outcome o = extractShape(b.bytes);
    const std::string rec = "fc 41 " + rep("00 ", 11) + "03 ";
    // The indexes 3,4,5 in the record's bytes are shown as 0,1,2, each less by 3. The first record
    // ends at the FC 63 pair 17 bytes on, the second at the end of the image.
    EXPECT_EQ(dumpOf(o.console, 1), dumpHeader(1) + "\n[FC 41]: (1,03 ) (0,1,2) " + rec + "03 04 05 \n" +
                                        "\n[FC 63]: (1,03 ) (2,1,0) fc 63 " + rep("00 ", 11) + "03 05 04 03 \n\n");
    // Each used slot shows its tag in decimal and its index count: 65 is 41 and 99 is 63, both
    // with three indexes. Numbering starts again at 0 for each block.
    EXPECT_EQ(slotLines(o.console), "====:0,0:65,3\n" + emptySlotLines(0, 1, 500) + "====:1,0:65,3\n====:1,1:99,3\n" +
                                        emptySlotLines(1, 2, 500));
}

TEST(Dump, BlockNumbersInTheDumpHeader) {
    ShapeBuilder b;
    b.marker();
    // Eleven blocks are needed to get a number of two digits.
    for (int j = 0; j < 11; ++j) b.block({});
    Scratch s;
    std::string console = extractShape(b.bytes).console;
    EXPECT_EQ(dumpOf(console, 10), "[10]-----------------------------------\n\n");
    // Block 9's stream holds just the 00 that begins block 10's header, while block 10, the last,
    // has nothing behind it.
    EXPECT_EQ(dumpOf(console, 9), "[9]-----------------------------------\n00 \n");
}

} // namespace

} // namespace vorn
