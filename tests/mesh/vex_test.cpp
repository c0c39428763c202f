// Coordinates from an OBJ file back into the VEX files.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <numeric>
#include <charconv>
#include <sstream>

#include "mesh/mesh_support.h"
#include "support/shape_builder.h"

namespace vorn {

namespace {

// The numbers in a work file's name must agree with its content. Read from the end as in
// VEX_s.sh_3_0_3_30_.TXT they are the start position 30, the vertex count 3, the block 0 and the
// block count 3. Block 2 has a count of 0, so its VEX file is empty.
const std::string kVex0 = "VEX_s.sh_3_0_3_30_.TXT", kVex1 = "VEX_s.sh_3_1_2_60_.TXT", kVex2 = "VEX_s.sh_3_2_0_80_.TXT";
// The contents before an import. A refused case expects exactly these texts back, and the
// "changed" counts in the messages are differences from them: three vertices in block 0, two in
// block 1, five over the file.
const std::string kOld0 = textLines({"1,2,3", "-4,5,-6", "7,8,9"}), kOld1 = textLines({"10,20,30", "1,2,3"});

// Writes the three blocks used by the Import cases. Block 0 has a triangle as its one list and
// blocks 1 and 2 have none, so an OBJ without faces, or with just that triangle, can describe the
// set. The EDG files are there but empty, as no case here depends on edges.
void writeSet() {
    writeWork("s.sh", {{kVex0, kOld0}, {"EDG_s.sh_3_0_3_30_.TXT", ""}, {"FAC_s.sh_3_0_3_30_.TXT", textLines({"0,1,2"})},
                       {kVex1, kOld1}, {"EDG_s.sh_3_1_2_60_.TXT", ""}, {"FAC_s.sh_3_1_2_60_.TXT", ""},
                       {kVex2, ""}, {"EDG_s.sh_3_2_0_80_.TXT", ""}, {"FAC_s.sh_3_2_0_80_.TXT", ""}});
}

// One import and its whole expected outcome. TurnsAndRenumberings and VertexNumbersOfEveryWidth
// use the same type with work files of their own, so vex0 and vex1 mean blocks 0 and 1 of
// whichever set the test writes.
struct Case {
    const char* what;
    std::string obj;
    Status status;
    std::string console;
    // Given in full rather than as a difference. For a refused import they repeat the old
    // contents, which is how a case states that nothing was written.
    std::string vex0, vex1;  // the VEX files afterwards
};

// Covers how objects are assigned to blocks and how numbers are read, rounded and limited. Each
// case runs vex on a newly written set and compares status, console text and the three VEX files.
// Block 2 has no vertices and no case gives it an object, so an empty block must not count as
// missing.
TEST(MeshVex, Import) {
    // The paths as the console prints them after "rewrote". They go through pathText because the
    // separator is not the same on each platform.
    const std::string p0 = pathText("tmp_s.sh", kVex0), p1 = pathText("tmp_s.sh", kVex1);
    // Range is judged on the rounded value: -32768.4 becomes -32768 and is taken, 32767.5 becomes
    // 32768 and is refused. In the first case block_1 comes first in the file, so the OBJ vertices
    // 1 and 2 are its own and the face 3, 4, 5 belongs to block 0. There 20.5 becomes 21 and -30.5
    // becomes -31, while -4.49 becomes -4 and so counts as unchanged.
    const std::vector<Case> cases = {
        {"objects by name in any order; w, colours and other statements ignored; halves round away from 0",
         "# from a 3D tool\r\nmtllib s.mtl\r\no block_1\r\nv 10.4 20.5 -30.5\r\nv 1 2 3 1.0\r\nvn 0 0 1\r\nvt 0 0\r\n"
         "o block_0_Mesh\r\nv 1 2 3 0.5 0.5 0.5\r\nv -4.49 5 -6\r\nv 7 8 9\r\ng g\r\ns off\r\nusemtl m\r\n"
         "f 3/1/1 4//1 5/2\r\n",
         Status::ok, "rewrote " + p1 + ": 1 of 2 vertices changed\nnow run: vorn b s.sh\n", kOld0,
         textLines({"10,21,-31", "1,2,3"})},
        {"one object not named by block: file order across the blocks",
         "o Cube\nv 1 2 3\nv -4 5 -6\nv 7 8 9.6\nv 10 20 30\nv +1 2e0 -3\nf 1 2 3\n", Status::ok,
         "rewrote " + p0 + ": 1 of 3 vertices changed\nrewrote " + p1 + ": 1 of 2 vertices changed\nnow run: vorn b s.sh\n",
         textLines({"1,2,3", "-4,5,-6", "7,8,10"}), textLines({"10,20,30", "1,2,-3"})},
        {"two objects not named by block", "o Cube\nv 1 2 3\nv -4 5 -6\nv 7 8 9.6\no Other\nv 10 20 30\nv 1 2 3\n",
         Status::failure, "s.obj line 1: object Cube (3 vertices) is no block: delete it or name it block_<j>; nothing written\n",
         kOld0, kOld1},
        {"nothing changed", "v 1 2 3\nv -4 5 -6\nv 7 8 9\nv 10 20 30\nv 1 2 3\nf 1 2 3\n", Status::ok,
         "no VEX file changed\n", kOld0, kOld1},
        {"16-bit limits accepted, outside the extraction's range with a warning",
         "o block_0\nv -32768.4 0 0\nv 10000.6 20000 0\nv 7 8 9\nf 1 2 3\no block_1\nv 10 20 30\nv 1 2 3\n", Status::ok,
         "s.obj line 2: coordinate -32768.4 outside -10000..10000 (block 0 vertex 0), the next extraction will not find "
         "this block\nrewrote " + p0 + ": 2 of 3 vertices changed\nnow run: vorn b s.sh\n",
         textLines({"-32768,0,0", "10001,20000,0", "7,8,9"}), kOld1},
        {"out of 16 bits", "o block_0\nv 1 2 3\nv 32767.5 0 0\nv 7 8 9\nf 1 2 3\no block_1\nv 10 20 30\nv 1 2 3\n",
         Status::failure, "s.obj line 3: coordinate 32767.5 out of range -32768..32767 (block 0 vertex 1); nothing written\n",
         kOld0, kOld1},
        {"a z out of 16 bits, named as written among the other numbers",
         "o block_0\nv 1 2 3\nv 4 5 -40000.25\nv 7 8 9\nf 1 2 3\no block_1\nv 10 20 30\nv 1 2 3\n", Status::failure,
         "s.obj line 3: coordinate -40000.25 out of range -32768..32767 (block 0 vertex 1); nothing written\n", kOld0,
         kOld1},
        {"a block's count differs", "o block_0\nv 1 2 3\nv 7 8 9\no block_1\nv 10 20 30\nv 1 2 3\n", Status::failure,
         "s.obj: block 0 (" + kVex0 + ") has 3 vertices, object block_0 2: vertices were merged or deleted in the 3D tool "
         "(no Merge by Distance); nothing written\n", kOld0, kOld1},
        {"a block is missing", "o block_0\nv 1 2 3\nv -4 5 -6\nv 7 8 9\nf 1 2 3\n", Status::failure,
         "s.obj: block 1 (" + kVex1 + ") has 2 vertices and no object block_1 in the OBJ; nothing written\n", kOld0, kOld1},
        {"file order, too few", "v 1 2 3\nv -4 5 -6\nv 7 8 9\nv 10 20 30\n", Status::failure,
         "s.obj: no object is named block_<j>, so its vertices are taken in file order: 4 vertices, the blocks have 5: "
         "vertices were merged or deleted in the 3D tool; nothing written\n", kOld0, kOld1},
        {"file order, too many", "o Mesh\nv 1 2 3\nv -4 5 -6\nv 7 8 9\nv 10 20 30\nv 1 2 3\nv 0 0 0\n",
         Status::failure,
         "s.obj: no object is named block_<j>, so the vertices of its one object Mesh are taken in file order: 6 "
         "vertices, the blocks have 5: vertices were added in the 3D tool; nothing written\n", kOld0, kOld1},
        {"vertices outside the block objects", "v 1 2 3\no block_0\nv 1 2 3\nv -4 5 -6\nv 7 8 9\n", Status::failure,
         "s.obj: 1 vertex before the first object is in no block: delete it or put it in an object block_<j>; "
         "nothing written\n", kOld0, kOld1},
        {"a v line of two numbers", "v 1 2\n", Status::failure, "s.obj line 1: a v line needs three numbers x y z\n", kOld0,
         kOld1},
        {"not a number", "\n\nv 1 2 nan\n", Status::failure, "s.obj line 3: a v line needs three numbers x y z\n", kOld0,
         kOld1},
        {"too large for a double", "v 1e999 2 3\n", Status::failure, "s.obj line 1: a v line needs three numbers x y z\n",
         kOld0, kOld1},
        {"no such block", "o block_3\nv 1 2 3\n", Status::failure,
         "s.obj line 1: object block_3 names block 3, the work files have 3 blocks; nothing written\n", kOld0, kOld1},
        {"one block in two groups sharing a vertex, every v line first",
         "v 1 2 3\nv -4 5 -6\nv 7 8 9\nv 10 20 30\nv 1 2 3\ng block_0-0\np 1\ng block_0-1\nf -5 -4 -3\ng block_1\n"
         "l 4 4\nl 5 5\n", Status::ok, "no VEX file changed\n", kOld0, kOld1},
    };
    for (const Case& c : cases) {
        Scratch scratch;
        // The set is written anew for each case, because an accepted import rewrites the VEX files
        // and the next case counts its changes from the old contents.
        writeSet();
        writeText("s.obj", c.obj);
        Outcome o = runMesh({"vex", "s.sh", "s.obj"});
        EXPECT_EQ(o.status, c.status) << c.what;
        EXPECT_EQ(o.console, c.console) << c.what;
        EXPECT_EQ(readText(pathText("tmp_s.sh", kVex0)), c.vex0) << c.what;
        EXPECT_EQ(readText(pathText("tmp_s.sh", kVex1)), c.vex1) << c.what;
        // Block 2 must stay empty in each case, also when vertices are dealt out over the blocks
        // in file order.
        EXPECT_EQ(readText(pathText("tmp_s.sh", kVex2)), "") << c.what;
    }
}

// The work files are complete here, so the failure can come from the OBJ path alone. The message
// gives the name as it was typed and has no line number, since no line was read.
TEST(MeshVex, ObjFileMissing) {
    Scratch scratch;
    writeSet();
    Outcome o = runMesh({"vex", "s.sh", "missing.obj"});
    EXPECT_EQ(o.status, Status::failure);
    EXPECT_EQ(o.console, "missing.obj: cannot be opened\n");
}

// A quad, a triangle, a list of one vertex and a line in block 0; a
// triangle and a loose vertex in block 1. kObjB is what obj writes for it.
const std::string kVexB0 = "VEX_t.sh_2_0_6_30_.TXT", kVexB1 = "VEX_t.sh_2_1_4_70_.TXT";
// Vertices 0 to 3 are the corners of the quad, 4 is the tip of the triangle on the quad's edge
// 1-2, and 5 stands in a list of one. No list ties vertex 5 to another vertex, so after a
// reordering it can be identified just as the one left over.
const std::string kOldB0 = textLines({"0,0,0", "100,0,0", "100,100,0", "0,100,0", "200,50,10", "50,50,300"});
// Vertices 0 to 2 form the triangle. Vertex 3 is in no list at all, which makes it the loose one
// that obj writes as a line to itself.
const std::string kOldB1 = textLines({"-10,-20,-30", "-40,-20,-30", "-40,-50,-60", "7,7,7"});
const std::string kHeadB0 = "o block_0\nv 0 0 0\nv 100 0 0\nv 100 100 0\nv 0 100 0\nv 200 50 10\nv 50 50 300\n";
// Placed after block 0 these are the OBJ vertices 7 to 10, as numbers run on over the whole file.
// Placed first they are 1 to 4, and the block's faces must be written to match.
const std::string kHeadB1 = "o block_1\nv -10 -20 -30\nv -40 -20 -30\nv -40 -50 -60\nv 7 7 7\n";
const std::string kObjB = kHeadB0 + "f 1 2 3 4\nf 2 5 3\np 6\nl 1 5\nl 6 6\n" + kHeadB1 + "f 7 8 9\nl 10 10\n";

void writeSetB() {
    writeWork("t.sh", {{kVexB0, kOldB0}, {"EDG_t.sh_2_0_6_30_.TXT", ""},
                       {"FAC_t.sh_2_0_6_30_.TXT", textLines({"0,1,2,3", "1,4,2", "5", "0,4"})},
                       {kVexB1, kOldB1}, {"EDG_t.sh_2_1_4_70_.TXT", ""},
                       {"FAC_t.sh_2_1_4_70_.TXT", textLines({"0,1,2"})}});
}

// Edits the first occurrence of `from`. If the text is not there the running test fails at once,
// because a case would otherwise go on with the unedited OBJ and could pass without testing its
// edit.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// Case with options added. They are kept apart from the OBJ text because the loop has to put them
// on the command line in front of the file names.
struct CaseB {
    const char* what;
    std::string obj;
    std::vector<std::string> options;
    Status status;
    std::string console;
    std::string vex0, vex1;
};

// What 3D tools do to the file: each recovered exactly or refused with
// nothing written.
TEST(MeshVex, FacesIdentifyVertices) {
    const std::string p0 = pathText("tmp_t.sh", kVexB0), p1 = pathText("tmp_t.sh", kVexB1);
    // Messages name a block by its number and its VEX file. The OBJ's name, with or without a
    // line, comes before this text and so stays in the single cases.
    const std::string b0 = "block 0 (" + kVexB0 + ")", b1 = "block 1 (" + kVexB1 + ")";
    // Block 0 after the usual edit of one vertex: the last z goes from 300 to 301. Changing a
    // single number lets a case show that a reordered file puts the edit on the right vertex.
    const std::string moved0 = textLines({"0,0,0", "100,0,0", "100,100,0", "0,100,0", "200,50,10", "50,50,301"});
    // This note is expected before the rewrote lines, and just for a block whose vertices had to
    // be renumbered. A block taken in the OBJ's own order gets no note.
    const std::string reorder0 = "block 0: the vertices were reordered by the 3D tool; matched by the faces\n";
    const std::string rewrote0 = "rewrote " + p0 + ": 1 of 6 vertices changed\nnow run: vorn b t.sh\n";
    const std::string same = "no VEX file changed\n";
    // Block 1's triangle with its vertices shifted along it and its list with
    // them: the OBJ's own order fits the list, so the shift is an edit.
    const std::string shifted1 = textLines({"-40,-50,-60", "-10,-20,-30", "-40,-20,-30", "7,7,7"});
    // Three of block 1's four vertices count as changed because its triangle is taken in its
    // shifted order, while the loose vertex 7,7,7 holds its place. Block 0 still has its one real
    // edit.
    const std::string rewrote01 =
        "rewrote " + p0 + ": 1 of 6 vertices changed\nrewrote " + p1 + ": 3 of 4 vertices changed\nnow run: vorn b t.sh\n";
    // Vertices in the order of their first use, one moved, as the legacy
    // importer and converters write them: old 4,0,1,2,3,5 and 2,0,1,3.
    const std::string reordered =
        "o block_0\nv 200 50 10\nv 0 0 0\nv 100 0 0\nv 100 100 0\nv 0 100 0\nv 50 50 301\nf 2 3 4 5\nf 3 1 4\nl 2 1\n"
        "o block_1\nv -40 -50 -60\nv -10 -20 -30\nv -40 -20 -30\nv 7 7 7\nf 8 9 7\n";
    // Block 0 is turned completely, for example 50,50,300 to 50,-300,50. Its first two vertices,
    // 0,0,0 and 100,0,0, lie on the x axis and stay where they are, which is why taking the file
    // on purpose reports 4 of 6 vertices changed.
    const std::string turned =  // x,y,z -> x,-z,y
        "o block_0\nv 0 0 0\nv 100 0 0\nv 100 0 100\nv 0 0 100\nv 200 -10 50\nv 50 -300 50\n"
        "f 1 2 3 4\nf 2 5 3\nl 1 5\no block_1\nv -10 30 -20\nv -40 30 -20\nv -40 60 -50\nv 1 1 1\nf 7 8 9\n";
    // Coordinates divided by 100, so 200,50,10 is 2 0.5 0.1 and 50,50,300 is 0.5 0.5 3. Rounded to
    // whole numbers most of the shape would collapse, so the import has to refuse the file before
    // writing.
    const std::string scaled =
        "o block_0\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 2 0.5 0.1\nv 0.5 0.5 3\nf 1 2 3 4\nf 2 5 3\nl 1 5\n"
        "o block_1\nv -0.1 -0.2 -0.3\nv -0.4 -0.2 -0.3\nv -0.4 -0.5 -0.6\nv 0.07 0.07 0.07\nf 7 8 9\n";
    // Block 0 as --transformed writes it, which is the turned v lines unchanged. No turning back
    // is expected.
    const std::string turnedText = textLines({"0,0,0", "100,0,0", "100,0,100", "0,0,100", "200,-10,50", "50,-300,50"});
    // The OBJ's own order is tried first and renumbering comes after. In "reordered" f 2 3 4 5
    // does not fit the list 0,1,2,3, so the faces decide: OBJ vertices 2 to 5 are old 0 to 3, f 3
    // 1 4 makes vertex 1 old 4, and vertex 6 is left for old 5. Block 1's f 8 9 7 is 1,2,0 inside
    // its object, the list 0,1,2 started elsewhere, so that order already fits.
    const std::vector<CaseB> cases = {
        {"obj's own file", kObjB, {}, Status::ok, same, kOldB0, kOldB1},
        {"the form of the add-on: p for one vertex, no loose lines, one vertex moved",
         replaced(replaced(kObjB, "l 6 6\n", ""), "v 50 50 300", "v 50 50 301"), {}, Status::ok, rewrote0, moved0,
         kOldB1},
        {"reordered by first use; block 1's triangle fits the OBJ's own order, so it is taken as it is",
         reordered, {}, Status::ok, reorder0 + rewrote01, moved0, shifted1},
        {"groups instead of objects, every v line first, relative numbers",
         "v 0 0 0\nv 100 0 0\nv 100 100 0\nv 0 100 0\nv 200 50 10\nv 50 50 301\nv -10 -20 -30\nv -40 -20 -30\n"
         "v -40 -50 -60\nv 7 7 7\ng block_0\nf -10 -9 -8 -7\nf 2 5 3\nl 1 5\nl 6 6\ng block_1\nf 7 8 9\nl 10 10\n",
         {}, Status::ok, rewrote0, moved0, kOldB1},
        {"suffixes, objects sorted by name", replaced(replaced(kHeadB1, "block_1", "block_1.001"), "", "") +
         "f 1 2 3\nl 4 4\n" + replaced(kHeadB0, "block_0", "block_0_Mesh.002") + "f 5 6 7 8\nf 6 9 7\np 10\nl 5 9\n",
         {}, Status::ok, same, kOldB0, kOldB1},
        {"a polygon starting at another vertex", replaced(kObjB, "f 1 2 3 4", "f 3 4 1 2"), {}, Status::ok, same, kOldB0,
         kOldB1},
        {"lines written after the polygons, a line reversed",
         kHeadB0 + "f 1 2 3 4\nf 2 5 3\nl 5 1\nl 6 6\n" + kHeadB1 + "f 7 8 9\n", {}, Status::ok, same, kOldB0, kOldB1},
        {"file order, reordered inside the blocks",
         "o Scene\nv 200 50 10\nv 0 0 0\nv 100 0 0\nv 100 100 0\nv 0 100 0\nv 50 50 301\nv -40 -50 -60\nv -10 -20 -30\n"
         "v -40 -20 -30\nv 7 7 7\nf 2 3 4 5\nf 3 1 4\nl 2 1\nf 8 9 7\n",
         {}, Status::ok, reorder0 + rewrote01, moved0, shifted1},
        {"file order, a polygon across the blocks",
         "v 0 0 0\nv 100 0 0\nv 100 100 0\nv 0 100 0\nv 200 50 10\nv -10 -20 -30\nv 50 50 300\nv -40 -20 -30\n"
         "v -40 -50 -60\nv 7 7 7\nf 1 2 3 4\nf 2 5 3\nl 1 5\nf 6 8 9\n",
         {}, Status::failure,
         "t.obj line 14: f 6 8 9 joins block 0 and block 1 (no object is named block_<j>, so its vertices are taken in "
         "file order): vertices were reordered across the blocks; nothing written\n",
         kOldB0, kOldB1},
        {"a polygon changed", replaced(kObjB, "f 2 5 3", "f 2 5 6"), {}, Status::failure,
         "t.obj line 9: " + b0 + " face 2 (1,4,2) is f 2 5 6 in object block_0, which no renumbering of the vertices "
         "matches: faces were changed in the 3D tool; nothing written\n", kOldB0, kOldB1},
        {"every polygon's winding reversed", replaced(replaced(kObjB, "f 2 5 3", "f 3 5 2"), "f 1 2 3 4", "f 4 3 2 1"),
         {}, Status::failure,
         "t.obj line 8: " + b0 + " face 1 (0,1,2,3) is f 4 3 2 1 in object block_0: its winding was reversed in the 3D "
         "tool; nothing written\n", kOldB0, kOldB1},
        {"a polygon's winding reversed", replaced(kObjB, "f 2 5 3", "f 3 5 2"), {}, Status::failure,
         "t.obj line 9: " + b0 + " face 2 (1,4,2) is f 3 5 2 in object block_0: its winding was reversed in the 3D "
         "tool; nothing written\n", kOldB0, kOldB1},
        {"a line changed", replaced(kObjB, "l 1 5", "l 1 6"), {}, Status::failure,
         "t.obj line 11: " + b0 + " face 4 (0,4) is l 1 6 in object block_0, which no renumbering of the vertices "
         "matches: faces were changed in the 3D tool; nothing written\n", kOldB0, kOldB1},
        {"a polygon removed", replaced(kObjB, "f 2 5 3\n", ""), {}, Status::failure,
         "t.obj: " + b0 + " has 2 polygons, object block_0 1: polygons were added or removed in the 3D tool; nothing "
         "written\n", kOldB0, kOldB1},
        {"triangulated", replaced(kObjB, "f 1 2 3 4", "f 1 2 3\nf 1 3 4"), {}, Status::failure,
         "t.obj: " + b0 + " has 2 polygons, object block_0 3: the polygons were split into triangles (export without "
         "triangulating); nothing written\n", kOldB0, kOldB1},
        {"a line removed", replaced(kObjB, "l 1 5\n", ""), {}, Status::failure,
         "t.obj: " + b0 + " has 1 line of two vertices, object block_0 0: lines were added or removed in the 3D tool; "
         "nothing written\n", kOldB0, kOldB1},
        {"the loose vertex dropped", replaced(replaced(kObjB, "v 7 7 7\n", ""), "l 10 10\n", ""), {}, Status::failure,
         "t.obj: " + b1 + " has 4 vertices, object block_1 3: vertices were merged or deleted in the 3D tool (no Merge "
         "by Distance); nothing written\n", kOldB0, kOldB1},
        {"a vertex added", kObjB + "v 1 1 1\n", {}, Status::failure,
         "t.obj: " + b1 + " has 4 vertices, object block_1 5: vertices were added in the 3D tool; nothing written\n",
         kOldB0, kOldB1},
        {"subdivided", kObjB + "v 1 1 1\nf 8 9 11\n", {}, Status::failure,
         "t.obj: " + b1 + " has 4 vertices and 1 polygon, object block_1 5 and 2: a modifier was applied or the mesh "
         "subdivided (export with Apply Modifiers off); nothing written\n", kOldB0, kOldB1},
        {"a reference copy exported too", kObjB + replaced(kHeadB1, "block_1", "block_1.001") + "f 11 12 13\n", {},
         Status::failure,
         "t.obj: " + b1 + " is in the OBJ more than once, objects block_1, block_1.001: delete the reference copy or "
         "leave it out of the export; nothing written\n", kOldB0, kOldB1},
        {"another object", kObjB + "o Cube\nv 1 1 1\nv 1 1 -1\n", {}, Status::failure,
         "t.obj line 20: object Cube (2 vertices) is no block: delete it or name it block_<j>; nothing written\n",
         kOldB0, kOldB1},
        {"another object, blanks after its name", kObjB + "o Cube \t\nv 1 1 1\nv 1 1 -1\n", {}, Status::failure,
         "t.obj line 20: object Cube (2 vertices) is no block: delete it or name it block_<j>; nothing written\n",
         kOldB0, kOldB1},
        {"another object, its name with control bytes", kObjB + "o Cu\x1b[2Jbe\x7f\rx\nv 1 1 1\n", {}, Status::failure,
         "t.obj line 20: object Cu\\x1B[2Jbe\\x7F\\x0Dx (1 vertex) is no block: delete it or name it block_<j>; nothing "
         "written\n", kOldB0, kOldB1},
        {"an element of one object names a vertex of another", replaced(kObjB, "f 7 8 9", "f 7 8 1"), {},
         Status::failure,
         "t.obj line 18: f 7 8 1 in object block_1 names vertex 1 of object block_0; nothing written\n", kOldB0, kOldB1},
        {"an element of many numbers names a vertex of another: its first 16 shown",
         replaced(kObjB, "f 7 8 9", "f 7 8 9 7 8 9 7 8 9 7 8 9 7 8 9 7 8 1"), {}, Status::failure,
         "t.obj line 18: f 7 8 9 7 8 9 7 8 9 7 8 9 7 8 9 7 ... (18 numbers) in object block_1 names vertex 1 of "
         "object block_0; nothing written\n", kOldB0, kOldB1},
        {"an element names no vertex", replaced(kObjB, "f 7 8 9", "f 7 8 11"), {}, Status::failure,
         "t.obj line 18: an element names vertex 11, the file has 10\n", kOldB0, kOldB1},
        {"an object's name with blanks after it", replaced(kObjB, "o block_0\n", "o block_0 \t\n"), {}, Status::ok, same,
         kOldB0, kOldB1},
        {"a point names no vertex", replaced(kObjB, "f 7 8 9\n", "f 7 8 9\np 12\n"), {}, Status::failure,
         "t.obj line 19: an element names vertex 12, the file has 10\n", kOldB0, kOldB1},
        {"an element's number is no number", replaced(kObjB, "f 7 8 9", "f 7 x 9"), {}, Status::failure,
         "t.obj line 18: not a vertex number: x\n", kOldB0, kOldB1},
        {"an element's token holds an escape sequence", replaced(kObjB, "f 7 8 9", "f 7 \x1b[2J\x7f\x01 9"), {},
         Status::failure, "t.obj line 18: not a vertex number: \\x1B[2J\\x7F\\x01\n", kOldB0, kOldB1},
        {"turned axes", turned, {}, Status::failure,
         "t.obj: " + b0 + ": the OBJ is rotated against the work files: x,y,z -> x,-z,y; import and export with the same "
         "axes (or vex --transformed to take it as it is); nothing written\n", kOldB0, kOldB1},
        {"turned on purpose", turned, {"--transformed"}, Status::ok,
         "rewrote " + p0 + ": 4 of 6 vertices changed\nrewrote " + p1 + ": 4 of 4 vertices changed\nnow run: vorn b t.sh\n",
         turnedText, textLines({"-10,30,-20", "-40,30,-20", "-40,60,-50", "1,1,1"})},
        {"scaled", scaled, {}, Status::failure,
         "t.obj: " + b0 + ": the OBJ is scaled against the work files by 0.01; import and export with scale 1 (or vex "
         "--transformed to take it as it is); nothing written\n", kOldB0, kOldB1},
        {"one vertex moved onto a turned place is an edit", replaced(kObjB, "v 200 50 10", "v 200 -10 50"), {},
         Status::ok, "rewrote " + p0 + ": 1 of 6 vertices changed\nnow run: vorn b t.sh\n",
         textLines({"0,0,0", "100,0,0", "100,100,0", "0,100,0", "200,-10,50", "50,50,300"}), kOldB1},
    };
    for (const CaseB& c : cases) {
        Scratch scratch;
        writeSetB();
        writeText("t.obj", c.obj);
        std::vector<std::string> args = {"vex"};
        // Options go between the command and the file names, giving vex --transformed t.sh t.obj.
        // Without options the two inserts leave the plain command.
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), {"t.sh", "t.obj"});
        Outcome o = runMesh(args);
        EXPECT_EQ(o.status, c.status) << c.what;
        EXPECT_EQ(o.console, c.console) << c.what;
        // Both files are compared in each case, as a fault found in block 1 must also keep block 0
        // from being written.
        EXPECT_EQ(readText(pathText("tmp_t.sh", kVexB0)), c.vex0) << c.what;
        EXPECT_EQ(readText(pathText("tmp_t.sh", kVexB1)), c.vex1) << c.what;
    }
}

