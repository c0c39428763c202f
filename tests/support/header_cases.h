// Edits of the sample that change what the next extraction finds: a
// coordinate's bytes that form a block header with the bytes beside them, or
// stop forming one, and the plain edits beside them that change nothing of
// the kind. Each case sets up the scratch directory (the sample, extracted,
// then the shape file as a former rebuild left it) and edits VEX lines.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace vorn {

// Vertex `k` of the sample's block of 8 (from byte 23) or of its roof of 5
// (from byte 215), set to `xyz` in the image.
struct SampleVertex {
    int roof = 0;  // 0: the house, 1: the roof
    std::size_t k = 0;
    int xyz[3] = {0, 0, 0};
};

struct LineEdit {
    std::string vex;  // the VEX file's name in tmp_house.sh
    std::int64_t line = 0;  // from 1
    std::string text;
};

struct HeaderCase {
    const char* what;
    std::vector<SampleVertex> extracted;  // the sample so changed before `vorn e`
    std::vector<SampleVertex> loaded;     // and then in the shape file, before `vorn b`
    std::vector<LineEdit> edits;
    std::string lines;                    // what `vorn b` prints ("/" between directory and file)
    std::vector<SampleVertex> written;    // what it writes over the loaded image
};

const std::vector<HeaderCase>& headerCases();

// The sample with `changes`.
std::vector<std::uint8_t> sampleWith(std::vector<std::uint8_t> bytes, const std::vector<SampleVertex>& changes);

// In the current directory: house.sh as the case extracts it, `vorn e`, the
// shape file as the case loads it, and the VEX lines edited.
void prepareHeaderCase(const HeaderCase& c);

} // namespace vorn
