// Vertex lists in the order of their starts, and for each place in that
// order the furthest end of the lists up to it: the lists that hold a byte,
// or that overlap a range, are found by walking back from the last that
// starts before its end, while the furthest end still passes its start. The
// rebuild's entries and vorn-mesh's blocks are both found this way.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <vector>

namespace vorn {

struct StartOrder {
    std::vector<std::size_t> byStart;  // the lists' numbers, by start
    std::vector<std::int64_t> reach;   // reach[i]: the furthest end of byStart[0..i]
};

// The order of `count` lists: list i starts at startOf(i) and ends (one past
// its last byte) at endOf(i).
template <typename StartOf, typename EndOf>
StartOrder startOrder(std::size_t count, StartOf startOf, EndOf endOf) {
    StartOrder order;
    order.byStart.resize(count);
    std::iota(order.byStart.begin(), order.byStart.end(), std::size_t{0});
    std::sort(order.byStart.begin(), order.byStart.end(),
              [&](std::size_t x, std::size_t y) { return startOf(x) < startOf(y); });
    std::int64_t furthest = -1;
    order.reach.reserve(count);
    for (std::size_t i : order.byStart) {
        furthest = std::max(furthest, std::int64_t{endOf(i)});
        order.reach.push_back(furthest);
    }
    return order;
}

// The place in the order after the last list that starts before `p`.
template <typename StartOf>
std::size_t placeBefore(const StartOrder& order, StartOf startOf, std::int64_t p) {
    auto at = std::lower_bound(order.byStart.begin(), order.byStart.end(), p,
                               [&](std::size_t i, std::int64_t v) { return std::int64_t{startOf(i)} < v; });
    return static_cast<std::size_t>(at - order.byStart.begin());
}

} // namespace vorn
