/*
 * Scans the image for markers, then for block headers, and derives each block's vertex range from
 * the header position and vertex count found.
 */
#include "extract/discover.h"

#include "core/format.h"
#include "core/scan.h"

namespace vorn {

namespace {

void printBlockLine(Run& run, std::int32_t j) {
    Sink& out = run.out;
    auto row = static_cast<std::size_t>(j);
    out.num(j);
    out.put(':');
    // The header without its first byte, since loc_cod points one past it.
    out.hexRun(imageBytes(run) + run.loc_cod[row], 6);
    out.put("\t(");
    out.num(run.size_cod[row]);
    out.put(")\t[");
    out.num(run.start_cod[row]);
    out.put(" - ");
    out.num(run.end_cod[row]);
    out.put("]\n");
}

} // namespace

void discover(Run& run, BlockText text) {
    const std::uint8_t* b = imageBytes(run);
    findMarkers(b, run.size, run.loc_pic);
    // Bytes before the first marker (or 0) are never examined for headers.
    findBlocks(b, run.size, run.loc_pic.empty() ? 0 : run.loc_pic[0], run.loc_cod, run.size_cod);
    run.count_cod = static_cast<std::int32_t>(run.loc_cod.size());
    run.start_cod.resize(run.loc_cod.size());
    run.end_cod.resize(run.loc_cod.size());
    for (std::int32_t j = 0; j < run.count_cod; ++j) {
        auto row = static_cast<std::size_t>(j);
        // A header at 100 has loc_cod 101 and start_cod 107; with 4 vertices of 6 bytes, end_cod
        // is 131, exclusive.
        run.start_cod[row] = run.loc_cod[row] + (kHeaderSize - 1);
        run.end_cod[row] = run.start_cod[row] + 6 * run.size_cod[row];
        // Printed last, as the line reads both ends of the range.
        if (text == BlockText::printed) printBlockLine(run, j);
    }
}

} // namespace vorn
