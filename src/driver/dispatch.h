// The command line: exactly two arguments, the operation and the shape file.
#pragma once
#include <string>
#include <vector>

#include "core/run.h"

namespace vorn {

// Runs the operation that `args` (the arguments after the program's name)
// asks for, with its console text in run.out.
Status vornMain(Run& run, const std::vector<std::string>& args);

} // namespace vorn
