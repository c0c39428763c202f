// The work files of one extraction, read back for drawing and exchange.
#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "mesh/work/fingerprint.h"
#include "mesh/work/packed.h"
#include "mesh/base/state.h"
#include "platform/fileio.h"
#include "workfile/text.h"

namespace vorn {

// One kept list: block-local vertex numbers.
using Face = PackedSpan;

// Lists held one after another, in the width the block's numbers need: list
// k is values [ends[k - 1], ends[k]).
struct FaceLists {
    PackedIndices values;
    std::vector<std::size_t> ends;
    std::size_t size() const { return ends.size(); }
    Face operator[](std::size_t k) const {
        std::size_t first = k ? ends[k - 1] : 0;
        return values.span(first, ends[k] - first);
    }
};

// One block as its three work files describe it. Vertex numbers in edges and
// faces are block-local, as the files hold them; they may lie outside
// 0..vertices.size() - 1 (a list read one byte wide can name any number).
struct MeshBlock {
    std::int32_t number = 0;       // j in the file names
    std::int32_t vertexCount = 0;  // from the name; the VEX file holds as many lines
    std::int32_t start = 0;        // vertex start position, from the name
    std::string vexName;           // file names inside the work directory
    std::string edgName;
    std::string facName;
    std::string vexText;  // the VEX file as read
    FileFacts vexFacts;   // and what the file was, for a writer of it
    std::vector<std::array<std::int32_t, 3>> vertices;
    // The FAC file's lists in order; one that names a vertex outside the
    // block is kept empty, so list k stays at row k - 1.
    FaceLists faces;
};

struct WorkSet {
    std::filesystem::path dir;
    std::string shownDir;  // the directory as a path shown to the user, up to an entry's name
    std::vector<std::string> entries;  // the directory's listing, in byte order
    std::int32_t blockCount = 0;
    std::vector<MeshBlock> blocks;  // block j at row j
};

// Reads the work directory of run.shFileName: the VEX, EDG and FAC files of
// exactly one extraction, the VEX files whole, the FAC lists kept, the EDG
// files checked as they stream past and not kept. On failure says one
// message naming the file and returns false. The readings' messages and
// notices (ignored trailing lines) go to `said` (the run's console, or a sink
// the caller passes to keep them); the listing's (listWorkSet) to the
// console. With `edges` false the EDG files are listed, not read.
bool readWorkSet(MeshRun& run, WorkSet& set, Sink& said, bool edges = true);
inline bool readWorkSet(MeshRun& run, WorkSet& set) { return readWorkSet(run, set, run.out); }

// The first half of readWorkSet: the names, numbers and counts of the blocks,
// none of their contents.
bool listWorkSet(MeshRun& run, WorkSet& set);

// The second half for one block of a listed set, each reading's messages and
// notices going to `out` (the run's console, or a sink the caller passes to
// keep them), read as a stream, so memory stays bounded by a line, not by
// the file: the vertices of block b (into
// b.vertices, b.vexText stays empty), and each list of an EDG (pairs) or FAC
// file handed on (below). The checks and messages are readWorkSet's.
bool streamVertices(Sink& out, const WorkSet& set, MeshBlock& b);
// The lists of an EDG file, each edge handed to take(edge), and of the FAC
// file of a block of n vertices, each list handed to take(face) with face
// null when it names a vertex outside the block. A face's numbers stay valid
// until take returns; a line of any length is read in pieces, and memory
// holds its numbers packed, not its text.
bool streamEdges(Sink& out, const WorkSet& set, const std::string& name,
                 const std::function<void(const std::array<std::int64_t, 2>&)>& take, Fingerprint* print = nullptr);
bool streamFaces(Sink& out, const WorkSet& set, const std::string& name, std::size_t n,
                 const std::function<void(const Face*)>& take, Fingerprint* print = nullptr);

// The vertices of block b, each handed to take(v) and none kept; `print`,
// when given, receives every byte of the file as it is read.
bool streamVertices(Sink& out, const WorkSet& set, const MeshBlock& b,
                    const std::function<void(const std::array<std::int32_t, 3>&)>& take, Fingerprint* print);

// The vertices of block b from its VEX file read whole into b.vexText, with
// readWorkSet's checks and messages; the same in two steps: the file read
// into b.vexText, then b.vertices from b.vexText.
bool readVertices(Sink& out, const WorkSet& set, MeshBlock& b);
bool readVexText(Sink& out, const WorkSet& set, MeshBlock& b);
bool vexVertices(Sink& out, const WorkSet& set, MeshBlock& b);

// Says "PATH line K: what" to `out` and returns false.
bool failLine(Sink& out, std::string_view path, std::int64_t line, std::string_view what);

// The path of a work file as messages print it.
std::string workPathText(const WorkSet& set, std::string_view name);

// Whether `index` names a vertex of a block of n vertices.
inline bool inBlock(std::int64_t index, std::size_t n) { return index >= 0 && static_cast<std::uint64_t>(index) < n; }

} // namespace vorn
