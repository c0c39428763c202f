#include "driver/sink.h"

#include <array>
#include <charconv>
#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

// "00 " .. "ff ", three characters a byte, built once.
constexpr std::array<char, 256 * 3> makeHexTable() {
    std::array<char, 256 * 3> t{};
    const char* digits = "0123456789abcdef";
    for (int v = 0; v < 256; ++v) {
        t[static_cast<std::size_t>(v * 3)] = digits[v >> 4];
        t[static_cast<std::size_t>(v * 3 + 1)] = digits[v & 15];
        t[static_cast<std::size_t>(v * 3 + 2)] = ' ';
    }
    return t;
}
constexpr std::array<char, 256 * 3> kHex = makeHexTable();

} // namespace

void Sink::num(std::int64_t value) {
    char tmp[24];
    auto res = std::to_chars(tmp, tmp + sizeof tmp, value);
    put(std::string_view(tmp, static_cast<std::size_t>(res.ptr - tmp)));
}

void Sink::hex(std::uint8_t value) {
    buf.append(&kHex[value * 3u], 3);
    if (fd >= 0 && buf.size() >= kFlushAt) flush();
}

void Sink::hexRun(const std::uint8_t* data, std::size_t n) {
    std::size_t at = buf.size();
    buf.resize(at + 3 * n);
    char* out = buf.data() + at;
    for (std::size_t i = 0; i < n; ++i, out += 3) std::memcpy(out, &kHex[data[i] * 3u], 3);
    if (fd >= 0 && buf.size() >= kFlushAt) flush();
}

void Sink::flush() {
    if (fd < 0) return;
    const char* p = buf.data();
    std::size_t left = buf.size();
    while (left > 0 && !failed) {
#ifdef _WIN32
        int n = ::_write(fd, p, static_cast<unsigned>(left > (1u << 30) ? (1u << 30) : left));
#else
        ssize_t n = ::write(fd, p, left);
#endif
        if (n <= 0) {
#ifndef _WIN32
            if (n < 0 && errno == EINTR) continue;
#endif
            failed = true;
            break;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    buf.clear();
}
