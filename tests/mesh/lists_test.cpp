// The lists of EDG and FAC files read in pieces: whatever the pieces, and
// wherever they cut a number, a sign, a blank, a line end or the byte order
// mark, the lists, their line numbers and refusals are those of the same
// text read whole, line by line.
#include <gtest/gtest.h>

#include <charconv>
#include <string>
#include <string_view>
#include <vector>

#include "mesh/work/lists.h"
#include "mesh/work/work.h"
#include "workfile/text.h"

namespace vorn {
namespace {

struct Case {
    std::string text;
    std::size_t n;  // vertices of the block
    bool pairs;
    std::string lists;  // what the reader hands out, as describe() writes it
};

// "K:[a,b]" for a list kept, "K:out" for one outside the block, "K:bad" for
// a refusal (reading stops there), "K:(a,b)" for an edge; "cr" before the
// last line when the text has no line end and a carriage return before its
// last byte.
std::string describe(const std::string& text, const std::vector<std::size_t>& cuts, std::size_t n, bool pairs) {
    std::string s;
    PackedIndices store;
    store.push_back(7);  // a list read earlier stays
    std::size_t kept = store.size();
    auto item = [&](std::int64_t number, std::string what) {
        if (!s.empty()) s += ' ';
        s += std::to_string(number) + ":" + what;
    };
    ListReader reader(n, pairs, pairs ? nullptr : &store, [&](const ListLine& list) {
        if (!list.wellFormed) {
            item(list.number, "bad");
            return false;
        }
        std::string what;
        if (pairs) {
            what += '(';
            what += std::to_string(list.first[0]);
            what += ',';
            what += std::to_string(list.first[1]);
            what += ')';
        } else if (!list.inside) {
            what = store.size() == kept ? "out" : "out, its numbers kept";
        } else {
            what += '[';
            for (std::size_t i = kept; i < store.size(); ++i) {
                if (i > kept) what += ',';
                what += std::to_string(store[i]);
            }
            what += ']';
            if (store.size() - kept != list.count) what += " of " + std::to_string(list.count);
        }
        kept = store.size();
        item(list.number, what);
        return true;
    });
    std::size_t at = 0;
    bool go = true;
    for (std::size_t cut : cuts) {
        go = go && reader.feed(std::string_view(text).substr(at, cut - at));
        at = cut;
    }
    go = go && reader.feed(std::string_view(text).substr(at));
    if (!go) return s;
    if (!reader.sawLineEnd() && reader.crBeforeLast()) s += s.empty() ? "cr" : " cr";
    reader.finish();
    EXPECT_EQ(store[0], 7u);
    return s;
}

// s without blanks at either end.
std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

// A field as a decimal integer with an optional sign and blanks around it:
// the whole field must be the number.
bool parseInteger(std::string_view field, std::int64_t& value) {
    field = trimBlanks(field);
    if (field.starts_with('+')) {
        field.remove_prefix(1);
        if (field.starts_with('-')) return false;
    }
    auto res = std::from_chars(field.data(), field.data() + field.size(), value);
    return res.ec == std::errc() && res.ptr == field.data() + field.size();
}

// The same text read whole, line by line, with the field rules of the rebuild.
std::string wholeLines(const std::string& text, std::size_t n, bool pairs) {
    std::string s;
    auto item = [&](std::int64_t number, std::string what) {
        if (!s.empty()) s += ' ';
        s += std::to_string(number) + ":" + what;
    };
    LineReader lines;
    std::int64_t given = 0;
    auto fn = [&](std::string_view line, std::int64_t number) {
        given = number;
        if (trimBlanks(line).empty()) return true;
        std::vector<std::int64_t> values;
        bool ok = true;
        forEachField(line, [&](std::string_view field) {
            std::int64_t v = 0;
            ok = parseInteger(field, v);
            if (ok) values.push_back(v);
            return ok;
        });
        if (!ok || values.empty() || (pairs && values.size() != 2)) {
            item(number, "bad");
            return false;
        }
        std::string what;
        bool inside = true;
        for (std::int64_t v : values) {
            inside = inside && inBlock(v, n);
            if (!what.empty()) what += ',';
            what += std::to_string(v);
        }
        item(number, pairs ? "(" + what + ")" : inside ? "[" + what + "]" : "out");
        return true;
    };
    if (!lines.feed(text, fn)) return s;
    if (given == 0) {
        std::string_view rest = lines.pending();
        std::size_t cr = rest.find('\r');
        if (cr != std::string_view::npos && cr + 1 < rest.size()) s += s.empty() ? "cr" : " cr";
    }
    lines.finish(fn);
    return s;
}

const Case kCases[] = {
    {"0,1,2\n3,0,1\n", 4, false, "1:[0,1,2] 2:[3,0,1]"},
    {"  +12 ,\t-0 ,7", 20, false, "1:[12,0,7]"},
    {" \t 5 \t", 20, false, "1:[5]"},  // blanks are space and tab
    {"\f5", 20, false, "1:bad"},
    {"5\v", 20, false, "1:bad"},
    {"0,1,4\n2,3\n", 4, false, "1:out 2:[2,3]"},
    {"-1,2\n3\n", 4, false, "1:out 2:[3]"},
    {",1,,2,\n", 4, false, "1:[1,2]"},
    {"\n \t \n1\n\n", 4, false, "3:[1]"},
    {"000000000000000000000000000003,0", 4, false, "1:[3,0]"},
    {"299,0,256,1", 300, false, "1:[299,0,256,1]"},
    {"69999,1,65536", 70000, false, "1:[69999,1,65536]"},
    {"0\n", 0, false, "1:out"},
    {"9223372036854775807,1", 4, false, "1:out"},
    {"-9223372036854775808", 4, false, "1:out"},
    {"1,9223372036854775808", 4, false, "1:bad"},
    {"-9223372036854775809", 4, false, "1:bad"},
    {"99999999999999999999", 4, false, "1:bad"},
    {"1, ,2", 4, false, "1:bad"},
    {",,\n", 4, false, "1:bad"},
    {"1\n+-1\n", 4, false, "1:[1] 2:bad"},
    {"-+1", 4, false, "1:bad"},
    {"+1,++1", 4, false, "1:bad"},
    {"1 2", 4, false, "1:bad"},
    {"1,+", 4, false, "1:bad"},
    {"- 1", 4, false, "1:bad"},
    {"12x,1", 20, false, "1:bad"},
    {"1\nx\n2\n", 4, false, "1:[1] 2:bad"},
    {"2,1,0\n1\n9,1,2\n3\n", 4, false, "1:[2,1,0] 2:[1] 3:out 4:[3]"},
    {"\xEF\xBB\xBF" "0,1\n", 4, false, "1:[0,1]"},
    {"\xEF\xBB\xBF", 4, false, ""},
    {"\xEF\xBB", 4, false, "1:bad"},
    {"0\n\xEF\xBB\xBF" "1", 4, false, "1:[0] 2:bad"},
    {"0,1\r\n2\r\n", 4, false, "1:[0,1] 2:[2]"},
    {"0,1\r", 4, false, "1:[0,1]"},
    {"\r\n\r\n3", 4, false, "3:[3]"},
    {"0\r\r\n", 4, false, "1:bad"},
    {"0,1\r2,3\r", 4, false, "cr 1:bad"},
    {"3\r", 4, false, "1:[3]"},
    {"1\r ", 4, false, "cr 1:bad"},
    {"\r1", 4, false, "cr 1:bad"},
    {"1\r", 4, false, "1:[1]"},
    {"0,1\n2\r3", 4, false, "1:[0,1] 2:bad"},
    {"0,1\n2,3\n", 4, true, "1:(0,1) 2:(2,3)"},
    {" 7 , 9 \n", 4, true, "1:(7,9)"},
    {"0,1,2\n", 4, true, "1:bad"},
    {"5\n", 4, true, "1:bad"},
    {"\n\n0,1", 4, true, "3:(0,1)"},
};

TEST(MeshLists, EveryCutOfTheTextReadsAsTheWholeText) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(describe(c.text, {}, c.n, c.pairs), c.lists);
        EXPECT_EQ(wholeLines(c.text, c.n, c.pairs), c.lists);
        for (std::size_t k = 0; k <= c.text.size(); ++k) EXPECT_EQ(describe(c.text, {k}, c.n, c.pairs), c.lists) << "cut at " << k;
        std::vector<std::size_t> bytes;
        for (std::size_t k = 1; k < c.text.size(); ++k) bytes.push_back(k);
        EXPECT_EQ(describe(c.text, bytes, c.n, c.pairs), c.lists) << "a byte at a time";
    }
}

} // namespace
} // namespace vorn
