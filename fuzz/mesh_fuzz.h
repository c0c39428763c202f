// What the vorn-mesh harnesses share: a scratch directory in memory, the
// work set an input describes, and the checks every page must pass.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"
#include "memory_files.h"

namespace vorn {

namespace meshfuzz {

// The parts of an input are separated by this byte (ASCII group separator).
inline constexpr char kSeparator = '\x1d';

inline std::vector<std::string_view> splitParts(std::string_view text) {
    std::vector<std::string_view> parts;
    for (;;) {
        std::size_t cut = text.find(kSeparator);
        parts.push_back(text.substr(0, cut));
        if (cut == std::string_view::npos) return parts;
        text.remove_prefix(cut + 1);
    }
}

// The harness's files live in the file system in memory that the fuzz
// build's tool code works on (memory_files.h): a directory "/fuzz/" for one
// input, made in an empty tree. The tree is emptied again once the input is
// done: libFuzzer takes memory an input leaves allocated for a possible leak
// and runs the input again to look.
struct Scratch {
    std::string dir = make();
    ~Scratch() { memfiles::reset(); }
    static std::string make() {
        memfiles::reset();
        FUZZ_CHECK(memfiles::makeDirectory("/fuzz"));
        return "/fuzz/";
    }
};

inline void writeFile(const std::string& path, std::string_view bytes) { FUZZ_CHECK(memfiles::putFile(path, bytes)); }

// Every entry of a directory, name to bytes ("/" for a directory).
using Files = memfiles::Files;
inline Files filesOf(const std::string& dir) { return memfiles::filesOf(dir); }

inline std::size_t lineCount(std::string_view text) {
    std::size_t n = 0;
    for (char c : text) n += c == '\n';
    return n + (!text.empty() && text.back() != '\n');
}

// The work directory of the shape file `shape` in `scratch` from parts (VEX, EDG, FAC) of
// each block, parts[first] on, at most eight blocks. A block's vertex count
// in its names is its VEX text's line count plus `skew` (-1..2), so names
// that disagree with the files are tried too.
// Returns the files written, as filesOf would read them.
inline Files writeWorkSet(const std::string& scratch, const std::vector<std::string_view>& parts, std::size_t first,
                          int skew, const std::string& shape = "s.sh") {
    const std::string dir = scratch + "tmp_" + shape + "/";
    FUZZ_CHECK(memfiles::makeDirectory(dir));
    Files written;
    auto put = [&](const std::string& name, std::string_view bytes) {
        writeFile(dir + name, bytes);
        written[name] = bytes;
    };
    std::size_t blocks = std::min<std::size_t>((parts.size() - first) / 3, 8);
    for (std::size_t j = 0; j < blocks; ++j) {
        std::string_view vex = parts[first + 3 * j];
        long long count = static_cast<long long>(lineCount(vex)) + skew;
        if (count < 0) count = 0;
        std::string tail = "_" + std::to_string(blocks) + "_" + std::to_string(j) + "_" + std::to_string(count) + "_" +
                           std::to_string(11 + 100 * j) + "_.TXT";
        put("VEX_" + shape + tail, vex);
        put("EDG_" + shape + tail, parts[first + 3 * j + 1]);
        put("FAC_" + shape + tail, parts[first + 3 * j + 2]);
    }
    return written;
}

// Every message is a whole line.
inline void checkConsole(std::string_view console) { FUZZ_CHECK(console.empty() || console.back() == '\n'); }

// A command that returned holds no file open.
inline void checkClosed() { FUZZ_CHECK(memfiles::openFiles() == 0); }

// A JSON value, by the grammar: the whole text is one value.
struct Json {
    std::string_view s;
    std::size_t i = 0;
    int depth = 0;

