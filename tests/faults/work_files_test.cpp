// The work files and vorn-mesh's outputs against what may stand in their
// place: links (also ones planted by another user), FIFOs, directories; a
// file-size limit in the middle of a VEX file; a rebuild racing extractions;
// closed standard descriptors. Every test also checks that no byte of any
// file outside the work directory changed.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "child.h"
#include "support/scratch.h"
#include "support/shape_builder.h"

namespace vorn {

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;
using Files = std::map<std::string, std::string>;

// house.sh: block 0 of three vertices with a triangle, block 1 of `vertices`
// vertices (1234,-567,89: a line of 13 bytes, so a cut falls inside a number)
// with a quad.
ShapeBuilder houseBuilder(int vertices) {
    ShapeBuilder b;
    b.marker();
    b.block({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}).opcode(0xF6).polygonBackward(0x41, {0, 1, 2}, 1).fill(40, 0x7F);
    b.block(std::vector<Vertex>(static_cast<std::size_t>(vertices), Vertex{1234, -567, 89}), 0x1E);
    b.polygonBackward(0x41, {3, 4, 5, 6}, 1).opcode(0xE0);
    return b;
}
Bytes house(int vertices = 5) { return houseBuilder(vertices).bytes; }

// The position of block 1's first vertex.
std::size_t block1Start(int vertices) { return houseBuilder(vertices).headers[1] + 7; }

// The work files of house(): names and texts of a normal run, in the order
// they are written.
struct Normal {
    std::string console;
    std::vector<std::string> order;
    Files work;
};

Normal normalRun(const Bytes& shape) {
    Scratch s;
    writeBytes("house.sh", shape);
    Normal n;
    ChildResult r = runChild({"e", "house.sh"});
    EXPECT_EQ(r.exitCode, 0);
    n.console = r.console;
    n.work = filesUnder("tmp_house.sh");
    for (const char* kind : {"VEX_", "EDG_", "FAC_"})
        for (int j = 0; j < 2; ++j)
            for (const auto& [name, text] : n.work)
                if (name.starts_with(kind) && name.find("_2_" + std::to_string(j) + "_") != std::string::npos)
                    n.order.push_back(name);
    // Written block by block: VEX, EDG, FAC of block 0, then of block 1.
    std::vector<std::string> byBlock = {n.order[0], n.order[2], n.order[4], n.order[1], n.order[3], n.order[5]};
    n.order = byBlock;
    return n;
}

bool hasTemporaryFile(const fs::path& dir) {
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename().string().starts_with(".vorn-")) return true;
    return false;
}

// The console text of a normal run up to the first slot line of block j.
std::string consoleBefore(const std::string& console, int j) {
    std::size_t at = console.find("====:" + std::to_string(j) + ",0:");
    return at == std::string::npos ? console : console.substr(0, at);
}

// What stands in a work file's place before `vorn e house.sh`.
struct InTheWay {
    const char* what;
    void (*make)(const std::string& path);
    bool replaced;  // replaced by the work file; otherwise refused with the kind's message
};

