/*
 * Reads one VEX line as three whole numbers and builds the two messages used when a file is
 * refused. readVexLine passes each field to wholeNumber and sets the form to numbers only once
 * three fields have passed. The written views point into the caller's line, so that text must
 * outlive the result.
 */
#include "workfile/vexline.h"

#include "workfile/shown.h"
#include "workfile/text.h"

namespace vorn {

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
        // Clamping after every digit keeps v * 10 + 9 near 1.1e13, so no run of digits, however
        // long, can overflow.
        if (v > kHeld) v = kHeld;
    }
    if (p == digits) return false;
    written = field.substr(from, p - from);
    while (p < n && isBlank(field[p])) ++p;
    if (p != n) return false;
    value = negative ? -v : v;
    return true;
}

} // namespace

std::string vexLineCountMessage(std::string_view path, const VexLineCount& c, std::int64_t n) {
    return std::string(path) + ": " + std::to_string(c.lines < n ? c.lines : c.lastText) + " lines for " +
           std::to_string(n) + " vertices (a line was deleted or added)";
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
        // Stopping at the third field keeps found from indexing past value[2].
        return ok && found < 3;
    });
    if (ok && found == 3) r.form = VexLineForm::numbers;
    return r;
}

std::string malformedLineMessage(std::string_view path, std::int64_t number, std::string_view line) {
    std::string text = lineAt(path, number);
    text += "not three whole numbers x,y,z: ";
    appendPrintable(text, line, 60);
    return text;
}

} // namespace vorn
