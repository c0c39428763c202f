// Text from files and the command line as the console shows it: every byte
// that could move the cursor, set the window title or clear the screen is
// written as \xHH (upper-case hex), so nothing a file holds acts on the
// terminal. Two rules, one for names and one for lines of a file's text.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace vorn {

// Names (a directory entry's, a path's, an OBJ object's or token's, an
// argument): the bytes a terminal would act on (the C0 controls, DEL, and the
// C1 controls, whether written in UTF-8 or as the single bytes 80..9F) appear
// as \xHH. Every other byte, UTF-8 letters and the bytes of other encodings
// included, is shown as it is.
void appendShownName(std::string& out, std::string_view name);
std::string shownName(std::string_view name);

// A line of a file's text, which may be any bytes at all: every byte outside
// printable ASCII (0x20..0x7E) as \xHH, cut after `limit` bytes with "...".
void appendPrintable(std::string& out, std::string_view text, std::size_t limit = std::string_view::npos);

} // namespace vorn
