#include "extract/polygon.h"

#include <array>
#include <climits>

#include "core/helpers.h"

namespace vorn {

namespace {

// Tags whose index list is counted (a count byte at r + 14) in the counted mode.
constexpr std::array<bool, 256> makeCountedTags() {
    std::array<bool, 256> t{};
    for (int tag : {0x44, 0x61, 0x6C, 0x73, 0xED, 0xEE, 0xFD, 0xFE}) t[static_cast<std::size_t>(tag)] = true;
    return t;
}
constexpr std::array<bool, 256> kCountedTag = makeCountedTags();

constexpr std::int32_t kCountOffset = 14;

face_slot& slotOf(Run& run, std::int32_t j, std::int32_t slot) {
    auto& slots = run.face_index[static_cast<std::size_t>(j)];
    if (slots.size() <= static_cast<std::size_t>(slot)) slots.resize(static_cast<std::size_t>(slot) + 1);
    return slots[static_cast<std::size_t>(slot)];
}

// The counted layout: n = byte at r + 14, then n two-byte indices, or n
// one-byte indices when a two-byte one exceeds the vertex count or the
// two-byte list does not fit inside the image. The list is printed unless
// the block text is dropped; so are backwardRow's.
template <BlockText kText>
std::int32_t countedForm(Run& run, face_slot& s, std::int32_t r, std::int32_t vertexCount, std::int32_t base) {
    const std::uint8_t* b = imageBytes(run);
    const std::int64_t size = run.size;
    const std::int64_t c = std::int64_t{r} + kCountOffset;
    if (c < size) {
        std::int32_t n = b[c];
        s.first = static_cast<std::int32_t>(c + 1);
        s.width = 2;
        bool fits = size - (c + 1) >= 2 * std::int64_t{n};
        for (std::int32_t k = 0; fits && s.width == 2 && k < n; ++k)
            if (slotEntry(run, s, base, k) > vertexCount) s.width = 1;
        if (!fits) s.width = 1;
        if (s.width == 2 || size - (c + 1) >= n) s.count = static_cast<std::uint16_t>(n);
        for (std::int32_t k = 0; k < s.count; ++k) {
            if (slotEntry(run, s, base, k) < 0) {
                s.count = 0;
                break;
            }
        }
    }
    if constexpr (kText == BlockText::printed) {
        Sink& out = run.out;
        out.put('(');
        out.num(s.count);
        out.put(' ');
        for (std::int32_t k = 0; k < s.count; ++k) {
            out.put(',');
            out.num(slotEntry(run, s, base, k));
        }
        out.put(")   ");
    }
    // The count byte's position; a record in the last bytes of a 2 GiB image
    // would pass the largest position, so the result stops there.
    return c < INT32_MAX ? static_cast<std::int32_t>(c) : INT32_MAX;
}

// One backward layout: the count byte at e - n*w holds n, and n indices of w
// bytes follow it up to e. Returns the count byte's position, or -1.
template <BlockText kText>
std::int32_t backwardRow(Run& run, face_slot& s, std::int64_t e, std::int32_t n, std::int32_t w,
                         std::int32_t vertexCount, std::int32_t base) {
    const std::uint8_t* b = imageBytes(run);
    const std::int64_t c = e - std::int64_t{n} * w;
    if (c < 0 || b[c] != n) return -1;

    s.first = static_cast<std::int32_t>(c + 1);
    s.width = static_cast<std::uint8_t>(w);
    s.count = static_cast<std::uint16_t>(n);
    bool larger = false, minus = false;
    for (std::int32_t k = 0; k < n; ++k) {
        std::int32_t v = slotEntry(run, s, base, k);
        larger = larger || v > vertexCount;
        minus = minus || v < 0;
    }
    if (larger || minus) s.count = 0;
    if constexpr (kText == BlockText::dropped) return static_cast<std::int32_t>(c);

    Sink& out = run.out;
    out.put(w == 1 ? "(1," : "(2,");
    out.hex(b[c]);
    out.put(") ");
    if (larger) {
        out.put("Wrong vp parsing, larger than ");
        out.num(vertexCount);
        out.put('\n');
    }
    if (minus) out.put("Wrong vp parsing, minus value\n");
    out.put('(');
    for (std::int32_t k = 0; k < n; ++k) {
        if (k) out.put(',');
        out.num(slotEntry(run, s, base, k));
    }
    out.put(n == 3 && w == 1 ? ") " : ")  ");
    return static_cast<std::int32_t>(c);
}

} // namespace

template <BlockText kText>
std::int32_t findPN(Run& run, std::int32_t r, std::int32_t last, std::int32_t j, ExtractMode mode) {
    const std::uint8_t* b = imageBytes(run);
    const std::int32_t tag = b[r + 1];
    const std::int32_t slot = run.face_count[static_cast<std::size_t>(j)];
    const std::int32_t vertexCount = run.size_cod[static_cast<std::size_t>(j)];
    auto is1E = [&](std::int64_t q) { return q >= 0 && q < run.size && b[q] == 0x1E; };

    // Up to three trailing 0x1E bytes are passed over.
    std::int64_t e = last;
    if (is1E(e) && is1E(e - 1) && is1E(e - 2)) e -= 3;
    else if (is1E(e) && is1E(e - 1)) e -= 2;
    else if (is1E(e)) e -= 1;

    face_slot& s = slotOf(run, j, slot);
    s = face_slot{};
    s.tag = static_cast<std::uint8_t>(tag);
    std::int32_t base = sumvex(run, j);

    if (mode == ExtractMode::counted && kCountedTag[static_cast<std::size_t>(tag)])
        return countedForm<kText>(run, s, r, vertexCount, base);

    // Rows 1 and 2 are tested on their own; rows 3 to 8 stop at the first match.
    // Each match prints its list and overwrites the slot.
    std::int32_t result = -1;
    if (std::int32_t c = backwardRow<kText>(run, s, e, 3, 1, vertexCount, base); c >= 0) result = c;
    if (std::int32_t c = backwardRow<kText>(run, s, e, 3, 2, vertexCount, base); c >= 0) result = c;
    static constexpr std::int32_t kChain[6][2] = {{4, 1}, {4, 2}, {5, 1}, {5, 2}, {6, 1}, {6, 2}};
    for (const auto& row : kChain) {
        if (std::int32_t c = backwardRow<kText>(run, s, e, row[0], row[1], vertexCount, base); c >= 0) {
            result = c;
            break;
        }
    }
    return result;
}

template std::int32_t findPN<BlockText::printed>(Run&, std::int32_t, std::int32_t, std::int32_t, ExtractMode);
template std::int32_t findPN<BlockText::dropped>(Run&, std::int32_t, std::int32_t, std::int32_t, ExtractMode);

} // namespace vorn
