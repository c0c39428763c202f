// Runs the built `vorn` as a child process, the way a user's shell would, with
// a fault of the machine set up for it.
#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

// The fault the child runs under; a default one is none.
struct ChildFault {
    // RLIMIT_FSIZE for the child, with SIGXFSZ ignored so that a write past
    // the limit fails instead of ending the process.
    std::optional<std::uint64_t> fileSizeLimit;
    // Leave SIGXFSZ at its default action with the limit: the tool must cope
    // on its own.
    bool defaultSigxfsz = false;
    // Standard output: this file (for instance /dev/full), or a pipe that the
    // parent reads when empty.
    std::string stdoutPath;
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

// Runs the child to its end, reading all of its console text.
ChildResult runChild(const std::vector<std::string>& args, const ChildFault& fault = ChildFault());

// Every regular file under `dir`, by path relative to it, with its bytes.
std::map<std::string, std::string> filesUnder(const std::filesystem::path& dir);
