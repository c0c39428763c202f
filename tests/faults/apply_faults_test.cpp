// vorn-mesh apply as one transaction: killed at random moments and between
// every two of its steps, raced by a second apply, by vorn e and by vorn b,
// and refused by a file-size limit, a full file system and a read-only work
// directory. After each, the shape file and the VEX files are in one of the
// states the next vorn b takes rightly: all old, the VEX files new and the
// shape file old, or all new; and vorn b and a fresh vorn e agree with them.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <sys/mount.h>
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

using Files = std::map<std::string, std::string>;

ChildFault meshFault() {
    ChildFault f;
    f.mesh = true;
    return f;
}

// A run that waits for another run's lock as long as that run takes (its own
// timeout bounds it), so that on a busy machine a race ends in what the
// files say, never in the refusal after the usual few seconds.
ChildFault patient(bool mesh) {
    ChildFault f;
    f.mesh = mesh;
    f.environment = {"VORN_TEST_LOCK_WAIT_MS=50000"};
    return f;
}

// The value of `"key":"` .. `"` after `from` in a document.
std::string field(const std::string& doc, const std::string& key, std::size_t from = 0) {
    std::size_t at = doc.find("\"" + key + "\":\"", from);
    if (at == std::string::npos) return {};
    at += key.size() + 4;
    return doc.substr(at, doc.find('"', at) - at);
}

// Three blocks of `n` vertices; the edits move every vertex of all three by
// `by` on x. No coordinate has a byte 82, so no header shows inside a block.
struct Fixture {
    std::vector<std::uint8_t> shape;
    std::string edits;           // the edits document
    std::vector<std::string> vex;  // the VEX files' names
    Files oldWork, newWork;      // the work directory before and after
    std::string oldShape, newShape;
};

std::string vertices(int n, int block, int by) {
    std::string s = "[";
    for (int i = 0; i < n; ++i) {
        s += (i ? ",[" : "[") + std::to_string((i * 7 + block) % 100 + by) + "," + std::to_string(-(i % 50)) + "," +
             std::to_string(i % 60 + block) + "]";
    }
    return s + "]";
}

std::vector<std::uint8_t> threeBlocks(int n) {
    ShapeBuilder b;
    b.marker();
    for (int block = 0; block < 3; ++block) {
        std::vector<Vertex> v;
        for (int i = 0; i < n; ++i)
            v.push_back({static_cast<std::int16_t>((i * 7 + block) % 100), static_cast<std::int16_t>(-(i % 50)),
                         static_cast<std::int16_t>(i % 60 + block)});
        b.block(v, block == 0 ? 0x00 : 0x1E).polygonBackward(0x41, {0, 1, 2}, 1).opcode(0xE0);
    }
    return b.bytes;
}

// The edits of `by` for what `json` prints now.
std::string editsFor(int n, int by, bool writeShape = true) {
    ChildResult read = runChild({"json", "ship.sh"}, meshFault());
    EXPECT_EQ(read.exitCode, 0) << read.console;
    std::string s = "{\"vorn_mesh_json\":2,\"shape\":{\"fingerprint\":\"" + field(read.console, "fingerprint") +
                    "\"},\"write_shape\":" + (writeShape ? "true" : "false") + ",\"blocks\":[";
    for (int j = 0; j < 3; ++j) {
        std::size_t at = read.console.find("{\"block\":" + std::to_string(j) + ",");
        s += std::string(j ? "," : "") + "{\"block\":" + std::to_string(j) + ",\"vex\":\"" + field(read.console, "vex", at) +
             "\",\"fingerprint\":\"" + field(read.console, "fingerprint", at) + "\",\"vertices\":" + vertices(n, j, by) + "}";
    }
    return s + "]}\n";
}

void restore(const Fixture& f) {
    for (const auto& entry : fs::directory_iterator("."))
        if (entry.path().extension() != ".json") fs::remove_all(entry.path());
    writeText("ship.sh", f.oldShape);
    fs::create_directory("tmp_ship.sh");
    for (const auto& [name, text] : f.oldWork) writeText(fs::path("tmp_ship.sh") / name, text);
}

