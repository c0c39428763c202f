#include "mesh/fixtures.h"

#include <algorithm>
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

namespace {

// One box of the village: its corners, floor first, as block `index` places it.
std::vector<Vertex> villageBox(int index) {
    int x0 = (index % 4) * 400 - 700, z0 = (index / 4) * 400 - 500;
    int w = 200 + (index * 37) % 100, h = 150 + (index * 53) % 200, d = 220;
    std::vector<Vertex> v;
    for (int y : {0, h})
        for (auto [x, z] : {std::pair{x0, z0}, {x0 + w, z0}, {x0 + w, z0 + d}, {x0, z0 + d}})
            v.push_back({coordinate(x), coordinate(y), coordinate(z)});
    return v;
}

// The first position of `pattern` in `bytes`.
std::size_t headerAt(const std::vector<std::uint8_t>& bytes, const std::vector<std::uint8_t>& pattern) {
    return static_cast<std::size_t>(std::search(bytes.begin(), bytes.end(), pattern.begin(), pattern.end()) -
                                    bytes.begin());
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

std::vector<std::uint8_t> makeVillageShape(std::vector<std::size_t>* headers) {
    ShapeBuilder b;
    b.raw({'S', 'H', 'A', 'P', 'E', 0x01, 0x00, 0x00}).marker().fill(4, 0x00);
    for (int j = 0; j < 12; ++j) {
        b.block(villageBox(j), 0x00, 0x1A, 0x00);
        b.opcode(0xF6);
        // Polygon lists number the vertices over the whole file.
        int o = 8 * j;
        for (const std::vector<int>& face : std::vector<std::vector<int>>{
                 {0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}}) {
            std::vector<int> at;
            for (int k : face) at.push_back(o + k);
            b.polygonCounted(0x44, at);
        }
        b.opcode(0xE0);
    }
    if (headers != nullptr) *headers = b.headers;
    return b.bytes;
}

std::vector<NamedFixture> readerFixtures() {
    return {{"house.sh", makeSampleShape()},
            {"grid.sh", makeGridShape(255, 257)},
            {"odd.sh", makeOddShape()},
            {"village.sh", makeVillageShape()}};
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
        // Block 3 of the village scrambled (its order turned by one), block 7
        // with one corner raised.
        std::vector<std::size_t> headers;
        std::vector<std::uint8_t> bytes = makeVillageShape(&headers);
        Comparison c{"village.sh", "village-scrambled.sh", {}, {}};
        std::vector<Vertex> box = villageBox(3);
        for (int k = 0; k < 8; ++k) {
            const Vertex& to = box[static_cast<std::size_t>((k + 1) % 8)];
            c.moves.push_back({3, k, {to[0], to[1], to[2]}});
        }
        Vertex corner = villageBox(7)[6];
        c.moves.push_back({7, 6, {corner[0], static_cast<std::int16_t>(corner[1] + 120), corner[2]}});
        c.after = withMoves(bytes, headers, c.moves);
        out.push_back(std::move(c));
    }
    {
        // Every 997th vertex of the largest grid lifted by 250.
        std::vector<std::uint8_t> bytes = makeGridShape(255, 257);
        std::vector<std::size_t> headers = {headerAt(bytes, {0x00, 0x82, 0x00, 0xFF, 0xFF, 0x1A, 0x00})};
        Comparison c{"grid.sh", "grid-edited.sh", {}, {}};
        for (int k = 0; k < 65535; k += 997) {
            std::size_t at = headers[0] + 7 + 6 * static_cast<std::size_t>(k);
            auto get = [&](std::size_t i) {
                return static_cast<std::int16_t>(bytes[at + 2 * i] | bytes[at + 2 * i + 1] << 8);
            };
            c.moves.push_back({0, k, {get(0), get(1), coordinate(get(2) + 250)}});
        }
        c.after = withMoves(bytes, headers, c.moves);
        out.push_back(std::move(c));
    }
    return out;
}
