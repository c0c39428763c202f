#include "platform/sink.h"

#include <charconv>

#include "platform/fileio.h"
#include "platform/hexcode.h"

namespace {

// Bytes per hexTextWith call that fit in one room() request.
constexpr std::size_t kRunChunk = (Sink::kRoom - kHexSlack) / 3;

} // namespace

void Sink::num(std::int64_t value) {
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
        char* out = room(3 * part + kHexSlack);
        commit(hexTextWith(widestHexUnit(), out, data, part));
        data += part;
        n -= part;
    }
}

void Sink::flush() {
    check();
    if (fd < 0) return;
    // A failed console is not written again: its text is dropped.
    if (!failed && !writeConsole(fd, std::string_view(buf.data(), used))) failed = true;
    used = 0;
    if (buf.size() != kFlushAt + kRoom) buf.resize(kFlushAt + kRoom);
}