Fixture makeFixture(int n, bool writeShape = true) {
    Fixture f;
    f.shape = threeBlocks(n);
    writeBytes("ship.sh", f.shape);
    EXPECT_EQ(runChild({"e", "ship.sh"}).exitCode, 0);
    f.oldShape = readText("ship.sh");
    f.oldWork = filesUnder("tmp_ship.sh");
    for (const auto& [name, text] : f.oldWork)
        if (name.starts_with("VEX_")) f.vex.push_back(name);
    f.edits = editsFor(n, 1, writeShape);
    writeText("e.json", f.edits);
    ChildResult r = runChild({"apply", "ship.sh", "e.json"}, meshFault());
    EXPECT_EQ(r.exitCode, 0) << r.console;
    f.newShape = readText("ship.sh");
    f.newWork = filesUnder("tmp_ship.sh");
    restore(f);
    return f;
}

// "all old", "VEX new, shape old", "all new", or what else it is.
std::string stateOf(const Fixture& f) {
    Files work = filesUnder("tmp_ship.sh");
    for (auto it = work.begin(); it != work.end();)
        it = it->first.starts_with(".vorn-") ? work.erase(it) : std::next(it);
    const std::string shape = readText("ship.sh");
    const bool shapeOld = shape == f.oldShape, shapeNew = shape == f.newShape;
    if (work == f.oldWork && shapeOld) return "all old";
    if (work == f.newWork && shapeOld) return "VEX new, shape old";
    if (work == f.newWork && shapeNew) return "all new";
    int newVex = 0;
    for (const std::string& v : f.vex) newVex += work.count(v) && work[v] == f.newWork.at(v);
    return "BROKEN: " + std::to_string(newVex) + " of 3 VEX files new, shape " +
           (shapeOld ? "old" : shapeNew ? "new" : "neither");
}

// After a kill, the next run, before anything else, finishes what a record
// of changed files holds (a run killed once its record was whole leaves files
// part-way) or undoes what one cut off began. So a state other than the three
// stands only beside such a record. The next run here is json, which writes
// nothing of its own, to see the state the recovery leaves; then vorn b makes
// the shape file the one the VEX files say, and a fresh vorn e makes the same
// VEX files of it. With `rebuildNext` the next run is vorn b itself, and the
// state is what it leaves (all old or all new).
std::string recovered(const Fixture& f, std::map<std::string, int>& notices, std::map<std::string, int>& left,
                      bool rebuildNext) {
    const bool recorded = fs::exists("tmp_ship.sh/.vorn-intent");
    const std::string raw = stateOf(f);
    if (!recorded) {
        EXPECT_FALSE(raw.starts_with("BROKEN")) << raw;
    } else {
        ++left[raw.starts_with("BROKEN") ? "files part-way" : raw];
    }
    ChildResult next = rebuildNext ? runChild({"b", "ship.sh"}) : runChild({"json", "ship.sh"}, meshFault());
    EXPECT_EQ(next.exitCode, 0) << next.console.substr(0, 400);
    if (next.console.starts_with("notice: a write of tmp_ship.sh that was cut off is undone;")) {
        ++notices["undone"];
    } else if (next.console.starts_with("notice: a write of tmp_ship.sh that was cut off is finished\n")) {
        ++notices["finished"];
    } else {
        EXPECT_TRUE(rebuildNext ? next.console.empty() : next.console.starts_with("{")) << next.console.substr(0, 400);
    }
    for (const auto& [name, text] : filesUnder("tmp_ship.sh")) EXPECT_FALSE(name.starts_with(".vorn-")) << name;
    return stateOf(f);
}

std::string checkAfterKill(const Fixture& f, std::map<std::string, int>& notices, std::map<std::string, int>& left,
                           bool rebuildNext = false) {
    const std::string state = recovered(f, notices, left, rebuildNext);
    if (!rebuildNext) {
        ChildResult b = runChild({"b", "ship.sh"});
        EXPECT_EQ(b.exitCode, 0) << b.console;
        EXPECT_EQ(b.console, "");
    }
    const bool vexNew = state != "all old";
    EXPECT_EQ(readText("ship.sh"), vexNew ? f.newShape : f.oldShape) << state;
    EXPECT_EQ(filesUnder("tmp_ship.sh"), vexNew ? f.newWork : f.oldWork) << state;
    for (const char* leftover : {".vorn-new.tmp_ship.sh", ".vorn-old.tmp_ship.sh", ".vorn-lock.tmp_ship.sh"})
        EXPECT_FALSE(fs::exists(leftover)) << leftover;
    EXPECT_EQ(runChild({"e", "ship.sh"}).exitCode, 0);
    EXPECT_EQ(filesUnder("tmp_ship.sh"), vexNew ? f.newWork : f.oldWork) << state;
    return state;
}

