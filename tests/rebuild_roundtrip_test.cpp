// Extraction then rebuild: untouched work files give back the shape file byte
// for byte; an edited line changes exactly its vertex's six bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/scratch.h"
#include "support/shape_builder.h"

namespace vorn {

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Fixture {
    const char* what;
    std::string shape;  // the shape file's name as given on the command line
    ShapeBuilder built;
};

std::vector<Fixture> fixtures() {
    std::vector<Fixture> all;
    {
        ShapeBuilder b;
        b.raw({'H', 'D', 'R', 0}).marker().fill(3, 0x00);
        b.block({{1, 2, 3}, {-4, 5, -6}, {100, 200, 300}}).opcode(0xF6).polygonBackward(0x41, {0, 1, 2}, 1);
        b.opcode(0xE0).block({{7, 8, 9}, {-10000, 10000, 0}}, 0x1E, 0x05).polygonCounted(0x44, {3, 4, 3});
        b.block({{0, 0, 1}}).opcode(0x48);
        all.push_back({"several blocks", "ship.sh", b});
        all.push_back({"in a subdirectory", "models/deep/ship.sh", b});
    }
    {
        ShapeBuilder b;
        b.marker().block({{5, 6, 7}}).opcode(0xF6).block({}).opcode(0x2E).block({{-1, -2, -3}, {9, 9, 9}}, 0x1E);
        b.opcode(0xD0);
        all.push_back({"a zero-vertex block", "zero.sh", b});
    }
    {
        ShapeBuilder b;
        b.marker().block({{11, 22, 33}, {44, 55, 66}}).polygonBackward(0x63, {0, 1, 0}, 2);
        all.push_back({"a shape name holding _", "my_old_ship_v2.sh", b});
    }
    {
        ShapeBuilder b;
        b.raw(makeSampleShape());
        // The builder's record of the sample's headers, found from its bytes.
        for (std::size_t h = 0; h + 6 < b.bytes.size(); ++h)
            if ((b.bytes[h] == 0x00 || b.bytes[h] == 0x1E) && b.bytes[h + 1] == 0x82 && b.bytes[h + 2] == 0x00)
                b.headers.push_back(h);
        all.push_back({"the sample", "house.sh", b});
    }
    return all;
}

std::size_t vertexCount(const Bytes& bytes, std::size_t header) {
    return bytes[header + 3] + 256u * bytes[header + 4];
}

std::string baseName(const std::string& shape) { return fs::path(shape).filename().string(); }

fs::path workDir(const std::string& shape) { return fs::path(shape).parent_path() / ("tmp_" + baseName(shape)); }

// VEX_<base>_<blocks>_<j>_<n>_<start>_.TXT
fs::path vexPath(const Fixture& f, std::size_t j) {
    std::size_t h = f.built.headers[j];
    return workDir(f.shape) / ("VEX_" + baseName(f.shape) + "_" + std::to_string(f.built.headers.size()) + "_" +
                               std::to_string(j) + "_" + std::to_string(vertexCount(f.built.bytes, h)) + "_" +
                               std::to_string(h + 7) + "_.TXT");
}

void writeShape(const Fixture& f) {
    if (fs::path(f.shape).has_parent_path()) fs::create_directories(fs::path(f.shape).parent_path());
    writeBytes(f.shape, f.built.bytes);
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    for (std::size_t p = 0; p < text.size();) {
        std::size_t end = text.find('\n', p);
        out.push_back(text.substr(p, end - p + 1));
        p = end + 1;
    }
    return out;
}

TEST(RoundTrip, UntouchedWorkFilesGiveBackTheSameBytes) {
    for (const Fixture& f : fixtures()) {
        Scratch s;
        writeShape(f);
        ASSERT_EQ(runVorn({"e", f.shape}).status, Status::ok) << f.what;
        for (std::size_t j = 0; j < f.built.headers.size(); ++j) ASSERT_TRUE(fs::exists(vexPath(f, j))) << f.what;
        Outcome o = runVorn({"b", f.shape});
        EXPECT_EQ(o.status, Status::ok) << f.what;
        EXPECT_EQ(o.console, "") << f.what;
        EXPECT_EQ(readBytes(f.shape), f.built.bytes) << f.what;
    }
}

// Every line of every VEX file, edited on its own: the rebuild changes exactly
// that vertex's six bytes, and the next extraction reads the edit back.
TEST(RoundTrip, AnEditedLineLandsInItsSixBytesOnly) {
    const Bytes edit = {0x2E, 0xFB, 0x37, 0x02, 0x08, 0x00};  // -1234, 567, 8
    for (const Fixture& f : fixtures()) {
        Scratch s;
        writeShape(f);
        ASSERT_EQ(runVorn({"e", f.shape}).status, Status::ok) << f.what;
        for (std::size_t j = 0; j < f.built.headers.size(); ++j) {
            const fs::path vex = vexPath(f, j);
            const std::string original = readText(vex);
            const std::vector<std::string> text = lines(original);
            ASSERT_EQ(text.size(), vertexCount(f.built.bytes, f.built.headers[j])) << f.what;
            for (std::size_t k = 0; k < text.size(); ++k) {
                std::string edited;
                for (std::size_t i = 0; i < text.size(); ++i) edited += i == k ? workText("-1234,567,8\n") : text[i];
                writeText(vex, edited);
                writeBytes(f.shape, f.built.bytes);

                Outcome o = runVorn({"b", f.shape});
                EXPECT_EQ(o.status, Status::ok) << f.what;
                EXPECT_EQ(o.console, "") << f.what;
                Bytes want = f.built.bytes;
                std::copy(edit.begin(), edit.end(), want.begin() + static_cast<std::ptrdiff_t>(f.built.headers[j] + 7 + 6 * k));
                EXPECT_EQ(readBytes(f.shape), want) << f.what << " block " << j << " line " << k;

                ASSERT_EQ(runVorn({"e", f.shape}).status, Status::ok) << f.what;
                EXPECT_EQ(readText(vex), edited) << f.what;
                writeText(vex, original);
            }
        }
    }
}

// Block B lies inside block A's vertex list: its header is A's vertex 2
// (82 00 01 00 00 00 after the 00 that ends A's vertex 1) and its one vertex
// is A's vertex 3. Files are applied in name order, so B's file comes last;
// the shared bytes take the one new value either file gives them.
struct Overlap {
    Bytes bytes;
    std::string vexA = "tmp_lap.sh/VEX_lap.sh_2_0_4_11_.TXT";
    std::string vexB = "tmp_lap.sh/VEX_lap.sh_2_1_1_29_.TXT";
    Overlap() {
        ShapeBuilder b;
        b.marker().block({{10, 20, 30}, {40, 50, 7}, {130, 1, 0}, {100, 200, 300}}).opcode(0x48);
        bytes = b.bytes;
    }
};

TEST(RoundTrip, OverlappingBlocks) {
    struct Case {
        const char* what;
        const char* a;  // the text of A's VEX file
        const char* b;  // the text of B's VEX file
        std::size_t at;
        Bytes changed;  // the bytes from `at` on after the rebuild
        std::string console = "";
    };
    const Case cases[] = {
        {"untouched", "10,20,30\n40,50,7\n130,1,0\n100,200,300\n", "100,200,300\n", 0, {}},
        {"B's header edited through A; B still applied", "10,20,30\n40,50,7\n5,1,0\n100,200,300\n", "6,6,6\n", 23,
         {5, 0, 1, 0, 0, 0, 6, 0, 6, 0, 6, 0},
         "tmp_lap.sh/VEX_lap.sh_2_0_4_11_.TXT line 3: unmakes the block header at byte 22; the next extraction will "
         "not see the block of 1 vertex at 29\n"},
        {"the shared vertex edited in B", "10,20,30\n40,50,7\n130,1,0\n100,200,300\n", "-1,-1,-1\n", 29,
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"the shared vertex edited in A only: B's unedited line does not undo it",
         "10,20,30\n40,50,7\n130,1,0\n1,1,1\n", "100,200,300\n", 29, {1, 0, 1, 0, 1, 0}},
        {"the same edit in both", "10,20,30\n40,50,7\n130,1,0\n1,1,1\n", "1,1,1\n", 29, {1, 0, 1, 0, 1, 0}},
    };
    Overlap lap;
    for (const Case& c : cases) {
        Scratch s;
        writeBytes("lap.sh", lap.bytes);
        ASSERT_EQ(runVorn({"e", "lap.sh"}).status, Status::ok);
        ASSERT_EQ(readText(lap.vexA), workText("10,20,30\n40,50,7\n130,1,0\n100,200,300\n"));
        ASSERT_EQ(readText(lap.vexB), workText("100,200,300\n"));
        writeText(lap.vexA, c.a);
        writeText(lap.vexB, c.b);
        Outcome o = runVorn({"b", "lap.sh"});
        EXPECT_EQ(o.status, Status::ok) << c.what;
        EXPECT_EQ(o.console, nativePath(c.console)) << c.what;
        Bytes want = lap.bytes;
        std::copy(c.changed.begin(), c.changed.end(), want.begin() + static_cast<std::ptrdiff_t>(c.at));
        EXPECT_EQ(readBytes("lap.sh"), want) << c.what;
    }
}

} // namespace

} // namespace vorn
