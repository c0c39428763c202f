// Writes the fuzz seed corpora, every seed made by the shape builder (and the
// tool's own extraction and OBJ writer from its shapes):
//   make_seeds DIR   ->  DIR/extract/*    (settings, shape image)
//                        DIR/rebuild/*    (image, entry name, VEX file contents)
//                        DIR/edits/*      (a case byte, an edits document or a name)
//                        DIR/mesh_vex/*   (settings, work files, OBJ text)
//                        DIR/mesh_view/*  (settings, shape name, work files)
//                        DIR/mesh_diff/*  (settings, old length, old and new image)
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/run.h"
#include "core/shape.h"
#include "extract/export.h"
#include "extract/ext.h"
#include "mesh/work/fingerprint.h"
#include "mesh/fixtures.h"
#include "mesh/json/json.h"
#include "mesh/mesh.h"
#include "support/shape_builder.h"
#include "workfile/name.h"

using namespace vorn;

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
    {
        // More polygon records than the 500 slot lines a block prints.
        ShapeBuilder b;
        b.marker().block(corners(3, 4));
        for (int r = 0; r < 520; ++r) b.raw({0xFC, 0x41});
        b.polygonBackward(0x41, {0, 1, 2}, 1);
        seeds.push_back({"many_records", b.bytes});
    }
    {
        // A command stream long enough for the dump's vector path (which
        // leaves the last kilobyte or so of an image to the byte-wise code):
        // runs, opcode records and FC pairs from a fixed sequence, twice, the
        // first ending at the second block's bound.
        Bytes stream;
        std::uint32_t x = 12345;
        for (int i = 0; i < 1500; ++i) {
            x = x * 1103515245u + 12345u;
            stream.push_back(static_cast<std::uint8_t>(x >> 16));
        }
        ShapeBuilder b;
        b.marker().block(corners(2, 2)).raw(stream).block(corners(2, 3), 0x1E).raw(stream);
        seeds.push_back({"long_stream", b.bytes});
    }
    return seeds;
}

// A rebuild seed: two bytes of image length (low first), the image, then per
// entry its name, '\n', two bytes of length (low first) and the contents.
Bytes entrySeed(const Bytes& image, const std::vector<std::pair<std::string, std::string>>& files) {
    Bytes seed = {static_cast<std::uint8_t>(image.size() & 0xFF), static_cast<std::uint8_t>(image.size() >> 8)};
    seed.insert(seed.end(), image.begin(), image.end());
    for (const auto& [name, contents] : files) {
        seed.insert(seed.end(), name.begin(), name.end());
        seed.push_back('\n');
        std::size_t n = contents.size() < 0xFFFF ? contents.size() : 0xFFFF;
        seed.push_back(static_cast<std::uint8_t>(n & 0xFF));
        seed.push_back(static_cast<std::uint8_t>(n >> 8));
        seed.insert(seed.end(), contents.begin(), contents.begin() + static_cast<std::ptrdiff_t>(n));
    }
    return seed;
}
Bytes entrySeed(const Bytes& image, const std::string& name, const std::string& contents) {
    return entrySeed(image, {{name, contents}});
}

