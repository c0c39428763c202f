/*
 * Hands the command line to vornMain, with Run as its state.
 */
#include "driver/dispatch.h"
#include "platform/process.h"

int VORN_MAIN(int argc, vorn::ArgChar** argv) { return vorn::runProgram<vorn::Run>(argc, argv, vorn::vornMain); }
