// One buffered channel for console text. Everything an operation prints goes
// through here in call order; bytes use the hex table, numbers decimalText.
#pragma once
#include <array>
#include <bit>
#include <cassert>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace vorn {

struct Sink {
    // fd < 0 keeps all text in `buf` (tests read it there). Otherwise `buf` is
    // a staging area of up to kFlushAt + kRoom bytes of which the first `used`
    // hold text; it goes to fd whenever `used` passes kFlushAt, and on flush().
    // The area grows as text comes, so a short console fills little memory.
    int fd = -1;
    std::string buf;
    std::size_t used = 0;
    // Set once a write to fd fails (closed pipe, full device). From then on the
    // text is dropped: a lost console never stops the work.
    bool failed = false;

    static constexpr std::size_t kFlushAt = 1 << 18;
    static constexpr std::size_t kRoom = 1 << 14;  // the most one room() call may ask for

    // Room for n <= kRoom bytes: the caller writes up to n bytes from the
    // returned pointer and then hands the end of what it wrote to commit().
    // Nothing else may use the sink in between: its text would land inside
    // the reserved bytes or past them and be lost. Debug builds check that
    // (SinkRoom below keeps one reservation across many records).
    char* room(std::size_t n) {
        if (fd < 0) {
            claim();
            std::size_t at = buf.size();
            buf.resize(at + n);
            return buf.data() + at;
        }
        if (buf.size() - used < n) makeRoom(n);
        claim();
        return buf.data() + used;
    }
    void commit(const char* end) {
        release();
        auto at = static_cast<std::size_t>(end - buf.data());
        if (fd < 0) {
            buf.resize(at);
            return;
        }
        used = at;
        if (used >= kFlushAt) flush();
    }

    void put(std::string_view text) {
        check();
        if (fd < 0) {
            buf.append(text);
            return;
        }
        while (text.size() > 0) {
            std::size_t n = text.size() < kRoom ? text.size() : kRoom;
            char* out = room(n);
            std::memcpy(out, text.data(), n);
            commit(out + n);
            text.remove_prefix(n);
        }
    }
    void put(char c) {
        char* out = room(1);
        *out = c;
        commit(out + 1);
    }
    void num(std::int64_t value);
    // The byte dump form: two lower-case hex digits and one blank.
    void hex(std::uint8_t value);
    // Bytes [data, data + n) in the byte dump form.
    void hexRun(const std::uint8_t* data, std::size_t n);
    // Writes the staged text to fd (fd >= 0); nothing to do otherwise.
    void flush();
    // Grows the staging area to hold n more bytes, or once it is whole
    // flushes it.
    void makeRoom(std::size_t n);

    // Debug builds set it from room() to commit() and check it on every call.
    bool reserved = false;
    void check() const { assert(!reserved && "a Sink call between room() and commit()"); }
    void claim() {
        check();
#ifndef NDEBUG
        reserved = true;
#endif
    }
    void release() {
#ifndef NDEBUG
        assert(reserved && "commit() without room()");
        reserved = false;
#endif
    }
};

// Writes console text whole to the open descriptor fd (standard output), as
// writeAll does; a Windows console window gets it as UTF-16 instead, so that
// names show as they are whatever its code page. False once a write fails.
bool writeConsole(int fd, std::string_view text);

// One reservation of the sink's room kept across many short texts: need(n)
// answers where the next n bytes (n <= Sink::kRoom) may be written, taking
// fresh room when what is left is too small, and the writer hands the end of
// what it wrote back to wrote(). close() commits the text, after which the
// sink may be used directly again; debug builds check that it was called.
// (A destructor that commits would cost the dump's loop: the open room would
// have to be kept ready for unwinding at every call that may throw.)
class SinkRoom {
public:
    explicit SinkRoom(Sink& sink) : sink_(sink) {}
    SinkRoom(const SinkRoom&) = delete;
    SinkRoom& operator=(const SinkRoom&) = delete;
#ifndef NDEBUG
    ~SinkRoom() { assert(at_ == nullptr && "a SinkRoom left without close()"); }
#endif

    char* need(std::size_t n) {
        if (static_cast<std::size_t>(end_ - at_) < n) {
            close();
            at_ = sink_.room(Sink::kRoom);
            end_ = at_ + Sink::kRoom;
        }
        return at_;
    }
    // The end of the room need() answered from.
    char* end() const { return end_; }
    void wrote(char* end) { at_ = end; }
    void close() {
        if (at_ != nullptr) sink_.commit(at_);
        at_ = end_ = nullptr;
    }

private:
    Sink& sink_;
    char* at_ = nullptr;
    char* end_ = nullptr;
};

// The sixteen hexadecimal digits: lower case for the byte dump and the text
// formats that write hex (JSON escapes, fingerprints, names in OBJ text),
// upper case for the \xHH of bytes shown in messages.
inline constexpr char kHexLower[] = "0123456789abcdef";
inline constexpr char kHexUpper[] = "0123456789ABCDEF";

// "00 " .. "ff ", three characters a byte and one of padding, built once: each
// byte is one four-byte copy, the padding overwritten by the next byte. The
// characters lie in memory order whatever the byte order of a word.
constexpr std::uint32_t hexWord(char c0, char c1, char c2, char c3) {
    auto u = [](char c) { return static_cast<std::uint32_t>(static_cast<unsigned char>(c)); };
    if (std::endian::native == std::endian::little) return u(c0) | u(c1) << 8 | u(c2) << 16 | u(c3) << 24;
    return u(c3) | u(c2) << 8 | u(c1) << 16 | u(c0) << 24;
}
constexpr std::array<std::uint32_t, 256> makeHexTable() {
    std::array<std::uint32_t, 256> t{};
    for (std::size_t v = 0; v < 256; ++v) t[v] = hexWord(kHexLower[v >> 4], kHexLower[v & 15], ' ', ' ');
    return t;
}
inline constexpr std::array<std::uint32_t, 256> kHexTable = makeHexTable();

// The byte dump form of bytes [data, data + n) at out, which has room for
// 3 * n + 1 bytes (the last one is scratch); returns the end of the text.
inline char* hexText(char* out, const std::uint8_t* data, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i, out += 3) std::memcpy(out, &kHexTable[data[i]], 4);
    return out;
}

// "00" .. "99": two decimal digits a copy.
inline constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// `value` in decimal at `out`, which has room for 20 bytes; returns the end of
// the text. The same text as std::to_chars, with a short path for the numbers
// below 100000 that the dump and the work files are made of.
inline char* decimalText(char* out, std::int64_t value) {
    if (value <= -100000 || value >= 100000) return std::to_chars(out, out + 20, value).ptr;
    if (value < 0) {
        *out++ = '-';
        value = -value;
    }
    auto v = static_cast<std::uint32_t>(value);
    auto pair = [&](std::uint32_t two) {
        std::memcpy(out, kDigitPairs + 2 * two, 2);
        out += 2;
    };
    if (v < 10) {
        *out++ = static_cast<char>('0' + v);
    } else if (v < 100) {
        pair(v);
    } else if (v < 1000) {
        *out++ = static_cast<char>('0' + v / 100);
        pair(v % 100);
    } else if (v < 10000) {
        pair(v / 100);
        pair(v % 100);
    } else {
        *out++ = static_cast<char>('0' + v / 10000);
        pair(v / 100 % 100);
        pair(v % 100);
    }
    return out;
}

} // namespace vorn
