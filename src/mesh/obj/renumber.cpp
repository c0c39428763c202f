#include "mesh/obj/renumber.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <optional>
#include <queue>
#include <unordered_map>
#include <unordered_set>

namespace vorn {

namespace {

using List = std::vector<std::int64_t>;

// A group's candidates times its size beyond which it is not searched.
constexpr std::size_t kSearchBudget = std::size_t{1} << 24;
// Coordinates shared by more vertices of one list than this are no evidence.
constexpr std::size_t kCoordinateRepeats = 8;

// The shifts r (0 <= r < m) at which `text` read cyclically from r equals
// `pattern` (both of length m): Knuth-Morris-Pratt over text twice, O(m).
template <typename Pattern, typename Text>
std::vector<std::size_t> cyclicMatches(const Pattern& pattern, const Text& text) {
    std::size_t m = pattern.size();
    std::vector<std::size_t> found;
    if (m == 0 || text.size() != m) return found;
    std::vector<std::size_t> fail(m, 0);
    for (std::size_t i = 1, k = 0; i < m; ++i) {
        while (k > 0 && pattern[i] != pattern[k]) k = fail[k - 1];
        if (pattern[i] == pattern[k]) ++k;
        fail[i] = k;
    }
    for (std::size_t i = 0, k = 0; i + 1 < 2 * m; ++i) {
        const auto& c = text[i % m];
        while (k > 0 && c != pattern[k]) k = fail[k - 1];
        if (c == pattern[k]) ++k;
        if (k == m) {
            found.push_back(i + 1 - m);
            k = fail[k - 1];
        }
    }
    return found;
}

// The smallest shift p > 0 that maps the cyclic list onto itself (m when
// only the whole turn does).
template <typename Seq>
std::size_t period(const Seq& list) {
    std::vector<std::size_t> self = cyclicMatches(list, list);
    return self.size() > 1 ? self[1] : list.size();
}

// Each entry's distance back to the previous entry of the same vertex, read
// cyclically (m when the vertex occurs once): two lists can be renumbered
// into each other at shift r exactly when these agree at shift r.
template <typename Seq>
List repeatPattern(const Seq& list) {
    std::size_t m = list.size();
    std::unordered_map<std::int64_t, std::size_t> last;
    last.reserve(m);
    for (std::size_t i = 0; i < m; ++i) last[list[i]] = i;  // the last occurrence, for the first entries
    List d(m);
    for (std::size_t i = 0; i < m; ++i) {
        std::size_t& prev = last[list[i]];
        d[i] = static_cast<std::int64_t>(prev == i ? m : (i + m - prev) % m);
        prev = i;
    }
    return d;
}

// Coordinates of two bytes each as one key (a block's coordinates are).
std::uint64_t packed(const std::array<std::int32_t, 3>& c) {
    auto u = [](std::int32_t v) { return static_cast<std::uint64_t>(static_cast<std::uint16_t>(v)); };
    return u(c[0]) | u(c[1]) << 16 | u(c[2]) << 32;
}

struct Solver {
    const ObjFile& file;
    const MeshBlock& block;
    const std::vector<ListPair>& pairs;
    std::vector<std::size_t>& map;    // block vertex -> OBJ vertex
    std::vector<std::int64_t>& back;  // OBJ vertex -> block vertex
    std::vector<std::int64_t> touched;
    List scratch;  // follow()'s element

    // The element's OBJ vertex numbers, into `out`.
    void numbersOf(const ObjElement& e, List& out) const {
        out.resize(e.count);
        for (std::size_t k = 0; k < e.count; ++k) out[k] = file.indices[e.first + k];
    }

    List element(std::size_t i, bool reversed) const {
        const ObjElement& e = *pairs[i].element;
        List out;
        numbersOf(e, out);
        if (reversed) std::reverse(out.begin(), out.end());
        return out;
    }

    // Block list entry t -> element entry (t + r) mod m, on top of the map.
    bool attempt(Face face, const List& e, std::size_t r) {
        std::size_t m = face.size(), mark = touched.size();
        for (std::size_t t = 0; t < m; ++t) {
            auto a = static_cast<std::size_t>(face[t]);
            auto g = static_cast<std::size_t>(e[(t + r) % m]);
            if (map[a] == kNoVertex && back[g] < 0) {
                map[a] = g;
                back[g] = face[t];
                touched.push_back(face[t]);
            } else if (map[a] != g || back[g] != face[t]) {
                undo(mark);
                return false;
            }
        }
        return true;
    }
    void undo(std::size_t mark) {
        while (touched.size() > mark) {
            auto a = static_cast<std::size_t>(touched.back());
            back[map[a]] = -1;
            map[a] = kNoVertex;
            touched.pop_back();
        }
    }

