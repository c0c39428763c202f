/*
 * Formats numbers and bytes straight into room reserved in the sink's buffer; flush writes the
 * used part to the descriptor, and text is dropped once a write has failed.
 */
#include "driver/sink.h"

#include <charconv>
#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

// Bytes per hexText call that fit in one room() request.
constexpr std::size_t kRunChunk = (Sink::kRoom - 1) / 3;

} // namespace

void Sink::num(std::int64_t value) {
    // The longest value, -9223372036854775808, takes 20 characters, so to_chars cannot run out of
    // room.
    char* out = room(24);
    commit(std::to_chars(out, out + 24, value).ptr);
}

void Sink::hex(std::uint8_t value) {
    char* out = room(4);
    commit(hexText(out, &value, 1));
}

void Sink::hexRun(const std::uint8_t* data, std::size_t n) {
    while (n > 0) {
        std::size_t part = n < kRunChunk ? n : kRunChunk;
        char* out = room(3 * part + 1);
        commit(hexText(out, data, part));
        data += part;
        n -= part;
    }
}

void Sink::flush() {
    if (fd < 0) return;
    const char* p = buf.data();
    std::size_t left = used;
    while (left > 0 && !failed) {
#ifdef _WIN32
        // _write returns an int, so 2^30 bytes per call keeps its count representable.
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
    // Reached after a failure too, which discards the unwritten rest.
    used = 0;
    // An empty first flush still sizes the buffer.
    if (buf.size() != kFlushAt + kRoom) buf.resize(kFlushAt + kRoom);
}
