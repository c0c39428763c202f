#include <csignal>
#include <cwchar>
#include <string>
#include <vector>

#include "driver/dispatch.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

namespace {

int runOperation(const std::vector<std::string>& args) {
    Run run;
    run.out.fd = 1;
    Status status = vornMain(run, args);
    run.out.flush();
    return static_cast<int>(status);
}

} // namespace

#ifdef _WIN32

namespace {

// An argument as UTF-8, the tool's text for names. A stray surrogate becomes
// U+FFFD, so such a name is one that cannot be opened.
std::string utf8Of(const wchar_t* arg) {
    int wide = static_cast<int>(std::wcslen(arg));
    if (wide == 0) return {};
    int bytes = ::WideCharToMultiByte(CP_UTF8, 0, arg, wide, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(bytes > 0 ? bytes : 0), '\0');
    if (bytes > 0) ::WideCharToMultiByte(CP_UTF8, 0, arg, wide, text.data(), bytes, nullptr, nullptr);
    return text;
}

} // namespace

// The wide entry point: the arguments arrive as the user typed them, whatever
// the code page, and leave as UTF-8.
int wmain(int argc, wchar_t** argv) {
    // Console text is written as it is built, "\n" and all, the same bytes as
    // on every other platform; the console shows it the same.
    ::_setmode(1, _O_BINARY);
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.push_back(utf8Of(argv[i]));
    return runOperation(args);
}

#else

int main(int argc, char** argv) {
#ifdef SIGPIPE
    // A console that goes away must not stop the work files: writes to a
    // closed pipe fail instead, and the console text is dropped.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    return runOperation(std::vector<std::string>(argv + 1, argv + argc));
}

#endif
