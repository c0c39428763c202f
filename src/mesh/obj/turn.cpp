/*
 * Detects that a block's OBJ vertices are its work vertices under a different axis order, axis
 * signs or uniform scale. findTransform first counts the vertices that already agree, then tries
 * each candidate turn at scale 1 and at the scale scaleOf estimates for it, and keeps the one that
 * explains the most vertices. Vertices are compared by index, so `obj` needs a non-null entry for
 * every entry of `work`.
 */
#include "mesh/obj/turn.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace vorn {

namespace {

// The 48 signed axis permutations: OBJ axis i = sign[i] * work axis axis[i].
struct Turn {
    std::array<int, 3> axis{0, 1, 2};
    std::array<int, 3> sign{1, 1, 1};
    bool identity() const { return axis == std::array<int, 3>{0, 1, 2} && sign == std::array<int, 3>{1, 1, 1}; }
    double apply(const std::array<std::int32_t, 3>& w, std::size_t i) const {
        // Converted to double before the sign is applied, so negating the smallest 32-bit value
        // cannot overflow.
        return sign[i] * static_cast<double>(w[static_cast<std::size_t>(axis[i])]);
    }
    std::string text() const {
        std::string s = "x,y,z -> ";
        for (std::size_t i = 0; i < 3; ++i) {
            if (i) s += ',';
            if (sign[i] < 0) s += '-';
            // Axis {0,2,1} with sign {1,-1,1} reads "x,y,z -> x,-z,y".
            s += "xyz"[axis[i]];
        }
        return s;
    }
};

std::vector<Turn> allTurns() {
    std::vector<Turn> turns;
    // next_permutation reaches all six orders only when it starts from the sorted one.
    std::array<int, 3> p{0, 1, 2};
    do {
        for (int signs = 0; signs < 8; ++signs) {
            Turn t;
            t.axis = p;
            // Bit i of `signs` negates axis i: 5 gives -1, 1, -1.
            for (std::size_t i = 0; i < 3; ++i) t.sign[i] = (signs >> i) & 1 ? -1 : 1;
            turns.push_back(t);
        }
    } while (std::next_permutation(p.begin(), p.end()));
    return turns;
}

std::string scaleText(double s) {
    char tmp[32];
    auto res = std::to_chars(tmp, tmp + sizeof tmp, s, std::chars_format::general, 4);
    // to_chars writes no terminator, so the length comes from res.ptr.
    return std::string(tmp, static_cast<std::size_t>(res.ptr - tmp));
}

// The uniform factor that takes the turned work coordinates to the OBJ's,
// the median of the ratios over up to 64 vertices spread over the block; 0
// when the block gives no ratio.
double scaleOf(const std::vector<std::array<std::int32_t, 3>>& work, const std::vector<const ObjVertex*>& obj,
               const Turn& t) {
    std::vector<double> ratios;
    std::size_t n = work.size(), step = std::max<std::size_t>(1, n / 64);
    for (std::size_t k = 0; k < n; k += step)
        for (std::size_t i = 0; i < 3; ++i) {
            double w = t.apply(work[k], i);
            // Skipping small coordinates avoids dividing by zero and ratios that rounding
            // distorts.
            if (std::abs(w) >= 8) ratios.push_back(obj[k]->value[i] / w);
        }
    if (ratios.empty()) return 0;
    std::nth_element(ratios.begin(), ratios.begin() + static_cast<std::ptrdiff_t>(ratios.size() / 2), ratios.end());
    return ratios[ratios.size() / 2];
}

} // namespace

bool findTransform(const std::vector<std::array<std::int32_t, 3>>& work, const std::vector<const ObjVertex*>& obj,
                   std::string& what, std::size_t& explained) {
    std::size_t n = work.size();
    auto same = [&](std::size_t k, const Turn& t, double s) {
        for (std::size_t i = 0; i < 3; ++i) {
            double want = s * t.apply(work[k], i), have = obj[k]->value[i];
            // At scale 1 the rounded value must match exactly; otherwise the tolerance grows with
            // size, 0.51 for a coordinate of 5000.
            if (s == 1 ? std::round(have) != want : std::abs(have - want) > 0.01 + 1e-4 * std::abs(want)) return false;
        }
        return true;
    };
    std::size_t own = 0;
    for (std::size_t k = 0; k < n; ++k) own += same(k, Turn{}, 1);
    // Also returns here for an empty block.
    if (own == n) return false;
    static const std::vector<Turn> turns = allTurns();
    std::size_t best = 0;
    for (const Turn& t : turns)
        for (double s : {1.0, scaleOf(work, obj, t)}) {
            // A negative factor equals a positive one with all three signs flipped, which is
            // another turn in the list; 0 means no ratio was found.
            if (s <= 0 || (s != 1 && std::abs(s - 1) < 1e-3) || (s == 1 && t.identity())) continue;
            std::size_t agree = 0;
            for (std::size_t k = 0; k < n; ++k) agree += same(k, t, s);
            // With 40 vertices at least 38 must agree, with fewer than 16 all of them; on a tie
            // the earlier candidate stays.
            if (agree <= best || agree <= own || agree < n - n / 16) continue;
            best = agree;
            explained = agree - own;
            if (s == 1) what = "rotated against the work files: " + t.text() + "; import and export with the same axes";
            else if (t.identity())
                what = "scaled against the work files by " + scaleText(s) + "; import and export with scale 1";
            else
                what = "rotated and scaled against the work files: " + t.text() + " and " + scaleText(s) +
                       "; import and export with the same axes and scale 1";
        }
    return best > 0;
}

} // namespace vorn
