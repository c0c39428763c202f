// The OBJ file written from the work files.
#include <gtest/gtest.h>

#include "mesh/mesh_support.h"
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
