// Writes the benchmark's inputs. Every shape file is built with the tests'
// shape builder from a fixed seed, so each run measures the same bytes.
//
//   vorn_benchgen dump OUT MIB         marker, two small blocks, random command
//                                      stream to the end of the file
//   vorn_benchgen random OUT MIB       random bytes only
//   vorn_benchgen adversarial OUT MIB  a header candidate of count 65535 every
//                                      8 bytes, coordinates in range for 256 KiB
//                                      runs between out-of-range ones
//   vorn_benchgen blocks OUT N         N blocks of 65535 vertices each
//   vorn_benchgen edit DIR             rewrites every line of every VEX file in DIR
//   vorn_benchgen base16 OUT BYTES     base16 text of BYTES bytes, 76 digits a line
//   vorn_benchgen hostile OUT KIB      a block of one vertex, then the record FC 44
//                                      repeated: each decodes as a counted list of
//                                      252 indices (work files ~1300 x the input)
//   vorn_benchgen late OUT N RECORDS   N empty blocks, then RECORDS records FC 41
//                                      in the last block's stream
//   vorn_benchgen early OUT N RECORDS  the same bytes with the records in block 0
//   vorn_benchgen grid OUT 0           one block of 255 x 257 vertices and its quads
//   vorn_benchgen polygons OUT KIB     a block of 256 vertices, then 16-byte units FC 44 ..
//                                      FF: each decodes as a counted list of 255 one-byte
//                                      indices, all inside the block (work files ~170 x
//                                      the input)
//   vorn_benchgen widepolygons OUT KIB the same units after a block of 65535 vertices:
//                                      each list is read two bytes wide (half as many
//                                      indices, twice the width)
//   vorn_benchgen overlap OUT N        N headers of 65535 vertices, 8 bytes apart, then
//                                      the vertices: N blocks that share their bytes
//   vorn_benchgen names SHAPE N        the work directory of the shape file SHAPE (and
//                                      SHAPE itself, empty): N VEX files, each named
//                                      with another extraction's block count
//   vorn_benchgen tiny OUT N MOVE      N blocks of one vertex each, back to back, the
//                                      vertices MOVE units up from those of MOVE 0 (the
//                                      extraction finds a few more: 300150 of 300000)
//   vorn_benchgen firstuse IN OUT      IN's OBJ with its vertices in the order of their
//                                      first use in the elements, as reordering
//                                      importers and converters write them
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "mesh/fixtures.h"
#include "support/shape_builder.h"

using namespace vorn;

namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

bool save(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return static_cast<bool>(out);
}

bool saveText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    return static_cast<bool>(out);
}

