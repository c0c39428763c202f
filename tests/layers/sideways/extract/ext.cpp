// The two operations do not include each other.
#include "rebuild/build.h"