TEST(WorkFiles, WhatStandsInAWorkFilesPlace) {
    const InTheWay cases[] = {
        {"a link to the shape file", [](const std::string& p) { fs::create_symlink("../house.sh", p); }, true},
        {"a link to a file outside", [](const std::string& p) { fs::create_symlink("../notes.txt", p); }, true},
        {"a link to /dev/full", [](const std::string& p) { fs::create_symlink("/dev/full", p); }, true},
        {"a link to nothing", [](const std::string& p) { fs::create_symlink("../made.txt", p); }, true},
        {"a FIFO", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }, true},
        {"a directory", [](const std::string& p) { fs::create_directories(p + "/inside"); }, false},
    };
    const Normal normal = normalRun(house());
    // The names the attacker below plants.
    ASSERT_EQ(normal.order[3], "VEX_house.sh_2_1_5_100_.TXT");
    for (const InTheWay& c : cases) {
        for (std::size_t at = 0; at < normal.order.size(); ++at) {
            SCOPED_TRACE(std::string(c.what) + " as " + normal.order[at]);
            Scratch s;
            writeBytes("house.sh", house());
            writeText("notes.txt", "notes\n");
            fs::create_directory("tmp_house.sh");
            c.make("tmp_house.sh/" + normal.order[at]);
            const Files outside = outsideWork(".");

            ChildFault fault;
            fault.timeoutSeconds = 20;  // a FIFO opened for writing would wait for a reader
            ChildResult r = runChild({"e", "house.sh"}, fault);
            EXPECT_EQ(r.signal, 0);
            EXPECT_TRUE(outsideWork(".") == outside);
            EXPECT_FALSE(hasTemporaryFile("tmp_house.sh"));
            Files work = filesUnder("tmp_house.sh");
            if (c.replaced) {
                EXPECT_EQ(r.exitCode, 0);
                EXPECT_EQ(r.console, normal.console);
                EXPECT_TRUE(work == normal.work);
                EXPECT_FALSE(fs::is_symlink("tmp_house.sh/" + normal.order[at]));
                continue;
            }
            // Refused before its text: block j's slot lines come with its EDG text.
            bool vex = normal.order[at].starts_with("VEX");
            bool fac = normal.order[at].starts_with("FAC");
            int block = static_cast<int>(at / 3);
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_EQ(r.console, consoleBefore(normal.console, fac ? block + 1 : block) +
                                     (vex ? "tmp vertex files create error!\n" : "tmp edges files create error!\n"));
            // The files are one set: none of them took its place.
            EXPECT_TRUE(work.empty());
            EXPECT_TRUE(fs::is_directory("tmp_house.sh/" + normal.order[at] + "/inside"));
        }
    }
}

// The attacker's steps, run as nobody in a directory everyone may write to
// (sticky, like /tmp): a work directory of theirs with links to a file only
// root may read, a work directory that is a link to a directory of theirs,
// and links in place of vorn-mesh's outputs.
bool plantWorkDirectory() {
    return ::mkdir("tmp_house.sh", 0777) == 0 &&
           ::symlink("../root-only.conf", "tmp_house.sh/VEX_house.sh_2_0_3_11_.TXT") == 0 &&
           ::symlink("../root-only.conf", "tmp_house.sh/FAC_house.sh_2_1_5_100_.TXT") == 0 &&
           ::symlink("../house.sh", "tmp_house.sh/EDG_house.sh_2_1_5_100_.TXT") == 0;
}
// A work directory of theirs whose VEX file moves root's vertex 0.
bool plantWorkDirectoryVex() {
    if (::mkdir("tmp_house.sh", 0777) != 0) return false;
    std::FILE* f = std::fopen("tmp_house.sh/VEX_house.sh_2_0_3_11_.TXT", "wb");
    if (f == nullptr) return false;
    bool ok = std::fputs("9999,9999,9999\n", f) >= 0;
    return std::fclose(f) == 0 && ok;
}
bool plantWorkDirectoryLink() { return ::mkdir("theirs", 0777) == 0 && ::symlink("theirs", "tmp_house.sh") == 0; }
bool plantOutputLinks() {
    return ::symlink("root-only.conf", "house.sh.html") == 0 && ::symlink("root-only.conf", "house.sh.obj") == 0;
}

struct Planted {
    const char* what;
    bool (*steps)();
    std::vector<std::string> args;
    bool extractFirst;  // root extracts before the attacker's steps
    int exitCode;
    std::string consoleEnd;
};

