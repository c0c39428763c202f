// Fuzz harness: the whole extraction, both modes, on arbitrary bytes as the
// shape image, down to the text of every work file, all in memory.
//
// Checked on every input: the block tables agree with the header rule and a
// plain quadratic re-scan; every block's vertex list lies inside the image and
// its VEX text reads back to exactly the image's bytes; EDG and FAC texts hold
// one well-formed line per edge and per decoded face; the console is plain text;
// each untouched VEX text, applied back as its work file, changes no byte;
// every vector unit prints the same console as the scalar code.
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
#include "platform/console/hexcode.h"
#include "platform/newfile.h"
#include "rebuild/apply.h"
#include "workfile/name.h"

using namespace vorn;

namespace {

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

// Slot lines printed while block j's EDG text is built: 500, or one per
// polygon record when there are more, each "====:j,m:tag,count".
void checkSlotLines(const Run& run, std::int32_t j, std::string_view printed) {
    const auto& slots = run.face_index[static_cast<std::size_t>(j)];
    std::size_t want = slots.size() > 500 ? slots.size() : 500;
    std::size_t count = 0;
    for (std::size_t at = printed.find('\n'); at != std::string_view::npos; at = printed.find('\n', at + 1)) ++count;
    FUZZ_CHECK(count == want && !printed.empty() && printed.back() == '\n');
    FUZZ_CHECK(printed.substr(0, 5) == "====:");
}

// The rebuild of an untouched VEX file writes back the very same bytes.
void checkRoundTrip(Run& run, std::int32_t j, std::string_view text) {
    std::string name = workFileName(run, "VEX", j);
    run.out.flush();
    const std::vector<std::uint8_t> loaded = run.shbuf;
    Rebuild rb;
    rb.loaded = loaded;
    auto path = [](const std::string& n) { return "tmp_s.sh/" + n; };
    auto read = [&](const VexEntry&, std::vector<std::uint8_t>& contents) {
        contents.assign(text.begin(), text.end());
        return true;
    };
    FUZZ_CHECK(applyEntries(run, rb, {name}, path, read) == Status::ok && rb.entries.size() == 1);
    FUZZ_CHECK(run.shbuf == loaded);
    FUZZ_CHECK(run.out.used == 0);
}

void checkConsole(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Eight bytes at once when each is 0x20..0x7E: no high bit, no borrow
        // below 0x20, none that adding 1 carries into the high bit.
        if (std::uint64_t w; i + 8 <= text.size() && (std::memcpy(&w, text.data() + i, 8),
                                                      ((w | ((w - 0x2020202020202020u) & ~w) |
                                                        (w + 0x0101010101010101u)) & 0x8080808080808080u) == 0)) {
            i += 7;
            continue;
        }
        char c = text[i];
        FUZZ_CHECK(c == '\n' || c == '\t' || (c >= 0x20 && c < 0x7F));
    }
}

// The console goes through the sink's staging area to a file in memory, the
// way it goes to standard output in a real run.
int consoleFile() {
    static int fd = memfd_create("console", 0);
    FUZZ_CHECK(fd >= 0);
    return fd;
}

off_t consoleSize(Run& run) {
    run.out.flush();
    return lseek(run.out.fd, 0, SEEK_END);
}

std::string consoleText(Run& run, off_t from = 0) {
    off_t end = consoleSize(run);
    std::string text(static_cast<std::size_t>(end - from), '\0');
    FUZZ_CHECK(pread(run.out.fd, text.data(), text.size(), from) == static_cast<ssize_t>(text.size()));
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The console buffers, kept from input to input: a fresh run's sink would
    // fill fresh memory for each.
    static std::string staging, memory;
    std::vector<std::string> vex[2];
    std::string dumped;  // the console of mode 0's extraction, printed with the widest unit
    for (int mode = 0; mode < 2; ++mode) {
        Run run;
        run.shFileName = "s.sh";
        run.shbuf.assign(data, data + size);
        run.size = static_cast<std::int32_t>(size);
        run.out.fd = consoleFile();
        run.out.buf = std::move(staging);
        FUZZ_CHECK(ftruncate(run.out.fd, 0) == 0 && lseek(run.out.fd, 0, SEEK_SET) == 0);
        extractImage(run, mode == 0 ? ExtractMode::counted : ExtractMode::backward);
        if (mode == 0) dumped = consoleText(run);
        checkTables(run);
        for (std::int32_t j = 0; j < run.count_cod; ++j) {
            std::string v = vexText(run, j);
            checkVex(run, j, v);
            checkRoundTrip(run, j, v);
            off_t before = consoleSize(run);
            slotLines(run, j);
            std::string e = edgText(run, j);
            checkSlotLines(run, j, consoleText(run, before));
            checkEdg(run, j, e);
            checkFac(run, j, facText(run, j));
            vex[mode].push_back(std::move(v));
        }
        checkConsole(consoleText(run));
        staging = std::move(run.out.buf);
    }
    // The mode changes only how polygon records decode.
    FUZZ_CHECK(vex[0] == vex[1]);
    // Every vector unit prints the very dump the scalar code prints (the
    // widest one printed mode 0's).
    std::string scalar;
    for (HexUnit unit : runnableHexUnits()) {
        if (unit != HexUnit::scalar && unit == widestHexUnit()) continue;
        Run run;
        run.shFileName = "s.sh";
        run.shbuf.assign(data, data + size);
        run.size = static_cast<std::int32_t>(size);
        run.hex_unit = unit;
        run.out.buf = std::move(memory);
        run.out.buf.clear();
        extractImage(run, ExtractMode::counted);
        if (unit == HexUnit::scalar) scalar = run.out.buf;
        else FUZZ_CHECK(run.out.buf == scalar);
        memory = std::move(run.out.buf);
    }
    FUZZ_CHECK(dumped == scalar);
    return 0;
}