void randomFill(ShapeBuilder& b, std::size_t total, std::mt19937_64& rng) {
    while (b.size() + 8 <= total) {
        std::uint64_t v = rng();
        for (int i = 0; i < 8; ++i) b.bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    while (b.size() < total) b.bytes.push_back(static_cast<std::uint8_t>(rng()));
}

// A vertex in -10000..10000 whose bytes hold no 0x82, so no vertex list
// contains a further header candidate.
Vertex plainVertex(std::mt19937_64& rng) {
    std::uniform_int_distribution<int> coord(-10000, 10000);
    Vertex v{};
    for (std::int16_t& c : v) {
        do c = static_cast<std::int16_t>(coord(rng));
        while ((static_cast<std::uint16_t>(c) & 0xFF) == 0x82 || (static_cast<std::uint16_t>(c) >> 8) == 0x82);
    }
    return v;
}

std::vector<std::uint8_t> dumpShape(std::size_t total) {
    std::mt19937_64 rng(1);
    ShapeBuilder b;
    b.raw({'S', 'H', 'A', 'P', 'E', 0x01, 0x00, 0x00}).marker().fill(4, 0x00);
    b.block({{-100, 0, -100}, {100, 0, -100}, {100, 0, 100}, {-100, 0, 100}}, 0x00, 0x1A, 0x00);
    b.opcode(0xF6).polygonBackward(0x41, {0, 1, 2, 3}, 1).opcode(0xE0);
    b.block({{-110, 150, -110}, {110, 150, -110}, {0, 260, 0}}, 0x1E, 0x05, 0x00);
    randomFill(b, total, rng);
    return b.bytes;
}

std::vector<std::uint8_t> randomShape(std::size_t total) {
    std::mt19937_64 rng(2);
    ShapeBuilder b;
    randomFill(b, total, rng);
    return b.bytes;
}

// Units of 8 bytes: 00 82 00 FF FF 10 00 00. A candidate at a unit's start has
// its vertex list from the unit's byte 7, so its coordinates are the pairs
// (byte 7, next byte 0), (1, 2), (3, 4), (5, 6): 0, 130, -1 and 16, all in
// range. Every 256 KiB one unit carries 00 80 (-32768) in bytes 5 and 6; a
// list of 65535 vertices (384 KiB) always reaches one, so no candidate is a
// block, but each stays in range for up to 256 KiB.
std::vector<std::uint8_t> adversarialShape(std::size_t total) {
    ShapeBuilder b;
    b.marker();
    const std::size_t period = 256 * 1024 / 8;
    for (std::size_t unit = 0; b.size() + 8 <= total; ++unit) {
        bool bad = unit % period == period - 1;
        b.raw({0x00, 0x82, 0x00, 0xFF, 0xFF, bad ? 0x00 : 0x10, bad ? 0x80 : 0x00, 0x00});
    }
    b.fill(total - b.size(), 0x00);
    return b.bytes;
}

std::vector<std::uint8_t> blocksShape(int count) {
    std::mt19937_64 rng(3);
    ShapeBuilder b;
    b.raw({'S', 'H', 'A', 'P', 'E', 0x01, 0x00, 0x00}).marker().fill(4, 0x00);
    std::vector<Vertex> vertices(65535);
    for (int j = 0; j < count; ++j) {
        for (Vertex& v : vertices) v = plainVertex(rng);
        b.block(vertices, 0x00, 0x1A, 0x00);
        b.opcode(0xF6).polygonBackward(0x41, {0, 1, 2, 3}, 1).opcode(0xE0);
    }
    return b.bytes;
}

// Every line x,y,z becomes x+1,y-1,z (x-1, y+1 at the edge of -10000..10000):
// each vertex changes and stays in range, the text keeps its form.
bool editVex(const std::filesystem::path& dir) {
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::string name = entry.path().filename().string();
        if (name.rfind("VEX", 0) != 0) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::string out, line;
        while (std::getline(in, line)) {
            int xyz[3] = {};
            const char* at = line.data();
            const char* end = line.data() + line.size();
            for (int i = 0; i < 3; ++i) {
                auto res = std::from_chars(at, end, xyz[i]);
                if (res.ec != std::errc() || (i < 2 && (res.ptr == end || *res.ptr != ','))) return false;
                at = res.ptr + (i < 2 ? 1 : 0);
            }
            auto [x, y, z] = xyz;
            x = x < 10000 ? x + 1 : x - 1;
            y = y > -10000 ? y - 1 : y + 1;
            out += std::to_string(x) + ',' + std::to_string(y) + ',' + std::to_string(z) + '\n';
        }
        if (!saveText(entry.path().string(), out)) return false;
    }
    return true;
}

std::vector<std::uint8_t> hostileShape(std::size_t total) {
    ShapeBuilder b;
    b.marker().block({{1, 2, 3}});
    while (b.size() + 2 <= total) b.raw({0xFC, 0x44});
    return b.bytes;
}

std::vector<std::uint8_t> polygonsShape(std::size_t total, std::size_t count = 256) {
    std::mt19937_64 rng(5);
    ShapeBuilder b;
    b.marker();
    std::vector<Vertex> vertices(count);
    for (Vertex& v : vertices) v = plainVertex(rng);
    b.block(vertices, 0x00, 0x1A, 0x00);
    // Filler bytes below 0x80: no opcode of another length, no header.
    while (b.size() + 16 <= total) {
        b.raw({0xFC, 0x44});
        for (int i = 0; i < 12; ++i) b.bytes.push_back(static_cast<std::uint8_t>(rng() % 0x7F));
        b.raw({0xFF, static_cast<std::uint8_t>(rng() % 0x7F)});
    }
    return b.bytes;
}

// Units of 8 bytes, 00 82 00 FF FF 00 00 00: the header at a unit's start has
// its vertex list from the unit's byte 7, so the later units read as the
// coordinates 0, 130, -1 and 0 of its first vertices. The bytes after them
// all lie below 0x27, so every pair of them, at either alignment, is a
// coordinate inside -10000..10000.
std::vector<std::uint8_t> overlapShape(std::size_t count) {
    std::mt19937_64 rng(6);
    ShapeBuilder b;
    for (std::size_t j = 0; j < count; ++j) b.raw({0x00, 0x82, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x00});
    for (std::size_t k = 0; k < 65535 * 6; ++k) b.bytes.push_back(static_cast<std::uint8_t>(rng() % 0x27));
    return b.bytes;
}