// Elements that importers drop because another says the same: a polygon
// repeating another's vertices, a line repeating another line or a polygon's
// edge. The rest must still be there.
TEST(MeshVex, RepeatedElementsMayBeDropped) {
    // One block of five vertices, so the import has no second block to fall back on and each
    // outcome depends on this block's lists.
    const std::string vex = "VEX_d.sh_1_0_5_30_.TXT";
    // Each vertex is named by some list: 0 to 2 by the triangle, 3 and 4 by the line between them.
    // No loose vertex therefore blurs the counts of lines.
    const std::string old = textLines({"0,0,0", "10,0,0", "0,10,0", "5,5,5", "9,9,9"});
    const std::string head = "o block_0\nv 0 0 0\nv 10 0 0\nv 0 10 0\nv 5 5 5\nv 9 9 9\n";
    const std::string b0 = "d.obj: block 0 (" + vex + ")";
    // No expected VEX text is kept, because no case here changes a coordinate: accepted or
    // refused, the file must stay as it was.
    struct Repeated {
        std::string obj;
        Status status;
        std::string console;
    };
    // The FAC lists are two polygons and three lines. The second polygon repeats the first, 0,1 is
    // an edge of it, and 4,3 repeats 3,4, so the reduced form has one polygon and one line. The
    // fourth case has these counts too but kept the wrong line, so counts alone must not be enough
    // to accept a file.
    const std::vector<Repeated> cases = {
        {head + "f 1 2 3\nf 2 3 1\nl 1 2\nl 4 5\nl 5 4\n", Status::ok, "no VEX file changed\n"},
        {head + "f 1 2 3\nl 4 5\n", Status::ok, "no VEX file changed\n"},
        // All of them dropped or none: a tool that drops some is not one of those.
        {head + "f 1 2 3\nl 1 2\nl 4 5\n", Status::failure,
         b0 + " has 3 lines of two vertices, object block_0 2: lines were added or removed in the 3D tool; nothing "
              "written\n"},
        {head + "f 1 2 3\nl 1 2\n", Status::failure,
         "d.obj line 8: block 0 (" + vex + ") face 4 (3,4) is l 1 2 in object block_0, which no renumbering of the "
         "vertices matches: faces were changed in the 3D tool; nothing written\n"},
        {head + "f 1 2 3\nf 1 2 4\nl 4 5\n", Status::failure,
         "d.obj line 8: block 0 (" + vex + ") face 2 (1,2,0) is f 1 2 4 in object block_0, which no renumbering of "
         "the vertices matches: faces were changed in the 3D tool; nothing written\n"},
    };
    for (const Repeated& c : cases) {
        Scratch scratch;
        writeWork("d.sh", {{vex, old}, {"EDG_d.sh_1_0_5_30_.TXT", ""},
                           {"FAC_d.sh_1_0_5_30_.TXT", textLines({"0,1,2", "1,2,0", "0,1", "3,4", "4,3"})}});
        writeText("d.obj", c.obj);
        Outcome o = runMesh({"vex", "d.sh", "d.obj"});
        EXPECT_EQ(o.status, c.status) << c.obj;
        EXPECT_EQ(o.console, c.console) << c.obj;
        // Checked outside any condition on the status, since the accepted cases report that no VEX
        // file changed.
        EXPECT_EQ(readText(pathText("tmp_d.sh", vex)), old);
    }
}

