// JSON as vorn-mesh writes it, in its documents for programs (`json`) and in
// the data its pages hand their script: strings in the form their reader
// needs, keys, and fields of a key and a value. Commas, brackets and line
// ends are the caller's, as each document lays them out.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace vorn {

// Who reads a string.
enum class JsonFor {
    // A program: every byte is kept. '"' and '\' are escaped, and control
    // bytes and bytes that are not part of well-formed UTF-8 are written as
    // \u00XX (of the byte); everything else as it is.
    program,
    // A page's script, inside a <script> element: the text as a page shows
    // it (withControlPictures), with the JSON escapes, and < > & and U+2028,
    // U+2029 as \uXXXX, so no text ends the element or the script's string.
    page,
};

// Text as a page shows it: bytes that are not UTF-8 become U+FFFD, control
// characters (U+0000..U+001F, U+007F) their pictures U+2400..U+241F, U+2421,
// so a name can neither break the page nor hide what it holds.
std::string withControlPictures(std::string_view text);

// Whether `text` is printable ASCII (0x20 to 0x7E) with no byte of `escaped`:
// a text that an escape which pictures controls leaves as it is.
bool plainAscii(std::string_view text, std::string_view escaped);

// `text` as a JSON string, quotes included.
void appendJsonText(std::string& out, std::string_view text, JsonFor reader = JsonFor::program);

// The text a JSON reader gets from appendJsonText(text), in UTF-8: the
// same bytes, but each byte that is not part of well-formed UTF-8 as the
// character U+00XX. Names from an edits file are compared in this form.
std::string jsonReadForm(std::string_view text);

// "key": (keys are plain ASCII words).
void appendJsonKey(std::string& out, std::string_view key);
// "key":value
void appendJsonField(std::string& out, std::string_view key, std::int64_t value);
void appendJsonField(std::string& out, std::string_view key, std::string_view text, JsonFor reader = JsonFor::program);

} // namespace vorn
