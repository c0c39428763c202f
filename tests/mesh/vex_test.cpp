// Coordinates from an OBJ file back into the VEX files.
#include <gtest/gtest.h>

#include "mesh/mesh_support.h"

namespace {

const std::string kVex0 = "VEX_s.sh_3_0_3_30_.TXT", kVex1 = "VEX_s.sh_3_1_2_60_.TXT", kVex2 = "VEX_s.sh_3_2_0_80_.TXT";
const std::string kOld0 = textLines({"1,2,3", "-4,5,-6", "7,8,9"}), kOld1 = textLines({"10,20,30", "1,2,3"});

void writeSet() {
    writeWork("s.sh", {{kVex0, kOld0}, {"EDG_s.sh_3_0_3_30_.TXT", ""}, {"FAC_s.sh_3_0_3_30_.TXT", textLines({"0,1,2"})},
                       {kVex1, kOld1}, {"EDG_s.sh_3_1_2_60_.TXT", ""}, {"FAC_s.sh_3_1_2_60_.TXT", ""},
                       {kVex2, ""}, {"EDG_s.sh_3_2_0_80_.TXT", ""}, {"FAC_s.sh_3_2_0_80_.TXT", ""}});
}

const std::string kCause = "the 3D tool probably reordered or merged vertices: export with the vertex order kept, "
                           "no merging and the axes unchanged; nothing written\n";

struct Case {
    const char* what;
    std::string obj;
    Status status;
    std::string console;
    std::string vex0, vex1;  // the VEX files afterwards
};

TEST(MeshVex, Import) {
    const std::string p0 = pathText("tmp_s.sh", kVex0), p1 = pathText("tmp_s.sh", kVex1);
    const std::vector<Case> cases = {
        {"objects by name in any order; w, colours and other statements ignored; halves round away from 0",
         "# from a 3D tool\r\nmtllib s.mtl\r\no block_1\r\nv 10.4 20.5 -30.5\r\nv 1 2 3 1.0\r\nvn 0 0 1\r\nvt 0 0\r\n"
         "o block_0_Mesh\r\nv 1 2 3 0.5 0.5 0.5\r\nv -4.49 5 -6\r\nv 7 8 9\r\ng g\r\ns off\r\nusemtl m\r\nf 1 2 3\r\n",
         Status::ok, "rewrote " + p1 + ": 1 of 2 vertices changed\nnow run: vorn b s.sh\n", kOld0,
         textLines({"10,21,-31", "1,2,3"})},
        {"objects not named by block: file order across the blocks",
         "o Cube\nv 1 2 3\nv -4 5 -6\nv 7 8 9.6\no Other\nv 10 20 30\nv +1 2e0 -3\n", Status::ok,
         "rewrote " + p0 + ": 1 of 3 vertices changed\nrewrote " + p1 + ": 1 of 2 vertices changed\nnow run: vorn b s.sh\n",
         textLines({"1,2,3", "-4,5,-6", "7,8,10"}), textLines({"10,20,30", "1,2,-3"})},
        {"nothing changed", "v 1 2 3\nv -4 5 -6\nv 7 8 9\nv 10 20 30\nv 1 2 3\n", Status::ok, "no VEX file changed\n",
         kOld0, kOld1},
        {"16-bit limits accepted, outside the extraction's range with a warning",
         "o block_0\nv -32768.4 0 0\nv 10000.6 20000 0\nv 7 8 9\no block_1\nv 10 20 30\nv 1 2 3\n", Status::ok,
         "s.obj line 2: coordinate -32768.4 outside -10000..10000 (block 0 vertex 0), the next extraction will not find "
         "this block\nrewrote " + p0 + ": 2 of 3 vertices changed\nnow run: vorn b s.sh\n",
         textLines({"-32768,0,0", "10001,20000,0", "7,8,9"}), kOld1},
        {"out of 16 bits", "o block_0\nv 1 2 3\nv 32767.5 0 0\nv 7 8 9\no block_1\nv 10 20 30\nv 1 2 3\n",
         Status::failure, "s.obj line 3: coordinate 32767.5 out of range -32768..32767 (block 0 vertex 1); nothing written\n",
         kOld0, kOld1},
        {"a block's count differs", "o block_0\nv 1 2 3\nv 7 8 9\no block_1\nv 10 20 30\nv 1 2 3\n", Status::failure,
         "s.obj: block 0 (" + kVex0 + ") has 3 vertices, the OBJ has 2 in object block_0; " + kCause, kOld0, kOld1},
        {"a block is missing", "o block_0\nv 1 2 3\nv -4 5 -6\nv 7 8 9\n", Status::failure,
         "s.obj: block 1 (" + kVex1 + ") has 2 vertices, the OBJ has 0 (no object block_1); " + kCause, kOld0, kOld1},
        {"file order, too few", "v 1 2 3\nv -4 5 -6\nv 7 8 9\nv 10 20 30\n", Status::failure,
         "s.obj: its objects are not named block_<j>, so its vertices are taken in file order: block 1 (" + kVex1 +
             ") has 2 vertices, the OBJ 1 for it (4 in all, the blocks 5); " + kCause,
         kOld0, kOld1},
        {"file order, too many", "v 1 2 3\nv -4 5 -6\nv 7 8 9\nv 10 20 30\nv 1 2 3\no block_0\nv 0 0 0\n",
         Status::failure,
         "s.obj: its objects are not named block_<j>, so its vertices are taken in file order: block 2 (" + kVex2 +
             ") has 0 vertices, the OBJ 1 for it (6 in all, the blocks 5); " + kCause,
         kOld0, kOld1},
        {"a v line of two numbers", "v 1 2\n", Status::failure, "s.obj line 1: a v line needs three numbers x y z\n", kOld0,
         kOld1},
        {"not a number", "\n\nv 1 2 nan\n", Status::failure, "s.obj line 3: a v line needs three numbers x y z\n", kOld0,
         kOld1},
        {"too large for a double", "v 1e999 2 3\n", Status::failure, "s.obj line 1: a v line needs three numbers x y z\n",
         kOld0, kOld1},
        {"no such block", "o block_3\nv 1 2 3\n", Status::failure,
         "s.obj line 1: object block_3 names block 3, the work files have 3 blocks\n", kOld0, kOld1},
        {"two objects for one block", "o block_0\nv 1 2 3\no block_0.001\nv 1 2 3\n", Status::failure,
         "s.obj: its objects are not named block_<j>, so its vertices are taken in file order: block 0 (" + kVex0 +
             ") has 3 vertices, the OBJ 2 for it (2 in all, the blocks 5); " + kCause,
         kOld0, kOld1},
        {"the same name twice", "o block_0\nv 1 2 3\no block_0_b\nv 1 2 3\n", Status::failure,
         "s.obj line 3: object block_0_b is the second object for block 0 (the first is block_0)\n", kOld0, kOld1},
    };
    for (const Case& c : cases) {
        Scratch scratch;
        writeSet();
        writeText("s.obj", c.obj);
        Outcome o = runMesh({"vex", "s.sh", "s.obj"});
        EXPECT_EQ(o.status, c.status) << c.what;
        EXPECT_EQ(o.console, c.console) << c.what;
        EXPECT_EQ(readText(pathText("tmp_s.sh", kVex0)), c.vex0) << c.what;
        EXPECT_EQ(readText(pathText("tmp_s.sh", kVex1)), c.vex1) << c.what;
        EXPECT_EQ(readText(pathText("tmp_s.sh", kVex2)), "") << c.what;
    }
}

TEST(MeshVex, ObjFileMissing) {
    Scratch scratch;
    writeSet();
    Outcome o = runMesh({"vex", "s.sh", "missing.obj"});
    EXPECT_EQ(o.status, Status::failure);
    EXPECT_EQ(o.console, "missing.obj: cannot be opened\n");
}

} // namespace
