#include "mesh/apply.h"

#include <filesystem>
#include <system_error>

#include "core/helpers.h"
#include "core/run.h"
#include "mesh/edits.h"
#include "mesh/json.h"
#include "mesh/message.h"
#include "mesh/work.h"
#include "platform/fileio.h"
#include "platform/newfile.h"
#include "platform/paths.h"
#include "rebuild/apply.h"
#include "rebuild/build.h"
#include "workfile/coordinate.h"
#include "workfile/name.h"
#include "workfile/text.h"

namespace vorn {

namespace fs = std::filesystem;

namespace {

// One listed block: the work files' side and the edits' side.
struct Change {
    MeshBlock block;
    const EditBlock* edit = nullptr;
    std::vector<std::int64_t> lines;  // VEX lines (from 1) whose vertex changes
    std::string text;                 // the new VEX text, when lines is not empty
};

bool readEdits(MeshRun& run, const std::string& editsName, Edits& edits) {
    fs::path path = pathOf(editsName);
    std::error_code ec;
    auto size = fs::file_size(path, ec);
    if (!ec && size > kEditsMaxBytes) return fail(run, "the edits file is larger than 256 MiB", kNothingWritten);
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
           " changed (" + c.block.vexName + " " + linesText(c.lines) + ")";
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
                             b.vexName, kNothingWritten);
    }
    // A file no longer a text file, say, has changed since the read: that is
    // the message then. One that cannot be opened has its own.
    MeshRun reading;
    bool changed;
    if (readVexText(reading, set, b)) {
        changed = fingerprintOf(b.vexText).text() != e.fingerprint;
    } else {
        Fingerprint now;
        changed = fingerprintFile(set.dir / pathOf(b.vexName), now) == FingerprintResult::ok && now.text() != e.fingerprint;
        if (!changed) {
            run.out.put(reading.out.buf);
            return false;
        }
    }
    if (changed) return fail(run, b.vexName + " changed since it was read", kNothingWritten);
    if (!vexVertices(run, set, b)) return false;
    if (e.vertices.size() != b.vertices.size())
        return fail(run, "block " + std::to_string(b.number) + ": " + std::to_string(e.vertices.size()) +
                             (e.vertices.size() == 1 ? " vertex" : " vertices") + " given, the block has " +
                             std::to_string(b.vertices.size()), kNothingWritten);
    std::string text;
    for (std::size_t k = 0; k < e.vertices.size(); ++k) {
        const auto& v = e.vertices[k];
        for (std::size_t i = 0; i < 3; ++i) {
            if (coordinateFit(v[i]) == CoordinateFit::outOfRange) {
                std::string written;
                appendNum(written, v[i]);
                return fail(run, "block " + std::to_string(b.number) + " VEX line " + std::to_string(k + 1) +
                                     ": coordinate " + written + std::string(kOutOfRange), kNothingWritten);
            }
            if (i) text += ',';
            appendNum(text, v[i]);
        }
        text += kLineEnd;
        if (v != b.vertices[k]) c.lines.push_back(static_cast<std::int64_t>(k + 1));
    }
    if (!c.lines.empty()) c.text = std::move(text);
    return true;
}

// A VEX file this run replaced, and its text before.
struct Written {
    std::string name, before;
};

// Puts back every VEX file in `written` as it was read; the names of those
// that could not be.
std::string restore(const Directory& dir, const std::vector<Written>& written) {
    std::string left;
    for (const Written& w : written) {
        if (writeNewFile(dir, pathOf(w.name), w.before)) continue;
        left += (left.empty() ? "" : ", ") + w.name;
    }
    return left;
}

std::string restoredText(const Directory& dir, const std::vector<Written>& written) {
    if (written.empty()) return "";
    std::string left = restore(dir, written);
    if (left.empty()) return "; the VEX files are as they were";
    return "; " + left + " could not be put back and hold the edits";
}