// Where a turn is told from an edit, in a block of 16 vertices: the turn must
// explain all of them but one in sixteen, and at least three that the work
// coordinates do not. The turn is x,y,z -> x,-z,y; a vertex (x,0,0) stays in
// place under it.
TEST(MeshVex, TurnedOrEditedAtTheEdge) {
    using Coords = std::array<std::int32_t, 3>;
    // Gives 10,30,20 for 10,20,-30. Applied to a point on the x axis it returns the same point, as
    // both other coordinates are 0.
    auto turn = [](const Coords& c) { return Coords{c[0], -c[2], c[1]}; };
    // y is positive and z negative for every k, and the turned y, 30 + 5k, is never the old 20 +
    // 3k. Each of these vertices therefore really moves under the turn and counts as evidence for
    // it.
    auto general = [](int k) { return Coords{10 + k, 20 + 3 * k, -(30 + 5 * k)}; };
    // Fits the turn and the unturned work file equally well, so such a vertex must not count as
    // evidence that the OBJ was turned.
    auto onAxis = [](int k) { return Coords{100 + 10 * k, 0, 0}; };
    // Far from both the work coordinates and their turned places, so a vertex moved this way
    // supports neither reading.
    auto moved = [](int k) { return Coords{500 + k, 600, 700}; };
    // `fixed` vertices on the x axis, then general ones; `turned` of them turned
    // in the OBJ, the rest moved elsewhere.
    struct Edge {
        const char* what;
        // `turned` counts from vertex 0 and so includes the `fixed` ones. With fixed 13 and turned
        // 16 all vertices fit the turn, but just vertices 13, 14 and 15 are displaced by it.
        int fixed, turned;
        bool refused;
    };
    // Pairs on either side of the two limits. One in sixteen of 16 vertices is 1, so 15 fitting
    // vertices are enough and 14 are not. With 13 on the axis, 16 - 13 = 3 vertices speak for the
    // turn and the file is refused; with 14 on it, 2 are too few and it is taken as an edit.
    const std::vector<Edge> cases = {
        {"15 of 16 turned", 0, 15, true},
        {"14 of 16 turned", 0, 14, false},
        {"all turned, 3 of them moved by it", 13, 16, true},
        {"all turned, 2 of them moved by it", 14, 16, false},
    };
    const std::string vex = "VEX_u.sh_1_0_16_30_.TXT";
    const std::string path = pathText("tmp_u.sh", vex);
    for (const Edge& c : cases) {
        std::vector<std::string> work, after;
        std::string obj = "o block_0\n";
        // Counted from the coordinates themselves because the number differs by case: 14 turned
        // and 2 moved give 16, while 14 on the axis and 2 turned give 2.
        std::size_t changed = 0;
        for (int k = 0; k < 16; ++k) {
            Coords w = k < c.fixed ? onAxis(k) : general(k);
            Coords o = k < c.turned ? turn(w) : moved(k);
            changed += o != w;
            // One function writes the numbers for both files, with a comma for the work file and a
            // blank for the OBJ, so the two cannot differ by their formatting.
            auto text = [](const Coords& v, const char* sep) {
                return std::to_string(v[0]) + sep + std::to_string(v[1]) + sep + std::to_string(v[2]);
            };
            work.push_back(text(w, ","));
            after.push_back(text(o, ","));
            obj += "v " + text(o, " ") + "\n";
        }
        Scratch scratch;
        // The FAC file is empty, so no face can renumber or reject anything. The vertices are
        // taken in the OBJ's order and the coordinates alone decide between turn and edit.
        writeWork("u.sh", {{vex, textLines(work)}, {"EDG_u.sh_1_0_16_30_.TXT", ""}, {"FAC_u.sh_1_0_16_30_.TXT", ""}});
        writeText("u.obj", obj);
        Outcome o = runMesh({"vex", "u.sh", "u.obj"});
        if (c.refused) {
            EXPECT_EQ(o.status, Status::failure) << c.what;
            EXPECT_EQ(o.console, "u.obj: block 0 (" + vex + "): the OBJ is rotated against the work files: x,y,z -> "
                                 "x,-z,y; import and export with the same axes (or vex --transformed to take it as it "
                                 "is); nothing written\n") << c.what;
            EXPECT_EQ(readText(path), textLines(work)) << c.what;
        } else {
            EXPECT_EQ(o.status, Status::ok) << c.what;
            EXPECT_EQ(o.console, "rewrote " + path + ": " + std::to_string(changed) +
                                     " of 16 vertices changed\nnow run: vorn b u.sh\n") << c.what;
            // Below the limits the partly turned coordinates are written exactly as the OBJ has
            // them, the turned vertices included.
            EXPECT_EQ(readText(path), textLines(after)) << c.what;
        }
    }
}

