// Which vector unit prints the byte dump form "xx ": the widest that this
// build has and this processor runs, picked once at run time.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vorn {

// avx2 prints the dump's command streams 32 bytes a step; for other byte
// runs it is the ssse3 unit.
enum class HexUnit : std::uint8_t { scalar, sse2, ssse3, avx2 };

// Bytes a unit may write past the text it prints, as scratch.
inline constexpr std::size_t kHexSlack = 4;

// The widest unit this build has and this processor runs.
HexUnit widestHexUnit();

// Every unit this build has and this processor runs, the scalar one first.
std::vector<HexUnit> runnableHexUnits();

// The byte dump form of bytes [data, data + n) at out, printed with `unit`
// (one that runs here); out has room for 3 * n + kHexSlack bytes, the last
// ones scratch. Returns the end of the text. Every unit prints the same text.
char* hexTextWith(HexUnit unit, char* out, const std::uint8_t* data, std::size_t n);

// hexTextWith's SSSE3 build, in a file of its own (compiled for that unit);
// only in a build that has the units (VORN_TARGET_UNITS, target.h).
char* hexTextSsse3(char* out, const std::uint8_t* data, std::size_t n);

} // namespace vorn
