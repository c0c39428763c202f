// Writes the fuzz seed corpora, every seed made by the shape builder:
//   make_seeds DIR   ->  DIR/extract/*  (shape images)
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/shape_builder.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

bool writeSeed(const fs::path& dir, const std::string& name, const Bytes& bytes) {
    std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) std::fprintf(stderr, "make_seeds: cannot write %s\n", (dir / name).c_str());
    return static_cast<bool>(out);
}

std::vector<Vertex> corners(int count, std::int16_t scale) {
    std::vector<Vertex> v;
    for (int i = 0; i < count; ++i)
        v.push_back({static_cast<std::int16_t>(scale * (i % 3)), static_cast<std::int16_t>(-scale * (i % 5)),
                     static_cast<std::int16_t>(scale * i)});
    return v;
}

// Shape images that reach the extraction's paths: both polygon layouts and
// widths, trailing 0x1E bytes, every opcode, overlapping and empty blocks,
// records cut by the end of the image.
std::vector<std::pair<std::string, Bytes>> shapeSeeds() {
    std::vector<std::pair<std::string, Bytes>> seeds;
    Bytes sample = makeSampleShape();
    seeds.push_back({"sample", sample});
    for (std::size_t cut : {sample.size() / 3, sample.size() / 2, sample.size() - 5})
        seeds.push_back({"sample_cut" + std::to_string(cut), Bytes(sample.begin(), sample.begin() + static_cast<long>(cut))});

    {
        ShapeBuilder b;
        b.block({{1, 2, 3}});
        seeds.push_back({"one_vertex_no_marker", b.bytes});
    }
    {
        ShapeBuilder b;
        b.marker().block(corners(6, 10));
        for (int op : {0xF6, 0x06, 0x0C, 0x0E, 0x10, 0x12, 0x2E, 0x40, 0x48, 0x4D, 0x50, 0x6C, 0xBC, 0xD0, 0xE0, 0x1E})
            b.opcode(static_cast<std::uint8_t>(op), 0x01);
        b.raw({0x99, 0x77, 0xFC, 0x20});
        seeds.push_back({"every_opcode", b.bytes});
    }
    {
        ShapeBuilder b;
        b.marker().block(corners(8, 7));
        b.polygonBackward(0x41, {0, 1, 2}, 1).polygonBackward(0x63, {1, 2, 3}, 2);
        b.polygonBackward(0x64, {0, 1, 2, 3}, 1).polygonBackward(0x4C, {3, 4, 5, 6}, 2);
        b.polygonBackward(0x41, {0, 1, 2, 3, 4}, 1).polygonBackward(0x63, {4, 5, 6, 7, 0}, 2);
        b.polygonBackward(0x64, {0, 1, 2, 3, 4, 5}, 1).polygonBackward(0x41, {2, 3, 4, 5, 6, 7}, 2);
        b.polygonBackward(0x41, {0, 1, 9}, 1).raw({0x1E, 0x1E, 0x1E});
        b.polygonBackward(0x63, {1, 2, 3}, 1, 11, 0x03).raw({0x1E});
        seeds.push_back({"backward_rows", b.bytes});
    }
    {
        ShapeBuilder b;
        b.marker().block(corners(12, 3));
        b.polygonCounted(0x44, {0, 1, 2, 3});
        b.polygonCounted(0x61, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
        b.polygonCounted(0x6C, {1, 300, 2}, 2);
        b.polygonCounted(0xEE, {4, 5, 6}, 1);
        b.polygonCounted(0xFE, {1, 2, 3}).polygonCounted(0x73, {1, 2}).polygonCounted(0xFD, {7, 8, 9});
        b.polygonCounted(0xED, {1, 2, 3, 4, 5}, 2);
        b.raw({0xFC, 0x44, 0, 0, 0, 0});
        seeds.push_back({"counted_lists", b.bytes});
    }
    {
        // Two blocks, the second header inside the first one's vertex list,
        // and an empty block.
        ShapeBuilder b;
        b.marker().block(corners(4, 1)).block({}, 0x1E);
        b.polygonBackward(0x41, {4, 5, 6}, 1);
        b.block(corners(3, 2), 0x1E);
        b.polygonBackward(0x41, {0, 5, 6}, 1);
        std::size_t inner = b.headers[0] + 7 + 6;
        Bytes bytes = b.bytes;
        Bytes header = {0x00, 0x82, 0x00, 0x01, 0x00, 0x00, 0x00};
        for (std::size_t i = 0; i < header.size(); ++i) bytes[inner + i] = header[i];
        seeds.push_back({"overlap_and_empty", bytes});
    }
    {
        ShapeBuilder b;
        b.raw({'.', 'P', 'I'}).marker().block(corners(3, 9)).polygonCounted(0x44, {0, 1, 2});
        Bytes bytes = b.bytes;
        bytes.resize(bytes.size() - 3);
        seeds.push_back({"record_cut_by_end", bytes});
        b.raw({0xFC});
        seeds.push_back({"fc_last_byte", b.bytes});
    }
    {
        // A block line with a coordinate just out of the plausible range, then
        // a block just inside it.
        ShapeBuilder b;
        b.marker().block({{10001, 0, 0}}).block({{-10000, 10000, 0}});
        seeds.push_back({"range_edges", b.bytes});
    }
    return seeds;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds DIR\n");
        return 2;
    }
    fs::path root = argv[1];
    fs::path shapes = root / "extract";
    fs::create_directories(shapes);
    bool ok = true;
    for (const auto& [name, bytes] : shapeSeeds()) ok = writeSeed(shapes, name, bytes) && ok;
    return ok ? 0 : 1;
}