// The sample's two objects renamed with a duplicate suffix and swapped in the
// text: with the faces renumbered to follow their vertices the file is the
// sample's; with the faces left as they were they name the other object's
// vertices.
TEST(MeshVex, SuffixedAndSwappedObjects) {
    Scratch scratch;
    writeBytes("house.sh", makeSampleShape());
    ASSERT_EQ(runVorn({"e", "house.sh"}).status, Status::ok);
    ASSERT_EQ(runMesh({"obj", "house.sh"}).status, Status::ok);
    std::string obj = readText("house.sh.obj");
    std::size_t cut = obj.find("o block_1");
    // The walls' part also carries the comment line at the top of the file. In the swapped file
    // that line ends up in the middle, between the two objects.
    std::string walls = replaced(obj.substr(0, cut), "o block_0", "o block_0.001");
    std::string roof = replaced(obj.substr(cut), "o block_1", "o block_1.001");
    // With the roof first its five vertices become the OBJ vertices 1 to 5 and the walls' eight
    // become 6 to 13. The roof's old face numbers, 9 to 13, now fall among the walls' vertices.
    writeText("swapped.obj", roof + walls);
    Outcome o = runMesh({"vex", "house.sh", "swapped.obj"});
    EXPECT_EQ(o.status, Status::failure);
    EXPECT_EQ(o.console, "swapped.obj line 7: f 9 10 13 in object block_1.001 names vertex 9 of object block_0.001; "
                         "nothing written\n");

    // Renumbered: the roof's vertices are 1..5 now, the walls' 6..13.
    auto shift = [](const std::string& text, int by) {
        std::string out;
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find('\n', start);
            std::string line = text.substr(start, end - start + 1);
            start = end + 1;
            // Just the f lines hold vertex numbers to be moved. Object, v and comment lines are
            // copied with their line ends as they are.
            if (line.starts_with("f ")) {
                std::string renumbered = "f";
                std::size_t at = 2;
                // Goes from one run of digits to the next. After the last number no digit is
                // found, `at` becomes npos and the loop ends.
                while (at < line.size() && std::isdigit(static_cast<unsigned char>(line[at]))) {
                    std::size_t next = line.find_first_not_of("0123456789", at);
                    renumbered += ' ';
                    renumbered += std::to_string(std::stoi(line.substr(at, next - at)) + by);
                    at = line.find_first_of("0123456789", next);
                }
                // The numbers are written anew but the end of the line is taken from the original,
                // so CR LF stays CR LF.
                line = renumbered + line.substr(line.find_first_of("\r\n"));
            }
            out += line;
        }
        return out;
    };
    // The roof's 9 to 13 become 1 to 5 with -8, and the walls' 1 to 8 become 6 to 13 with +5.
    // These are the places their v lines now have in the file.
    writeText("renumbered.obj", shift(roof, -8) + shift(walls, 5));
    o = runMesh({"vex", "house.sh", "renumbered.obj"});
    EXPECT_EQ(o.status, Status::ok);
    // The order inside each object is untouched, so block_1.001 standing before block_0.001 must
    // make no difference to the result.
    EXPECT_EQ(o.console, "no VEX file changed\n");
}