// Entries for some of the shape seeds, named and filled as the extraction
// writes them, then edited the ways users and their editors do.
std::vector<std::pair<std::string, Bytes>> entrySeeds(const std::vector<std::pair<std::string, Bytes>>& shapes) {
    std::vector<std::pair<std::string, Bytes>> seeds;
    for (const auto& [shapeName, image] : shapes) {
        if (image.size() > 0xFFFF) continue;
        for (const char* file : {"s.sh", "my_old_ship.sh"}) {
            Run run;
            run.shFileName = file;
            run.shbuf = image;
            run.size = static_cast<std::int32_t>(image.size());
            extractImage(run, ExtractMode::counted);
            for (std::int32_t j = 0; j < run.count_cod && j < 2; ++j) {
                std::string name = workFileName(run, "VEX", j);
                std::string vex = vexText(run, j);
                std::string tag = shapeName + "_" + std::to_string(j) + (file[0] == 's' ? "" : "_underscore");
                seeds.push_back({tag + "_untouched", entrySeed(image, name, vex)});
                if (file[0] != 's') continue;
                const std::pair<const char*, std::string> edits[] = {
                    {"edited", "1,2,3\n" + vex},
                    {"crlf_bom", "\xEF\xBB\xBF-7,8,9\r\n\r\n5,5,5\r\n"},
                    {"out_of_range", "0,0,0\n1,40000,2\n"},
                    {"warning", "12000,-10001,0\n"},
                    {"extra_lines", vex + "1,2,3\n \n"},
                    {"blank_lines_after", vex + "\n \r\n"},
                    {"nul", std::string("1,2,3\n\0\n", 8)},
                    {"short_lines", "1,2\n\n,,,\n4,5,6\n"},
                    {"number_forms", " +5,\t-0009,  7 \n,,1,,2,,3,4\n-32768,32767,-0\n"},
                    {"cr_inside", "-100,0,100\r-100,150,-100\n"},
                };
                for (const auto& [what, text] : edits) seeds.push_back({tag + "_" + what, entrySeed(image, name, text)});
                std::string start = std::to_string(run.start_cod[static_cast<std::size_t>(j)]);
                std::string stale = name;
                stale.replace(stale.rfind(start), start.size(), std::to_string(run.start_cod[0] + 1));
                seeds.push_back({tag + "_stale_start", entrySeed(image, stale, vex)});
                seeds.push_back({tag + "_edg", entrySeed(image, workFileName(run, "EDG", j), "0,1\n")});
                seeds.push_back({tag + "_twice", entrySeed(image, {{name, vex}, {"VEX_s.sh_9" + name.substr(9), vex}})});
                seeds.push_back({tag + "_other_shape", entrySeed(image, "VEX_old" + name.substr(8), vex)});
            }
        }
        seeds.push_back({shapeName + "_notes", entrySeed(image, "notes.txt", "1,2,3\n")});
        // Every block's file at once: blocks that overlap are merged.
        Run run;
        run.shFileName = "s.sh";
        run.shbuf = image;
        run.size = static_cast<std::int32_t>(image.size());
        extractImage(run, ExtractMode::counted);
        std::vector<std::pair<std::string, std::string>> all;
        for (std::int32_t j = 0; j < run.count_cod && j < 4; ++j) all.push_back({workFileName(run, "VEX", j), vexText(run, j)});
        if (all.size() > 1) seeds.push_back({shapeName + "_all_blocks", entrySeed(image, all)});
    }
    return seeds;
}

