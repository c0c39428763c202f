// The check's input: two file calls past the seam, and three that are not.
#include "platform/filecalls.h"

int f(const char* path) {
    int fd = sys::open(path, O_RDONLY);  // through the seam
    std::error_code ec;
    sys::rename(path, "b", ec);
    [[maybe_unused]] auto n = ::write(1, "\n", 1);  // the console
    std::filesystem::rename(path, "c", ec);
    return fd < 0 ? ::open(path, O_RDONLY) : fd;
}