    bool sameCoordinates(std::size_t a, std::size_t g) const {
        const auto& w = block.vertices[a];
        const auto& v = file.vertices[g].value;
        for (std::size_t i = 0; i < 3; ++i)
            if (std::round(v[i]) != w[i]) return false;
        return true;
    }

    // A list whose map has a vertex already: its shift follows from it.
    bool follow(std::size_t i, bool reversed) {
        const Face face = pairs[i].face;
        const ObjElement& el = *pairs[i].element;
        List& e = scratch;
        numbersOf(el, e);
        if (reversed) std::reverse(e.begin(), e.end());
        std::size_t m = face.size();
        std::size_t t = 0;
        while (t < m && map[static_cast<std::size_t>(face[t])] == kNoVertex) ++t;
        if (t == m) return false;
        // The entry whose vertex the element holds fewest times gives the
        // fewest shifts to try: one, unless the list repeats every vertex.
        auto count = [&](std::size_t at) {
            auto g = static_cast<std::int64_t>(map[static_cast<std::size_t>(face[at])]);
            return static_cast<std::size_t>(std::count(e.begin(), e.end(), g));
        };
        std::size_t best = count(t);
        if (best > 1) {
            std::unordered_map<std::int64_t, std::size_t> times;
            for (std::int64_t g : e) ++times[g];
            for (std::size_t s = t + 1; s < m && best > 1; ++s) {
                std::size_t g = map[static_cast<std::size_t>(face[s])];
                if (g == kNoVertex) continue;
                std::size_t c = times[static_cast<std::int64_t>(g)];
                if (c < best) {
                    best = c;
                    t = s;
                }
            }
        }
        auto g = static_cast<std::int64_t>(map[static_cast<std::size_t>(face[t])]);
        for (std::size_t p = 0; p < m; ++p)
            if (e[p] == g && attempt(face, e, (p + m - t) % m)) return true;
        return false;
    }

    // The distinct shifts (one per renumbering) at which pair i's element
    // fits its list by the pattern of repeats alone.
    std::vector<std::size_t> shifts(std::size_t i, bool reversed) const {
        const Face face = pairs[i].face;
        std::vector<std::size_t> all = cyclicMatches(repeatPattern(face), repeatPattern(element(i, reversed)));
        std::size_t p = period(face);
        std::vector<std::size_t> distinct;
        for (std::size_t r : all)
            if (r < p) distinct.push_back(r);
        return distinct;
    }

    // shifts(i, false), less those that take the first entry shared with
    // another list to an OBJ vertex that list's element does not hold.
    std::vector<std::size_t> anchored(std::size_t i, const std::vector<std::vector<std::size_t>>& listsOf) const {
        std::vector<std::size_t> all = shifts(i, false);
        const Face face = pairs[i].face;
        std::size_t m = face.size();
        for (std::size_t t = 0; t < m; ++t) {
            for (std::size_t j : listsOf[static_cast<std::size_t>(face[t])]) {
                if (j == i) continue;
                const ObjElement& other = *pairs[j].element;
                std::unordered_set<std::int64_t> holds;
                for (std::size_t k = other.first; k < other.first + other.count; ++k) holds.insert(file.indices[k]);
                const ObjElement& mine = *pairs[i].element;
                std::vector<std::size_t> kept;
                for (std::size_t r : all)
                    if (holds.count(file.indices[mine.first + (t + r) % m])) kept.push_back(r);
                return kept;
            }
        }
        return all;
    }

