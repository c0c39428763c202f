/*
 * Appends the pieces of a shape file to one growing byte vector, each call returning the builder
 * so that calls chain in file order. Nothing is checked or patched afterwards: a piece's position
 * is the sum of the lengths before it, and counts are taken from the lists passed in. The two
 * ready-made shapes at the end are built this way, and tests rely on their exact offsets.
 */
#include "support/shape_builder.h"

namespace vorn {

// Each value keeps only its low 8 bits.
ShapeBuilder& ShapeBuilder::raw(std::initializer_list<int> values) {
    for (int v : values) bytes.push_back(static_cast<std::uint8_t>(v));
    return *this;
}

// The argument must not be this builder's own vector, because insert() does not allow a range from
// the vector it grows.
ShapeBuilder& ShapeBuilder::raw(const std::vector<std::uint8_t>& values) {
    bytes.insert(bytes.end(), values.begin(), values.end());
    return *this;
}

ShapeBuilder& ShapeBuilder::fill(std::size_t count, std::uint8_t value) {
    bytes.insert(bytes.end(), count, value);
    return *this;
}

ShapeBuilder& ShapeBuilder::u16(std::uint16_t value) {
    bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
    return *this;
}

ShapeBuilder& ShapeBuilder::marker() { return raw({0x2E, 0x50, 0x49, 0x43}); }

ShapeBuilder& ShapeBuilder::block(const std::vector<Vertex>& vertices, std::uint8_t first, std::uint8_t extra0,
                                  std::uint8_t extra1) {
    // Noted before anything is appended, so it is the position of the header's first byte; the
    // vertex list starts 7 bytes later.
    headers.push_back(bytes.size());
    raw({first, 0x82, 0x00});
    // The count field has 16 bits, so a list of 65536 vertices would be written as 0.
    u16(static_cast<std::uint16_t>(vertices.size()));
    raw({extra0, extra1});
    for (const Vertex& v : vertices)
        for (std::int16_t c : v) u16(static_cast<std::uint16_t>(c));
    return *this;
}

// The lengths include the opcode byte itself. An opcode not listed gets length 1 and so no filler,
// and no length may be below 1, or the subtraction at the end would wrap.
ShapeBuilder& ShapeBuilder::opcode(std::uint8_t op, std::uint8_t fillByte) {
    int length = 0;
    switch (op) {
    case 0xF6: case 0x12: length = 7; break;
    case 0x06: length = 21; break;
    case 0x0C: case 0x0E: case 0x10: length = 17; break;
    case 0x2E: case 0x50: case 0xBC: length = 8; break;
    case 0x40: length = 12; break;
    case 0x48: case 0x4D: case 0xD0: case 0xE0: length = 4; break;
    case 0x6C: length = 13; break;
    case 0x1E: length = 1; break;
    default: length = 1; break;
    }
    bytes.push_back(op);
    return fill(static_cast<std::size_t>(length - 1), fillByte);
}

// Four one-byte indices with the default filler give 2 + 11 + 1 + 4 = 18 bytes, with the count at
// offset 13. The count is a single byte, so at most 255 indices can be told apart.
ShapeBuilder& ShapeBuilder::polygonBackward(std::uint8_t tag, const std::vector<int>& indices, int width,
                                            std::size_t pad, std::uint8_t padByte) {
    raw({0xFC, tag});
    fill(pad, padByte);
    bytes.push_back(static_cast<std::uint8_t>(indices.size()));
    for (int i : indices) {
        if (width == 1) bytes.push_back(static_cast<std::uint8_t>(i));
        else u16(static_cast<std::uint16_t>(i));
    }
    return *this;
}

ShapeBuilder& ShapeBuilder::polygonCounted(std::uint8_t tag, const std::vector<int>& indices, int width,
                                           std::uint8_t padByte) {
    raw({0xFC, tag});
    fill(12, padByte);
    bytes.push_back(static_cast<std::uint8_t>(indices.size()));
    for (int i : indices) {
        if (width == 1) bytes.push_back(static_cast<std::uint8_t>(i));
        else u16(static_cast<std::uint16_t>(i));
    }
    return *this;
}

// The lengths before the roof add up to put its header at 208 and its list at 215;
// header_cases.cpp uses both list positions, so a record added or resized before the roof breaks
// it.
std::vector<std::uint8_t> makeSampleShape() {
    ShapeBuilder b;
    b.raw({'S', 'H', 'A', 'P', 'E', 0x01, 0x00, 0x00}).marker().fill(4, 0x00);
    // A small house: a cube of eight corners, then a roof of five. Every
    // polygon record ends where its list ends: at the next record (FC and a tag
    // that ends a record), or after 23 bytes when none follows within 60;
    // trailing 1E bytes are passed over. So every list decodes in both modes.
    b.block({{-100, 0, -100}, {100, 0, -100}, {100, 0, 100}, {-100, 0, 100},
             {-100, 150, -100}, {100, 150, -100}, {100, 150, 100}, {-100, 150, 100}},
            0x00, 0x1A, 0x00);
    b.opcode(0xF6).opcode(0x48);
    b.polygonBackward(0x41, {0, 1, 2, 3}, 1);
    b.polygonBackward(0x63, {4, 5, 6, 7}, 1);
    b.polygonBackward(0x64, {0, 1, 5, 4}, 2);
    b.polygonBackward(0x4C, {1, 2, 6, 5}, 1);
    b.polygonCounted(0x44, {2, 3, 7, 6});
    // Four two-byte indices make 2 + 12 + 1 + 8 = 23 bytes, the length used when no record follows
    // soon: the next FC is 85 bytes on.
    b.polygonCounted(0x61, {3, 0, 4, 7});
    b.opcode(0xE0);
    b.block({{-110, 150, -110}, {110, 150, -110}, {110, 150, 110}, {-110, 150, 110}, {0, 260, 0}}, 0x1E, 0x05, 0x00);
    // The roof: four triangles and the eaves.
    b.opcode(0x2E).opcode(0x6C, 0x01);
    // Indices run on across the blocks, so the roof's own vertices are 8 to 12 and 12 is the top.
    b.polygonBackward(0x41, {8, 9, 12}, 1);
    b.polygonBackward(0x41, {9, 10, 12}, 1);
    // Read two bytes wide, 0A 0B would be index 2826.
    b.polygonCounted(0x6C, {10, 11, 12}, 1);  // one byte wide: read two bytes wide, too large
    // The record has 21 bytes; the two 1E bytes fill the gap up to the next FC.
    b.polygonCounted(0xED, {11, 8, 12}).raw({0x1E, 0x1E});
    b.polygonCounted(0xFE, {8, 9, 10, 11});
    b.opcode(0xD0);
    return b.bytes;
}

std::vector<std::uint8_t> ship() {
    ShapeBuilder b;
    // The F6 record takes bytes 23 to 29, which puts the second header at 30.
    b.marker().block({{1, 2, 3}, {-4, 5, -6}}).opcode(0xF6).block({{7, 8, 9}}, 0x1E).opcode(0x48);
    return b.bytes;
}

} // namespace vorn
