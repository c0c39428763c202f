// The rebuild, operation `b`: edited VEX files back into the shape file.
#pragma once
#include <cstdint>

#include "driver/run.h"

Status build(Run& run);
