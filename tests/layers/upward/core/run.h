// core/ must not include a stage.
#pragma once
#include "extract/ext.h"

namespace vorn {


} // namespace vorn
