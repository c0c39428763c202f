// Helpers for extraction tests: run the tool on a shape file built in code and
// cut its console text into the parts a test compares (block lines, dumps,
// slot lines).
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "support/scratch.h"
#include "support/shape_builder.h"

namespace vorn {

using Bytes = std::vector<std::uint8_t>;

inline Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}
inline Bytes fill(std::size_t n, std::uint8_t value = 0) { return Bytes(n, value); }
inline std::string rep(const std::string& text, int n) {
    std::string all;
    for (int i = 0; i < n; ++i) all += text;
    return all;
}

// Writes `bytes` as ship.sh in the current (scratch) directory and runs
// `vorn <op> ship.sh`.
inline Outcome extractShape(const std::vector<std::uint8_t>& bytes, const std::string& op = "e") {
    writeBytes("ship.sh", bytes);
    return runVorn({op, "ship.sh"});
}

inline std::string dumpHeader(int block) {
    std::string header = "[";
    header += std::to_string(block);
    header += "]-----------------------------------\n";
    return header;
}

// The block lines: everything before block 0's dump header.
inline std::string blockLines(const std::string& console) {
    return console.substr(0, console.find(dumpHeader(0)));
}

// Block j's dump: from its dump header up to the next dump header or the
// first slot line.
inline std::string dumpOf(const std::string& console, int block) {
    std::size_t from = console.find(dumpHeader(block));
    if (from == std::string::npos) return "";
    std::size_t to = console.find(dumpHeader(block + 1), from);
    if (to == std::string::npos) to = console.find("====:", from);
    return console.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

// The slot lines: everything from the first slot line on.
inline std::string slotLines(const std::string& console) {
    std::size_t from = console.find("====:");
    return from == std::string::npos ? "" : console.substr(from);
}

// The lines `====:j,m:0,0` for slots from..to-1 of block j.
inline std::string emptySlotLines(int block, int from, int to) {
    std::string text;
    for (int m = from; m < to; ++m)
        text += "====:" + std::to_string(block) + "," + std::to_string(m) + ":0,0\n";
    return text;
}

// A shape of one block: the marker at 0, the header at 4 with one vertex
// (0,0,0) from 11 to 17, then `stream` as the block's command stream, which
// runs to the end of the image.
inline std::vector<std::uint8_t> oneBlock(const std::vector<std::uint8_t>& stream) {
    ShapeBuilder b;
    b.marker().block({{0, 0, 0}}).raw(stream);
    return b.bytes;
}

// Console and dump text of a one-block shape.
inline std::string oneBlockDump(const std::vector<std::uint8_t>& stream, const std::string& op = "e") {
    return dumpOf(extractShape(oneBlock(stream), op).console, 0);
}

} // namespace vorn
