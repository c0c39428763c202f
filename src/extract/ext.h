// The extraction, operations `e` (mode 0) and `o` (mode 1).
#pragma once
#include "driver/run.h"

Status ext(Run& run, int mode);
