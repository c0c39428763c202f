// One run at a time on a shape file: a run that holds the work set's lock
// (paused inside it through the test hook) holds every other one off, which
// waits a few seconds and refuses without writing; a run killed inside the
// lock blocks nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>

#include "child.h"
#include "support/scratch.h"
#include "support/shape_builder.h"

namespace vorn {

namespace fs = std::filesystem;

namespace {

void shipWithWork() {
    ShapeBuilder b;
    b.marker();
    b.block({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}).polygonBackward(0x41, {0, 1, 2}, 1);
    writeBytes("ship.sh", b.bytes);
    ASSERT_EQ(runChild({"e", "ship.sh"}).exitCode, 0);
}

// Starts `args` paused inside the lock; returns once it holds it.
pid_t startPaused(const std::vector<std::string>& args, bool mesh, int* readEnd) {
    ChildFault f;
    f.mesh = mesh;
    f.environment = {"VORN_TEST_PAUSE=" + (fs::current_path() / "paused").string()};
    pid_t pid = startVorn(args, f, readEnd);
    for (int i = 0; i < 10000 && !fs::exists("paused"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(fs::exists("paused"));
    return pid;
}

} // namespace

TEST(WorkSetLock, ARunInsideTheLockHoldsTheOthersOff) {
    Scratch s;
    shipWithWork();
    const auto before = filesUnder(".");
    int readEnd = -1;
    pid_t holder = startPaused({"b", "ship.sh"}, false, &readEnd);
    const std::string refusal = "ship.sh: another run of vorn or vorn-mesh is working on it and its work files; try "
                                "again once it has ended; nothing written\n";
    ChildFault mesh;
    mesh.mesh = true;
    for (const auto& [args, isMesh] : std::vector<std::pair<std::vector<std::string>, bool>>{
             {{"b", "ship.sh"}, false}, {{"e", "ship.sh"}, false}, {{"json", "ship.sh"}, true}}) {
        auto started = std::chrono::steady_clock::now();
        ChildResult r = runChild(args, isMesh ? mesh : ChildFault());
        double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        EXPECT_EQ(r.exitCode, 1) << args[0];
        EXPECT_EQ(r.console, refusal) << args[0];
        EXPECT_GE(waited, 2.5) << args[0];
        EXPECT_LT(waited, 10.0) << args[0];
    }
    fs::remove("paused");
    ::close(readEnd);
    EXPECT_EQ(waitVorn(holder).exitCode, 0);
    auto after = filesUnder(".");
    EXPECT_TRUE(after == before);
}

TEST(WorkSetLock, ARunKilledInsideTheLockBlocksNothing) {
    Scratch s;
    shipWithWork();
    int readEnd = -1;
    pid_t holder = startPaused({"e", "ship.sh"}, false, &readEnd);
    ::kill(holder, SIGKILL);
    ::close(readEnd);
    EXPECT_EQ(waitVorn(holder).signal, SIGKILL);
    fs::remove("paused");
    EXPECT_TRUE(fs::exists(".vorn-lock.tmp_ship.sh"));  // left by the kill, and blocking nothing
    auto started = std::chrono::steady_clock::now();
    ChildResult r = runChild({"b", "ship.sh"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.console, "");
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(), 2.0);
    EXPECT_FALSE(fs::exists(".vorn-lock.tmp_ship.sh"));
}

} // namespace vorn