void printTable(const char* what, const std::map<std::string, int>& states, const std::map<std::string, int>& notices,
                const std::map<std::string, int>& left = {}) {
    std::printf("%s:\n", what);
    for (const auto& [state, n] : left) std::printf("  at the kill, beside a record: %-24s %d\n", state.c_str(), n);
    for (const auto& [state, n] : states) std::printf("  %-40s %d\n", state.c_str(), n);
    for (const auto& [notice, n] : notices) std::printf("  next run's notice: %-21s %d\n", notice.c_str(), n);
}

double secondsOf(const std::function<void()>& step) {
    auto t = std::chrono::steady_clock::now();
    step();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

} // namespace

// Killed at a random moment, 100 times (a seeded generator: the same moments
// on every run of the test, as far as the machine's speed allows).
TEST(ApplyFaults, KilledAtRandomMoments) {
    constexpr int kRuns = 100;
    Scratch s;
    // The moments scale with one whole apply, so smaller blocks under the
    // sanitizers (several times slower in every child) meet the same phases.
#ifdef VORN_SANITIZED
    const Fixture f = makeFixture(5000);
#else
    const Fixture f = makeFixture(30000);
#endif
    // The fastest of three whole applies sets the scale, so that one slow run
    // on a busy machine does not put most kills after the end.
    double full = 3600;
    for (int i = 0; i < 3; ++i) {
        restore(f);
        full = std::min(full, secondsOf([] {
            ChildResult r = runChild({"apply", "ship.sh", "e.json"}, meshFault());
            EXPECT_EQ(r.exitCode, 0) << r.console;
        }));
    }
    std::mt19937 random(28);
    std::uniform_real_distribution<double> moment(0.0, full * 1.1);
    std::map<std::string, int> states, notices, left;
    for (int i = 0; i < kRuns; ++i) {
        restore(f);
        int readEnd = -1;
        pid_t pid = startVorn({"apply", "ship.sh", "e.json"}, meshFault(), &readEnd);
        ::close(readEnd);
        std::this_thread::sleep_for(std::chrono::duration<double>(moment(random)));
        ::kill(pid, SIGKILL);
        ChildResult r = waitVorn(pid);
        std::string state = checkAfterKill(f, notices, left, true);
        EXPECT_FALSE(state.starts_with("BROKEN")) << i << ": " << state;
        ++states[state + (r.signal == SIGKILL ? " (killed)" : " (ended first)")];
    }
    printTable("apply killed at random moments", states, notices, left);
}

// Killed between every two steps of one apply (the fault hook counts them),
// until one runs to its end.
TEST(ApplyFaults, KilledBetweenEveryTwoSteps) {
    Scratch s;
    const Fixture f = makeFixture(5);
    std::map<std::string, int> states, notices, left;
    int step = 1;
    for (; step < 1000; ++step) {
        restore(f);
        ChildFault kill = meshFault();
        kill.environment = {"VORN_TEST_KILL_AT=" + std::to_string(step)};
        ChildResult r = runChild({"apply", "ship.sh", "e.json"}, kill);
        if (r.signal != SIGKILL) {
            EXPECT_EQ(r.exitCode, 0) << r.console;
            EXPECT_EQ(stateOf(f), "all new");
            break;
        }
        std::string state = checkAfterKill(f, notices, left);
        EXPECT_FALSE(state.starts_with("BROKEN")) << "step " << step << ": " << state;
        ++states[state];
    }
    EXPECT_GT(step, 10);
    EXPECT_GT(left["files part-way"], 0);  // the steps between the record and its end are met
    printTable(("apply killed at each of its " + std::to_string(step - 1) + " steps").c_str(), states, notices, left);
}

