// The shipped sample: the committed file is the builder's sample, it decodes
// cleanly, and its whole extraction matches the golden files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "extract/export.h"
#include "extract/ext.h"
#include "platform/newfile.h"
#include "support/extract_cases.h"

namespace vorn {

namespace fs = std::filesystem;

namespace {

const fs::path kSource = VORN_SOURCE_DIR;

// Every work file in name order: a line "== NAME", then its text with the
// platform's line ends written as "\n".
std::string workFilesText(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    std::string all;
    for (const std::string& name : names) {
        const std::string text = readText(dir / name);
        all += "== " + name + "\n";
        std::size_t at = 0;
        for (std::size_t end; (end = text.find(kLineEnd, at)) != std::string::npos; at = end + kLineEnd.size()) {
            all.append(text, at, end - at);
            all += '\n';
        }
        all.append(text, at);
    }
    return all;
}

// Compares `actual` with tests/golden/<name>; with VORN_UPDATE_GOLDEN set,
// writes it there instead (see tests/golden/README.md).
void expectGolden(const std::string& name, const std::string& actual) {
    fs::path path = kSource / "tests" / "golden" / name;
    if (std::getenv("VORN_UPDATE_GOLDEN") != nullptr) {
        writeText(path, actual);
        return;
    }
    ASSERT_TRUE(fs::exists(path)) << path;
    EXPECT_EQ(actual, readText(path)) << name;
}

TEST(Sample, TheShippedFileIsTheBuildersSample) {
    EXPECT_EQ(readBytes(kSource / "samples" / "house.sh"), makeSampleShape())
        << "regenerate it: build/make_sample samples/house.sh";
}

TEST(Sample, EveryPolygonRecordDecodesInBothModes) {
    for (const char* op : {"e", "o"}) {
        Scratch s;
        writeBytes("house.sh", makeSampleShape());
        Outcome o = runVorn({op, "house.sh"});
        EXPECT_EQ(o.status, Status::ok);
        EXPECT_EQ(o.console.find("Wrong vp parsing"), std::string::npos) << op;
        std::string slots = slotLines(o.console);
        std::string used = slots.substr(0, slots.find("====:0,6:")) +
                           slots.substr(slots.find("====:1,0:"), slots.find("====:1,5:") - slots.find("====:1,0:"));
        EXPECT_EQ(used, "====:0,0:65,4\n====:0,1:99,4\n====:0,2:100,4\n====:0,3:76,4\n====:0,4:68,4\n====:0,5:97,4\n"
                        "====:1,0:65,3\n====:1,1:65,3\n====:1,2:108,3\n====:1,3:237,3\n====:1,4:254,4\n")
            << op;
        EXPECT_EQ(std::count(slots.begin(), slots.end(), '\n'), 1000) << op;
    }
}

TEST(Sample, GoldenExtraction) {
    for (const std::string op : {"e", "o"}) {
        Scratch s;
        writeBytes("house.sh", makeSampleShape());
        Outcome o = runVorn({op, "house.sh"});
        EXPECT_EQ(o.status, Status::ok);
        expectGolden("house_" + op + ".console.txt", o.console);
        expectGolden("house_" + op + ".files.txt", workFilesText("tmp_house.sh"));
    }
}

TEST(Sample, EveryTruncationRunsCleanly) {
    // Cut at every length, the sample still goes through the whole extraction
    // in both modes, the work-file texts included: nothing is read outside the
    // image (the sanitizer build checks the bounds). In memory, without files.
    const std::vector<std::uint8_t> sample = makeSampleShape();
    for (std::size_t n = 0; n <= sample.size(); ++n) {
        for (ExtractMode mode : {ExtractMode::counted, ExtractMode::backward}) {
            vorn::Run run;  // (testing::Test has a Run of its own)
            run.shbuf.assign(sample.begin(), sample.begin() + static_cast<std::ptrdiff_t>(n));
            run.size = static_cast<std::int32_t>(n);
            extractImage(run, mode);
            std::size_t text = 0;
            for (std::int32_t j = 0; j < run.count_cod; ++j)
                text += vexText(run, j).size() + edgText(run, j).size() + facText(run, j).size();
            if (n == sample.size()) {
                EXPECT_EQ(run.count_cod, 2);
                EXPECT_GT(text, 0u);
            }
        }
    }
}

} // namespace

} // namespace vorn
