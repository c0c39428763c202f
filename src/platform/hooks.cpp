/*
 * Environment variables become faults or delays at the points where the writers call in, and an
 * unset one leaves the normal path. The kill step is parsed once and kept, while the lock wait and
 * the pause are looked up at each call.
 */
#include "platform/hooks.h"

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>

#include "platform/system.h"


namespace vorn {

namespace {

long long killAt() {
    static const long long at = [] {
        const char* v = std::getenv("VORN_TEST_KILL_AT");
        long long n = 0;
        if (v != nullptr) std::from_chars(v, v + std::string_view(v).size(), n);
        return n;
    }();
    return at;
}

} // namespace

void faultPoint() {
    static long long steps = 0;
    long long at = killAt();
    // Steps are counted only while a kill is set: with 3, two calls return and the third ends the
    // process.
    if (at <= 0 || ++steps != at) return;
#ifdef _WIN32
    ::TerminateProcess(::GetCurrentProcess(), 137);
#else
    ::kill(::getpid(), SIGKILL);
#endif
}

int lockWaitMs(int usual) {
    const char* v = std::getenv("VORN_TEST_LOCK_WAIT_MS");
    int ms = 0;
    // Leading digits suffice, so "250ms" gives 250; text without a number, an overflow, zero or a
    // negative gives `usual`.
    if (v == nullptr || std::from_chars(v, v + std::string_view(v).size(), ms).ec != std::errc() || ms <= 0) return usual;
    return ms;
}

bool writeFails(std::string_view name) {
#ifdef VORN_TEST_FAULTS
    static const char* const failing = std::getenv("VORN_TEST_FAIL_WRITE");
    return failing != nullptr && name == failing;
#else
    (void)name;
    return false;
#endif
}

void pauseInLock() {
    const char* v = std::getenv("VORN_TEST_PAUSE");
    if (v == nullptr || *v == '\0') return;
    std::string path(v);
#ifndef _WIN32
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    ::close(fd);
    struct stat st {};
    for (int i = 0; i < 60000 && ::stat(path.c_str(), &st) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
#else
    std::wstring wide(path.begin(), path.end());
    // Opened without sharing, so the handle must be closed before another process can remove the
    // file and end the wait.
    HANDLE h = ::CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    ::CloseHandle(h);
    for (int i = 0; i < 60000 && ::GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
#endif
}

} // namespace vorn