// The same with a VEX file that has a second name outside the work
// directory: it takes its new text through a copy renamed over it, so the
// other name keeps the old text; a kill at any of those steps as well leaves
// one of the three states.
TEST(ApplyFaults, KilledBetweenEveryTwoStepsWithALinkedFile) {
    Scratch s;
    const Fixture f = makeFixture(5);
    const fs::path linked = fs::path("tmp_ship.sh") / f.vex[1];
    std::map<std::string, int> states, notices, left;
    int step = 1;
    for (; step < 1000; ++step) {
        restore(f);
        fs::create_hard_link(linked, "other-name.txt");
        ChildFault kill = meshFault();
        kill.environment = {"VORN_TEST_KILL_AT=" + std::to_string(step)};
        ChildResult r = runChild({"apply", "ship.sh", "e.json"}, kill);
        if (r.signal != SIGKILL) {
            EXPECT_EQ(r.exitCode, 0) << r.console;
            EXPECT_EQ(stateOf(f), "all new");
            EXPECT_EQ(readText("other-name.txt"), f.oldWork.at(f.vex[1]));
            break;
        }
        std::string state = checkAfterKill(f, notices, left);
        EXPECT_FALSE(state.starts_with("BROKEN")) << "step " << step << ": " << state;
        EXPECT_EQ(readText("other-name.txt"), f.oldWork.at(f.vex[1])) << "step " << step;
        ++states[state];
    }
    EXPECT_GT(left["files part-way"], 0);
    printTable(("apply with a linked file killed at each of its " + std::to_string(step - 1) + " steps").c_str(), states,
               notices, left);
}

// A whole record the next run cannot carry out (a directory stands where a VEX
// file was): it refuses and writes nothing, the record stays, and once the
// way is clear a run finishes it.
TEST(ApplyFaults, ARecordThatCannotBeCarriedOutWaits) {
    Scratch s;
    const Fixture f = makeFixture(5);
    int step = 1;
    for (; step < 100; ++step) {
        restore(f);
        ChildFault kill = meshFault();
        kill.environment = {"VORN_TEST_KILL_AT=" + std::to_string(step)};
        ASSERT_EQ(runChild({"apply", "ship.sh", "e.json"}, kill).signal, SIGKILL);
        if (fs::exists("tmp_ship.sh/.vorn-intent") && readText("tmp_ship.sh/.vorn-intent").find("\nend ") != std::string::npos)
            break;
    }
    ASSERT_EQ(stateOf(f), "all old") << step;
    const fs::path blocked = fs::path("tmp_ship.sh") / f.vex[2];
    fs::remove(blocked);
    fs::create_directory(blocked);
    ChildResult r = runChild({"b", "ship.sh"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.console, "tmp_ship.sh: a write that was cut off cannot be finished now (tmp_ship.sh/.vorn-intent tells "
                         "what it writes); make room on the disk or mend the work files' permissions and run again; "
                         "nothing written\n");
    EXPECT_EQ(readText("ship.sh"), f.oldShape);
    EXPECT_TRUE(fs::exists("tmp_ship.sh/.vorn-intent"));
    fs::remove(blocked);
    r = runChild({"json", "ship.sh"}, meshFault());
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.console.starts_with("notice: a write of tmp_ship.sh that was cut off is finished\n"));
    EXPECT_EQ(stateOf(f), "all new");
}

