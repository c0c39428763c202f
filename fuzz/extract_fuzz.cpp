// Fuzz harness: the whole extraction on arbitrary bytes as the shape image,
// down to the text of every work file, all in memory.
//
// Input: one byte of settings (bit 0: the backward mode, else the counted
// one; bits 1-2: the vector unit that prints the dump, counted among those
// this processor runs), then the shape image.
//
// Checked on every input: the block tables agree with the header rule and a
// plain quadratic re-scan; every block's vertex list lies inside the image and
// its VEX text reads back to exactly the image's bytes (so the mode, which
// changes only how polygon records decode, cannot change it); EDG and FAC
// texts hold one well-formed line per edge and per decoded face; the slot
// lines are one a record, 500 at least; the console is plain text; each
// untouched VEX text, applied back as its work file, changes no byte; a
// vector unit prints the very dump the scalar code prints.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "check.h"
#include "core/helpers.h"
#include "core/run.h"
#include "extract/export.h"
#include "extract/ext.h"
#include "extract/stream/stream.h"
#include "platform/console/hexcode.h"
#include "platform/newfile.h"
#include "rebuild/apply.h"
#include "workfile/name.h"

using namespace vorn;

namespace {

// The console goes through the sink's staging area, as it goes to standard
// output in a real run, to a file in memory. The sink writes to the file only
// once its staging area fills (a console past Sink::kFlushAt bytes): the text
// still staged is read where it stands. The file and the staging area are
// kept from input to input: a fresh run's sink would fill fresh memory for
// each.
struct Console {
    int fd = memfd_create("console", 0);
    std::string staging;
    std::string joined;  // the file's text and the staged text, once the sink wrote to the file
};

void openConsole(Run& run, Console& console) {
    FUZZ_CHECK(console.fd >= 0 && ftruncate(console.fd, 0) == 0 && lseek(console.fd, 0, SEEK_SET) == 0);
    run.out.fd = console.fd;
    run.out.buf = std::move(console.staging);
}

void closeConsole(Run& run, Console& console) {
    run.out.used = 0;
    console.staging = std::move(run.out.buf);
}

// The console's length so far.
std::size_t consoleLength(const Run& run) {
    return static_cast<std::size_t>(lseek(run.out.fd, 0, SEEK_END)) + run.out.used;
}

// The console's text from position `from` on: a view of the staging area, or,
// once the sink has written to the file, of the file's part joined with it.
std::string_view consoleText(const Run& run, Console& console, std::size_t from = 0) {
    auto written = static_cast<std::size_t>(lseek(run.out.fd, 0, SEEK_END));
    std::string_view staged(run.out.buf.data(), run.out.used);
    if (from >= written) return staged.substr(from - written);
    console.joined.resize(written - from);
    FUZZ_CHECK(pread(run.out.fd, console.joined.data(), console.joined.size(), static_cast<off_t>(from)) ==
               static_cast<ssize_t>(console.joined.size()));
    console.joined.append(staged);
    return console.joined;
}

// The plain re-scan is quadratic; it runs on inputs up to this size.
constexpr std::size_t kPlainScanMax = 1 << 14;

struct Header {
    std::int32_t loc, n;
};

std::vector<Header> plainScan(const std::uint8_t* b, std::int64_t size) {
    std::vector<Header> found;
    std::int64_t s = 0;
    for (std::int64_t p = 0; p + 4 <= size; ++p) {
        if (b[p] == 0x2E && b[p + 1] == 0x50 && b[p + 2] == 0x49 && b[p + 3] == 0x43) {
            s = p;
            break;
        }
    }
    for (std::int64_t h = s; h + 7 <= size; ++h) {
        if ((b[h] != 0x00 && b[h] != 0x1E) || b[h + 1] != 0x82 || b[h + 2] != 0x00) continue;
        std::int32_t n = b[h + 3] + 256 * b[h + 4];
        if (h + 7 + 6 * std::int64_t{n} > size) continue;
        bool plausible = true;
        for (std::int64_t q = h + 7; q < h + 7 + 6 * std::int64_t{n}; q += 2) {
            std::int32_t v = hex2xyz(b[q], b[q + 1]);
            if (v < -10000 || v > 10000) plausible = false;
        }
        if (plausible) found.push_back({static_cast<std::int32_t>(h + 1), n});
    }
    return found;
}

// Reads a decimal number (optional '-') at `at`; advances past it.
bool readNumber(std::string_view text, std::size_t& at, std::int64_t& value) {
    bool minus = at < text.size() && text[at] == '-';
    if (minus) ++at;
    std::size_t digits = 0;
    value = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < 12) {
        value = value * 10 + (text[at] - '0');
        ++at;
        ++digits;
    }
    if (minus) value = -value;
    return digits > 0;
}

