#include "platform/console/sink.h"

#include <algorithm>

#include "platform/guard.h"
#include "platform/console/hexcode.h"
#include "platform/newfile.h"
#include "platform/system.h"

namespace vorn {

#ifdef _WIN32

namespace {

// The console's handle when fd is a Windows console, else null.
HANDLE consoleOf(int fd) {
    auto h = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    DWORD mode = 0;
    return h != INVALID_HANDLE_VALUE && ::GetConsoleMode(h, &mode) ? h : nullptr;
}

// A Windows console shows UTF-16 text: written as bytes, a name such as
// "Überflieger.sh" would show in the console's code page instead. The text
// is converted in pieces cut before a UTF-8 lead byte, so no character is split.
bool writeWide(HANDLE console, const char* p, std::size_t left) {
    constexpr std::size_t kPiece = 1 << 16;
    constexpr std::size_t kWrite = 1 << 13;  // UTF-16 units per console write
    std::wstring wide;
    while (left > 0) {
        std::size_t take = left < kPiece ? left : kPiece;
        std::size_t cut = take;
        while (cut > 0 && cut < left && (static_cast<unsigned char>(p[cut]) & 0xC0) == 0x80) --cut;
        if (cut > 0) take = cut;
        int units = ::MultiByteToWideChar(CP_UTF8, 0, p, static_cast<int>(take), nullptr, 0);
        if (units <= 0) return false;
        wide.resize(static_cast<std::size_t>(units));
        ::MultiByteToWideChar(CP_UTF8, 0, p, static_cast<int>(take), wide.data(), units);
        for (std::size_t at = 0; at < wide.size();) {
            std::size_t want = wide.size() - at < kWrite ? wide.size() - at : kWrite;
            // Keep a surrogate pair in one write.
            if (want < wide.size() - at && wide[at + want - 1] >= 0xD800 && wide[at + want - 1] < 0xDC00) --want;
            DWORD done = 0;
            if (!::WriteConsoleW(console, wide.data() + at, static_cast<DWORD>(want), &done, nullptr) || done == 0)
                return false;
            at += done;
        }
        p += take;
        left -= take;
    }
    return true;
}

} // namespace

bool writeConsole(int fd, std::string_view text) {
    if (text.empty()) return true;
    if (HANDLE console = consoleOf(fd)) return writeWide(console, text.data(), text.size());
    OutFile out{fd, true};
    return writeAll(out, text);
}

#else

bool writeConsole(int fd, std::string_view text) {
    OutFile out{fd, true};
    bool ok = writeAll(out, text);
    if (fd == 1) noteConsoleText(text);
    return ok;
}

#endif

namespace {

// Bytes per hexTextWith call that fit in one room() request.
constexpr std::size_t kRunChunk = (Sink::kRoom - kHexSlack) / 3;

} // namespace

void Sink::num(std::int64_t value) {
    char* out = room(24);
    commit(decimalText(out, value));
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
}

void Sink::makeRoom(std::size_t n) {
    constexpr std::size_t kWhole = kFlushAt + kRoom;
    if (buf.size() >= kWhole) {
        flush();
        return;
    }
    // used < kFlushAt and n <= kRoom: the whole area always holds them.
    std::size_t grown = std::max({2 * buf.size(), used + n, kRoom});
    buf.resize(std::min(grown, kWhole));
}

} // namespace vorn
