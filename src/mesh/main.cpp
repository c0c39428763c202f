#include <csignal>
#include <string>
#include <vector>

#include "mesh/mesh.h"

int main(int argc, char** argv) {
#ifdef SIGPIPE
    std::signal(SIGPIPE, SIG_IGN);
#endif
    std::vector<std::string> args(argv + 1, argv + argc);
    MeshRun run;
    run.out.fd = 1;
    Status status = meshMain(run, args);
    run.out.flush();
    return static_cast<int>(status);
}
