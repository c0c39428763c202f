// Which work-directory entries the rebuild applies: the letter tests, the
// name form and the header check against the image as loaded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rebuild/apply.h"
#include "support/shape_builder.h"

namespace vorn {

namespace {

// The marker at 0; block 0: header at 4, two vertices from 11; block 1: a
// zero-vertex block with first byte 1E, header at 23, start 30; then a header
// for five vertices at 30 (start 37) whose list would run past the end (43).
std::vector<std::uint8_t> image() {
    ShapeBuilder b;
    b.marker().block({{1, 2, 3}, {4, 5, 6}}).block({}, 0x1E).raw({0x00, 0x82, 0x00, 0x05, 0x00, 0, 0}).fill(6, 0x11);
    return b.bytes;
}

struct NameCase {
    const char* name;
    const char* console;  // "" with taken == false: skipped silently
    bool taken;
    std::int32_t count;
    std::int32_t start;
};

TEST(VexTarget, LetterTestsNameFormAndHeader) {
    const NameCase cases[] = {
        // EDG and FAC files, and whatever the letter tests take for one.
        {"EDG_s.sh_2_0_2_11_.TXT", "", false, 0, 0},
        {"FAC_s.sh_2_0_2_11_.TXT", "", false, 0, 0},
        {"EDIT.TXT", "", false, 0, 0},
        {"Fx_1", "", false, 0, 0},
        {"__EDG_s.sh_2_0_2_11_.TXT", "", false, 0, 0},
        {"xD", "", false, 0, 0},
        {"xyG", "", false, 0, 0},
        {"xA_VEX_s.sh_2_0_2_11_.TXT", "", false, 0, 0},
        {"xyC", "", false, 0, 0},
        // The temporary file of a run that writes, or was killed while it wrote.
        {".vorn-Ab12Z9", "", false, 0, 0},
        // Past the letter tests but not a VEX file's name.
        {"notes.txt", "skip w/notes.txt: not a vertex file\n", false, 0, 0},
        {"Thumbs.db", "skip w/Thumbs.db: not a vertex file\n", false, 0, 0},
        {"VEX_s.sh_2_0_2_11_.TXT~", "skip w/VEX_s.sh_2_0_2_11_.TXT~: not a vertex file\n", false, 0, 0},
        {".VEX_s.sh_2_0_2_11_.TXT.swp", "skip w/.VEX_s.sh_2_0_2_11_.TXT.swp: not a vertex file\n", false, 0, 0},
        {"VEX_s.sh_2_0_2_11_.txt", "skip w/VEX_s.sh_2_0_2_11_.txt: not a vertex file\n", false, 0, 0},
        {"VEX_s.sh_2_0_2_1x_.TXT", "skip w/VEX_s.sh_2_0_2_1x_.TXT: not a vertex file\n", false, 0, 0},
        {"VEX_s.sh_2_0__11_.TXT", "skip w/VEX_s.sh_2_0__11_.TXT: not a vertex file\n", false, 0, 0},
        {"VEX_s.sh_2_-1_2_11_.TXT", "skip w/VEX_s.sh_2_-1_2_11_.TXT: not a vertex file\n", false, 0, 0},
        {"VEX_2_0_2_11_.TXT", "skip w/VEX_2_0_2_11_.TXT: not a vertex file\n", false, 0, 0},
        {"VEX__.TXT", "skip w/VEX__.TXT: not a vertex file\n", false, 0, 0},
        {"VEX_.TXT", "skip w/VEX_.TXT: not a vertex file\n", false, 0, 0},
        {"_", "skip w/_: not a vertex file\n", false, 0, 0},
        {".vorn-Ab12Z", "skip w/.vorn-Ab12Z: not a vertex file\n", false, 0, 0},
        {".vorn-Ab12Z90", "skip w/.vorn-Ab12Z90: not a vertex file\n", false, 0, 0},
        {".vorn-Ab.2Z9", "skip w/.vorn-Ab.2Z9: not a vertex file\n", false, 0, 0},
        // VEX files whose block is in the image.
        {"VEX_s.sh_2_0_2_11_.TXT", "", true, 2, 11},
        {"VEX_s.sh_7_5_2_11_.TXT", "", true, 2, 11},  // the block counts from the name are not used
        // VEX files made for another shape file.
        {"VEX_my_ship_v2.sh_2_0_2_11_.TXT", "skip w/VEX_my_ship_v2.sh_2_0_2_11_.TXT: made for my_ship_v2.sh, not s.sh\n",
         false, 0, 0},
        {"VEX_old_2_0_8_23_.TXT", "skip w/VEX_old_2_0_8_23_.TXT: made for old, not s.sh\n", false, 0, 0},
        {"VEX_S.SH_2_0_2_11_.TXT", "skip w/VEX_S.SH_2_0_2_11_.TXT: made for S.SH, not s.sh\n", false, 0, 0},
        {"VEX_s\x1b[2J.sh_2_0_2_11_.TXT", "skip w/VEX_s\x1b[2J.sh_2_0_2_11_.TXT: made for s\\x1B[2J.sh, not s.sh\n",
         false, 0, 0},
        {"VEX_\xC3\x9C\xC2\x9B.sh_2_0_2_11_.TXT",
         "skip w/VEX_\xC3\x9C\xC2\x9B.sh_2_0_2_11_.TXT: made for \xC3\x9C\\xC2\\x9B.sh, not s.sh\n", false, 0, 0},
        {"VEX_s.sh_2_0_002_0011_.TXT", "", true, 2, 11},
        {"VEX_s.sh_2_1_0_30_.TXT", "", true, 0, 30},
        // VEX files with no such block: stale or from another shape file.
        {"VEX_s.sh_2_0_3_11_.TXT", "skip w/VEX_s.sh_2_0_3_11_.TXT: no block of 3 vertices at 11\n", false, 0, 0},
        {"VEX_s.sh_2_0_2_12_.TXT", "skip w/VEX_s.sh_2_0_2_12_.TXT: no block of 2 vertices at 12\n", false, 0, 0},
        {"VEX_s.sh_2_0_0_11_.TXT", "skip w/VEX_s.sh_2_0_0_11_.TXT: no block of 0 vertices at 11\n", false, 0, 0},
        {"VEX_s.sh_2_0_65538_11_.TXT", "skip w/VEX_s.sh_2_0_65538_11_.TXT: no block of 65538 vertices at 11\n", false,
         0, 0},
        {"VEX_s.sh_2_0_2_3_.TXT", "skip w/VEX_s.sh_2_0_2_3_.TXT: no block of 2 vertices at 3\n", false, 0, 0},
        {"VEX_s.sh_1_0_5_37_.TXT", "skip w/VEX_s.sh_1_0_5_37_.TXT: no block of 5 vertices at 37\n", false, 0, 0},
        {"VEX_s.sh_1_0_0_43_.TXT", "skip w/VEX_s.sh_1_0_0_43_.TXT: no block of 0 vertices at 43\n", false, 0, 0},
        {"VEX_s.sh_1_0_2_99999999999999999999999_.TXT",
         "skip w/VEX_s.sh_1_0_2_99999999999999999999999_.TXT: no block of 2 vertices at 99999999999999999999999\n",
         false, 0, 0},
    };
    const std::vector<std::uint8_t> loaded = image();
    for (const NameCase& c : cases) {
        vorn::Run run;
        run.shFileName = "s.sh";
        run.shbuf = loaded;
        std::string path = std::string("w/") + c.name;
        std::optional<VexTarget> t = vexTarget(run, run.out, loaded, c.name, path);
        EXPECT_EQ(run.out.buf, c.console) << c.name;
        ASSERT_EQ(t.has_value(), c.taken) << c.name;
        if (t) {
            EXPECT_EQ(t->count, c.count) << c.name;
            EXPECT_EQ(t->start, c.start) << c.name;
        }
    }
}

// A block whose header is the image's first byte: its vertices start at 7,
// the least start a name can give.
TEST(VexTarget, AHeaderAtTheFirstByte) {
    ShapeBuilder b;
    b.block({{1, 2, 3}});
    const std::vector<NameCase> cases = {
        {"VEX_s.sh_1_0_1_7_.TXT", "", true, 1, 7},
        {"VEX_s.sh_1_0_1_6_.TXT", "skip w/VEX_s.sh_1_0_1_6_.TXT: no block of 1 vertices at 6\n", false, 0, 0},
    };
    for (const NameCase& c : cases) {
        vorn::Run run;
        run.shFileName = "s.sh";
        run.shbuf = b.bytes;
        std::optional<VexTarget> t = vexTarget(run, run.out, b.bytes, c.name, std::string("w/") + c.name);
        EXPECT_EQ(run.out.buf, c.console) << c.name;
        ASSERT_EQ(t.has_value(), c.taken) << c.name;
        if (t) {
            EXPECT_EQ(t->count, c.count) << c.name;
            EXPECT_EQ(t->start, c.start) << c.name;
        }
    }
}

// A vertex list is taken only where all its bytes lie inside the image as
// loaded and inside the image written to: one vertex from 7 needs 13 bytes.
TEST(VexTarget, TheVerticesInsideBothImages) {
    ShapeBuilder b;
    b.block({{1, 2, 3}}).fill(2, 0x11);
    ASSERT_EQ(b.bytes.size(), 15u);
    const struct {
        std::size_t loaded, written;
        bool taken;
    } cases[] = {{13, 13, true}, {14, 15, true}, {12, 15, false}, {15, 12, false}, {7, 7, false}, {0, 15, false}};
    const char* name = "VEX_s.sh_1_0_1_7_.TXT";
    for (const auto& c : cases) {
        const std::vector<std::uint8_t> loaded(b.bytes.begin(), b.bytes.begin() + static_cast<std::ptrdiff_t>(c.loaded));
        vorn::Run run;
        run.shFileName = "s.sh";
        run.shbuf.assign(b.bytes.begin(), b.bytes.begin() + static_cast<std::ptrdiff_t>(c.written));
        std::optional<VexTarget> t = vexTarget(run, run.out, loaded, name, "w/f");
        EXPECT_EQ(t.has_value(), c.taken) << c.loaded << " " << c.written;
        EXPECT_EQ(run.out.buf, c.taken ? "" : "skip w/f: no block of 1 vertices at 7\n") << c.loaded << " " << c.written;
    }
}

// The rebuild of in-memory files over `loaded`, through the path build() takes.
struct Applied {
    Status status;
    std::vector<std::uint8_t> image;
    std::string console;
};

Applied applyFiles(const std::vector<std::uint8_t>& loaded, const std::vector<std::uint8_t>& start,
                   const std::vector<std::pair<std::string, std::string>>& files) {
    vorn::Run run;
    run.shFileName = "s.sh";
    run.shbuf = start;
    Rebuild rb;
    rb.loaded = loaded;
    std::vector<std::string> names;
    for (const auto& f : files) names.push_back(f.first);
    auto path = [](const std::string& name) { return "w/" + name; };
    auto read = [&](const VexEntry& e, std::vector<std::uint8_t>& contents) {
        for (const auto& f : files)
            if (f.first == e.name) contents.assign(f.second.begin(), f.second.end());
        return true;
    };
    Status status = applyEntries(run, rb, names, path, read);
    return {status, run.shbuf, run.out.buf};
}

// The header is looked for in the image as loaded, not as earlier entries
// have changed it.
TEST(VexTarget, HeaderCheckedAgainstTheLoadedImage) {
    const std::vector<std::uint8_t> loaded = image();
    std::vector<std::uint8_t> changed = loaded;
    changed[5] = 0x00;  // block 0's 82, as an overlapping file could have written it
    Applied a = applyFiles(loaded, changed, {{"VEX_s.sh_2_0_2_11_.TXT", "9,9,9\n\n"}});
    EXPECT_EQ(a.status, Status::ok);
    EXPECT_EQ(a.image[11], 9);

    Applied b = applyFiles(changed, loaded, {{"VEX_s.sh_2_0_2_11_.TXT", "9,9,9\n\n"}});
    EXPECT_EQ(b.status, Status::ok);
    EXPECT_EQ(b.console, "skip w/VEX_s.sh_2_0_2_11_.TXT: no block of 2 vertices at 11\n");
    EXPECT_EQ(b.image, loaded);
}

// Two blocks whose vertex lists overlap: block A of 3 vertices from 11, block
// B of 2 vertices from 17 (B's vertex 0 is A's vertex 1), and the files of
// both, merged byte by byte.
std::vector<std::uint8_t> overlapping() {
    ShapeBuilder b;
    b.marker().raw({0x00, 0x82, 0x00, 0x03, 0x00, 0x00});
    // A's vertex 0 (130,2,0) holds the rest of B's header: 00 | 82 00 02 00 00 00.
    b.raw({0x00, 0x82, 0x00, 0x02, 0x00, 0x00, 0x00});
    b.raw({4, 0, 5, 0, 6, 0, 7, 0, 8, 0, 9, 0}).fill(4, 0x11);
    return b.bytes;
}

struct MergeCase {
    const char* what;
    std::string a, b;  // the files of block A and block B
    Status status;
    std::vector<std::pair<std::size_t, std::uint8_t>> changed;  // byte, new value
    std::string console;
};

TEST(Rebuild, OverlappingBlocksMergeByteByByte) {
    const std::vector<std::uint8_t> loaded = overlapping();
    ASSERT_EQ(loaded.size(), 33u);
    const std::string a0 = "130,2,0\n4,5,6\n7,8,9\n", b0 = "4,5,6\n7,8,9\n";
    const std::string aName = "VEX_s.sh_2_0_3_11_.TXT", bName = "VEX_s.sh_2_1_2_17_.TXT";
    const MergeCase cases[] = {
        {"untouched", a0, b0, Status::ok, {}, ""},
        {"an edit through A", "130,2,0\n40,5,6\n7,8,9\n", b0, Status::ok, {{17, 40}}, ""},
        {"an edit through B", a0, "4,5,-6\n7,8,9\n", Status::ok, {{21, 0xFA}, {22, 0xFF}}, ""},
        {"the same edit in both", "130,2,0\n4,5,6\n7,80,9\n", "4,5,6\n7,80,9\n", Status::ok, {{25, 80}}, ""},
        {"edits to two coordinates of one vertex", "130,2,0\n4,5,6\n70,8,9\n", "4,5,6\n7,8,-9\n", Status::ok,
         {{23, 70}, {27, 0xF7}, {28, 0xFF}}, ""},
        {"different edits", "130,2,0\n4,50,6\n7,8,90\n", "4,51,6\n7,8,91\n", Status::failure, {},
         "w/" + aName + " line 2 and w/" + bName + " line 1 set byte 19 to different values; nothing written\n"},
        {"A's vertex 0, outside B", "130,2,5\n4,5,6\n7,8,9\n", b0, Status::ok, {{15, 5}}, ""},
    };
    for (const MergeCase& c : cases) {
        Applied r = applyFiles(loaded, loaded, {{aName, c.a}, {bName, c.b}});
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.console, c.console) << c.what;
        if (c.status != Status::ok) continue;
        std::vector<std::uint8_t> want = loaded;
        for (auto [at, v] : c.changed) want[at] = v;
        EXPECT_EQ(r.image, want) << c.what;
    }
}

TEST(Rebuild, TwoFilesForOneVertexListStop) {
    const std::vector<std::uint8_t> loaded = image();
    Applied r = applyFiles(loaded, loaded,
                           {{"VEX_s.sh_2_0_2_11_.TXT", "9,9,9\n\n"}, {"VEX_s.sh_3_1_2_11_.TXT", "1,2,3\n4,5,6\n"}});
    EXPECT_EQ(r.status, Status::failure);
    EXPECT_EQ(r.console,
              "w/VEX_s.sh_3_1_2_11_.TXT: holds the vertices at 11 that w/VEX_s.sh_2_0_2_11_.TXT holds too; remove one of "
              "them; nothing written\n");
}

} // namespace

} // namespace vorn
