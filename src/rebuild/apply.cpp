#include "rebuild/apply.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/format.h"
#include "core/message.h"
#include "platform/newfile.h"
#include "rebuild/headers.h"
#include "workfile/coordinate.h"
#include "workfile/name.h"
#include "workfile/shown.h"
#include "workfile/text.h"
#include "workfile/vexline.h"

namespace vorn {

namespace {

// A digit string's value, held at kSaturated once it passes it: every number
// a name can sensibly carry is far below, so comparisons stay exact.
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

void skipNotice(Sink& out, std::string_view path, std::string_view why) {
    out.put("skip ");
    out.put(path);
    out.put(why);
}

EntryResult stop(Sink& out, std::string_view message) {
    fail(out, message, kNothingWritten);
    return EntryResult::stop;
}

// One byte of a line of entry e through the merge.
void storeByte(Run& run, Rebuild& rb, std::size_t e, std::int64_t line, std::int64_t p, std::uint8_t v) {
    std::int64_t k = p - rb.sharedFrom;
    if (k < 0 || k >= static_cast<std::int64_t>(rb.setter.size())) {
        run.shbuf[static_cast<std::size_t>(p)] = v;  // no other file covers it
        return;
    }
    auto at = static_cast<std::size_t>(p);
    if (v == rb.loaded[at]) return;  // the old value undoes nothing
    std::uint32_t& who = rb.setter[static_cast<std::size_t>(k)];
    if (who == 0) {
        who = static_cast<std::uint32_t>(e + 1);
        run.shbuf[at] = v;
        return;
    }
    if (run.shbuf[at] == v || (rb.conflict && rb.conflictAt <= p)) return;
    rb.conflict = true;
    rb.conflictAt = p;
    rb.firstEntry = who - 1;
    rb.laterEntry = e;
    rb.laterLine = line;
}

} // namespace

std::optional<VexTarget> vexTarget(Run& run, Sink& out, const std::vector<std::uint8_t>& loaded,
                                   std::string_view entryName, std::string_view path) {
    // EDG and FAC files, and the temporary file of a run that writes or was
    // killed while it wrote, are passed over without a word.
    if (edgOrFac(entryName) || isTemporaryName(entryName)) return std::nullopt;
    std::optional<WorkFileName> name = parseWorkFileName(entryName, kVexKind);
    if (!name) {
        skipNotice(out, path, ": not a vertex file\n");
        return std::nullopt;
    }
    // A copy made for another shape file would put its numbers into this one.
    std::string base = shapeBaseName(run.shFileName);
    if (name->base != base) {
        std::string why = ": made for ";
        appendShownName(why, name->base);
        why += ", not ";
        why += base;
        why += '\n';
        skipNotice(out, path, why);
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
        skipNotice(out, path, ": no block of ");
        out.put(name->vertices);
        out.put(" vertices at ");
        out.put(name->start);
        out.put('\n');
        return std::nullopt;
    }
    return VexTarget{static_cast<std::int32_t>(n), static_cast<std::int32_t>(start)};
}

EntryResult takeEntry(Run& run, Sink& out, Rebuild& rb, std::string_view entryName, std::string_view path) {
    std::optional<VexTarget> target = vexTarget(run, out, rb.loaded, entryName, path);
    if (!target) return EntryResult::skipped;
    // One file per vertex list: the entry taken before at the same start, if any.
    auto [at, isNew] = rb.byStart.try_emplace(target->start, rb.entries.size());
    if (!isNew) {
        const VexEntry& other = rb.entries[at->second];
        std::string text(path);
        text += ": holds the vertices at ";
        appendNum(text, target->start);
        text += " that ";
        text += other.path;
        text += " holds too; remove one of them";
        return stop(out, text);
    }
    rb.entries.push_back(VexEntry{std::string(entryName), std::string(path), *target});
    return EntryResult::applied;
}

void planMerge(Rebuild& rb) {
    // Blocks in start order; where one reaches into the next, the bytes from
    // the first such start to the last such end are watched.
    std::vector<std::pair<std::int64_t, std::int64_t>> spans;
    for (const VexEntry& e : rb.entries)
        if (e.target.count > 0) spans.emplace_back(e.target.start, e.target.start + 6 * std::int64_t{e.target.count});
    std::sort(spans.begin(), spans.end());
    std::int64_t from = -1, to = -1, reach = -1;
    for (const auto& [start, end] : spans) {
        if (start < reach) {
            if (from < 0) from = start;
            to = std::max(to, std::min(end, reach));
        }
        reach = std::max(reach, end);
    }
    rb.setter.clear();
    if (from < 0) return;
    rb.sharedFrom = from;
    rb.setter.assign(static_cast<std::size_t>(to - from), 0);
}

namespace {

// A line "x,y,z" as vorn e writes it, each number of at most five digits,
// read at `p` with at least kFastWindow bytes after it: false for anything
// else (the general rules then read the line). On true, *next is the start
// of the next line.
constexpr std::ptrdiff_t kFastWindow = 32;

bool fastLine(const char* p, std::int32_t v[3], const char** next) {
    for (int f = 0; f < 3; ++f) {
        bool negative = *p == '-';
        p += negative;
        auto d = static_cast<unsigned>(*p - '0');
        if (d > 9) return false;
        std::int32_t x = static_cast<std::int32_t>(d);
        for (int digits = 1;; ++digits) {
            d = static_cast<unsigned>(*++p - '0');
            if (d > 9) break;
            if (digits == 5) return false;
            x = x * 10 + static_cast<std::int32_t>(d);
        }
        v[f] = negative ? -x : x;
        if (f < 2 && *p++ != ',') return false;
    }
    if (*p == '\r') ++p;
    if (*p != '\n') return false;
    *next = p + 1;
    return true;
}

// A coordinate's 16 bits at `at`, low byte first.
void putCoordinate(std::uint8_t* at, std::int64_t value) {
    auto bits = static_cast<std::uint16_t>(value & 0xFFFF);
    at[0] = static_cast<std::uint8_t>(bits & 0xFF);
    at[1] = static_cast<std::uint8_t>(bits >> 8);
}

// What one pass over a file found, said once the count is known to fit.
struct FileScan {
    VexLineCount count;
    std::string refusal;  // the first line that stops the rebuild, with its message
    std::int64_t refusalLine = 0;
    int refusalField = 0;
    std::string warning;  // the file's first value outside -10000..10000
    std::int64_t warningLine = 0;
    int warningField = 0;
    bool warned = false;  // the file's warning was given already