// Splits `text` into lines, each ending with the platform's line end. The
// answer is kept until the next call (no allocation per text).
const std::vector<std::string_view>& lines(std::string_view text) {
    static std::vector<std::string_view> out;
    out.clear();
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t end = text.find(kLineEnd, from);
        FUZZ_CHECK(end != std::string_view::npos);  // the last line is ended too
        out.push_back(text.substr(from, end - from));
        from = end + kLineEnd.size();
    }
    return out;
}

// A line of `fields` decimal numbers separated by commas; the answer is kept
// until the next call (no allocation per line).
const std::vector<std::int64_t>& numbers(std::string_view line, std::size_t fields) {
    static std::vector<std::int64_t> values;
    values.clear();
    std::size_t at = 0;
    for (std::size_t f = 0; f < fields; ++f) {
        if (f) {
            FUZZ_CHECK(at < line.size() && line[at] == ',');
            ++at;
        }
        std::int64_t v = 0;
        FUZZ_CHECK(readNumber(line, at, v));
        values.push_back(v);
    }
    FUZZ_CHECK(at == line.size());
    return values;
}

void checkTables(const Run& run) {
    const std::uint8_t* b = run.shbuf.data();
    auto blocks = static_cast<std::size_t>(run.count_cod);
    FUZZ_CHECK(run.loc_cod.size() == blocks && run.size_cod.size() == blocks);
    FUZZ_CHECK(run.start_cod.size() == blocks && run.end_cod.size() == blocks);
    FUZZ_CHECK(run.face_index.size() == blocks && run.face_count.size() == blocks);
    FUZZ_CHECK(run.base_cod.size() == blocks + 1);
    for (std::size_t j = 0; j < blocks; ++j) {
        std::int32_t loc = run.loc_cod[j];
        FUZZ_CHECK(loc >= 1 && (j == 0 || run.loc_cod[j - 1] < loc));
        FUZZ_CHECK(b[loc - 1] == 0x00 || b[loc - 1] == 0x1E);
        FUZZ_CHECK(b[loc] == 0x82 && b[loc + 1] == 0x00);
        FUZZ_CHECK(run.size_cod[j] == b[loc + 2] + 256 * b[loc + 3]);
        FUZZ_CHECK(run.start_cod[j] == loc + 6);
        FUZZ_CHECK(run.end_cod[j] == run.start_cod[j] + 6 * run.size_cod[j] && run.end_cod[j] <= run.size);
        // The dump counts every polygon record and decodes each into its own slot.
        FUZZ_CHECK(run.face_index[j].size() == static_cast<std::size_t>(run.face_count[j]));
        // A slot's entries lie inside the image and are block-local numbers.
        std::int32_t base = sumvex(run, static_cast<std::int32_t>(j));
        for (const face_slot& s : run.face_index[j]) {
            FUZZ_CHECK(s.count <= 255);
            if (s.count == 0) continue;
            FUZZ_CHECK((s.width == 1 || s.width == 2) && s.first >= 0);
            FUZZ_CHECK(std::int64_t{s.first} + std::int64_t{s.width} * s.count <= run.size);
            for (std::int32_t k = 0; k < s.count; ++k) FUZZ_CHECK(slotEntry(run, s, base, k) >= 0);
        }
    }
    if (run.shbuf.size() <= kPlainScanMax) {
        std::vector<Header> plain = plainScan(b, run.size);
        FUZZ_CHECK(plain.size() == blocks);
        for (std::size_t j = 0; j < blocks; ++j)
            FUZZ_CHECK(plain[j].loc == run.loc_cod[j] && plain[j].n == run.size_cod[j]);
    }
}

