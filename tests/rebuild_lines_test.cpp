// A VEX file's lines into the image: the coordinate encoding, the field
// rules, the line rules and the messages of each line.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "rebuild/apply.h"

namespace vorn {

namespace {

using Bytes = std::vector<std::uint8_t>;

// The expected LineResult has no field of its own; the loop derives it from the other two. Bytes
// in stored mean stored, empty stored with console text means stop, and both empty means noEffect.
struct LineCase {
    const char* text;
    Bytes stored;         // empty: the six bytes keep their value
    const char* console;  // with console text: the line stops the rebuild
};

// Each vertex is written at position 1 of an eight-byte image, which leaves one 0xAA byte on
// either side to show a write that strays. Example: -256 is 0xFF00 in 16 bits, so it is expected
// as 00 FF.
TEST(Xyz2hex, EncodesThreeFieldsLowByteFirst) {
    // Commas in a row count as one separator and leading commas are skipped, so "1,,2,3" and
    // ",,1,2,3" both give 1, 2, 3. A field of blanks is still a field: "1, ,3" is refused. Blanks
    // around a number are allowed, but not between its sign and its digits.
    const LineCase cases[] = {
        {"256,-256,510", {0x00, 0x01, 0x00, 0xFF, 0xFE, 0x01}, ""},
        {"-1,0,32767", {0xFF, 0xFF, 0x00, 0x00, 0xFF, 0x7F}, ""},
        {"-32768,1,-2", {0x00, 0x80, 0x01, 0x00, 0xFE, 0xFF}, ""},
        {"12, -7 ,3", {12, 0, 0xF9, 0xFF, 3, 0}, ""},
        {"1,,2,3", {1, 0, 2, 0, 3, 0}, ""},
        {"1,2,3,4", {1, 0, 2, 0, 3, 0}, ""},
        {",,1,2,3", {1, 0, 2, 0, 3, 0}, ""},
        {"+5,\t-0009,  7 ", {5, 0, 0xF7, 0xFF, 7, 0}, ""},
        {"1,2,3,99999999999999999999999", {1, 0, 2, 0, 3, 0}, ""},  // a fourth field is not read
        {"1,2,3,a b\x01", {1, 0, 2, 0, 3, 0}, ""},
        {"", {}, ""},
        {"   ", {}, ""},
        {" \t\r\v\f", {}, ""},  // space only, as atoi passes it over
        // Anything else is refused, so nothing is applied as something else.
        {"a,b,c", {}, "d/f line 1: not three whole numbers x,y,z: a,b,c; nothing written\n"},
        {"100 0 -5", {}, "d/f line 1: not three whole numbers x,y,z: 100 0 -5; nothing written\n"},
        {"-5.7,0,0", {}, "d/f line 1: not three whole numbers x,y,z: -5.7,0,0; nothing written\n"},
        {"1,2", {}, "d/f line 1: not three whole numbers x,y,z: 1,2; nothing written\n"},
        {"0x10,0,0", {}, "d/f line 1: not three whole numbers x,y,z: 0x10,0,0; nothing written\n"},
        {"1e3,0,0", {}, "d/f line 1: not three whole numbers x,y,z: 1e3,0,0; nothing written\n"},
        {"1, ,3", {}, "d/f line 1: not three whole numbers x,y,z: 1, ,3; nothing written\n"},
        {"-,+,", {}, "d/f line 1: not three whole numbers x,y,z: -,+,; nothing written\n"},
        {",,,", {}, "d/f line 1: not three whole numbers x,y,z: ,,,; nothing written\n"},
        {"- 1,2,3", {}, "d/f line 1: not three whole numbers x,y,z: - 1,2,3; nothing written\n"},
        {"-100,0,100\r-100,150,-100", {},
         "d/f line 1: not three whole numbers x,y,z: -100,0,100\\x0D-100,150,-100; nothing written\n"},
        {"1,2,3\r", {}, "d/f line 1: not three whole numbers x,y,z: 1,2,3\\x0D; nothing written\n"},
        {"\xEF\xBC\x91,2,3", {},  // a full-width digit
         "d/f line 1: not three whole numbers x,y,z: \\xEF\\xBC\\x91,2,3; nothing written\n"},
        {"1,2,x" "1234567890123456789012345678901234567890123456789012345678901234567890", {},
         "d/f line 1: not three whole numbers x,y,z: 1,2,x1234567890123456789012345678901234567890123456789012345...; "
         "nothing written\n"},
    };
    for (const LineCase& c : cases) {
        // A fresh Run per row, so out.buf holds the messages of this line alone.
        vorn::Run run;
        run.shbuf.assign(8, 0xAA);
        VexLine line{"d/f"};
        line.number = 1;
        // Without this the rows with 32767 and -32768 would add the warning for values beyond
        // 10000 to a console that is expected empty.
        line.warned = true;  // the warning has its own cases below
        LineResult r = xyz2hex(run, line, c.text, 1);
        Bytes want(8, 0xAA);
        // With an empty stored this copies nothing, and want stays all 0xAA: a refused or blank
        // line must leave the whole image as it was.
        std::copy(c.stored.begin(), c.stored.end(), want.begin() + 1);
        // The order matters: stored bytes decide first, and only without them does the first
        // character of console tell stop from noEffect.
        LineResult expected = !c.stored.empty() ? LineResult::stored : *c.console ? LineResult::stop : LineResult::noEffect;
        EXPECT_EQ(r, expected) << c.text;
        EXPECT_EQ(run.shbuf, want) << c.text;
        EXPECT_EQ(run.out.buf, c.console) << c.text;
    }
}

// A vertex is stored only where its six bytes lie inside the image.
TEST(Xyz2hex, SixBytesInsideTheImage) {
    // In eight bytes the last position with room for six is 8 - 6 = 2; at 3 the vertex would need
    // byte 8, one past the end. A position that does not fit, negative ones included, gives
    // noEffect and not stop.
    const struct {
        std::int32_t position;
        LineResult result;
    } cases[] = {{0, LineResult::stored}, {2, LineResult::stored}, {3, LineResult::noEffect},
                 {8, LineResult::noEffect}, {9, LineResult::noEffect}, {-1, LineResult::noEffect}};
    for (const auto& c : cases) {
        vorn::Run run;
        run.shbuf.assign(8, 0xAA);
        VexLine line{"d/f"};
        line.number = 1;
        EXPECT_EQ(xyz2hex(run, line, "1,2,3", c.position), c.result) << c.position;
        Bytes want(8, 0xAA);
        // The guard also keeps begin() + position from being formed for -1 and 9, which lie
        // outside the vector.
        if (c.result == LineResult::stored) {
            const Bytes vertex = {1, 0, 2, 0, 3, 0};
            std::copy(vertex.begin(), vertex.end(), want.begin() + c.position);
        }
        EXPECT_EQ(run.shbuf, want) << c.position;
    }
}

// The result is spelled out here because a stored line can have console text too: a coordinate
// beyond 10000 is warned about and still written.
struct RangeCase {
    const char* text;
    LineResult result;
    const char* console;
};

// There are two limits. Beyond -10000..10000 a value is stored with a warning; beyond the 16-bit
// range the line stops. The form of all three fields is checked first, then the fields from left
// to right, so "20000,70000,0" warns about the first and stops at the second. Messages quote the
// field as written, without the blanks around it: -010001 keeps its zero.
TEST(Xyz2hex, RangeChecksInFieldOrder) {
    const RangeCase cases[] = {
        {"10000,-10000,0", LineResult::stored, ""},
        {"10001,0,0", LineResult::stored,
         "d/f line 4: coordinate 10001 outside -10000..10000, the next extraction will not find this block\n"},
        {"0, -010001 ,0", LineResult::stored,
         "d/f line 4: coordinate -010001 outside -10000..10000, the next extraction will not find this block\n"},
        {"0,0,32768", LineResult::stop, "d/f line 4: coordinate 32768 out of range -32768..32767\n"},
        {"-32769,0,0", LineResult::stop, "d/f line 4: coordinate -32769 out of range -32768..32767\n"},
        {"+99999999999999999999999,0,0", LineResult::stop,
         "d/f line 4: coordinate +99999999999999999999999 out of range -32768..32767\n"},
        {"20000,70000,0", LineResult::stop,
         "d/f line 4: coordinate 20000 outside -10000..10000, the next extraction will not find this block\n"
         "d/f line 4: coordinate 70000 out of range -32768..32767\n"},
        {"20000,-20000,0", LineResult::stored,  // one warning per file
         "d/f line 4: coordinate 20000 outside -10000..10000, the next extraction will not find this block\n"},
        {"99999,1", LineResult::stop, "d/f line 4: not three whole numbers x,y,z: 99999,1; nothing written\n"},
        {"99999,1,x", LineResult::stop,  // the form before the range
         "d/f line 4: not three whole numbers x,y,z: 99999,1,x; nothing written\n"},
    };
    for (const RangeCase& c : cases) {
        vorn::Run run;
        run.shbuf.assign(6, 0xAA);
        // A new VexLine for each row starts with warned unset, so every row can give its own first
        // warning.
        VexLine line{"d/f"};
        line.number = 4;
        LineResult r = xyz2hex(run, line, c.text, 0);
        EXPECT_EQ(r, c.result) << c.text;
        EXPECT_EQ(run.out.buf, c.console) << c.text;
        // A line that stops at a later field must not have written the earlier ones:
        // "20000,70000,0" leaves all six bytes at 0xAA.
        if (r != LineResult::stored) {
            EXPECT_EQ(run.shbuf, Bytes(6, 0xAA)) << c.text;
        }
    }
}

// A block of three vertices at 7 in an image of 0xAA bytes, and one file's lines.
struct FileCase {
    // A std::string and not a const char*, since two rows hold a NUL byte that would otherwise end
    // the text early.
    std::string contents;
    EntryResult result;
    std::vector<std::vector<int>> vertices;  // per vertex: x, y, z written, or {} when it keeps its bytes
    std::string console;
};

// Line k, counted from 0, belongs to the vertex at 7 + 6 * k. A blank line at the start or in the
// middle counts and leaves its vertex alone, while blank lines at the end are not counted: three
// vertices and three blank lines make 3 lines, but a blank followed by 8,8,8 makes 5. The count is
// checked before any content, so "40000,0,0\na,b,c\n" reports only its 2 lines.
TEST(ApplyVex, LinesGoToTheirVertices) {
    using namespace std::string_literals;
    // More than 5000 characters in one line: it must still count as a single line and give 1, 2,
    // 3, with the rest unread.
    const std::string longLine = "1,2,3," + std::string(5000, '9') + ",4";
    const std::vector<int> none;
    const std::vector<int> v5{5, 5, 5}, v6{6, 6, 6}, v7{7, 7, 7};
    const std::string count = " vertices (a line was deleted or added); nothing written\n";
    const FileCase cases[] = {
        {"5,5,5\n6,6,6\n7,7,7\n", EntryResult::applied, {v5, v6, v7}, ""},
        {"5,5,5\n6,6,6\n7,7,7", EntryResult::applied, {v5, v6, v7}, ""},
        {"5,5,5\r\n6,6,6\r\n7,7,7\r\n", EntryResult::applied, {v5, v6, v7}, ""},
        {"\xEF\xBB\xBF" "5,5,5\n6,6,6\n7,7,7\n", EntryResult::applied, {v5, v6, v7}, ""},
        {"\n\n7,7,7\n", EntryResult::applied, {none, none, v7}, ""},
        {"5,5,5\n \t\n7,7,7", EntryResult::applied, {v5, none, v7}, ""},
        {longLine + "\n6,6,6\n7,7,7\n", EntryResult::applied, {{1, 2, 3}, v6, v7}, ""},
        {"5,5,5\n6,6,6\n7,7,7\n \t\n\r\n\n", EntryResult::applied, {v5, v6, v7}, ""},
        {"12000,5,5\n6,-12000,6\n7,7,7\n", EntryResult::applied, {{12000, 5, 5}, {6, -12000, 6}, v7},
         "w/f line 1: coordinate 12000 outside -10000..10000, the next extraction will not find this block\n"},
        // Not one line per vertex: refused before any line is read.
        {"", EntryResult::stop, {}, "w/f: 0 lines for 3" + count},
        {"5,5,5\n", EntryResult::stop, {}, "w/f: 1 lines for 3" + count},
        {"5,5,5\n7,7,7\n", EntryResult::stop, {}, "w/f: 2 lines for 3" + count},
        {"5,5,5\n6,6,6\n7,7,7\n8,8,8\n", EntryResult::stop, {}, "w/f: 4 lines for 3" + count},
        {"5,5,5\n6,6,6\n7,7,7\n\n8,8,8\n\n", EntryResult::stop, {}, "w/f: 5 lines for 3" + count},
        {"40000,0,0\na,b,c\n", EntryResult::stop, {}, "w/f: 2 lines for 3" + count},
        {"5,5,5\r6,6,6\r7,7,7\r", EntryResult::stop, {},
         "w/f: line ends are CR alone, read as one line\nw/f: 1 lines for 3" + count},
        // One line of another form, or out of range, refuses the file.
        {"5,5,5\r\r\n6,6,6\n7,7,7\n", EntryResult::stop, {},
         "w/f line 1: not three whole numbers x,y,z: 5,5,5\\x0D; nothing written\n"},
        {"5,5,5\n\xEF\xBB\xBF" "6,6,6\n7,7,7\n", EntryResult::stop, {},
         "w/f line 2: not three whole numbers x,y,z: \\xEF\\xBB\\xBF6,6,6; nothing written\n"},
        {"5,5,5\n6,6,6\n1,2\n", EntryResult::stop, {}, "w/f line 3: not three whole numbers x,y,z: 1,2; nothing written\n"},
        {"5,5,5\n40000,0,0\n7,7,7\n", EntryResult::stop, {}, "w/f line 2: coordinate 40000 out of range -32768..32767\n"},
        {"5,5,5\n6,\0,6\n7,7,7\n"s, EntryResult::stop, {}, "w/f: not a text file\n"},
        {"5,5,5\n6,6,6\n7,7,7\n\0"s, EntryResult::stop, {}, "w/f: not a text file\n"},
    };
    for (const FileCase& c : cases) {
        vorn::Run run;
        // Seven bytes before the block, 3 * 6 for its vertices and four after it; the bytes on
        // both sides must keep 0xAA.
        run.shbuf.assign(7 + 18 + 4, 0xAA);
        Bytes want = run.shbuf;
        for (std::size_t k = 0; k < c.vertices.size(); ++k)
            for (std::size_t i = 0; i < c.vertices[k].size(); ++i) {
                // The cast gives the two's complement bits: -12000 becomes 0xD120, so as y of
                // vertex 1 it is expected as 20 at 15 and D1 at 16.
                auto v = static_cast<std::uint16_t>(c.vertices[k][i]);
                want[7 + 6 * k + 2 * i] = static_cast<std::uint8_t>(v & 0xFF);
                want[7 + 6 * k + 2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
            }
        Rebuild rb;
        // A copy of the image as it was before applyVex changes shbuf.
        rb.loaded = run.shbuf;
        // The target is 3 vertices with the first at byte 7; "w/f" is the name that the messages
        // show.
        rb.entries.push_back(VexEntry{"f", "w/f", VexTarget{3, 7}});
        EntryResult r = applyVex(run, rb, 0, c.contents);
        EXPECT_EQ(r, c.result) << c.contents;
        EXPECT_EQ(run.out.buf, c.console) << c.contents;
        // The image is compared for applied files only, which is why the rows that stop list no
        // vertices.
        if (r == EntryResult::applied) {
            EXPECT_EQ(run.shbuf, want) << c.contents;
        }
    }
}

} // namespace

namespace {

// The rebuild reads a line "x,y,z" as vorn e writes it on a quick path when
// enough of the file follows it; every line must read the same on both paths.
// A line first in a file of one vertex with blank lines after it takes the
// quick path; the same line alone takes the general one.
TEST(ApplyVex, QuickPathReadsAsTheGeneralRules) {
    // The values sit on both sides of each limit: 10000 and 10001, five and six digits with
    // leading zeros, the 16-bit ends. The last two rows swap a value to warn about with one that
    // stops the line, so the order of the checks shows in the console text.
    const char* lines[] = {
        "1,2,3", "-1,-2,-3", "0,-0,0", "10000,-10000,9999", "10001,0,0", "0,0,-10001", "32767,-32768,0",
        "99999,0,0", "123456,0,0", "00001,2,3", "000001,2,3", "1,2,3,4", "1,2,3,", "1,,2,3", ",1,2,3",
        "+1,2,3", "1, 2,3", "1,2,3 ", "1,2,3\r", "1,2", "1,2,x", "a,b,c", "-,1,2", "1-,2,3", "1,2,3\t",
        "20000,40000,0", "40000,20000,0",
    };
    for (const char* line : lines) {
        // Returns the result, the console text and the image, with an empty image unless the file
        // was applied, so that two refusals compare equal whatever shbuf holds.
        auto apply = [&](const std::string& contents) {
            vorn::Run run;
            run.shbuf.assign(7 + 6 + 4, 0xAA);
            Rebuild rb;
            rb.loaded = run.shbuf;
            rb.entries.push_back(VexEntry{"f", "w/f", VexTarget{1, 7}});
            EntryResult r = applyVex(run, rb, 0, contents);
            return std::make_tuple(r, run.out.buf, r == EntryResult::applied ? run.shbuf : Bytes{});
        };
        // The 40 line ends only supply bytes after the line. Blank lines at the end are not
        // counted, so the file still has one line for its one vertex.
        auto quick = apply(std::string(line) + "\n" + std::string(40, '\n'));
        auto general = apply(std::string(line) + "\n");
        EXPECT_EQ(quick, general) << line;
        // With a bare LF added, "1,2,3\r" ends in CR LF and reads as 1,2,3; with CR LF added it is
        // refused, so the two results differ by rule.
        if (std::string_view(line).ends_with('\r')) continue;  // CR CR LF: the line keeps one CR
        // Here the bytes that follow are a line of 40 spaces, blank and last, which is not counted
        // either.
        auto crlf = apply(std::string(line) + "\r\n" + std::string(40, ' ') + "\r\n");
        // Elements 0 and 2 are the result and the image; the console text takes no part in the CR
        // LF comparison.
        EXPECT_EQ(std::get<0>(crlf), std::get<0>(general)) << line;
        EXPECT_EQ(std::get<2>(crlf), std::get<2>(general)) << line;
    }
}

} // namespace

} // namespace vorn
