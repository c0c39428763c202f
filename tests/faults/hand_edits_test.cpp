// The everyday mistakes of editing a VEX file by hand, on the shipped sample,
// through the built tool and in-process: each lands exactly, or the rebuild
// refuses with its message, exit status 1 and every byte of the shape file
// as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "child.h"
#include "support/scratch.h"

namespace vorn {

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

// A vertex takes 6 bytes, three little-endian 16-bit coordinates, so the low byte of y of vertex n
// (from 0) lies at 23 + 6 * n + 2.
const std::string kVex0 = "tmp_house.sh/VEX_house.sh_2_0_8_23_.TXT";  // 8 vertices from byte 23
// Five vertices from byte 215, the position that the leftover case claims with a second file.
const std::string kVex1 = "tmp_house.sh/VEX_house.sh_2_1_5_215_.TXT";
const std::string kLines0 =
    "-100,0,-100\n100,0,-100\n100,0,100\n-100,0,100\n-100,150,-100\n100,150,-100\n100,150,100\n-100,150,100\n";
const std::string kLines1 = "-110,150,-110\n110,150,-110\n110,150,110\n-110,150,110\n0,260,0\n";

// One hand edit with the outcome expected of the rebuild after it.
struct Mistake {
    const char* what;
    std::function<void()> make;  // in the scratch directory, after `vorn e house.sh`
    int exitCode;
    // Compared as the whole console text, so an empty string means the rebuild must print nothing.
    std::string console;
    // Empty for the refused edits, where the shape file must equal the sample.
    std::vector<std::pair<std::size_t, std::uint8_t>> changed;  // byte, new value
};

// Changes the first match only. `from` must occur in the text, otherwise find gives npos and
// replace throws std::out_of_range.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    return text.replace(text.find(from), from.size(), to);
}

TEST(HandEdits, EveryMistakeLandsExactlyOrIsRefused) {
    const std::string count0 = kVex0 + ": ";
    const std::string form = " not three whole numbers x,y,z: ";
    const std::string none = "; nothing written\n";
    const Mistake cases[] = {
        {"an edit", [] { writeText(kVex0, replaced(kLines0, "100,150,100", "100,190,100")); }, 0, "",
         {{23 + 6 * 6 + 2, 190}}},
        {"an edit with CR LF line ends and blank lines after",
         [] { writeText(kVex0, replaced(replaced(kLines0, "-100,0,-100", "-100,-7,-100"), "\n", "\r\n") + "\r\n \n"); },
         0, "", {{25, 0xF9}, {26, 0xFF}}},
        {"a deleted line", [] { writeText(kVex0, replaced(kLines0, "100,0,-100\n", "")); }, 1,
         count0 + "7 lines for 8 vertices (a line was deleted or added)" + none, {}},
        {"an added line", [] { writeText(kVex0, kLines0 + "0,0,0\n"); }, 1,
         count0 + "9 lines for 8 vertices (a line was deleted or added)" + none, {}},
        {"a lone CR inside an LF file", [] { writeText(kVex0, replaced(kLines0, "-100,0,100\n", "-100,0,100\r")); }, 1,
         count0 + "7 lines for 8 vertices (a line was deleted or added)" + none, {}},
        {"letters", [] { writeText(kVex0, replaced(kLines0, "100,0,100", "a,b,c")); }, 1,
         kVex0 + " line 3:" + form + "a,b,c" + none, {}},
        {"a decimal point", [] { writeText(kVex0, replaced(kLines0, "100,0,100", "-5.7,0,100")); }, 1,
         kVex0 + " line 3:" + form + "-5.7,0,100" + none, {}},
        {"blanks for commas", [] { writeText(kVex0, replaced(kLines0, "100,0,100", "100 0 -5")); }, 1,
         kVex0 + " line 3:" + form + "100 0 -5" + none, {}},
        {"two numbers", [] { writeText(kVex0, replaced(kLines0, "100,0,100", "1,2")); }, 1,
         kVex0 + " line 3:" + form + "1,2" + none, {}},
        {"a copy named for another shape file",
         [] {
             writeText(kVex0, replaced(kLines0, "-100,0,-100", "-100,40,-100"));
             writeText("tmp_house.sh/VEX_old_2_0_8_23_.TXT", kLines0);
         },
         0, "skip tmp_house.sh/VEX_old_2_0_8_23_.TXT: made for old, not house.sh\n", {{25, 40}}},
        {"a leftover of an older extraction",
         [] {
             // This edit is valid by itself, yet it must not land: both files claim byte 215, so
             // the whole rebuild is refused.
             writeText(kVex1, replaced(kLines1, "0,260,0", "0,300,0"));
             writeText("tmp_house.sh/VEX_house.sh_3_1_5_215_.TXT", kLines1);
         },
         1,
         "tmp_house.sh/VEX_house.sh_3_1_5_215_.TXT: holds the vertices at 215 that " + kVex1 +
             " holds too; remove one of them" + none,
         {}},
    };
    const Bytes sample = readBytes(fs::path(VORN_SOURCE_DIR) / "samples" / "house.sh");
    for (bool inProcess : {true, false}) {
        for (const Mistake& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (inProcess ? ", in-process" : ", through the binary"));
            Scratch s;
            writeBytes("house.sh", sample);
            // The extraction runs through the binary in both rounds; only the rebuild below
            // switches between the two ways.
            ASSERT_EQ(runChild({"e", "house.sh"}).exitCode, 0);
            // The edits and byte positions above rest on these exact texts, so a different
            // extraction ends the test here.
            ASSERT_EQ(readText(kVex0), workText(kLines0));
            ASSERT_EQ(readText(kVex1), workText(kLines1));
            c.make();
            int exitCode;
            std::string console;
            if (inProcess) {
                Outcome o = runVorn({"b", "house.sh"});
                // Reduces the status to the binary's exit status, so that one expectation serves
                // both ways.
                exitCode = o.status == Status::ok ? 0 : 1;
                console = o.console;
            } else {
                ChildResult r = runChild({"b", "house.sh"});
                exitCode = r.exitCode;
                console = r.console;
            }
            EXPECT_EQ(exitCode, c.exitCode);
            EXPECT_EQ(console, c.console);
            // Patching a copy of the sample and comparing whole files also catches a stray changed
            // byte or a changed length.
            Bytes want = sample;
            for (auto [at, v] : c.changed) want[at] = v;
            EXPECT_EQ(readBytes("house.sh"), want);
        }
    }
}

} // namespace

} // namespace vorn
