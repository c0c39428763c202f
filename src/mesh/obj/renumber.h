// Which OBJ vertex is which vertex of one block, from the faces: the block's
// polygons and lines paired in order with the OBJ's. A 3D tool may start a
// polygon at another of its vertices (keeping the winding) and may renumber
// the vertices. A list alone takes time linear in its length; a group of lists
// that share vertices tries each renumbering its anchoring list allows through
// the whole group, shifts x the group's size, and is not searched past a
// budget (Renumbering::Kind::tooMany).
#pragma once
#include <cstdint>
#include <vector>

#include "mesh/obj/obj.h"
#include "mesh/work/work.h"

namespace vorn {

inline constexpr std::size_t kNoVertex = static_cast<std::size_t>(-1);

// One block list and the OBJ element in its place; both have the same length.
struct ListPair {
    Face face;  // block-local vertex numbers
    const ObjElement* element = nullptr;
};

struct Renumbering {
    enum class Kind {
        kept,       // the OBJ's order fits every list: taken as it is
        recovered,  // the lists and the unchanged coordinates fix one renumbering
        failed,     // no renumbering fits list `pair`
        reversed,   // the lists of `pair`'s group fit with their winding reversed
        ambiguous,  // the lists of `pair`'s group fit `ways` renumberings, and the
                    // coordinates single out none of them
        tooMany,    // the group of `pair` allows too many renumberings to try
    };
    Kind kind = Kind::kept;
    std::size_t pair = 0;
    std::size_t ways = 0;
    bool single = false;  // the group of `pair` is that one list
    // Block vertex k -> OBJ vertex; vertices in no list are kNoVertex.
    std::vector<std::size_t> map;
};

// `own` holds the block's OBJ vertices in file order (as many as the block
// has); `back` (OBJ vertex -> block vertex, -1 when free) is shared by the
// blocks, which own disjoint OBJ vertices, and receives this block's pairs
// on success. `local` is scratch of one entry per OBJ vertex, all -1, and is
// left so. Every list's numbers lie inside the block and every element's
// inside the OBJ file.
Renumbering renumber(const ObjFile& file, const MeshBlock& b, const std::vector<std::size_t>& own,
                     const std::vector<ListPair>& pairs, std::vector<std::int64_t>& back,
                     std::vector<std::int64_t>& local);

} // namespace vorn
