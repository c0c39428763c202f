// The work-file format's one module: names built and read back, lines split
// the one way every reader splits them.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "workfile/coordinate.h"
#include "workfile/name.h"
#include "workfile/text.h"

namespace vorn {

namespace {

// Builds a name for one block and reads it back field by field. The base may itself hold
// underscores, as "my_ship_v2.sh" does, so the numbers can't be found by splitting from the front.
TEST(WorkFileName, BuiltFromTheTablesAndReadBack) {
    vorn::Run run;
    run.shFileName = "models/my_ship_v2.sh";
    run.count_cod = 12;
    run.size_cod = {0, 0, 0, 0, 0, 0, 0, 65535};
    run.start_cod = {0, 0, 0, 0, 0, 0, 0, 2147483000};
    // Block 7 is a zero-based index into both tables: it picks size 65535 and start 2147483000.
    // The count 12 goes into the name as it stands, though the tables here end at eight entries.
    // The directory "models/" is dropped.
    std::string name = workFileName(run, kVexKind, 7);
    EXPECT_EQ(name, "VEX_my_ship_v2.sh_12_7_65535_2147483000_.TXT");

    auto parts = parseWorkFileName(name, kVexKind);
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->kind, "VEX");
    EXPECT_EQ(parts->base, "my_ship_v2.sh");
    EXPECT_EQ(parts->count, "12");
    EXPECT_EQ(parts->block, "7");
    EXPECT_EQ(parts->vertices, "65535");
    EXPECT_EQ(parts->start, "2147483000");
    // Swapping the kind in a parsed name must give the very name built directly for that kind, so
    // a reader can go from one file of a block to its siblings without the run's tables.
    EXPECT_EQ(parts->withKind(kEdgKind), workFileName(run, kEdgKind, 7));
    EXPECT_FALSE(parseWorkFileName(name, kFacKind));
}

// The numbers stay text. Were they converted, 007 and 0011 would come back as 7 and 11, and
// withKind would name a file that isn't there.
TEST(WorkFileName, NumbersAsWrittenAndTheFormsRefused) {
    auto kept = parseWorkFileName("VEX_a_1_9_2_007_0011_.TXT", kVexKind);
    ASSERT_TRUE(kept);
    // The last four fields are 9, 2, 007 and 0011; whatever stands before them is the base, so the
    // 1 belongs to "a_1" and not to the numbers.
    EXPECT_EQ(kept->base, "a_1");
    EXPECT_EQ(kept->withKind(kFacKind), "FAC_a_1_9_2_007_0011_.TXT");
    // An empty base is a name of its form too.
    ASSERT_TRUE(parseWorkFileName("VEX__1_0_3_20_.TXT", kVexKind));
    EXPECT_EQ(parseWorkFileName("VEX__1_0_3_20_.TXT", kVexKind)->base, "");

    // Each form breaks a different rule: too few numbers, a number with a letter, an empty number,
    // a lower-case extension, no underscore after the kind, another kind. "VEX_1_0_3_20_.TXT"
    // lacks the base's own underscore, where "VEX__1_0_3_20_.TXT" has it and so passes with an
    // empty base.
    for (const char* refused : {"VEX_s_1_0_3_.TXT", "VEX_s_1_0_3_2x_.TXT", "VEX_s_1_0__20_.TXT", "VEX_s_1_0_3_20_.txt",
                                "VEXs_1_0_3_20_.TXT", "VEX_1_0_3_20_.TXT", "VEX__.TXT", "VEX_.TXT", "EDG_s_1_0_3_20_.TXT"})
        EXPECT_FALSE(parseWorkFileName(refused, kVexKind)) << refused;
}

// The test scripts (Python and JavaScript) read VEX names with the one pattern
// in tests/support/vex_name.txt: it takes a name whole exactly when the
// name's reader does, and its groups are the reader's fields.
TEST(WorkFileName, TheTestScriptsPatternReadsAsTheNamesAreRead) {
    std::ifstream in(VORN_SOURCE_DIR "/tests/support/vex_name.txt");
    std::string source;
    // getline reads the first line and drops its newline, which would otherwise become part of the
    // pattern.
    ASSERT_TRUE(std::getline(in, source));
    const std::regex pattern(source, std::regex::ECMAScript);

    std::vector<std::string> names;
    // Bases that strain a pattern: digits and underscores that look like the numeric fields, a
    // newline, which "." does not match in ECMAScript, and bytes outside ASCII.
    for (const char* shape : {"ship.sh", "dir/my_ship_v2.sh", "a_1_2_3_4.sh", "ship 1.sh", "line\nbreak.sh",
                              "\xc3\xa9t\xc3\xa9.sh", "_", "9"}) {
        vorn::Run run;
        run.shFileName = shape;
        run.count_cod = 12;
        run.size_cod = {3, 65535};
        run.start_cod = {0, 2147483000};
        for (std::int32_t j : {0, 1}) {
            names.push_back(workFileName(run, kVexKind, j));
            names.push_back(workFileName(run, kFacKind, j));
            // Two places back from the end is the VEX name pushed just before the FAC one. Its
            // kept form has a stamp before the extension, so pattern and parser must agree on that
            // as well.
            names.push_back(keptFileName(names[names.size() - 2], "20260101-120000", 0));
        }
    }
    // Near misses where regex dialects differ: a trailing newline, which "$" in Python lets pass,
    // and a non-ASCII digit, which Python's \d accepts in text.
    for (const char* other : {"VEX_a_1_9_2_007_0011_.TXT", "VEX__1_0_3_20_.TXT", "VEX_s_1_0_3_.TXT",
                              "VEX_s_1_0_3_2x_.TXT", "VEX_s_1_0__20_.TXT", "VEX_s_1_0_3_20_.txt", "VEXs_1_0_3_20_.TXT",
                              "VEX_1_0_3_20_.TXT", "VEX__.TXT", "VEX_.TXT", "VEX_s_1_0_3_-20_.TXT",
                              "VEX_s_1_0_3_\xd9\xa3_.TXT", "VEX_s_1_0_3_20_.TXT\n", " VEX_s_1_0_3_20_.TXT"})
        names.push_back(other);

    for (const std::string& name : names) {
        std::smatch m;
        const bool matched = std::regex_match(name, m, pattern);
        const std::optional<WorkFileName> parts = parseWorkFileName(name, kVexKind);
        // Agreement on refusal is checked first and ends the test if it fails; the groups compared
        // below mean something only when both sides took the name.
        ASSERT_EQ(matched, parts.has_value()) << name;
        if (!parts) continue;
        EXPECT_EQ(m.str(1), parts->base) << name;
        EXPECT_EQ(m.str(2), parts->count) << name;
        EXPECT_EQ(m.str(3), parts->block) << name;
        EXPECT_EQ(m.str(4), parts->vertices) << name;
        EXPECT_EQ(m.str(5), parts->start) << name;
    }
}

TEST(WorkFileName, TheWorkDirectoryBesideTheShapeFile) {
    EXPECT_EQ(workDirPath("ship.sh"), std::filesystem::path("tmp_ship.sh"));
    EXPECT_EQ(workDirPath("dir/sub/ship.sh"), std::filesystem::path("dir/sub") / "tmp_ship.sh");
    EXPECT_EQ(shapeBaseName("dir/sub/ship.sh"), "ship.sh");
}

TEST(WorkFileName, TheKeptPlaceAndTheNamesInIt) {
    EXPECT_EQ(keptDirPath("ship.sh"), std::filesystem::path("tmp_ship.sh.kept"));
    EXPECT_EQ(keptDirPath("dir/sub/ship.sh"), std::filesystem::path("dir/sub") / "tmp_ship.sh.kept");
    struct Case {
        const char* name;
        unsigned attempt;
        const char* kept;
    };
    // Attempt 0 adds no suffix and attempt n adds n + 1, so 1 gives "-2" and 9 gives "-10". The
    // stamp goes before ".TXT"; the lower-case ".txt" is not taken as the extension, so there the
    // stamp goes at the very end.
    const Case cases[] = {
        {"VEX_ship.sh_2_1_5_215_.TXT", 0, "VEX_ship.sh_2_1_5_215_.20261231-060102.TXT"},
        {"VEX_ship.sh_2_1_5_215_.TXT", 1, "VEX_ship.sh_2_1_5_215_.20261231-060102-2.TXT"},
        {"FAC_ship.sh_2_1_5_215_.TXT", 9, "FAC_ship.sh_2_1_5_215_.20261231-060102-10.TXT"},
        {"VEX_ship.sh_2_1_5_215_.txt", 0, "VEX_ship.sh_2_1_5_215_.txt.20261231-060102"},
    };
    for (const Case& c : cases) {
        std::string kept = keptFileName(c.name, "20261231-060102", c.attempt);
        EXPECT_EQ(kept, c.kept);
        // A kept file copied back as it is named is no work file.
        EXPECT_FALSE(isWorkFileOf(kept, "ship.sh")) << kept;
    }
    // Another kind of the same shape counts, but the base must match and the kind must be a known
    // one, even when all the numbers are well formed.
    EXPECT_TRUE(isWorkFileOf("EDG_ship.sh_2_1_5_215_.TXT", "ship.sh"));
    EXPECT_FALSE(isWorkFileOf("EDG_ship.sh_2_1_5_215_.TXT", "boat.sh"));
    EXPECT_FALSE(isWorkFileOf("NOTE_ship.sh_2_1_5_215_.TXT", "ship.sh"));
}

TEST(WorkFileText, LinesSplitOneWay) {
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    };
    // LF ends a line and takes one CR before it along; any other CR stays in the text. The byte
    // order mark is dropped at the start of the text alone, and only when whole. A last line
    // without LF counts, but nothing after a final LF does. Literals are split after a hex escape
    // because it would swallow a following digit such as the 1.
    const Case cases[] = {
        {"", {}},
        {"\n", {""}},
        {"a\nb", {"a", "b"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\r\r\n", {"a\r"}},
        {"a\rb\n", {"a\rb"}},
        {"\xEF\xBB\xBF" "1,2,3\n", {"1,2,3"}},
        {"\xEF\xBB" "1\n", {"\xEF\xBB" "1"}},
        {"x\n\xEF\xBB\xBF" "y", {"x", "\xEF\xBB\xBF" "y"}},
        {"\xEF\xBB\xBF", {}},
        {"\xEF\xBB\xBF\r\n\n", {"", ""}},
        {"a\n", {"a"}},
        {"\n\n", {"", ""}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> got;
        std::int64_t last = 0;
        forEachLine(c.text, [&](std::string_view line, std::int64_t number) {
            got.emplace_back(line);
            // Line numbers start at 1 and rise by one, empty lines included.
            EXPECT_EQ(number, ++last);
            return true;
        });
        EXPECT_EQ(got, c.lines) << c.text;

        // The same lines whatever pieces the text arrives in.
        for (std::size_t i = 0; i <= c.text.size(); ++i) {
            // Tries every pair of cuts with i <= k, empty pieces included: a text of 3 bytes gives
            // 4 + 3 + 2 + 1 = 10 ways. This parts CR from LF and puts the bytes of a byte order
            // mark in separate feeds.
            for (std::size_t k = i; k <= c.text.size(); ++k) {
                std::vector<std::string> pieces;
                LineReader reader;
                auto take = [&](std::string_view line, std::int64_t) {
                    pieces.emplace_back(line);
                    return true;
                };
                std::string_view t = c.text;
                reader.feed(t.substr(0, i), take);
                reader.feed(t.substr(i, k - i), take);
                reader.feed(t.substr(k), take);
                // A last line without LF can come out only here, since until then more of it might
                // follow: the "b" of "a\nb", for one.
                reader.finish(take);
                EXPECT_EQ(pieces, c.lines) << c.text << " cut at " << i << " and " << k;
            }
        }
    }
}

TEST(WorkFileText, FieldsSplitAsStrtokSplits) {
    struct Case {
        std::string line;
        std::vector<std::string> fields;
    };
    // A run of commas is one separator and leading or trailing ones yield nothing, so no field is
    // ever empty and a missing value shifts the later ones left. Spaces stay in the field.
    const Case cases[] = {
        {"", {}},
        {",,,", {}},
        {"1,2,3", {"1", "2", "3"}},
        {",,1,,2,3,,", {"1", "2", "3"}},
        {" 1 , 2 ,3", {" 1 ", " 2 ", "3"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> got;
        forEachField(c.line, [&](std::string_view field) {
            got.emplace_back(field);
            return true;
        });
        EXPECT_EQ(got, c.fields) << c.line;
    }
    std::size_t seen = 0;
    // Returning false stops the walk: the second call makes seen 2, 2 < 2 fails, and fields 3 and
    // 4 are not visited.
    forEachField("1,2,3,4", [&](std::string_view) { return ++seen < 2; });
    EXPECT_EQ(seen, 2u);
}

TEST(WorkFileText, SpaceIsWhatAtoiPassesOverBlankIsSpaceAndTab) {
    EXPECT_TRUE(onlySpace(" \t\v\f\r"));
    EXPECT_FALSE(onlySpace(" 0 "));
    EXPECT_TRUE(isBlank(' ') && isBlank('\t'));
    EXPECT_FALSE(isBlank('\f') || isBlank('\r') || isBlank('\v') || isBlank('\n'));
}

TEST(WorkFileText, TheNoticesAboutLines) {
    struct Case {
        std::string text;
        std::string notice;
    };
    // The notice needs a CR with text after it and no LF anywhere. One CR at the very end gives
    // none, and a single LF, as in "1,2,3\n4\r5", is enough to silence it.
    const Case cases[] = {
        {"1,2,3\r4,5,6\r", "p: line ends are CR alone, read as one line\n"},
        {"1,2,3\r4,5,6", "p: line ends are CR alone, read as one line\n"},
        {"1,2,3\r", ""},
        {"1,2,3\r\n4,5,6\r\n", ""},
        {"1,2,3\n4\r5", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        Sink out;
        crAloneNotice(out, "p", c.text);
        EXPECT_EQ(out.buf, c.notice) << c.text;
    }
}

// Both limits are inclusive: up to 10000 either way fits, beyond that but within -32768..32767 is
// implausible, and the next whole number outside is out of range. Integer and floating arguments
// must be judged alike.
TEST(WorkFileText, CoordinateRangesAndTheirTexts) {
    EXPECT_EQ(coordinateFit(10000), CoordinateFit::fits);
    EXPECT_EQ(coordinateFit(-10000.0), CoordinateFit::fits);
    EXPECT_EQ(coordinateFit(10001), CoordinateFit::implausible);
    EXPECT_EQ(coordinateFit(-32768), CoordinateFit::implausible);
    EXPECT_EQ(coordinateFit(32768.0), CoordinateFit::outOfRange);
    EXPECT_EQ(coordinateFit(std::int64_t{-32769}), CoordinateFit::outOfRange);
    // The coordinate is shown as written in the file, sign and leading zero kept, so that it can
    // be searched for there.
    EXPECT_EQ(coordinateAt("w/VEX_s_1_0_3_20_.TXT", 3, "+040000") + std::string(kOutOfRange),
              "w/VEX_s_1_0_3_20_.TXT line 3: coordinate +040000 out of range -32768..32767");
}

} // namespace

} // namespace vorn
