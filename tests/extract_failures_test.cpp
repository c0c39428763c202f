// Failures of the extraction: the shape file, the work directory and the work
// files; and where the work directory lies for names with a directory part.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "support/extract_cases.h"

namespace vorn {

namespace fs = std::filesystem;

namespace {

// Two blocks of three vertices with one triangle each.
std::vector<std::uint8_t> twoBlocks() {
    ShapeBuilder b;
    b.marker().block({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
    b.polygonBackward(0x41, {0, 1, 2}, 1, 17).fill(40, 0x7F);  // out of block 1's look-ahead
    b.block({{-1, -2, -3}, {-4, -5, -6}, {-7, -8, -9}}, 0x1E).polygonBackward(0x41, {3, 4, 5}, 1);
    return b.bytes;
}

// The work files of twoBlocks() in the order they are written.
const char* const kFiles[] = {"VEX_ship.sh_2_0_3_11_.TXT", "EDG_ship.sh_2_0_3_11_.TXT", "FAC_ship.sh_2_0_3_11_.TXT",
                              "VEX_ship.sh_2_1_3_99_.TXT", "EDG_ship.sh_2_1_3_99_.TXT", "FAC_ship.sh_2_1_3_99_.TXT"};

struct Reference {
    std::string console;
    std::map<std::string, std::string> files;
};

// The outcome when nothing fails.
const Reference& reference() {
    static const Reference ref = [] {
        Scratch s;
        Reference r;
        r.console = extractShape(twoBlocks()).console;
        for (const char* name : kFiles) r.files[name] = readText(fs::path("tmp_ship.sh") / name);
        return r;
    }();
    return ref;
}

// Console text up to the slot lines, then the slot lines of the first `blocks` blocks.
std::string consoleUntil(int blocks) {
    const std::string& all = reference().console;
    std::string text = all.substr(0, all.find("====:"));
    for (int j = 0; j < blocks; ++j) {
        std::string slots = slotLines(all);
        std::size_t from = slots.find("====:" + std::to_string(j) + ",0:");
        std::size_t to = slots.find("====:" + std::to_string(j + 1) + ",0:");
        text += slots.substr(from, to == std::string::npos ? std::string::npos : to - from);
    }
    return text;
}

TEST(ExtractFailures, TheReferenceRunIsComplete) {
    EXPECT_EQ(reference().files.at(kFiles[0]), workText("1,2,3\n4,5,6\n7,8,9\n"));
    EXPECT_EQ(reference().files.at(kFiles[2]), workText("0,1,2\n"));
    EXPECT_EQ(reference().files.at(kFiles[3]), workText("-1,-2,-3\n-4,-5,-6\n-7,-8,-9\n"));
    EXPECT_EQ(reference().files.at(kFiles[4]), workText("0,1\n1,2\n2,0\n"));
    EXPECT_EQ(consoleUntil(2), reference().console);
}

TEST(ExtractFailures, TheShapeFileCannotBeOpened) {
    struct Case {
        std::string name;
        std::string console;
    };
    const Case cases[] = {
        {"missing.sh", "sh File, (missing.sh) open error !\n"},
        {"models", "sh File, (models) open error !\n"},  // a directory
        {"models/", "sh File, (models/) open error !\n"},
        {"models/missing.sh", "sh File, (models/missing.sh) open error !\n"},
        {"ship.sh/x.sh", "sh File, (ship.sh/x.sh) open error !\n"},  // through a regular file
        {"", "sh File, () open error !\n"},
    };
    for (const Case& c : cases) {
        for (const char* op : {"e", "o"}) {
            Scratch s;
            fs::create_directory("models");
            writeBytes("ship.sh", twoBlocks());
            Outcome o = runVorn({op, c.name});
            EXPECT_EQ(o.console, c.console) << c.name;
            EXPECT_EQ(o.status, Status::failure) << c.name;
            EXPECT_FALSE(fs::exists("tmp_models")) << c.name;
            EXPECT_FALSE(fs::exists("models/tmp_missing.sh")) << c.name;
            EXPECT_FALSE(fs::exists("tmp_missing.sh")) << c.name;
        }
    }
}

#ifndef _WIN32
TEST(ExtractFailures, ANamedPipeIsNotOpenedForReading) {
    // No writer will come: the extraction must not wait for one.
    Scratch s;
    ASSERT_EQ(::mkfifo("pipe.sh", 0644), 0);
    Outcome o = runVorn({"e", "pipe.sh"});
    EXPECT_EQ(o.console, "sh File, (pipe.sh) open error !\n");
    EXPECT_EQ(o.status, Status::failure);
    EXPECT_FALSE(fs::exists("tmp_pipe.sh"));
}
#endif

TEST(ExtractFailures, TheWorkDirectoryLiesBesideTheShapeFile) {
    Scratch s;
    fs::create_directories("models/old");
    writeBytes("models/old/ship.sh", twoBlocks());
    for (const std::string& name : {std::string("models/old/ship.sh"), std::string("./models/old/ship.sh"),
                                    (s.dir / "models/old/ship.sh").string()}) {
        fs::remove_all("models/old/tmp_ship.sh");
        Outcome o = runVorn({"e", name});
        EXPECT_EQ(o.status, Status::ok) << name;
        EXPECT_EQ(o.console, reference().console) << name;
        for (const char* file : kFiles)
            EXPECT_EQ(readText(fs::path("models/old/tmp_ship.sh") / file), reference().files.at(file)) << name;
    }
    EXPECT_FALSE(fs::exists("tmp_models"));
    EXPECT_FALSE(fs::exists("tmp_ship.sh"));
}

TEST(ExtractFailures, LongNamesHaveNoLimit) {
    Scratch s;
#ifdef _WIN32
    // Windows makes no directory whose whole path passes 247 characters (no
    // "\\?\" prefix is used): the work set is made as ".vorn-new.tmp_" and
    // the name, in the scratch directory.
    const std::size_t room = 247 - fs::absolute(".vorn-new.tmp_.sh").string().size();
    const std::string name(room < 200 ? room : 200, 'a');
#else
    const std::string name(200, 'a');
#endif
    writeBytes(name + ".sh", twoBlocks());
    Outcome o = runVorn({"e", name + ".sh"});
    EXPECT_EQ(o.status, Status::ok);
    EXPECT_EQ(readText("tmp_" + name + ".sh/VEX_" + name + ".sh_2_0_3_11_.TXT"), reference().files.at(kFiles[0]));
}

TEST(ExtractFailures, AWorkDirectoryThatCannotBeMade) {
    for (const std::string& dir : {std::string(""), std::string("models/")}) {
        Scratch s;
        fs::create_directory("models");
        writeBytes(dir + "ship.sh", twoBlocks());
        writeText(dir + "tmp_ship.sh", "a regular file\n");
        Outcome o = runVorn({"e", dir + "ship.sh"});
        EXPECT_EQ(o.console, consoleUntil(0) + "tmp vertex files create error!\n") << dir;
        EXPECT_EQ(o.status, Status::failure) << dir;
        EXPECT_EQ(readText(dir + "tmp_ship.sh"), "a regular file\n");
    }
}

// A shape without a block has no work file to write: a file in the work
// directory's place fails nothing.
TEST(ExtractFailures, NoBlockNeedsNoWorkDirectory) {
    Scratch s;
    ShapeBuilder b;
    b.marker().fill(20, 0x01);
    writeBytes("ship.sh", b.bytes);
    writeText("tmp_ship.sh", "a regular file\n");
    Outcome o = runVorn({"e", "ship.sh"});
    EXPECT_EQ(o.status, Status::ok);
    EXPECT_EQ(o.console, "");
    EXPECT_EQ(readText("tmp_ship.sh"), "a regular file\n");
}

// No temporary file is left in the work directory, and no set being made beside it.
void expectNoTemporaryFile() {
    for (const fs::directory_entry& e : fs::directory_iterator("tmp_ship.sh"))
        EXPECT_FALSE(e.path().filename().string().starts_with(".vorn-")) << e.path();
    for (const fs::directory_entry& e : fs::directory_iterator("."))
        EXPECT_FALSE(e.path().filename().string().starts_with(".vorn-new.")) << e.path();
}

// The work file kFiles[failing] cannot be put in place: `block` puts
// something in its way. The files are written as one set, so the work
// directory afterwards holds what it held before, and only that. A directory
// in its place fails it before its text and its slot lines.
void expectStopAt(std::size_t failing, const std::function<void(const fs::path&)>& block) {
    Scratch s;
    writeBytes("ship.sh", twoBlocks());
    fs::create_directory("tmp_ship.sh");
    writeText("tmp_ship.sh/notes.txt", "mine\n");
    block(fs::path("tmp_ship.sh") / kFiles[failing]);
    Outcome o = runVorn({"e", "ship.sh"});
    bool vex = std::string(kFiles[failing]).starts_with("VEX");
    int slotBlocks = static_cast<int>((failing + 1) / 3);  // blocks whose EDG file was begun
    EXPECT_EQ(o.console, consoleUntil(slotBlocks) +
                             (vex ? "tmp vertex files create error!\n" : "tmp edges files create error!\n"))
        << kFiles[failing];
    EXPECT_EQ(o.status, Status::failure) << kFiles[failing];
    for (std::size_t k = 0; k < std::size(kFiles); ++k) {
        if (k == failing) continue;
        EXPECT_FALSE(fs::exists(fs::path("tmp_ship.sh") / kFiles[k])) << kFiles[k];
    }
    EXPECT_TRUE(fs::exists(fs::path("tmp_ship.sh") / kFiles[failing]));
    EXPECT_EQ(readText("tmp_ship.sh/notes.txt"), "mine\n");
    expectNoTemporaryFile();
    EXPECT_FALSE(fs::exists("tmp_ship.sh.kept"));
}

TEST(ExtractFailures, ADirectoryInAWorkFilesPlace) {
    // A directory is not replaced: the work file fails, the directory stays,
    // and no other file changes.
    for (std::size_t failing = 0; failing < std::size(kFiles); ++failing)
        expectStopAt(failing, [](const fs::path& path) { fs::create_directories(path / "inside"); });
}

#ifndef _WIN32
TEST(ExtractFailures, ALinkInAWorkFilesPlaceIsReplacedNotFollowed) {
    // Links to a device, to the shape file itself and to a missing file: each
    // link is replaced by the work file, and what it names keeps every byte.
    for (std::size_t at = 0; at < std::size(kFiles); ++at) {
        Scratch s;
        writeBytes("ship.sh", twoBlocks());
        writeText("other.txt", "other\n");
        fs::create_directory("tmp_ship.sh");
        const std::string targets[] = {"/dev/full", "../ship.sh", "../other.txt", "../missing.txt"};
        const std::string& target = targets[at % std::size(targets)];
        fs::create_symlink(target, fs::path("tmp_ship.sh") / kFiles[at]);
        Outcome o = runVorn({"e", "ship.sh"});
        EXPECT_EQ(o.status, Status::ok) << kFiles[at] << " -> " << target;
        EXPECT_EQ(o.console, reference().console);
        for (const char* file : kFiles) {
            EXPECT_FALSE(fs::is_symlink(fs::path("tmp_ship.sh") / file)) << file;
            EXPECT_EQ(readText(fs::path("tmp_ship.sh") / file), reference().files.at(file)) << file;
        }
        EXPECT_EQ(readBytes("ship.sh"), twoBlocks());
        EXPECT_EQ(readText("other.txt"), "other\n");
        EXPECT_FALSE(fs::exists("missing.txt"));
        expectNoTemporaryFile();
    }
}
#endif

} // namespace

} // namespace vorn