    // For each shift r < p (one per renumbering of a list of period p): how
    // many entries keep their coordinates; linear in the list's length.
    std::vector<std::size_t> keptByShift(std::size_t i, bool reversed, std::size_t p) const {
        const Face face = pairs[i].face;
        List e = element(i, reversed);
        std::size_t m = face.size();
        // Entries by coordinates: the first entry of each, and each entry's
        // next of the same coordinates; coordinates of two bytes each.
        std::unordered_map<std::uint64_t, std::size_t> first;
        first.reserve(m);
        std::vector<std::size_t> next(m, kNoVertex), times(m, 0);
        for (std::size_t t = m; t-- > 0;) {
            auto [it, fresh] = first.try_emplace(packed(block.vertices[static_cast<std::size_t>(face[t])]), t);
            if (!fresh) {
                next[t] = it->second;
                times[t] = times[it->second];
                it->second = t;
            }
            ++times[t];
        }
        std::vector<std::size_t> kept(p, 0);
        for (std::size_t q = 0; q < m; ++q) {
            const auto& v = file.vertices[static_cast<std::size_t>(e[q])].value;
            std::array<std::int32_t, 3> c{};
            bool fits = true;
            for (std::size_t k = 0; k < 3 && fits; ++k) {
                double r = std::round(v[k]);
                fits = r >= -32768 && r <= 32767;
                c[k] = fits ? static_cast<std::int32_t>(r) : 0;
            }
            if (!fits) continue;
            auto it = first.find(packed(c));
            if (it == first.end() || times[it->second] > kCoordinateRepeats) continue;
            for (std::size_t t = it->second; t != kNoVertex; t = next[t]) {
                std::size_t r = (q + m - t) % m;
                if (r < p) ++kept[r];
            }
        }
        return kept;
    }

    // The group's lists after `start`, each reached through a vertex the map
    // has, the lowest pair first (so a fault is met where the file order
    // meets it). False at the first that does not fit: `failedAt` names it,
    // `turnedAt` says whether it fits with its winding reversed, `fitted`
    // counts the lists that fit before it.
    struct Spread {
        std::size_t failedAt = 0, fitted = 0;
        bool turnedAt = false;
    };
    bool spread(const std::vector<std::size_t>& group, std::size_t start, bool reversed,
                const std::vector<std::vector<std::size_t>>& listsOf, std::vector<char>& seen, Spread& out) {
        for (std::size_t i : group) seen[i] = 0;
        std::priority_queue<std::size_t, std::vector<std::size_t>, std::greater<>> queue;
        queue.push(start);
        seen[start] = 1;
        out = {};
        while (!queue.empty()) {
            std::size_t i = queue.top();
            queue.pop();
            if (i != start && !follow(i, reversed)) {
                out.failedAt = i;
                std::size_t mark = touched.size();
                out.turnedAt = follow(i, !reversed);
                undo(mark);
                return false;
            }
            ++out.fitted;
            const Face face = pairs[i].face;
            for (std::size_t t = 0; t < face.size(); ++t)
                for (std::size_t j : listsOf[face[t]])
                    if (!seen[j]) {
                        seen[j] = 1;
                        queue.push(j);
                    }
        }
        return true;
    }

    // Whether none of pair i's OBJ vertices is taken yet.
    bool free(std::size_t i) const {
        const ObjElement& e = *pairs[i].element;
        for (std::size_t k = e.first; k < e.first + e.count; ++k)
            if (back[static_cast<std::size_t>(file.indices[k])] >= 0) return false;
        return true;
    }
};

// Whether `e` read cyclically from some entry is `face`: tried first where
// e holds face[0] first, which settles every list without repeats.
bool isTurnOf(Face face, const List& e) {
    std::size_t m = face.size();
    if (e.size() != m) return false;
    if (m == 0) return true;
    auto p = static_cast<std::size_t>(std::find(e.begin(), e.end(), face[0]) - e.begin());
    if (p == m) return false;
    std::size_t t = 1;
    while (t < m && e[(p + t) % m] == face[t]) ++t;
    return t == m || !cyclicMatches(face, e).empty();
}

// Whether every list fits its element with the OBJ's own order of vertices.
bool orderKept(const ObjFile& file, const std::vector<ListPair>& pairs, const std::vector<std::int64_t>& local) {
    List e;
    for (const ListPair& p : pairs) {
        const ObjElement& el = *p.element;
        e.clear();
        for (std::size_t i = el.first; i < el.first + el.count; ++i) e.push_back(local[static_cast<std::size_t>(file.indices[i])]);
        if (!isTurnOf(p.face, e)) return false;
    }
    return true;
}

struct Groups {
    std::vector<std::vector<std::size_t>> members;     // pairs of each group, in order
    std::vector<std::vector<std::size_t>> listsOf;     // block vertex -> its pairs
};

// Lists that share a vertex, directly or through others, form a group.
Groups groupsOf(const std::vector<ListPair>& pairs, std::size_t n) {
    std::vector<std::size_t> parent(n);
    std::iota(parent.begin(), parent.end(), 0);
    auto find = [&](std::size_t v) {
        while (parent[v] != v) v = parent[v] = parent[parent[v]];
        return v;
    };
    Groups g;
    g.listsOf.assign(n, {});
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const Face f = pairs[i].face;
        for (std::size_t t = 0; t < f.size(); ++t) {
            std::size_t a = f[t];
            parent[find(a)] = find(f[0]);
            std::vector<std::size_t>& mine = g.listsOf[a];
            if (mine.empty() || mine.back() != i) mine.push_back(i);
        }
    }
    std::vector<std::size_t> slot(n, kNoVertex);
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        std::size_t root = find(static_cast<std::size_t>(pairs[i].face[0]));
        if (slot[root] == kNoVertex) {
            slot[root] = g.members.size();
            g.members.emplace_back();
        }
        g.members[slot[root]].push_back(i);
    }
    return g;
}

