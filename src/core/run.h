// The run's tables: everything one operation reads and fills, in one aggregate.
// Positions are byte offsets into the shape image (= offsets in the shape file).
// Tables grow as the file needs; nothing is read or written outside them.
//
// The format's own names, kept where the format defines them (the rest of the
// code is camelCase):
//   shbuf, shFileName  the shape image and the shape file's name as given
//   *_pic              the marker table (".PIC", 2E 50 49 43): loc_pic
//   *_cod              the coordinate-block tables, one row a block: count_cod
//                      rows of loc_cod, size_cod, start_cod, end_cod; base_cod
//   face_slot          one decoded polygon record (tag, count, where its
//                      entries lie); face_index[j] holds block j's slots,
//                      face_count[j] counts the records the dump met
//   hex2xyz, sumvex    a coordinate's two bytes decoded; block j's index base
//                      (core/helpers.h)
//   preexam            the plausibility test of a candidate block (core/scan.h)
//   lookingFC, findPN  a polygon record's length, found from the next FC and
//                      successor tag; its index list decoded into a face slot
//                      (extract/dump.h, polygon.h)
//   ext, build         operations e/o (the extraction) and b (the rebuild)
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/status.h"
#include "platform/fileio.h"
#include "platform/console/hexcode.h"
#include "platform/console/sink.h"

namespace vorn {

// One decoded polygon record: its tag and where its list of vertex numbers
// lies in the image. Entry k is read again from the image when it is needed
// (slotEntry), so a slot takes eight bytes whatever its count: the face table
// stays a small multiple of the image, not of the work files' text.
// Only the first `count` entries carry a face; a rejected list has count 0.
struct face_slot {
    std::int32_t first = 0;  // position of entry 0's first byte
    std::uint8_t tag = 0;
    std::uint8_t width = 0;  // bytes per entry: 1, or 2 (low byte first)
    std::uint16_t count = 0;
};

struct Run {
    std::string shFileName;  // the shape file name, as given

    // The shape image: the whole shape file, loaded once. The extraction maps
    // the file instead where it can (`mapped`, with shbuf left empty): read
    // the image through imageBytes(run), which serves both.
    std::vector<std::uint8_t> shbuf;
    MappedFile mapped;
    std::int32_t size = 0;

    // Markers (2E 50 49 43) in ascending order; only the first one is used.
    std::vector<std::int32_t> loc_pic;

    // Coordinate blocks, row j = block j in ascending header position.
    std::int32_t count_cod = 0;
    std::vector<std::int32_t> loc_cod;    // header position + 1 (the 0x82 byte)
    std::vector<std::int32_t> size_cod;   // vertex count
    std::vector<std::int32_t> start_cod;  // first vertex: header position + 7
    std::vector<std::int32_t> end_cod;    // first position after the vertex list

    // Index bases: base_cod[j] is the number of vertices of the blocks before
    // block j (saturated at INT32_MAX), count_cod + 1 rows; see sumvex.
    std::vector<std::int32_t> base_cod;

    // Face table: face_index[j][k] is the k-th decoded polygon record of block j;
    // face_count[j] counts the polygon records the dump has met in block j.
    std::vector<std::vector<face_slot>> face_index;
    std::vector<std::int32_t> face_count;

    Sink out;  // console text (standard output)
    // The vector unit that prints the dump; every unit prints the same text.
    HexUnit hex_unit = widestHexUnit();
};

// The shape image's first byte (run.size bytes): the mapped shape file, or shbuf.
inline const std::uint8_t* imageBytes(const Run& run) {
    return run.mapped.data != nullptr ? run.mapped.data : run.shbuf.data();
}

// Entry k (k < 256) of a slot as a block-local vertex number: the stored index
// less the block's index base.
inline std::int32_t slotEntry(const Run& run, const face_slot& s, std::int32_t base, std::int32_t k) {
    const std::uint8_t* at = imageBytes(run) + s.first + std::int64_t{s.width} * k;
    return (s.width == 1 ? at[0] : at[0] + 256 * at[1]) - base;
}

} // namespace vorn
