// The two operations do not include each other.
#include "rebuild/build.h"

namespace vorn {


} // namespace vorn
