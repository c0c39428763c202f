// The command line, and the work directories vorn-mesh refuses to read.
#include <gtest/gtest.h>

#include <filesystem>

#include "mesh/mesh_support.h"
#include "version.h"

namespace vorn {

namespace {

// Checks how vorn-mesh reads its arguments and which input it turns down, by comparing the status
// and the console text that runMesh returns with the exact text expected. Files are named relative
// to the current directory, so a test sets up its Scratch first, then writes its input, then runs
// the command. Wrong arguments end in Status::usage, while a missing file, a broken work directory
// or a blocked output ends in Status::failure with a message naming the file or directory. The
// usage text is compared whole, so a change to the wording or the blanks of the help must be made
// here too.
const std::string kUsage =
    "Usage: vorn-mesh view <*.sh>             write <*.sh>.html, the blocks drawn\n"
    "       vorn-mesh obj <*.sh>              write <*.sh>.obj, the blocks as Wavefront OBJ\n"
    "       vorn-mesh vex [--transformed] <*.sh> <file.obj>\n"
    "                                         put the OBJ's coordinates into the VEX files;\n"
    "                                         --transformed: the OBJ is rotated or scaled on purpose\n"
    "       vorn-mesh diff <old.sh> <new.sh>  write <new.sh>.diff.html, what moved between them\n"
    "       vorn-mesh diff <*.sh>             write <*.sh>.diff.html, what vorn b <*.sh> would change\n"
    "       vorn-mesh json [--compact | --fingerprints | --extract] <*.sh>\n"
    "                                         print the blocks as JSON, for scripts;\n"
    "                                         --compact: the lists packed, for the add-on;\n"
    "                                         --fingerprints: the fingerprints alone;\n"
    "                                         --extract: run vorn e <*.sh> first, print --compact\n"
    "       vorn-mesh apply [--fingerprints] <*.sh> <edits.json>\n"
    "                                         put the edited vertices into the VEX files and the\n"
    "                                         shape file; --fingerprints: then print json --fingerprints\n"
    "                                         with the vertices written\n"
    "       vorn-mesh -h | --help | --version print this text, or the version\n"
    "The work directory is the one vorn e <*.sh> wrote.\n";

// Two kinds of refusal share one status. A known command with the wrong number of arguments, an
// empty name or clashing options gets the usage alone; a command or option that is not known gets
// a line naming it first.
TEST(MeshCli, WrongArgumentsPrintTheUsage) {
    struct Case {
        std::vector<std::string> args;
        // Holds its own newline, because the expected console is this text and kUsage joined with
        // nothing between them.
        std::string first;  // the line before the usage, if any
    };
    // The options of json exclude one another and may not be repeated, and an option is known only
    // to its own command: --compact after view is as unknown as --frob. Commands match by case, so
    // View is refused. Control bytes of an argument are echoed as \xHH, so ESC comes out as the
    // four characters \x1B and cannot act on the terminal. The last case splits its literal after
    // \x9B because a hex escape takes in all the hex digits that follow, and the 2 of "2J" would
    // become part of it.
    const std::vector<Case> cases = {
        {{}, ""}, {{"view"}, ""}, {{"obj"}, ""}, {{"vex", "a.sh"}, ""}, {{"view", "a.sh", "b"}, ""},
        {{"obj", "a.sh", "b.obj"}, ""}, {{"vex", "a.sh", "b.obj", "c"}, ""}, {{"view", ""}, ""}, {{""}, ""},
        {{"--version", "a.sh"}, ""}, {{"vex", "--transformed", "a.sh"}, ""},
        {{"diff"}, ""}, {{"diff", ""}, ""}, {{"diff", "a.sh", "b.sh", "c.sh"}, ""}, {{"diff", "", "b.sh"}, ""},
        {{"diff", "a.sh", ""}, ""}, {{"json"}, ""}, {{"json", ""}, ""}, {{"json", "a.sh", "b"}, ""},
        {{"json", "--compact"}, ""}, {{"json", "--compact", ""}, ""}, {{"json", "--compact", "--compact", "a.sh"}, ""},
        {{"vex", "--transformed", "a.sh", "b.obj", "--transformed"}, ""},
        {{"json", "--fingerprints", "--compact", "a.sh"}, ""}, {{"json", "--fingerprints"}, ""},
        {{"json", "--extract", "--compact", "a.sh"}, ""},
        {{"apply", "a.sh"}, ""}, {{"apply", "", "e.json"}, ""}, {{"apply", "a.sh", ""}, ""},
        {{"apply", "a.sh", "e.json", "c"}, ""},
        {{"frob"}, "unknown command frob\n"}, {{"e", "a.sh"}, "unknown command e\n"},
        {{"View", "a.sh"}, "unknown command View\n"}, {{"--Version"}, "unknown command --Version\n"},
        {{"help"}, "unknown command help\n"}, {{"-x", "a.sh"}, "unknown command -x\n"},
        {{"obj", "--transformed", "a.sh"}, "unknown option --transformed\n"},
        {{"view", "a.sh", "--frob"}, "unknown option --frob\n"},
        {{"vex", "a.sh", "b.obj", "--version"}, "unknown option --version\n"},
        {{"view", "--compact", "a.sh"}, "unknown option --compact\n"},
        {{"json", "a.sh", "--transformed"}, "unknown option --transformed\n"},
        {{"\x1b[2Jfrob\n"}, "unknown command \\x1B[2Jfrob\\x0A\n"},
        {{"view", "a.sh", "--\x1b]0;x\x07"}, "unknown option --\\x1B]0;x\\x07\n"},
        // The C1 controls too, in UTF-8 or as single bytes; a UTF-8 letter stays.
        {{"\xC2\x9B" "2J\x9B" "2J\xC3\xBC"}, "unknown command \\xC2\\x9B2J\\x9B2J\xC3\xBC\n"},
    };
    for (const Case& c : cases) {
        // Built anew for each case, so that the check for an empty directory below speaks of this
        // command line alone.
        Scratch scratch;
        Outcome o = runMesh(c.args);
        EXPECT_EQ(o.status, Status::usage) << c.first;
        EXPECT_EQ(o.console, c.first + kUsage);
        // The arguments are refused before anything is created: no page, OBJ or work directory is
        // left behind.
        EXPECT_TRUE(std::filesystem::is_empty("."));
    }
}

// -h and --help, anywhere before "--", and --version alone, print to the
// console and succeed; neither looks at any file.
TEST(MeshCli, HelpAndVersion) {
    Scratch scratch;
    // Several of these would fail without the help option: "view" lacks its file, "frob" is no
    // command, and a.sh and b.obj do not exist. Help has to win over all of those checks.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--help"}, {"-h"}, {"--help", "a.sh"}, {"view", "-h"}, {"vex", "a.sh", "b.obj", "--help"}, {"frob", "-h"}}) {
        Outcome help = runMesh(args);
        EXPECT_EQ(help.status, Status::ok) << args.size();
        // The same text as after wrong arguments; only the status tells the two apart.
        EXPECT_EQ(help.console, kUsage);
    }
    Outcome version = runMesh({"--version"});
    EXPECT_EQ(version.status, Status::ok);
    // Built from kVornVersion, so a new version number needs no change here.
    EXPECT_EQ(version.console, "vorn-mesh " + std::string(kVornVersion) + "\n");
    EXPECT_TRUE(std::filesystem::is_empty("."));
}

// An option may stand anywhere after the command; after "--" a name that
// starts with "--" is a file's.
TEST(MeshCli, OptionsAnywhereAfterTheCommand) {
    Scratch scratch;
    // The shape file has to exist, or the message would be "no such file" and not the one about
    // the work directory.
    writeText("s.sh", "shape");
    // No work directory is written, so the runs are meant to fail. What counts is how far they
    // get: an option taken for a file name, or refused, would print the usage instead of the
    // message below.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"vex", "--transformed", "s.sh", "s.obj"}, {"vex", "s.sh", "--transformed", "s.obj"},
             {"vex", "s.sh", "s.obj", "--transformed"}, {"json", "s.sh", "--compact"}, {"json", "s.sh", "--fingerprints"}}) {
        Outcome o = runMesh(args);
        EXPECT_EQ(o.status, Status::failure);
        EXPECT_EQ(o.console, "tmp_s.sh: no work directory (run vorn e s.sh first)\n");
    }
    // Without the "--" before it, --s.sh would be refused as an unknown option. The message naming
    // it as a file shows that it was taken as one.
    Outcome o = runMesh({"view", "--", "--s.sh"});
    EXPECT_EQ(o.console, "--s.sh: no such file\n");
}

