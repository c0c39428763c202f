/*
 * Carries edited vertex positions from an OBJ file back into the VEX files of a work set. The set
 * and the OBJ are read, the OBJ's vertices are matched to the blocks, and a model that appears
 * turned as a whole is refused unless the caller allows it. The new text of each block is then
 * built in memory, and only after every value has passed its checks are the files that differ
 * written.
 */
#include "mesh/vex.h"

#include <cmath>

#include "driver/fileio.h"
#include "mesh/match.h"
#include "mesh/obj.h"
#include "mesh/turn.h"
#include "mesh/work.h"

namespace {

constexpr double kLowest = -32768, kHighest = 32767;  // what six bytes hold
constexpr double kPlausible = 10000;                    // what the extraction accepts as a block

// Prints one line and yields the failure status, so that a caller can report and leave in a single
// return statement.
Status fail(Run& run, std::string_view text) {
    run.out.put(text);
    run.out.put('\n');
    return Status::failure;
}

const std::string kNothing = "; nothing written";

std::string vertexNote(std::int32_t block, std::size_t vertex) {
    return "(block " + std::to_string(block) + " vertex " + std::to_string(vertex) + ")";
}

} // namespace

// Block numbers serve as indices into the vectors below, so they must run from 0 to the number of
// blocks less one. The perBlock lists hold pointers, not copies: what they point to must live
// until the texts are built.
Status meshVex(Run& run, const std::string& objName, bool transformed) {
    WorkSet set;
    if (!readWorkSet(run, set)) return Status::failure;

    std::vector<std::uint8_t> bytes;
    ReadResult res = readWholeFile(pathOf(objName), bytes);
    if (res != ReadResult::ok)
        return fail(run, objName + (res == ReadResult::openError ? ": cannot be opened" : ": cannot be read"));
    std::string text(bytes.begin(), bytes.end());
    ObjFile file;
    if (!readObj(run, objName, text, file)) return Status::failure;

    std::vector<BlockMatch> matches;
    if (!matchBlocks(run, objName, set, file, matches)) return Status::failure;
    std::vector<std::vector<const ObjVertex*>> perBlock(set.blocks.size());
    std::vector<std::string> notes;
    for (const MeshBlock& b : set.blocks) {
        auto row = static_cast<std::size_t>(b.number);
        perBlock[row] = matches[row].vertices;
        if (matches[row].reordered)
            notes.push_back("block " + std::to_string(b.number) +
                            ": the vertices were reordered by the 3D tool; matched by the faces\n");
    }

    if (!transformed) {
        std::string first;
        // The counts are summed over all blocks, so two blocks that explain 2 and 1 vertices reach
        // the threshold of 3 together. The message names only the first block found.
        std::size_t explained = 0;
        for (const MeshBlock& b : set.blocks) {
            std::string what;
            std::size_t more = 0;
            if (!findTransform(b.vertices, perBlock[static_cast<std::size_t>(b.number)], what, more)) continue;
            if (first.empty()) first = objName + ": " + blockText(b) + ": the OBJ is " + what;
            explained += more;
        }
        // A lone vertex moved onto a turned position is an edit, not a turn.
        if (explained >= 3)
            return fail(run, first + " (or vex --transformed to take it as it is)" + kNothing);
    }

    // Every value is checked before any file is written.
    std::vector<std::string> texts(set.blocks.size());
    std::vector<std::size_t> changed(set.blocks.size(), 0);
    for (const MeshBlock& b : set.blocks) {
        auto row = static_cast<std::size_t>(b.number);
        // One warning a block is enough, since a single far vertex already decides its outcome.
        bool warned = false;
        std::string& out = texts[row];
        for (std::size_t k = 0; k < perBlock[row].size(); ++k) {
            const ObjVertex& v = *perBlock[row][k];
            std::array<std::int32_t, 3> c{};
            for (std::size_t i = 0; i < 3; ++i) {
                // Rounding comes before the range check: 32767.4 becomes 32767 and passes, 32767.5
                // becomes 32768 and is refused.
                double r = std::round(v.value[i]);
                auto where = [&] {
                    return objName + " line " + std::to_string(v.line) + ": coordinate " + std::string(v.text[i]);
                };
                if (r < kLowest || r > kHighest)
                    return fail(run, where() + " out of range -32768..32767 " + vertexNote(b.number, k) + kNothing);
                if ((r < -kPlausible || r > kPlausible) && !warned) {
                    run.out.put(where() + " outside -10000..10000 " + vertexNote(b.number, k) +
                                ", the next extraction will not find this block\n");
                    warned = true;
                }
                c[i] = static_cast<std::int32_t>(r);
                if (i) out += ',';
                out += std::to_string(c[i]);
            }
            out += kLineEnd;
            if (c != b.vertices[k]) ++changed[row];
        }
    }

    // The notes wait until here, so a run refused by a check above does not print them.
    for (const std::string& note : notes) run.out.put(note);
    std::size_t files = 0;
    Directory dir;  // the work directory, opened at the first file to write
    bool opened = false;
    for (const MeshBlock& b : set.blocks) {
        auto row = static_cast<std::size_t>(b.number);
        // The comparison is of text, not of numbers. A file whose values are equal but spelled
        // differently is therefore rewritten and reported with 0 vertices changed.
        if (texts[row] == b.vexText) continue;
        std::string path = workPathText(set, b.vexName);
        opened = opened || openWorkDirectory(set.dir, dir);
        // Files written earlier in this loop stay rewritten when a later one fails, so the message
        // gives their number.
        if (!opened || !writeNewFile(dir, pathOf(b.vexName), texts[row]))
            return fail(run, path + ": cannot be written" +
                                 (files ? " (" + std::to_string(files) + " VEX files before it were rewritten)" : ""));
        ++files;
        run.out.put("rewrote " + path + ": " + std::to_string(changed[row]) + " of " +
                    std::to_string(b.vertices.size()) + " vertices changed\n");
    }
    if (files == 0) run.out.put("no VEX file changed\n");
    else run.out.put("now run: vorn b " + run.shFileName + "\n");
    return Status::ok;
}