// The messages doc/obj.md shows, on the sample: its OBJ edited as a 3D tool
// or a hand would.
std::vector<std::string> objLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        std::string line = text.substr(start, end - start);
        // Drops the carriage return of a CR LF line end, so the line numbers and whole-line
        // comparisons of the test hold with either kind of line end.
        if (line.ends_with('\r')) line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    // Ends lines with a line feed alone, whatever the file had before, and ends the last line as
    // well.
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// Lines [from, to) (counted from 1) with every f line's numbers moved by `by`,
// or with each v line's coordinates put through `fn`.
std::vector<std::string> shifted(std::vector<std::string> lines, std::size_t from, std::size_t to, int by) {
    // `from` and `to` count from 1 and the index from 0, hence the two - 1. With to = 28 the 27
    // lines of the sample are covered to the end, and the second condition stops a larger `to`.
    for (std::size_t i = from - 1; i < to - 1 && i < lines.size(); ++i) {
        if (!lines[i].starts_with("f ")) continue;
        std::string out = "f";
        std::size_t at = 2;
        while (at < lines[i].size()) {
            std::size_t next = lines[i].find(' ', at);
            // The last number of a line has no blank after it. Taking the line's length as its end
            // lets it be read like the others and then ends the loop.
            if (next == std::string::npos) next = lines[i].size();
            out += ' ';
            out += std::to_string(std::stoi(lines[i].substr(at, next - at)) + by);
            at = next + 1;
        }
        lines[i] = out;
    }
    return lines;
}