// The OBJ's order, when it fits every list: then each block vertex is the
// OBJ vertex in its place, and nothing is matched.
bool takeOwnOrder(const ObjFile& file, const std::vector<std::size_t>& own, const std::vector<ListPair>& pairs,
                  std::vector<std::int64_t>& back, std::vector<std::int64_t>& local, std::vector<std::size_t>& map) {
    for (std::size_t k = 0; k < own.size(); ++k) local[own[k]] = static_cast<std::int64_t>(k);
    bool inOrder = orderKept(file, pairs, local);
    for (std::size_t g : own) local[g] = -1;
    if (!inOrder) return false;
    for (std::size_t k = 0; k < map.size(); ++k) {
        map[k] = own[k];
        back[own[k]] = static_cast<std::int64_t>(k);
    }
    return true;
}

// A renumbering that fits a group's lists: the anchoring list's shift, and
// how many of the group's vertices keep their coordinates under it.
struct Fit {
    std::size_t shift, kept;
};

// Why a group has no renumbering, and the pair to blame.
struct Fault {
    Renumbering::Kind kind;
    std::size_t pair;
};

// The entries of all the group's lists.
std::size_t groupSize(const std::vector<ListPair>& pairs, const std::vector<std::size_t>& group) {
    std::size_t size = 0;
    for (std::size_t i : group) size += pairs[i].face.size();
    return size;
}

// One list alone: every shift its repeats allow is a renumbering, with OBJ
// vertices no other list has taken.
std::optional<Fault> loneFits(Solver& s, std::size_t start, std::vector<Fit>& fits) {
    if (!s.free(start)) return Fault{Renumbering::Kind::failed, start};
    std::vector<std::size_t> shifts = s.shifts(start, false);
    if (shifts.empty()) {
        bool turned = !s.shifts(start, true).empty();
        return Fault{turned ? Renumbering::Kind::reversed : Renumbering::Kind::failed, start};
    }
    std::vector<std::size_t> kept = s.keptByShift(start, false, period(s.pairs[start].face));
    for (std::size_t r : shifts) fits.push_back({r, kept[r]});
    return std::nullopt;
}

// The shifts to try for a group: every renumbering of the group is one of
// its first list's shifts (the shortest list stands in, as `start`, when the
// first has too many), and one that takes a vertex the list shares with
// another into that other list's element. None when even the stand-in has
// more than the budget allows.
std::optional<std::vector<std::size_t>> anchorShifts(const Solver& s, const std::vector<std::size_t>& group,
                                                     const Groups& groups, std::size_t& start) {
    const std::size_t budget = kSearchBudget / groupSize(s.pairs, group);
    std::vector<std::size_t> shifts = s.anchored(start, groups.listsOf);
    if (shifts.size() <= budget) return shifts;
    for (std::size_t i : group)
        if (s.pairs[i].face.size() < s.pairs[start].face.size()) start = i;
    shifts = s.anchored(start, groups.listsOf);
    if (shifts.size() <= budget) return shifts;
    return std::nullopt;
}

// Each shift of the anchoring list `start`, spread through the group: those
// at which every list fits go into `fits`. Of the others, the one that got
// furthest, and among those kept most coordinates, is returned: a fault is
// blamed where it met it.
Solver::Spread trySpreads(Solver& s, const std::vector<std::size_t>& group, const Groups& groups,
                          std::vector<char>& seen, std::size_t start, const std::vector<std::size_t>& shifts,
                          std::vector<Fit>& fits) {
    const Face first = s.pairs[start].face;
    List e = s.element(start, false);
    Solver::Spread deepest{start, 0, false}, last;
    std::size_t deepestKept = 0;
    for (std::size_t r : shifts) {
        std::size_t mark = s.touched.size();
        last = {start, 0, false};
        bool all = s.attempt(first, e, r) && s.spread(group, start, false, groups.listsOf, seen, last);
        std::size_t kept = 0;
        for (std::size_t t = mark; t < s.touched.size(); ++t) {
            auto a = static_cast<std::size_t>(s.touched[t]);
            kept += s.sameCoordinates(a, s.map[a]);
        }
        if (all) fits.push_back({r, kept});
        else if (last.fitted > deepest.fitted || (last.fitted == deepest.fitted && kept > deepestKept)) {
            deepest = last;
            deepestKept = kept;
        }
        s.undo(mark);
    }
    return deepest;
}

