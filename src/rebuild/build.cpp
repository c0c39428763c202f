#include "rebuild/build.h"

Status build(Run&) { return Status::ok; }