// N VEX files named as N different extractions would name them: vorn-mesh
// lists them all before it finds that they do not belong together.
bool namesDir(const std::string& shape, std::size_t count) {
    std::filesystem::path dir = "tmp_" + shape;
    std::filesystem::create_directories(dir);
    if (!saveText(shape, "")) return false;
    for (std::size_t i = 0; i < count; ++i) {
        std::string name = "VEX_" + shape + "_";
        name += std::to_string(i + 1);
        name += "_0_1_0_.TXT";
        if (!saveText((dir / name).string(), "1,2,3\n")) return false;
    }
    return true;
}

// The most blocks with a vertex from the fewest bytes: 13 a block. Every
// block's vertex is another point of a 2000 x 2000 grid, raised by `move`.
std::vector<std::uint8_t> tinyShape(std::size_t count, std::int16_t move) {
    ShapeBuilder b;
    b.marker();
    for (std::size_t j = 0; j < count; ++j) {
        auto x = static_cast<std::int16_t>(static_cast<int>(j % 2000) - 1000);
        auto z = static_cast<std::int16_t>(static_cast<int>(j / 2000 % 2000) - 1000);
        b.block({{x, move, z}});
    }
    return b.bytes;
}

// Empty blocks (00 82 00 00 00 00 00) and two-byte records FC 41, the records
// after the last header or after the first: the index base of every record
// is the vertex count of all blocks before its own.
std::vector<std::uint8_t> recordsShape(std::size_t blocks, std::size_t records, bool late) {
    ShapeBuilder b;
    b.marker();
    auto headers = [&](std::size_t n) {
        for (std::size_t j = 0; j < n; ++j) b.raw({0x00, 0x82, 0x00, 0x00, 0x00, 0x00, 0x00});
    };
    headers(late ? blocks : 1);
    for (std::size_t i = 0; i < records; ++i) b.raw({0xFC, 0x41});
    headers(late ? 0 : blocks - 1);
    return b.bytes;
}

std::string base16Text(std::size_t total) {
    std::mt19937_64 rng(4);
    const char* digits = "0123456789ABCDEF";
    std::string text;
    text.reserve(total);
    std::size_t column = 0;
    while (text.size() + 3 <= total) {
        auto v = static_cast<unsigned>(rng() & 0xFF);
        text += digits[v >> 4];
        text += digits[v & 15];
        column += 2;
        if (column == 76) {
            text += '\n';
            column = 0;
        }
    }
    text += '\n';
    return text;
}

// The OBJ file `in` with its v lines in the order of their first use by the
// f, l and p lines (unused ones last) and the elements renumbered to match.
// Every v line comes before the elements, as obj writes one block.
bool firstUse(const std::string& in, const std::string& out) {
    std::ifstream file(in, std::ios::binary);
    std::vector<std::string> vertices, elements, other;
    for (std::string line; std::getline(file, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.starts_with("v ")) vertices.push_back(line);
        else if (line.starts_with("f ") || line.starts_with("l ") || line.starts_with("p ")) elements.push_back(line);
        else other.push_back(line);
    }
    std::vector<long> renumber(vertices.size() + 1, 0), order;
    std::vector<std::vector<long>> lists;
    for (const std::string& e : elements) {
        std::vector<long> list;
        std::string_view rest(e);
        rest.remove_prefix(2);
        while (!rest.empty()) {
            std::size_t cut = rest.find(' ');
            std::string_view token = rest.substr(0, cut);
            rest.remove_prefix(cut == std::string_view::npos ? rest.size() : cut + 1);
            long v = 0;
            auto res = std::from_chars(token.data(), token.data() + token.size(), v);
            if (res.ec != std::errc() || v < 1 || static_cast<std::size_t>(v) > vertices.size()) return false;
            if (renumber[static_cast<std::size_t>(v)] == 0) {
                order.push_back(v);
                renumber[static_cast<std::size_t>(v)] = static_cast<long>(order.size());
            }
            list.push_back(v);
        }
        lists.push_back(list);
    }
    for (std::size_t v = 1; v <= vertices.size(); ++v)
        if (renumber[v] == 0) {
            order.push_back(static_cast<long>(v));
            renumber[v] = static_cast<long>(order.size());
        }
    std::string text;
    for (const std::string& line : other) text += line + "\n";
    for (long v : order) text += vertices[static_cast<std::size_t>(v - 1)] + "\n";
    for (std::size_t i = 0; i < elements.size(); ++i) {
        text += elements[i][0];
        for (long v : lists[i]) {
            text += ' ';
            text += std::to_string(renumber[static_cast<std::size_t>(v)]);
        }
        text += "\n";
    }
    return saveText(out, text);
}

