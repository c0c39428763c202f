#include "rebuild/apply.h"

#include <cstring>

#include "driver/fileio.h"

namespace {

constexpr std::string_view kVexHead = "VEX_";
constexpr std::string_view kVexTail = "_.TXT";
constexpr std::string_view kBom = "\xEF\xBB\xBF";

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }
bool isSpace(char c) { return isBlank(c) || c == '\n'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A digit string's value, held at kSaturated once it passes it: every number
// a name or a line can sensibly carry is far below, so comparisons stay exact.
constexpr std::int64_t kSaturated = std::int64_t{1} << 40;

std::int64_t digitsValue(std::string_view digits) {
    std::int64_t v = 0;
    for (char c : digits) {
        v = v * 10 + (c - '0');
        if (v >= kSaturated) return kSaturated;
    }
    return v;
}

// The first field of the name split at runs of '_' (leading ones passed
// over) is an EDG or FAC file's kind when any of its letters says so.
bool edgOrFac(std::string_view name) {
    std::size_t from = name.find_first_not_of('_');
    if (from == std::string_view::npos) return false;
    std::string_view t = name.substr(from, name.find('_', from) - from);
    auto at = [&](std::size_t i) { return i < t.size() ? t[i] : '\0'; };
    return at(0) == 'E' || at(1) == 'D' || at(2) == 'G' || at(0) == 'F' || at(1) == 'A' || at(2) == 'C';
}

struct VexName {
    std::string_view count;  // n, as written
    std::string_view start;  // the vertex start position, as written
};

// VEX_<shape>_<a>_<b>_<n>_<start>_.TXT, the four numbers taken from the end
// so that the shape name may hold '_'.
std::optional<VexName> parseVexName(std::string_view name) {
    if (name.size() < kVexHead.size() + kVexTail.size() || !name.starts_with(kVexHead) || !name.ends_with(kVexTail))
        return std::nullopt;
    std::string_view rest = name.substr(kVexHead.size(), name.size() - kVexHead.size() - kVexTail.size());
    std::string_view numbers[4];  // start, n, b, a
    for (std::string_view& field : numbers) {
        std::size_t cut = rest.rfind('_');
        if (cut == std::string_view::npos) return std::nullopt;
        field = rest.substr(cut + 1);
        if (field.empty() || field.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
        rest = rest.substr(0, cut);
    }
    return VexName{numbers[1], numbers[0]};
}

void skipNotice(Run& run, std::string_view path, std::string_view why) {
    run.out.put("skip ");
    run.out.put(path);
    run.out.put(why);
}

// An atoi-style number: blanks, a sign, digits; `written` is its sign and
// digits as they stand in the field.
struct Coordinate {
    std::int64_t value = 0;
    std::string_view written;
};

Coordinate readCoordinate(std::string_view field) {
    std::size_t p = 0;
    while (p < field.size() && isSpace(field[p])) ++p;
    std::size_t from = p;
    bool negative = false;
    if (p < field.size() && (field[p] == '+' || field[p] == '-')) negative = field[p++] == '-';
    std::size_t digits = p;
    while (p < field.size() && isDigit(field[p])) ++p;
    std::int64_t v = digitsValue(field.substr(digits, p - digits));
    return {negative ? -v : v, field.substr(from, p - from)};
}

void coordinateMessage(Run& run, const VexLine& line, std::string_view written, std::string_view tail) {
    run.out.put(line.path);
    run.out.put(" line ");
    run.out.num(line.number);
    run.out.put(": coordinate ");
    run.out.put(written);
    run.out.put(tail);
}

} // namespace

LineResult xyz2hex(Run& run, VexLine& line, std::string_view text, std::int32_t position) {
    std::string_view fields[3];
    std::size_t found = 0;
    for (std::size_t p = 0; found < 3;) {
        p = text.find_first_not_of(',', p);
        if (p == std::string_view::npos) break;
        std::size_t end = text.find(',', p);
        if (end == std::string_view::npos) end = text.size();
        fields[found++] = text.substr(p, end - p);
        p = end;
    }
    if (found < 3) return LineResult::noEffect;

    std::int64_t xyz[3];
    for (std::size_t i = 0; i < 3; ++i) {
        Coordinate c = readCoordinate(fields[i]);
        if (c.value < -32768 || c.value > 32767) {
            coordinateMessage(run, line, c.written, " out of range -32768..32767\n");
            return LineResult::stop;
        }
        if ((c.value < -10000 || c.value > 10000) && !line.warned) {
            coordinateMessage(run, line, c.written,
                              " outside -10000..10000, the next extraction will not find this block\n");
            line.warned = true;
        }
        xyz[i] = c.value;
    }
    if (position < 0 || static_cast<std::size_t>(position) > run.shbuf.size() ||
        run.shbuf.size() - static_cast<std::size_t>(position) < 6)
        return LineResult::noEffect;
    std::uint8_t* b = run.shbuf.data() + position;
    for (std::int64_t v : xyz) {
        auto bits = static_cast<std::uint16_t>(v & 0xFFFF);
        *b++ = static_cast<std::uint8_t>(bits & 0xFF);
        *b++ = static_cast<std::uint8_t>(bits >> 8);
    }
    return LineResult::stored;
}

std::optional<VexTarget> vexTarget(Run& run, const std::vector<std::uint8_t>& loaded, std::string_view entryName,
                                   std::string_view path) {
    // EDG and FAC files, and the temporary file of a run that writes or was
    // killed while it wrote, are passed over without a word.
    if (edgOrFac(entryName) || isTemporaryName(entryName)) return std::nullopt;
    std::optional<VexName> name = parseVexName(entryName);
    if (!name) {
        skipNotice(run, path, ": not a vertex file\n");
        return std::nullopt;
    }
    // The header sits 7 bytes before the first vertex; the vertex list and the
    // header lie inside the image as loaded, and inside the image written to.
    std::int64_t n = digitsValue(name->count);
    std::int64_t start = digitsValue(name->start);
    auto size = static_cast<std::int64_t>(loaded.size() < run.shbuf.size() ? loaded.size() : run.shbuf.size());
    bool block = n <= 0xFFFF && start >= 7 && start <= size && (size - start) / 6 >= n;
    if (block) {
        const std::uint8_t* h = loaded.data() + (start - 7);
        block = (h[0] == 0x00 || h[0] == 0x1E) && h[1] == 0x82 && h[2] == 0x00 && h[3] == (n & 0xFF) && h[4] == (n >> 8);
    }
    if (!block) {
        skipNotice(run, path, ": no block of ");
        run.out.put(name->count);
        run.out.put(" vertices at ");
        run.out.put(name->start);
        run.out.put('\n');
        return std::nullopt;
    }
    return VexTarget{static_cast<std::int32_t>(n), static_cast<std::int32_t>(start)};
}

void crAloneNotice(Run& run, std::string_view path, std::string_view contents) {
    // Line ends of CR alone (an old Mac editor) are no line ends here: the
    // file is one line, and only its first vertex can change.
    std::size_t cr = contents.find('\r');
    if (cr == std::string_view::npos || cr + 1 == contents.size() || contents.find('\n') != std::string_view::npos)
        return;
    run.out.put(path);
    run.out.put(": line ends are CR alone, read as one line\n");
}

EntryResult applyVex(Run& run, const VexTarget& target, std::string_view path, std::string_view contents) {
    if (contents.find('\0') != std::string_view::npos) {
        run.out.put(path);
        run.out.put(": not a text file\n");
        return EntryResult::stop;
    }
    if (contents.starts_with(kBom)) contents.remove_prefix(kBom.size());
    crAloneNotice(run, path, contents);

    VexLine line{path};
    std::int64_t k = 0;  // line k goes to vertex k
    for (std::size_t p = 0; p < contents.size(); ++k) {
        std::size_t end = contents.find('\n', p);
        if (end == std::string_view::npos) end = contents.size();
        std::string_view text = contents.substr(p, end - p);
        p = end + 1;
        if (text.ends_with('\r')) text.remove_suffix(1);

        if (k < target.count) {
            line.number = k + 1;
            auto position = static_cast<std::int32_t>(target.start + 6 * k);
            if (xyz2hex(run, line, text, position) == LineResult::stop) return EntryResult::stop;
            continue;
        }
        // Lines past the block's vertices have nowhere to go.
        for (char c : text) {
            if (isBlank(c)) continue;
            run.out.put(path);
            run.out.put(": lines after line ");
            run.out.num(target.count);
            run.out.put(" ignored\n");
            return EntryResult::applied;
        }
    }
    return EntryResult::applied;
}

EntryResult applyEntry(Run& run, const std::vector<std::uint8_t>& loaded, std::string_view entryName,
                       std::string_view path, std::string_view contents) {
    std::optional<VexTarget> target = vexTarget(run, loaded, entryName, path);
    if (!target) return EntryResult::skipped;
    return applyVex(run, *target, path, contents);
}