// Whether the group fits with every list reversed (a mirrored group), tried
// at the reversed anchoring list's shifts while they are within the budget.
bool mirroredGroup(Solver& s, const std::vector<std::size_t>& group, const Groups& groups, std::vector<char>& seen,
                   std::size_t start) {
    const Face first = s.pairs[start].face;
    List reversed = s.element(start, true);
    std::vector<std::size_t> shifts = s.shifts(start, true);
    if (shifts.size() > kSearchBudget / groupSize(s.pairs, group)) return false;
    for (std::size_t r : shifts) {
        std::size_t mark = s.touched.size();
        Solver::Spread last;
        bool all = s.attempt(first, reversed, r) && s.spread(group, start, true, groups.listsOf, seen, last);
        s.undo(mark);
        if (all) return true;
    }
    return false;
}

// A group of several lists: its fits, or why it has none.
std::optional<Fault> groupFits(Solver& s, const std::vector<std::size_t>& group, const Groups& groups,
                               std::vector<char>& seen, std::size_t& start, std::vector<Fit>& fits) {
    std::optional<std::vector<std::size_t>> shifts = anchorShifts(s, group, groups, start);
    if (!shifts) return Fault{Renumbering::Kind::tooMany, start};
    Solver::Spread deepest = trySpreads(s, group, groups, seen, start, *shifts, fits);
    if (!fits.empty()) return std::nullopt;
    if (deepest.turnedAt) return Fault{Renumbering::Kind::reversed, deepest.failedAt};
    if (mirroredGroup(s, group, groups, seen, start)) return Fault{Renumbering::Kind::reversed, group.front()};
    return Fault{Renumbering::Kind::failed, deepest.failedAt};
}

// Of several renumberings that fit the lists, the one that keeps
// coordinates, when it is the only one that keeps any; null when none is
// singled out.
const Fit* chosenFit(const std::vector<Fit>& fits) {
    if (fits.size() == 1) return &fits.front();
    const Fit* pick = nullptr;
    std::size_t keeping = 0;
    for (const Fit& f : fits)
        if (f.kept > 0) {
            ++keeping;
            pick = &f;
        }
    return keeping == 1 ? pick : nullptr;
}

// One group renumbered into the map, or why it cannot be.
std::optional<Fault> renumberGroup(Solver& s, const std::vector<std::size_t>& group, const Groups& groups,
                                   std::vector<char>& seen, Renumbering& out) {
    std::vector<Fit> fits;
    std::size_t start = group.front();
    std::optional<Fault> fault =
        group.size() == 1 ? loneFits(s, start, fits) : groupFits(s, group, groups, seen, start, fits);
    if (fault) return fault;
    const Fit* pick = chosenFit(fits);
    if (pick == nullptr) {
        out.ways = fits.size();
        out.single = group.size() == 1;
        return Fault{Renumbering::Kind::ambiguous, group.front()};
    }
    Solver::Spread last;
    if (!s.attempt(s.pairs[start].face, s.element(start, false), pick->shift) ||
        (group.size() > 1 && !s.spread(group, start, false, groups.listsOf, seen, last)))
        return Fault{Renumbering::Kind::failed, last.failedAt};
    return std::nullopt;
}

} // namespace

Renumbering renumber(const ObjFile& file, const MeshBlock& b, const std::vector<std::size_t>& own,
                     const std::vector<ListPair>& pairs, std::vector<std::int64_t>& back,
                     std::vector<std::int64_t>& local) {
    Renumbering out;
    std::size_t n = b.vertices.size();
    out.map.assign(n, kNoVertex);
    if (takeOwnOrder(file, own, pairs, back, local, out.map)) return out;

    out.kind = Renumbering::Kind::recovered;
    Solver s{file, b, pairs, out.map, back, {}, {}};
    Groups groups = groupsOf(pairs, n);
    std::vector<char> seen(pairs.size(), 0);
    for (const std::vector<std::size_t>& group : groups.members) {
        if (std::optional<Fault> fault = renumberGroup(s, group, groups, seen, out)) {
            s.undo(0);
            out.kind = fault->kind;
            out.pair = fault->pair;
            return out;
        }
    }
    return out;
}

} // namespace vorn
