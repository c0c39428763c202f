// Shape files for the mesh tests and for the checks with outside readers.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vorn {

// A block of rows x columns vertices on a wavy sheet, its cells as counted
// polygon records with two-byte indices: the largest block a header can
// count is 255 x 257. With `sheets`, that many such blocks stacked in z,
// the first with faces, the others loose vertices: 16 sheets of the largest
// grid are 1048560 vertices.
std::vector<std::uint8_t> makeGridShape(int rows, int columns, int sheets = 1);

// Blocks the page must show for what they are: one with no vertices, one
// without faces, and one whose polygon lists, read one byte wide, name
// vertices outside the block.
std::vector<std::uint8_t> makeOddShape();

// Twelve blocks of the kinds a model holds: solids of quads and triangles, an
// empty block, a block without faces, lists of two vertices and of one, a list
// that repeats a vertex, an eight-sided polygon, loose vertices, and small
// fans of triangles. Every vertex number stays below 130, so no index byte
// is 0x82 and no header appears inside the command streams.
// `headers`, when given, receives each block's header position.
std::vector<std::uint8_t> makeBlocksShape(std::vector<std::size_t>* headers = nullptr);

// Thirteen small blocks: fans with and without a bottom polygon, one block
// without faces, blocks with loose vertices, lists of one and of two
// vertices.
std::vector<std::uint8_t> makeManyShape();

struct NamedFixture {
    std::string name;
    std::vector<std::uint8_t> bytes;
};

// The fixtures the outside readers and the round trips check: the sample,
// the largest grid, the odd blocks, the twelve blocks and the thirteen small
// blocks.
std::vector<NamedFixture> readerFixtures();

// One vertex given new coordinates.
struct FixtureMove {
    std::int32_t block = 0, vertex = 0;
    std::array<std::int16_t, 3> to{};
};

// A reader fixture (`before`, by name) and an edited copy of it (`after`,
// written under `afterName`) that differs from it by exactly `moves`.
struct Comparison {
    std::string before, afterName;
    std::vector<std::uint8_t> after;
    std::vector<FixtureMove> moves;
};
std::vector<Comparison> comparisonFixtures();

} // namespace vorn