// Edits documents for the shapes, as a script makes them from what
// vorn-mesh json prints of their extraction: every block with its vertices,
// one vertex moved, spread over lines; then names of every kind of byte.
std::vector<std::pair<std::string, Bytes>> editsSeeds(const std::vector<std::pair<std::string, Bytes>>& shapes) {
    std::vector<std::pair<std::string, Bytes>> seeds;
    auto seed = [](char kind, const std::string& text) {
        Bytes b = {static_cast<std::uint8_t>(kind)};
        b.insert(b.end(), text.begin(), text.end());
        return b;
    };
    for (const auto& [shapeName, image] : shapes) {
        if (image.size() > 0xFFFF) continue;
        Run run;
        run.shFileName = "s.sh";
        run.shbuf = image;
        run.size = static_cast<std::int32_t>(image.size());
        extractImage(run, ExtractMode::counted);
        std::string_view bytes(reinterpret_cast<const char*>(image.data()), image.size());
        for (const char* space : {"", "\n  "}) {
            std::string doc = "{\"vorn_mesh_json\": 2, \"shape\": {\"name\": \"s.sh\", \"fingerprint\": \"" +
                              fingerprintOf(bytes).text() + "\"},\"write_shape\": true, \"blocks\": [";
            for (std::int32_t j = 0; j < run.count_cod && j < 3; ++j) {
                auto row = static_cast<std::size_t>(j);
                std::string vex = vexText(run, j);
                doc += std::string(j ? "," : "") + space + "{\"block\": " + std::to_string(j) + ", \"vex\": ";
                appendJsonText(doc, workFileName(run, "VEX", j));
                doc += ", \"fingerprint\": \"" + fingerprintOf(vex).text() + "\", \"vertices\": [";
                const std::uint8_t* v = image.data() + run.start_cod[row];
                for (std::int32_t k = 0; k < run.size_cod[row]; ++k, v += 6) {
                    doc += std::string(k ? ", [" : "[");
                    for (int c = 0; c < 3; ++c) {
                        int value = static_cast<std::int16_t>(v[2 * c] | v[2 * c + 1] << 8);
                        if (k == 0 && c == 1 && *space) value = value < 0 ? 32767 : -32768;
                        doc += (c ? "," : "") + std::to_string(value);
                    }
                    doc += "]";
                }
                doc += "]}";
            }
            doc += "]}\n";
            seeds.push_back({shapeName + (*space ? "_lines" : "_plain"), seed(0, doc)});
        }
    }
    const std::pair<const char*, std::string> names[] = {
        {"name_plain", "VEX_s.sh_2_0_8_23_.TXT"},
        {"name_utf8", "VEX_h\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80.sh_1_0_1_7_.TXT"},
        {"name_bytes", std::string("a\xE9\xC0\xAF\xED\xA0\x80\x01\n\"\\\0z", 13)},
        {"escapes", "{\"vorn_mesh_json\":2,\"shape\":{\"fingerprint\":\"\\u00e9\\ud83d\\ude00\\n\\/\"},"
                    "\"write_shape\":false,\"blocks\":[]}"},
    };
    for (const auto& [what, text] : names) seeds.push_back({what, seed(what[0] == 'e' ? 0 : 1, text)});
    return seeds;
}

// The parts separator of the mesh harnesses' inputs.
constexpr char kPart = '\x1d';

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The work files of up to eight blocks of `image`, as the extraction writes
// them, each followed by the separator.
std::string workParts(const Bytes& image) {
    Run run;
    run.shFileName = "s.sh";
    run.shbuf = image;
    run.size = static_cast<std::int32_t>(image.size());
    extractImage(run, ExtractMode::counted);
    std::string parts;
    for (std::int32_t j = 0; j < run.count_cod && j < 8; ++j)
        for (const std::string& text : {vexText(run, j), edgText(run, j), facText(run, j)}) parts += text + kPart;
    return parts;
}

// The OBJ text that vorn-mesh obj writes for `image`, made in `scratch`.
std::string objOf(const fs::path& scratch, const Bytes& image) {
    fs::remove_all(scratch);
    fs::create_directories(scratch);
    fs::path back = fs::current_path();
    fs::current_path(scratch);
    writeSeed(".", "s.sh", image);
    Run run;
    run.shFileName = "s.sh";
    run.out.failed = true;
    std::string obj;
    if (loadShape(run)) {
        extractImage(run, ExtractMode::counted);
        MeshRun mesh;
        if (exportWork(run) == Status::ok && meshMain(mesh, {"obj", "s.sh"}) == Status::ok) obj = readAll("s.sh.obj");
    }
    fs::current_path(back);
    fs::remove_all(scratch);
    return obj;
}

