// The rebuild, operation `b`: edited VEX files back into the shape file.
#pragma once
#include <cstdint>

#include "core/run.h"

Status build(Run& run);
