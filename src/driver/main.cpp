#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "driver/dispatch.h"
#include "platform/fileio.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

int runOperation(const std::vector<std::string>& args) {
    Run run;
    run.out.fd = 1;
    Status status = vornMain(run, args);
    run.out.flush();
    return static_cast<int>(status);
}

} // namespace

#ifdef _WIN32

// The wide entry point: the arguments arrive as the user typed them, whatever
// the code page, and leave as UTF-8.
int wmain(int argc, wchar_t** argv) {
    // Console text leaves as it is built ("\n" stays "\n"): the same bytes as
    // on every other platform in a file or a pipe. A console window gets it
    // through the sink's wide-character output.
    ::_setmode(1, _O_BINARY);
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.push_back(textOf(std::filesystem::path(argv[i])));
    return runOperation(args);
}

#else

int main(int argc, char** argv) {
#ifdef SIGPIPE
    // A console that goes away must not stop the work files: writes to a
    // closed pipe fail instead, and the console text is dropped.
    std::signal(SIGPIPE, SIG_IGN);
#endif
#ifdef SIGXFSZ
    // A write past the file-size limit fails like any failed write, so the
    // run reports it and the rebuild removes its new file, instead of the
    // process ending in the middle of a work file.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    return runOperation(std::vector<std::string>(argv + 1, argv + argc));
}

#endif