std::string replacedOnce(std::string text, const std::string& from, const std::string& to) {
    std::size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// The vorn-mesh seeds: the mesh fixtures and small shape seeds, their work
// files and OBJ text as the tools write them, and edits of the OBJ the ways
// 3D tools and users make them.
void meshSeeds(const fs::path& root, const std::vector<std::pair<std::string, Bytes>>& shapes, bool& ok) {
    std::vector<std::pair<std::string, Bytes>> sources;
    for (const NamedFixture& f : readerFixtures())
        if (f.bytes.size() < 20000) sources.push_back({f.name, f.bytes});
    for (const auto& [name, bytes] : shapes)
        if (name == "backward_rows" || name == "counted_lists" || name == "overlap_and_empty") sources.push_back({name, bytes});
    fs::path vex = root / "mesh_vex", view = root / "mesh_view", diff = root / "mesh_diff";
    for (const fs::path& dir : {vex, view, diff}) fs::create_directories(dir);
    for (const auto& [name, image] : sources) {
        std::string parts = workParts(image);
        std::string obj = objOf(root / ".scratch", image);
        std::size_t v = obj.find("\nv ");
        std::string moved = v == std::string::npos ? obj : obj.substr(0, v + 3) + "7" + obj.substr(v + 3);
        const std::pair<const char*, std::string> objs[] = {
            {"same", obj},
            {"moved", moved},
            {"no_faces", replacedOnce(obj, "\nf ", "\n# ")},
            {"escape", replacedOnce(obj, "\nf ", "\nf \x1b[2J ")},
            {"groups", replacedOnce(obj, "\no ", "\ng ")},
        };
        for (const auto& [what, text] : objs) {
            ok = writeSeed(vex, name + "_" + what, bytesOf(std::string(1, '\x01') + parts + text)) && ok;
            ok = writeSeed(vex, name + "_" + what + "_transformed", bytesOf(std::string(1, '\x05') + parts + text)) && ok;
        }
        ok = writeSeed(view, name, bytesOf(std::string(1, '\x05') + "s" + kPart + parts)) && ok;
        ok = writeSeed(view, name + "_small_budget", bytesOf(std::string(1, '\x19') + "s" + kPart + parts)) && ok;
        ok = writeSeed(view, name + "_markup_name", bytesOf(std::string(1, '\x04') + "<b>&\"'\x01\xff" + kPart + parts)) && ok;
    }
    for (const Comparison& c : comparisonFixtures()) {
        Bytes before;
        for (const NamedFixture& f : readerFixtures())
            if (f.name == c.before) before = f.bytes;
        if (before.size() > 0xFFFF || before.size() + c.after.size() > 60000) continue;
        for (int settings : {0x01, 0x10}) {
            Bytes seed = {static_cast<std::uint8_t>(settings), static_cast<std::uint8_t>(before.size() & 0xFF), static_cast<std::uint8_t>(before.size() >> 8)};
            seed.insert(seed.end(), before.begin(), before.end());
            seed.insert(seed.end(), c.after.begin(), c.after.end());
            ok = writeSeed(diff, c.afterName + (settings == 1 ? "" : "_small_budget"), seed) && ok;
        }
    }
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
    fs::path entries = root / "rebuild";
    fs::create_directories(entries);
    fs::path edits = root / "edits";
    fs::create_directories(edits);
    bool ok = true;
    std::vector<std::pair<std::string, Bytes>> images = shapeSeeds();
    // The extraction's seeds: a byte of settings before the image, each
    // image in both modes, printed with the widest vector unit.
    for (const auto& [name, bytes] : images) {
        for (int settings : {0x06, 0x07}) {
            Bytes seed{static_cast<std::uint8_t>(settings)};
            seed.insert(seed.end(), bytes.begin(), bytes.end());
            ok = writeSeed(shapes, name + (settings & 1 ? "_backward" : ""), seed) && ok;
        }
    }
    for (const auto& [name, bytes] : entrySeeds(images)) ok = writeSeed(entries, name, bytes) && ok;
    for (const auto& [name, bytes] : editsSeeds(images)) ok = writeSeed(edits, name, bytes) && ok;
    meshSeeds(fs::absolute(root), images, ok);
    return ok ? 0 : 1;
}
