// The page: its sections, its dots and what it says about odd blocks.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>

#include "mesh/mesh_support.h"
#include "mesh/page/page.h"
#include "mesh/page/view.h"
#include "mesh/work/work.h"
#include "support/shape_builder.h"

namespace vorn {

namespace {

// The part of `page` from block j's section to the next one.
std::string sectionOf(const std::string& page, int j) {
    std::size_t at = page.find("<section class=\"block\" id=\"block-" + std::to_string(j) + "\"");
    if (at == std::string::npos) return "";
    return page.substr(at, page.find("</section>", at) - at);
}

std::string gridVex(int rows, int columns) {
    std::vector<std::string> lines;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            lines.push_back(std::to_string(c * 30) + "," + std::to_string(r * 30) + "," + std::to_string((r * c) % 97));
    return textLines(lines);
}

std::string gridFaces(int rows, int columns, std::string& edges) {
    std::vector<std::string> faces, pairs;
    for (int r = 0; r + 1 < rows; ++r)
        for (int c = 0; c + 1 < columns; ++c) {
            int v[4] = {r * columns + c, r * columns + c + 1, (r + 1) * columns + c + 1, (r + 1) * columns + c};
            faces.push_back(std::to_string(v[0]) + "," + std::to_string(v[1]) + "," + std::to_string(v[2]) + "," +
                            std::to_string(v[3]));
            for (int e = 0; e < 4; ++e) pairs.push_back(std::to_string(v[e]) + "," + std::to_string(v[(e + 1) % 4]));
        }
    edges = textLines(pairs);
    return textLines(faces);
}

// The sample, extracted: every vertex is a dot in each of the three views,
// with its number and its editor line and coordinates on hover; the page
// loads nothing from outside.
TEST(MeshView, SamplePage) {
    Scratch scratch;
    writeBytes("house.sh", makeSampleShape());
    ASSERT_EQ(runVorn({"e", "house.sh"}).status, Status::ok);
    Outcome o = runMesh({"view", "house.sh"});
    EXPECT_EQ(o.status, Status::ok);
    EXPECT_EQ(o.console, "wrote house.sh.html\n");
    std::string page = readText("house.sh.html");
    EXPECT_TRUE(page.starts_with("<!DOCTYPE html>\n"));
    EXPECT_EQ(countOf(page, "<section class=\"block\""), 2u);
    for (int j = 0; j < 2; ++j) {
        std::string section = sectionOf(page, j);
        std::size_t n = j == 0 ? 8 : 5;
        EXPECT_EQ(countOf(section, "<svg "), 3u);
        EXPECT_EQ(countOf(section, "<circle class=\"v\""), 3 * n);
        EXPECT_EQ(countOf(section, "data-vertices=\"" + std::to_string(n) + "\""), 1u);
        EXPECT_EQ(countOf(section, "<g class=\"n\">"), 3u);
    }
    EXPECT_EQ(countOf(sectionOf(page, 0), "<title>vertex 0, VEX line 1: -100,0,-100</title>"), 3u);
    EXPECT_EQ(countOf(sectionOf(page, 1), "<title>vertex 4, VEX line 5: 0,260,0</title>"), 3u);
    // Nothing from elsewhere: the data and the script are inline, and only
    // they end a script element.
    EXPECT_EQ(countOf(page, "://"), 0u);
    EXPECT_EQ(countOf(page, "<link"), 0u);
    EXPECT_EQ(countOf(page, " src="), 0u);
    EXPECT_EQ(countOf(page, "<script type=\"application/json\" id=\"vorn-data\">"), 1u);
    EXPECT_EQ(countOf(page, "<script"), 2u);
    EXPECT_EQ(countOf(page, "</script>"), 2u);
    EXPECT_EQ(countOf(page, "<canvas id=\"view3d\" tabindex=\"0\""), 1u);
    std::vector<std::array<std::int32_t, 3>> roof = {
        {-110, 150, -110}, {110, 150, -110}, {110, 150, 110}, {-110, 150, 110}, {0, 260, 0}};
    EXPECT_EQ(blockCoordinates(page, 1), roof);
    // The roof's four triangles and its eaves, a quad of two.
    EXPECT_EQ(blockIndices(page, 1, "t").size(), 3 * 6u);
    EXPECT_FALSE(std::filesystem::exists("tmp_house.sh/house.sh.html"));
}

// One view of a small block, byte for byte: one scale for the block, y up,
// labels in the right half stand left of their dot.
TEST(MeshView, OneViewExactly) {
    Scratch scratch;
    writeWork("s.sh", {{"VEX_s.sh_1_0_2_30_.TXT", textLines({"0,0,0", "100,0,0"})},
                       {"EDG_s.sh_1_0_2_30_.TXT", textLines({"0,1", "1,0"})},
                       {"FAC_s.sh_1_0_2_30_.TXT", textLines({"0,1"})}});
    ASSERT_EQ(runMesh({"view", "s.sh"}).status, Status::ok);
    std::string page = readText("s.sh.html");
    const std::string xy =
        "<figure><svg viewBox=\"0 0 432 432\" role=\"img\" aria-label=\"block 0, view "
        "front\"><path class=\"e\" d=\"M16 216L416 216\"/><circle class=\"v\" cx=\"16\" cy=\"216\" r=\"4\"><title>"
        "vertex 0, VEX line 1: 0,0,0</title></circle><circle class=\"v\" cx=\"416\" cy=\"216\" r=\"4\"><title>vertex 1, "
        "VEX line 2: 100,0,0</title></circle><g class=\"n\"><text x=\"22\" y=\"211\">0</text><text x=\"410\" y=\"211\" "
        "text-anchor=\"end\">1</text></g></svg><figcaption>front, from +z: x to the right, y up</figcaption></figure>\n";
    EXPECT_EQ(countOf(page, xy), 1u) << page;
    // In the side view both vertices fall on one point and share a label.
    EXPECT_EQ(countOf(page, ">0,1</text>"), 1u);
}

// An empty block, one without faces, lists naming vertices outside the block,
// blocks past the label and dot limits, and a name that needs escaping.
TEST(MeshView, OddBlocks) {
#ifdef _WIN32
    GTEST_SKIP() << "'<' cannot stand in a Windows file name";
#endif
    Scratch scratch;
    std::string edges;
    std::string faces = gridFaces(15, 15, edges);
    writeWork("a<b&c.sh", {{"VEX_a<b&c.sh_5_0_0_30_.TXT", ""},
                           {"EDG_a<b&c.sh_5_0_0_30_.TXT", textLines({"0,1"})},
                           {"FAC_a<b&c.sh_5_0_0_30_.TXT", textLines({"0,1"})},
                           {"VEX_a<b&c.sh_5_1_3_40_.TXT", textLines({"0,0,0", "10,0,0", "0,10,0"})},
                           {"EDG_a<b&c.sh_5_1_3_40_.TXT", ""},
                           {"FAC_a<b&c.sh_5_1_3_40_.TXT", ""},
                           {"VEX_a<b&c.sh_5_2_3_60_.TXT", textLines({"0,0,0", "10,0,0", "0,10,0"})},
                           {"EDG_a<b&c.sh_5_2_3_60_.TXT", textLines({"0,1", "1,44", "44,0", "1,2", "2,-1", "-1,1"})},
                           {"FAC_a<b&c.sh_5_2_3_60_.TXT", textLines({"0,1,44", "1,2,-1", "0,1,2"})},
                           {"VEX_a<b&c.sh_5_3_225_80_.TXT", gridVex(15, 15)},
                           {"EDG_a<b&c.sh_5_3_225_80_.TXT", edges},
                           {"FAC_a<b&c.sh_5_3_225_80_.TXT", faces},
                           {"VEX_a<b&c.sh_5_4_2025_90_.TXT", gridVex(45, 45)},
                           {"EDG_a<b&c.sh_5_4_2025_90_.TXT", ""},
                           {"FAC_a<b&c.sh_5_4_2025_90_.TXT", ""}});
    ASSERT_EQ(runMesh({"view", "a<b&c.sh"}).status, Status::ok);
    std::string page = readText("a<b&c.sh.html");
    EXPECT_EQ(countOf(page, "<h1>a&lt;b&amp;c.sh</h1>"), 1u);
    EXPECT_EQ(countOf(page, "a<b"), 0u);

    std::string empty = sectionOf(page, 0);
    EXPECT_EQ(countOf(empty, "<p class=\"note\">This block has no vertices.</p>"), 1u);
    EXPECT_EQ(countOf(empty, "<p class=\"note\">1 of its faces and 1 of its edges name vertices outside the block "
                             "(it has none); those are not drawn.</p>"), 1u);
    EXPECT_EQ(countOf(empty, "<svg"), 0u);

    std::string bare = sectionOf(page, 1);
    EXPECT_EQ(countOf(bare, "<p class=\"note\">This block has no faces: its vertices are drawn without edges.</p>"), 1u);
    EXPECT_EQ(countOf(bare, "<circle class=\"v\""), 9u);
    EXPECT_EQ(countOf(bare, "<path"), 0u);

    std::string outside = sectionOf(page, 2);
    EXPECT_EQ(countOf(outside, "<p class=\"note\">2 of its faces and 4 of its edges name vertices outside the block "
                               "(it has 0 to 2); those are not drawn.</p>"), 1u);
    EXPECT_EQ(countOf(outside, "<circle class=\"v\""), 9u);

    std::string unlabelled = sectionOf(page, 3);
    EXPECT_EQ(countOf(unlabelled, "<circle class=\"v\""), 3 * 225u);
    EXPECT_EQ(countOf(unlabelled, "<text"), 0u);
    EXPECT_EQ(countOf(unlabelled, "More than 200 vertices: numbers only on hover."), 1u);

    std::string raster = sectionOf(page, 4);
    EXPECT_EQ(countOf(raster, "<circle"), 0u);
    EXPECT_EQ(countOf(raster, "<path class=\"vr\""), 3u);
    EXPECT_EQ(countOf(raster, "More than 2000 vertices: the views below draw the dots without numbers or hover"), 1u);
}

// The largest block a header can count, with all its quads: the page stays
// within a few MB and holds no element per vertex; its data are the VEX
// file's vertices in order (the file is read in pieces: lines cross them) and
// every quad as two triangles.
TEST(MeshView, LargestBlockStaysSmall) {
    Scratch scratch;
    std::string edges;
    std::string faces = gridFaces(255, 257, edges);
    writeWork("g.sh", {{"VEX_g.sh_1_0_65535_30_.TXT", gridVex(255, 257)},
                       {"EDG_g.sh_1_0_65535_30_.TXT", edges},
                       {"FAC_g.sh_1_0_65535_30_.TXT", faces}});
    ASSERT_EQ(runMesh({"view", "g.sh"}).status, Status::ok);
    std::string page = readText("g.sh.html");
    EXPECT_LT(page.size(), 3u * 1024 * 1024);
    std::vector<std::array<std::int32_t, 3>> vertices = blockCoordinates(page, 0);
    ASSERT_EQ(vertices.size(), 65535u);
    EXPECT_EQ(vertices[0], (std::array<std::int32_t, 3>{0, 0, 0}));
    EXPECT_EQ(vertices[65534], (std::array<std::int32_t, 3>{256 * 30, 254 * 30, (254 * 256) % 97}));
    EXPECT_EQ(vertices[300], (std::array<std::int32_t, 3>{43 * 30, 30, 43 % 97}));
    EXPECT_EQ(blockIndices(page, 0, "t").size(), 3u * 2 * 254 * 256);
    EXPECT_EQ(blockIndices(page, 0, "e").size(), 2u * (254 * 257 + 255 * 256));
    EXPECT_EQ(countOf(page, "<circle"), 0u);
    EXPECT_EQ(countOf(page, "<path class=\"er\"") + countOf(page, "<path class=\"e\""), 3u);
    EXPECT_EQ(countOf(page, "<path class=\"vr\""), 3u);
}

// Names reach the page only escaped for where they stand: control characters
// as their pictures, bytes that are not UTF-8 as U+FFFD, and nothing in the
// data island can end its script element.
TEST(MeshView, NamesAreEscapedWhereTheyStand) {
#ifdef _WIN32
    GTEST_SKIP() << "these characters cannot stand in a Windows file name";
#endif
    Scratch scratch;
    const std::string shape = "q\"'<&>\x1b\n\xE2\x80\xA8\xFF.sh";
    writeWork(shape, {{"VEX_" + shape + "_1_0_1_30_.TXT", textLines({"1,2,3"})},
                      {"EDG_" + shape + "_1_0_1_30_.TXT", ""},
                      {"FAC_" + shape + "_1_0_1_30_.TXT", ""}});
    ASSERT_EQ(runMesh({"view", shape}).status, Status::ok);
    std::string page = readText(shape + ".html");
    EXPECT_EQ(countOf(page, "<h1>q&quot;&#39;&lt;&amp;&gt;\xE2\x90\x9B\xE2\x90\x8A\xE2\x80\xA8\xEF\xBF\xBD.sh</h1>"), 1u);
    EXPECT_EQ(countOf(page, "\"name\":\"VEX_q\\\"'\\u003c\\u0026\\u003e\xE2\x90\x9B\xE2\x90\x8A\\u2028\xEF\xBF\xBD.sh_1_0_1_30_.TXT\""),
              1u);
    EXPECT_EQ(countOf(page, "\x1b"), 0u);
    EXPECT_EQ(countOf(page, "\xFF"), 0u);
    EXPECT_EQ(countOf(page, "</script>"), 2u);
}

// Repeated lists cost neither memory nor page: a FAC and an EDG file of
// 200000 lines naming the same three vertices give one triangle for each
// way they are wound and three edges, and every face line is still counted.
TEST(MeshView, RepeatedListsAreDrawnOnce) {
    Scratch scratch;
    std::string fac, edg;
    for (int i = 0; i < 200000; ++i) {
        fac += i % 2 ? "0,1,2\n" : "2,1,0\n";
        edg += i % 3 == 0 ? "0,1\n" : i % 3 == 1 ? "2,1\n" : "0,2\n";
    }
    writeWork("r.sh", {{"VEX_r.sh_1_0_3_30_.TXT", textLines({"0,0,0", "10,0,0", "0,10,0"})},
                       {"EDG_r.sh_1_0_3_30_.TXT", edg},
                       {"FAC_r.sh_1_0_3_30_.TXT", fac}});
    ASSERT_EQ(runMesh({"view", "r.sh"}).status, Status::ok);
    std::string page = readText("r.sh.html");
    EXPECT_EQ(blockIndices(page, 0, "t"), (std::vector<int>{0, 1, 2, 0, 2, 1}));
    EXPECT_EQ(blockIndices(page, 0, "e"), (std::vector<int>{0, 1, 0, 2, 1, 2}));
    EXPECT_EQ(countOf(page, "3 vertices &middot; 200000 faces &middot; 3 edges"), 1u);
    // The page is its script and style and a few kilobytes more.
    EXPECT_LT(page.size(), kPageScript.size() + kPageStyle.size() + 16 * 1024);
}

// The page's budget of triangles and edges is shared by its blocks in order:
// a block that meets it keeps what fits and says so, the next one gets none.
// (The real budget is a million of each; the same code runs with a small one.)
TEST(MeshView, TheBudgetOfThePage) {
    Scratch scratch;
    std::vector<std::string> vertices, faces, edges;
    for (int k = 0; k < 12; ++k) vertices.push_back(std::to_string(k * 10) + "," + std::to_string(k * k) + ",0");
    for (int k = 1; k + 1 < 12; ++k) {
        faces.push_back("0," + std::to_string(k) + "," + std::to_string(k + 1));
        edges.push_back("0," + std::to_string(k));
    }
    writeWork("s.sh", {{"VEX_s.sh_2_0_12_30_.TXT", textLines(vertices)},
                       {"EDG_s.sh_2_0_12_30_.TXT", textLines(edges)},
                       {"FAC_s.sh_2_0_12_30_.TXT", textLines(faces)},
                       {"VEX_s.sh_2_1_3_130_.TXT", textLines({"0,0,0", "10,0,0", "0,10,0"})},
                       {"EDG_s.sh_2_1_3_130_.TXT", textLines({"0,1"})},
                       {"FAC_s.sh_2_1_3_130_.TXT", textLines({"0,1,2"})}});
    MeshRun run;
    run.shFileName = "s.sh";
    WorkSet set;
    std::string page;
    ASSERT_TRUE(listWorkSet(run, set));
    ASSERT_TRUE(viewPage(run, set, page, PageLimits{4, 6}));
    EXPECT_EQ(blockIndices(page, 0, "t"), (std::vector<int>{0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 5}));
    EXPECT_EQ(blockIndices(page, 0, "e").size(), 2 * 6u);
    EXPECT_EQ(blockIndices(page, 1, "t"), std::vector<int>{});
    EXPECT_EQ(blockIndices(page, 1, "e"), std::vector<int>{});
    const std::string cut = "The page holds at most 4 triangles and 6 edges in all: some faces or edges of this "
                            "block are not drawn.";
    EXPECT_EQ(countOf(sectionOf(page, 0), cut), 1u);
    EXPECT_EQ(countOf(sectionOf(page, 1), cut), 1u);
    // With room for all, nothing is cut.
    WorkSet again;
    ASSERT_TRUE(listWorkSet(run, again));
    ASSERT_TRUE(viewPage(run, again, page));
    EXPECT_EQ(blockIndices(page, 0, "t").size(), 3 * 10u);
    EXPECT_EQ(blockIndices(page, 1, "t").size(), 3u);
    EXPECT_EQ(countOf(page, "The page holds at most"), 0u);
    // Vertices too: a block past the budget keeps its flat views and its
    // facts but is not in the 3D view; it takes nothing from the triangles.
    WorkSet third;
    ASSERT_TRUE(listWorkSet(run, third));
    ASSERT_TRUE(viewPage(run, third, page, PageLimits{100, 100, 14}));
    EXPECT_EQ(blockCoordinates(page, 0).size(), 12u);
    EXPECT_EQ(blockIndices(page, 0, "t").size(), 3 * 10u);
    EXPECT_EQ(blockCoordinates(page, 1).size(), 0u);
    EXPECT_EQ(blockIndices(page, 1, "t"), std::vector<int>{});
    const std::string left = "The page holds at most 14 vertices in all: this block is not in the 3D view.";
    EXPECT_EQ(countOf(sectionOf(page, 0), left), 0u);
    EXPECT_EQ(countOf(sectionOf(page, 1), left), 1u);
    EXPECT_EQ(countOf(sectionOf(page, 1), "data-vertices=\"3\""), 1u);
    EXPECT_EQ(countOf(sectionOf(page, 1), "<svg"), 3u);
}


// The blocks' own text has a budget too: the first block whose text does not
// fit and every block after it (though they would fit) have neither a
// section nor data; the page says once which blocks it leaves out, and their
// work files are still read and checked.
TEST(MeshView, TheTextOfThePage) {
    Scratch scratch;
    // Blocks 2 and 4 of 120 and 1000 vertices, with many more dots than the
    // others' one.
    auto vex = [](int n) {
        std::vector<std::string> lines;
        for (int k = 0; k < n; ++k) lines.push_back(std::to_string(k % 40 * 10) + "," + std::to_string(k / 40 * 10) + ",0");
        return textLines(lines);
    };
    const std::vector<int> sizes = {1, 1, 120, 1, 1000};
    std::vector<std::pair<std::string, std::string>> files;
    for (std::size_t j = 0; j < sizes.size(); ++j) {
        std::string tail = "_t.sh_5_" + std::to_string(j) + "_" + std::to_string(sizes[j]) + "_" + std::to_string(30 + j) +
                           "_.TXT";
        files.push_back({"VEX" + tail, vex(sizes[j])});
        files.push_back({"EDG" + tail, ""});
        files.push_back({"FAC" + tail, ""});
    }
    writeWork("t.sh", files);
    struct Case {
        std::size_t text;
        std::size_t shown;
        std::string note;
    };
    const std::string budget = "The page holds at most ";
    const std::vector<Case> cases = {
        {20000, 2, " bytes of text about its blocks in all: blocks 2 to 4 (3 of 5) are not on it."},
        {150000, 4, " bytes of text about its blocks in all: block 4 (1 of 5) is not on it."},
        {PageLimits{}.text, 5, ""},
    };
    for (const Case& c : cases) {
        MeshRun run;
        run.shFileName = "t.sh";
        WorkSet set;
        std::string page;
        ASSERT_TRUE(listWorkSet(run, set));
        PageLimits limits;
        limits.text = c.text;
        ASSERT_TRUE(viewPage(run, set, page, limits)) << run.out.buf;
        EXPECT_EQ(countOf(page, "<p>5 blocks from"), 1u) << c.text;
        if (c.note.empty()) {
            EXPECT_EQ(countOf(page, "bytes of text about its blocks"), 0u);
        } else {
            EXPECT_EQ(countOf(page, "<p class=\"note\">" + budget + std::to_string(c.text) + c.note + "</p>\n"), 1u)
                << c.text;
            EXPECT_EQ(countOf(page, "bytes of text about its blocks"), 1u) << c.text;
            // Above the view, where a legend of many blocks cannot push it away.
            EXPECT_LT(page.find("bytes of text about its blocks"), page.find("<div class=\"bar needs-js\">")) << c.text;
        }
        for (std::size_t j = 0; j < sizes.size(); ++j) {
            const int b = static_cast<int>(j);
            const std::size_t on = j < c.shown ? 1 : 0;
            EXPECT_EQ(countOf(page, "<section class=\"block\" id=\"block-" + std::to_string(j) + "\""), on) << c.text;
            EXPECT_EQ(countOf(page, "{\"j\":" + std::to_string(j) + ","), on) << c.text;
            EXPECT_EQ(blockCoordinates(page, b).size(), j < c.shown ? static_cast<std::size_t>(sizes[j]) : 0u) << c.text;
        }
        if (c.shown > 2) {
            EXPECT_EQ(blockCoordinates(page, 2).at(41), (std::array<std::int32_t, 3>{10, 10, 0}));
        }
        EXPECT_EQ(countOf(page, "</script>"), 2u);
    }
    // A fault in the work files of a block left out still stops the page.
    writeText("tmp_t.sh/FAC_t.sh_5_4_1000_34_.TXT", textLines({"0,x"}));
    MeshRun run;
    run.shFileName = "t.sh";
    WorkSet set;
    std::string page;
    ASSERT_TRUE(listWorkSet(run, set));
    PageLimits limits;
    limits.text = 20000;
    EXPECT_FALSE(viewPage(run, set, page, limits));
    EXPECT_EQ(run.out.buf, pathText("tmp_t.sh", "FAC_t.sh_5_4_1000_34_.TXT") + " line 1: not a list of vertex numbers\n");
}

} // namespace

} // namespace vorn
