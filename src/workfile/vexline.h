// The rules a VEX file's lines must pass before any of them reaches a shape
// file, shared by the rebuild and by vorn-mesh, so that vorn-mesh never shows
// what the rebuild would refuse.
//
// - One line per vertex: line k (from 1) is vertex k - 1. A line that is empty
//   or holds only space (isSpace) has no effect. A file with fewer lines than
//   its block has vertices, or with anything but space from line n + 1 on, has
//   lost or gained a line somewhere and is refused whole.
// - Three whole numbers: the line split at ',' as strtok splits it; each of
//   its first three fields is blanks, an optional sign, one or more digits
//   0-9, blanks. Fields after the third are not read.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace vorn {

// A file's lines against its vertex count n.
struct VexLineCount {
    std::int64_t lines = 0;     // every line, empty ones too
    std::int64_t lastText = 0;  // the number of the last line that holds more than space
};

// Whether the count fits a block of n vertices.
inline bool vexLinesFit(const VexLineCount& c, std::int64_t n) { return c.lines >= n && c.lastText <= n; }

// "PATH: L lines for N vertices (a line was deleted or added)": L is the number
// of lines when they are fewer than n, else the number up to the last line
// that holds anything.
std::string vexLineCountMessage(std::string_view path, const VexLineCount& c, std::int64_t n);

enum class VexLineForm { blank, numbers, malformed };

// One line read by the rule above. For numbers, value[i] is the field's value
// (held at +-2^40 once it passes it, so range tests stay exact) and written[i]
// its sign and digits as the line writes them.
struct VexLine3 {
    VexLineForm form = VexLineForm::blank;
    std::int64_t value[3] = {0, 0, 0};
    std::string_view written[3];
};
VexLine3 readVexLine(std::string_view line);

// "PATH line K: not three whole numbers x,y,z: TEXT", TEXT the line with bytes
// outside 0x20..0x7E as \xHH, cut after 60 bytes with "...".
std::string malformedLineMessage(std::string_view path, std::int64_t number, std::string_view line);

} // namespace vorn
