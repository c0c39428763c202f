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
Bytes stream(std::mt19937& rng, std::size_t length, int longest) {
    std::uniform_int_distribution<int> run(0, longest), stop(0, static_cast<int>(kStops.size()) - 1), any(0, 255);
    Bytes s;
    while (s.size() < length) {
        for (int n = run(rng); n > 0; --n) {
            auto v = static_cast<std::uint8_t>(any(rng));
            // Keep the stops out of the runs, so the run has the length drawn.
            while (std::find(kStops.begin(), kStops.end(), v) != kStops.end()) v = static_cast<std::uint8_t>(v + 1);
            s.push_back(v);
        }
        s.push_back(kStops[static_cast<std::size_t>(stop(rng))]);
    }
    s.resize(length);
    return s;
}

TEST(HexText, EveryUnitPrintsTheSameDump) {
    struct Case {
        const char* name;
        std::size_t length;
        int longest;  // the longest run
    };
    const Case cases[] = {
        {"short runs", 5000, 6},         {"runs up to a step", 5000, 17}, {"runs over steps", 7001, 70},
        {"runs over chunks", 9003, 1500}, {"random bytes", 6007, -1},
    };
    std::mt19937 rng(7);
    for (const Case& c : cases) {
        for (std::size_t cut = 0; cut < 40; cut += 13) {
            Bytes s;
            if (c.longest < 0) {
                std::uniform_int_distribution<int> any(0, 255);
                for (std::size_t i = 0; i < c.length; ++i) s.push_back(static_cast<std::uint8_t>(any(rng)));
            } else {
                s = stream(rng, c.length, c.longest);
            }
            s.resize(s.size() - cut);
            // Two blocks: the first one's stream ends at a bound inside the
            // image, the second one's at the image's end.
            ShapeBuilder b;
            b.marker().block({{0, 0, 0}}).raw(s).block({{1, 2, 3}, {4, 5, 6}}, 0x1E).raw(s);
            std::string scalar = consoleWith(HexUnit::scalar, b.bytes);
            ASSERT_NE(scalar.find(dumpHeader(1)), std::string::npos) << c.name;
            for (HexUnit unit : runnableHexUnits())
                ASSERT_EQ(consoleWith(unit, b.bytes), scalar) << c.name << " cut " << cut << " " << unitName(unit);
        }
    }
}

} // namespace

} // namespace vorn