// One block of n vertices whose FAC file holds one polygon of all of them,
// and an OBJ of it as a tool that renumbers writes it back: OBJ vertex
// (7k mod n) is vertex k (n not a multiple of 7), the polygon starting at
// vertex 5, vertex 9 moved. Written as SHAPE (a placeholder: vex reads the
// work files and the OBJ only), tmp_SHAPE/ and SHAPE.obj.
bool longPolygon(const std::string& shape, std::size_t n) {
    if (n < 10 || n % 7 == 0) return false;
    std::string dir = "tmp_" + shape, tail = "_" + shape + "_1_0_" + std::to_string(n) + "_30_.TXT";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) return false;
    std::string vex, fac, obj = "o block_0\n";
    std::vector<std::string> v(n);
    for (std::size_t k = 0; k < n; ++k) {
        long x = static_cast<long>(k % 20000) - 10000, y = static_cast<long>(k / 20000);
        std::string sx = std::to_string(x), sy = std::to_string(y);
        vex.append(sx).append(",").append(sy).append(",0\n");
        if (k) fac += ',';
        fac += std::to_string(k);
        v[k * 7 % n] = k == 9 ? std::string("1 2 3") : sx.append(" ").append(sy).append(" 0");
    }
    for (const std::string& line : v) {
        obj += "v ";
        obj += line;
        obj += '\n';
    }
    obj += "f";
    for (std::size_t t = 0; t < n; ++t) {
        obj += ' ';
        obj += std::to_string((t + 5) % n * 7 % n + 1);
    }
    obj += "\n";
    return saveText(shape, "shape") && saveText(dir + "/VEX" + tail, vex) && saveText(dir + "/EDG" + tail, "") &&
           saveText(dir + "/FAC" + tail, fac + "\n") && saveText(shape + ".obj", obj);
}

// A size argument; anything that is not a plain decimal number gives 0.
std::size_t number(const char* text) {
    std::size_t v = 0;
    std::string_view t(text);
    auto res = std::from_chars(t.data(), t.data() + t.size(), v);
    return res.ec == std::errc() && res.ptr == t.data() + t.size() ? v : 0;
}

} // namespace

int main(int argc, char** argv) {
    std::string_view kind = argc > 1 ? argv[1] : "";
    bool records = kind == "late" || kind == "early";
    if (argc != (records || kind == "tiny" ? 5 : 4) && !(argc == 3 && kind == "edit")) {
        std::cerr << "usage: vorn_benchgen dump|random|adversarial OUT MIB | blocks OUT N | edit DIR | base16 OUT BYTES"
                     " | grid OUT 0 | sheets OUT N | firstuse IN OUT\n"
                     "       vorn_benchgen hostile|polygons|widepolygons OUT KIB | late|early OUT N RECORDS | longpoly SHAPE N\n"
                     "       vorn_benchgen overlap OUT N | names SHAPE N | tiny OUT N MOVE\n";
        return 2;
    }
    bool ok = false;
    if (kind == "edit") ok = editVex(argv[2]);
    else if (kind == "dump") ok = save(argv[2], dumpShape(number(argv[3]) * kMiB));
    else if (kind == "random") ok = save(argv[2], randomShape(number(argv[3]) * kMiB));
    else if (kind == "adversarial") ok = save(argv[2], adversarialShape(number(argv[3]) * kMiB));
    else if (kind == "blocks") ok = save(argv[2], blocksShape(static_cast<int>(number(argv[3]))));
    else if (kind == "base16") ok = saveText(argv[2], base16Text(number(argv[3])));
    else if (kind == "hostile") ok = save(argv[2], hostileShape(number(argv[3]) * 1024));
    else if (kind == "polygons") ok = save(argv[2], polygonsShape(number(argv[3]) * 1024));
    else if (kind == "widepolygons") ok = save(argv[2], polygonsShape(number(argv[3]) * 1024, 65535));
    else if (kind == "overlap") ok = save(argv[2], overlapShape(number(argv[3])));
    else if (kind == "tiny")
        ok = save(argv[2], tinyShape(number(argv[3]), static_cast<std::int16_t>(number(argv[4]))));
    else if (kind == "names") ok = namesDir(argv[2], number(argv[3]));
    else if (records) ok = save(argv[2], recordsShape(number(argv[3]), number(argv[4]), kind == "late"));
    else if (kind == "grid") ok = save(argv[2], makeGridShape(255, 257));
    else if (kind == "sheets") ok = save(argv[2], makeGridShape(255, 257, static_cast<int>(number(argv[3]))));
    else if (kind == "firstuse") ok = firstUse(argv[2], argv[3]);
    else if (kind == "longpoly") ok = longPolygon(argv[2], number(argv[3]));
    if (!ok) std::cerr << "vorn_benchgen: " << kind << " failed\n";
    return ok ? 0 : 1;
}
