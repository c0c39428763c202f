#include <string>
#include <vector>

#include "mesh/mesh.h"
#include "platform/process.h"

using namespace vorn;

int VORN_MAIN(int argc, ArgChar** argv) {
    std::vector<std::string> args = startProcess(argc, argv);
    MeshRun run;
    run.out.fd = 1;
    run.out.flush();  // the staging area is allocated now, so printing never needs memory
    Status status = meshMain(run, args);
    run.out.flush();
    return static_cast<int>(status);
}
