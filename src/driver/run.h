// The run's tables: everything one operation reads and fills, in one aggregate.
// Positions are byte offsets into the shape image (= offsets in the shape file).
// Tables grow as the file needs; nothing is read or written outside them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "driver/fileio.h"
#include "driver/sink.h"

// One vertex of a coordinate block, decoded from its six bytes.
struct cod_vertex {
    std::int32_t block = 0;
    std::int32_t vertex = 0;
    std::uint8_t raw[6] = {};  // x low, x high, y low, y high, z low, z high
    std::int32_t x = 0, y = 0, z = 0;
};

// One decoded polygon record: its tag and its block-local vertex numbers.
// Only the first `count` entries of `index` carry a face; a rejected list keeps
// its entries with count 0.
struct face_slot {
    std::int32_t tag = 0;
    std::int32_t count = 0;
    std::vector<std::int32_t> index;
};

// Exit statuses; only main turns them into the process status.
enum class Status : int { ok = 0, failure = 1, usage = 2 };

struct Run {
    std::string op;          // first argument: the operation
    std::string shFileName;  // second argument: the shape file name, as given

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

    // Vertex table: cod_index[j] holds size_cod[j] records.
    std::vector<std::vector<cod_vertex>> cod_index;

    // Face table: face_index[j][k] is the k-th decoded polygon record of block j;
    // face_count[j] counts the polygon records the dump has met in block j.
    std::vector<std::vector<face_slot>> face_index;
    std::vector<std::int32_t> face_count;

    Sink out;  // console text (standard output)
};

// The shape image's first byte (run.size bytes): the mapped shape file, or shbuf.
inline const std::uint8_t* imageBytes(const Run& run) {
    return run.mapped.data != nullptr ? run.mapped.data : run.shbuf.data();
}
