#include "mesh/base/json_text.h"

#include <algorithm>

#include "platform/console/sink.h"
#include "workfile/text.h"
#include "workfile/utf8.h"

namespace vorn {

std::string withControlPictures(std::string_view text) {
    std::string s;
    s.reserve(text.size());
    eachUtf8(text, [&](std::string_view piece, std::size_t n) {
        auto c = static_cast<unsigned char>(piece[0]);
        if (c < 0x20 || c == 0x7F) {
            // U+2400 + c, or U+2421 for DEL: E2 90 80+c / E2 90 A1.
            s += "\xE2\x90";
            s += static_cast<char>(c == 0x7F ? 0xA1 : 0x80 + c);
        } else if (n == 0) {
            s += "\xEF\xBF\xBD";
        } else {
            s += piece;
        }
    });
    return s;
}

bool plainAscii(std::string_view text, std::string_view escaped) {
    return std::all_of(text.begin(), text.end(), [escaped](char c) {
        return c >= 0x20 && c < 0x7F && escaped.find(c) == std::string_view::npos;
    });
}

void appendJsonText(std::string& out, std::string_view text, JsonFor reader) {
    // Printable ASCII without a quote, a backslash or < > &, as most names
    // are, is the same text for every reader: copied whole.
    if (plainAscii(text, "\"\\<>&")) {
        out += '"';
        out.append(text);
        out += '"';
        return;
    }
    std::string pictured;
    if (reader == JsonFor::page) {
        pictured = withControlPictures(text);
        text = pictured;
    }
    const bool page = reader == JsonFor::page;
    out += '"';
    eachUtf8(text, [&](std::string_view piece, std::size_t n) {
        auto c = static_cast<unsigned char>(piece[0]);
        // Bytes outside UTF-8 and controls reach here for a program only;
        // on a page they are pictures by now.
        if (n == 0 || c < 0x20 || (page && (c == '<' || c == '>' || c == '&'))) {
            out += "\\u00";
            out += kHexLower[c >> 4];
            out += kHexLower[c & 15];
            return;
        }
        // U+2028 and U+2029 (E2 80 A8, E2 80 A9) end a line in older scripts.
        if (page && n == 3 && c == 0xE2 && piece[1] == '\x80' && (piece[2] == '\xA8' || piece[2] == '\xA9')) {
            out += piece[2] == '\xA8' ? "\\u2028" : "\\u2029";
            return;
        }
        if (c == '"' || c == '\\') out += '\\';
        out += piece;
    });
    out += '"';
}

std::string jsonReadForm(std::string_view text) {
    std::string out;
    eachUtf8(text, [&](std::string_view piece, std::size_t n) {
        if (n > 0) {
            out += piece;
            return;
        }
        auto c = static_cast<unsigned char>(piece[0]);  // >= 0x80: two bytes in UTF-8
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    });
    return out;
}

void appendJsonKey(std::string& out, std::string_view key) {
    out += '"';
    out += key;
    out += "\":";
}

void appendJsonField(std::string& out, std::string_view key, std::int64_t value) {
    appendJsonKey(out, key);
    appendNum(out, value);
}

void appendJsonField(std::string& out, std::string_view key, std::string_view text, JsonFor reader) {
    appendJsonKey(out, key);
    appendJsonText(out, text, reader);
}

} // namespace vorn
