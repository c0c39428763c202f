#include "workfile/vexline.h"

#include <cstring>

#include "workfile/text.h"

namespace {

constexpr std::int64_t kHeld = std::int64_t{1} << 40;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// blanks, [+-], digits, blanks: the field's value and its sign and digits.
bool wholeNumber(std::string_view field, std::int64_t& value, std::string_view& written) {
    std::size_t p = 0, n = field.size();
    while (p < n && isBlank(field[p])) ++p;
    std::size_t from = p;
    bool negative = false;
    if (p < n && (field[p] == '+' || field[p] == '-')) negative = field[p++] == '-';
    std::size_t digits = p;
    std::int64_t v = 0;
    for (; p < n && isDigit(field[p]); ++p) {
        v = v * 10 + (field[p] - '0');
        if (v > kHeld) v = kHeld;
    }
    if (p == digits) return false;
    written = field.substr(from, p - from);
    while (p < n && isBlank(field[p])) ++p;
    if (p != n) return false;
    value = negative ? -v : v;
    return true;
}

// The '\n' bytes of text, counted eight at a time: a byte of w ^ 0x0A.. is zero
// exactly where w holds one, and the test below marks exactly the zero bytes
// (no sum carries into the next byte).
std::int64_t lineFeeds(std::string_view text) {
    constexpr std::uint64_t kTop = 0x8080808080808080ULL, kFeeds = 0x0A0A0A0A0A0A0A0AULL;
    std::int64_t n = 0;
    std::size_t i = 0;
    for (; text.size() - i >= 8; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, text.data() + i, 8);
        std::uint64_t x = w ^ kFeeds;
        std::uint64_t ones = (~(((x & ~kTop) + ~kTop) | x) & kTop) >> 7;  // 1 in each byte that held one
        n += static_cast<std::int64_t>((ones * 0x0101010101010101ULL) >> 56);  // summed into the top byte
    }
    for (; i < text.size(); ++i) n += text[i] == '\n';
    return n;
}

} // namespace

VexLineCount countVexLines(std::string_view text) {
    // The lines as forEachLine splits them, counted without splitting: every
    // '\n' ends one, and text after the last one is one more; the last line
    // with more than space holds the last byte that is not space.
    if (text.starts_with(kBom)) text.remove_prefix(kBom.size());
    VexLineCount c;
    if (text.empty()) return c;
    std::int64_t ends = lineFeeds(text);
    c.lines = ends + (text.back() != '\n');
    std::size_t last = text.size();
    while (last > 0 && isSpace(text[last - 1])) --last;
    if (last > 0) c.lastText = ends - lineFeeds(text.substr(last)) + 1;
    return c;
}

std::string vexLineCountMessage(std::string_view path, const VexLineCount& c, std::int64_t n) {
    std::string text(path);
    text += ": ";
    appendNum(text, c.lines < n ? c.lines : c.lastText);
    text += " lines for ";
    appendNum(text, n);
    text += " vertices (a line was deleted or added)";
    return text;
}

VexLine3 readVexLine(std::string_view line) {
    VexLine3 r;
    if (onlySpace(line)) return r;
    r.form = VexLineForm::malformed;
    std::size_t found = 0;
    bool ok = true;
    forEachField(line, [&](std::string_view field) {
        ok = wholeNumber(field, r.value[found], r.written[found]);
        ++found;
        return ok && found < 3;
    });
    if (ok && found == 3) r.form = VexLineForm::numbers;
    return r;
}

void appendShown(std::string& out, std::string_view text, std::size_t limit) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::size_t n = text.size() < limit ? text.size() : limit;
    for (std::size_t i = 0; i < n; ++i) {
        auto u = static_cast<unsigned char>(text[i]);
        if (u >= 0x20 && u <= 0x7E) {
            out += text[i];
            continue;
        }
        out += "\\x";
        out += kHex[u >> 4];
        out += kHex[u & 15];
    }
    if (n < text.size()) out += "...";
}

std::string malformedLineMessage(std::string_view path, std::int64_t number, std::string_view line) {
    std::string text = lineAt(path, number);
    text += "not three whole numbers x,y,z: ";
    appendShown(text, line, 60);
    return text;
}
