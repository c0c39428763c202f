#include "workfile/shown.h"

#include "platform/console/sink.h"

namespace vorn {

namespace {

void appendHex(std::string& out, unsigned char u) {
    out += "\\x";
    out += kHexUpper[u >> 4];
    out += kHexUpper[u & 15];
}

// The length of the well-formed UTF-8 sequence of two to four bytes at s[i]
// that is no C1 control (U+0080..U+009F), or 0.
std::size_t utf8Length(std::string_view s, std::size_t i) {
    auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char u = at(i);
    std::size_t n = u >= 0xC2 && u <= 0xDF ? 2 : u >= 0xE0 && u <= 0xEF ? 3 : u >= 0xF0 && u <= 0xF4 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k)
        if ((at(i + k) & 0xC0) != 0x80) return 0;
    unsigned char v = at(i + 1);
    if (u == 0xC2 && v < 0xA0) return 0;                 // C1 controls
    if (u == 0xE0 && v < 0xA0) return 0;                 // overlong
    if (u == 0xED && v > 0x9F) return 0;                 // surrogates
    if (u == 0xF0 && v < 0x90) return 0;                 // overlong
    if (u == 0xF4 && v > 0x8F) return 0;                 // past U+10FFFF
    return n;
}

} // namespace

void appendShownName(std::string& out, std::string_view name) {
    for (std::size_t i = 0; i < name.size();) {
        auto u = static_cast<unsigned char>(name[i]);
        if (u >= 0x20 && u < 0x7F) {
            out += name[i++];
            continue;
        }
        std::size_t n = u >= 0x80 ? utf8Length(name, i) : 0;
        if (u == 0xC2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) <= 0x9F &&
            static_cast<unsigned char>(name[i + 1]) >= 0x80) {
            // A C1 control in UTF-8: both bytes.
            appendHex(out, u);
            appendHex(out, static_cast<unsigned char>(name[i + 1]));
            i += 2;
            continue;
        }
        if (n == 0) {
            // A byte of no UTF-8 sequence is a control only from 80 to 9F
            // (the C1 controls of an 8-bit terminal); others, a Latin-1
            // letter say, are shown as they are.
            if (u < 0x20 || u == 0x7F || (u >= 0x80 && u <= 0x9F)) appendHex(out, u);
            else out += name[i];
            ++i;
            continue;
        }
        out.append(name.substr(i, n));
        i += n;
    }
}

std::string shownName(std::string_view name) {
    std::string out;
    appendShownName(out, name);
    return out;
}

void appendPrintable(std::string& out, std::string_view text, std::size_t limit) {
    std::size_t n = text.size() < limit ? text.size() : limit;
    for (std::size_t i = 0; i < n; ++i) {
        auto u = static_cast<unsigned char>(text[i]);
        if (u >= 0x20 && u <= 0x7E) out += text[i];
        else appendHex(out, u);
    }
    if (n < text.size()) out += "...";
}

} // namespace vorn
