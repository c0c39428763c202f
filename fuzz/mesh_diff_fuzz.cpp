// Fuzz harness: vorn-mesh diff of two fuzzed shape files.
//
// Input: one byte of settings (bit 0: the page's real limits, otherwise
// limits of a few items from bits 1-7), two bytes (low first) giving the old
// file's length L, then L bytes of the old file (fewer when the input ends),
// then the new file.
//
// Checked on every input: the comparison is made; the console holds one
// summary line per block ("block J: ...", "block at START: ...") or says
// there is none, every line whole; the page passes checkPage.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "mesh/page/diff.h"
#include "mesh_fuzz.h"

using namespace vorn;

using namespace meshfuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    PageLimits limits;
    if ((data[0] & 1) == 0) {
        std::size_t few = data[0] >> 1;
        limits = {few % 11, few % 7, few * 5};
    }
    std::size_t oldLength = data[1] + 256u * data[2];
    std::string_view rest(reinterpret_cast<const char*>(data) + 3, size - 3);
    if (oldLength > rest.size()) oldLength = rest.size();
    const Scratch scratch;
    const std::string& dir = scratch.dir;
    writeFile(dir + "old.sh", rest.substr(0, oldLength));
    writeFile(dir + "new.sh", rest.substr(oldLength));

    MeshRun run;
    static std::string page;  // its room kept from input to input
    bool made = diffPage(run, dir + "old.sh", dir + "new.sh", page, limits);
    std::string_view console = run.out.buf;
    checkConsole(console);
    checkClosed();
    if (!made) return 0;
    checkPage(page);
    // One line per block of either file, blocks of one start paired:
    // "block J: ..." or "block at START: only in the ... file (...)".
    FUZZ_CHECK(console == "no vertex block in either file\n" || console.starts_with("block 0: ") ||
               console.starts_with("block at "));
    std::size_t lines = countOf(console, "\n");
    FUZZ_CHECK(countOf(console, "\nblock ") + 1 == lines || lines == 1);
    return 0;
}
