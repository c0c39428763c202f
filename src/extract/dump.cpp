#include "extract/dump.h"

#include <array>
#include <bit>
#include <cstring>
#include <string_view>

#include "driver/helpers.h"
#include "extract/polygon.h"

namespace {

// Record kinds by first byte: an opcode record's fixed length (with its
// label), a polygon record's tag labels, and the successor tags that end a
// polygon record. Every record start is answered from these tables.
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
constexpr std::array<Opcode, 256> kOpcodes = makeOpcodes();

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
constexpr std::array<std::string_view, 256> kTagLabels = makeTagLabels();

// Bytes that end a run of unrecognised bytes: 0xFC and the opcodes.
constexpr std::array<bool, 256> makeRunStops() {
    std::array<bool, 256> t{};
    t[0xFC] = true;
    for (std::size_t v = 0; v < 256; ++v) t[v] = t[v] || kOpcodes[v].length != 0;
    return t;
}
constexpr std::array<bool, 256> kRunStop = makeRunStops();

// A byte's dump form (three characters) and, in the fourth byte, whether it
// ends a run: one four-byte load answers both while a run is printed.
constexpr int kStopShift = std::endian::native == std::endian::little ? 24 : 0;
constexpr std::array<std::uint32_t, 256> makeRunText() {
    std::array<std::uint32_t, 256> t = kHexTable;
    for (std::size_t v = 0; v < 256; ++v) {
        t[v] &= ~(std::uint32_t{0xFF} << kStopShift);
        if (kRunStop[v]) t[v] |= std::uint32_t{1} << kStopShift;
    }
    return t;
}
constexpr std::array<std::uint32_t, 256> kRunText = makeRunText();

// Every opcode label has the form "[XX]: ".
constexpr std::size_t kLabelSize = 6;
static_assert([] {
    for (const Opcode& op : kOpcodes)
        if (op.length != 0 && op.label.size() != kLabelSize) return false;
    return true;
}());

// Printing works in groups of eight bytes: each byte's text is one four-byte
// copy from a table, its fourth byte overwritten by the next or left past the
// end of what is kept. A group reads eight image bytes and writes 25 bytes.
constexpr std::int64_t kLongestGroups = 24;  // the longest record, 21, in whole groups
constexpr std::size_t kOpcodeRoom = kLabelSize + 3 * kLongestGroups + 2;
constexpr std::int64_t kRunChunk = 256;  // run bytes per room() request
constexpr std::size_t kRunRoom = 3 * (kRunChunk + 1) + 25;

void printGroup(char* text, const std::uint8_t* at) {
    for (int i = 0; i < 8; ++i) std::memcpy(text + 3 * i, &kHexTable[at[i]], 4);
}

// Writes the text of the eight bytes at `at` (25 bytes at text) and returns
// how many of them come before the first that ends a run (0..8).
std::int64_t runGroup(char* text, const std::uint8_t* at) {
    std::uint32_t ends = 1u << 8;
    for (int i = 0; i < 8; ++i) {
        std::uint32_t entry = kRunText[at[i]];
        std::memcpy(text + 3 * i, &entry, 4);
        // The fourth byte is 0 or 1.
        ends += (std::endian::native == std::endian::little ? entry >> 24 : entry & 0xFF) << i;
    }
    return std::countr_zero(ends);
}

// The same near the end of the image, reading only the `limit` bytes.
std::int64_t runTail(char* text, const std::uint8_t* at, std::int64_t limit) {
    std::int64_t took = 0;
    for (; took < limit && !kRunStop[at[took]]; ++took) std::memcpy(text + 3 * took, &kHexTable[at[took]], 4);
    return took;
}

constexpr std::array<bool, 256> makeSuccessors() {
    std::array<bool, 256> t{};
    for (int tag : {0x41, 0x61, 0x63, 0x44, 0x64, 0xEE, 0xED, 0x6C, 0x4C}) t[static_cast<std::size_t>(tag)] = true;
    return t;
}
constexpr std::array<bool, 256> kSuccessor = makeSuccessors();

constexpr std::int32_t kLookAhead = 60;
constexpr std::int32_t kDefaultPolygonLength = 23;

} // namespace

std::int32_t lookingFC(const Run& run, std::int32_t p) {
    const std::uint8_t* b = imageBytes(run);
    // Both bytes of the pair must lie inside the image: p + d + 1 <= size - 1.
    std::int64_t limit = std::int64_t{run.size} - 2 - p;
    std::int64_t dmax = limit < kLookAhead ? limit : kLookAhead;
    for (std::int64_t d = 1; d <= dmax; ++d) {
        if (b[p + d] == 0xFC && kSuccessor[b[p + d + 1]]) return static_cast<std::int32_t>(d);
    }
    return -1;
}

