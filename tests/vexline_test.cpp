// The one-pass reading of a VEX file gives every line exactly what the line
// splitter and the line rule give it: the same numbers, the same lines for the
// general reading, the same counts, whatever the line holds and wherever it
// lies (among plain lines, where the word-wide reading is used, and at the end
// of the text, where it is not).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "workfile/text.h"
#include "workfile/vexline.h"

namespace {

// What a line comes to: its number, its form and values, and for the general
// reading the line itself.
struct Seen {
    std::int64_t number;
    VexLineForm form;
    std::int64_t value[3];
    std::string line;  // the line as the general reading gets it ("" for a plain one)
    bool plain;

    bool operator==(const Seen& o) const {
        return number == o.number && form == o.form && value[0] == o.value[0] && value[1] == o.value[1] &&
               value[2] == o.value[2];
    }
};

Seen read(std::int64_t number, std::string_view line, bool plain) {
    VexLine3 r = readVexLine(line);
    Seen s{number, r.form, {0, 0, 0}, std::string(line), plain};
    if (r.form == VexLineForm::numbers)
        for (int i = 0; i < 3; ++i) s.value[i] = r.value[i];
    return s;
}

// The reference: forEachLine, then readVexLine on every line.
std::vector<Seen> byLines(std::string_view text) {
    std::vector<Seen> seen;
    forEachLine(text, [&](std::string_view line, std::int64_t number) {
        seen.push_back(read(number, line, false));
        return true;
    });
    return seen;
}

std::vector<Seen> onePass(std::string_view text) {
    std::vector<Seen> seen;
    forEachVexLine(
        text,
        [&](std::int64_t number, const std::int16_t* xyz) {
            seen.push_back({number, VexLineForm::numbers, {xyz[0], xyz[1], xyz[2]}, "", true});
            return true;
        },
        [&](std::int64_t number, std::string_view line) {
            seen.push_back(read(number, line, false));
            return true;
        });
    return seen;
}

// The line count as the line splitter gives it.
VexLineCount countByLines(std::string_view text) {
    VexLineCount c;
    forEachLine(text, [&](std::string_view line, std::int64_t number) {
        c.lines = number;
        if (!onlySpace(line)) c.lastText = number;
        return true;
    });
    return c;
}

void expectSame(const std::string& text, const std::string& what) {
    std::vector<Seen> want = byLines(text), got = onePass(text);
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i], want[i]) << what << ", line " << want[i].number << ": " << want[i].line;
        // A line read word-wide is plain: numbers within -10000..10000. Any
        // other line reaches the general reading whole.
        if (got[i].plain) {
            EXPECT_EQ(want[i].form, VexLineForm::numbers) << what;
            for (std::int64_t v : want[i].value) EXPECT_LE(v < 0 ? -v : v, 10000) << what;
        } else {
            EXPECT_EQ(got[i].line, want[i].line) << what;
        }
    }
    VexLineCount a = countVexLines(text), b = countByLines(text);
    EXPECT_EQ(a.lines, b.lines) << what;
    EXPECT_EQ(a.lastText, b.lastText) << what;
}

TEST(VexLines, OnePassReadsEveryLineAsTheLineRuleDoes) {
    const std::vector<std::string> lines = {
        "1,2,3", "-10000,10000,-0", "+5,-6,+7", "0,0,0", "9999,-9999,10000", "10001,0,0", "0,-10001,0",
        "99999,1,1", "100000,1,1", "-32768,32767,0", "40000,0,0", "00012,3,4", "000012,3,4",
        "0000000000012,3,4", "1,2,3,4", "1,2,3,", ",1,2,3", "1,,2,3", "1, 2,3", " 1,2,3", "1,2,3 ",
        "1,2,3\t", "1\t,2,3", "1,2", "1", "", "   ", "\t", " \v\f ", "1,2,3\r", "1,2,3\r\r", "a,b,c",
        "1,2,3x", "--1,2,3", "+-1,2,3", "-,1,2", "1,2,-", "1,2,+", "12345678,1,1", "1\x80,2,3",
        "\xff\xfe", "1,2,3\v", "\r", "1,2,3\r4,5,6", "-1234,-5678,-9012", "+10000,+10000,+10000",
        "1/,2,3", "1:,2,3", "1,2,3/", "1,2,3:", "0x1,2,3"};
    const std::string plain = "1,2,3\n-40,50,-60\n+7,8,9\n";  // the word-wide reading goes on around them
    const std::string many = plain + plain + plain;
    for (const std::string& l : lines) {
        for (std::string end : {"\n", "\r\n"}) {
            expectSame(many + l + end + many, "among lines: " + l);
            expectSame(l + end + many, "first: " + l);
            expectSame("\xEF\xBB\xBF" + l + end + many, "after a byte order mark: " + l);
        }
        expectSame(many + l, "last, no line end: " + l);
        expectSame(l, "alone: " + l);
    }
}

TEST(VexLines, CountsAsTheLineSplitterCounts) {
    for (std::string text :
         {"", "\n", "\n\n", "\xEF\xBB\xBF", "\xEF\xBB", "\xEF\xBB\xBF\n", "abc", "a\n \n", " \n\n", "\r", "x\r",
          "x\r\n \r\n", "1,2,3\n4,5,6", "1,2,3\n4,5,6\n\n\n", "1,2,3\r4,5,6\r", "\t\n1,2,3\n \t\r\n",
          "1,2,3\n1,2,3\n1,2,3\n1,2,3\n1,2,3\n1,2,3\n1,2,3\n1,2,3\n\n \n\t\n"})
        expectSame(text, "text of " + std::to_string(text.size()) + " bytes");
}

} // namespace
