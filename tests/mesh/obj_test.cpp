// The OBJ file written from the work files.
#include <gtest/gtest.h>

#include "mesh/mesh_support.h"
#include "mesh/obj/obj.h"
#include "platform/paths.h"

namespace vorn {

namespace {

// Faces of one, two and more vertices; faces naming vertices outside their
// block (also one of an empty block) are left out and counted; numbers run
// over the whole file from 1.
TEST(MeshObj, WritesBlocksInOrder) {
    Scratch scratch;
    writeWork("s.sh", {{"VEX_s.sh_3_0_3_30_.TXT", textLines({"1,2,3", "-4,5,-6", "7,8,9"})},
                       {"EDG_s.sh_3_0_3_30_.TXT", ""},
                       {"FAC_s.sh_3_0_3_30_.TXT", textLines({"0,1,2", "0,1", "2", "0,5,1"})},
                       {"VEX_s.sh_3_1_0_60_.TXT", ""},
                       {"EDG_s.sh_3_1_0_60_.TXT", ""},
                       {"FAC_s.sh_3_1_0_60_.TXT", textLines({"0,1"})},
                       {"VEX_s.sh_3_2_2_70_.TXT", textLines({"10,20,30", "-32768,32767,0"})},
                       {"EDG_s.sh_3_2_2_70_.TXT", ""},
                       {"FAC_s.sh_3_2_2_70_.TXT", textLines({"1,0", "1,-1"})}});
    Outcome o = runMesh({"obj", "s.sh"});
    EXPECT_EQ(o.status, Status::ok);
    EXPECT_EQ(o.console,
              "notice: 3 faces left out for naming vertices outside its block (block 0: 1, block 1: 1, block 2: 1)\n"
              "wrote s.sh.obj\n");
    EXPECT_EQ(readText("s.sh.obj"), textLines({"# vorn-mesh: the vertex blocks of s.sh", "o block_0", "v 1 2 3",
                                               "v -4 5 -6", "v 7 8 9", "f 1 2 3", "l 1 2", "p 3", "o block_1",
                                               "o block_2", "v 10 20 30", "v -32768 32767 0", "l 5 4"}));
}

// The work directory beside a shape file in another directory, a name with
// '_', work files with CR LF line ends and a byte order mark, blank lines
// after the last vertex.
TEST(MeshObj, ShapeInADirectory) {
    Scratch scratch;
    writeWork("models/my_ship.sh", {{"VEX_my_ship.sh_1_0_2_30_.TXT", "\xEF\xBB\xBF" "1,2,3\r\n 4 , 5,6\r\n\r\n \r\n"},
                                    {"EDG_my_ship.sh_1_0_2_30_.TXT", "0,1\r\n1,0\r\n"},
                                    {"FAC_my_ship.sh_1_0_2_30_.TXT", "\xEF\xBB\xBF" "0,1\r\n"}});
    Outcome o = runMesh({"obj", "models/my_ship.sh"});
    EXPECT_EQ(o.status, Status::ok);
    std::string vex = pathText(pathText("models", "tmp_my_ship.sh"), "VEX_my_ship.sh_1_0_2_30_.TXT");
    std::string obj = textOf(pathOf("models") / pathOf("my_ship.sh.obj"));
    EXPECT_EQ(o.console, "wrote " + obj + "\n");
    EXPECT_EQ(readText("models/my_ship.sh.obj"),
              textLines({"# vorn-mesh: the vertex blocks of my_ship.sh", "o block_0", "v 1 2 3", "v 4 5 6", "l 1 2"}));
}

#ifndef _WIN32
// A name holding control characters (a line end, DEL) stays on the comment
// line, so the OBJ file keeps its lines and vex takes it back unchanged.
TEST(MeshObj, ControlCharactersInTheName) {
    Scratch scratch;
    const std::string name = "a\nb\x7f\t.sh";
    writeWork(name, {{"VEX_" + name + "_1_0_2_30_.TXT", textLines({"1,2,3", "4,5,6"})},
                     {"EDG_" + name + "_1_0_2_30_.TXT", ""},
                     {"FAC_" + name + "_1_0_2_30_.TXT", textLines({"0,1"})}});
    Outcome o = runMesh({"obj", name});
    EXPECT_EQ(o.status, Status::ok);
    EXPECT_EQ(readText(name + ".obj"), textLines({"# vorn-mesh: the vertex blocks of a\\x0Ab\\x7F\\x09.sh", "o block_0",
                                                  "v 1 2 3", "v 4 5 6", "l 1 2"}));
    o = runMesh({"vex", name, name + ".obj"});
    EXPECT_EQ(o.status, Status::ok);
    EXPECT_EQ(o.console, "no VEX file changed\n");
}
#endif

// A vertex that no list of two or more vertices names (in no list, in a list
// of one, or in a list left out) gets a line to itself after its block's
// polygons; a line from a vertex to itself in the FAC file names it already.
TEST(MeshObj, LooseVertices) {
    Scratch scratch;
    writeWork("s.sh", {{"VEX_s.sh_2_0_5_30_.TXT", textLines({"1,2,3", "4,5,6", "7,8,9", "10,11,12", "13,14,15"})},
                       {"EDG_s.sh_2_0_5_30_.TXT", ""},
                       {"FAC_s.sh_2_0_5_30_.TXT", textLines({"0,1,2", "3", "4,9", "4,4"})},
                       {"VEX_s.sh_2_1_2_60_.TXT", textLines({"0,0,0", "1,1,1"})},
                       {"EDG_s.sh_2_1_2_60_.TXT", ""},
                       {"FAC_s.sh_2_1_2_60_.TXT", ""}});
    Outcome o = runMesh({"obj", "s.sh"});
    EXPECT_EQ(o.status, Status::ok);
    EXPECT_EQ(readText("s.sh.obj"),
              textLines({"# vorn-mesh: the vertex blocks of s.sh", "o block_0", "v 1 2 3", "v 4 5 6", "v 7 8 9",
                         "v 10 11 12", "v 13 14 15", "f 1 2 3", "p 4", "l 5 5", "l 4 4", "o block_1", "v 0 0 0",
                         "v 1 1 1", "l 6 6", "l 7 7"}));
}

TEST(MeshObj, NoBlocks) {
    Scratch scratch;
    writeWork("s.sh", {});
    Outcome o = runMesh({"obj", "s.sh"});
    EXPECT_EQ(o.status, Status::ok);
    EXPECT_EQ(readText("s.sh.obj"), textLines({"# vorn-mesh: the vertex blocks of s.sh"}));
}

} // namespace

} // namespace vorn