// A disk error in one write (the hook makes the chosen file's write fail).
// In the record's own write it is a refusal: nothing written, nothing left.
// In a VEX file's write, after the record is whole, apply says the write was
// cut off and that the next run finishes it; the record stays beside the
// files part-way, and the next run does finish it.
TEST(ApplyFaults, AWriteErrorIsRefusedOrFinishedByTheNextRun) {
    Scratch s;
    const Fixture f = makeFixture(5);
    struct Case {
        std::string failing;
        std::string console;
        bool recorded;
    };
    const Case cases[] = {
        {".vorn-intent", "tmp_ship.sh: cannot be written; nothing written\n", false},
        {f.vex[1],
         "tmp_ship.sh: the write was cut off part-way by an error; the next run of vorn or vorn-mesh on ship.sh "
         "finishes it\n",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing);
        restore(f);
        ChildFault failing = meshFault();
        failing.environment = {"VORN_TEST_FAIL_WRITE=" + c.failing};
        ChildResult r = runChild({"apply", "ship.sh", "e.json"}, failing);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.console, c.console);
        EXPECT_EQ(fs::exists("tmp_ship.sh/.vorn-intent"), c.recorded);
        EXPECT_EQ(readText("ship.sh"), f.oldShape);
        if (!c.recorded) {
            EXPECT_EQ(stateOf(f), "all old");
            for (const auto& [name, text] : filesUnder("tmp_ship.sh")) EXPECT_FALSE(name.starts_with(".vorn-")) << name;
            continue;
        }
        const Files work = filesUnder("tmp_ship.sh");
        EXPECT_EQ(work.at(f.vex[1]), f.oldWork.at(f.vex[1]));
        EXPECT_TRUE(stateOf(f).starts_with("BROKEN")) << stateOf(f);
        r = runChild({"b", "ship.sh"});
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.console, "notice: a write of tmp_ship.sh that was cut off is finished\n");
        EXPECT_EQ(stateOf(f), "all new");
        EXPECT_EQ(filesUnder("tmp_ship.sh"), f.newWork);
    }
}

// The same with write_shape false: the VEX files alone, all old or all new.
TEST(ApplyFaults, KilledBetweenEveryTwoStepsWithoutTheShape) {
    Scratch s;
    const Fixture f = makeFixture(5, false);
    EXPECT_EQ(f.newShape, f.oldShape);
    std::map<std::string, int> states, notices, left;
    for (int step = 1; step < 1000; ++step) {
        restore(f);
        ChildFault kill = meshFault();
        kill.environment = {"VORN_TEST_KILL_AT=" + std::to_string(step)};
        if (runChild({"apply", "ship.sh", "e.json"}, kill).signal != SIGKILL) break;
        std::string state = recovered(f, notices, left, false);
        EXPECT_TRUE(state == "all old" || state == "VEX new, shape old") << "step " << step << ": " << state;
        ++states[state];
    }
    printTable("apply without the shape killed at each step", states, notices, left);
}