// The image `vorn b` makes of the work directory; with write, also written
// over the shape file, its messages going to run.out; without, its messages
// only when it refuses, and with `headers` the lines of the block headers
// the edits make or unmake. False when it refuses.
bool rebuild(MeshRun& run, bool write, std::vector<std::uint8_t>& image, bool headers = false) {
    Run build_run;
    build_run.shFileName = run.shFileName;
    Rebuild rb;
    Status status = write ? build(build_run) : rebuildImage(build_run, &rb);
    if (write || status != Status::ok) run.out.put(build_run.out.buf);
    else if (headers) run.out.put(rb.headerLines);
    image = std::move(build_run.shbuf);
    return status == Status::ok;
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
    for (const MeshBlock& other : set.blocks) {
        std::string by;
        for (const Change& c : changes)
            if (!c.lines.empty() && c.block.number != other.number && overlaps(c.block, other))
                by += (by.empty() ? "block " : ", block ") + std::to_string(c.block.number);
        std::int64_t end = other.start + 6 * std::int64_t{other.vertexCount};
        if (by.empty() || other.start < 0 || end > static_cast<std::int64_t>(image.size())) continue;
        // What its VEX file holds now: this run's text, or the file as read.
        Shared sh{{other, nullptr, {}, {}}, by};
        MeshBlock& b = sh.change.block;
        const std::vector<std::array<std::int32_t, 3>>* now = nullptr;
        for (const Change& c : changes) {
            if (c.block.number != b.number) continue;
            b = c.block;
            now = c.lines.empty() ? &c.block.vertices : &c.edit->vertices;
        }
        if (now == nullptr) {
            if (!readVertices(run, set, b)) return false;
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
        }
        if (!sh.change.lines.empty()) shared.push_back(std::move(sh));
    }
    return true;
}

} // namespace

Status meshApply(MeshRun& run, const std::string& editsName) {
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
        changes.push_back({set.blocks[row], &e, {}, {}});
        if (!prepare(run, set, changes.back())) return Status::failure;
    }

    Directory dir;
    bool any = false;
    for (const Change& c : changes) any = any || !c.lines.empty();
    if (any && !openWorkDirectory(set.dir, dir))
        return fail(run, textOf(set.dir) + ": cannot be written", kNothingWritten);
    std::vector<Written> written;
    auto write = [&](const Change& c) {
        if (!writeNewFile(dir, pathOf(c.block.vexName), c.text)) return false;
        written.push_back({c.block.vexName, c.block.vexText});
        return true;
    };
    for (const Change& c : changes)
        if (!c.lines.empty() && !write(c)) return fail(run, c.block.vexName + " cannot be written" + restoredText(dir, written));

    // The rebuild's code decides what the work directory makes of the shape
    // file (the merge of overlapping blocks, every refusal), in memory first;
    // then the blocks that share bytes with a changed one are made to show
    // them, and only then, with write_shape, the shape file is rebuilt from
    // the work files as they now are.
    std::vector<std::uint8_t> image;
    std::vector<Shared> shared;
    const std::string notRebuilt = base + (edits.writeShape ? " was not rebuilt" : ": the work files would not rebuild it");
    if (!rebuild(run, false, image, !edits.writeShape) || !sharedChanges(run, set, changes, image, shared))
        return fail(run, notRebuilt + restoredText(dir, written));
    for (const Shared& sh : shared)
        if (!write(sh.change))
            return fail(run, sh.change.block.vexName + " cannot be written" + restoredText(dir, written));
    if (edits.writeShape && !rebuild(run, true, image)) return fail(run, notRebuilt + restoredText(dir, written));

    std::size_t changedBytes = 0;
    if (edits.writeShape) {
        changedBytes = image.size() > shape.size() ? image.size() - shape.size() : shape.size() - image.size();
        for (std::size_t i = 0; i < image.size() && i < shape.size(); ++i) changedBytes += image[i] != shape[i];
    }
    for (const Change& c : changes)
        if (!c.lines.empty()) run.out.put(changedText(c) + "\n");
    for (const Shared& sh : shared) run.out.put(changedText(sh.change) + ", bytes it shares with " + sh.changedBy + "\n");
    if (changedBytes > 0)
        run.out.put(base + ": " + std::to_string(changedBytes) + (changedBytes == 1 ? " byte" : " bytes") + " changed\n");
    if (!any && changedBytes == 0) run.out.put("nothing changed\n");
    return Status::ok;
}

} // namespace vorn
