// What the next extraction will find differently: the blocks that the edits
// of a rebuild make or unmake. A coordinate's bytes can form a block header
// (00|1E 82 00 nlo nhi) with the bytes beside it, or stop forming one, and a
// coordinate brought into or out of -10000..10000 decides whether a header's
// vertex list passes the plausibility test.
#pragma once
#include <string>
#include <vector>

#include "rebuild/apply.h"

namespace vorn {

// The blocks discovery finds in `image` (the one to be written) and not in
// rb.loaded, and those it finds in rb.loaded and no longer in `image`, each
// compared as its (start, vertex count) pair; one line each, in the order of
// their header positions P:
//   "PATH line K: makes a block header at byte P; the next extraction will
//    see a block of N vertices at START"
//   "PATH line K: unmakes the block header at byte P; the next extraction
//    will not see the block of N vertices at START"
// PATH line K is the VEX line that wrote the changed byte nearest to P (the
// lower one on a tie). A block no longer found whose own VEX file got the
// "outside -10000..10000" warning is not named again. Costs two discoveries
// and one comparison of the images; nothing when they are equal.
std::string headerChanges(const Rebuild& rb, const std::vector<std::uint8_t>& image);

} // namespace vorn