    // The warning is said before the refusal when it comes first in the file.
    bool warningFirst() const {
        return !warning.empty() && (refusal.empty() || warningLine < refusalLine ||
                                    (warningLine == refusalLine && warningField < refusalField));
    }
};

// The general rules for one line; the line's vertex, when it has one, in `bytes`.
bool generalLine(FileScan& scan, std::string_view path, std::string_view text, std::int64_t number,
                 std::uint8_t bytes[6]) {
    VexLine3 read = readVexLine(text);
    if (read.form == VexLineForm::blank) return false;
    scan.count.lastText = number;
    if (!scan.refusal.empty()) return false;
    if (read.form == VexLineForm::malformed) {
        scan.refusal = malformedLineMessage(path, number, text) + std::string(kNothingWritten) + '\n';
        scan.refusalLine = number;
        return false;
    }
    for (int i = 0; i < 3; ++i) {
        CoordinateFit fit = coordinateFit(read.value[i]);
        if (fit == CoordinateFit::outOfRange) {
            scan.refusal = coordinateAt(path, number, read.written[i]) + std::string(kOutOfRange) + '\n';
            scan.refusalLine = number;
            scan.refusalField = i;
            return false;
        }
        if (fit == CoordinateFit::implausible && scan.warning.empty() && !scan.warned) {
            scan.warning = coordinateAt(path, number, read.written[i]) + std::string(kImplausible) +
                           std::string(kNotFoundAgain) + '\n';
            scan.warningLine = number;
            scan.warningField = i;
        }
        putCoordinate(bytes + 2 * i, read.value[i]);
    }
    return true;
}

// Whether the quick path may read line `number` with `left` bytes from its
// start to the end of the file: a line of the block's vertices, far enough
// from the end for fastLine, and no line refused yet (after a refusal the
// general rules only count the lines).
bool quickPathOpen(const FileScan& scan, std::int64_t number, std::int64_t n, std::ptrdiff_t left) {
    return number <= n && left >= kFastWindow && scan.refusal.empty();
}

// Whether all three values lie inside -10000..10000, where a line has no
// warning to give: the quick path stores only such lines.
bool plausibleVertex(const std::int32_t v[3]) {
    auto inside = [](std::int32_t x) { return x >= -kPlausible && x <= kPlausible; };
    return inside(v[0]) && inside(v[1]) && inside(v[2]);
}

// Where entry e's vertex lines go: straight into the image, or byte by byte
// through the merge where its block shares bytes with another.
struct VertexStore {
    Run& run;
    Rebuild& rb;
    std::size_t e;
    std::int64_t from;  // the block's first vertex
    bool direct;

