// A VEX file's lines into the image: the coordinate encoding, the field
// rules, the line rules and the messages of each line.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "rebuild/apply.h"

namespace vorn {

namespace {

using Bytes = std::vector<std::uint8_t>;

// One file of `count` vertices from byte 1 of an image of 0xAA bytes, one
// byte to spare at its end, applied as the rebuild applies it.
struct OneFile {
    EntryResult result;
    Bytes image;
    std::string console;
};

OneFile applyOne(std::string_view contents, std::int32_t count) {
    vorn::Run run;
    run.shbuf.assign(1 + 6 * static_cast<std::size_t>(count) + 1, 0xAA);
    Rebuild rb;
    rb.loaded = run.shbuf;
    rb.entries.push_back(VexEntry{"f", "d/f", VexTarget{count, 1}});
    EntryResult r = applyVex(run, run.out, rb, 0, contents);
    return {r, run.shbuf, run.out.buf};
}

struct LineCase {
    const char* file;     // a file of one vertex
    Bytes stored;         // empty: the six bytes keep their value
    const char* console;  // with "nothing written": the line stops the rebuild
};

TEST(ApplyVex, EncodesThreeFieldsLowByteFirst) {
    const char* warn32767 =
        "d/f line 1: coordinate 32767 outside -10000..10000, the next extraction will not find this block\n";
    const char* warn32768 =
        "d/f line 1: coordinate -32768 outside -10000..10000, the next extraction will not find this block\n";
    const LineCase cases[] = {
        {"256,-256,510\n", {0x00, 0x01, 0x00, 0xFF, 0xFE, 0x01}, ""},
        {"-1,0,32767\n", {0xFF, 0xFF, 0x00, 0x00, 0xFF, 0x7F}, warn32767},
        {"-32768,1,-2\n", {0x00, 0x80, 0x01, 0x00, 0xFE, 0xFF}, warn32768},
        {"12, -7 ,3\n", {12, 0, 0xF9, 0xFF, 3, 0}, ""},
        {"1,,2,3\n", {1, 0, 2, 0, 3, 0}, ""},
        {"1,2,3,4\n", {1, 0, 2, 0, 3, 0}, ""},
        {",,1,2,3\n", {1, 0, 2, 0, 3, 0}, ""},
        {"+5,\t-0009,  7 \n", {5, 0, 0xF7, 0xFF, 7, 0}, ""},
        {"1,2,3,99999999999999999999999\n", {1, 0, 2, 0, 3, 0}, ""},  // a fourth field is not read
        {"1,2,3,a b\x01\n", {1, 0, 2, 0, 3, 0}, ""},
        {"\n", {}, ""},
        {"   \n", {}, ""},
        {" \t\r\v\f\n", {}, ""},  // space only, as atoi passes it over
        // Anything else is refused, so nothing is applied as something else.
        {"a,b,c\n", {}, "d/f line 1: not three whole numbers x,y,z: a,b,c; nothing written\n"},
        {"100 0 -5\n", {}, "d/f line 1: not three whole numbers x,y,z: 100 0 -5; nothing written\n"},
        {"-5.7,0,0\n", {}, "d/f line 1: not three whole numbers x,y,z: -5.7,0,0; nothing written\n"},
        {"1,2\n", {}, "d/f line 1: not three whole numbers x,y,z: 1,2; nothing written\n"},
        {"0x10,0,0\n", {}, "d/f line 1: not three whole numbers x,y,z: 0x10,0,0; nothing written\n"},
        {"1e3,0,0\n", {}, "d/f line 1: not three whole numbers x,y,z: 1e3,0,0; nothing written\n"},
        {"1, ,3\n", {}, "d/f line 1: not three whole numbers x,y,z: 1, ,3; nothing written\n"},
        {"-,+,\n", {}, "d/f line 1: not three whole numbers x,y,z: -,+,; nothing written\n"},
        {",,,\n", {}, "d/f line 1: not three whole numbers x,y,z: ,,,; nothing written\n"},
        {"- 1,2,3\n", {}, "d/f line 1: not three whole numbers x,y,z: - 1,2,3; nothing written\n"},
        {"-100,0,100\r-100,150,-100\n", {},
         "d/f line 1: not three whole numbers x,y,z: -100,0,100\\x0D-100,150,-100; nothing written\n"},
        {"1,2,3\r\r\n", {}, "d/f line 1: not three whole numbers x,y,z: 1,2,3\\x0D; nothing written\n"},
        {"\xEF\xBC\x91,2,3\n", {},  // a full-width digit
         "d/f line 1: not three whole numbers x,y,z: \\xEF\\xBC\\x91,2,3; nothing written\n"},
        {"1,2,x" "1234567890123456789012345678901234567890123456789012345678901234567890\n", {},
         "d/f line 1: not three whole numbers x,y,z: 1,2,x1234567890123456789012345678901234567890123456789012345...; "
         "nothing written\n"},
    };
    for (const LineCase& c : cases) {
        OneFile got = applyOne(c.file, 1);
        Bytes want(8, 0xAA);
        std::copy(c.stored.begin(), c.stored.end(), want.begin() + 1);
        bool refused = std::string_view(c.console).ends_with("nothing written\n");
        EXPECT_EQ(got.result, refused ? EntryResult::stop : EntryResult::applied) << c.file;
        EXPECT_EQ(got.console, c.console) << c.file;
        if (!refused) {
            EXPECT_EQ(got.image, want) << c.file;
        }
    }
}

struct RangeCase {
    const char* text;  // line 4 of a file of four vertices, the first three blank
    EntryResult result;
    const char* console;
};

TEST(ApplyVex, RangeChecksInFieldOrder) {
    const RangeCase cases[] = {
        {"10000,-10000,0", EntryResult::applied, ""},
        {"10001,0,0", EntryResult::applied,
         "d/f line 4: coordinate 10001 outside -10000..10000, the next extraction will not find this block\n"},
        {"0, -010001 ,0", EntryResult::applied,
         "d/f line 4: coordinate -010001 outside -10000..10000, the next extraction will not find this block\n"},
        {"0,0,32768", EntryResult::stop, "d/f line 4: coordinate 32768 out of range -32768..32767\n"},
        {"-32769,0,0", EntryResult::stop, "d/f line 4: coordinate -32769 out of range -32768..32767\n"},
        {"+99999999999999999999999,0,0", EntryResult::stop,
         "d/f line 4: coordinate +99999999999999999999999 out of range -32768..32767\n"},
        {"20000,70000,0", EntryResult::stop,
         "d/f line 4: coordinate 20000 outside -10000..10000, the next extraction will not find this block\n"
         "d/f line 4: coordinate 70000 out of range -32768..32767\n"},
        {"20000,-20000,0", EntryResult::applied,  // one warning per file
         "d/f line 4: coordinate 20000 outside -10000..10000, the next extraction will not find this block\n"},
        {"99999,1", EntryResult::stop, "d/f line 4: not three whole numbers x,y,z: 99999,1; nothing written\n"},
        {"99999,1,x", EntryResult::stop,  // the form before the range
         "d/f line 4: not three whole numbers x,y,z: 99999,1,x; nothing written\n"},
    };
    for (const RangeCase& c : cases) {
        OneFile got = applyOne("\n\n\n" + std::string(c.text) + "\n", 4);
        EXPECT_EQ(got.result, c.result) << c.text;
        EXPECT_EQ(got.console, c.console) << c.text;
        if (got.result == EntryResult::stop) {
            EXPECT_EQ(got.image, Bytes(26, 0xAA)) << c.text;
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

TEST(ApplyVex, LinesGoToTheirVertices) {
    using namespace std::string_literals;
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
        run.shbuf.assign(7 + 18 + 4, 0xAA);
        Bytes want = run.shbuf;
        for (std::size_t k = 0; k < c.vertices.size(); ++k)
            for (std::size_t i = 0; i < c.vertices[k].size(); ++i) {
                auto v = static_cast<std::uint16_t>(c.vertices[k][i]);
                want[7 + 6 * k + 2 * i] = static_cast<std::uint8_t>(v & 0xFF);
                want[7 + 6 * k + 2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
            }
        Rebuild rb;
        rb.loaded = run.shbuf;
        rb.entries.push_back(VexEntry{"f", "w/f", VexTarget{3, 7}});
        EntryResult r = applyVex(run, run.out, rb, 0, c.contents);
        EXPECT_EQ(r, c.result) << c.contents;
        EXPECT_EQ(run.out.buf, c.console) << c.contents;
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
    const char* lines[] = {
        "1,2,3", "-1,-2,-3", "0,-0,0", "10000,-10000,9999", "10001,0,0", "0,0,-10001", "32767,-32768,0",
        "99999,0,0", "123456,0,0", "00001,2,3", "000001,2,3", "1,2,3,4", "1,2,3,", "1,,2,3", ",1,2,3",
        "+1,2,3", "1, 2,3", "1,2,3 ", "1,2,3\r", "1,2", "1,2,x", "a,b,c", "-,1,2", "1-,2,3", "1,2,3\t",
        "20000,40000,0", "40000,20000,0",
    };
    for (const char* line : lines) {
        auto apply = [&](const std::string& contents) {
            vorn::Run run;
            run.shbuf.assign(7 + 6 + 4, 0xAA);
            Rebuild rb;
            rb.loaded = run.shbuf;
            rb.entries.push_back(VexEntry{"f", "w/f", VexTarget{1, 7}});
            EntryResult r = applyVex(run, run.out, rb, 0, contents);
            return std::make_tuple(r, run.out.buf, r == EntryResult::applied ? run.shbuf : Bytes{});
        };
        auto quick = apply(std::string(line) + "\n" + std::string(40, '\n'));
        auto general = apply(std::string(line) + "\n");
        EXPECT_EQ(quick, general) << line;
        if (std::string_view(line).ends_with('\r')) continue;  // CR CR LF: the line keeps one CR
        auto crlf = apply(std::string(line) + "\r\n" + std::string(40, ' ') + "\r\n");
        EXPECT_EQ(std::get<0>(crlf), std::get<0>(general)) << line;
        EXPECT_EQ(std::get<2>(crlf), std::get<2>(general)) << line;
    }
}

} // namespace

} // namespace vorn