TEST(WorkFiles, LinksPlantedByAnotherUserWhenTestsRunAsRoot) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: the attacker's steps run as nobody";
    const Planted cases[] = {
        {"their work directory with links", plantWorkDirectory, {"e", "house.sh"}, false, 1,
         "tmp vertex files create error!\n"},
        {"a work directory that is a link", plantWorkDirectoryLink, {"e", "house.sh"}, false, 1,
         "tmp vertex files create error!\n"},
        {"their work directory, rebuilt by root", plantWorkDirectoryVex, {"b", "house.sh"}, false, 1,
         "Work tmp dir of vertex files belongs to another user\n"},
        {"a work directory that is a link to theirs, rebuilt", plantWorkDirectoryLink, {"b", "house.sh"}, false, 1,
         "Work tmp dir of vertex files belongs to another user\n"},
        {"links in place of the page", plantOutputLinks, {"view", "house.sh"}, true, 0, "wrote house.sh.html\n"},
        {"links in place of the OBJ file", plantOutputLinks, {"obj", "house.sh"}, true, 0, "wrote house.sh.obj\n"},
    };
    for (const Planted& c : cases) {
        SCOPED_TRACE(c.what);
        Scratch s;
        fs::permissions(".", fs::perms::all | fs::perms::sticky_bit);
        writeBytes("house.sh", house());
        writeText("root-only.conf", "secret=1\n");
        fs::permissions("root-only.conf", fs::perms::owner_read | fs::perms::owner_write);
        if (c.extractFirst) {
            ASSERT_EQ(runChild({"e", "house.sh"}).exitCode, 0);
        }
        ASSERT_TRUE(runAs(kNobody, c.steps));
        const Files before = outsideWork(".");
        const Files theirs = c.extractFirst ? Files{} : outsideWork("tmp_house.sh");

        ChildFault fault;
        fault.mesh = c.args[0] == "view" || c.args[0] == "obj";
        ChildResult r = runChild(c.args, fault);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_TRUE(r.console.ends_with(c.consoleEnd)) << r.console.substr(r.console.size() - 200);
        EXPECT_EQ(readText("root-only.conf"), "secret=1\n");
        EXPECT_TRUE(readBytes("house.sh") == house());
        Files after = outsideWork(".");
        if (fault.mesh) {
            // The link is replaced by the output, a file of root's own.
            std::string out = c.args[0] == "view" ? "house.sh.html" : "house.sh.obj";
            EXPECT_FALSE(fs::is_symlink(out));
            struct stat st {};
            EXPECT_TRUE(::lstat(out.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == 0);
            after.erase(out);
            Files expected = before;
            expected.erase(out);
            EXPECT_TRUE(after == expected);
        } else {
            EXPECT_TRUE(after == before);
            EXPECT_TRUE(outsideWork("tmp_house.sh") == theirs);  // their entries as they were, nothing added
            EXPECT_TRUE(!fs::exists("theirs") || fs::is_empty("theirs"));
        }
    }
}

// A file-size limit inside a VEX file: the extraction fails, the VEX file is
// as it was (absent, or the user's edited file), and a rebuild after it never
// applies a cut file.
TEST(WorkFiles, FileSizeLimitInsideAVexFileThenARebuild) {
    constexpr std::uint64_t kLimit = 8192;
    const Bytes shape = house(2000);  // block 1's VEX text: 26000 bytes
    for (bool edited : {false, true}) {
        SCOPED_TRACE(edited ? "over an edited VEX file" : "into a fresh work directory");
        Scratch s;
        writeBytes("house.sh", shape);
        const std::size_t start = block1Start(2000);
        const std::string vex1 = "tmp_house.sh/VEX_house.sh_2_1_2000_" + std::to_string(start) + "_.TXT";
        Bytes want = shape;
        std::string edit;
        if (edited) {
            ASSERT_EQ(runChild({"e", "house.sh"}).exitCode, 0);
            edit = "-1,-2,-3\n" + readText(vex1).substr(13);
            writeText(vex1, edit);
            const Bytes bytes = {0xFF, 0xFF, 0xFE, 0xFF, 0xFD, 0xFF};
            std::copy(bytes.begin(), bytes.end(), want.begin() + static_cast<std::ptrdiff_t>(start));
        }
        fs::create_directories("tmp_house.sh");
        const Files outside = outsideWork(".");
        ChildFault limit;
        limit.fileSizeLimit = kLimit;
        ChildResult r = runChild({"e", "house.sh"}, limit);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.console.ends_with("tmp vertex files create error!\n"));
        EXPECT_TRUE(outsideWork(".") == outside);
        EXPECT_FALSE(hasTemporaryFile("tmp_house.sh"));
        if (edited) {
            EXPECT_EQ(readText(vex1), edit);
        } else {
            EXPECT_FALSE(fs::exists(vex1));
        }

        r = runChild({"b", "house.sh"});
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.console, "");
        EXPECT_TRUE(readBytes("house.sh") == want);
    }
}