    void operator()(std::int64_t number, const std::uint8_t bytes[6]) const {
        std::int64_t p = from + 6 * (number - 1);
        if (direct) {
            std::copy(bytes, bytes + 6, run.shbuf.begin() + p);
            return;
        }
        for (std::int64_t i = 0; i < 6; ++i) storeByte(run, rb, e, number, p + i, bytes[i]);
    }
};

VertexStore storeOf(Run& run, Rebuild& rb, std::size_t e) {
    const VexTarget& t = rb.entries[e].target;
    const std::int64_t from = t.start, to = from + 6 * std::int64_t{t.count};
    const auto shared = static_cast<std::int64_t>(rb.setter.size());
    const bool direct = shared == 0 || to <= rb.sharedFrom || from >= rb.sharedFrom + shared;
    return VertexStore{run, rb, e, from, direct};
}

// The line at p, without its line end; p moves to the next line.
std::string_view takeLine(const char*& p, const char* end) {
    const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    const char* lineEnd = nl != nullptr ? nl : end;
    std::string_view text(p, static_cast<std::size_t>(lineEnd - p));
    if (text.ends_with('\r')) text.remove_suffix(1);
    p = nl != nullptr ? nl + 1 : end;
    return text;
}

// One pass over a VEX file's text for a block of n vertices: every line
// counted, vertex lines stored as they are read, the quick path first.
// Whatever is stored before a refusal is discarded with the image.
FileScan scanVexText(std::string_view contents, std::int64_t n, std::string_view path, const VertexStore& store) {
    FileScan scan;
    const char* p = contents.data();
    const char* end = p + contents.size();
    std::int64_t number = 0;
    while (p < end) {
        ++number;
        std::int32_t v[3];
        const char* next = nullptr;
        std::uint8_t bytes[6];
        if (quickPathOpen(scan, number, n, end - p) && fastLine(p, v, &next) && plausibleVertex(v)) {
            for (int i = 0; i < 3; ++i) putCoordinate(bytes + 2 * i, v[i]);
            store(number, bytes);
            scan.count.lastText = number;
            p = next;
            continue;
        }
        std::string_view text = takeLine(p, end);
        if (number > n) {
            if (!onlySpace(text)) scan.count.lastText = number;
            continue;
        }
        if (generalLine(scan, path, text, number, bytes)) store(number, bytes);
    }
    scan.count.lines = number;
    return scan;
}

} // namespace

EntryResult applyVex(Run& run, Sink& out, Rebuild& rb, std::size_t e, std::string_view contents) {
    const VexEntry& entry = rb.entries[e];
    if (contents.find('\0') != std::string_view::npos) {
        fail(out, entry.path, ": not a text file");
        return EntryResult::stop;
    }
    crAloneNotice(out, entry.path, contents);
    if (contents.starts_with(kBom)) contents.remove_prefix(kBom.size());

    const std::int64_t n = entry.target.count;
    FileScan scan = scanVexText(contents, n, entry.path, storeOf(run, rb, e));
    if (!vexLinesFit(scan.count, n)) return stop(out, vexLineCountMessage(entry.path, scan.count, n));
    if (scan.warningFirst()) {
        out.put(scan.warning);
        rb.entries[e].warned = true;
    }
    if (scan.refusal.empty()) return EntryResult::applied;
    out.put(scan.refusal);
    return EntryResult::stop;
}

Status finishMerge(Sink& out, const Rebuild& rb) {
    if (!rb.conflict) return Status::ok;
    const VexEntry& a = rb.entries[rb.firstEntry];
    const VexEntry& b = rb.entries[rb.laterEntry];
    std::string text = lineAt(a.path, (rb.conflictAt - a.target.start) / 6 + 1);
    text.resize(text.size() - 2);  // "PATH1 line K1", without its ": "
    text += " and ";
    text += lineAt(b.path, rb.laterLine);
    text.resize(text.size() - 2);
    text += " set byte ";
    appendNum(text, rb.conflictAt);
    text += " to different values";
    stop(out, text);
    return Status::failure;
}

Status applyEntries(Run& run, Sink& said, Rebuild& rb, const std::vector<std::string>& names,
                    const std::function<std::string(const std::string&)>& entryPath, const ReadEntry& read) {
    std::string path;
    auto failOpen = [&](std::string_view p) -> Status { return fail(said, "open ", p, " error!"); };
    try {
        for (const std::string& name : names) {
            path = name;
            path = entryPath(name);
            if (takeEntry(run, said, rb, name, path) == EntryResult::stop) return Status::failure;
        }
        planMerge(rb);
    } catch (const std::bad_alloc&) {
        return failOpen(path);
    }
    std::vector<std::uint8_t> contents;
    for (std::size_t e = 0; e < rb.entries.size(); ++e) {
        const VexEntry& entry = rb.entries[e];
        try {
            if (!read(entry, contents)) return failOpen(entry.path);
            std::string_view text(reinterpret_cast<const char*>(contents.data()), contents.size());
            if (applyVex(run, said, rb, e, text) == EntryResult::stop) return Status::failure;
        } catch (const std::bad_alloc&) {
            return failOpen(entry.path);
        }
    }
    if (finishMerge(said, rb) != Status::ok) return Status::failure;
    try {
        rb.headerLines = headerChanges(rb, run.shbuf);
    } catch (const std::bad_alloc&) {
        return fail(said, "sh File, (", run.shFileName, ") read error !");
    }
    said.put(rb.headerLines);
    return Status::ok;
}

} // namespace vorn
