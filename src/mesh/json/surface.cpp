#include "mesh/json/surface.h"

#include <algorithm>
#include <unordered_set>

namespace vorn {

namespace {

std::uint64_t edgeKey(std::uint32_t a, std::uint32_t b) {
    return a < b ? std::uint64_t{a} << 32 | b : std::uint64_t{b} << 32 | a;
}

void addEdge(Surface& s, std::unordered_set<std::uint64_t>& known, std::uint32_t a, std::uint32_t b) {
    if (a == b || !known.insert(edgeKey(a, b)).second) return;
    s.edges.push_back(static_cast<std::int32_t>(std::min(a, b)));
    s.edges.push_back(static_cast<std::int32_t>(std::max(a, b)));
}

// The vertices of each kept polygon in ascending order, one after another,
// found again through an open-addressing table of their hashes.
struct PolygonSets {
    std::vector<std::uint32_t> sorted;
    std::vector<std::size_t> ends;
    std::vector<std::uint64_t> hashes;  // per kept polygon
    std::vector<std::size_t> table;     // kept polygon + 1, or 0 for a free slot
    std::size_t mask = 0;

    explicit PolygonSets(std::size_t lists) {
        std::size_t n = 16;
        while (n < 2 * lists) n *= 2;
        table.assign(n, 0);
        mask = n - 1;
        sorted.reserve(lists * 4);
        ends.reserve(lists);
        hashes.reserve(lists);
    }

    // Whether a polygon of these vertices (ascending, at the end of `sorted`
    // from `first`) was kept before; if not, it is kept.
    bool seen(std::size_t first) {
        std::uint64_t h = 0x9e3779b97f4a7c15ULL;
        for (std::size_t i = first; i < sorted.size(); ++i) h = (h ^ sorted[i]) * 0xff51afd7ed558ccdULL;
        h ^= h >> 29;
        const auto from = sorted.begin() + static_cast<std::ptrdiff_t>(first);
        std::size_t slot = static_cast<std::size_t>(h) & mask;
        for (; table[slot] != 0; slot = (slot + 1) & mask) {
            std::size_t k = table[slot] - 1;
            if (hashes[k] != h) continue;
            std::size_t begin = k ? ends[k - 1] : 0;
            if (std::equal(sorted.begin() + static_cast<std::ptrdiff_t>(begin),
                           sorted.begin() + static_cast<std::ptrdiff_t>(ends[k]), from, sorted.end())) {
                sorted.resize(first);
                return true;
            }
        }
        hashes.push_back(h);
        ends.push_back(sorted.size());
        table[slot] = ends.size();
        return false;
    }
};

// Ascending, by insertion for the short lists that are most of them.
void sortShort(std::uint32_t* begin, std::uint32_t* end) {
    if (end - begin > 16) {
        std::sort(begin, end);
        return;
    }
    for (std::uint32_t* i = begin + 1; i < end; ++i)
        for (std::uint32_t* j = i; j > begin && j[-1] > j[0]; --j) std::swap(j[-1], j[0]);
}

} // namespace

Surface surfaceOf(const MeshBlock& b) {
    Surface s;
    const FaceLists& lists = b.faces;
    s.sizes.reserve(lists.size());
    s.corners.reserve(lists.values.size());
    PolygonSets sets(lists.size());
    std::vector<std::size_t> rest;  // lists that are no polygon
    for (std::size_t k = 0; k < lists.size(); ++k) {
        Face f = lists[k];
        const std::size_t first = sets.sorted.size();
        for (std::size_t i = 0; i < f.size(); ++i) sets.sorted.push_back(f[i]);
        std::uint32_t* begin = sets.sorted.data() + first;
        std::uint32_t* end = sets.sorted.data() + sets.sorted.size();
        sortShort(begin, end);
        bool distinct = std::adjacent_find(begin, end) == end;
        if (f.size() < 3 || !distinct) {
            sets.sorted.resize(first);
            if (f.size() >= 2) rest.push_back(k);
            continue;
        }
        if (sets.seen(first)) {
            ++s.doubled;
            continue;
        }
        s.sizes.push_back(static_cast<std::int32_t>(f.size()));
        for (std::size_t i = 0; i < f.size(); ++i) s.corners.push_back(static_cast<std::int32_t>(f[i]));
    }
    if (rest.empty()) return s;
    // The polygons' own edges first, so that no list adds one of them again.
    std::unordered_set<std::uint64_t> known;
    std::size_t at = 0;
    for (std::int32_t size : s.sizes) {
        const auto n = static_cast<std::size_t>(size);
        for (std::size_t i = 0; i < n; ++i)
            known.insert(edgeKey(static_cast<std::uint32_t>(s.corners[at + i]),
                                 static_cast<std::uint32_t>(s.corners[at + (i + 1) % n])));
        at += n;
    }
    for (std::size_t k : rest) {
        Face f = lists[k];
        if (f.size() == 2) {
            addEdge(s, known, f[0], f[1]);
            continue;
        }
        for (std::size_t i = 0; i < f.size(); ++i) addEdge(s, known, f[i], f[(i + 1) % f.size()]);
    }
    return s;
}

} // namespace vorn
