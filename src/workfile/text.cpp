/*
 * Builds the opening of messages about a line and tests text for being blank or holding lone
 * carriage returns.
 */
#include "workfile/text.h"

namespace vorn {


std::string lineAt(std::string_view path, std::int64_t line) {
    std::string text(path);
    text += " line ";
    appendNum(text, line);
    text += ": ";
    return text;
}


bool onlySpace(std::string_view s) {
    for (char c : s)
        if (!isSpace(c)) return false;
    return true;
}

void crAloneNotice(Sink& out, std::string_view path, std::string_view text) {
    std::size_t cr = text.find('\r');
    // The first '\r' decides: in "a\r" it is the last byte and gives no notice, while "a\rb" gives
    // one.
    if (cr == std::string_view::npos || cr + 1 == text.size() || text.find('\n') != std::string_view::npos) return;
    crAloneNotice(out, path);
}

void crAloneNotice(Sink& out, std::string_view path) {
    out.put(path);
    out.put(": line ends are CR alone, read as one line\n");
}

} // namespace vorn
