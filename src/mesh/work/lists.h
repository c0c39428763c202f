// The lists of an EDG or FAC file read as its bytes arrive, in pieces of any
// size, so a line of any length takes no more memory than the numbers it
// keeps. Lines and fields follow the rules of whole lines read with
// LineReader and forEachField: lines end at '\n', one carriage
// return before it is dropped, a byte order mark as the first three bytes is
// dropped, a line of blanks holds no list, fields split at runs of commas,
// each a whole decimal number between blanks.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "mesh/work/packed.h"

namespace vorn {

// One list as it was read.
struct ListLine {
    std::int64_t number = 0;  // the line, counted from 1
    // Every field a whole number, at least one of them (with `pairs`, two).
    bool wellFormed = true;
    // Every number names a vertex of the block (0 .. n - 1).
    bool inside = true;
    std::size_t count = 0;              // the numbers read
    std::array<std::int64_t, 2> first{};  // the first two of them
};

class ListReader {
public:
    // A reader of the lists of a block of n vertices. With a store, the
    // numbers of each list that is well formed and inside the block are
    // appended to it (in at least the width of n - 1); any other list leaves
    // it as it was. Each list that is not a blank line goes to take(list);
    // reading stops once take returns false.
    ListReader(std::size_t n, bool pairs, PackedIndices* store, std::function<bool(const ListLine&)> take);

    // The next bytes of the text; false once reading has stopped.
    bool feed(std::string_view piece);
    // The end of the text: its last line, when it has no line end.
    bool finish();
    // Before finish(): whether a line has ended, and whether a carriage
    // return came before some later byte (with no line end, the text is one
    // line).
    bool sawLineEnd() const { return lines_ > 0; }
    bool crBeforeLast() const;

private:
    enum class Field { start, plus, minus, digits, trail };
    void byte(char c);
    void lineByte(char c);
    void addDigit(char c);
    void endField();
    void endLine();
    void number(std::int64_t v);

    std::size_t n_;
    bool pairs_;
    PackedIndices* store_;
    std::function<bool(const ListLine&)> take_;
    bool stopped_ = false;
    // The text's first bytes, held until they are known not to be a byte order mark.
    char head_[3] = {};
    std::size_t headSize_ = 0;
    bool started_ = false;
    bool cr_ = false, crThenMore_ = false;  // a carriage return seen; one with a byte after it
    bool heldCr_ = false;                   // a carriage return that may end the line
    std::int64_t lines_ = 0;  // the lines ended
    // The line being read.
    ListLine line_;
    bool lineBytes_ = false;  // it has a byte
    bool lineText_ = false;   // it has a byte that is not a blank
    std::size_t lineStart_ = 0;  // the store's size when it began
    // The field being read.
    Field field_ = Field::start;
    bool fieldBytes_ = false;
    bool negative_ = false;
    std::uint64_t magnitude_ = 0;
};

} // namespace vorn