// Applies a change of coordinates to the v lines and leaves the faces alone, which is what a tool
// exporting with other axes or another scale does. Works on doubles, since a scale of 1/100 gives
// fractions.
template <typename Fn>
std::vector<std::string> mapped(std::vector<std::string> lines, Fn fn) {
    for (std::string& line : lines) {
        if (!line.starts_with("v ")) continue;
        std::array<double, 3> v{};
        std::istringstream in(line.substr(2));
        in >> v[0] >> v[1] >> v[2];
        v = fn(v);
        std::string out = "v";
        for (double c : v) {
            char tmp[32];
            // Without a precision to_chars writes the shortest text that reads back as the same
            // double, so 150 / 100 is written 1.5. The 32 characters are enough for any double in
            // this form.
            auto res = std::to_chars(tmp, tmp + sizeof tmp, c);
            out += ' ';
            out.append(tmp, res.ptr);
        }
        line = out;
    }
    return lines;
}

std::vector<std::string> inserted(std::vector<std::string> lines, std::size_t before,
                                  const std::vector<std::string>& more) {
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(before - 1), more.begin(), more.end());
    return lines;
}

// `line` counts from 1, and the lines after it move up by one. A case that also edits by line
// number makes those edits first, while the numbers still hold.
std::vector<std::string> erased(std::vector<std::string> lines, std::size_t line) {
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(line - 1));
    return lines;
}

// Replaces line `line`, counted from 1. The number of lines stays the same, so several of these
// can be nested in any order.
std::vector<std::string> set(std::vector<std::string> lines, std::size_t line, const std::string& text) {
    lines[line - 1] = text;
    return lines;
}

// Starts from the OBJ that obj itself wrote for the sample, makes one edit per case and expects
// the documented message word for word. Each case must be refused, which is why they can share one
// Scratch and one extraction without being reset.
TEST(MeshVex, ReadmeMessages) {
    Scratch scratch;
    writeBytes("house.sh", makeSampleShape());
    ASSERT_EQ(runVorn({"e", "house.sh"}).status, Status::ok);
    ASSERT_EQ(runMesh({"obj", "house.sh"}).status, Status::ok);
    // Line 2 is o block_0, 3..10 its vertices, 11..16 its quads; line 17 is
    // o block_1, 18..22 its vertices, 23..27 its faces.
    const std::vector<std::string> h = objLines(readText("house.sh.obj"));
    // The cases address lines by number, so a different layout has to stop the test here instead
    // of giving many misleading failures below.
    ASSERT_EQ(h.size(), 27u);
    ASSERT_EQ(h[16], "o block_1");
    const std::string b0 = "edited.obj: block 0 (VEX_house.sh_2_0_8_23_.TXT)";
    std::vector<std::string> walls(h.begin() + 1, h.begin() + 16);
    std::vector<std::string> triangulated(h.begin(), h.begin() + 10);
    // Splits each quad a b c d into a b c and a c d, which keeps the winding. Six quads become the
    // twelve polygons that the message reports.
    for (std::size_t i = 10; i < 16; ++i) {
        std::istringstream in(h[i].substr(2));
        int a = 0, b = 0, c = 0, d = 0;
        in >> a >> b >> c >> d;
        triangulated.push_back("f " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c));
        triangulated.push_back("f " + std::to_string(a) + " " + std::to_string(c) + " " + std::to_string(d));
    }
    // Block 1 is appended unchanged. Splitting added no vertices, so its face numbers still hold.
    triangulated.insert(triangulated.end(), h.begin() + 16, h.end());
    struct Readme {
        std::vector<std::string> obj;
        std::string console;
    };
    const std::vector<Readme> cases = {
        {inserted(h, 28, {"o Cube", "v 1 1 1", "v 1 1 -1", "v 1 -1 1", "v 1 -1 -1", "v -1 1 1", "v -1 1 -1", "v -1 -1 1",
                          "v -1 -1 -1", "f 14 15 17 16"}),
         "edited.obj line 28: object Cube (8 vertices) is no block: delete it or name it block_<j>; nothing written\n"},
        {inserted(shifted(h, 1, 28, 1), 2, {"v 0 0 0"}),
         "edited.obj: 1 vertex before the first object is in no block: delete it or put it in an object block_<j>; "
         "nothing written\n"},
        {erased(shifted(set(set(set(h, 12, "f 5 6 7 4"), 15, "f 3 4 7"), 16, "f 4 1 5"), 17, 28, -1), 10),
         b0 + " has 8 vertices, object block_0 7: vertices were merged or deleted in the 3D tool (no Merge by "
              "Distance); nothing written\n"},
        {inserted(shifted(h, 17, 28, 1), 11, {"v 0 75 0"}),
         b0 + " has 8 vertices, object block_0 9: vertices were added in the 3D tool; nothing written\n"},
        {inserted(inserted(shifted(h, 17, 28, 1), 11, {"v 0 75 0"}), 18, {"f 9 1 2"}),
         b0 + " has 8 vertices and 6 polygons, object block_0 9 and 7: a modifier was applied or the mesh subdivided "
              "(export with Apply Modifiers off); nothing written\n"},
        {inserted(h, 28, shifted(set(walls, 1, "o block_0.001"), 1, 16, 13)),
         b0 + " is in the OBJ more than once, objects block_0, block_0.001: delete the reference copy or leave it out "
              "of the export; nothing written\n"},
        {triangulated,
         b0 + " has 6 polygons, object block_0 12: the polygons were split into triangles (export without "
              "triangulating); nothing written\n"},
        {erased(h, 16),
         b0 + " has 6 polygons, object block_0 5: polygons were added or removed in the 3D tool; nothing written\n"},
        {set(h, 12, "f 5 6 7 1"),
         "edited.obj line 12: block 0 (VEX_house.sh_2_0_8_23_.TXT) face 2 (4,5,6,7) is f 5 6 7 1 in object block_0, "
         "which no renumbering of the vertices matches: faces were changed in the 3D tool; nothing written\n"},
        {set(h, 13, "f 5 6 2 1"),
         "edited.obj line 13: block 0 (VEX_house.sh_2_0_8_23_.TXT) face 3 (0,1,5,4) is f 5 6 2 1 in object block_0: "
         "its winding was reversed in the 3D tool; nothing written\n"},
        {set(h, 23, "f 9 10 8"),
         "edited.obj line 23: f 9 10 8 in object block_1 names vertex 8 of object block_0; nothing written\n"},
        {mapped(h, [](std::array<double, 3> v) { return std::array<double, 3>{v[0], -v[2], v[1]}; }),
         b0 + ": the OBJ is rotated against the work files: x,y,z -> x,-z,y; import and export with the same axes (or "
              "vex --transformed to take it as it is); nothing written\n"},
        {mapped(h, [](std::array<double, 3> v) { return std::array<double, 3>{v[0] / 100, v[1] / 100, v[2] / 100}; }),
         b0 + ": the OBJ is scaled against the work files by 0.01; import and export with scale 1 (or vex "
              "--transformed to take it as it is); nothing written\n"},
        {set(h, 8, "v 40000.2 150 -100"),
         "edited.obj line 8: coordinate 40000.2 out of range -32768..32767 (block 0 vertex 5); nothing written\n"},
    };
    // Read once before the loop. Each later comparison is with this text, so an import that wrote
    // block 0 shows up in the case that caused it.
    const std::string vex0 = readText(pathText("tmp_house.sh", "VEX_house.sh_2_0_8_23_.TXT"));
    for (const Readme& c : cases) {
        writeText("edited.obj", joined(c.obj));
        Outcome o = runMesh({"vex", "house.sh", "edited.obj"});
        // The expected message serves as the label of the case, as these cases carry no
        // description.
        EXPECT_EQ(o.status, Status::failure) << c.console;
        EXPECT_EQ(o.console, c.console);
        EXPECT_EQ(readText(pathText("tmp_house.sh", "VEX_house.sh_2_0_8_23_.TXT")), vex0);
    }
}

