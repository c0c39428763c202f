// The extraction reads the shape file through a read-only mapping. Another
// program that truncates the file meanwhile takes the mapped pages away: the
// run must end with the read error and status 1, not die of the signal.
#include <gtest/gtest.h>

#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "core/run.h"
#include "core/shape.h"
#include "extract/export.h"
#include "extract/ext.h"
#include "support/scratch.h"
#include "support/shape_builder.h"

namespace vorn {

namespace {

struct Forked {
    int status = 0;  // as waitpid gives it
    std::string console;
};

// `steps` on a Run of ship.sh mapped in a child process whose console is a
// pipe; the child ends with status 5 when the steps return.
Forked inAChild(void (*steps)(vorn::Run& run)) {
    Forked f;
    int fds[2];
    if (::pipe(fds) != 0) return f;
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], 1);
        ::close(fds[0]);
        vorn::Run run;
        run.out.fd = 1;
        run.shFileName = "ship.sh";
        if (!viewShape(run) || run.mapped.data == nullptr) ::_exit(3);
        steps(run);
        ::_exit(5);
    }
    ::close(fds[1]);
    char chunk[4096];
    for (ssize_t n; (n = ::read(fds[0], chunk, sizeof chunk)) > 0;) f.console.append(chunk, static_cast<std::size_t>(n));
    ::close(fds[0]);
    ::waitpid(pid, &f.status, 0);
    return f;
}

} // namespace

TEST(MappedTruncation, ShapeFileCutWhileItIsReadIsAReadError) {
    Scratch s;
    ShapeBuilder b;
    b.marker().block({{1, 2, 3}}).fill(1 << 20, 0x5A);
    writeBytes("ship.sh", b.bytes);
    Forked f = inAChild([](vorn::Run& run) {
        if (::truncate("ship.sh", 0) != 0) ::_exit(4);
        extractImage(run, ExtractMode::counted);  // reads the lost pages
    });
    ASSERT_TRUE(WIFEXITED(f.status)) << "ended by signal " << WTERMSIG(f.status);
    EXPECT_EQ(WEXITSTATUS(f.status), 1);
    EXPECT_EQ(f.console, "sh File, (ship.sh) read error !\n");
    EXPECT_FALSE(std::filesystem::exists("tmp_ship.sh"));
}

// Cut while the work files are written: the message stands on a line of its
// own after what the console has shown, and no temporary file is left.
TEST(MappedTruncation, ShapeFileCutWhileTheWorkFilesAreWritten) {
    Scratch s;
    ShapeBuilder b;
    b.marker().block({{1, 2, 3}}).fill(1 << 16, 0x5A).block(std::vector<Vertex>(40000, Vertex{4, 5, 6}));
    writeBytes("ship.sh", b.bytes);
    Forked f = inAChild([](vorn::Run& run) {
        extractImage(run, ExtractMode::counted);
        run.out.put("half a line");
        run.out.flush();
        if (::truncate("ship.sh", 0) != 0) ::_exit(4);
        exportWork(run);  // the VEX text reads the lost pages
    });
    ASSERT_TRUE(WIFEXITED(f.status)) << "ended by signal " << WTERMSIG(f.status);
    EXPECT_EQ(WEXITSTATUS(f.status), 1);
    EXPECT_TRUE(f.console.ends_with("half a line\nsh File, (ship.sh) read error !\n")) << f.console.substr(0, 200);
    // The work files are one set that never took its place: no work
    // directory was made. The next run undoes the set left beside it.
    EXPECT_FALSE(std::filesystem::exists("tmp_ship.sh"));
    Outcome next = runVorn({"e", "ship.sh"});
    EXPECT_EQ(next.console, "notice: a write of tmp_ship.sh that was cut off is undone; its files are as they were before it\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), std::filesystem::directory_iterator()), 2);
}

} // namespace vorn
