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

std::vector<std::uint8_t> makeBlocksShape() {
    ShapeBuilder b;
    b.raw({'S', 'H', 'A', 'P', 'E', 0x01, 0x00, 0x00}).marker().fill(4, 0x00);
    int base = 0;  // polygon records number the vertices over the whole file
    auto block = [&](int j, const std::vector<Vertex>& local, const std::vector<std::vector<int>>& faces) {
        // Blocks side by side, four to a row, so none covers another.
        auto dx = static_cast<long>((j % 4) * 400 - 600), dz = static_cast<long>((j / 4) * 400 - 400);
        std::vector<Vertex> vertices;
        for (const Vertex& v : local)
            vertices.push_back({coordinate(v[0] + dx), coordinate(v[1]), coordinate(v[2] + dz)});
        b.block(vertices, j % 2 ? 0x1E : 0x00, 0x1A, 0x00);
        b.opcode(0xF6);
        for (const auto& face : faces) {
            std::vector<int> global;
            for (int i : face) global.push_back(base + i);
            b.polygonCounted(0x44, global);
        }
        b.opcode(0xE0);
        base += static_cast<int>(local.size());
    };
    std::vector<Vertex> cube = {{-100, 0, -100}, {100, 0, -100}, {100, 0, 100}, {-100, 0, 100},
                                {-100, 200, -100}, {100, 200, -100}, {100, 200, 100}, {-100, 200, 100}};
    block(0, cube, {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}});
    block(1, {{-100, 0, -100}, {100, 0, -100}, {100, 0, 100}, {-100, 0, 100}, {0, 150, 0}},
          {{0, 1, 4}, {1, 2, 4}, {2, 3, 4}, {3, 0, 4}, {3, 2, 1, 0}});
    block(2, {}, {});
    // A triangle, an edge, a single vertex, and vertex 5 in no list at all.
    block(3, {{0, 0, 0}, {120, 0, 0}, {60, 0, 100}, {0, 80, 0}, {120, 80, 0}, {60, 160, 50}},
          {{0, 1, 2}, {3, 4}, {2}});
    block(4, {{-50, 0, 0}, {50, 0, 0}, {0, 90, 0}}, {});
    // Lists that repeat a vertex: no polygon Blender can hold.
    block(5, {{0, 0, 0}, {100, 0, 0}, {100, 100, 0}, {0, 100, 0}, {50, 50, 80}},
          {{0, 1, 1, 2}, {2, 3, 4}, {4, 4, 0}});
    std::vector<Vertex> octagon;
    for (int k = 0; k < 8; ++k)
        octagon.push_back({static_cast<std::int16_t>(std::lround(120 * std::cos(k * 0.785398))), 10,
                           static_cast<std::int16_t>(std::lround(120 * std::sin(k * 0.785398)))});
    block(6, octagon, {{0, 1, 2, 3, 4, 5, 6, 7}});
    // Fans of triangles around a peak, three to seventeen around.
    for (int j = 7; j < 12; ++j) {
        int around = 3 + (j - 7) * 4;
        std::vector<Vertex> fan = {{0, 140, 0}};
        std::vector<std::vector<int>> faces;
        for (int k = 0; k < around; ++k) {
            double a = 6.283185 * k / around;
            fan.push_back({static_cast<std::int16_t>(std::lround(150 * std::cos(a))), static_cast<std::int16_t>(k % 2 * 20),
                           static_cast<std::int16_t>(std::lround(150 * std::sin(a)))});
            faces.push_back({0, 1 + k, 1 + (k + 1) % around});
        }
        block(j, fan, faces);
    }
    return b.bytes;
}

std::vector<NamedFixture> readerFixtures() {
    return {{"house.sh", makeSampleShape()},
            {"grid.sh", makeGridShape(255, 257)},
            {"odd.sh", makeOddShape()},
            {"blocks.sh", makeBlocksShape()}};
}