// A free-standing octagon and a lone edge. Kept in the OBJ's order, a turn
// or a swap is an edit and is written; reordered, the faces alone allow a
// renumbering for every start of the octagon, and only the coordinates that
// stayed can tell which.
TEST(MeshVex, TurnsAndRenumberings) {
    const std::string vex0 = "VEX_o.sh_2_0_8_30_.TXT", vex1 = "VEX_o.sh_2_1_2_90_.TXT";
    // Eight corners about 100 from the z axis, all at z 5. The block consists of this one polygon,
    // so its shape gives no hint at which corner the list starts.
    const std::string old0 = textLines({"100,0,5", "71,71,5", "0,100,5", "-71,71,5", "-100,0,5", "-71,-71,5", "0,-100,5",
                                        "71,-71,5"});
    // Two vertices joined by one line. A line reads the same from both ends, so its list never
    // tells them apart.
    const std::string old1 = textLines({"10,0,0", "0,10,0"});
    const std::string p0 = pathText("tmp_o.sh", vex0), p1 = pathText("tmp_o.sh", vex1);
    // The octagon has eight vertices, so the edge's ends are the OBJ vertices 9 and 10. This text
    // has to follow an octagon object.
    const std::string edge = "o block_1\nv 10 0 0\nv 0 10 0\nl 9 10\n";
    // Turned by 30 degrees about z; and the same octagon listed as a tool
    // that renumbers it lists it: OBJ vertex j is old vertex 3,0,7,1,6,2,5,4.
    const std::string turned = "o block_0\nv 86.6025 50 5\nv 25.9878 96.9878 5\nv -50 86.6025 5\nv -96.9878 25.9878 5\n"
                               "v -86.6025 -50 5\nv -25.9878 -96.9878 5\nv 50 -86.6025 5\nv 96.9878 -25.9878 5\n"
                               "f 1 2 3 4 5 6 7 8\n";
    // The turned v lines rounded to whole numbers: 86.6025 becomes 87, 25.9878 becomes 26 and
    // 96.9878 becomes 97. No corner lands on its old place, hence 8 of 8 changed.
    const std::string turnedText = textLines({"87,50,5", "26,97,5", "-50,87,5", "-97,26,5", "-87,-50,5", "-26,-97,5",
                                              "50,-87,5", "97,-26,5"});
    // The old order 0 to 7 written with the new numbers. Old vertex 0 is second in the new
    // listing, old 1 is fourth, old 2 is sixth and old 3 is first, giving 2 4 6 1 and so on.
    const std::string renumberedFace = "f 2 4 6 1 8 7 5 3\n";
    // Renumbered and with every corner moved, so no coordinate is left to show where the polygon
    // starts. All eight starts remain possible and the import must refuse instead of picking one.
    const std::string renumberedTurned = "o block_0\nv -96.9878 25.9878 5\nv 86.6025 50 5\nv 96.9878 -25.9878 5\n"
                                         "v 25.9878 96.9878 5\nv 50 -86.6025 5\nv -50 86.6025 5\nv -25.9878 -96.9878 5\n"
                                         "v -86.6025 -50 5\n" + renumberedFace;
    // Seven corners keep their coordinates and old vertex 2 goes from 0,100,5 to 0,140,5. The
    // corners that stayed fix the start of the polygon, so the pull can be told from the
    // reordering.
    const std::string renumberedPulled = "o block_0\nv -71 71 5\nv 100 0 5\nv 71 -71 5\nv 71 71 5\nv 0 -100 5\n"
                                         "v 0 140 5\nv -71 -71 5\nv -100 0 5\n" + renumberedFace;
    const std::string now = "now run: vorn b o.sh\n";
    // The outcome depends on whether the OBJ's own order fits the list. f 8 1 2 3 4 5 6 7 is the
    // same ring begun at another corner, so it fits and the new coordinates are written as an
    // edit. For the lone edge l 10 9 fits as well, since a line has no direction, and its two v
    // lines are taken in their order.
    const std::vector<Case> cases = {
        {"the octagon turned, its order kept", turned + edge, Status::ok,
         "rewrote " + p0 + ": 8 of 8 vertices changed\n" + now, turnedText, old1},
        {"the octagon turned and a corner pulled, its order kept", replaced(turned, "v -50 86.6025 5", "v -50 120 5") + edge,
         Status::ok, "rewrote " + p0 + ": 8 of 8 vertices changed\n" + now,
         textLines({"87,50,5", "26,97,5", "-50,120,5", "-97,26,5", "-87,-50,5", "-26,-97,5", "50,-87,5", "97,-26,5"}),
         old1},
        {"the octagon listed from another corner", "o block_0\nv 71 71 5\nv 0 100 5\nv -71 71 5\nv -100 0 5\n"
         "v -71 -71 5\nv 0 -100 5\nv 71 -71 5\nv 100 0 5\nf 8 1 2 3 4 5 6 7\n" + edge, Status::ok,
         "rewrote " + p0 + ": 8 of 8 vertices changed\n" + now,
         textLines({"71,71,5", "0,100,5", "-71,71,5", "-100,0,5", "-71,-71,5", "0,-100,5", "71,-71,5", "100,0,5"}), old1},
        {"the octagon turned and renumbered", renumberedTurned + edge, Status::failure,
         "o.obj line 10: block 0 (" + vex0 + "): its polygon (face 1) matches in 8 ways after the 3D tool reordered it; "
         "export with the vertex order kept; nothing written\n", old0, old1},
        {"the octagon renumbered, a corner pulled", renumberedPulled + edge, Status::ok,
         "block 0: the vertices were reordered by the 3D tool; matched by the faces\nrewrote " + p0 +
             ": 1 of 8 vertices changed\n" + now,
         textLines({"100,0,5", "71,71,5", "0,140,5", "-71,71,5", "-100,0,5", "-71,-71,5", "0,-100,5", "71,-71,5"}), old1},
        {"the octagon renumbered, a corner pulled and one moved onto its neighbour's place",
         replaced(renumberedPulled, "v 0 -100 5", "v -71 -71 5") + edge, Status::failure,
         "o.obj line 10: block 0 (" + vex0 + "): its polygon (face 1) matches in 8 ways after the 3D tool reordered it; "
         "export with the vertex order kept; nothing written\n", old0, old1},
        {"the octagon renumbered, nothing moved", replaced(renumberedPulled, "v 0 140 5", "v 0 100 5") + edge, Status::ok,
         "block 0: the vertices were reordered by the 3D tool; matched by the faces\nno VEX file changed\n", old0, old1},
        {"the lone edge's ends swapped, its order kept",
         replaced(turned, "f 1 2 3 4 5 6 7 8", "f 1 2 3 4 5 6 7 8") + "o block_1\nv 0 10 0\nv 10 0 0\nl 9 10\n",
         Status::ok, "rewrote " + p0 + ": 8 of 8 vertices changed\nrewrote " + p1 + ": 2 of 2 vertices changed\n" + now,
         turnedText, textLines({"0,10,0", "10,0,0"})},
        {"the lone edge moved and renumbered", renumberedPulled + "o block_1\nv 0 10 0\nv 30 0 0\nl 10 9\n", Status::ok,
         "block 0: the vertices were reordered by the 3D tool; matched by the faces\nrewrote " + p0 +
             ": 1 of 8 vertices changed\nrewrote " + p1 + ": 2 of 2 vertices changed\n" + now,
         textLines({"100,0,5", "71,71,5", "0,140,5", "-71,71,5", "-100,0,5", "-71,-71,5", "0,-100,5", "71,-71,5"}),
         textLines({"0,10,0", "30,0,0"})},
    };
    for (const Case& c : cases) {
        Scratch scratch;
        writeWork("o.sh", {{vex0, old0}, {"EDG_o.sh_2_0_8_30_.TXT", ""},
                           {"FAC_o.sh_2_0_8_30_.TXT", textLines({"0,1,2,3,4,5,6,7"})},
                           {vex1, old1}, {"EDG_o.sh_2_1_2_90_.TXT", ""}, {"FAC_o.sh_2_1_2_90_.TXT", textLines({"0,1"})}});
        writeText("o.obj", c.obj);
        Outcome o = runMesh({"vex", "o.sh", "o.obj"});
        EXPECT_EQ(o.status, c.status) << c.what;
        EXPECT_EQ(o.console, c.console) << c.what;
        // In the refused cases this is the old octagon, so an ambiguous match must leave no partly
        // renumbered file.
        EXPECT_EQ(readText(pathText("tmp_o.sh", vex0)), c.vex0) << c.what;
        EXPECT_EQ(readText(pathText("tmp_o.sh", vex1)), c.vex1) << c.what;
    }
}

