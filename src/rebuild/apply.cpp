#include "rebuild/apply.h"

#include <cstring>

#include "core/format.h"
#include "platform/newfile.h"
#include "workfile/coordinate.h"
#include "workfile/name.h"
#include "workfile/text.h"

namespace {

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

void coordinateMessage(Run& run, const VexLine& line, std::string_view written, std::string_view what,
                       std::string_view after = {}) {
    run.out.put(coordinateAt(line.path, line.number, written));
    run.out.put(what);
    run.out.put(after);
    run.out.put('\n');
}

} // namespace

LineResult xyz2hex(Run& run, VexLine& line, std::string_view text, std::int32_t position) {
    std::string_view fields[3];
    std::size_t found = 0;
    forEachField(text, [&](std::string_view field) {
        fields[found++] = field;
        return found < 3;
    });
    if (found < 3) return LineResult::noEffect;

    std::int64_t xyz[3];
    for (std::size_t i = 0; i < 3; ++i) {
        Coordinate c = readCoordinate(fields[i]);
        CoordinateFit fit = coordinateFit(c.value);
        if (fit == CoordinateFit::outOfRange) {
            coordinateMessage(run, line, c.written, kOutOfRange);
            return LineResult::stop;
        }
        if (fit == CoordinateFit::implausible && !line.warned) {
            coordinateMessage(run, line, c.written, kImplausible, kNotFoundAgain);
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
    // Any base: the name's block is checked against the image instead.
    std::optional<WorkFileName> name = parseWorkFileName(entryName, kVexKind);
    if (!name) {
        skipNotice(run, path, ": not a vertex file\n");
        return std::nullopt;
    }
    // The header sits 7 bytes before the first vertex; the vertex list and the
    // header lie inside the image as loaded, and inside the image written to.
    std::int64_t n = digitsValue(name->vertices);
    std::int64_t start = digitsValue(name->start);
    auto size = static_cast<std::int64_t>(loaded.size() < run.shbuf.size() ? loaded.size() : run.shbuf.size());
    bool block = n <= 0xFFFF && start >= kHeaderSize && start <= size && (size - start) / 6 >= n;
    if (block) {
        const std::uint8_t* h = loaded.data() + (start - kHeaderSize);
        block = isBlockHeader(h) && headerCount(h) == n;
    }
    if (!block) {
        skipNotice(run, path, ": no block of ");
        run.out.put(name->vertices);
        run.out.put(" vertices at ");
        run.out.put(name->start);
        run.out.put('\n');
        return std::nullopt;
    }
    return VexTarget{static_cast<std::int32_t>(n), static_cast<std::int32_t>(start)};
}

EntryResult applyVex(Run& run, const VexTarget& target, std::string_view path, std::string_view contents) {
    if (contents.find('\0') != std::string_view::npos) {
        run.out.put(path);
        run.out.put(": not a text file\n");
        return EntryResult::stop;
    }
    crAloneNotice(run.out, path, contents);

    VexLine line{path};
    EntryResult result = EntryResult::applied;
    forEachLine(contents, [&](std::string_view text, std::int64_t number) {
        if (number <= target.count) {  // line K goes to vertex K - 1
            line.number = number;
            auto position = static_cast<std::int32_t>(target.start + 6 * (number - 1));
            if (xyz2hex(run, line, text, position) != LineResult::stop) return true;
            result = EntryResult::stop;
            return false;
        }
        // Lines past the block's vertices have nowhere to go.
        if (onlySpace(text)) return true;
        ignoredLinesNotice(run.out, path, target.count);
        return false;
    });
    return result;
}

EntryResult applyEntry(Run& run, const std::vector<std::uint8_t>& loaded, std::string_view entryName,
                       std::string_view path, std::string_view contents) {
    std::optional<VexTarget> target = vexTarget(run, loaded, entryName, path);
    if (!target) return EntryResult::skipped;
    return applyVex(run, *target, path, contents);
}
