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

TEST(MappedTruncation, ShapeFileCutWhileItIsReadIsAReadError) {
    Scratch s;
    ShapeBuilder b;
    b.marker().block({{1, 2, 3}}).fill(1 << 20, 0x5A);
    writeBytes("ship.sh", b.bytes);

    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::dup2(fds[1], 1);
        ::close(fds[0]);
        ::Run run;
        run.out.fd = 1;
        run.shFileName = "ship.sh";
        if (!viewShape(run) || run.mapped.data == nullptr) ::_exit(3);
        if (::truncate("ship.sh", 0) != 0) ::_exit(4);
        extractImage(run, ExtractMode::counted);  // reads the lost pages
        ::_exit(5);
    }
    ::close(fds[1]);
    std::string console;
    char chunk[4096];
    for (ssize_t n; (n = ::read(fds[0], chunk, sizeof chunk)) > 0;) console.append(chunk, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(console, "sh File, (ship.sh) read error !\n");
    EXPECT_FALSE(std::filesystem::exists("tmp_ship.sh"));
}

// Cut while the work files are written: the message stands on a line of its
// own after what the console has shown, and no temporary file is left.
TEST(MappedTruncation, ShapeFileCutWhileTheWorkFilesAreWritten) {
    Scratch s;
    ShapeBuilder b;
    b.marker().block({{1, 2, 3}}).fill(1 << 16, 0x5A).block(std::vector<Vertex>(40000, Vertex{4, 5, 6}));
    writeBytes("ship.sh", b.bytes);

    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::dup2(fds[1], 1);
        ::close(fds[0]);
        ::Run run;
        run.out.fd = 1;
        run.shFileName = "ship.sh";
        if (!viewShape(run) || run.mapped.data == nullptr) ::_exit(3);
        extractImage(run, ExtractMode::counted);
        run.out.put("half a line");
        run.out.flush();
        if (::truncate("ship.sh", 0) != 0) ::_exit(4);
        exportWork(run);  // block 1's VEX text reads the lost pages
        ::_exit(5);
    }
    ::close(fds[1]);
    std::string console;
    char chunk[4096];
    for (ssize_t n; (n = ::read(fds[0], chunk, sizeof chunk)) > 0;) console.append(chunk, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_TRUE(console.ends_with("half a line\nsh File, (ship.sh) read error !\n")) << console.substr(0, 200);
    for (const auto& e : std::filesystem::directory_iterator("tmp_ship.sh"))
        EXPECT_FALSE(e.path().filename().string().starts_with(".vorn-")) << e.path();
}
