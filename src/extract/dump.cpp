#include "extract/dump.h"

#include <array>
#include <bit>
#include <cstring>
#include <string_view>

#include "core/helpers.h"
#include "extract/polygon.h"
#include "extract/stream/records.h"
#include "extract/stream/stream.h"

namespace vorn {

namespace {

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

// The polygon record at p of block j: its label, the list findPN decodes and
// prints, its bytes and a line end, straight through the sink (with the text
// dropped, the list decoded alone). Returns the position after the record.
template <BlockText kText>
std::int64_t polygonRecord(Run& run, std::int32_t j, std::int64_t p, ExtractMode mode) {
    Sink& out = run.out;
    const std::uint8_t* b = imageBytes(run);
    const std::int64_t size = run.size;
    constexpr bool kPrinted = kText == BlockText::printed;
    if constexpr (kPrinted) out.put(kTagLabels[b[p + 1]]);
    auto pos = static_cast<std::int32_t>(p);
    std::int64_t length = lookingFC(run, pos);
    if (length < 0) length = size - p < kDefaultPolygonLength ? size - p : kDefaultPolygonLength;
    findPN<kText>(run, pos, static_cast<std::int32_t>(p + length - 1), j, mode);
    if constexpr (kPrinted) {
        out.hexRun(b + p, static_cast<std::size_t>(length));
        out.put('\n');
    }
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

// unknownRun's end alone: the first byte after p that ends a run, or the bound.
std::int64_t unknownRunEnd(const std::uint8_t* b, std::int64_t p, std::int64_t bound) {
    std::int64_t q = p + 1;
    while (q < bound && !kRunStop[b[q]]) ++q;
    return q;
}

// The records of block j's stream, printed or, with the text dropped, only
// walked: either way the same records are met at the same positions, and
// the polygon records fill the same face slots.
template <BlockText kText>
void blockRecords(Run& run, std::int32_t j, ExtractMode mode) {
    constexpr bool kPrinted = kText == BlockText::printed;
    const std::uint8_t* b = imageBytes(run);
    const std::int64_t size = run.size;
    auto row = static_cast<std::size_t>(j);
    run.face_count[row] = 0;

    // The stream ends 6 bytes before the next block's first vertex (at its 0x82
    // byte); the last block's stream runs to the end of the image.
    std::int64_t bound = j + 1 < run.count_cod ? std::int64_t{run.start_cod[row + 1]} - 6 : size;
    std::int64_t p = run.end_cod[row];
    // Opcode records and runs go into one reservation of the sink's room; a
    // polygon record closes it, as its text goes through the sink itself.
    SinkRoom room(run.out);
    while (p < bound) {
        // Each byte is recognised as the start of a polygon record, of an
        // opcode record, or of a run of unrecognised bytes.
        const Opcode& op = kOpcodes[b[p]];
        if (polygonAt(b, size, p)) {
            room.close();
            p = polygonRecord<kText>(run, j, p, mode);
        } else if (run.hex_unit != HexUnit::scalar && size - p >= kStreamReach) {
            // The bulk of the stream, in vector registers, up to the next
            // polygon record or the last kStreamReach bytes of the image.
            p = streamTextWith(run.hex_unit, kPrinted ? &room : nullptr, b, size, p, bound);
        } else if (op.length != 0) {
            p = kPrinted ? opcodeRecord(room, op, b, size, p) : p + (size - p < op.length ? size - p : op.length);
        } else {
            p = kPrinted ? unknownRun(room, b, size, p, bound) : unknownRunEnd(b, p, bound);
        }
    }
    room.close();
}

} // namespace

void dumpBlock(Run& run, std::int32_t j, ExtractMode mode, BlockText text) {
    if (text == BlockText::dropped) {
        blockRecords<BlockText::dropped>(run, j, mode);
        return;
    }
    Sink& out = run.out;
    out.put('[');
    out.num(j);
    out.put("]-----------------------------------\n");
    blockRecords<BlockText::printed>(run, j, mode);
    out.put('\n');
}

} // namespace vorn
