#include "mesh/vex.h"

#include <charconv>
#include <cmath>

#include "driver/fileio.h"
#include "mesh/obj.h"
#include "mesh/work.h"

namespace {

constexpr double kLowest = -32768, kHighest = 32767;  // what six bytes hold
constexpr double kPlausible = 10000;                    // what the extraction accepts as a block

constexpr std::string_view kLikelyCause =
    "the 3D tool probably reordered or merged vertices: export with the vertex order kept, "
    "no merging and the axes unchanged";

Status fail(Run& run, std::string_view text) {
    run.out.put(text);
    run.out.put('\n');
    return Status::failure;
}

// Which OBJ vertices go to which block: objects named block_<j> go to block j
// when every object that holds vertices is so named; otherwise the vertices
// are taken in file order across the blocks.
bool assignVertices(Run& run, const std::string& path, const WorkSet& set, const std::vector<ObjObject>& objects,
                    std::vector<std::vector<const ObjVertex*>>& perBlock) {
    perBlock.assign(set.blocks.size(), {});
    bool byName = true;
    for (const ObjObject& o : objects)
        if (!o.vertices.empty() && (!o.named || objectBlock(o.name) < 0)) byName = false;

    if (byName) {
        std::vector<const ObjObject*> owner(set.blocks.size(), nullptr);
        for (const ObjObject& o : objects) {
            if (o.vertices.empty()) continue;
            std::int64_t j = objectBlock(o.name);
            if (j >= set.blockCount) {
                fail(run, path + " line " + std::to_string(o.line) + ": object " + o.name + " names block " +
                              std::to_string(j) + ", the work files have " + std::to_string(set.blockCount) +
                              " blocks");
                return false;
            }
            auto row = static_cast<std::size_t>(j);
            if (owner[row]) {
                fail(run, path + " line " + std::to_string(o.line) + ": object " + o.name + " is the second object for block " +
                              std::to_string(j) + " (the first is " + owner[row]->name + ")");
                return false;
            }
            owner[row] = &o;
            for (const ObjVertex& v : o.vertices) perBlock[row].push_back(&v);
        }
        for (const MeshBlock& b : set.blocks) {
            auto row = static_cast<std::size_t>(b.number);
            std::size_t got = perBlock[row].size();
            if (got == b.vertices.size()) continue;
            fail(run, path + ": block " + std::to_string(b.number) + " (" + b.vexName + ") has " +
                          std::to_string(b.vertices.size()) + " vertices, the OBJ has " + std::to_string(got) +
                          (owner[row] ? " in object " + owner[row]->name : " (no object block_" + std::to_string(b.number) + ")") +
                          "; " + std::string(kLikelyCause) + "; nothing written");
            return false;
        }
        return true;
    }

    std::size_t total = 0, want = 0;
    for (const ObjObject& o : objects) total += o.vertices.size();
    for (const MeshBlock& b : set.blocks) want += b.vertices.size();
    if (total != want) {
        if (set.blocks.empty()) {
            fail(run, path + ": " + std::to_string(total) + " vertices, the work files have no block; nothing written");
            return false;
        }
        // The first block that file order cannot fill exactly.
        std::size_t next = 0;
        for (const MeshBlock& b : set.blocks) {
            bool last = b.number + 1 == set.blockCount;
            if (!last && next + b.vertices.size() <= total) {
                next += b.vertices.size();
                continue;
            }
            fail(run, path + ": its objects are not named block_<j>, so its vertices are taken in file order: block " +
                          std::to_string(b.number) + " (" + b.vexName + ") has " + std::to_string(b.vertices.size()) +
                          " vertices, the OBJ " + std::to_string(total - next) + " for it (" + std::to_string(total) +
                          " in all, the blocks " + std::to_string(want) + "); " + std::string(kLikelyCause) +
                          "; nothing written");
            return false;
        }
    }
    std::size_t next = 0;
    for (const ObjObject& o : objects)
        for (const ObjVertex& v : o.vertices) {
            while (next < set.blocks.size() && perBlock[next].size() == set.blocks[next].vertices.size()) ++next;
            perBlock[next].push_back(&v);
        }
    return true;
}

std::string vertexNote(std::int32_t block, std::size_t vertex) {
    return "(block " + std::to_string(block) + " vertex " + std::to_string(vertex) + ")";
}

} // namespace

Status meshVex(Run& run, const std::string& objName) {
    WorkSet set;
    if (!readWorkSet(run, set)) return Status::failure;

    std::vector<std::uint8_t> bytes;
    ReadResult res = readWholeFile(pathOf(objName), bytes);
    if (res != ReadResult::ok)
        return fail(run, objName + (res == ReadResult::openError ? ": cannot be opened" : ": cannot be read"));
    std::string text(bytes.begin(), bytes.end());
    std::vector<ObjObject> objects;
    if (!readObj(run, objName, text, objects)) return Status::failure;

    std::vector<std::vector<const ObjVertex*>> perBlock;
    if (!assignVertices(run, objName, set, objects, perBlock)) return Status::failure;

    // Every value is checked before any file is written.
    std::vector<std::string> texts(set.blocks.size());
    std::vector<std::size_t> changed(set.blocks.size(), 0);
    for (const MeshBlock& b : set.blocks) {
        auto row = static_cast<std::size_t>(b.number);
        bool warned = false;
        std::string& out = texts[row];
        for (std::size_t k = 0; k < perBlock[row].size(); ++k) {
            const ObjVertex& v = *perBlock[row][k];
            std::array<std::int32_t, 3> c{};
            for (std::size_t i = 0; i < 3; ++i) {
                double r = std::round(v.value[i]);
                auto where = [&] {
                    return objName + " line " + std::to_string(v.line) + ": coordinate " + std::string(v.text[i]);
                };
                if (r < kLowest || r > kHighest)
                    return fail(run, where() + " out of range -32768..32767 " + vertexNote(b.number, k) +
                                         "; nothing written");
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
