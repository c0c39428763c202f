// The command stream's record kinds by first byte: an opcode record's fixed
// length (with its label), a polygon record's tag labels, and the bytes that
// end a run of unrecognised bytes. Every record start is answered from these.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

namespace vorn {

struct Opcode {
    std::uint8_t length = 0;  // 0: no opcode
    std::string_view label;
};

constexpr std::array<Opcode, 256> makeOpcodes() {
    std::array<Opcode, 256> t{};
    t[0xF6] = {7, "[F6]: "};
    t[0x06] = {21, "[06]: "};
    t[0x0C] = {17, "[0C]: "};
    t[0x0E] = {17, "[0E]: "};
    t[0x10] = {17, "[10]: "};
    t[0x12] = {7, "[12]: "};
    t[0x2E] = {8, "[2E]: "};
    t[0x40] = {12, "[40]: "};
    t[0x48] = {4, "[48]: "};
    t[0x4D] = {4, "[4D]: "};
    t[0x50] = {8, "[50]: "};
    t[0x6C] = {13, "[6C]: "};
    t[0xBC] = {8, "[BC]: "};
    t[0xD0] = {4, "[D0]: "};
    t[0xE0] = {4, "[E0]: "};
    t[0x1E] = {1, "[1E]: "};
    return t;
}
inline constexpr std::array<Opcode, 256> kOpcodes = makeOpcodes();

// Every opcode label has the form "[XX]: ".
inline constexpr std::size_t kLabelSize = 6;
// The longest opcode record.
inline constexpr std::int64_t kLongestRecord = 21;
static_assert([] {
    for (const Opcode& op : kOpcodes)
        if (op.length > kLongestRecord || (op.length != 0 && op.label.size() != kLabelSize)) return false;
    return true;
}());

constexpr std::array<std::string_view, 256> makeTagLabels() {
    std::array<std::string_view, 256> t{};
    t[0x41] = "\n[FC 41]: ";
    t[0x61] = "\n[FC 61]: ";
    t[0x63] = "\n[FC 63]: ";
    t[0x44] = "\n[FC 44]: ";
    t[0x64] = "\n[FC 64]: ";
    t[0xEE] = "\n[FC EE]: ";
    t[0xED] = "\n[FC ED]: ";
    t[0x6C] = "\n[FC 6C]: ";
    t[0x4C] = "\n[FC 4C]: ";
    t[0xFE] = "\n[FC FE]: ";
    t[0x73] = "\n[FC 73]: ";
    t[0xFD] = "\n[FC FD]: ";
    return t;
}
inline constexpr std::array<std::string_view, 256> kTagLabels = makeTagLabels();

// Bytes that end a run of unrecognised bytes: 0xFC and the opcodes.
constexpr std::array<bool, 256> makeRunStops() {
    std::array<bool, 256> t{};
    t[0xFC] = true;
    for (std::size_t v = 0; v < 256; ++v) t[v] = t[v] || kOpcodes[v].length != 0;
    return t;
}
inline constexpr std::array<bool, 256> kRunStop = makeRunStops();

// A polygon record starts at p: 0xFC and a tag with a label, both in the image.
inline bool polygonAt(const std::uint8_t* b, std::int64_t size, std::int64_t p) {
    return b[p] == 0xFC && size - p >= 2 && !kTagLabels[b[p + 1]].empty();
}

} // namespace vorn