namespace {

// A polygon record starts at p: 0xFC and a tag with a label, both in the image.
bool polygonAt(const std::uint8_t* b, std::int64_t size, std::int64_t p) {
    return b[p] == 0xFC && size - p >= 2 && !kTagLabels[b[p + 1]].empty();
}

// The polygon record at p of block j: its label, the list findPN decodes and
// prints, its bytes and a line end, straight through the sink. Returns the
// position after the record.
std::int64_t polygonRecord(Run& run, std::int32_t j, std::int64_t p, ExtractMode mode) {
    Sink& out = run.out;
    const std::uint8_t* b = imageBytes(run);
    const std::int64_t size = run.size;
    out.put(kTagLabels[b[p + 1]]);
    auto pos = static_cast<std::int32_t>(p);
    std::int64_t length = lookingFC(run, pos);
    if (length < 0) length = size - p < kDefaultPolygonLength ? size - p : kDefaultPolygonLength;
    findPN(run, pos, static_cast<std::int32_t>(p + length - 1), j, mode);
    out.hexRun(b + p, static_cast<std::size_t>(length));
    out.put('\n');
    ++run.face_count[static_cast<std::size_t>(j)];
    return p + length;
}

// The opcode record `op` at p: its label, its bytes and a line end. A record cut
// short by the end of the image prints what there is. Returns the position
// after the record.
std::int64_t opcodeRecord(SinkRoom& room, const Opcode& op, const std::uint8_t* b, std::int64_t size,
                          std::int64_t p) {
    std::int64_t length = size - p < op.length ? size - p : op.length;
    char* text = room.need(kOpcodeRoom);
    std::memcpy(text, op.label.data(), kLabelSize);
    text += kLabelSize;
    if (size - p >= kLongestGroups) {
        for (std::int64_t g = 0; g < length; g += 8) printGroup(text + 3 * g, b + p + g);
        text += 3 * length;
    } else {
        text = hexText(text, b + p, static_cast<std::size_t>(length));
    }
    *text++ = '\n';
    room.wrote(text);
    return p + length;
}

// Unrecognised bytes from p stand inline: the byte at p and every byte after
// it up to the first that ends a run, or to the bound, printed as they are
// scanned, one pass over the bytes, kRunChunk bytes per room request.
// Returns the position after the run.
std::int64_t unknownRun(SinkRoom& room, const std::uint8_t* b, std::int64_t size, std::int64_t p,
                        std::int64_t bound) {
    std::int64_t q = p;
    char* text = hexText(room.need(kRunRoom), b + q++, 1);
    std::int64_t stop = bound - q < kRunChunk ? bound : q + kRunChunk;
    bool ended = false;  // a byte that ends the run, or the bound, was met
    while (!ended) {
        // Whole groups while eight bytes lie before the request's end.
        while (!ended && stop - q >= 8) {
            std::int64_t took = runGroup(text, b + q);
            q += took;
            text += 3 * took;
            ended = took < 8;
        }
        if (ended) break;
        std::int64_t limit = stop - q;
        std::int64_t took = size - q >= 8 ? runGroup(text, b + q) : runTail(text, b + q, limit);
        took = took < limit ? took : limit;
        q += took;
        text += 3 * took;
        ended = took < limit || q == bound;
        if (!ended) {
            room.wrote(text);
            text = room.need(kRunRoom);
            stop = bound - q < kRunChunk ? bound : q + kRunChunk;
        }
    }
    room.wrote(text);
    return q;
}

} // namespace

void dumpBlock(Run& run, std::int32_t j, ExtractMode mode) {
    Sink& out = run.out;
    const std::uint8_t* b = imageBytes(run);
    const std::int64_t size = run.size;
    auto row = static_cast<std::size_t>(j);

    out.put('[');
    out.num(j);
    out.put("]-----------------------------------\n");
    run.face_count[row] = 0;

    // The stream ends 6 bytes before the next block's first vertex (at its 0x82
    // byte); the last block's stream runs to the end of the image.
    std::int64_t bound = j + 1 < run.count_cod ? std::int64_t{run.start_cod[row + 1]} - 6 : size;
    std::int64_t p = run.end_cod[row];
    // Opcode records and runs go into one reservation of the sink's room; a
    // polygon record closes it, as its text goes through the sink itself.
    SinkRoom room(out);
    while (p < bound) {
        // Each byte is recognised as the start of a polygon record, of an
        // opcode record, or of a run of unrecognised bytes.
        const Opcode& op = kOpcodes[b[p]];
        if (polygonAt(b, size, p)) {
            room.close();
            p = polygonRecord(run, j, p, mode);
        } else if (op.length != 0) {
            p = opcodeRecord(room, op, b, size, p);
        } else {
            p = unknownRun(room, b, size, p, bound);
        }
    }
    room.close();
    out.put('\n');
}
