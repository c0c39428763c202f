// Extract, write the OBJ, move some vertices in its text as a 3D tool would,
// import it, rebuild, extract again: exactly the moved vertices changed.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "mesh/fixtures.h"
#include "mesh/mesh_support.h"
#include "platform/paths.h"
#include "support/shape_builder.h"

namespace vorn {

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Move {
    int block;
    int vertex;
    std::string written;            // the new v line's numbers, as a 3D tool writes them
    std::array<std::int16_t, 3> lands;  // what the shape file then holds
};

// The OBJ text with the v line of each move replaced.
std::string moved(const std::string& obj, const std::vector<Move>& moves) {
    std::istringstream in(obj);
    std::string line, out;
    int block = -1, vertex = 0;
    while (std::getline(in, line)) {
        std::string end = line.ends_with('\r') ? "\r\n" : "\n";
        if (end.size() == 2) line.pop_back();
        if (line.starts_with("o block_")) {
            block = std::stoi(line.substr(8));
            vertex = 0;
        } else if (line.starts_with("v ")) {
            for (const Move& m : moves)
                if (m.block == block && m.vertex == vertex) line = "v " + m.written;
            ++vertex;
        }
        out += line + end;
    }
    return out;
}

// Vertex start positions of the blocks, from the VEX names of the work directory.
std::map<int, std::size_t> vertexStarts(const std::string& dir) {
    std::map<int, std::size_t> starts;
    for (const auto& entry : fs::directory_iterator(dir)) {
        std::string name = entry.path().filename().string();
        if (!name.starts_with("VEX_")) continue;
        // VEX_<base>_<count>_<j>_<n>_<start>_.TXT, numbers from the end.
        std::vector<std::string> fields;
        std::string rest = name.substr(0, name.size() - 5);
        for (int i = 0; i < 4; ++i) {
            std::size_t cut = rest.rfind('_');
            fields.push_back(rest.substr(cut + 1));
            rest = rest.substr(0, cut);
        }
        starts[std::stoi(fields[2])] = std::stoul(fields[0]);
    }
    return starts;
}

struct Trip {
    const char* what;
    std::string shape;
    Bytes bytes;
    std::vector<Move> moves;
};

TEST(MeshRoundTrip, OnlyMovedVerticesChange) {
    const std::vector<Trip> trips = {
        {"the sample", "house.sh", makeSampleShape(),
         {{0, 2, "100.4 -12.5 99.5", {100, -13, 100}}, {1, 4, "0 300 0 1.0", {0, 300, 0}}}},
        {"odd blocks, a shape in a directory", "models/odd.sh", makeOddShape(),
         {{0, 0, "-1 -1 -1", {-1, -1, -1}}, {2, 2, "9999.6 -9999.6 40", {10000, -10000, 40}}}},
        {"the largest grid", "grid.sh", makeGridShape(255, 257),
         {{0, 0, "1 2 3", {1, 2, 3}}, {0, 65534, "-7 8 -9", {-7, 8, -9}}, {0, 30000, "0.4 0.4 -0.4", {0, 0, 0}}}},
    };
    for (const Trip& t : trips) {
        Scratch scratch;
        fs::path shape = t.shape;
        if (shape.has_parent_path()) fs::create_directories(shape.parent_path());
        writeBytes(shape, t.bytes);
        std::string dir = textOf(shape.parent_path() / ("tmp_" + shape.filename().string()));
        std::string obj = textOf(shape.parent_path() / (shape.filename().string() + ".obj"));

        ASSERT_EQ(runVorn({"e", t.shape}).status, Status::ok) << t.what;
        ASSERT_EQ(runMesh({"obj", t.shape}).status, Status::ok) << t.what;
        writeText("edited.obj", moved(readText(obj), t.moves));
        Outcome imported = runMesh({"vex", t.shape, "edited.obj"});
        ASSERT_EQ(imported.status, Status::ok) << t.what << imported.console;
        Outcome rebuilt = runVorn({"b", t.shape});
        ASSERT_EQ(rebuilt.status, Status::ok) << t.what << rebuilt.console;

        Bytes expected = t.bytes;
        std::map<int, std::size_t> starts = vertexStarts(dir);
        for (const Move& m : t.moves)
            for (std::size_t i = 0; i < 3; ++i) {
                std::size_t at = starts.at(m.block) + 6 * static_cast<std::size_t>(m.vertex) + 2 * i;
                auto v = static_cast<std::uint16_t>(m.lands[i]);
                expected[at] = static_cast<std::uint8_t>(v & 0xFF);
                expected[at + 1] = static_cast<std::uint8_t>(v >> 8);
            }
        EXPECT_EQ(readBytes(shape), expected) << t.what;

        // Extracted again, the OBJ differs from the first one in the moved lines only.
        std::string first = readText(obj);
        ASSERT_EQ(runVorn({"e", t.shape}).status, Status::ok) << t.what;
        ASSERT_EQ(runMesh({"obj", t.shape}).status, Status::ok) << t.what;
        std::vector<Move> landed = t.moves;
        for (Move& m : landed)
            m.written = std::to_string(m.lands[0]) + " " + std::to_string(m.lands[1]) + " " + std::to_string(m.lands[2]);
        EXPECT_EQ(readText(obj), moved(first, landed)) << t.what;
    }
}

} // namespace

} // namespace vorn
