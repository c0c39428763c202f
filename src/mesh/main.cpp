/*
 * Starts the program by handing the arguments and meshMain to runProgram.
 */
#include "mesh/mesh.h"
#include "platform/process.h"

int VORN_MAIN(int argc, vorn::ArgChar** argv) { return vorn::runProgram<vorn::MeshRun>(argc, argv, vorn::meshMain); }
