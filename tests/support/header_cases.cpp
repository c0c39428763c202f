/*
 * Holds a table of edits to the sample shape, each with the text and the image changes expected of
 * a rebuild, and the code that brings the current directory into the state a case starts from. A
 * case is a chain: the built sample is changed and extracted, the shape file is changed again
 * under the finished work files, and then lines of those files are edited. Vertices are patched at
 * fixed byte positions, so the table holds only while the sample keeps its vertex lists at 23 and
 * 215.
 */
#include "support/header_cases.h"

#include <stdexcept>

#include "support/scratch.h"
#include "support/shape_builder.h"

namespace vorn {

namespace {

// The numbers match the sample's first block: 2 blocks in all, block 0, 8 vertices, list from byte
// 23. A header formed inside that list adds a block, so the same list then goes under 3 instead of
// 2.
const std::string kHouse = "VEX_house.sh_2_0_8_23_.TXT";
// After an extraction of the sample whose first vertex is 5,130,1.
const std::string kHouse3 = "VEX_house.sh_3_0_8_23_.TXT";

// 05 00 82 00 01 00: from byte 24 the header of a block of one vertex at 31.
const SampleVertex kHeaderAt24 = {0, 0, {5, 130, 1}};

} // namespace

// Built on the first call and kept, so references to its cases stay valid while tests run. It
// reads the file names above, so the first call must come after this file's constants are
// constructed, not from another file's static initializer.
const std::vector<HeaderCase>& headerCases() {
    static const std::vector<HeaderCase> cases = {
        {"a vertex whose bytes make a header",
         {},
         {},
         {{kHouse, 1, "5,130,1"}},
         "tmp_house.sh/" + kHouse +
             " line 1: makes a block header at byte 24; the next extraction will see a block of 1 vertex at 31\n",
         {kHeaderAt24}},
        {"a vertex whose bytes made a header, edited",
         {kHeaderAt24},
         {},
         {{kHouse3, 1, "-100,0,-100"}},
         "tmp_house.sh/" + kHouse3 +
             " line 1: unmakes the block header at byte 24; the next extraction will not see the block of 1 vertex "
             "at 31\n",
         {{0, 0, {-100, 0, -100}}}},
        {"a coordinate brought back into -10000..10000 under a header inside the list",
         {kHeaderAt24},
         {{0, 1, {100, 0, -20000}}},
         {},
         "tmp_house.sh/" + kHouse3 +
             " line 2: makes a block header at byte 16; the next extraction will see a block of 8 vertices at 23\n"
             "tmp_house.sh/" + kHouse3 +
             " line 2: makes a block header at byte 24; the next extraction will see a block of 1 vertex at 31\n",
         {{0, 1, {100, 0, -100}}}},
        {"a header across two vertices: vertex 2's z, vertex 3's x",
         {},
         {},
         {{kHouse, 4, "130,1,100"}},
         "tmp_house.sh/" + kHouse +
             " line 4: makes a block header at byte 40; the next extraction will see a block of 1 vertex at 47\n",
         {{0, 3, {130, 1, 100}}}},
        {"the same header with vertex 2's z edited too: of two changed bytes as near, the lower one's line",
         {},
         {},
         {{kHouse, 3, "100,0,101"}, {kHouse, 4, "130,1,100"}},
         "tmp_house.sh/" + kHouse +
             " line 3: makes a block header at byte 40; the next extraction will see a block of 1 vertex at 47\n",
         {{0, 2, {100, 0, 101}}, {0, 3, {130, 1, 100}}}},
        {"two headers made, each named by its own line",
         {},
         {},
         {{kHouse, 1, "5,130,1"}, {kHouse, 4, "130,1,100"}},
         "tmp_house.sh/" + kHouse +
             " line 1: makes a block header at byte 24; the next extraction will see a block of 1 vertex at 31\n"
             "tmp_house.sh/" + kHouse +
             " line 4: makes a block header at byte 40; the next extraction will see a block of 1 vertex at 47\n",
         {kHeaderAt24, {0, 3, {130, 1, 100}}}},
        {"a header's count edited: the block at the same start has other vertices",
         {kHeaderAt24},
         {},
         {{kHouse3, 1, "5,130,2"}},
         "tmp_house.sh/" + kHouse3 +
             " line 1: unmakes the block header at byte 24; the next extraction will not see the block of 1 vertex "
             "at 31\n"
             "tmp_house.sh/" + kHouse3 +
             " line 1: makes a block header at byte 24; the next extraction will see a block of 2 vertices at 31\n",
         {{0, 0, {5, 130, 2}}}},
        {"a header of no vertex", {}, {}, {{kHouse, 4, "130,0,100"}},
         "tmp_house.sh/" + kHouse +
             " line 4: makes a block header at byte 40; the next extraction will see a block of 0 vertices at 47\n",
         {{0, 3, {130, 0, 100}}}},
        {"a header made by the last line of a file",
         {},
         {},
         {{"VEX_house.sh_2_1_5_215_.TXT", 5, "5,130,1"}},
         "tmp_house.sh/VEX_house.sh_2_1_5_215_.TXT line 5: makes a block header at byte 240; the next extraction "
         "will see a block of 1 vertex at 247\n",
         {{1, 4, {5, 130, 1}}}},
        {"a value outside -10000..10000: its block is not named again",
         {},
         {},
         {{kHouse, 2, "100,0,-20000"}},
         "tmp_house.sh/" + kHouse +
             " line 2: coordinate -20000 outside -10000..10000, the next extraction will not find this block\n",
         {{0, 1, {100, 0, -20000}}}},
        {"a value outside -10000..10000 under a header of another file's block",
         {kHeaderAt24},
         {},
         {{kHouse3, 2, "100,0,-20000"}},
         "tmp_house.sh/" + kHouse3 +
             " line 2: coordinate -20000 outside -10000..10000, the next extraction will not find this block\n"
             "tmp_house.sh/" + kHouse3 +
             " line 2: unmakes the block header at byte 24; the next extraction will not see the block of 1 vertex "
             "at 31\n",
         {{0, 1, {100, 0, -20000}}}},
        {"an ordinary edit", {}, {}, {{kHouse, 1, "-100,0,-90"}, {"VEX_house.sh_2_1_5_215_.TXT", 5, "0,300,0"}}, "",
         {{0, 0, {-100, 0, -90}}, {1, 4, {0, 300, 0}}}},
    };
    return cases;
}

// Patches its own copy, in list order, so a later change of the same vertex wins. The index is not
// checked against the list: keep it to 0..7 for the house and 0..4 for the roof, or other records
// are overwritten.
std::vector<std::uint8_t> sampleWith(std::vector<std::uint8_t> bytes, const std::vector<SampleVertex>& changes) {
    for (const SampleVertex& v : changes) {
        // Roof vertex 4, for example, starts at 215 + 24 = 239.
        std::size_t at = (v.roof ? 215 : 23) + 6 * v.k;
        for (std::size_t i = 0; i < 3; ++i) {
            // The conversion wraps modulo 65536, which gives the two's complement bits: -20000
            // becomes 45536, stored as E0 B1.
            auto bits = static_cast<std::uint16_t>(v.xyz[i]);
            // at() throws when the image is too short for the vertex, instead of writing past its
            // end.
            bytes.at(at + 2 * i) = static_cast<std::uint8_t>(bits & 0xFF);
            bytes.at(at + 2 * i + 1) = static_cast<std::uint8_t>(bits >> 8);
        }
    }
    return bytes;
}

// Must run in a scratch directory, since it overwrites house.sh and changes files in tmp_house.sh.
void prepareHeaderCase(const HeaderCase& c) {
    std::vector<std::uint8_t> extracted = sampleWith(makeSampleShape(), c.extracted);
    writeBytes("house.sh", extracted);
    if (runVorn({"e", "house.sh"}).status != Status::ok) throw std::runtime_error("vorn e house.sh failed");
    // Only the shape file changes here. The work files still hold the coordinates of the
    // extraction, which is how a case can expect changes without editing a line.
    writeBytes("house.sh", sampleWith(extracted, c.loaded));
    // Each edit reads the file afresh and writes it back, so two edits of one file add up.
    for (const LineEdit& e : c.edits) {
        std::string path = "tmp_house.sh/" + e.vex;
        std::string text = readText(path), out;
        std::int64_t line = 0;
        for (std::size_t p = 0; p < text.size();) {
            std::size_t end = text.find('\n', p);
            if (end == std::string::npos) end = text.size();
            std::string_view one(text.data() + p, end - p);
            // The carriage return is part of the line as cut here, so a replaced line has to get
            // it back to keep the file's line ends.
            bool cr = one.ends_with('\r');
            out += ++line == e.line ? e.text + (cr ? "\r" : "") : std::string(one);
            // A last line without a line end stays without one.
            out += end < text.size() ? "\n" : "";
            p = end + 1;
        }
        // An edit beyond the last line would otherwise leave the file as it was, and the case
        // would test nothing.
        if (line < e.line) throw std::runtime_error(path + " has fewer lines");
        writeText(path, out);
    }
}

} // namespace vorn
