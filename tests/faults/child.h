// Runs the built `vorn` as a child process, the way a user's shell would, with
// a fault of the machine set up for it.
#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace vorn {

// The fault the child runs under; a default one is none.
struct ChildFault {
    // RLIMIT_FSIZE for the child, with SIGXFSZ ignored so that a write past
    // the limit fails instead of ending the process.
    std::optional<std::uint64_t> fileSizeLimit;
    // Leave SIGXFSZ at its default action with the limit: the tool must cope
    // on its own.
    bool defaultSigxfsz = false;
    // Standard output: this file (for instance /dev/full), or a pipe that the
    // parent reads when empty. Standard error goes to the same place, so a
    // console text compared whole shows that nothing went to standard error.
    std::string stdoutPath;
    // RLIMIT_AS for the child: a failed allocation.
    std::optional<std::uint64_t> addressSpaceLimit;
    // Descriptors closed before the start, as `vorn e ship.sh >&-` closes 1.
    std::vector<int> closedDescriptors;
    // The program: vorn, or vorn-mesh.
    bool mesh = false;
    // SIGALRM ends the child after this many seconds: a hang fails the test
    // instead of stopping the suite.
    unsigned timeoutSeconds = 60;
    // Run as this user and group (from root), with these supplementary groups.
    std::optional<unsigned> user;
    std::vector<unsigned> groups;
    // The program's path, when not the built one (a copy another user may run).
    std::string program;
    // NAME=VALUE entries added to the environment (the test hooks).
    std::vector<std::string> environment;
};

struct ChildResult {
    int exitCode = -1;  // the exit status, or -1 when a signal ended the child
    int signal = 0;     // the signal that ended it, or 0
    std::string console;
};

// Starts `vorn` with `args` (after the program name); its standard output is
// a pipe whose read end is returned in *readEnd (or the file of
// fault.stdoutPath, and *readEnd = -1).
pid_t startVorn(const std::vector<std::string>& args, const ChildFault& fault, int* readEnd);

// Waits for the child and decodes its end.
ChildResult waitVorn(pid_t pid);

// The pause hook's setting: a child started with it makes the file `path`
// once it holds its work set's lock, and waits there until the file is removed.
std::string pauseAt(const std::filesystem::path& path);

// Waits until the file `path` exists (true) or the child `pid` has ended
// (false), however long that takes: the child's own timeout bounds it. The
// child is not reaped.
bool waitForFile(pid_t pid, const std::filesystem::path& path);

// Waits up to `within` for the child `pid` to end: true, at once, when it
// ended. The child is not reaped.
bool endsWithin(pid_t pid, std::chrono::microseconds within);

// Runs the child to its end, reading all of its console text.
ChildResult runChild(const std::vector<std::string>& args, const ChildFault& fault = ChildFault());

// Every regular file under `dir`, by path relative to it, with its bytes.
std::map<std::string, std::string> filesUnder(const std::filesystem::path& dir);

// Every entry under `dir` except those inside work directories (tmp_*), by
// path relative to it: the type and bytes of a file, the target of a link, or
// the type of anything else. Links are not followed.
std::map<std::string, std::string> outsideWork(const std::filesystem::path& dir);

// Runs `steps` in a child process as user and group `id` (an attacker's
// steps: the tests run them as nobody when they run as root); true when they
// succeed (return true).
bool runAs(unsigned id, bool (*steps)());

// The uid and gid of nobody.
constexpr unsigned kNobody = 65534;

} // namespace vorn
