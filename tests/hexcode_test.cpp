// The vector units that print the byte dump form: every unit this processor
// runs prints exactly the scalar text, for every byte value at every offset
// and length, and the dump of a whole image is the same whichever unit prints
// it (records across chunk ends, runs of every length, the bound, polygon
// records, the image's last bytes).
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "core/run.h"
#include "extract/export.h"
#include "extract/ext.h"
#include "platform/console/hexcode.h"
#include "platform/console/sink.h"
#include "support/extract_cases.h"

namespace vorn {

namespace {

const char* unitName(HexUnit unit) {
    switch (unit) {
    case HexUnit::scalar: return "scalar";
    case HexUnit::sse2: return "sse2";
    case HexUnit::ssse3: return "ssse3";
    case HexUnit::avx2: return "avx2";
    }
    return "?";
}

std::string hexWith(HexUnit unit, const std::uint8_t* data, std::size_t n) {
    std::string text(3 * n + kHexSlack, '#');
    char* end = hexTextWith(unit, text.data(), data, n);
    EXPECT_EQ(end, text.data() + 3 * n) << unitName(unit);
    text.resize(3 * n);
    return text;
}

TEST(HexText, EveryUnitPrintsTheScalarTextForEveryByteOffsetAndLength) {
    // Every byte value, then again in another order, so that each value meets
    // every position within a step of sixteen.
    Bytes data(512);
    for (std::size_t i = 0; i < 256; ++i) data[i] = static_cast<std::uint8_t>(i);
    for (std::size_t i = 0; i < 256; ++i) data[256 + i] = static_cast<std::uint8_t>(i * 167 + 13);
    const std::string digits = "0123456789abcdef";
    std::string expected;
    for (std::uint8_t v : data) expected += std::string{digits[v >> 4], digits[v & 15], ' '};
    ASSERT_EQ(hexWith(HexUnit::scalar, data.data(), data.size()), expected);

    for (HexUnit unit : runnableHexUnits()) {
        for (std::size_t from = 0; from < 48; ++from) {
            for (std::size_t n = 0; from + n <= data.size(); n += (n < 70 ? 1 : 37)) {
                ASSERT_EQ(hexWith(unit, data.data() + from, n), expected.substr(3 * from, 3 * n))
                    << unitName(unit) << " from " << from << " length " << n;
            }
        }
    }
}

TEST(HexText, TheWidestUnitIsOneThatRuns) {
    std::vector<HexUnit> units = runnableHexUnits();
    ASSERT_FALSE(units.empty());
    EXPECT_EQ(units.front(), HexUnit::scalar);
    EXPECT_EQ(units.back(), widestHexUnit());
}

// The console of the extraction of `image` with `unit` printing the dump.
std::string consoleWith(HexUnit unit, const Bytes& image) {
    Run run;
    run.shFileName = "s.sh";
    run.shbuf = image;
    run.size = static_cast<std::int32_t>(image.size());
    run.hex_unit = unit;
    extractImage(run, ExtractMode::counted);
    return run.out.buf;
}

// Bytes that end a run: 0xFC and the opcodes.
const Bytes kStops = {0xFC, 0xF6, 0x06, 0x0C, 0x0E, 0x10, 0x12, 0x2E, 0x40,
                      0x48, 0x4D, 0x50, 0x6C, 0xBC, 0xD0, 0xE0, 0x1E};

// A command stream of `length` bytes: runs of unrecognised bytes of lengths
// drawn up to `longest`, each ended by a byte drawn from the stops (so
// opcode records of every length, and 0xFC with any successor, start
// anywhere, also across the ends of the chunks the vector units work in).
// With `tagged`, every 0xFC is followed by a polygon record's tag, so the
// stream holds polygon records between the others.
Bytes stream(std::mt19937& rng, std::size_t length, int longest, bool tagged = false) {
    static const Bytes kTags = {0x41, 0x61, 0x63, 0x44, 0x64, 0xEE, 0xED, 0x6C, 0x4C, 0xFE, 0x73, 0xFD};
    std::uniform_int_distribution<int> run(0, longest), stop(0, static_cast<int>(kStops.size()) - 1), any(0, 255);
    std::uniform_int_distribution<int> tag(0, static_cast<int>(kTags.size()) - 1);
    Bytes s;
    while (s.size() < length) {
        for (int n = run(rng); n > 0; --n) {
            auto v = static_cast<std::uint8_t>(any(rng));
            // Keep the stops out of the runs, so the run has the length drawn.
            while (std::find(kStops.begin(), kStops.end(), v) != kStops.end()) v = static_cast<std::uint8_t>(v + 1);
            s.push_back(v);
        }
        s.push_back(kStops[static_cast<std::size_t>(stop(rng))]);
        if (tagged && s.back() == 0xFC) s.push_back(kTags[static_cast<std::size_t>(tag(rng))]);
    }
    s.resize(length);
    return s;
}

// Two blocks whose streams are `s`: the first one's stream ends at a bound
// inside the image, the second one's at the image's end.
Bytes twoBlocks(const Bytes& s) {
    ShapeBuilder b;
    b.marker().block({{0, 0, 0}}).raw(s).block({{1, 2, 3}, {4, 5, 6}}, 0x1E).raw(s);
    return b.bytes;
}

// Streams of every kind of record and run, each cut at a few lengths.
template <typename Check>
void forEachStream(Check check) {
    struct Case {
        const char* name;
        std::size_t length;
        int longest;  // the longest run
        bool tagged = false;
    };
    const Case cases[] = {
        {"short runs", 5000, 6},         {"runs up to a step", 5000, 17},  {"runs over steps", 7001, 70},
        {"runs over chunks", 9003, 1500}, {"random bytes", 6007, -1},       {"polygon records", 6011, 6, true},
        {"polygons, long runs", 9001, 300, true},
    };
    std::mt19937 rng(7);
    for (const Case& c : cases) {
        for (std::size_t cut = 0; cut < 40; cut += 13) {
            Bytes s;
            if (c.longest < 0) {
                std::uniform_int_distribution<int> any(0, 255);
                for (std::size_t i = 0; i < c.length; ++i) s.push_back(static_cast<std::uint8_t>(any(rng)));
            } else {
                s = stream(rng, c.length, c.longest, c.tagged);
            }
            s.resize(s.size() - cut);
            check(twoBlocks(s), std::string(c.name) + " cut " + std::to_string(cut));
        }
    }
}

TEST(HexText, EveryUnitPrintsTheSameDump) {
    forEachStream([](const Bytes& image, const std::string& what) {
        std::string scalar = consoleWith(HexUnit::scalar, image);
        ASSERT_NE(scalar.find(dumpHeader(1)), std::string::npos) << what;
        for (HexUnit unit : runnableHexUnits())
            ASSERT_EQ(consoleWith(unit, image), scalar) << what << " " << unitName(unit);
    });
}

// Everything the extraction finds of `image`, with its block text printed
// or dropped: the console, the blocks, each polygon record's slot and the
// work-file texts.
std::string findings(HexUnit unit, const Bytes& image, ExtractMode mode, BlockText text, std::string& console) {
    Run run;
    run.shFileName = "s.sh";
    run.shbuf = image;
    run.size = static_cast<std::int32_t>(image.size());
    run.hex_unit = unit;
    extractImage(run, mode, text);
    console = run.out.buf;
    std::string all;
    for (std::int32_t j = 0; j < run.count_cod; ++j) {
        auto row = static_cast<std::size_t>(j);
        all += "block " + std::to_string(run.loc_cod[row]) + " " + std::to_string(run.size_cod[row]) + " records " +
               std::to_string(run.face_count[row]) + "\n";
        for (const face_slot& f : run.face_index[row])
            all += std::to_string(f.first) + "," + std::to_string(f.tag) + "," + std::to_string(f.width) + "," +
                   std::to_string(f.count) + "\n";
        all += vexText(run, j) + edgText(run, j) + facText(run, j);
    }
    return all;
}

// The extraction that drops its block text (for a caller that reads only the
// tables) walks the stream as the dump does, with every unit and in both
// modes: the same records, the same slots, the same work files, and nothing
// on the console.
TEST(HexText, TheDroppedBlockTextFindsWhatTheDumpFinds) {
    const Bytes sample = makeSampleShape();
    auto same = [](const Bytes& image, const std::string& what) {
        for (ExtractMode mode : {ExtractMode::counted, ExtractMode::backward}) {
            std::string printed, dropped;
            const std::string expected = findings(HexUnit::scalar, image, mode, BlockText::printed, printed);
            for (HexUnit unit : runnableHexUnits()) {
                ASSERT_EQ(findings(unit, image, mode, BlockText::dropped, dropped), expected)
                    << what << " " << unitName(unit);
                ASSERT_EQ(dropped, "") << what << " " << unitName(unit);
            }
        }
    };
    forEachStream(same);
    for (std::size_t n = 0; n <= sample.size(); ++n)
        same(Bytes(sample.begin(), sample.begin() + static_cast<std::ptrdiff_t>(n)), "sample cut at " + std::to_string(n));
}

} // namespace

} // namespace vorn
