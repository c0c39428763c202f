/*
 * Parses lists of integers one byte at a time, keeping all state between calls so that a piece may
 * end anywhere, even inside a number. feed sends bytes through byte, which settles carriage
 * returns, and lineByte, which steps the state of the field; plain digits, commas and line ends
 * take a shortcut. endField turns the digits into a number and number stores it at once, before
 * the line is known to be good. endLine then judges the line, takes back what a bad one stored and
 * calls take_. finish must follow the last piece, or an unended last line is lost.
 */
#include "mesh/work/lists.h"

#include <algorithm>
#include <utility>

#include "workfile/text.h"

namespace vorn {

ListReader::ListReader(std::size_t n, bool pairs, PackedIndices* store, std::function<bool(const ListLine&)> take)
    : n_(n), pairs_(pairs), store_(store), take_(std::move(take)) {
    // An empty store can be widened up front for the largest index, n - 1. The test of n_ keeps
    // that subtraction from wrapping, and the cap keeps the cast from cutting off high bits.
    if (store_ != nullptr && store_->size() == 0 && n_ > 0) {
        unsigned w = packedWidth(static_cast<std::uint32_t>(std::min<std::size_t>(n_ - 1, UINT32_MAX)));
        if (w > store_->width) store_->widen(w);
    }
    if (store_ != nullptr) lineStart_ = store_->size();
}

bool ListReader::feed(std::string_view piece) {
    for (char c : piece) {
        if (stopped_) return false;
        if (!started_) {
            head_[headSize_++] = c;
            if (headSize_ < kBom.size()) continue;
            started_ = true;
            if (std::string_view(head_, headSize_) == kBom) continue;
            for (std::size_t i = 0; i < headSize_ && !stopped_; ++i) byte(head_[i]);
            continue;
        }
        // The shortcut must leave the same state as byte would. It therefore updates crThenMore_
        // itself, and leaves a line end to byte once any carriage return has been seen.
        if (!heldCr_ && line_.wellFormed) {
            // The common bytes, a digit and the comma after a number, without the rest of the rules.
            const bool digit = c >= '0' && c <= '9';
            if (digit && (field_ == Field::digits || (field_ == Field::start && !fieldBytes_))) {
                crThenMore_ = crThenMore_ || cr_;
                lineBytes_ = lineText_ = fieldBytes_ = true;
                field_ = Field::digits;
                addDigit(c);
                continue;
            }
            if (c == '\n' && !cr_) {
                endLine();
                continue;
            }
            if (c == ',' && field_ == Field::digits) {
                crThenMore_ = crThenMore_ || cr_;
                endField();
                continue;
            }
        }
        byte(c);
    }
    return !stopped_;
}

void ListReader::addDigit(char c) {
    // The magnitude up to 2^63 - 1, or 2^63 with a minus sign; beyond, out of range.
    const std::uint64_t limit = negative_ ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
    const auto d = static_cast<std::uint64_t>(c - '0');
    // Testing before multiplying avoids overflow. With magnitude 922337203685477580, a further 7
    // just fits; an 8 fits only after a minus sign, where the limit is one higher.
    if (magnitude_ > (limit - d) / 10) line_.wellFormed = false;
    else magnitude_ = magnitude_ * 10 + d;
}

bool ListReader::finish() {
    if (!started_) {
        started_ = true;
        for (std::size_t i = 0; i < headSize_ && !stopped_; ++i) byte(head_[i]);
    }
    if (stopped_) return false;
    if (heldCr_) {
        heldCr_ = false;  // the last line's carriage return, dropped
        lineBytes_ = true;
    }
    // A text that ended in '\n' has no bytes pending, so no extra empty line is counted.
    if (lineBytes_) endLine();
    return !stopped_;
}

bool ListReader::crBeforeLast() const {
    if (started_) return crThenMore_;
    const std::string_view head(head_, headSize_);  // a text shorter than a byte order mark
    const std::size_t cr = head.find('\r');
    return cr != std::string_view::npos && cr + 1 < head.size();
}

// A carriage return is held until the next byte shows its role. In "5\r\r\n" the first becomes a
// byte of the line and the second is dropped with the line end.
void ListReader::byte(char c) {
    if (cr_) crThenMore_ = true;
    if (heldCr_) {
        heldCr_ = false;
        if (c == '\n') {
            lineBytes_ = true;  // the line was the carriage return alone, or ends in one: dropped
            endLine();
            return;
        }
        lineByte('\r');  // not before a line end: a byte of the line
    }
    if (c == '\r') {
        cr_ = heldCr_ = true;
    } else if (c == '\n') {
        endLine();
    } else {
        lineByte(c);
    }
}

void ListReader::lineByte(char c) {
    lineBytes_ = true;
    // Whatever refused the line had already set lineText_, so endLine still reports it to take_.
    if (!line_.wellFormed) return;  // the line is refused: its rest is passed over
    if (c == ',') {
        lineText_ = true;
        endField();
        return;
    }
    const bool blank = isBlank(c);
    lineText_ = lineText_ || !blank;
    fieldBytes_ = true;
    const bool digit = c >= '0' && c <= '9';
    switch (field_) {
    case Field::start:
        if (blank) return;
        if (c == '+') field_ = Field::plus;
        else if (c == '-') field_ = Field::minus, negative_ = true;
        else if (digit) field_ = Field::digits;
        else line_.wellFormed = false;
        break;
    case Field::plus:  // a sign is followed by a digit: "+-5" is no number
    case Field::minus:
        if (digit) field_ = Field::digits;
        else line_.wellFormed = false;
        break;
    case Field::digits:
        if (blank) field_ = Field::trail;
        else if (!digit) line_.wellFormed = false;
        break;
    case Field::trail:
        if (!blank) line_.wellFormed = false;
        break;
    }
    // This follows the switch so that the digit that moves the field into Field::digits is counted
    // too.
    if (digit && field_ == Field::digits && line_.wellFormed) addDigit(c);
}

void ListReader::endField() {
    if (field_ == Field::digits || field_ == Field::trail) {
        // Negating as unsigned also covers a magnitude of 2^63, which has no positive std::int64_t
        // form.
        number(negative_ ? static_cast<std::int64_t>(0 - magnitude_) : static_cast<std::int64_t>(magnitude_));
    } else if (fieldBytes_) {
        line_.wellFormed = false;  // blanks alone, or a sign alone
    }
    field_ = Field::start;
    fieldBytes_ = negative_ = false;
    magnitude_ = 0;
}

void ListReader::number(std::int64_t v) {
    if (line_.count < 2) line_.first[line_.count] = v;
    ++line_.count;
    if (pairs_ && line_.count > 2) line_.wellFormed = false;
    // With n = 4, the line "1,9,2" stores 1, clears `inside` at 9 and skips 2; endLine then
    // removes the 1.
    if (!line_.inside || (v >= 0 && static_cast<std::uint64_t>(v) < n_)) {
        if (line_.inside && store_ != nullptr) store_->push_back(static_cast<std::uint32_t>(v));
        return;
    }
    line_.inside = false;
}

void ListReader::endLine() {
    line_.number = ++lines_;
    if (line_.wellFormed) endField();
    bool go = true;
    // On a line of blanks endField has just cleared wellFormed, but without text the line is
    // neither judged nor reported, only counted.
    if (lineText_) {
        if (line_.count == 0 || (pairs_ && line_.count != 2)) line_.wellFormed = false;
        // lineStart_ counts numbers, so the width turns it into bytes. The cut comes before take_,
        // which thus finds no numbers of a refused list in the store.
        if (store_ != nullptr && !(line_.wellFormed && line_.inside)) store_->bytes.resize(lineStart_ * store_->width);
        go = take_(line_);
    }
    line_ = ListLine{};
    lineBytes_ = lineText_ = false;
    field_ = Field::start;
    fieldBytes_ = negative_ = false;
    magnitude_ = 0;
    if (store_ != nullptr) lineStart_ = store_->size();
    stopped_ = !go;
}

} // namespace vorn
