#include <csignal>
#include <string>
#include <vector>

#include "driver/dispatch.h"

int main(int argc, char** argv) {
#ifdef SIGPIPE
    // A console that goes away must not stop the work files: writes to a
    // closed pipe fail instead, and the console text is dropped.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    std::vector<std::string> args(argv + 1, argv + argc);
    Run run;
    run.out.fd = 1;
    Status status = vornMain(run, args);
    run.out.flush();
    return static_cast<int>(status);
}
