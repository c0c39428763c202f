#include "mesh/fixtures.h"

#include <cmath>

#include "support/shape_builder.h"

namespace {

// No vertex byte is 0x82, so no block header appears inside the vertex list.
std::int16_t coordinate(long v) {
    if ((v & 0xFF) == 0x82) ++v;
    return static_cast<std::int16_t>(v);
}

} // namespace

std::vector<std::uint8_t> makeGridShape(int rows, int columns) {
    ShapeBuilder b;
    b.raw({'S', 'H', 'A', 'P', 'E', 0x01, 0x00, 0x00}).marker().fill(4, 0x00);
    std::vector<Vertex> vertices;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            double wave = 400 * std::sin(r * 0.07) * std::cos(c * 0.05);
            vertices.push_back({coordinate(c * 30 - columns * 15), coordinate(r * 30 - rows * 15),
                                coordinate(std::lround(wave))});
        }
    b.block(vertices, 0x00, 0x1A, 0x00);
    b.opcode(0xF6);
    for (int r = 0; r + 1 < rows; ++r)
        for (int c = 0; c + 1 < columns; ++c) {
            int v = r * columns + c;
            b.polygonCounted(0x44, {v, v + 1, v + columns + 1, v + columns});
        }
    b.opcode(0xE0);
    return b.bytes;
}

std::vector<std::uint8_t> makeOddShape() {
    ShapeBuilder b;
    b.raw({'S', 'H', 'A', 'P', 'E', 0x01, 0x00, 0x00}).marker().fill(4, 0x00);
    b.block({{0, 0, 0}, {300, 0, 0}, {300, 200, 0}, {0, 200, 0}, {150, 100, 250}}, 0x00, 0x1A, 0x00);
    b.opcode(0xF6);
    b.polygonBackward(0x41, {0, 1, 4}, 1);
    b.polygonBackward(0x41, {1, 2, 4}, 1);
    // Index 300 exceeds the vertex count, so the list is read one byte wide.
    b.polygonCounted(0x44, {2, 300, 3});
    b.opcode(0xE0);
    b.block({}, 0x1E, 0x05, 0x00);
    b.opcode(0xE0);
    b.block({{-50, -50, 0}, {50, -50, 0}, {0, 60, 40}}, 0x1E, 0x05, 0x00);
    b.opcode(0xD0).raw({0x1E, 0x1E});
    return b.bytes;
}

std::vector<NamedFixture> readerFixtures() {
    return {{"house.sh", makeSampleShape()}, {"grid.sh", makeGridShape(255, 257)}, {"odd.sh", makeOddShape()}};
}
