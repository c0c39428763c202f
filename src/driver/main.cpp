#include <string>
#include <vector>

#include "driver/dispatch.h"
#include "platform/process.h"

using namespace vorn;

int VORN_MAIN(int argc, ArgChar** argv) {
    std::vector<std::string> args = startProcess(argc, argv);
    Run run;
    run.out.fd = 1;
    run.out.flush();  // the staging area is allocated now, so printing never needs memory
    Status status = vornMain(run, args);
    run.out.flush();
    return static_cast<int>(status);
}