void checkVex(const Run& run, std::int32_t j, std::string_view text) {
    auto row = static_cast<std::size_t>(j);
    const std::vector<std::string_view>& rows = lines(text);
    FUZZ_CHECK(rows.size() == static_cast<std::size_t>(run.size_cod[row]));
    const std::uint8_t* vertex = run.shbuf.data() + run.start_cod[row];
    for (std::string_view line : rows) {
        const std::vector<std::int64_t>& xyz = numbers(line, 3);
        for (int c = 0; c < 3; ++c, vertex += 2) {
            FUZZ_CHECK(xyz[static_cast<std::size_t>(c)] >= -10000 && xyz[static_cast<std::size_t>(c)] <= 10000);
            auto bits = static_cast<std::uint16_t>(xyz[static_cast<std::size_t>(c)]);
            FUZZ_CHECK(vertex[0] == (bits & 0xFF) && vertex[1] == (bits >> 8));
        }
    }
}

void checkEdg(const Run& run, std::int32_t j, std::string_view text) {
    const auto& slots = run.face_index[static_cast<std::size_t>(j)];
    const std::int32_t base = sumvex(run, j);
    const std::vector<std::string_view>& rows = lines(text);
    std::size_t at = 0;
    for (const face_slot& s : slots) {
        for (std::int32_t e = 0; e < s.count; ++e, ++at) {
            FUZZ_CHECK(at < rows.size());
            const std::vector<std::int64_t>& ab = numbers(rows[at], 2);
            FUZZ_CHECK(ab[0] == slotEntry(run, s, base, e));
            FUZZ_CHECK(ab[1] == slotEntry(run, s, base, e + 1 < s.count ? e + 1 : 0));
        }
    }
    FUZZ_CHECK(at == rows.size());
}

void checkFac(const Run& run, std::int32_t j, std::string_view text) {
    const std::int32_t base = sumvex(run, j);
    const std::vector<std::string_view>& rows = lines(text);
    std::size_t at = 0;
    for (const face_slot& s : run.face_index[static_cast<std::size_t>(j)]) {
        if (s.count == 0) continue;
        FUZZ_CHECK(at < rows.size());
        const std::vector<std::int64_t>& list = numbers(rows[at++], static_cast<std::size_t>(s.count));
        for (std::size_t k = 0; k < list.size(); ++k)
            FUZZ_CHECK(list[k] == slotEntry(run, s, base, static_cast<std::int32_t>(k)));
    }
    FUZZ_CHECK(at == rows.size());
}

struct TextScan {
    bool plain = true;      // every byte is 0x20..0x7E, a tab or a line feed
    std::size_t lines = 0;  // line feeds
};

// The text eight bytes at a time (check.h).
__attribute__((no_sanitize("address"))) TextScan scanText(const char* p, const char* end) {
    using namespace fuzzword;
    TextScan scan;
    std::uint64_t bad = 0;
    for (; end - p >= 8; p += 8) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        std::uint64_t lf = bytesOf(w, '\n');
        bad |= (w & kHigh) | (controlBytes(w) & ~lf & ~bytesOf(w, '\t')) | bytesOf(w & kLow7, 0x7F);
        scan.lines += static_cast<std::size_t>(__builtin_popcountll(lf));
    }
    for (; p < end; ++p) {
        scan.lines += *p == '\n';
        if (!(*p == '\n' || *p == '\t' || (*p >= 0x20 && *p < 0x7F))) bad = 1;
    }
    scan.plain = bad == 0;
    return scan;
}

TextScan scanText(std::string_view text) { return scanText(text.data(), text.data() + text.size()); }

void checkConsole(std::string_view text) { FUZZ_CHECK(scanText(text).plain); }

