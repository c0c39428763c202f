// Which work-directory entries the rebuild applies: the letter tests, the
// name form and the header check against the image as loaded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rebuild/apply.h"
#include "support/shape_builder.h"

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
        {"VEX_my_ship_v2.sh_2_0_2_11_.TXT", "", true, 2, 11},
        {"VEX_other.sh_7_5_2_11_.TXT", "", true, 2, 11},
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
        ::Run run;
        run.shbuf = loaded;
        std::string path = std::string("w/") + c.name;
        std::optional<VexTarget> t = vexTarget(run, loaded, c.name, path);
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
        ::Run run;
        run.shbuf = b.bytes;
        std::optional<VexTarget> t = vexTarget(run, b.bytes, c.name, std::string("w/") + c.name);
        EXPECT_EQ(run.out.buf, c.console) << c.name;
        ASSERT_EQ(t.has_value(), c.taken) << c.name;
        if (t) {
            EXPECT_EQ(t->count, c.count) << c.name;
            EXPECT_EQ(t->start, c.start) << c.name;
        }
    }
}

// The header is looked for in the image as loaded, not as earlier entries
// have changed it.
TEST(VexTarget, HeaderCheckedAgainstTheLoadedImage) {
    const std::vector<std::uint8_t> loaded = image();
    ::Run run;
    run.shbuf = loaded;
    run.shbuf[5] = 0x00;  // block 0's 82, as an overlapping file could have written it
    EXPECT_EQ(applyEntry(run, loaded, "VEX_s.sh_2_0_2_11_.TXT", "p", "9,9,9\n"), EntryResult::applied);
    EXPECT_EQ(run.shbuf[11], 9);

    std::vector<std::uint8_t> stale = loaded;
    stale[5] = 0x00;  // the header is gone from the file as read
    run.shbuf = loaded;
    EXPECT_EQ(applyEntry(run, stale, "VEX_s.sh_2_0_2_11_.TXT", "p", "9,9,9\n"), EntryResult::skipped);
    EXPECT_EQ(run.out.buf, "skip p: no block of 2 vertices at 11\n");
    EXPECT_EQ(run.shbuf, loaded);
}

} // namespace
