// Vertex numbers held in the narrowest width that holds them: 1, 2 or 4 bytes
// each. A polygon list of a block of at most 256 vertices, or an OBJ file of
// at most 256 vertices, takes a byte per number, so the lists of a large
// work set fit in a quarter of the memory of 32-bit numbers.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

namespace vorn {

// The width, in bytes, that holds every number up to `largest`.
inline unsigned packedWidth(std::uint32_t largest) { return largest <= 0xFF ? 1 : largest <= 0xFFFF ? 2 : 4; }

inline std::uint32_t readPacked(const std::uint8_t* at, unsigned width) {
    if (width == 1) return *at;
    if (width == 2) {
        std::uint16_t v = 0;
        std::memcpy(&v, at, 2);
        return v;
    }
    std::uint32_t v = 0;
    std::memcpy(&v, at, 4);
    return v;
}

// v, which packedWidth(v) <= width holds, in `width` bytes at `at`.
inline void writePacked(std::uint8_t* at, unsigned width, std::uint32_t v) {
    if (width == 1) {
        *at = static_cast<std::uint8_t>(v);
    } else if (width == 2) {
        auto h = static_cast<std::uint16_t>(v);
        std::memcpy(at, &h, 2);
    } else {
        std::memcpy(at, &v, 4);
    }
}

// A run of numbers inside a PackedIndices, read by position; it stays valid
// while its store is not added to.
struct PackedSpan {
    const std::uint8_t* data = nullptr;
    std::size_t count = 0;
    unsigned width = 1;
    std::size_t size() const { return count; }
    std::uint32_t operator[](std::size_t i) const { return readPacked(data + i * width, width); }
};

// Numbers one after another, all in one width. A number too wide for it
// widens the whole store once (at most twice in all), so each number is
// copied a bounded number of times.
struct PackedIndices {
    std::vector<std::uint8_t> bytes;
    unsigned width = 1;

    std::size_t size() const { return bytes.size() / width; }
    std::uint32_t operator[](std::size_t i) const { return readPacked(bytes.data() + i * width, width); }
    PackedSpan span(std::size_t first, std::size_t n) const { return {bytes.data() + first * width, n, width}; }

    // Room for n numbers at the present width; before the first number, the
    // width of numbers up to `largest`.
    void reserve(std::size_t n) { bytes.reserve(n * width); }
    void reserve(std::size_t n, std::uint32_t largest) {
        if (bytes.empty()) width = packedWidth(largest);
        reserve(n);
    }

    void push_back(std::uint32_t v) {
        if (unsigned w = packedWidth(v); w > width) widen(w);
        if (width == 1) {  // the common width, without the general resize
            bytes.push_back(static_cast<std::uint8_t>(v));
            return;
        }
        std::size_t at = bytes.size();
        bytes.resize(at + width);
        writePacked(bytes.data() + at, width, v);
    }

    void widen(unsigned w) {
        const std::size_t n = size();
        std::vector<std::uint8_t> wider;
        // The room reserved stays reserved, in numbers.
        wider.reserve(bytes.capacity() / width * w);
        wider.resize(n * w);
        for (std::size_t i = 0; i < n; ++i) writePacked(wider.data() + i * w, w, (*this)[i]);
        bytes.swap(wider);
        width = w;
    }
};

} // namespace vorn
