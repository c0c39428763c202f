#include "mesh/fixtures.h"

#include <algorithm>
#include <cmath>

#include "support/shape_builder.h"

namespace vorn {

namespace {

// No vertex byte is 0x82, so no block header appears inside the vertex list.
std::int16_t coordinate(long v) {
    if ((v & 0xFF) == 0x82) ++v;
    return static_cast<std::int16_t>(v);
}

} // namespace

std::vector<std::uint8_t> makeGridShape(int rows, int columns, int sheets) {
    ShapeBuilder b;
    b.raw({'S', 'H', 'A', 'P', 'E', 0x01, 0x00, 0x00}).marker().fill(4, 0x00);
    for (int s = 0; s < sheets; ++s) {
        // Sheets stacked 1024 apart in z, the middle one at 0.
        const long lift = 1024L * s - 512L * (sheets - 1);
        std::vector<Vertex> vertices;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c) {
                double wave = 400 * std::sin(r * 0.07) * std::cos(c * 0.05);
                vertices.push_back({coordinate(c * 30 - columns * 15), coordinate(r * 30 - rows * 15),
                                    coordinate(std::lround(wave) + lift)});
            }
        b.block(vertices, s ? 0x1E : 0x00, 0x1A, 0x00);
        // Polygon records number the vertices over the whole file in two
        // bytes: only the first sheet's can be named, so only it has faces.
        if (s == 0) {
            b.opcode(0xF6);
            for (int r = 0; r + 1 < rows; ++r)
                for (int c = 0; c + 1 < columns; ++c) {
                    int v = r * columns + c;
                    b.polygonCounted(0x44, {v, v + 1, v + columns + 1, v + columns});
                }
        }
        b.opcode(0xE0);
    }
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

std::vector<std::uint8_t> makeBlocksShape(std::vector<std::size_t>* headers) {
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
    if (headers != nullptr) *headers = b.headers;
    return b.bytes;
}

std::vector<std::uint8_t> makeManyShape() {
    ShapeBuilder b;
    b.raw({'S', 'H', 'A', 'P', 'E', 0x01, 0x00, 0x00}).marker().fill(4, 0x00);
    int base = 0;  // polygon records number the vertices over the whole file
    for (int j = 0; j < 13; ++j) {
        // A ring of `ring` vertices round an apex, 700 units apart per block.
        int ring = 4 + j % 4;
        std::vector<Vertex> vertices;
        long cx = (j % 5) * 700 - 1400, cz = (j / 5) * 700 - 700;
        for (int i = 0; i < ring; ++i) {
            double a = 6.2831853 * i / ring;
            vertices.push_back({coordinate(cx + std::lround(200 * std::cos(a))), coordinate(10 * j),
                                coordinate(cz + std::lround(200 * std::sin(a)))});
        }
        vertices.push_back({coordinate(cx), coordinate(250 + 10 * j), coordinate(cz)});
        int loose = j == 3 ? 0 : j == 5 ? 3 : j == 7 ? 2 : j == 11 ? 1 : 0;
        for (int i = 0; i < loose; ++i)
            vertices.push_back({coordinate(cx + 40 * i), coordinate(-300 - 10 * i), coordinate(cz - 30 * i)});
        b.block(vertices, j == 0 ? 0x00 : 0x1E, 0x1A, 0x00);
        b.opcode(0xF6);
        if (j != 3) {
            for (int i = 0; i < ring; ++i) b.polygonCounted(0x44, {base + i, base + (i + 1) % ring, base + ring});
            if (j % 2 == 0) {
                std::vector<int> bottom;
                for (int i = ring - 1; i >= 0; --i) bottom.push_back(base + i);
                b.polygonCounted(0x44, bottom);
            }
        }
        // Block 5: a list of one vertex and one of two, on vertices of no polygon.
        if (j == 5) {
            b.polygonCounted(0x44, {base + ring + 1});
            b.polygonCounted(0x44, {base + ring + 2, base + ring + 3});
        }
        if (j == 11) b.polygonCounted(0x44, {base + ring + 1});
        b.opcode(0xE0);
        base += static_cast<int>(vertices.size());
    }
    b.opcode(0xD0);
    return b.bytes;
}

namespace {

// The first position of `pattern` in `bytes`.
std::size_t headerAt(const std::vector<std::uint8_t>& bytes, const std::vector<std::uint8_t>& pattern) {
    return static_cast<std::size_t>(std::search(bytes.begin(), bytes.end(), pattern.begin(), pattern.end()) -
                                    bytes.begin());
}

// Vertex k of the block whose header is at `header`, as the file holds it.
std::array<std::int16_t, 3> vertexAt(const std::vector<std::uint8_t>& bytes, std::size_t header, int k) {
    std::size_t at = header + 7 + 6 * static_cast<std::size_t>(k);
    std::array<std::int16_t, 3> v{};
    for (std::size_t c = 0; c < 3; ++c) v[c] = static_cast<std::int16_t>(bytes[at + 2 * c] | bytes[at + 2 * c + 1] << 8);
    return v;
}

// The same file with `moves` applied: block j's vertex k gets new coordinates.
std::vector<std::uint8_t> withMoves(std::vector<std::uint8_t> bytes, const std::vector<std::size_t>& headers,
                                    const std::vector<FixtureMove>& moves) {
    for (const FixtureMove& m : moves) {
        std::size_t at = headers[static_cast<std::size_t>(m.block)] + 7 + 6 * static_cast<std::size_t>(m.vertex);
        for (std::size_t c = 0; c < 3; ++c) {
            auto value = static_cast<std::uint16_t>(m.to[c]);
            bytes[at + 2 * c] = static_cast<std::uint8_t>(value & 0xFF);
            bytes[at + 2 * c + 1] = static_cast<std::uint8_t>(value >> 8);
        }
    }
    return bytes;
}

} // namespace

std::vector<NamedFixture> readerFixtures() {
    return {{"house.sh", makeSampleShape()},
            {"grid.sh", makeGridShape(255, 257)},
            {"odd.sh", makeOddShape()},
            {"blocks.sh", makeBlocksShape()},
            {"many.sh", makeManyShape()}};
}

std::vector<Comparison> comparisonFixtures() {
    std::vector<Comparison> out;
    {
        // The sample with its roof raised by 40 and one floor corner pulled out.
        Comparison c{"house.sh", "house-edited.sh", {}, {{1, 4, {0, 300, 0}}, {0, 2, {160, 0, 100}}}};
        std::vector<std::uint8_t> bytes = makeSampleShape();
        // The sample's two block headers, as makeSampleShape writes them.
        std::vector<std::size_t> headers = {headerAt(bytes, {0x00, 0x82, 0x00, 0x08, 0x00, 0x1A, 0x00}),
                                            headerAt(bytes, {0x1E, 0x82, 0x00, 0x05, 0x00, 0x05, 0x00})};
        c.after = withMoves(bytes, headers, c.moves);
        out.push_back(std::move(c));
    }
    {
        // The twelve blocks with block 0 (the cube) scrambled, its order
        // turned by one, block 3 lifted as a whole by 60, and the peak of
        // block 7 raised by 120.
        std::vector<std::size_t> headers;
        std::vector<std::uint8_t> bytes = makeBlocksShape(&headers);
        Comparison c{"blocks.sh", "blocks-scrambled.sh", {}, {}};
        for (int k = 0; k < 8; ++k) c.moves.push_back({0, k, vertexAt(bytes, headers[0], (k + 1) % 8)});
        for (int k = 0; k < 6; ++k) {
            std::array<std::int16_t, 3> v = vertexAt(bytes, headers[3], k);
            c.moves.push_back({3, k, {v[0], static_cast<std::int16_t>(v[1] + 60), v[2]}});
        }
        std::array<std::int16_t, 3> peak = vertexAt(bytes, headers[7], 0);
        c.moves.push_back({7, 0, {peak[0], coordinate(peak[1] + 120), peak[2]}});
        c.after = withMoves(bytes, headers, c.moves);
        out.push_back(std::move(c));
    }
    {
        // Every 997th vertex of the largest grid lifted by 250.
        std::vector<std::uint8_t> bytes = makeGridShape(255, 257);
        std::vector<std::size_t> headers = {headerAt(bytes, {0x00, 0x82, 0x00, 0xFF, 0xFF, 0x1A, 0x00})};
        Comparison c{"grid.sh", "grid-edited.sh", {}, {}};
        for (int k = 0; k < 65535; k += 997) {
            std::array<std::int16_t, 3> v = vertexAt(bytes, headers[0], k);
            c.moves.push_back({0, k, {v[0], v[1], coordinate(v[2] + 250)}});
        }
        c.after = withMoves(bytes, headers, c.moves);
        out.push_back(std::move(c));
    }
    {
        // Every 70th vertex of the largest grid lifted by 250: 937 moves, a
        // crowd of marks in one view, each still listed in a row.
        std::vector<std::uint8_t> bytes = makeGridShape(255, 257);
        std::vector<std::size_t> headers = {headerAt(bytes, {0x00, 0x82, 0x00, 0xFF, 0xFF, 0x1A, 0x00})};
        Comparison c{"grid.sh", "grid-crowded.sh", {}, {}};
        for (int k = 0; k < 65535; k += 70) {
            std::array<std::int16_t, 3> v = vertexAt(bytes, headers[0], k);
            c.moves.push_back({0, k, {v[0], v[1], coordinate(v[2] + 250)}});
        }
        c.after = withMoves(bytes, headers, c.moves);
        out.push_back(std::move(c));
    }
    {
        // The largest grid moved as a whole by 256 in z: a multiple of 256
        // keeps every low byte, so no vertex byte becomes 0x82.
        std::vector<std::uint8_t> bytes = makeGridShape(255, 257);
        std::vector<std::size_t> headers = {headerAt(bytes, {0x00, 0x82, 0x00, 0xFF, 0xFF, 0x1A, 0x00})};
        Comparison c{"grid.sh", "grid-lifted.sh", {}, {}};
        for (int k = 0; k < 65535; ++k) {
            std::array<std::int16_t, 3> v = vertexAt(bytes, headers[0], k);
            c.moves.push_back({0, k, {v[0], v[1], static_cast<std::int16_t>(v[2] + 256)}});
        }
        c.after = withMoves(bytes, headers, c.moves);
        out.push_back(std::move(c));
    }
    return out;
}

} // namespace vorn
