// Builds shape files byte by byte for tests, samples and benchmarks.
#pragma once
#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace vorn {

using Vertex = std::array<std::int16_t, 3>;

struct ShapeBuilder {
    std::vector<std::uint8_t> bytes;
    std::vector<std::size_t> headers;  // header position of every block() call

    std::size_t size() const { return bytes.size(); }

    ShapeBuilder& raw(std::initializer_list<int> values);
    ShapeBuilder& raw(const std::vector<std::uint8_t>& values);
    ShapeBuilder& fill(std::size_t count, std::uint8_t value);
    ShapeBuilder& u16(std::uint16_t value);  // low byte first
    // 2E 50 49 43
    ShapeBuilder& marker();
    // Block header (first byte, 82, 00, count low, count high, two further
    // bytes) and the vertex list.
    ShapeBuilder& block(const std::vector<Vertex>& vertices, std::uint8_t first = 0x00, std::uint8_t extra0 = 0x00,
                        std::uint8_t extra1 = 0x00);
    // An opcode record of its fixed length: the opcode and `fillByte` after it.
    ShapeBuilder& opcode(std::uint8_t op, std::uint8_t fillByte = 0x00);
    // Polygon record in the backward layout: FC tag, `pad` filler bytes, the
    // count byte, then the indices (one or two bytes wide) ending the record.
    ShapeBuilder& polygonBackward(std::uint8_t tag, const std::vector<int>& indices, int width, std::size_t pad = 11,
                                  std::uint8_t padByte = 0x00);
    // Polygon record in the counted layout: FC tag, 12 filler bytes, the count
    // byte at offset 14, then two-byte (or one-byte) indices.
    ShapeBuilder& polygonCounted(std::uint8_t tag, const std::vector<int>& indices, int width = 2,
                                 std::uint8_t padByte = 0x00);
};

// The sample model shipped with the project.
std::vector<std::uint8_t> makeSampleShape();

// The small shape of the whole-run tests: block 0 with its header at 4 and
// the vertices (1,2,3) (-4,5,-6) from 11; block 1 (header byte 1E) with its
// header at 30 and the vertex (7,8,9) at 37.
std::vector<std::uint8_t> ship();

} // namespace vorn