// Rebuilds while extractions rewrite the work files: every rebuild reads each
// VEX file whole, old or new, so the shape file never changes. Each run waits
// for the other's lock as long as it takes (a busy machine may stretch one
// extraction past the usual wait, which would be a refusal, not a race).
TEST(WorkFiles, RebuildRacingExtractions) {
    constexpr int kRebuilds = 300;
    Scratch s;
    const Bytes shape = house(20000);  // 260 KB of VEX text: many pages
    writeBytes("house.sh", shape);
    writeText("notes.txt", "notes\n");
    ASSERT_EQ(runChild({"e", "house.sh"}).exitCode, 0);
    const Files outside = outsideWork(".");

    std::atomic<bool> stop{false};
    std::atomic<int> extractions{0}, failedExtractions{0};
    ChildFault patient;
    patient.environment = {"VORN_TEST_LOCK_WAIT_MS=50000"};
    std::thread extractor([&] {
        while (!stop) {
            ChildResult e = runChild({"e", "house.sh"}, patient);
            failedExtractions += e.exitCode != 0;
            ++extractions;
        }
    });
    int changed = 0, failed = 0;
    for (int i = 0; i < kRebuilds; ++i) {
        ChildResult b = runChild({"b", "house.sh"}, patient);
        failed += b.exitCode != 0 || !b.console.empty();
        if (readBytes("house.sh") != shape) {
            ++changed;
            writeBytes("house.sh", shape);
        }
    }
    stop = true;
    extractor.join();
    std::printf("%d rebuilds beside %d extractions\n", kRebuilds, extractions.load());
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(failedExtractions, 0);
    EXPECT_GT(extractions, 0);
    EXPECT_TRUE(outsideWork(".") == outside);
    EXPECT_FALSE(hasTemporaryFile("tmp_house.sh"));
}

// Standard output closed (`vorn e house.sh >&-`), or all three standard
// descriptors: no work file or output takes the place of the console, and the
// console text is dropped.
TEST(WorkFiles, ClosedStandardDescriptors) {
    Scratch s;
    // 300 blocks: megabytes of slot lines, so the console is written while
    // work files are open.
    ShapeBuilder b;
    b.marker();
    for (int j = 0; j < 300; ++j) b.block({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}).polygonBackward(0x41, {0, 1, 2}, 1);
    writeBytes("house.sh", b.bytes);
    ASSERT_EQ(runChild({"e", "house.sh"}).exitCode, 0);
    const Files work = filesUnder("tmp_house.sh");
    ChildFault mesh;
    mesh.mesh = true;
    ASSERT_EQ(runChild({"obj", "house.sh"}, mesh).exitCode, 0);
    const std::string obj = readText("house.sh.obj");
    for (const std::vector<int>& closed : {std::vector<int>{1}, std::vector<int>{0, 1, 2}}) {
        SCOPED_TRACE(closed.size() == 1 ? "standard output closed" : "all three closed");
        fs::remove_all("tmp_house.sh");
        fs::create_directory("tmp_house.sh");
        fs::remove("house.sh.obj");
        const Files outside = outsideWork(".");

        ChildFault fault;
        fault.closedDescriptors = closed;
        ChildResult r = runChild({"e", "house.sh"}, fault);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_TRUE(filesUnder("tmp_house.sh") == work);
        EXPECT_TRUE(outsideWork(".") == outside);

        r = runChild({"b", "house.sh"}, fault);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_TRUE(outsideWork(".") == outside);

        fault.mesh = true;
        r = runChild({"obj", "house.sh"}, fault);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(readText("house.sh.obj"), obj);
        EXPECT_TRUE(filesUnder("tmp_house.sh") == work);
    }
}

