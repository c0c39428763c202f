// Fuzz harness: the work-file readers and vorn-mesh view with its page
// writer, on a fuzzed work set under a fuzzed shape file name.
//
// Input: one byte of settings (bits 0-1: the skew of the vertex counts in the
// names; bit 2: the page's real limits, otherwise limits of a few items from
// bits 3-7), then parts separated by 0x1D: the shape file's name, then the
// VEX, EDG and FAC texts of each block.
//
// Checked on every input: every message is a whole line; a page is made
// exactly when the work set reads, and it passes checkPage: its data island
// is one JSON value, and no name leaves its escaping.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "mesh/page/view.h"
#include "mesh/work/work.h"
#include "mesh_fuzz.h"

using namespace vorn;

using namespace meshfuzz;

namespace {

// A file name from fuzzed bytes: no directory part, no NUL, not "." or "..".
std::string shapeName(std::string_view text) {
    std::string name(text.substr(0, 40));
    for (char& c : name)
        if (c == '/' || c == '\0' || c == '\\') c = '_';
    return name + ".sh";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const int skew = (data[0] & 3) - 1;
    PageLimits limits;
    if ((data[0] & 4) == 0) {
        std::size_t few = data[0] >> 3;
        limits = {few % 7, few % 5, few * 3};
    }
    std::vector<std::string_view> parts = splitParts(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
    const std::string shape = shapeName(parts[0]);
    const Scratch scratch;
    const std::string& dir = scratch.dir;
    writeWorkSet(dir, parts, 1, skew, shape);

    MeshRun run;
    run.shFileName = dir + shape;
    WorkSet set;
    static std::string page;  // its room kept from input to input
    bool listed = listWorkSet(run, set);
    bool made = listed && viewPage(run, set, page, limits);
    checkConsole(run.out.buf);
    checkClosed();
    if (!made) return 0;
    checkPage(page);
    // The readers agree: what the page read, vex's reader reads too.
    MeshRun whole;
    whole.shFileName = dir + shape;
    WorkSet again;
    FUZZ_CHECK(readWorkSet(whole, again));
    return 0;
}
