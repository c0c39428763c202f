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
    f.environment = {pauseAt(fs::current_path() / "paused")};
    pid_t pid = startVorn(args, f, readEnd);
    EXPECT_TRUE(waitForFile(pid, "paused"));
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
    // The three wait side by side: each for the whole of its wait.
    struct Waiter {
        std::vector<std::string> args;
        bool mesh;
        ChildResult result;
        double waited = 0;
    };
    std::vector<Waiter> waiters = {{{"b", "ship.sh"}, false, {}}, {{"e", "ship.sh"}, false, {}}, {{"json", "ship.sh"}, true, {}}};
    std::vector<std::thread> threads;
    for (Waiter& w : waiters) {
        threads.emplace_back([&w] {
            ChildFault f;
            f.mesh = w.mesh;
            auto started = std::chrono::steady_clock::now();
            w.result = runChild(w.args, f);
            w.waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        });
    }
    for (std::thread& t : threads) t.join();
    for (const Waiter& w : waiters) {
        EXPECT_EQ(w.result.exitCode, 1) << w.args[0];
        EXPECT_EQ(w.result.console, refusal) << w.args[0];
        EXPECT_GE(w.waited, 2.5) << w.args[0];
        EXPECT_LT(w.waited, 10.0) << w.args[0];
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
    // It takes the lock at its first tries: a wait for the file would be a refusal.
    ChildFault atOnce;
    atOnce.environment = {"VORN_TEST_LOCK_WAIT_MS=1"};
    ChildResult r = runChild({"b", "ship.sh"}, atOnce);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.console, "");
    EXPECT_FALSE(fs::exists(".vorn-lock.tmp_ship.sh"));
}

} // namespace vorn
