// vorn-mesh diff: the console summary block by block, and the page's marks.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <utility>

#include "mesh/page/diff.h"
#include "mesh/mesh_support.h"
#include "workfile/text.h"
#include "support/header_cases.h"
#include "support/shape_builder.h"

namespace vorn {

namespace {

using Blocks = std::vector<std::vector<Vertex>>;

// A shape file of the given blocks, each ended by an opcode record.
std::vector<std::uint8_t> shapeOf(const Blocks& blocks) {
    ShapeBuilder b;
    b.raw({'S', 'H', 'A', 'P', 'E', 0x01, 0x00, 0x00}).marker().fill(4, 0x00);
    for (const auto& vertices : blocks) b.block(vertices, 0x00, 0x1A, 0x00).opcode(0xE0);
    return b.bytes;
}

const Blocks kBefore = {{{0, 0, 0}, {100, 0, 0}, {100, 100, 0}}, {{-50, 20, 30}, {50, 20, 30}}};

TEST(MeshDiff, ConsoleSummary) {
    struct Case {
        const char* what;
        Blocks after;
        std::string console;
    };
    const std::vector<Case> cases = {
        {"unchanged", kBefore,
         "block 0: 0 of 3 vertices moved\n"
         "block 1: 0 of 2 vertices moved\n"},
        {"one vertex moved along x", {{{0, 0, 0}, {140, 0, 0}, {100, 100, 0}}, kBefore[1]},
         "block 0: 1 of 3 vertices moved, largest move 40\n"
         "block 1: 0 of 2 vertices moved\n"},
        {"the largest of two moves, in tenths", {kBefore[0], {{-47, 24, 30}, {51, 21, 30}}},
         "block 0: 0 of 3 vertices moved\n"
         "block 1: 2 of 2 vertices moved, largest move 5: every vertex moved\n"},
        {"a move that is no whole number", {{{1, 1, 0}, {100, 0, 0}, {100, 100, 0}}, kBefore[1]},
         "block 0: 1 of 3 vertices moved, largest move 1.4\n"
         "block 1: 0 of 2 vertices moved\n"},
        {"a scramble: the order turned by one", {{{100, 0, 0}, {100, 100, 0}, {0, 0, 0}}, kBefore[1]},
         "block 0: same positions, 3 lines reordered\n"
         "block 1: 0 of 2 vertices moved\n"},
        {"two lines swapped", {{{100, 0, 0}, {0, 0, 0}, {100, 100, 0}}, kBefore[1]},
         "block 0: same positions, 2 lines reordered\n"
         "block 1: 0 of 2 vertices moved\n"},
        {"a scramble with one vertex moved besides", {{{100, 0, 0}, {100, 101, 0}, {0, 0, 0}}, kBefore[1]},
         "block 0: 3 of 3 vertices moved, largest move 141.4: every vertex moved\n"
         "block 1: 0 of 2 vertices moved\n"},
        {"a block moved as a whole", {{{0, 60, 0}, {100, 60, 0}, {100, 160, 0}}, {{-57, 20, 40}, {43, 20, 40}}},
         "block 0: moved as a whole by (0,+60,0)\n"
         "block 1: moved as a whole by (-7,0,+10)\n"},
        {"all moved by one offset but one", {{{0, 60, 0}, {100, 60, 0}, {100, 161, 0}}, kBefore[1]},
         "block 0: 3 of 3 vertices moved, largest move 61: every vertex moved\n"
         "block 1: 0 of 2 vertices moved\n"},
        {"a block appears", {kBefore[0], kBefore[1], {{7, 7, 7}}},
         "block 0: 0 of 3 vertices moved\n"
         "block 1: 0 of 2 vertices moved\n"
         "block at 75: only in the new file (1 vertex)\n"},
        {"a block vanishes", {kBefore[0]},
         "block 0: 0 of 3 vertices moved\n"
         "block at 52: only in the old file (2 vertices)\n"},
        {"a count changes", {kBefore[0], {{-50, 20, 30}, {50, 20, 30}, {0, 90, 30}}},
         "block 0: 0 of 3 vertices moved\n"
         "block 1: 2 vertices in the old file, 3 in the new file: not compared\n"},
        {"a block before the others: the blocks after it start elsewhere", {{{7, 7, 7}}, kBefore[0], kBefore[1]},
         "block 0: 3 vertices in the old file, 1 in the new file: not compared\n"
         "block at 40: only in the new file (3 vertices)\n"
         "block at 52: only in the old file (2 vertices)\n"
         "block at 69: only in the new file (2 vertices)\n"},
    };
    for (const Case& c : cases) {
        Scratch scratch;
        writeBytes("old.sh", shapeOf(kBefore));
        writeBytes("new.sh", shapeOf(c.after));
        Outcome o = runMesh({"diff", "old.sh", "new.sh"});
        EXPECT_EQ(o.status, Status::ok) << c.what;
        EXPECT_EQ(o.console, c.console + "wrote new.sh.diff.html\n") << c.what;
        EXPECT_TRUE(std::filesystem::exists("new.sh.diff.html")) << c.what;
        EXPECT_FALSE(std::filesystem::exists("tmp_new.sh")) << c.what;
        EXPECT_FALSE(std::filesystem::exists("tmp_old.sh")) << c.what;
    }
}

// The page beside the new file, its table row for a scramble marked, every
// block in the data with its state.
TEST(MeshDiff, ThePage) {
    Scratch scratch;
    std::filesystem::create_directory("after");
    writeBytes("old.sh", shapeOf(kBefore));
    writeBytes("after/new.sh", shapeOf({{{100, 0, 0}, {100, 100, 0}, {0, 0, 0}}, kBefore[1], {{7, 7, 7}}}));
    Outcome o = runMesh({"diff", "old.sh", "after/new.sh"});
    EXPECT_EQ(o.status, Status::ok);
    EXPECT_TRUE(o.console.ends_with("wrote " + pathText("after", "new.sh.diff.html") + "\n")) << o.console;
    std::string page = readText("after/new.sh.diff.html");
    EXPECT_EQ(countOf(page, "<tr id=\"row-0\" class=\"changed\">"), 1u);
    EXPECT_EQ(countOf(page, "<tr id=\"row-1\" class=\"\">"), 1u);
    EXPECT_EQ(countOf(page, "<tr id=\"row-2\" class=\"other\">"), 1u);
    EXPECT_EQ(countOf(page, "<li data-block=\"0\">block 0: same positions, 3 lines reordered</li>"), 1u);
    EXPECT_EQ(countOf(page, "<tr class=\"move\""), 0u);
    EXPECT_EQ(countOf(page, "{\"j\":0,\"status\":\"reordered\","), 1u);
    EXPECT_EQ(countOf(page, "{\"j\":1,\"status\":\"same\","), 1u);
    EXPECT_EQ(countOf(page, "{\"j\":2,\"status\":\"new\","), 1u);
    EXPECT_EQ(countOf(page, "://"), 0u);
    EXPECT_EQ(countOf(page, "</script>"), 2u);
}

// One row per moved vertex: its block, VEX file and line (of the new file's
// work directory), old -> new, the offset and the length of the move; the
// VEX names of both files in the data for the search; a whole move as one
// summary and its offset.
TEST(MeshDiff, TheMovedVertices) {
    Scratch scratch;
    writeBytes("old.sh", shapeOf(kBefore));
    writeBytes("new.sh", shapeOf({{{0, 0, 0}, {140, 0, -3}, {100, 100, 0}}, {{-50, 25, 30}, {50, 25, 30}}}));
    ASSERT_EQ(runMesh({"diff", "old.sh", "new.sh"}).status, Status::ok);
    std::string page = readText("new.sh.diff.html");
    const std::string row =
        "<tr class=\"move\" data-block=\"0\" data-vertex=\"1\" data-tenths=\"401\"><td>0</td><td><code>"
        "VEX_new.sh_2_0_3_23_.TXT:2</code></td><td>100,0,0 &rarr; 140,0,-3</td><td>(+40,0,-3)</td><td>40.1</td></tr>\n";
    EXPECT_EQ(countOf(page, row), 1u) << page;
    EXPECT_EQ(countOf(page, "<tr class=\"move\""), 1u);
    EXPECT_EQ(countOf(page, "<li data-block=\"1\">block 1: moved as a whole by (0,+5,0)</li>"), 1u);
    // The path as the page's JSON writes it: a Windows backslash doubled.
    std::string path = pathText("tmp_new.sh", "VEX_new.sh_2_1_2_52_.TXT");
    for (std::size_t at = 0; (at = path.find('\\', at)) != std::string::npos; at += 2) path.insert(at, 1, '\\');
    EXPECT_EQ(countOf(page, "\"status\":\"whole\",\"name\":\"VEX_new.sh_2_1_2_52_.TXT\",\"path\":\"" + path +
                                "\",\"alias\":\"VEX_old.sh_2_1_2_52_.TXT\",\"by\":[0,5,0],"),
              1u)
        << page;
}

// The sample against itself: nothing moved, and the page draws the new
// file's faces as the extraction decodes them (the roof: four triangles and
// the eaves' quad).
TEST(MeshDiff, TheFacesOfTheNewFile) {
    Scratch scratch;
    writeBytes("a.sh", makeSampleShape());
    writeBytes("b.sh", makeSampleShape());
    Outcome o = runMesh({"diff", "a.sh", "b.sh"});
    EXPECT_EQ(o.console, "block 0: 0 of 8 vertices moved\nblock 1: 0 of 5 vertices moved\nwrote b.sh.diff.html\n");
    std::string page = readText("b.sh.diff.html");
    EXPECT_EQ(blockIndices(page, 1, "t"), (std::vector<int>{0, 1, 2, 0, 1, 4, 0, 2, 3, 0, 4, 3, 1, 2, 4, 2, 3, 4}));
    EXPECT_EQ(blockIndices(page, 0, "t").size(), 3 * 12u);
    EXPECT_EQ(blockCoordinates(page, 1)[4], (std::array<std::int32_t, 3>{0, 260, 0}));
}

// The files of a directory (its folders left out) with their bytes, to see
// that nothing changed.
std::vector<std::pair<std::string, std::vector<std::uint8_t>>> filesOf(const std::filesystem::path& dir) {
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.is_regular_file()) files.emplace_back(e.path().filename().string(), readBytes(e.path()));
    std::sort(files.begin(), files.end());
    return files;
}

// diff with one argument: the shape file against what vorn b would write from
// its work files. It shows a hand edit before the rebuild and writes nothing
// but the page; the rebuild then changes exactly what it showed.
TEST(MeshDiff, ThePreviewShowsWhatTheRebuildWillWrite) {
    Scratch scratch;
    writeBytes("ship.sh", makeSampleShape());
    ASSERT_EQ(runVorn({"e", "ship.sh"}).status, Status::ok);
    const std::string roof = "tmp_ship.sh/VEX_ship.sh_2_1_5_215_.TXT";
    writeText(roof, workText("-110,150,-110\n110,150,-110\n110,150,110\n-110,150,110\n0,300,0\n"));
    auto before = filesOf(".");
    auto work = filesOf("tmp_ship.sh");

    Outcome preview = runMesh({"diff", "ship.sh"});
    EXPECT_EQ(preview.status, Status::ok);
    const std::string summary = "block 0: 0 of 8 vertices moved\nblock 1: 1 of 5 vertices moved, largest move 40\n";
    EXPECT_EQ(preview.console, summary + "wrote ship.sh.diff.html\n");
    std::string page = readText("ship.sh.diff.html");
    EXPECT_EQ(countOf(page, "<code>VEX_ship.sh_2_1_5_215_.TXT:5</code></td><td>0,260,0 &rarr; 0,300,0</td>"), 1u);
    std::filesystem::remove("ship.sh.diff.html");
    EXPECT_EQ(filesOf("."), before);
    EXPECT_EQ(filesOf("tmp_ship.sh"), work);

    std::filesystem::copy_file("ship.sh", "was.sh");
    ASSERT_EQ(runVorn({"b", "ship.sh"}).status, Status::ok);
    Outcome after = runMesh({"diff", "was.sh", "ship.sh"});
    EXPECT_EQ(after.console, summary + "wrote ship.sh.diff.html\n");
    // Once written, nothing is pending.
    EXPECT_EQ(runMesh({"diff", "ship.sh"}).console,
              "block 0: 0 of 8 vertices moved\nblock 1: 0 of 5 vertices moved\nwrote ship.sh.diff.html\n");
}

#ifndef _WIN32
// An entry whose name holds terminal controls (it would set the window title
// and clear the screen): vorn b's skip notice, the preview's console and its
// page show its control bytes as \xHH.
TEST(MeshDiff, ControlBytesOfANameAreShownAsHex) {
    Scratch scratch;
    writeBytes("ship.sh", makeSampleShape());
    ASSERT_EQ(runVorn({"e", "ship.sh"}).status, Status::ok);
    writeText("tmp_ship.sh/\x1B]0;T\x07\x1B[2J notes.txt", "notes\n");
    const std::string skip = "skip tmp_ship.sh/\\x1B]0;T\\x07\\x1B[2J notes.txt: not a vertex file\n";
    Outcome preview = runMesh({"diff", "ship.sh"});
    EXPECT_EQ(preview.status, Status::ok);
    EXPECT_TRUE(preview.console.starts_with(skip)) << preview.console;
    EXPECT_EQ(preview.console.find('\x1B'), std::string::npos);
    EXPECT_EQ(readText("ship.sh.diff.html").find('\x1B'), std::string::npos);
    Outcome rebuild = runVorn({"b", "ship.sh"});
    EXPECT_EQ(rebuild.status, Status::ok);
    EXPECT_EQ(rebuild.console, skip);
}
#endif

// A rebuild that would refuse: the preview prints what vorn b prints and
// writes no page.
TEST(MeshDiff, ThePreviewRefusesAsTheRebuildDoes) {
    struct Case {
        const char* what;
        std::string vex;  // the roof's VEX text, or "" for no work directory
    };
    const std::vector<Case> cases = {
        {"no work directory", ""},
        {"a NUL byte in a VEX file", std::string("0,0,0\n", 6) + '\0' + "\n"},
        {"a coordinate past 16 bits", "-110,150,-110\n110,150,-110\n110,150,110\n-110,150,110\n0,99999,0\n"},
    };
    for (const Case& c : cases) {
        Scratch scratch;
        writeBytes("ship.sh", makeSampleShape());
        if (!c.vex.empty()) {
            ASSERT_EQ(runVorn({"e", "ship.sh"}).status, Status::ok);
            writeText("tmp_ship.sh/VEX_ship.sh_2_1_5_215_.TXT", c.vex);
        }
        Outcome preview = runMesh({"diff", "ship.sh"});
        EXPECT_FALSE(std::filesystem::exists("ship.sh.diff.html")) << c.what;
        EXPECT_EQ(readBytes("ship.sh"), makeSampleShape()) << c.what;
        Outcome rebuild = runVorn({"b", "ship.sh"});
        EXPECT_EQ(rebuild.status, Status::failure) << c.what;
        EXPECT_EQ(preview.status, Status::failure) << c.what;
        EXPECT_EQ(preview.console, rebuild.console) << c.what;
        EXPECT_FALSE(preview.console.empty()) << c.what;
    }
}

// The page's budget, as the view's: the blocks take their share in order, a
// compared block holds its vertices twice (new and old), and each block that
// loses some says so above the table.
TEST(MeshDiff, TheBudgetOfThePage) {
    Scratch scratch;
    writeBytes("a.sh", makeSampleShape());
    writeBytes("b.sh", makeSampleShape());
    MeshRun run;
    std::string page;
    ASSERT_TRUE(diffPage(run, "a.sh", "b.sh", page, PageLimits{100, 100, 16}));
    EXPECT_EQ(blockCoordinates(page, 0).size(), 8u);
    EXPECT_EQ(blockCoordinates(page, 1).size(), 0u);
    EXPECT_EQ(blockIndices(page, 1, "t"), std::vector<int>{});
    EXPECT_EQ(countOf(page, "{\"j\":1,\"status\":\"same\"}"), 1u);
    EXPECT_EQ(countOf(page, "<p class=\"note\">block 1: The page holds at most 16 vertices in all: this block is not "
                            "in the 3D view.</p>"),
              1u);
    EXPECT_EQ(countOf(page, "block 0: The page holds"), 0u);

    ASSERT_TRUE(diffPage(run, "a.sh", "b.sh", page, PageLimits{2, 100, 100}));
    EXPECT_EQ(blockIndices(page, 0, "t").size(), 3 * 2u);
    EXPECT_EQ(blockIndices(page, 1, "t"), std::vector<int>{});
    EXPECT_EQ(blockCoordinates(page, 1).size(), 5u);
    const std::string cut = ": The page holds at most 2 triangles and 100 edges in all: some faces or edges of this "
                            "block are not drawn.";
    EXPECT_EQ(countOf(page, "block 0" + cut), 1u);
    EXPECT_EQ(countOf(page, "block 1" + cut), 1u);
}

// The blocks' own text has a budget too: the first block whose text does not
// fit and every block after it have neither a row nor data, and the page
// says once which they are and how many of them changed; the console still
// lists every block, and the moved vertices are listed whatever their block.
TEST(MeshDiff, TheTextOfThePage) {
    Scratch scratch;
    writeBytes("a.sh", shapeOf({kBefore[0], kBefore[1], kBefore[0], kBefore[1], kBefore[0]}));
    // Block 1: one vertex moved; block 3: moved as a whole.
    writeBytes("b.sh", shapeOf({kBefore[0], {{-50, 20, 31}, {50, 20, 30}}, kBefore[0], {{-50, 25, 30}, {50, 25, 30}},
                                kBefore[0]}));
    const std::string console = "block 0: 0 of 3 vertices moved\n"
                                "block 1: 1 of 2 vertices moved, largest move 1\n"
                                "block 2: 0 of 3 vertices moved\n"
                                "block 3: moved as a whole by (0,+5,0)\n"
                                "block 4: 0 of 3 vertices moved\n";
    struct Case {
        std::size_t text;
        std::size_t shown;
        std::string note;
    };
    const std::vector<Case> cases = {
        {200, 0, "blocks 0 to 4 (5 of 5) are not on it; 2 of them changed."},
        {730, 2, "blocks 2 to 4 (3 of 5) are not on it; 1 of them changed."},
        {1380, 4, "block 4 (1 of 5) is not on it; it did not change."},
        {PageLimits{}.text, 5, ""},
    };
    for (const Case& c : cases) {
        MeshRun run;
        std::string page;
        PageLimits limits;
        limits.text = c.text;
        ASSERT_TRUE(diffPage(run, "a.sh", "b.sh", page, limits));
        EXPECT_EQ(run.out.buf, console) << c.text;
        if (c.note.empty()) {
            EXPECT_EQ(countOf(page, "bytes of text about its blocks"), 0u);
        } else {
            EXPECT_EQ(countOf(page, "<p class=\"note\">The page holds at most " + std::to_string(c.text) +
                                        " bytes of text about its blocks in all: " + c.note +
                                        " The console lists every block.</p>\n"),
                      1u)
                << c.text << page;
            EXPECT_EQ(countOf(page, "bytes of text about its blocks"), 1u) << c.text;
            // Above the view, where a legend of many blocks cannot push it away.
            EXPECT_LT(page.find("bytes of text about its blocks"), page.find("<div class=\"bar needs-js\">")) << c.text;
        }
        for (std::size_t j = 0; j < 5; ++j) {
            const std::size_t on = j < c.shown ? 1 : 0;
            EXPECT_EQ(countOf(page, "<tr id=\"row-" + std::to_string(j) + "\""), on) << c.text;
            EXPECT_EQ(countOf(page, "{\"j\":" + std::to_string(j) + ","), on) << c.text;
            EXPECT_EQ(blockCoordinates(page, static_cast<int>(j)).size(), j < c.shown ? 3u - j % 2 : 0u) << c.text;
        }
        EXPECT_EQ(countOf(page, "<li data-block=\"3\">block 3: moved as a whole by (0,+5,0)</li>"), c.shown > 3 ? 1u : 0u);
        EXPECT_EQ(countOf(page, "<tr class=\"move\" data-block=\"1\" data-vertex=\"0\""), 1u) << c.text;
        EXPECT_EQ(countOf(page, "</script>"), 2u);
    }
}

TEST(MeshDiff, Failures) {
    struct Case {
        std::vector<std::string> args;
        Status status;
        std::string console;
    };
    const std::vector<Case> cases = {
        {{"diff", "missing.sh", "new.sh"}, Status::failure, "sh File, (missing.sh) open error !\n"},
        {{"diff", "old.sh", "missing.sh"}, Status::failure, "sh File, (missing.sh) open error !\n"},
        {{"diff", "old.sh", "dir"}, Status::failure, "sh File, (dir) open error !\n"},
        {{"diff", "old.sh", "blocked.sh"}, Status::failure, "block 0: 0 of 3 vertices moved\n"
                                                            "block 1: 0 of 2 vertices moved\n"
                                                            "blocked.sh.diff.html: cannot be written\n"},
        {{"diff", "empty.sh", "empty.sh"}, Status::ok, "no vertex block in either file\nwrote empty.sh.diff.html\n"},
    };
    for (const Case& c : cases) {
        Scratch scratch;
        writeBytes("old.sh", shapeOf(kBefore));
        writeBytes("new.sh", shapeOf(kBefore));
        writeBytes("blocked.sh", shapeOf(kBefore));
        writeText("empty.sh", "");
        std::filesystem::create_directory("dir");
        std::filesystem::create_directory("blocked.sh.diff.html");
        Outcome o = runMesh(c.args);
        EXPECT_EQ(o.status, c.status) << c.args[1] << " " << c.args[2];
        EXPECT_EQ(o.console, c.console) << c.args[1] << " " << c.args[2];
        if (c.status != Status::ok) {
            EXPECT_FALSE(std::filesystem::exists("new.sh.diff.html"));
        }
    }
}

// Edits that make or unmake a block: the preview prints what vorn b prints,
// then pairs the blocks by their starts, naming the sides "the shape file"
// and "after vorn b"; once written, the diff of the two files pairs them the
// same way.
TEST(MeshDiff, BlocksPairedByTheirStarts) {
    // The summary of each case of headerCases(), in its order, as the preview
    // words it; the two-file diff says "in the old file" and "in the new file".
    const std::vector<std::string> summaries = {
        "block 0: 1 of 8 vertices moved, largest move 195.3\n"
        "block at 31: only after vorn b (1 vertex)\n"
        "block 1: 0 of 5 vertices moved\n",
        "block 0: 1 of 8 vertices moved, largest move 195.3\n"
        "block at 31: only in the shape file (1 vertex)\n"
        "block 2: 0 of 5 vertices moved\n",
        "block at 23: only after vorn b (8 vertices)\n"
        "block at 31: only after vorn b (1 vertex)\n"
        "block 0: 0 of 5 vertices moved\n",
        "block 0: 1 of 8 vertices moved, largest move 230\n"
        "block at 47: only after vorn b (1 vertex)\n"
        "block 1: 0 of 5 vertices moved\n",
        "block 0: 2 of 8 vertices moved, largest move 230\n"
        "block at 47: only after vorn b (1 vertex)\n"
        "block 1: 0 of 5 vertices moved\n",
        "block 0: 2 of 8 vertices moved, largest move 230\n"
        "block at 31: only after vorn b (1 vertex)\n"
        "block at 47: only after vorn b (1 vertex)\n"
        "block 1: 0 of 5 vertices moved\n",
        "block 0: 1 of 8 vertices moved, largest move 1\n"
        "block 1: 1 vertex in the shape file, 2 after vorn b: not compared\n"
        "block 2: 0 of 5 vertices moved\n",
        "block 0: 1 of 8 vertices moved, largest move 230\n"
        "block at 47: only after vorn b (0 vertices)\n"
        "block 1: 0 of 5 vertices moved\n",
        "block 0: 0 of 8 vertices moved\n"
        "block 1: 1 of 5 vertices moved, largest move 130.1\n"
        "block at 247: only after vorn b (1 vertex)\n",
        "block at 23: only in the shape file (8 vertices)\n"
        "block 1: 0 of 5 vertices moved\n",
        "block at 23: only in the shape file (8 vertices)\n"
        "block at 31: only in the shape file (1 vertex)\n"
        "block 2: 0 of 5 vertices moved\n",
        "block 0: 1 of 8 vertices moved, largest move 10\n"
        "block 1: 1 of 5 vertices moved, largest move 40\n",
    };
    const std::vector<HeaderCase>& cases = headerCases();
    ASSERT_EQ(cases.size(), summaries.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const HeaderCase& c = cases[i];
        Scratch scratch;
        prepareHeaderCase(c);
        Outcome preview = runMesh({"diff", "house.sh"});
        EXPECT_EQ(preview.status, Status::ok) << c.what;
        EXPECT_EQ(preview.console, nativePath(c.lines) + summaries[i] + "wrote house.sh.diff.html\n") << c.what;
        // The page warns above the view when the blocks differ.
        auto differs = [](std::string_view line) {
            return line.find(": only ") != std::string_view::npos || line.ends_with(": not compared");
        };
        bool differ = false;
        forEachLine(summaries[i], [&](std::string_view line, std::int64_t) { return !(differ = differs(line)); });
        EXPECT_EQ(countOf(readText("house.sh.diff.html"), "<div class=\"warning\" id=\"blocks-warning\">"),
                  differ ? 1u : 0u)
            << c.what;

        std::filesystem::copy_file("house.sh", "was.sh");
        ASSERT_EQ(runVorn({"b", "house.sh"}).status, Status::ok) << c.what;
        std::string files = summaries[i];
        for (const auto& [from, to] : {std::pair<std::string, std::string>{"in the shape file", "in the old file"},
                                       {"after vorn b", "in the new file"}})
            for (std::size_t at = 0; (at = files.find(from, at)) != std::string::npos; at += to.size())
                files.replace(at, from.size(), to);
        Outcome diff = runMesh({"diff", "was.sh", "house.sh"});
        EXPECT_EQ(diff.console, files + "wrote house.sh.diff.html\n") << c.what;
        std::string page = readText("house.sh.diff.html");
        std::size_t only = 0;
        forEachLine(files, [&](std::string_view line, std::int64_t) {
            if (!differs(line)) return true;
            ++only;
            EXPECT_EQ(countOf(page, "<li>" + std::string(line) + "</li>"), 1u) << c.what << ": " << line;
            return true;
        });
        EXPECT_EQ(countOf(page, "<li>"), only) << c.what;
    }
}

// The preview's rows name the work files the rebuild takes, not those the
// next extraction will write; a block only after vorn b has the name that
// extraction gives it.
TEST(MeshDiff, ThePreviewNamesTheCurrentWorkFiles) {
    Scratch scratch;
    prepareHeaderCase(headerCases()[0]);
    ASSERT_EQ(runMesh({"diff", "house.sh"}).status, Status::ok);
    std::string page = readText("house.sh.diff.html");
    EXPECT_EQ(countOf(page, "<code>VEX_house.sh_2_0_8_23_.TXT:1</code></td><td>-100,0,-100 &rarr; 5,130,1</td>"), 1u)
        << page;
    EXPECT_EQ(countOf(page, "{\"j\":0,\"status\":\"moved\",\"name\":\"VEX_house.sh_2_0_8_23_.TXT\""), 1u);
    EXPECT_EQ(countOf(page, "{\"j\":1,\"status\":\"new\",\"name\":\"VEX_house.sh_3_1_1_31_.TXT\""), 1u);
    EXPECT_EQ(countOf(page, "{\"j\":2,\"status\":\"same\",\"name\":\"VEX_house.sh_2_1_5_215_.TXT\""), 1u);
    EXPECT_EQ(countOf(page, "<tr id=\"row-1\" class=\"other\"><td>at 31</td><td></td><td>1</td>"), 1u);
    EXPECT_EQ(countOf(page, "\"sides\":[\"in the shape file\",\"after vorn b\"]"), 1u);
    EXPECT_EQ(countOf(page, "<li>" + nativePath("tmp_house.sh/VEX_house.sh_2_0_8_23_.TXT") +
                                " line 1: makes a block header at byte 24; the next extraction will see a block of 1 "
                                "vertex at 31</li>"),
              1u);
}

} // namespace

} // namespace vorn
