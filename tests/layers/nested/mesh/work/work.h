// A lower sub-folder must not include a higher one.
#pragma once
#include "mesh/obj/obj.h"
