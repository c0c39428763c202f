#include "workfile/shown.h"

#include "platform/console/sink.h"
#include "workfile/utf8.h"

namespace vorn {

namespace {

void appendHex(std::string& out, unsigned char u) {
    out += "\\x";
    out += kHexUpper[u >> 4];
    out += kHexUpper[u & 15];
}

} // namespace

void appendShownName(std::string& out, std::string_view name) {
    eachUtf8(name, [&](std::string_view piece, std::size_t n) {
        auto u = static_cast<unsigned char>(piece[0]);
        if (n == 2 && u == 0xC2 && static_cast<unsigned char>(piece[1]) <= 0x9F) {
            // A C1 control in UTF-8: both bytes.
            appendHex(out, u);
            appendHex(out, static_cast<unsigned char>(piece[1]));
            return;
        }
        // A byte of no UTF-8 sequence is a control only from 80 to 9F (the C1
        // controls of an 8-bit terminal); others, a Latin-1 letter say, are
        // shown as they are.
        if (u < 0x20 || u == 0x7F || (n == 0 && u <= 0x9F)) appendHex(out, u);
        else out += piece;
    });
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
