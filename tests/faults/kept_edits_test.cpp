// An extraction never loses a hand edit, on the shipped sample through the
// built tool: a failed extraction (a directory in a work file's place, a full
// disk, a read-only work directory) changes no byte of any file; a kill at
// any step leaves the old set or the new one; a VEX file holding edits that
// vorn b has not written, and an earlier extraction's files, are kept aside
// with their notices, after which vorn b and vorn-mesh work at once; an
// untouched work directory gets exactly the console of a first extraction.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "child.h"
#include "support/scratch.h"

namespace vorn {

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;
using Tree = std::map<std::string, std::string>;

const std::string kWork = "tmp_house.sh";
const std::string kKept = "tmp_house.sh.kept";
const std::string kVex0 = "VEX_house.sh_2_0_8_23_.TXT";  // 8 vertices from byte 23
const std::string kVex1 = "VEX_house.sh_2_1_5_215_.TXT";
const std::string kEdg1 = "EDG_house.sh_2_1_5_215_.TXT";
const std::string kLines0 =
    "-100,0,-100\n100,0,-100\n100,0,100\n-100,0,100\n-100,150,-100\n100,150,-100\n100,150,100\n-100,150,100\n";
const std::string kLines1 = "-110,150,-110\n110,150,-110\n110,150,110\n-110,150,110\n0,260,0\n";
// The two edits of a careless evening: block 0 line 1, and the ridge.
const std::string kEdit0 = "1,1,1\n100,0,-100\n100,0,100\n-100,0,100\n-100,150,-100\n100,150,-100\n100,150,100\n-100,150,100\n";
const std::string kEdit1 = "-110,150,-110\n110,150,-110\n110,150,110\n-110,150,110\n0,300,0\n";
// Entries the extraction never writes: they stay where they are.
const std::string kNotes = "notes.txt";
const std::string kOtherShape = "VEX_old.sh_2_0_8_23_.TXT";

Bytes sample() { return readBytes(fs::path(VORN_SOURCE_DIR) / "samples" / "house.sh"); }

std::string inWork(const std::string& name) { return kWork + "/" + name; }

// Every entry under `dir`: a file's bytes, a link's target, or its type.
Tree tree(const fs::path& dir) {
    Tree entries;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = fs::relative(it->path(), dir).string();
        fs::file_status st = it->symlink_status();
        if (fs::is_regular_file(st)) entries[name] = "file " + readText(it->path());
        else if (fs::is_symlink(st)) entries[name] = "link " + fs::read_symlink(it->path()).string();
        else entries[name] = "type " + std::to_string(static_cast<int>(st.type()));
    }
    return entries;
}

// house.sh extracted, then both edits made and not written back, beside the
// user's notes and another shape file's VEX file.
std::string pendingEdits() {
    writeBytes("house.sh", sample());
    ChildResult first = runChild({"e", "house.sh"});
    EXPECT_EQ(first.exitCode, 0);
    EXPECT_EQ(readText(inWork(kVex0)), kLines0);
    EXPECT_EQ(readText(inWork(kVex1)), kLines1);
    writeText(inWork(kVex0), kEdit0);
    writeText(inWork(kVex1), kEdit1);
    writeText(inWork(kNotes), "the roof is too low\n");
    writeText(inWork(kOtherShape), kLines0);
    return first.console;
}

// The console text of a run up to the first slot line of block j.
std::string consoleBefore(const std::string& console, int j) {
    std::size_t at = console.find("====:" + std::to_string(j) + ",0:");
    return at == std::string::npos ? console : console.substr(0, at);
}

// The kept file of the work file `name`: its name in the kept place, which
// must be the name with a time "YYYYMMDD-HHMMSS" before ".TXT".
std::string keptNameOf(const std::string& name) {
    const std::string stem = name.substr(0, name.size() - 4);
    const std::regex form(std::regex_replace(stem, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
                          R"(\.[0-9]{8}-[0-9]{6}(-[0-9]+)?\.TXT)");
    std::string found;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(kKept, ec)) {
        std::string kept = e.path().filename().string();
        if (std::regex_match(kept, form)) {
            EXPECT_EQ(found, "") << "two kept files of " << name;
            found = kept;
        }
    }
    return found;
}

