// The extraction, operations `e` and `o`.
#pragma once
#include <string>
#include <vector>

#include "core/run.h"
#include "extract/mode.h"

namespace vorn {

// Everything the extraction does in memory: discovery, the index bases, the
// block pass (dump, polygon decoding) over the image already in run.shbuf (or
// run.mapped) and run.size. The work-file texts then come from vexText,
// edgText and facText. With the block text dropped nothing is printed and
// the tables are the same.
void extractImage(Run& run, ExtractMode mode, BlockText text = BlockText::printed);

// What an extraction run by another command of the same process keeps for
// it: with the block text dropped the block lines, the dump and the slot
// lines are never made; the VEX texts as written, block by block; and what
// the extraction says, kept from the console: the notices ("kept PATH as
// KEPT: ..."), or a failure's message alone.
struct ExtractKeep {
    BlockText text = BlockText::printed;
    std::vector<std::string> vexTexts;
    Sink said;
};

// Where the extraction's notices and messages go: with `keep`, keep->said;
// otherwise the console.
inline Sink& extractMessages(Run& run, ExtractKeep* keep) { return keep != nullptr ? keep->said : run.out; }

// The extraction: the shape file read, its blocks found and dumped, the work
// files written as one set.
Status ext(Run& run, ExtractMode mode, ExtractKeep* keep = nullptr);

} // namespace vorn