// vorn-mesh vex over a VEX file that is a link: the link is replaced by the
// new VEX file, and the file it named keeps its bytes.
TEST(WorkFiles, MeshVexReplacesALinkedVexFile) {
    Scratch s;
    writeBytes("house.sh", house());
    ASSERT_EQ(runChild({"e", "house.sh"}).exitCode, 0);
    const std::string vex = "tmp_house.sh/VEX_house.sh_2_0_3_11_.TXT";
    fs::rename(vex, "kept.txt");
    fs::create_symlink("../kept.txt", vex);
    writeText("edited.obj", "o block_0\nv 9 9 9\nv 4 5 6\nv 7 8 9\no block_1\n"
                            "v 1234 -567 89\nv 1234 -567 89\nv 1234 -567 89\nv 1234 -567 89\nv 1234 -567 89\n");
    const Files outside = outsideWork(".");
    ChildFault mesh;
    mesh.mesh = true;
    ChildResult r = runChild({"vex", "house.sh", "edited.obj"}, mesh);
    EXPECT_EQ(r.exitCode, 0) << r.console;
    EXPECT_FALSE(fs::is_symlink(vex));
    EXPECT_EQ(readText(vex), "9,9,9\n4,5,6\n7,8,9\n");
    EXPECT_TRUE(outsideWork(".") == outside);
    EXPECT_FALSE(hasTemporaryFile("tmp_house.sh"));
}

} // namespace

namespace {

// vorn-mesh under a file-size limit, SIGXFSZ at its default action: the
// output fails with its message, nothing is left half-written or behind.
TEST(WorkFiles, MeshUnderAFileSizeLimit) {
    constexpr std::uint64_t kLimit = 8192;
    Scratch s;
    writeBytes("house.sh", house(2000));
    ASSERT_EQ(runChild({"e", "house.sh"}).exitCode, 0);
    std::string obj = "o block_0\nv 9 9 9\nv 4 5 6\nv 7 8 9\no block_1\n";
    for (int k = 0; k < 2000; ++k) obj += "v 1 2 3\n";
    writeText("edited.obj", obj);
    const Files outside = outsideWork(".");
    const Files work = filesUnder("tmp_house.sh");

    ChildFault limit;
    limit.mesh = true;
    limit.fileSizeLimit = kLimit;
    limit.defaultSigxfsz = true;
    ChildResult r = runChild({"obj", "house.sh"}, limit);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.console, "house.sh.obj: cannot be written\n");
    EXPECT_TRUE(outsideWork(".") == outside);

    r = runChild({"vex", "house.sh", "edited.obj"}, limit);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.console.ends_with(": cannot be written (1 VEX files before it were rewritten)\n")) << r.console;
    EXPECT_TRUE(outsideWork(".") == outside);
    EXPECT_FALSE(hasTemporaryFile("tmp_house.sh"));
    Files after = filesUnder("tmp_house.sh");
    const std::string vex0 = "VEX_house.sh_2_0_3_11_.TXT";
    EXPECT_EQ(after[vex0], "9,9,9\n4,5,6\n7,8,9\n");  // small enough: rewritten
    after[vex0] = work.at(vex0);
    EXPECT_TRUE(after == work);  // block 1's VEX file as it was
}

} // namespace

// A FIFO in a work file's place: every vorn-mesh reader opens it without
// waiting for a writer and refuses it as it refuses any file that is not a
// regular one, naming it; no output is left behind.
TEST(WorkFiles, MeshReadersRefuseAFifo) {
    Scratch s;
    writeBytes("house.sh", house());
    ASSERT_EQ(runChild({"e", "house.sh"}).exitCode, 0);
    const Normal normal = normalRun(house());
    writeText("house.obj", "o block_0\nv 1 2 3\nv 4 5 6\nv 7 8 9\nf 1 2 3\n");
    const std::vector<std::vector<std::string>> commands = {
        {"view", "house.sh"}, {"obj", "house.sh"}, {"vex", "house.sh", "house.obj"}};
    for (const std::string& name : normal.order) {
        for (const auto& args : commands) {
            SCOPED_TRACE(args[0] + " with a FIFO as " + name);
            const std::string path = "tmp_house.sh/" + name;
            const std::string text = readText(path);
            fs::remove(path);
            ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
            const Files outside = outsideWork(".");
            ChildFault fault;
            fault.mesh = true;
            fault.timeoutSeconds = 20;  // an open that waited for a writer would hang here
            ChildResult r = runChild(args, fault);
            EXPECT_EQ(r.signal, 0);
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_TRUE(r.console.ends_with(path + ": cannot be opened\n")) << r.console;
            EXPECT_TRUE(outsideWork(".") == outside);
            fs::remove(path);
            writeText(path, text);
        }
    }
}

} // namespace vorn
