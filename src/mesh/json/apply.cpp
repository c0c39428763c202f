#include "mesh/json/apply.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <unordered_map>
#include <unordered_set>

#include "core/format.h"
#include "core/helpers.h"
#include "core/run.h"
#include "mesh/json/edits.h"
#include "mesh/json/json.h"
#include "mesh/base/message.h"
#include "mesh/work/work.h"
#include "platform/fileio.h"
#include "platform/newfile.h"
#include "platform/paths.h"
#include "platform/workset/workset.h"
#include "rebuild/apply.h"
#include "rebuild/order.h"
#include "workfile/coordinate.h"
#include "workfile/name.h"
#include "workfile/shown.h"
#include "workfile/text.h"

namespace vorn {

namespace {

// One listed block: the work files' side and the edits' side.
struct Change {
    MeshBlock block;
    const EditBlock* edit = nullptr;
    std::vector<std::int64_t> lines;  // VEX lines (from 1) whose vertex changes
    std::string text;                 // the new VEX text, when lines is not empty
    std::vector<std::array<std::int32_t, 3>> vertices;  // the edit's, in VEX order, checked
};

bool readEdits(MeshRun& run, const std::string& editsName, Edits& edits) {
    fs::path path = pathOf(editsName);
    std::uintmax_t size = 0;
    if (fileSizeOf(path, size) && size > kEditsMaxBytes) return fail(run, "the edits file is larger than 256 MiB", kNothingWritten);
    std::vector<std::uint8_t> bytes;
    ReadResult res = readWholeFile(path, bytes);
    if (res != ReadResult::ok)
        return fail(run, std::string("the edits file cannot be ") + (res == ReadResult::openError ? "opened" : "read"),
                    kNothingWritten);
    std::string error;
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (!parseEdits(text, edits, error)) return fail(run, "the edits file, " + error, kNothingWritten);
    if (edits.version != kJsonVersion)
        return fail(run, "the edits file is version " + std::to_string(edits.version) + ", this vorn-mesh reads version " +
                             std::to_string(kJsonVersion), kNothingWritten);
    return true;
}

// "line 3", "lines 3-5, 9": the changed lines, runs joined, the first
// twenty runs named.
std::string linesText(const std::vector<std::int64_t>& lines) {
    std::string s = lines.size() == 1 ? "line " : "lines ";
    std::size_t runs = 0;
    for (std::size_t i = 0; i < lines.size();) {
        std::size_t j = i;
        while (j + 1 < lines.size() && lines[j + 1] == lines[j] + 1) ++j;
        if (runs == 20) {
            s += ", ...";
            break;
        }
        if (runs++) s += ", ";
        appendNum(s, lines[i]);
        if (j > i) {
            s += '-';
            appendNum(s, lines[j]);
        }
        i = j + 1;
    }
    return s;
}

// "block 1: 2 vertices changed (VEX_... lines 3, 5)".
std::string changedText(const Change& c) {
    std::size_t n = c.lines.size();
    return "block " + std::to_string(c.block.number) + ": " + std::to_string(n) + (n == 1 ? " vertex" : " vertices") +
           " changed (" + shownName(c.block.vexName) + " " + linesText(c.lines) + ")";
}

std::string blockLine(const MeshBlock& b, std::size_t line) {
    return "block " + std::to_string(b.number) + " VEX line " + std::to_string(line) + ": coordinate ";
}

// Coordinate i of vertex k as given: a float rounded to the nearest
// integer, halves away from zero, or a whole number; refused unless it
// fits a vertex.
bool takeCoordinate(MeshRun& run, const MeshBlock& b, const EditBlock& e, std::size_t k, std::size_t i,
                    std::size_t line, std::int32_t& out) {
    if (!e.packed) {
        out = e.vertices[k][i];
        if (coordinateFit(out) != CoordinateFit::outOfRange) return true;
        std::string written;
        appendNum(written, out);
        return fail(run, blockLine(b, line) + written + std::string(kOutOfRange), kNothingWritten);
    }
    const float f = std::bit_cast<float>(e.floats[3 * k + i]);
    if (!std::isfinite(f))
        return fail(run, blockLine(b, line) + (std::isnan(f) ? "nan" : f > 0 ? "inf" : "-inf") + " is not a finite number",
                    kNothingWritten);
    const double r = std::round(static_cast<double>(f));
    if (r >= kCoordinateLowest && r <= kCoordinateHighest) {
        out = static_cast<std::int32_t>(r);
        return true;
    }
    std::array<char, 64> digits{};
    auto res = std::to_chars(digits.data(), digits.data() + digits.size(), r, std::chars_format::fixed, 0);
    return fail(run, blockLine(b, line) + std::string(digits.data(), res.ptr) + std::string(kOutOfRange), kNothingWritten);
}

// The edit's vertices in VEX order: each put on the line "lines" gives it,
// or in turn; every coordinate checked.
bool takeVertices(MeshRun& run, const MeshBlock& b, const EditBlock& e, std::vector<std::array<std::int32_t, 3>>& out) {
    const std::size_t n = e.given();
    if (n != b.vertices.size())
        return fail(run, "block " + std::to_string(b.number) + ": " + std::to_string(n) + (n == 1 ? " vertex" : " vertices") +
                             " given, the block has " + std::to_string(b.vertices.size()), kNothingWritten);
    out.assign(n, {});
    std::vector<bool> seen(e.hasLines ? n : 0, false);
    for (std::size_t k = 0; k < n; ++k) {
        std::size_t place = k;
        if (e.hasLines) {
            const std::uint32_t line = e.lines[k];
            if (line < 1 || line > n)
                return fail(run, "block " + std::to_string(b.number) + ": \"lines\" names line " +
                                     std::to_string(static_cast<std::int32_t>(line)) + ", the block has " +
                                     std::to_string(n), kNothingWritten);
            place = line - 1;
            if (seen[place])
                return fail(run, "block " + std::to_string(b.number) + ": \"lines\" names line " + std::to_string(line) +
                                     " twice", kNothingWritten);
            seen[place] = true;
        }
        for (std::size_t i = 0; i < 3; ++i)
            if (!takeCoordinate(run, b, e, k, i, place + 1, out[place][i])) return false;
    }
    return true;
}

// The block's edit checked against its VEX file, and its new text made.
bool prepare(MeshRun& run, const WorkSet& set, Change& c) {
    MeshBlock& b = c.block;
    const EditBlock& e = *c.edit;
    const std::string vex = jsonReadForm(b.vexName);
    if (e.vex != vex) {
        std::string named;
        appendJsonText(named, e.vex);
        return fail(run, "block " + std::to_string(b.number) + ": the edits name the VEX file " + named + ", the block's is " +
                             shownName(b.vexName), kNothingWritten);
    }
    // A file no longer a text file, say, has changed since the read: that is
    // the message then. One that cannot be opened has its own.
    Sink reading;  // what the reading says, printed only when it is the message
    bool changed;
    if (readVexText(reading, set, b)) {
        changed = fingerprintOf(b.vexText).text() != e.fingerprint;
    } else {
        Fingerprint now;
        changed = fingerprintFile(set.dir / pathOf(b.vexName), now) == FingerprintResult::ok && now.text() != e.fingerprint;
        if (!changed) {
            run.out.put(reading.buf);
            return false;
        }
    }
    if (changed) return fail(run, shownName(b.vexName) + " changed since it was read", kNothingWritten);
    if (!vexVertices(run.out, set, b)) return false;
    if (!takeVertices(run, b, e, c.vertices)) return false;
    std::string text;
    for (std::size_t k = 0; k < c.vertices.size(); ++k) {
        const auto& v = c.vertices[k];
        for (std::size_t i = 0; i < 3; ++i) {
            if (i) text += ',';
            appendNum(text, v[i]);
        }
        text += kLineEnd;
        if (v != b.vertices[k]) c.lines.push_back(static_cast<std::int64_t>(k + 1));
    }
    if (!c.lines.empty()) c.text = std::move(text);
    return true;
}

bool overlaps(const MeshBlock& a, const MeshBlock& b) {
    std::int64_t a0 = a.start, a1 = a0 + 6 * std::int64_t{a.vertexCount};
    std::int64_t b0 = b.start, b1 = b0 + 6 * std::int64_t{b.vertexCount};
    return a0 < b1 && b0 < a1 && a1 > a0 && b1 > b0;
}

// A block that shares vertex bytes with a changed one: its VEX file made to
// show the bytes the rebuild gives it, so the work files keep telling what
// the shape file holds (a stale copy would undo the change at the next
// rebuild). `changedBy` names the changed blocks it shares bytes with.
struct Shared {
    Change change;
    std::string changedBy;
};

bool sharedChanges(MeshRun& run, const WorkSet& set, const std::vector<Change>& changes,
                   const std::vector<std::uint8_t>& image, std::vector<Shared>& shared) {
    // Which changed blocks each block shares bytes with, found through the
    // order of the starts: each changed block meets only its neighbours.
    auto startOf = [&](std::size_t i) { return set.blocks[i].start; };
    const StartOrder order = startOrder(
        set.blocks.size(), startOf,
        [&](std::size_t i) { return set.blocks[i].start + 6 * std::int64_t{set.blocks[i].vertexCount}; });
    std::vector<const Change*> byRow(set.blocks.size(), nullptr);
    for (const Change& c : changes) byRow[static_cast<std::size_t>(c.block.number)] = &c;
    std::vector<std::vector<std::int32_t>> by(set.blocks.size());
    for (const Change& c : changes) {
        if (c.lines.empty()) continue;
        const std::int64_t end = c.block.start + 6 * std::int64_t{c.block.vertexCount};
        for (std::size_t i = placeBefore(order, startOf, end); i > 0 && order.reach[i - 1] > c.block.start; --i) {
            const MeshBlock& other = set.blocks[order.byStart[i - 1]];
            if (other.number != c.block.number && overlaps(c.block, other))
                by[static_cast<std::size_t>(other.number)].push_back(c.block.number);
        }
    }
    for (std::size_t row = 0; row < set.blocks.size(); ++row) {
        if (by[row].empty()) continue;
        const MeshBlock& other = set.blocks[row];
        std::int64_t end = other.start + 6 * std::int64_t{other.vertexCount};
        if (other.start < 0 || end > static_cast<std::int64_t>(image.size())) continue;
        std::sort(by[row].begin(), by[row].end());
        std::string names;
        for (std::int32_t n : by[row]) names += (names.empty() ? "block " : ", block ") + std::to_string(n);
        // What its VEX file holds now: this run's text, or the file as read.
        Shared sh{{other, nullptr, {}, {}, {}}, names};
        MeshBlock& b = sh.change.block;
        const std::vector<std::array<std::int32_t, 3>>* now = nullptr;
        if (const Change* c = byRow[row]) {
            b = c->block;
            now = c->lines.empty() ? &c->block.vertices : &c->vertices;
        } else {
            if (!readVertices(run.out, set, b)) return false;
            now = &b.vertices;
        }
        const std::uint8_t* at = image.data() + b.start;
        for (std::size_t k = 0; k < now->size(); ++k, at += 6) {
            std::array<std::int32_t, 3> v = {hex2xyz(at[0], at[1]), hex2xyz(at[2], at[3]), hex2xyz(at[4], at[5])};
            for (std::size_t i = 0; i < 3; ++i) {
                if (i) sh.change.text += ',';
                appendNum(sh.change.text, v[i]);
            }
            sh.change.text += kLineEnd;
            if (v != (*now)[k]) sh.change.lines.push_back(static_cast<std::int64_t>(k + 1));
            sh.change.vertices.push_back(v);
        }
        if (!sh.change.lines.empty()) shared.push_back(std::move(sh));
    }
    return true;
}

// "block 1 (VEX_...): WHY; nothing written", for a block whose file the
// rebuild passes over or would pass over after this run.
Failure blockRefused(MeshRun& run, const MeshBlock& b, const std::string& why) {
    return fail(run, "block " + std::to_string(b.number) + " (" + shownName(b.vexName) + "): " + why, kNothingWritten);
}

std::string noBlockText(const MeshBlock& b) {
    return std::to_string(b.vertexCount) + (b.vertexCount == 1 ? " vertex" : " vertices") + " at " +
           std::to_string(b.start);
}

// Whether the image holds the header of block b's vertex list.
bool holdsBlock(const std::vector<std::uint8_t>& image, const MeshBlock& b) {
    std::int64_t start = b.start, n = b.vertexCount;
    auto size = static_cast<std::int64_t>(image.size());
    if (start < kHeaderSize || start > size || (size - start) / 6 < n) return false;
    const std::uint8_t* h = image.data() + (start - kHeaderSize);
    return isBlockHeader(h) && headerCount(h) == n;
}

} // namespace

Status meshApply(MeshRun& run, const std::string& editsName, std::vector<WrittenBlock>* written) {
    Edits edits;
    if (!readEdits(run, editsName, edits)) return Status::failure;
    const std::string base = shapeBaseName(run.shFileName);
    if (edits.shapeName && *edits.shapeName != jsonReadForm(base)) {
        std::string named;
        appendJsonText(named, *edits.shapeName);
        return fail(run, "the edits are for the shape file " + named + ", not " + base, kNothingWritten);
    }

    std::vector<std::uint8_t> shape;
    ReadResult res = readWholeFile(pathOf(run.shFileName), shape);
    if (res != ReadResult::ok)
        return fail(run, run.shFileName + (res == ReadResult::openError ? ": cannot be opened" : ": cannot be read"),
                    kNothingWritten);
    std::string_view shapeText(reinterpret_cast<const char*>(shape.data()), shape.size());
    if (fingerprintOf(shapeText).text() != edits.shapeFingerprint)
        return fail(run, base + " changed since it was read", kNothingWritten);

    WorkSet set;
    if (!listWorkSet(run, set)) return Status::failure;
    std::vector<Change> changes;
    changes.reserve(edits.blocks.size());
    std::vector<bool> listed(set.blocks.size(), false);
    for (const EditBlock& e : edits.blocks) {
        if (e.block < 0 || e.block >= set.blockCount)
            return fail(run, "block " + std::to_string(e.block) + ": the work files have " +
                                 std::to_string(set.blockCount) + (set.blockCount == 1 ? " block" : " blocks"),
                                 kNothingWritten);
        auto row = static_cast<std::size_t>(e.block);
        if (listed[row]) return fail(run, "block " + std::to_string(e.block) + " is given twice", kNothingWritten);
        listed[row] = true;
        // The block moves into its change: from here on only the numbers of
        // set.blocks[row] (its place, its count) are read, and the change's copy.
        changes.push_back({std::move(set.blocks[row]), &e, {}, {}, {}});
        if (!prepare(run, set, changes.back())) return Status::failure;
    }
    bool any = false;
    for (const Change& c : changes) any = any || !c.lines.empty();

    // The image the work directory makes of the shape file as read, once,
    // through the rebuild's own code (its line rules, the merge of
    // overlapping blocks, every refusal), the edited VEX files given their
    // new text: exactly what `vorn b` makes once they are written.
    Run build;
    build.shFileName = run.shFileName;
    build.shbuf = shape;
    Rebuild rb;
    rb.loaded = std::move(shape);
    std::unordered_map<std::string_view, const std::string*> given;
    for (const Change& c : changes) given[c.block.vexName] = c.lines.empty() ? &c.block.vexText : &c.text;
    auto entryPath = [&](const std::string& name) { return workPathText(set, name); };
    auto read = [&](const VexEntry& e, std::vector<std::uint8_t>& contents) {
        auto it = given.find(e.name);
        if (it == given.end()) return readWholeFile(set.dir / pathOf(e.name), contents) == ReadResult::ok;
        contents.assign(it->second->begin(), it->second->end());
        return true;
    };
    const std::string notRebuilt = base + (edits.writeShape ? " was not rebuilt" : ": the work files would not rebuild it");
    if (applyEntries(build, rb, set.entries, entryPath, read) != Status::ok) {
        run.out.put(build.out.buf);
        return fail(run, notRebuilt, kNothingWritten);
    }
    const std::vector<std::uint8_t>& image = build.shbuf;
    const std::vector<std::uint8_t>& old = rb.loaded;

    // A changed block whose file the rebuild passed over would be reported
    // and never land.
    std::unordered_set<std::string_view> taken;
    for (const VexEntry& e : rb.entries) taken.insert(e.name);
    for (const Change& c : changes)
        if (!c.lines.empty() && !taken.count(c.block.vexName))
            return blockRefused(run, c.block, "the shape file has no block of " + noBlockText(c.block) +
                                                  " now; run vorn e again");

    std::vector<Shared> shared;
    if (!sharedChanges(run, set, changes, image, shared)) return Status::failure;
    // Nor may the new image lose the header of a block whose file it
    // rewrites: the next rebuild would pass over that file.
    auto keepsHeader = [&](const Change& c) {
        return holdsBlock(image, c.block) ||
               blockRefused(run, c.block, "the edits change the header of its block of " + noBlockText(c.block));
    };
    for (const Change& c : changes)
        if (!c.lines.empty() && !keepsHeader(c)) return Status::failure;
    for (const Shared& sh : shared)
        if (!keepsHeader(sh.change)) return Status::failure;

    // The changed work files and the shape file, as one set: the work
    // directory holds all the old files or all the new ones, and the shape
    // file is replaced only once the new ones stand.
    const bool shapeChanges = edits.writeShape && image != old;
    std::string_view imageText(reinterpret_cast<const char*>(image.data()), image.size());
    if (any || !shared.empty()) {
        std::vector<ChangedFile> files;
        for (const Change& c : changes)
            if (!c.lines.empty()) files.push_back({c.block.vexName, c.text, c.block.vexFacts});
        for (const Shared& sh : shared) files.push_back({sh.change.block.vexName, sh.change.text, sh.change.block.vexFacts});
        const std::string dir = shownName(textOf(set.dir));
        switch (commitWorkFiles(set.dir, files, shapeChanges ? pathOf(run.shFileName) : fs::path(), imageText)) {
        case CommitResult::committed: break;
        case CommitResult::refused: return fail(run, dir + ": cannot be written", kNothingWritten);
        case CommitResult::shapeRefused: return fail(run, base + " cannot be written", kNothingWritten);
        case CommitResult::shapeLeft:
            return fail(run, base + " cannot be written; the VEX files hold the edits: vorn b " + run.shFileName +
                                 " writes them into it");
        case CommitResult::pending:
            return fail(run, dir + ": the write was cut off part-way by an error; the next run of vorn or vorn-mesh on " +
                                 shownName(run.shFileName) + " finishes it");
        }
    } else if (shapeChanges && !replaceFile(pathOf(run.shFileName), imageText)) {
        return fail(run, base + " cannot be written", kNothingWritten);
    }
    // What `vorn b` prints of this rebuild; without the shape file's write,
    // only the block headers the edits make or unmake.
    run.out.put(edits.writeShape ? std::string_view(build.out.buf) : std::string_view(rb.headerLines));

    std::size_t changedBytes = 0;
    if (edits.writeShape)
        for (std::size_t i = 0; i < image.size(); ++i) changedBytes += image[i] != old[i];
    for (const Change& c : changes)
        if (!c.lines.empty()) run.out.put(changedText(c) + "\n");
    for (const Shared& sh : shared) run.out.put(changedText(sh.change) + ", bytes it shares with " + sh.changedBy + "\n");
    if (changedBytes > 0)
        run.out.put(base + ": " + std::to_string(changedBytes) + (changedBytes == 1 ? " byte" : " bytes") + " changed\n");
    if (!any && changedBytes == 0) run.out.put("nothing changed\n");
    if (written) {
        // Each listed block's vertices as its VEX file now holds them: the
        // edit's, or the rebuild's where it shares bytes with a changed block.
        std::unordered_map<std::int32_t, const Change*> rewritten;
        for (const Shared& sh : shared) rewritten[sh.change.block.number] = &sh.change;
        for (Change& c : changes) {
            auto it = rewritten.find(c.block.number);
            written->push_back({c.block.number, it == rewritten.end() ? std::move(c.vertices) : it->second->vertices});
        }
    }
    return Status::ok;
}

} // namespace vorn
