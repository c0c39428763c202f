// The text of the work files as every writer and reader takes it: numbers,
// white space, lines, and the notices about lines.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/sink.h"

// The decimal text of v appended to s: no leading zeros, blanks or plus sign.
void appendNum(std::string& s, std::int64_t v);

// Space as the C library's isspace counts it: what atoi passes over before a
// number, and what a line the rebuild calls empty may hold.
constexpr bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
// Blank as isblank counts it, space and tab: what vorn-mesh passes over around
// a number and in a line it calls empty.
constexpr bool isBlank(char c) { return c == ' ' || c == '\t'; }

// s without blanks (isBlank) at either end.
std::string_view trimBlanks(std::string_view s);
// Whether s holds nothing but space (isSpace).
bool onlySpace(std::string_view s);

// The UTF-8 byte order mark an editor may put before a work file's first line.
inline constexpr std::string_view kBom = "\xEF\xBB\xBF";

// Calls fn(line, number) for every line of `text` (number counted from 1),
// without its line end, until fn returns false. Lines end at '\n'; one
// carriage return before it is dropped (a last line without a line end
// counts; an empty text has no lines). A leading byte order mark is dropped.
template <typename Fn>
void forEachLine(std::string_view text, Fn fn) {
    if (text.starts_with(kBom)) text.remove_prefix(kBom.size());
    std::int64_t number = 0;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (!fn(line, ++number)) return;
    }
}

// "PATH: lines after line COUNT ignored": a VEX file holds more lines with
// text than its block has vertices.
void ignoredLinesNotice(Sink& out, std::string_view path, std::int64_t count);
