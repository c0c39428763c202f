// Fuzz harness: vorn-mesh vex, an OBJ file against a work set, both fuzzed.
//
// Input: one byte of settings (bits 0-1: the skew of the vertex counts in the
// names, bit 2: --transformed), then parts separated by 0x1D: the VEX, EDG
// and FAC texts of each block, then the OBJ text (the last part).
//
// Checked on every input: every message is a whole line; a refused OBJ
// leaves the work directory byte for byte as it was; an accepted one changes
// VEX files only, and the work set reads back: a second vex of the same OBJ
// changes nothing.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "mesh/mesh.h"
#include "mesh/work/work.h"
#include "mesh_fuzz.h"

using namespace vorn;

using namespace meshfuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const int skew = (data[0] & 3) - 1;
    const bool transformed = (data[0] & 4) != 0;
    std::vector<std::string_view> parts = splitParts(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
    const Scratch scratch;
    const std::string& dir = scratch.dir;
    const Files before = writeWorkSet(dir, parts, 0, skew);
    writeFile(dir + "t.obj", parts.back());
    const std::string work = dir + "tmp_s.sh";

    std::vector<std::string> args = {"vex", dir + "s.sh", dir + "t.obj"};
    if (transformed) args.insert(args.begin() + 1, "--transformed");
    MeshRun run;
    Status status = meshMain(run, args);
    checkConsole(run.out.buf);
    checkClosed();
    const Files after = filesOf(work);
    if (status != Status::ok) {
        FUZZ_CHECK(after == before);
        return 0;
    }
    // Only VEX files change, none is added or removed.
    FUZZ_CHECK(after.size() == before.size());
    for (const auto& [name, text] : before) {
        FUZZ_CHECK(after.count(name) == 1);
        if (!name.starts_with("VEX_")) FUZZ_CHECK(after.at(name) == text);
    }
    MeshRun reread;
    reread.shFileName = dir + "s.sh";
    WorkSet set;
    FUZZ_CHECK(readWorkSet(reread, set));
    MeshRun again;
    FUZZ_CHECK(meshMain(again, args) == Status::ok);
    checkClosed();
    FUZZ_CHECK(std::string_view(again.out.buf).ends_with("no VEX file changed\n"));
    FUZZ_CHECK(filesOf(work) == after);
    return 0;
}