namespace vorn {

// Lines far longer than the reader holds (a comment, an object name padded
// with blanks, faces of hundreds of thousands of numbers, one of them ending
// in a carriage return and line feed that the reading's pieces cut apart)
// read as their short forms would: memory holds the numbers, not the line.
TEST(MeshObj, LongLinesAreReadInPieces) {
    Scratch scratch;
    std::string text = "# " + std::string(100000, 'c') + "\no block_0" + std::string(100000, ' ') + "\n";
    text += "v 1 2 3\nv 4 5 6\nv 7 8 9\n";
    std::vector<std::uint32_t> want;
    std::string face = "f";
    for (int i = 0; i < 100000; ++i) {
        face += i % 3 == 0 ? " 1/1/1" : i % 3 == 1 ? " -2//4" : " 3";
        want.push_back(static_cast<std::uint32_t>(i % 3));
    }
    text += face + "\n";
    // A p line whose carriage return ends the first piece the reading takes
    // (1 MiB) and whose line feed begins the next.
    std::string p = "p";
    while (text.size() + p.size() + 4 < (std::size_t{1} << 20)) {
        p += " 2";
        want.push_back(1);
    }
    p += text.size() + p.size() + 3 == (std::size_t{1} << 20) ? " " : "  ";
    p += "3\r\n";
    want.push_back(2);
    text += p;
    ASSERT_EQ(text.size(), (std::size_t{1} << 20) + 1);
    text += "l 1 2";
    want.push_back(0);
    want.push_back(1);
    writeText("long.obj", text);

    MeshRun run;
    ObjFile file;
    ASSERT_TRUE(readObj(run, "long.obj", "long.obj", file)) << run.out.buf;
    EXPECT_EQ(run.out.buf, "");
    ASSERT_EQ(file.objects.size(), 2u);
    EXPECT_EQ(file.objects[1].name, "block_0");
    EXPECT_EQ(file.vertices.size(), 3u);
    ASSERT_EQ(file.objects[1].elements.size(), 3u);
    EXPECT_EQ(file.objects[1].elements[0].count, 100000u);
    EXPECT_EQ(file.objects[1].elements[2].kind, 'l');
    EXPECT_EQ(file.objects[1].elements[2].line, 8);
    ASSERT_EQ(file.indices.size(), want.size());
    std::size_t differ = 0;
    for (std::size_t i = 0; i < want.size(); ++i) differ += file.indices[i] != want[i];
    EXPECT_EQ(differ, 0u);

    // A token that is no number, far into a long face, is named as it is.
    writeText("bad.obj", "v 1 2 3\nf" + std::string(100000, ' ') + "1 x1\n");
    MeshRun bad;
    EXPECT_FALSE(readObj(bad, "bad.obj", "bad.obj", file));
    EXPECT_EQ(bad.out.buf, "bad.obj line 2: not a vertex number: x1\n");
}

} // namespace vorn
