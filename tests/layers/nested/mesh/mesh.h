// The folder above its sub-folders includes them.
#pragma once
#include "mesh/obj/obj.h"
