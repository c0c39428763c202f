// The wall clock, for names that carry the time a file was put aside.
#pragma once
#include <string>

namespace vorn {

// The local time now as "YYYYMMDD-HHMMSS": fixed width, so names that carry
// it sort in time order.
std::string localTimeStamp();

} // namespace vorn