// Slot lines printed while block j's EDG text is built: 500, or one per
// polygon record when there are more, each "====:j,m:tag,count".
void checkSlotLines(const Run& run, std::int32_t j, std::string_view printed) {
    const auto& slots = run.face_index[static_cast<std::size_t>(j)];
    std::size_t want = slots.size() > 500 ? slots.size() : 500;
    TextScan scan = scanText(printed);
    FUZZ_CHECK(scan.plain && scan.lines == want && !printed.empty() && printed.back() == '\n');
    FUZZ_CHECK(printed.substr(0, 5) == "====:");
}

// The rebuild of the untouched VEX files, all taken at once, writes back the
// very same bytes and prints nothing. (A file that alone changed a byte
// changes it here too: another file that set it back would set it to another
// value, which the rebuild refuses.)
void checkRoundTrip(Run& run, const std::vector<std::string>& texts) {
    std::vector<std::string> names;
    for (std::int32_t j = 0; j < run.count_cod; ++j) names.push_back(workFileName(run, "VEX", j));
    const std::size_t printed = consoleLength(run);
    Rebuild rb;
    rb.loaded = run.shbuf;
    auto path = [](const std::string& n) { return "tmp_s.sh/" + n; };
    auto read = [&](const VexEntry& entry, std::vector<std::uint8_t>& contents) {
        // The block whose vertices start where the entry's do (starts ascend).
        auto row = std::lower_bound(run.start_cod.begin(), run.start_cod.end(), entry.target.start);
        FUZZ_CHECK(row != run.start_cod.end() && *row == entry.target.start);
        const std::string& text = texts[static_cast<std::size_t>(row - run.start_cod.begin())];
        contents.assign(text.begin(), text.end());
        return true;
    };
    FUZZ_CHECK(applyEntries(run, rb, names, path, read) == Status::ok && rb.entries.size() == names.size());
    FUZZ_CHECK(run.shbuf == rb.loaded);
    FUZZ_CHECK(consoleLength(run) == printed);
}

// A console that can reach the vector units: a block's stream holds a
// position with kStreamReach image bytes after it. Below that every unit
// prints the scalar code's text by the very same code.
bool reachesVectorUnits(const Run& run) {
    return run.count_cod > 0 && std::int64_t{run.end_cod[0]} + kStreamReach <= run.size;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const ExtractMode mode = (data[0] & 1) != 0 ? ExtractMode::backward : ExtractMode::counted;
    static const std::vector<HexUnit> units = runnableHexUnits();
    const HexUnit unit = units[static_cast<std::size_t>(data[0] >> 1 & 3) % units.size()];
    ++data;
    --size;
    static Console console, scalarConsole;
    Run run;
    run.shFileName = "s.sh";
    run.shbuf.assign(data, data + size);
    run.size = static_cast<std::int32_t>(size);
    run.hex_unit = unit;
    openConsole(run, console);
    extractImage(run, mode);
    const std::size_t dumped = consoleLength(run);
    checkConsole(consoleText(run, console));
    checkTables(run);
    std::vector<std::string> texts;  // the VEX texts
    for (std::int32_t j = 0; j < run.count_cod; ++j) {
        texts.push_back(vexText(run, j));
        checkVex(run, j, texts.back());
        std::size_t before = consoleLength(run);
        slotLines(run, j);
        std::string e = edgText(run, j);
        checkSlotLines(run, j, consoleText(run, console, before));
        checkEdg(run, j, e);
        checkFac(run, j, facText(run, j));
    }
    checkRoundTrip(run, texts);
    if (unit != HexUnit::scalar && reachesVectorUnits(run)) {
        Run scalar;
        scalar.shFileName = "s.sh";
        scalar.shbuf.assign(data, data + size);
        scalar.size = static_cast<std::int32_t>(size);
        scalar.hex_unit = HexUnit::scalar;
        openConsole(scalar, scalarConsole);
        extractImage(scalar, mode);
        FUZZ_CHECK(consoleText(scalar, scalarConsole) == consoleText(run, console).substr(0, dumped));
        closeConsole(scalar, scalarConsole);
    }
    closeConsole(run, console);
    return 0;
}