// The notice of a kept work file, with the kept file's name as it was made.
std::string keptNotice(const std::string& name, bool edited) {
    return "kept " + inWork(name) + " as " + kKept + "/" + keptNameOf(name) +
           (edited ? ": it held edits that vorn b had not written\n" : ": from an earlier extraction\n");
}

// A tmpfs mounted on `dir` and made the current directory; unmounted again
// when the value goes. Mounting needs root: `mounted` says whether it worked.
struct SmallDisk {
    fs::path dir, previous;
    bool mounted = false;
    explicit SmallDisk(const fs::path& at) : dir(fs::absolute(at)) {
        fs::create_directory(dir);
        mounted = ::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=1m") == 0;
        if (!mounted) return;
        previous = fs::current_path();
        fs::current_path(dir);
    }
    ~SmallDisk() {
        if (!mounted) return;
        fs::current_path(previous);
        ::umount(dir.c_str());
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
};

// Fills the file system of the current directory: a file grows until a write fails.
void fillDisk() {
    int fd = ::open("filler", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    const std::string block(4096, 'x');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    EXPECT_EQ(errno, ENOSPC);
    ::close(fd);
}

struct FailedRun {
    const char* what;
    // After pendingEdits(): makes the extraction fail; false when this
    // machine cannot (the test is then skipped).
    std::function<bool(ChildFault&)> make;
    int slotBlocks;  // the blocks whose slot lines come before the message
    const char* message;
};

TEST(KeptEdits, AFailedExtractionChangesNothing) {
    const FailedRun cases[] = {
        {"a directory where block 1's EDG file goes",
         [](ChildFault&) {
             fs::remove(inWork(kEdg1));
             fs::create_directory(inWork(kEdg1));
             return true;
         },
         1, "tmp edges files create error!\n"},
        {"a file where the kept place goes",
         [](ChildFault&) {
             writeText(kKept, "mine\n");
             return true;
         },
         2,
         "tmp_house.sh.kept: not a directory of this user, so the work files to keep cannot go there; move it away; "
         "nothing written\n"},
        {"a full disk", [](ChildFault&) { fillDisk(); return true; }, 0, "tmp vertex files create error!\n"},
        {"a read-only work directory",
         [](ChildFault& fault) {
             // Root may write anywhere: the run is then nobody's, in nobody's directory.
             if (::geteuid() == 0) {
                 for (const auto& e : fs::recursive_directory_iterator("."))
                     if (::lchown(e.path().c_str(), kNobody, kNobody) != 0) return false;
                 if (::chown(".", kNobody, kNobody) != 0) return false;
                 fault.user = kNobody;
             }
             fs::permissions(kWork, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                             fs::perm_options::remove);
             return true;
         },
         0, "tmp vertex files create error!\n"},
    };
    for (const FailedRun& c : cases) {
        SCOPED_TRACE(c.what);
        Scratch s;
        std::optional<SmallDisk> disk;
        if (std::string(c.what) == "a full disk") {
            disk.emplace("disk");
            if (!disk->mounted) {
                std::printf("skipped %s: a tmpfs cannot be mounted here\n", c.what);
                continue;
            }
        }
        const std::string normal = pendingEdits();
        ChildFault fault;
        if (!c.make(fault)) {
            std::printf("skipped %s\n", c.what);
            continue;
        }
        const Tree before = tree(".");
        ChildResult r = runChild({"e", "house.sh"}, fault);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.console, consoleBefore(normal, c.slotBlocks) + c.message);
        EXPECT_TRUE(tree(".") == before);  // both edits, the notes, and nothing beside them
        EXPECT_EQ(readText(inWork(kVex0)), kEdit0);
        EXPECT_EQ(readText(inWork(kVex1)), kEdit1);
    }
}

// What stands in the work directory before `vorn e house.sh`, and what the
// run puts aside: the names, in the order of the notices, and whether each
// held edits.
struct KeepCase {
    const char* what;
    std::function<void()> make;  // after a first extraction
    std::vector<std::pair<std::string, bool>> kept;
};

TEST(KeptEdits, PendingEditsAndEarlierFilesAreKeptAside) {
    const std::string older = "VEX_house.sh_3_1_5_215_.TXT";
    const KeepCase cases[] = {
        {"untouched", [] {}, {}},
        {"the ridge edited", [] { writeText(inWork(kVex1), kEdit1); }, {{kVex1, true}}},
        {"both edited, one of them read-only",
         [] {
             writeText(inWork(kVex0), kEdit0);
             writeText(inWork(kVex1), kEdit1);
             fs::permissions(inWork(kVex0), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
         },
         {{kVex0, true}, {kVex1, true}}},
        {"the last line deleted", [] { writeText(inWork(kVex1), kLines1.substr(0, kLines1.size() - 8)); },
         {{kVex1, true}}},
        {"a line added", [] { writeText(inWork(kVex1), kLines1 + "0,0,0\n"); }, {{kVex1, true}}},
        {"only the line end changed", [] { writeText(inWork(kVex1), "-110,150,-110\r\n" + kLines1.substr(14)); },
         {{kVex1, true}}},
        {"an edit and a leftover of an older extraction",
         [&] {
             writeText(inWork(kVex1), kEdit1);
             writeText(inWork(older), kLines1);
             writeText(inWork("FAC_house.sh_3_1_5_215_.TXT"), "0,1,2\n");
         },
         {{kVex1, true}, {"FAC_house.sh_3_1_5_215_.TXT", false}, {older, false}}},
        {"a block this extraction does not find", [] { writeText(inWork("EDG_house.sh_2_1_5_216_.TXT"), "0,1\n"); },
         {{"EDG_house.sh_2_1_5_216_.TXT", false}}},
    };
    const Bytes shape = sample();
    for (const KeepCase& c : cases) {
        SCOPED_TRACE(c.what);
        Scratch s;
        writeBytes("house.sh", shape);
        ChildResult first = runChild({"e", "house.sh"});
        ASSERT_EQ(first.exitCode, 0);
        const Tree normal = tree(kWork);
        writeText(inWork(kNotes), "the roof is too low\n");
        writeText(inWork(kOtherShape), kLines0);
        c.make();
        const Tree before = tree(kWork);

        ChildResult r = runChild({"e", "house.sh"});
        EXPECT_EQ(r.exitCode, 0);
        std::string notices;
        for (const auto& [name, edited] : c.kept) notices += keptNotice(name, edited);
        EXPECT_EQ(r.console, first.console + notices);
        // Each kept file holds the old bytes; the work directory holds this
        // extraction's set and the entries it never writes.
        for (const auto& [name, edited] : c.kept)
            EXPECT_EQ("file " + readText(fs::path(kKept) / keptNameOf(name)), before.at(name)) << name;
        Tree want = normal;
        want[kNotes] = before.at(kNotes);
        want[kOtherShape] = before.at(kOtherShape);
        EXPECT_TRUE(tree(kWork) == want);
        EXPECT_EQ(fs::exists(kKept), !c.kept.empty());
        EXPECT_EQ(tree(kKept).size(), c.kept.size());

        // Without the user's own files (of which the rebuild would say that
        // it skips them), the rebuild is silent and changes nothing, and
        // vorn-mesh reads the set.
        fs::remove(inWork(kNotes));
        fs::remove(inWork(kOtherShape));
        ChildResult b = runChild({"b", "house.sh"});
        EXPECT_EQ(b.exitCode, 0);
        EXPECT_EQ(b.console, "");
        EXPECT_EQ(readBytes("house.sh"), shape);
        ChildFault mesh;
        mesh.mesh = true;
        EXPECT_EQ(runChild({"json", "house.sh"}, mesh).exitCode, 0);
    }
}

// A directory is no work file: one with an earlier extraction's name stays
// where it is, with no notice.
TEST(KeptEdits, ADirectoryWithAWorkFilesNameStays) {
    Scratch s;
    writeBytes("house.sh", sample());
    ChildResult first = runChild({"e", "house.sh"});
    ASSERT_EQ(first.exitCode, 0);
    fs::create_directories(inWork("VEX_house.sh_3_0_8_23_.TXT/inside"));
    ChildResult r = runChild({"e", "house.sh"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.console, first.console);
    EXPECT_TRUE(fs::is_directory(inWork("VEX_house.sh_3_0_8_23_.TXT/inside")));
    EXPECT_FALSE(fs::exists(kKept));
}

// The local time `t` as the tool names kept files.
std::string stampOf(std::time_t t) {
    std::tm local {};
    localtime_r(&t, &local);
    char text[32];
    return std::string(text, std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local));
}

// A kept name already taken (an earlier run in the same second) is never
// overwritten: the file gets the next free name, and the one there keeps its bytes.
TEST(KeptEdits, ATakenKeptNameIsNotOverwritten) {
    Scratch s;
    writeBytes("house.sh", sample());
    ASSERT_EQ(runChild({"e", "house.sh"}).exitCode, 0);
    writeText(inWork(kVex1), kEdit1);
    fs::create_directory(kKept);
    const std::string stem = kVex1.substr(0, kVex1.size() - 4);
    // Every second the run may name it in, however busy the machine: from now
    // to past the child's own timeout.
    std::vector<std::string> taken;
    const std::time_t now = std::time(nullptr);
    for (unsigned ahead = 0; ahead <= ChildFault().timeoutSeconds + 1; ++ahead) {
        taken.push_back(stem + "." + stampOf(now + ahead) + ".TXT");
        writeText(fs::path(kKept) / taken.back(), "an earlier run's\n");
    }
    ChildResult r = runChild({"e", "house.sh"});
    EXPECT_EQ(r.exitCode, 0);
    for (const std::string& name : taken) EXPECT_EQ(readText(fs::path(kKept) / name), "an earlier run's\n");
    const Tree kept = tree(kKept);
    ASSERT_EQ(kept.size(), taken.size() + 1);
    std::string added;
    for (const auto& [name, text] : kept)
        if (std::find(taken.begin(), taken.end(), name) == taken.end()) added = name;
    EXPECT_TRUE(std::regex_match(added, std::regex(R"(VEX_house\.sh_2_1_5_215_\.[0-9]{8}-[0-9]{6}-2\.TXT)"))) << added;
    EXPECT_EQ(kept.at(added), "file " + kEdit1);
    EXPECT_TRUE(r.console.ends_with("kept " + inWork(kVex1) + " as " + kKept + "/" + added +
                                    ": it held edits that vorn b had not written\n"));
}

// The issue a modder meets: a coordinate past 10000, written back with its
// warning, makes the next extraction find one block of two. Every file of
// the earlier extraction is put aside, and vorn b and vorn-mesh json work at
// once.
TEST(KeptEdits, TheExtractionAfterTheWarningPutsTheEarlierFilesAside) {
    Scratch s;
    writeBytes("house.sh", sample());
    ASSERT_EQ(runChild({"e", "house.sh"}).exitCode, 0);
    writeText(inWork(kVex0), "-100,10001,-100\n" + kLines0.substr(12));
    ChildResult b = runChild({"b", "house.sh"});
    EXPECT_EQ(b.console, inWork(kVex0) +
                             " line 1: coordinate 10001 outside -10000..10000, the next extraction will not find "
                             "this block\n");
    const Tree earlier = tree(kWork);
    ASSERT_EQ(earlier.size(), 6u);

    ChildResult e = runChild({"e", "house.sh"});
    EXPECT_EQ(e.exitCode, 0);
    std::string notices;
    for (const auto& [name, text] : earlier) notices += keptNotice(name, false);
    ASSERT_GE(e.console.size(), notices.size());
    EXPECT_EQ(e.console.substr(e.console.size() - notices.size()), notices);
    for (const auto& [name, text] : earlier) EXPECT_EQ("file " + readText(fs::path(kKept) / keptNameOf(name)), text);
    const Tree work = tree(kWork);
    ASSERT_EQ(work.size(), 3u);
    EXPECT_EQ(work.begin()->first, "EDG_house.sh_1_0_5_215_.TXT");

    const Bytes rebuilt = readBytes("house.sh");
    ChildResult again = runChild({"b", "house.sh"});
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_EQ(again.console, "");
    EXPECT_EQ(readBytes("house.sh"), rebuilt);
    ChildFault mesh;
    mesh.mesh = true;
    ChildResult json = runChild({"json", "house.sh"}, mesh);
    EXPECT_EQ(json.exitCode, 0);
    EXPECT_NE(json.console.find("\"vex\":\"VEX_house.sh_1_0_5_215_.TXT\""), std::string::npos);
}

// A kill at every step of an extraction over pending edits: the work
// directory holds the old set or the new one, never a mix; the next run
// finishes or undoes what the kill left and extracts, and both edits are in
// the kept place.
TEST(KeptEdits, AKillAtAnyStepLeavesTheOldSetOrTheNew) {
    Tree oldSet, newSet;
    std::string normal;
    {
        Scratch s;
        normal = pendingEdits();
        oldSet = tree(kWork);
        ASSERT_EQ(runChild({"e", "house.sh"}).exitCode, 0);
        newSet = tree(kWork);
    }
    ASSERT_NE(oldSet, newSet);
    auto workFiles = [] {
        Tree t = tree(kWork);
        std::erase_if(t, [](const auto& e) { return e.first.starts_with(".vorn-"); });
        return t;
    };
    int killedOld = 0, killedNew = 0;
    for (int step = 1; step < 500; ++step) {
        SCOPED_TRACE("killed at step " + std::to_string(step));
        Scratch s;
        pendingEdits();
        ChildFault kill;
        kill.environment = {"VORN_TEST_KILL_AT=" + std::to_string(step)};
        ChildResult r = runChild({"e", "house.sh"}, kill);
        if (r.signal == 0) {
            EXPECT_EQ(r.exitCode, 0);
            EXPECT_GT(step, 1);
            break;
        }
        Tree after = workFiles();
        bool isOld = after == oldSet, isNew = after == newSet;
        EXPECT_TRUE(isOld || isNew);
        killedOld += isOld;
        killedNew += isNew;

        ChildResult next = runChild({"e", "house.sh"});
        EXPECT_EQ(next.exitCode, 0);
        EXPECT_TRUE(next.console.starts_with("notice: a write of tmp_house.sh that was cut off is ") ||
                    next.console.starts_with(normal))
            << next.console.substr(0, 120);
        EXPECT_TRUE(tree(kWork) == newSet);
        std::vector<std::string> keptTexts;
        for (const auto& [name, text] : tree(kKept)) keptTexts.push_back(text);
        EXPECT_NE(std::find(keptTexts.begin(), keptTexts.end(), "file " + kEdit0), keptTexts.end());
        EXPECT_NE(std::find(keptTexts.begin(), keptTexts.end(), "file " + kEdit1), keptTexts.end());
        for (const auto& e : fs::directory_iterator("."))
            EXPECT_FALSE(e.path().filename().string().starts_with(".vorn-")) << e.path();
    }
    std::printf("kills that left the old set: %d, the new set: %d\n", killedOld, killedNew);
    EXPECT_GT(killedOld, 0);
    EXPECT_GT(killedNew, 0);
}

} // namespace

} // namespace vorn
