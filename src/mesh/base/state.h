// What one vorn-mesh command keeps: the shape file's name and the console.
#pragma once
#include <string>

#include "core/status.h"
#include "platform/console/sink.h"

namespace vorn {

struct MeshRun {
    std::string shFileName;  // as given; the work directory is found from it
    Sink out;                // console text (standard output)
};

} // namespace vorn