// Work directories that are not one complete extraction: each message names
// the file and nothing is written.
TEST(MeshCli, RefusedWorkSets) {
    const std::string dir = "tmp_s.sh";
    // The numbers in a name are the count of blocks, the block, its count of vertices and the byte
    // where it starts. VEX_s.sh_2_0_2_30_.TXT is block 0 of 2, with 2 vertices, at byte 30. The
    // checks hold the files against these numbers.
    const std::string vex0 = "VEX_s.sh_2_0_2_30_.TXT", vex1 = "VEX_s.sh_2_1_1_60_.TXT";
    const std::string edg0 = "EDG_s.sh_2_0_2_30_.TXT", edg1 = "EDG_s.sh_2_1_1_60_.TXT";
    const std::string fac0 = "FAC_s.sh_2_0_2_30_.TXT", fac1 = "FAC_s.sh_2_1_1_60_.TXT";
    const std::string two = textLines({"1,2,3", "4,5,6"}), one = textLines({"7,8,9"});
    // Ends the messages about the set of VEX files as a whole, where a new extraction is the
    // remedy. Messages about one file's text do not carry it.
    const std::string again = "; run vorn e s.sh again: it keeps the earlier files aside\n";
    struct Case {
        // File name and content of each work file; a file left out of the list is missing from the
        // directory.
        std::vector<std::pair<std::string, std::string>> files;
        std::string console;
    };
    const std::vector<Case> cases = {
        {{{vex0, two}, {edg0, ""}, {fac0, ""}, {"VEX_s.sh_3_1_1_60_.TXT", one}},
         dir + ": VEX files of more than one extraction" + again},
        {{{vex0, two}, {edg0, ""}, {fac0, ""}, {vex1, one}, {edg1, ""}, {fac1, ""}, {"VEX_s.sh_2_5_1_90_.TXT", one}},
         dir + ": VEX files of more than one extraction" + again},
        // Listed first, in byte order: the count 12 before the count 2.
        {{{vex0, two}, {edg0, ""}, {fac0, ""}, {vex1, one}, {edg1, ""}, {fac1, ""}, {"VEX_s.sh_12_1_1_60_.TXT", one}},
         dir + ": VEX files of more than one extraction" + again},
        {{{vex0, two}, {edg0, ""}, {fac0, ""}, {"VEX_s.sh_2_0_2_90_.TXT", two}, {vex1, one}},
         dir + ": block 0 has 2 VEX files" + again},
        {{{vex1, one}, {edg1, ""}, {fac1, ""}}, dir + ": the VEX file of block 0 is missing" + again},
        {{{vex0, two}, {edg0, ""}, {vex1, one}, {edg1, ""}, {fac1, ""}}, pathText(dir, fac0) + ": cannot be opened\n"},
        {{{vex0, textLines({"1,2,3"})}, {edg0, ""}, {fac0, ""}, {vex1, one}, {edg1, ""}, {fac1, ""}},
         pathText(dir, vex0) + ": 1 lines for 2 vertices (a line was deleted or added); nothing written\n"},
        {{{vex0, textLines({"1,2,3", ""})}, {edg0, ""}, {fac0, ""}, {vex1, one}, {edg1, ""}, {fac1, ""}},
         pathText(dir, vex0) +
             " line 2: empty: vorn b keeps this vertex's bytes, which vorn-mesh does not read; write its x,y,z\n"},
        {{{vex0, textLines({"1,2,3", "4,5,6", "7,8,9"})}, {edg0, ""}, {fac0, ""}, {vex1, one}, {edg1, ""}, {fac1, ""}},
         pathText(dir, vex0) + ": 3 lines for 2 vertices (a line was deleted or added); nothing written\n"},
        {{{vex0, textLines({"1,2,3", "4,x,6", "7,8,9"})}, {edg0, ""}, {fac0, ""}, {vex1, one}, {edg1, ""}, {fac1, ""}},
         pathText(dir, vex0) + ": 3 lines for 2 vertices (a line was deleted or added); nothing written\n"},
        {{{vex0, textLines({"1,2,3", "4,5,40000"})}, {edg0, ""}, {fac0, ""}, {vex1, one}, {edg1, ""}, {fac1, ""}},
         pathText(dir, vex0) + " line 2: coordinate 40000 out of range -32768..32767\n"},
        {{{vex0, textLines({"1,2,3", "4,x,6"})}, {edg0, ""}, {fac0, ""}, {vex1, one}, {edg1, ""}, {fac1, ""}},
         pathText(dir, vex0) + " line 2: not three whole numbers x,y,z: 4,x,6; nothing written\n"},
        {{{vex0, textLines({"1,2,3", "4,5,99999999999"})}, {edg0, ""}, {fac0, ""}, {vex1, one}, {edg1, ""}, {fac1, ""}},
         pathText(dir, vex0) + " line 2: coordinate 99999999999 out of range -32768..32767\n"},
        {{{vex0, "1,2,3\r4,5,6\r"}, {edg0, ""}, {fac0, ""}, {vex1, one}, {edg1, ""}, {fac1, ""}},
         pathText(dir, vex0) + ": line ends are CR alone, read as one line\n" + pathText(dir, vex0) +
             ": 1 lines for 2 vertices (a line was deleted or added); nothing written\n"},
        {{{vex0, std::string("1,2,3\n\0,5,6\n", 12)}, {edg0, ""}, {fac0, ""}, {vex1, one}, {edg1, ""}, {fac1, ""}},
         pathText(dir, vex0) + ": not a text file\n"},
        {{{vex0, two}, {edg0, textLines({"0,1,2"})}, {fac0, ""}, {vex1, one}, {edg1, ""}, {fac1, ""}},
         pathText(dir, edg0) + " line 1: not an edge a,b\n"},
        {{{vex0, two}, {edg0, ""}, {fac0, textLines({"0,1", "1;0"})}, {vex1, one}, {edg1, ""}, {fac1, ""}},
         pathText(dir, fac0) + " line 2: not a list of vertex numbers\n"},
        {{{vex0, two}, {edg0, ""}, {fac0, textLines({"99999999999999999999"})}, {vex1, one}, {edg1, ""}, {fac1, ""}},
         pathText(dir, fac0) + " line 1: not a list of vertex numbers\n"},
        {{{vex0, two}, {edg0, ""}, {fac0, textLines({"0,1", "1,+-0"})}, {vex1, one}, {edg1, ""}, {fac1, ""}},
         pathText(dir, fac0) + " line 2: not a list of vertex numbers\n"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Both commands must refuse a work directory with the same words, so one expected text
        // serves the two.
        for (const char* command : {"view", "obj"}) {
            Scratch scratch;
            writeWork("s.sh", cases[i].files);
            Outcome o = runMesh({command, "s.sh"});
            EXPECT_EQ(o.status, Status::failure) << i << command;
            EXPECT_EQ(o.console, cases[i].console) << i << command;
            // The output is the shape file's name with .html for view and .obj for obj, told apart
            // by the command's first letter.
            EXPECT_FALSE(std::filesystem::exists(std::string("s.sh.") + (command[0] == 'v' ? "html" : "obj")));
        }
    }
}

TEST(MeshCli, NoWorkDirectory) {
    Scratch scratch;
    // Tells this case from NoShapeFile: the shape file is there, so the advice to run vorn e on it
    // makes sense.
    writeText("s.sh", "shape");
    for (const char* command : {"view", "obj"}) {
        Outcome o = runMesh({command, "s.sh"});
        EXPECT_EQ(o.status, Status::failure);
        EXPECT_EQ(o.console, "tmp_s.sh: no work directory (run vorn e s.sh first)\n");
    }
    // s.obj does not exist either, so the message also shows that the work directory is checked
    // before the OBJ is opened.
    Outcome o = runMesh({"vex", "s.sh", "s.obj"});
    EXPECT_EQ(o.console, "tmp_s.sh: no work directory (run vorn e s.sh first)\n");
}

// No work directory and no shape file: the shape file's name is what is wrong.
TEST(MeshCli, NoShapeFile) {
    Scratch scratch;
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"view", "nothere.sh"}, {"obj", "nothere.sh"}, {"vex", "nothere.sh", "a.obj"}}) {
        Outcome o = runMesh(args);
        EXPECT_EQ(o.status, Status::failure) << args[0];
        EXPECT_EQ(o.console, "nothere.sh: no such file\n") << args[0];
    }
    // json words the failure in its own way and does not share the "no such file" of view, obj and
    // vex.
    EXPECT_EQ(runMesh({"json", "nothere.sh"}).console, "nothere.sh: cannot be opened\n");
    // diff reports a missing shape file in a third wording, with one argument or two. In the
    // second case b.sh is missing as well, and the old file is the one named.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"diff", "nothere.sh"}, {"diff", "nothere.sh", "b.sh"}}) {
        Outcome o = runMesh(args);
        EXPECT_EQ(o.status, Status::failure);
        EXPECT_EQ(o.console, "sh File, (nothere.sh) open error !\n");
    }
    EXPECT_TRUE(std::filesystem::is_empty("."));
}

// An output that cannot be written is a failure naming it.
TEST(MeshCli, OutputCannotBeWritten) {
    Scratch scratch;
    // A complete extraction of one block with one vertex, so the reading succeeds and the output
    // is the only thing left that can fail.
    writeWork("s.sh", {{"VEX_s.sh_1_0_1_30_.TXT", textLines({"1,2,3"})},
                       {"EDG_s.sh_1_0_1_30_.TXT", ""},
                       {"FAC_s.sh_1_0_1_30_.TXT", ""}});
    // A directory that already has the output's name makes opening it for writing fail. Unlike a
    // read-only flag, this also holds for a user whose rights override permissions.
    std::filesystem::create_directory("s.sh.obj");
    Outcome o = runMesh({"obj", "s.sh"});
    EXPECT_EQ(o.status, Status::failure);
    EXPECT_EQ(o.console, "s.sh.obj: cannot be written\n");
}

} // namespace

} // namespace vorn
