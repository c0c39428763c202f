#include "rebuild/headers.h"

#include <algorithm>
#include <cstring>

#include "core/format.h"
#include "core/scan.h"
#include "rebuild/order.h"
#include "workfile/text.h"

namespace vorn {

namespace {

constexpr std::int64_t kChunk = 64;  // bytes compared at a time between two changes

// The lowest p in [from, to) where a and b differ, or `to`.
std::int64_t firstChanged(const std::uint8_t* a, const std::uint8_t* b, std::int64_t from, std::int64_t to) {
    while (to - from >= kChunk && std::memcmp(a + from, b + from, kChunk) == 0) from += kChunk;
    while (from < to && a[from] == b[from]) ++from;
    return from;
}

// The highest p in [from, to) where a and b differ, or -1.
std::int64_t lastChanged(const std::uint8_t* a, const std::uint8_t* b, std::int64_t from, std::int64_t to) {
    while (to - from >= kChunk && std::memcmp(a + to - kChunk, b + to - kChunk, kChunk) == 0) to -= kChunk;
    while (to > from && a[to - 1] == b[to - 1]) --to;
    return to > from ? to - 1 : -1;
}

// A block found in one image and not in the other.
struct HeaderChange {
    std::int64_t start = 0;
    std::int32_t count = 0;
    bool made = false;  // found in the new image only
};

// The entries' vertex lists in the order of their starts (rebuild/order.h).
StartOrder entryOrder(const Rebuild& rb) {
    auto endOf = [&](std::size_t e) {
        const VexTarget& t = rb.entries[e].target;
        return t.start + 6 * std::int64_t{t.count};
    };
    return startOrder(rb.entries.size(), [&](std::size_t e) { return rb.entries[e].target.start; }, endOf);
}

// The place in the order after the last entry that starts at or before p.
std::size_t placeAfter(const Rebuild& rb, const StartOrder& order, std::int64_t p) {
    return placeBefore(order, [&](std::size_t e) { return rb.entries[e].target.start; }, p + 1);
}

// The entry whose line wrote the changed byte p: the one the merge recorded
// where files share bytes, else the one file that covers p.
const VexEntry* writerOf(const Rebuild& rb, const StartOrder& order, std::int64_t p) {
    std::int64_t k = p - rb.sharedFrom;
    if (k >= 0 && k < static_cast<std::int64_t>(rb.setter.size()) && rb.setter[static_cast<std::size_t>(k)] != 0)
        return &rb.entries[rb.setter[static_cast<std::size_t>(k)] - 1];
    for (std::size_t i = placeAfter(rb, order, p); i > 0 && order.reach[i - 1] > p; --i) {
        const VexEntry& e = rb.entries[order.byStart[i - 1]];
        if (p < e.target.start + 6 * std::int64_t{e.target.count}) return &e;
    }
    return nullptr;
}

// The entry that holds the vertex list at `start` with `count` vertices.
const VexEntry* fileOf(const Rebuild& rb, const StartOrder& order, std::int64_t start, std::int32_t count) {
    std::size_t i = placeAfter(rb, order, start);
    if (i == 0) return nullptr;
    const VexEntry& e = rb.entries[order.byStart[i - 1]];
    return e.target.start == start && e.target.count == count ? &e : nullptr;
}

void appendLine(std::string& text, const VexEntry& by, std::int64_t p, const HeaderChange& c) {
    text += lineAt(by.path, (p - by.target.start) / 6 + 1);
    text += c.made ? "makes a block header at byte " : "unmakes the block header at byte ";
    appendNum(text, c.start - kHeaderSize);
    text += c.made ? "; the next extraction will see a block of " : "; the next extraction will not see the block of ";
    appendNum(text, c.count);
    text += c.count == 1 ? " vertex at " : " vertices at ";
    appendNum(text, c.start);
    text += '\n';
}

// The blocks found in one image and not in the other, by header position.
std::vector<HeaderChange> blockChanges(const std::uint8_t* a, const std::uint8_t* b, std::int64_t size) {
    std::vector<std::int32_t> oldLoc, oldCount, newLoc, newCount;
    findImageBlocks(a, size, oldLoc, oldCount);
    findImageBlocks(b, size, newLoc, newCount);

    // Both lists ascend by header position, one block to a position.
    std::vector<HeaderChange> changes;
    const std::size_t olds = oldLoc.size(), news = newLoc.size();
    for (std::size_t i = 0, j = 0; i < olds || j < news;) {
        bool takeOld = j == news || (i < olds && oldLoc[i] <= newLoc[j]);
        bool takeNew = i == olds || (j < news && newLoc[j] <= oldLoc[i]);
        if (takeOld && takeNew && oldCount[i] == newCount[j]) {
            ++i, ++j;
            continue;
        }
        if (takeOld) {
            changes.push_back({std::int64_t{oldLoc[i]} + (kHeaderSize - 1), oldCount[i], false});
            ++i;
        }
        if (takeNew) {
            changes.push_back({std::int64_t{newLoc[j]} + (kHeaderSize - 1), newCount[j], true});
            ++j;
        }
    }
    return changes;
}

// A block no longer found whose own VEX file was warned of already.
bool warnedOf(const Rebuild& rb, const StartOrder& order, const HeaderChange& c) {
    if (c.made) return false;
    const VexEntry* own = fileOf(rb, order, c.start, c.count);
    return own != nullptr && own->warned;
}

// The changed byte nearest to each header, found in one sweep: the headers
// ascend, and each search starts where the last one left off.
struct NearestChange {
    const std::uint8_t* a;
    const std::uint8_t* b;
    std::int64_t size;
    std::int64_t prevP = -1, lower = -1, upper = -1;

    // The changed byte nearest to p (the lower one on a tie), or size when
    // there is none; p is no lower than the one asked before.
    std::int64_t to(std::int64_t p) {
        if (p > prevP) {
            std::int64_t l = lastChanged(a, b, prevP + 1, p + 1);
            if (l >= 0) lower = l;
            if (upper < p) upper = firstChanged(a, b, p, size);
            prevP = p;
        }
        return lower >= 0 && (upper == size || p - lower <= upper - p) ? lower : upper;
    }
};

} // namespace

std::string headerChanges(const Rebuild& rb, const std::vector<std::uint8_t>& image) {
    std::string text;
    const std::uint8_t* a = rb.loaded.data();
    const std::uint8_t* b = image.data();
    const auto size = static_cast<std::int64_t>(std::min(rb.loaded.size(), image.size()));
    if (rb.loaded.size() != image.size() || size == 0 || std::memcmp(a, b, static_cast<std::size_t>(size)) == 0)
        return text;
    const std::vector<HeaderChange> changes = blockChanges(a, b, size);
    if (changes.empty()) return text;
    const StartOrder order = entryOrder(rb);
    NearestChange nearest{a, b, size};
    for (const HeaderChange& c : changes) {
        if (warnedOf(rb, order, c)) continue;
        const std::int64_t at = nearest.to(c.start - kHeaderSize);
        const VexEntry* by = at < size ? writerOf(rb, order, at) : nullptr;
        if (by != nullptr) appendLine(text, *by, at, c);
    }
    return text;
}

} // namespace vorn