// Polygons of many entries, renumbered: found in time linear in their
// length (a quadratic search would take minutes here). One polygon alone, and
// two that share an edge.
TEST(MeshVex, LongPolygonsRenumbered) {
    // The expected console text below contains 60000 written out, so it has to change together
    // with this number.
    const std::size_t n = 60000;
    struct Long {
        const char* what;
        std::vector<std::vector<std::size_t>> faces;  // over vertices 0 .. n - 1
    };
    // The first polygon is 0 to 30000 and the second is 0 followed by 30000 to 59999. Both contain
    // 0 and 30000 next to each other, which is the shared edge, and together they name each
    // vertex.
    std::vector<std::size_t> all(n), first(n / 2 + 1), second;
    std::iota(all.begin(), all.end(), 0);
    std::iota(first.begin(), first.end(), 0);
    second.push_back(0);
    for (std::size_t k = n / 2; k < n; ++k) second.push_back(k);
    const std::vector<Long> cases = {{"one polygon", {all}}, {"two polygons sharing an edge", {first, second}}};
    for (const Long& c : cases) {
        Scratch scratch;
        std::vector<std::string> lines, fac;
        // x runs from -10000 to 9999 and y counts the full rounds, so no two vertices coincide and
        // all stay within -10000..10000. No range warning can then appear in the console text.
        for (std::size_t k = 0; k < n; ++k)
            lines.push_back(std::to_string(static_cast<long>(k % 20000) - 10000) + "," + std::to_string(k / 20000) + ",0");
        // The OBJ lists vertex k at place (k * 7) mod n (7 and n coprime),
        // each polygon starting at its sixth entry, vertex 9 moved.
        std::vector<std::string> v(n);
        // Fills each place of `v` once, because 7 and 60000 have no common factor. Vertex 1 goes
        // to place 7 and the moved vertex 9 to place 63.
        for (std::size_t k = 0; k < n; ++k) {
            std::string xyz = lines[k];
            std::replace(xyz.begin(), xyz.end(), ',', ' ');
            v[k * 7 % n] = "v " + (k == 9 ? std::string("1 2 3") : xyz) + "\n";
        }
        std::string obj = "o block_0\n";
        for (const std::string& line : v) obj += line;
        for (const auto& f : c.faces) {
            std::string list;
            obj += "f";
            for (std::size_t t = 0; t < f.size(); ++t) {
                // The FAC list numbers the vertices of the block from 0 in the old order, starting
                // at the polygon's first entry.
                list += (t ? "," : "") + std::to_string(f[t]);
                // The OBJ number is the vertex's new place counted from 1. In the single polygon
                // the first number is vertex 5, at place 35, written as 36; the index wraps round
                // so that the first five entries come last.
                obj += " " + std::to_string(f[(t + 5) % f.size()] * 7 % n + 1);
            }
            obj += "\n";
            fac.push_back(list);
        }
        // The three work files differ in their prefix alone. The vertex count in the name comes
        // from n and so agrees with the number of lines.
        const std::string tail = "_l.sh_1_0_" + std::to_string(n) + "_30_.TXT", vex = "VEX" + tail;
        writeWork("l.sh", {{vex, textLines(lines)}, {"EDG" + tail, ""}, {"FAC" + tail, textLines(fac)}});
        writeText("l.obj", obj);
        Outcome o = runMesh({"vex", "l.sh", "l.obj"});
        EXPECT_EQ(o.status, Status::ok) << c.what;
        EXPECT_EQ(o.console, "block 0: the vertices were reordered by the 3D tool; matched by the faces\nrewrote " +
                                 pathText("tmp_l.sh", vex) + ": 1 of 60000 vertices changed\nnow run: vorn b l.sh\n")
            << c.what;
        // Changed after the work files were written, so `lines` now holds the expected result:
        // vertex 9 edited, the others back in their old order.
        lines[9] = "1,2,3";
        EXPECT_EQ(readText(pathText("tmp_l.sh", vex)), textLines(lines)) << c.what;
    }
}

// Vertex numbers of every size: a small block, then one of 70,000 vertices
// whose lists and OBJ numbers pass 255 and 65535, so the numbers read before
// each of those points must come back as they were. The order kept, with an
// edit in each block; and two vertices of the last polygon swapped, matched
// by the faces.
TEST(MeshVex, VertexNumbersOfEveryWidth) {
    // The highest number in the block is 69999, beyond 65535, and its OBJ number is 70003 because
    // block 0 takes the first three.
    const std::size_t n = 70000;
    std::vector<std::string> lines;
    for (std::size_t k = 0; k < n; ++k)
        lines.push_back(std::to_string(static_cast<long>(k % 20000) - 10000) + "," + std::to_string(k / 20000) + ",1");
    const std::string vex0 = "VEX_w.sh_2_0_3_30_.TXT", vex1 = "VEX_w.sh_2_1_" + std::to_string(n) + "_60_.TXT";
    const std::string old0 = textLines({"1,2,3", "4,5,6", "7,8,9"}), old1 = textLines(lines);
    const std::string p0 = pathText("tmp_w.sh", vex0), p1 = pathText("tmp_w.sh", vex1);
    // The OBJ's v lines of block 1, vertex k on OBJ line 3 + k from 1.
    auto objOf = [&](std::size_t from, std::size_t to, const std::string& last, const std::string& lastFace) {
        // Block 1's vertex k is OBJ vertex k + 4. So f 4 5 6 is the list 0,1,2 and f 303 304 305
        // is 299,300,301, while the last face is passed in because the swap changes how it is
        // written.
        std::string obj = "o block_0\nv 1 2 3\nv 4 5 6\nv 7 8 9\nf 1 2 3\no block_1\n";
        for (std::size_t k = 0; k < n; ++k) {
            // Exchanges the v lines of two vertices. Equal arguments, as in objOf(0, 0, ...),
            // leave the order alone.
            std::size_t at = k == from ? to : k == to ? from : k;
            // `last` takes the place of the final vertex's coordinates when it is not empty, which
            // makes the one edit in block 1. The test is on the old number `at`, so it would
            // follow the vertex through a swap.
            std::string xyz = at == n - 1 && !last.empty() ? last : lines[at];
            std::replace(xyz.begin(), xyz.end(), ',', ' ');
            obj += "v " + xyz + "\n";
        }
        return obj + "f 4 5 6\nf 303 304 305\n" + lastFace + "\n";
    };
    std::vector<std::string> edited = lines;
    edited[n - 1] = "5,5,5";
    // In the swapped file the places 69997 and 69999 have changed contents, so f 70003 70002 70001
    // is the old triangle in its old direction. Read in the OBJ's own order it would be reversed,
    // so the block must be renumbered, after which no coordinate differs. The edit to block 0 hits
    // its first v line because `replaced` takes the first occurrence.
    const std::vector<Case> cases = {
        {"the order kept, a vertex of each block moved",
         replaced(objOf(0, 0, "5,5,5", "f 70001 70002 70003"), "v 1 2 3", "v 11 12 13"), Status::ok,
         "rewrote " + p0 + ": 1 of 3 vertices changed\nrewrote " + p1 + ": 1 of 70000 vertices changed\n"
         "now run: vorn b w.sh\n", textLines({"11,12,13", "4,5,6", "7,8,9"}), textLines(edited)},
        {"vertices 69997 and 69999 swapped", objOf(n - 3, n - 1, "", "f 70003 70002 70001"), Status::ok,
         "block 1: the vertices were reordered by the 3D tool; matched by the faces\nno VEX file changed\n", old0,
         old1},
    };
    for (const Case& c : cases) {
        Scratch scratch;
        writeWork("w.sh", {{vex0, old0}, {"EDG_w.sh_2_0_3_30_.TXT", ""}, {"FAC_w.sh_2_0_3_30_.TXT", textLines({"0,1,2"})},
                           {vex1, old1}, {"EDG_w.sh_2_1_70000_60_.TXT", ""},
                           {"FAC_w.sh_2_1_70000_60_.TXT", textLines({"0,1,2", "299,300,301", "69997,69998,69999"})}});
        writeText("w.obj", c.obj);
        Outcome o = runMesh({"vex", "w.sh", "w.obj"});
        EXPECT_EQ(o.status, c.status) << c.what;
        EXPECT_EQ(o.console, c.console) << c.what;
        // Block 0 is checked along with the large block, as its small numbers are read before the
        // larger ones and must not be disturbed by them.
        EXPECT_EQ(readText(p0), c.vex0) << c.what;
        EXPECT_EQ(readText(p1), c.vex1) << c.what;
    }
}

} // namespace

} // namespace vorn
