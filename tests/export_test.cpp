// The vertex table and the work files: names, VEX/EDG/FAC contents, slot lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "support/extract_cases.h"

namespace vorn {

namespace fs = std::filesystem;

namespace {

// The set sorts the names, so comparisons do not depend on the unspecified order of
// directory_iterator. Subdirectories are listed by name but not entered.
std::set<std::string> entries(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

TEST(Export, FileNamesAndVertexFiles) {
    ShapeBuilder b;
    b.marker().block({{1, -2, 3}, {10000, -10000, -1}}).opcode(0x48);
    b.block({}, 0x1E).fill(1000, 0x7F);
    // The last vertex needs both bytes of a coordinate: 256 is 00 01 and 255 is FF 00, so swapped
    // bytes or a sign taken from the low byte would change the text.
    b.block({{-10000, 0, 9999}, {0, 0, 0}, {256, -256, 255}}).opcode(0xE0);
    Scratch s;
    Outcome o = extractShape(b.bytes);
    EXPECT_EQ(o.status, Status::ok);
    // The bracketed range is where the vertex data starts and ends, at 6 bytes a vertex: 11 + 2 *
    // 6 = 23, and 1041 + 3 * 6 = 1059. The empty block starts and ends at 34; 1000 filler bytes
    // and a 7-byte header then lead to 1041.
    EXPECT_EQ(blockLines(o.console), "0:82 00 02 00 00 00 \t(2)\t[11 - 23]\n"
                                     "1:82 00 00 00 00 00 \t(0)\t[34 - 34]\n"
                                     "2:82 00 03 00 00 00 \t(3)\t[1041 - 1059]\n");
    // After the shape's name come the number of blocks, the block's index, its vertex count and
    // the offset of its vertex data, so 3_2_3_1041 is block 2 of 3. Comparing the whole set also
    // catches an unexpected extra file.
    EXPECT_EQ(entries("tmp_ship.sh"),
              (std::set<std::string>{"VEX_ship.sh_3_0_2_11_.TXT", "EDG_ship.sh_3_0_2_11_.TXT",
                                     "FAC_ship.sh_3_0_2_11_.TXT", "VEX_ship.sh_3_1_0_34_.TXT",
                                     "EDG_ship.sh_3_1_0_34_.TXT", "FAC_ship.sh_3_1_0_34_.TXT",
                                     "VEX_ship.sh_3_2_3_1041_.TXT", "EDG_ship.sh_3_2_3_1041_.TXT",
                                     "FAC_ship.sh_3_2_3_1041_.TXT"}));
    EXPECT_EQ(readText("tmp_ship.sh/VEX_ship.sh_3_0_2_11_.TXT"), workText("1,-2,3\n10000,-10000,-1\n"));
    // A block without vertices still gets its VEX file, and that file is empty.
    EXPECT_EQ(readText("tmp_ship.sh/VEX_ship.sh_3_1_0_34_.TXT"), "");
    EXPECT_EQ(readText("tmp_ship.sh/VEX_ship.sh_3_2_3_1041_.TXT"), workText("-10000,0,9999\n0,0,0\n256,-256,255\n"));
    // No polygon records: empty EDG and FAC files and 500 empty slot lines a block.
    for (const char* name : {"EDG_ship.sh_3_0_2_11_.TXT", "FAC_ship.sh_3_0_2_11_.TXT", "EDG_ship.sh_3_2_3_1041_.TXT"})
        EXPECT_EQ(readText(fs::path("tmp_ship.sh") / name), "") << name;
    EXPECT_EQ(slotLines(o.console), emptySlotLines(0, 0, 500) + emptySlotLines(1, 0, 500) + emptySlotLines(2, 0, 500));
}

TEST(Export, VertexBytesDecodeSigned) {
    // Raw bytes 10 27 F0 D8 FF FF.
    ShapeBuilder b;
    // The marker takes bytes 0 to 3 and these seven header bytes 4 to 10, so the coordinates start
    // at 11. Low byte first, 10 27 is 0x2710 = 10000, and F0 D8 is 0xD8F0 = 55536, which as a
    // signed 16-bit value is -10000.
    b.marker().raw({0x00, 0x82, 0x00, 0x01, 0x00, 0x00, 0x00, 0x10, 0x27, 0xF0, 0xD8, 0xFF, 0xFF});
    Scratch s;
    extractShape(b.bytes);
    EXPECT_EQ(readText("tmp_ship.sh/VEX_ship.sh_1_0_1_11_.TXT"), workText("10000,-10000,-1\n"));
}

TEST(Export, EdgesAndFacesOfTheDecodedSlots) {
    // Block 0 has 10 vertices. Slots: a triangle, a rejected list, one vertex,
    // two vertices, no list, then a quad; only lists with count > 0 are written.
    std::vector<Vertex> ten;
    for (std::int16_t k = 0; k < 10; ++k) ten.push_back({k, 0, 0});
    ShapeBuilder b;
    b.marker().block(ten);
    b.polygonBackward(0x41, {5, 6, 7}, 1);
    b.polygonBackward(0x4C, {1, 11, 2}, 1);
    b.polygonCounted(0x61, {4});
    b.polygonCounted(0xEE, {8, 9});
    b.polygonBackward(0x63, {}, 1, 12);
    b.polygonBackward(0x64, {9, 8, 7, 6}, 2);
    Scratch s;
    Outcome o = extractShape(b.bytes);
    EXPECT_NE(o.console.find("\n[FC 41]: (1,03 ) (5,6,7) fc 41 "), std::string::npos);
    // Index 11 is beyond the block's 10 vertices. The dump still shows the list as read, while the
    // slot line below gives it count 0.
    EXPECT_NE(o.console.find("\n[FC 4C]: (1,03 ) Wrong vp parsing, larger than 10\n(1,11,2) fc 4c "), std::string::npos);
    EXPECT_NE(o.console.find("\n[FC 61]: (1 ,4)   fc 61 "), std::string::npos);
    EXPECT_NE(o.console.find("\n[FC EE]: (2 ,8,9)   fc ee "), std::string::npos);
    std::string slots = slotLines(o.console);
    // A slot line holds block, slot, tag in decimal and count: 0x41 is 65 and 0xEE is 238. The
    // rejected list and the missing one keep their places with count 0, so later slots do not move
    // up. The cut at slot 6 leaves out the slots after the six built here.
    EXPECT_EQ(slots.substr(0, slots.find("====:0,6:")), "====:0,0:65,3\n"
                                                      "====:0,1:76,0\n"
                                                      "====:0,2:97,1\n"
                                                      "====:0,3:238,2\n"
                                                      "====:0,4:99,0\n"
                                                      "====:0,5:100,4\n");
    // Each vertex is joined to the next and the last back to the first, so a list of c vertices
    // gives c edges: 3 + 1 + 2 + 4 = 10 lines. A single vertex therefore gives 4,4, and a pair
    // gives its edge in both directions.
    EXPECT_EQ(readText("tmp_ship.sh/EDG_ship.sh_1_0_10_11_.TXT"),
              workText("5,6\n6,7\n7,5\n"
              "4,4\n"
              "8,9\n9,8\n"
              "9,8\n8,7\n7,6\n6,9\n"));
    EXPECT_EQ(readText("tmp_ship.sh/FAC_ship.sh_1_0_10_11_.TXT"), workText("5,6,7\n4\n8,9\n9,8,7,6\n"));
}

TEST(Export, ARejectedSlotShowsItsTagAndCountZero) {
    // Slot 4 of block 1 (index base 3) holds a list of tag 44 rejected for the
    // index 1 below the base.
    ShapeBuilder b;
    b.marker().block({{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}).opcode(0x48);
    // Block 1's indices continue after block 0's three vertices, so 3, 4 and 5 name its own
    // vertices 0, 1 and 2. Its data starts at 11 + 18 + 4 + 7 = 40, the offset in the FAC name
    // below.
    b.block({{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}, 0x1E);
    for (int k = 0; k < 4; ++k) b.polygonBackward(0x41, {3, 4, 5}, 1);
    b.polygonCounted(0x44, {3, 1, 4});
    Scratch s;
    Outcome o = extractShape(b.bytes);
    EXPECT_NE(o.console.find("\n[FC 44]: (0 )   fc 44 "), std::string::npos);
    std::string slots = slotLines(o.console);
    // Block 0's slot lines come first in the dump and are dropped here.
    slots = slots.substr(slots.find("====:1,0:"));
    EXPECT_EQ(slots.substr(0, slots.find("====:1,5:")),
              "====:1,0:65,3\n====:1,1:65,3\n====:1,2:65,3\n====:1,3:65,3\n====:1,4:68,0\n");
    // Four lines for five slots: the rejected list adds none, and the base 3 is taken off each
    // index that is written.
    EXPECT_EQ(readText("tmp_ship.sh/FAC_ship.sh_2_1_3_40_.TXT"), workText("0,1,2\n0,1,2\n0,1,2\n0,1,2\n"));
}

TEST(Export, MoreThan500PolygonRecordsGetALineEach) {
    ShapeBuilder b;
    b.marker().block({{0, 0, 0}, {1, 1, 1}, {2, 2, 2}});
    // The corners rotate with k (0,1,2 then 1,2,0 then 2,0,1), so a lost or reordered record would
    // show in the faces.
    for (int k = 0; k < 503; ++k) b.polygonBackward(0x41, {k % 3, (k + 1) % 3, (k + 2) % 3}, 1);
    Scratch s;
    Outcome o = extractShape(b.bytes);
    std::string expected, faces;
    for (int k = 0; k < 503; ++k) {
        expected += "====:0," + std::to_string(k) + ":65,3\n";
        faces += std::to_string(k % 3) + "," + std::to_string((k + 1) % 3) + "," + std::to_string((k + 2) % 3) + "\n";
    }
    // The whole text is compared, so the dump must neither stop at 500 slots nor add empty ones
    // after slot 502.
    EXPECT_EQ(slotLines(o.console), expected);
    EXPECT_EQ(readText("tmp_ship.sh/FAC_ship.sh_1_0_3_11_.TXT"), workText(faces));
}

TEST(Export, ACountAboveTenIsExportedWhole) {
    std::vector<Vertex> twelve(12, Vertex{1, 1, 1});
    std::vector<int> all;
    // Descending indices, 11 down to 0, make every position distinct, so a cut or reversed list
    // cannot pass.
    for (int k = 0; k < 12; ++k) all.push_back(11 - k);
    ShapeBuilder b;
    b.marker().block(twelve).polygonCounted(0x6C, all);
    Scratch s;
    Outcome o = extractShape(b.bytes);
    EXPECT_NE(o.console.find("\n[FC 6C]: (12 ,11,10,9,8,7,6,5,4,3,2,1,0)   fc 6c "), std::string::npos);
    EXPECT_EQ(readText("tmp_ship.sh/FAC_ship.sh_1_0_12_11_.TXT"), workText("11,10,9,8,7,6,5,4,3,2,1,0\n"));
    // Twelve edges, the last one, 0,11, closing the ring.
    EXPECT_EQ(readText("tmp_ship.sh/EDG_ship.sh_1_0_12_11_.TXT"),
              workText("11,10\n10,9\n9,8\n8,7\n7,6\n6,5\n5,4\n4,3\n3,2\n2,1\n1,0\n0,11\n"));
}

TEST(Export, AZeroVertexBlockStillWritesItsFaces) {
    ShapeBuilder b;
    // The list names vertex 0 in a block that has none, yet it is accepted and exported.
    b.marker().block({}).polygonCounted(0x44, {0, 0, 0});
    Scratch s;
    Outcome o = extractShape(b.bytes);
    EXPECT_EQ(readText("tmp_ship.sh/VEX_ship.sh_1_0_0_11_.TXT"), "");
    EXPECT_EQ(readText("tmp_ship.sh/EDG_ship.sh_1_0_0_11_.TXT"), workText("0,0\n0,0\n0,0\n"));
    EXPECT_EQ(readText("tmp_ship.sh/FAC_ship.sh_1_0_0_11_.TXT"), workText("0,0,0\n"));
}

TEST(Export, NoBlocksMakesTheWorkDirectoryOnly) {
    // The second shape ends two bytes into a block header, which takes seven, so it holds no
    // block. Each shape gets its own Scratch, so one pass cannot find the other's directory.
    for (std::vector<std::uint8_t> shape : {std::vector<std::uint8_t>{}, std::vector<std::uint8_t>{0x2E, 0x50, 0x49, 0x43, 0x00, 0x82}}) {
        Scratch s;
        Outcome o = extractShape(shape);
        EXPECT_EQ(o.status, Status::ok);
        EXPECT_EQ(o.console, "");
        EXPECT_TRUE(fs::is_directory("tmp_ship.sh"));
        EXPECT_TRUE(entries("tmp_ship.sh").empty());
    }
}

TEST(Export, ASecondRunRewritesTheFilesAndKeepsOthers) {
    ShapeBuilder b;
    b.marker().block({{1, 2, 3}});
    Scratch s;
    fs::create_directory("tmp_ship.sh");
    // Three lines where the shape has one vertex, so this text cannot match what the extraction
    // writes.
    const std::string edited = "9,9,9\n8,8,8\n7,7,7\n";
    writeText("tmp_ship.sh/VEX_ship.sh_1_0_1_11_.TXT", edited);
    writeText("tmp_ship.sh/notes.txt", "mine\n");
    Outcome first = extractShape(b.bytes);
    Outcome second = extractShape(b.bytes);
    // The file that differs from the one written is kept aside, with its
    // notice after the dump; the second run finds the text it writes.
    std::set<std::string> kept = entries("tmp_ship.sh.kept");
    // An assertion, because the next line dereferences begin(), which is undefined for an empty
    // set.
    ASSERT_EQ(kept.size(), 1u);
    const std::string keptName = *kept.begin();
    // Both runs must print the same dump, and only the first may add the notice. The kept file's
    // name is read from the directory rather than assumed.
    EXPECT_EQ(first.console, second.console + nativePath("kept tmp_ship.sh/VEX_ship.sh_1_0_1_11_.TXT as tmp_ship.sh.kept/") +
                                 keptName + ": it held edits that vorn b had not written\n");
    EXPECT_EQ(readText("tmp_ship.sh.kept/" + keptName), edited);
    EXPECT_EQ(readText("tmp_ship.sh/VEX_ship.sh_1_0_1_11_.TXT"), workText("1,2,3\n"));
    EXPECT_EQ(readText("tmp_ship.sh/notes.txt"), "mine\n");
    // The block's VEX, EDG and FAC files and notes.txt: nothing else remains in the work
    // directory.
    EXPECT_EQ(entries("tmp_ship.sh").size(), 4u);
}

} // namespace

} // namespace vorn