namespace {

// Starts `args` paused inside the lock; returns once it holds it.
pid_t startPaused(const std::vector<std::string>& args, bool mesh) {
    ChildFault f;
    f.mesh = mesh;
    f.environment = {"VORN_TEST_PAUSE=" + (fs::current_path() / "paused").string()};
    int readEnd = -1;
    pid_t pid = startVorn(args, f, &readEnd);
    ::close(readEnd);
    for (int i = 0; i < 10000 && !fs::exists("paused"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(fs::exists("paused"));
    return pid;
}

// Runs `args` while the paused run holds the lock, then lets the paused one
// go: the second waits for it and runs after it. The second's result.
ChildResult behind(pid_t paused, const std::vector<std::string>& args, bool mesh, ChildResult& first) {
    ChildResult second;
    std::thread t([&] { second = runChild(args, patient(mesh)); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    fs::remove("paused");
    first = waitVorn(paused);
    t.join();
    return second;
}

} // namespace

// Two applies made from one read: the one that holds the lock lands, the
// other, run after it, finds the shape file changed.
TEST(ApplyRaces, TwoAppliesFromOneRead) {
    Scratch s;
    const Fixture f = makeFixture(50);
    writeText("other.json", editsFor(50, 2));
    // What the other edits make, when they land.
    Fixture g = f;
    EXPECT_EQ(runChild({"apply", "ship.sh", "other.json"}, meshFault()).exitCode, 0);
    g.newShape = readText("ship.sh");
    g.newWork = filesUnder("tmp_ship.sh");
    restore(f);
    pid_t a = startPaused({"apply", "ship.sh", "e.json"}, true);
    ChildResult first;
    ChildResult second = behind(a, {"apply", "ship.sh", "other.json"}, true, first);
    EXPECT_EQ(first.exitCode, 0);
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_EQ(second.console, "ship.sh changed since it was read; nothing written\n");
    EXPECT_EQ(stateOf(f), "all new");

    // Started a few milliseconds apart, without the pause: exactly one lands.
    std::mt19937 random(28);
    std::uniform_int_distribution<int> apart(0, 5);
    int pairs = 40, oneLanded = 0, refusedAsChanged = 0;
    for (int i = 0; i < pairs; ++i) {
        restore(f);
        ChildResult x, y;
        std::thread tx([&] { x = runChild({"apply", "ship.sh", "e.json"}, patient(true)); });
        std::this_thread::sleep_for(std::chrono::milliseconds(apart(random)));
        y = runChild({"apply", "ship.sh", "other.json"}, patient(true));
        tx.join();
        oneLanded += (x.exitCode == 0) != (y.exitCode == 0);
        const ChildResult& refused = x.exitCode == 0 ? y : x;
        refusedAsChanged += refused.console == "ship.sh changed since it was read; nothing written\n";
        EXPECT_EQ(stateOf(x.exitCode == 0 ? f : g), "all new") << i;
    }
    std::printf("%d pairs of applies from one read: %d with exactly one landed, %d refused as changed\n", pairs,
                oneLanded, refusedAsChanged);
    EXPECT_EQ(oneLanded, pairs);
    EXPECT_EQ(refusedAsChanged, pairs);
}

// Apply against vorn e and vorn b, in both orders: a reported success is in
// the shape file, and the VEX files agree with it.
TEST(ApplyRaces, AgainstExtractionAndRebuild) {
    Scratch s;
    const Fixture f = makeFixture(50);
    for (const char* op : {"e", "b"}) {
        SCOPED_TRACE(op);
        restore(f);
        ChildResult first;
        ChildResult second = behind(startPaused({"apply", "ship.sh", "e.json"}, true), {op, "ship.sh"}, false, first);
        EXPECT_EQ(first.exitCode, 0);
        EXPECT_EQ(second.exitCode, 0);
        EXPECT_EQ(stateOf(f), "all new");

        restore(f);
        second = behind(startPaused({op, "ship.sh"}, false), {"apply", "ship.sh", "e.json"}, true, first);
        EXPECT_EQ(first.exitCode, 0);
        EXPECT_EQ(second.exitCode, 0) << second.console;
        EXPECT_EQ(stateOf(f), "all new");
    }
}

namespace {

// Every entry under the directory: a file's bytes, a directory's mark.
Files everything() {
    Files all;
    for (auto it = fs::recursive_directory_iterator("."); it != fs::recursive_directory_iterator(); ++it)
        all[it->path().generic_string()] = it->is_directory() ? "<dir>" : readText(it->path());
    return all;
}

} // namespace

// A file-size limit below a VEX file, and one below the shape file alone:
// refused, every file byte-identical.
TEST(ApplyFaults, FileSizeLimit) {
    Scratch s;
    const Fixture f = makeFixture(5);
    std::size_t vexSize = 0;
    for (const std::string& v : f.vex) vexSize = std::max(vexSize, f.newWork.at(v).size());
    ASSERT_LT(vexSize + 1, f.newShape.size());
    for (std::uint64_t limit : {std::uint64_t{16}, std::uint64_t{vexSize + 1}}) {
        SCOPED_TRACE(limit);
        restore(f);
        const Files before = everything();
        ChildFault fault = meshFault();
        fault.fileSizeLimit = limit;
        ChildResult r = runChild({"apply", "ship.sh", "e.json"}, fault);
        EXPECT_EQ(r.exitCode, 1) << r.console;
        EXPECT_TRUE(r.console.ends_with("cannot be written; nothing written\n")) << r.console;
        EXPECT_EQ(everything(), before);
    }
}

// A full file system (a small tmpfs, mounted where root may): with no room
// left, and with room for a part of the new files, refused with every file
// byte-identical, or, with room enough, all new.
TEST(ApplyFaults, FullFileSystemWhenTestsRunAsRoot) {
    Scratch s;
    fs::create_directory("fs");
    if (::mount("vorn-test", "fs", "tmpfs", 0, "size=1m") != 0) GTEST_SKIP() << "no tmpfs can be mounted here";
    struct Unmount {
        ~Unmount() { ::umount2((fs::current_path() / "fs").c_str(), MNT_DETACH); }
    } unmount;
    fs::current_path("fs");
    const Fixture f = makeFixture(2000);
    std::map<std::string, int> outcomes;
    for (std::uintmax_t room = 0; room <= 480 * 1024; room += 16 * 1024) {
        restore(f);
        writeText("filler", "");
        {
            std::FILE* filler = std::fopen("filler", "wb");
            std::string block(4096, 'f');
            while (std::fwrite(block.data(), 1, block.size(), filler) == block.size() && std::fflush(filler) == 0) {
            }
            std::fclose(filler);
        }
        std::uintmax_t size = fs::file_size("filler");
        fs::resize_file("filler", size > room ? size - room : 0);
        const Files before = everything();
        ChildResult r = runChild({"apply", "ship.sh", "e.json"}, meshFault());
        if (r.exitCode == 0) {
            EXPECT_EQ(stateOf(f), "all new") << room;
            ++outcomes["all new"];
        } else {
            EXPECT_EQ(everything(), before) << room << r.console;
            EXPECT_TRUE(r.console.ends_with("cannot be written; nothing written\n")) << r.console;
            ++outcomes["refused, all old"];
        }
        fs::remove("filler");
    }
    EXPECT_GT(outcomes["refused, all old"], 0);
    EXPECT_GT(outcomes["all new"], 0);
    fs::current_path("..");
}

// A work directory its user may not write: refused, every file byte-identical.
TEST(ApplyFaults, ReadOnlyWorkDirectoryWhenTestsRunAsRoot) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: the apply runs as nobody";
    Scratch s;
    const Fixture f = makeFixture(5);
    for (const auto& entry : fs::recursive_directory_iterator("."))
        ASSERT_EQ(::lchown(entry.path().c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(::chown(".", kNobody, kNobody), 0);
    fs::permissions("tmp_ship.sh", fs::perms::owner_read | fs::perms::owner_exec);
    fs::copy_file(VORN_MESH_BINARY, "vorn-mesh");
    const Files before = everything();
    ChildFault nobody = meshFault();
    nobody.user = kNobody;
    nobody.groups = {kNobody};
    nobody.program = (fs::current_path() / "vorn-mesh").string();
    ChildResult r = runChild({"apply", "ship.sh", "e.json"}, nobody);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.console, "tmp_ship.sh: cannot be written; nothing written\n");
    fs::remove("vorn-mesh");
    Files after = everything();
    after["./vorn-mesh"] = before.at("./vorn-mesh");
    EXPECT_EQ(after, before);
}

} // namespace vorn

namespace vorn {

// `json`'s document is its result: a full device, a closed standard output
// and a pipe whose reader is gone fail it with exit 1 and a message on
// standard error.
TEST(JsonOutput, ADocumentNotWrittenWholeFails) {
    Scratch s;
    makeFixture(5);
    const std::string message = "vorn-mesh: standard output: the JSON document could not be written whole\n";
    ChildFault full = meshFault();
    full.stdoutPath = "/dev/full";
    EXPECT_EQ(runChild({"json", "ship.sh"}, full).exitCode, 1);
    // Standard output closed, standard error the pipe the test reads.
    ChildFault closed = meshFault();
    closed.closedDescriptors = {1};
    ChildResult r = runChild({"json", "ship.sh"}, closed);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.console, message);

    // The reader goes while the run waits inside its lock, before it writes.
    ChildFault paused = meshFault();
    paused.environment = {"VORN_TEST_PAUSE=" + (fs::current_path() / "paused").string()};
    int readEnd = -1;
    pid_t pid = startVorn({"json", "ship.sh"}, paused, &readEnd);
    for (int i = 0; i < 10000 && !fs::exists("paused"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ::close(readEnd);
    fs::remove("paused");
    EXPECT_EQ(waitVorn(pid).exitCode, 1);

    ChildFault toFile = meshFault();
    toFile.stdoutPath = "out.txt";
    EXPECT_EQ(runChild({"json", "ship.sh"}, toFile).exitCode, 0);
    EXPECT_TRUE(readText("out.txt").ends_with("]}\n"));
}

} // namespace vorn
