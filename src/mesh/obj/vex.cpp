#include "mesh/obj/vex.h"

#include <cmath>

#include "mesh/obj/match.h"
#include "mesh/base/message.h"
#include "mesh/obj/obj.h"
#include "mesh/obj/turn.h"
#include "mesh/work/work.h"
#include "platform/newfile.h"
#include "platform/paths.h"
#include "workfile/coordinate.h"
#include "workfile/text.h"

namespace vorn {

namespace {

std::string vertexNote(std::int32_t block, std::size_t vertex) {
    return "(block " + std::to_string(block) + " vertex " + std::to_string(vertex) + ")";
}

// Whether the OBJ's blocks are turned or scaled against the work files, as a
// whole: the message then names the first such block.
bool turned(MeshRun& run, const std::string& objName, const WorkSet& set,
            const std::vector<std::vector<const ObjVertex*>>& perBlock) {
    std::string first;
    std::size_t explained = 0;
    for (const MeshBlock& b : set.blocks) {
        std::string what;
        std::size_t more = 0;
        if (!findTransform(b.vertices, perBlock[static_cast<std::size_t>(b.number)], what, more)) continue;
        if (first.empty()) first = objName + ": " + blockText(b) + ": the OBJ is " + what;
        explained += more;
    }
    // A lone vertex moved onto a turned position is an edit, not a turn.
    if (explained < 3) return false;
    fail(run, first + " (or vex --transformed to take it as it is)", kNothingWritten);
    return true;
}

// Block b's new VEX text from its OBJ vertices, each coordinate rounded to
// the nearest integer; `changed` counts the vertices that differ from the work
// files. A value beyond 16 bits fails the block; the first outside the
// extraction's range is warned about.
bool vexLines(MeshRun& run, const std::string& objName, const ObjFile& file, const MeshBlock& b,
              const std::vector<const ObjVertex*>& vertices, std::string& out, std::size_t& changed) {
    bool warned = false;
    for (std::size_t k = 0; k < vertices.size(); ++k) {
        const ObjVertex& v = *vertices[k];
        std::array<std::int32_t, 3> c{};
        for (std::size_t i = 0; i < 3; ++i) {
            double r = std::round(v.value[i]);
            CoordinateFit fit = coordinateFit(r);
            auto where = [&](std::string_view what) {
                return coordinateAt(objName, v.line, objNumber(file, v, i)) + std::string(what) + " " + vertexNote(b.number, k);
            };
            if (fit == CoordinateFit::outOfRange) {
                fail(run, where(kOutOfRange), kNothingWritten);
                return false;
            }
            if (fit == CoordinateFit::implausible && !warned) {
                run.out.put(where(kImplausible) + std::string(kNotFoundAgain) + "\n");
                warned = true;
            }
            c[i] = static_cast<std::int32_t>(r);
            if (i) out += ',';
            out += std::to_string(c[i]);
        }
        out += kLineEnd;
        if (c != b.vertices[k]) ++changed;
    }
    return true;
}

} // namespace

Status meshVex(MeshRun& run, const std::string& objName, bool transformed) {
    WorkSet set;
    if (!readWorkSet(run, set)) return Status::failure;

    ObjFile file;
    if (!readObj(run, objName, pathOf(objName), file)) return Status::failure;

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

    if (!transformed && turned(run, objName, set, perBlock)) return Status::failure;

    // Every value is checked before any file is written.
    std::vector<std::string> texts(set.blocks.size());
    std::vector<std::size_t> changed(set.blocks.size(), 0);
    for (const MeshBlock& b : set.blocks) {
        auto row = static_cast<std::size_t>(b.number);
        if (!vexLines(run, objName, file, b, perBlock[row], texts[row], changed[row])) return Status::failure;
    }

    for (const std::string& note : notes) run.out.put(note);
    std::size_t files = 0;
    Directory dir;  // the work directory, opened at the first file to write
    bool opened = false;
    for (const MeshBlock& b : set.blocks) {
        auto row = static_cast<std::size_t>(b.number);
        if (texts[row] == b.vexText) continue;
        std::string path = workPathText(set, b.vexName);
        opened = opened || openWorkDirectory(set.dir, dir);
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

} // namespace vorn
