// One buffered channel for console text. Everything an operation prints goes
// through here in call order; bytes use the hex table, numbers std::to_chars.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

struct Sink {
    // fd < 0 keeps all text in `buf` (tests read it there); otherwise text is
    // written to fd whenever the buffer passes kFlushAt bytes, and on flush().
    int fd = -1;
    std::string buf;
    // Set once a write to fd fails (closed pipe, full device). From then on the
    // text is dropped: a lost console never stops the work.
    bool failed = false;

    static constexpr std::size_t kFlushAt = 1 << 16;

    void put(std::string_view text) {
        buf.append(text);
        if (fd >= 0 && buf.size() >= kFlushAt) flush();
    }
    void put(char c) {
        buf.push_back(c);
        if (fd >= 0 && buf.size() >= kFlushAt) flush();
    }
    void num(std::int64_t value);
    // The byte dump form: two lower-case hex digits and one blank.
    void hex(std::uint8_t value);
    // Bytes [data, data + n) in the byte dump form.
    void hexRun(const std::uint8_t* data, std::size_t n);
    void flush();
};
