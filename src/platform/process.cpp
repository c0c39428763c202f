#include "platform/process.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>

#include "platform/paths.h"
#include "platform/system.h"

namespace vorn {

namespace {

bool gOutputClosed = false;

} // namespace

bool standardOutputWasClosed() { return gOutputClosed; }

#ifdef _WIN32

namespace {

bool isOpen(int fd) {
    // -2: a descriptor without a stream (no console).
    auto h = ::_get_osfhandle(fd);
    return h != -1 && h != -2;
}

} // namespace

std::vector<std::string> startProcess(int argc, wchar_t** argv) {
    for (int fd = 0; fd < 3; ++fd) {
        if (isOpen(fd)) continue;
        if (fd == 1) gOutputClosed = true;
        int null = ::_wopen(L"NUL", fd == 0 ? _O_RDONLY : _O_WRONLY);
        if (null >= 0 && null != fd) {
            ::_dup2(null, fd);
            ::_close(null);
        }
    }
    ::_setmode(1, _O_BINARY);
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.push_back(textOf(std::filesystem::path(argv[i])));
    return args;
}

#else

std::vector<std::string> startProcess(int argc, char** argv) {
    // The lowest free descriptor is the one taken, so the closed ones among
    // 0..2 are filled in order. Where the null device cannot be opened the
    // root directory holds the place: writes to it fail, and the console
    // text is dropped as on any failed console.
    for (int fd = 0; fd < 3; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        if (fd == 1) gOutputClosed = true;
        int held = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (held < 0) held = ::open("/", O_RDONLY | O_DIRECTORY);
        if (held >= 0 && held != fd) {
            ::dup2(held, fd);
            ::close(held);
        }
    }
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

#endif

} // namespace vorn
