#include "platform/clock.h"

#include <ctime>

#include "platform/system.h"

namespace vorn {

std::string localTimeStamp() {
    std::time_t now = std::time(nullptr);
    std::tm t {};
#ifdef _WIN32
    bool ok = ::localtime_s(&t, &now) == 0;
#else
    bool ok = ::localtime_r(&now, &t) != nullptr;
#endif
    if (!ok) t = std::tm{};
    // Each field within its width: 15 characters and the terminating zero.
    char text[32];
    std::size_t n = std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &t);
    return std::string(text, n);
}

} // namespace vorn
