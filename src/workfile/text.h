// The text of the work files as every writer and reader takes it: numbers,
// white space, lines, and the notices about lines.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/console/sink.h"

namespace vorn {

// The decimal text of v appended to s: no leading zeros, blanks or plus sign.
inline void appendNum(std::string& s, std::int64_t v) {
    char tmp[24];
    s.append(tmp, static_cast<std::size_t>(decimalText(tmp, v) - tmp));
}

// Space as the C library's isspace counts it: what atoi passes over before a
// number, and what a line the rebuild calls empty may hold.
constexpr bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
// Blank as isblank counts it, space and tab: what vorn-mesh passes over around
// a number and in a line it calls empty.
constexpr bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Whether s holds nothing but space (isSpace).
bool onlySpace(std::string_view s);

// How every refusal that leaves all files as they were ends its message.
inline constexpr std::string_view kNothingWritten = "; nothing written";

// The UTF-8 byte order mark an editor may put before a work file's first line.
inline constexpr std::string_view kBom = "\xEF\xBB\xBF";

// The lines of a text that arrives in pieces, handed to fn(line, number)
// (number counted from 1) without their line ends. Lines end at '\n'; one
// carriage return before it is dropped; a last line without a line end counts
// once finish() is called; an empty text has no lines. A byte order mark as
// the text's first three bytes is dropped, wherever the pieces cut it.
class LineReader {
public:
    // Hands fn every line that ends in `piece`; false once fn returned false
    // (the reader is then done).
    template <typename Fn>
    bool feed(std::string_view piece, Fn& fn) {
        if (started_) return split(piece, fn);
        // The text's first three bytes are looked at together.
        if (held_.size() + piece.size() < kBom.size()) {
            held_.append(piece);
            return true;
        }
        std::size_t take = kBom.size() - held_.size();
        std::string head = std::move(held_) + std::string(piece.substr(0, take));
        held_.clear();
        started_ = true;
        return (head == kBom || split(head, fn)) && split(piece.substr(take), fn);
    }
    // What finish() will hand out: the text after the last line end.
    std::string_view pending() const { return held_; }
    // The end of the text: its last line, when it has no line end.
    template <typename Fn>
    bool finish(Fn& fn) {
        if (!started_) {
            started_ = true;
            std::string head = std::move(held_);  // shorter than a byte order mark
            held_.clear();
            if (!split(head, fn)) return false;
        }
        if (held_.empty()) return true;
        std::string last = std::move(held_);
        held_.clear();
        return give(last, fn);
    }

private:
    template <typename Fn>
    bool split(std::string_view piece, Fn& fn) {
        for (;;) {
            std::size_t end = piece.find('\n');
            if (end == std::string_view::npos) {
                held_.append(piece);
                return true;
            }
            bool go;
            if (held_.empty()) {
                go = give(piece.substr(0, end), fn);
            } else {
                held_.append(piece.substr(0, end));
                go = give(held_, fn);
                held_.clear();
            }
            if (!go) return false;
            piece.remove_prefix(end + 1);
        }
    }
    template <typename Fn>
    bool give(std::string_view line, Fn& fn) {
        if (line.ends_with('\r')) line.remove_suffix(1);
        return fn(line, ++number_);
    }

    std::string held_;  // the start of a line begun in an earlier piece
    std::int64_t number_ = 0;
    bool started_ = false;
};

// The lines of a whole text, as LineReader splits them, until fn returns false.
template <typename Fn>
void forEachLine(std::string_view text, Fn fn) {
    LineReader reader;
    if (reader.feed(text, fn)) reader.finish(fn);
}

// "PATH line K: ", how every message about one line of a file begins.
std::string lineAt(std::string_view path, std::int64_t line);

// Calls fn(field) for each field of `line` split at ',' the way strtok splits
// it (a run of commas is one separator; commas at either end are passed
// over), until fn returns false.
template <typename Fn>
void forEachField(std::string_view line, Fn fn) {
    for (std::size_t p = 0;;) {
        p = line.find_first_not_of(',', p);
        if (p == std::string_view::npos) return;
        std::size_t end = line.find(',', p);
        if (end == std::string_view::npos) end = line.size();
        if (!fn(line.substr(p, end - p))) return;
        p = end;
    }
}

// "PATH: line ends are CR alone, read as one line", printed when `text` holds
// a carriage return before its last byte and no line feed: an old Mac
// editor's line ends are none for LineReader, so the file is one line and
// only its first vertex can change.
void crAloneNotice(Sink& out, std::string_view path, std::string_view text);
// The same notice, for a text whose reader has told the case itself.
void crAloneNotice(Sink& out, std::string_view path);

} // namespace vorn