    void space() {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
    }
    bool literal(std::string_view word) {
        if (s.substr(i, word.size()) != word) return false;
        i += word.size();
        return true;
    }
    bool string() {
        if (i >= s.size() || s[i] != '"') return false;
        for (++i; i < s.size(); ++i) {
            auto c = static_cast<unsigned char>(s[i]);
            if (c == '"') {
                ++i;
                return true;
            }
            if (c < 0x20) return false;
            if (c != '\\') continue;
            if (++i >= s.size()) return false;
            char e = s[i];
            if (e == 'u') {
                for (int k = 0; k < 4; ++k) {
                    if (++i >= s.size()) return false;
                    char h = s[i];
                    bool hex = (h >= '0' && h <= '9') || (h >= 'a' && h <= 'f') || (h >= 'A' && h <= 'F');
                    if (!hex) return false;
                }
            } else if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos) {
                return false;
            }
        }
        return false;
    }
    bool digits() {
        std::size_t from = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        return i > from;
    }
    bool number() {
        if (i < s.size() && s[i] == '-') ++i;
        if (i < s.size() && s[i] == '0') ++i;
        else if (!digits()) return false;
        if (i < s.size() && s[i] == '.' && (++i, !digits())) return false;
        if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
            ++i;
            if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
            if (!digits()) return false;
        }
        return true;
    }
    bool value() {
        if (++depth > 64) return false;
        space();
        bool ok = false;
        if (i >= s.size()) ok = false;
        else if (s[i] == '{' || s[i] == '[') ok = container(s[i] == '{');
        else if (s[i] == '"') ok = string();
        else if (s[i] == 't') ok = literal("true");
        else if (s[i] == 'f') ok = literal("false");
        else if (s[i] == 'n') ok = literal("null");
        else ok = number();
        space();
        --depth;
        return ok;
    }
    bool container(bool object) {
        char close = object ? '}' : ']';
        ++i;
        space();
        if (i < s.size() && s[i] == close) {
            ++i;
            return true;
        }
        for (;;) {
            if (object) {
                space();
                if (!string()) return false;
                space();
                if (i >= s.size() || s[i] != ':') return false;
                ++i;
            }
            if (!value()) return false;
            if (i < s.size() && s[i] == ',') {
                ++i;
                continue;
            }
            if (i < s.size() && s[i] == close) {
                ++i;
                return true;
            }
            return false;
        }
    }
};

inline bool parsesAsJson(std::string_view text) {
    Json j{text};
    return j.value() && j.i == text.size();
}

inline std::size_t countOf(std::string_view text, std::string_view what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// Whether the bytes [p, end) are UTF-8 throughout (no overlong forms,
// surrogates or values beyond U+10FFFF) and hold no byte below 0x20 but the
// line feed. Eight bytes at once while they are ASCII (check.h): the page is
// mostly its script.
__attribute__((no_sanitize("address"))) inline bool pageText(const char* p, const char* end) {
    using namespace fuzzword;
    while (p < end) {
        if (std::uint64_t w; end - p >= 8 && (std::memcpy(&w, p, 8),
                                              ((w & kHigh) | (controlBytes(w) & ~bytesOf(w, '\n'))) == 0)) {
            p += 8;
            continue;
        }
        auto c = static_cast<unsigned char>(*p);
        if (c < 0x80) {
            if (c < 0x20 && c != '\n') return false;
            ++p;
            continue;
        }
        std::ptrdiff_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
        if (n == 0 || c > 0xF4 || end - p < n) return false;
        for (std::ptrdiff_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(p[k]) & 0xC0) != 0x80) return false;
        auto d = static_cast<unsigned char>(p[1]);
        if ((c == 0xE0 && d < 0xA0) || (c == 0xED && d >= 0xA0) || (c == 0xF0 && d < 0x90) || (c == 0xF4 && d >= 0x90))
            return false;
        p += n;
    }
    return true;
}

// A page as both page writers make it: UTF-8 without control bytes but the
// line feed, one head with one title, the data island and the script each once,
// and the island one JSON value from which no text leaves its string.
inline void checkPage(std::string_view page) {
    FUZZ_CHECK(pageText(page.data(), page.data() + page.size()));
    FUZZ_CHECK(page.starts_with("<!DOCTYPE html>\n"));
    FUZZ_CHECK(page.ends_with("</body>\n</html>\n"));
    std::string_view head = page.substr(0, page.find("</head>"));
    FUZZ_CHECK(head.size() < page.size() && countOf(head, "<title>") == 1 && countOf(head, "</title>") == 1);
    FUZZ_CHECK(countOf(page, "<script") == 2 && countOf(page, "</script>") == 2);
    constexpr std::string_view open = "<script type=\"application/json\" id=\"vorn-data\">";
    std::size_t from = page.find(open);
    FUZZ_CHECK(from != std::string_view::npos);
    from += open.size();
    std::size_t to = page.find("</script>", from);
    FUZZ_CHECK(to != std::string_view::npos);
    std::string_view json = page.substr(from, to - from);
    FUZZ_CHECK(json.find('<') == std::string_view::npos);
    FUZZ_CHECK(parsesAsJson(json));
    // The title holds text only: no markup of its own.
    std::size_t title = page.find("<title>") + 7;
    std::string_view shown = page.substr(title, page.find("</title>") - title);
    FUZZ_CHECK(shown.find_first_of("<>\"") == std::string_view::npos);
}

} // namespace meshfuzz

} // namespace vorn
