// A coordinate as a VEX line gives it (the rebuild) or a 3D tool sends it
// back (vorn-mesh vex), against what the shape file can hold, and the texts
// of the messages about it.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "core/format.h"

namespace vorn {

enum class CoordinateFit {
    fits,         // -10000..10000: the next extraction finds the block
    implausible,  // stored, but the next extraction will not find the block
    outOfRange,   // beyond what two bytes hold: never stored
};

template <typename Value>
CoordinateFit coordinateFit(Value v) {
    if (v < kCoordinateLowest || v > kCoordinateHighest) return CoordinateFit::outOfRange;
    if (v < -kPlausible || v > kPlausible) return CoordinateFit::implausible;
    return CoordinateFit::fits;
}

// The messages: coordinateAt(...) + kOutOfRange, and coordinateAt(...) +
// kImplausible + kNotFoundAgain, each with what the caller adds between and
// after.
static_assert(kCoordinateLowest == -32768 && kCoordinateHighest == 32767 && kPlausible == 10000,
              "the texts below name the limits");
inline constexpr std::string_view kOutOfRange = " out of range -32768..32767";
inline constexpr std::string_view kImplausible = " outside -10000..10000";
inline constexpr std::string_view kNotFoundAgain = ", the next extraction will not find this block";

// "PATH line K: coordinate WRITTEN", the coordinate as the line writes it.
std::string coordinateAt(std::string_view path, std::int64_t line, std::string_view written);

} // namespace vorn
