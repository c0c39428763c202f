#include "mesh/json/json.h"

#include <bit>
#include <limits>
#include <vector>

#include "core/helpers.h"
#include "extract/ext.h"
#include "mesh/base/message.h"
#include "mesh/json/surface.h"
#include "mesh/work/work.h"
#include "platform/fileio.h"
#include "platform/paths.h"
#include "platform/console/sink.h"
#include "rebuild/apply.h"
#include "rebuild/build.h"
#include "workfile/name.h"
#include "workfile/text.h"

namespace vorn {

namespace {

struct Printer {
    Sink& out;
    std::string buf;  // one short piece at a time

    void flush() {
        out.put(buf);
        buf.clear();
    }
    void key(std::string_view k) { appendJsonKey(buf, k); }
    void number(std::int64_t v) { appendNum(buf, v); }
    // Any list read by position; a long one goes out as it is written.
    template <typename List>
    void list(const List& values) {
        buf += '[';
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (i) buf += ',';
            appendNum(buf, values[i]);
            if (i % 4096 == 4095) flush();
        }
        buf += ']';
        if (buf.size() >= 4096) flush();
    }
};

bool shapeFingerprint(MeshRun& run, Fingerprint& print) {
    guardMappedReads(run.shFileName + ": cannot be read\n");
    switch (fingerprintFile(pathOf(run.shFileName), print)) {
    case FingerprintResult::ok: return true;
    case FingerprintResult::openError: return fail(run, run.shFileName + ": cannot be opened");
    case FingerprintResult::readError: return fail(run, run.shFileName + ": cannot be read");
    }
    return false;
}

// A block's entry up to its VEX file's fingerprint, after the ",\n" that
// parts it from the one before, without the closing brace.
void appendBlockHead(std::string& out, const MeshBlock& b, const Fingerprint& vex) {
    if (b.number > 0) out += ",\n";
    out += '{';
    appendJsonField(out, "block", b.number);
    out += ',';
    appendJsonField(out, "vex", b.vexName);
    out += ',';
    appendJsonField(out, "start", b.start);
    out += ',';
    appendJsonField(out, "count", b.vertexCount);
    out += ',';
    appendJsonField(out, "fingerprint", vex.text());
}

// Reads block b's three files and checks them, each list handed to the
// printer `p` (null: the files are only checked). The readings' messages and
// notices go to `said`, the VEX file's bytes to `print`; with `expected`,
// a VEX file whose bytes are no longer those fails too. `failed` names the
// file that failed.
bool readEntry(Sink& said, const WorkSet& set, const MeshBlock& b, Fingerprint& print, const Fingerprint* expected,
               Printer* p, const std::string*& failed) {
    auto n = static_cast<std::size_t>(b.vertexCount);
    std::vector<std::int64_t> three(3);
    bool first = true;
    auto vertex = [&](const std::array<std::int32_t, 3>& v) {
        if (p == nullptr) return;
        if (!first) p->buf += ',';
        first = false;
        three.assign(v.begin(), v.end());
        p->list(three);
    };
    auto edge = [&](const std::array<std::int64_t, 2>& values) {
        if (p == nullptr || !inBlock(values[0], n) || !inBlock(values[1], n)) return;
        if (!first) p->buf += ',';
        first = false;
        p->list(values);
    };
    auto face = [&](const Face* values) {
        if (p == nullptr || values == nullptr) return;
        if (!first) p->buf += ',';
        first = false;
        p->list(*values);
    };
    // One file's list: its key, its items and what ends it in the entry.
    auto part = [&](std::string_view key, std::string_view end, const std::string& name, auto read) {
        if (p != nullptr) {
            p->key(key);
            p->buf += '[';
        }
        first = true;
        if (!read()) {
            failed = &name;
            return false;
        }
        if (p != nullptr) p->buf += end;
        return true;
    };
    auto vertices = [&] {
        return streamVertices(said, set, b, vertex, &print) && (expected == nullptr || print.text() == expected->text());
    };
    auto faces = [&] { return streamFaces(said, set, b.facName, n, face); };
    auto edges = [&] { return streamEdges(said, set, b.edgName, edge); };
    if (p == nullptr)
        return part("", "", b.vexName, vertices) && part("", "", b.edgName, edges) && part("", "", b.facName, faces);
    return part("vertices", "],\n", b.vexName, vertices) && part("faces", "],\n", b.facName, faces) &&
           part("edges", "]}", b.edgName, edges);
}

// Block b's entry, its files read and checked: the readings' messages and
// notices go to `said`, the VEX file's fingerprint to `print`.
bool checkEntry(Sink& said, const WorkSet& set, const MeshBlock& b, Fingerprint& print) {
    const std::string* failed = nullptr;
    return readEntry(said, set, b, print, nullptr, nullptr, failed);
}

// Block b's entry printed through p, its files read a second time. Returns
// the path of the file that no longer reads as it did at the check (a VEX
// file whose bytes are not those of `print`, or any file whose reading now
// fails), empty when none. What the second reading says is not kept: the
// check said it.
std::string printEntry(const WorkSet& set, const MeshBlock& b, const Fingerprint& print, Printer& p) {
    appendBlockHead(p.buf, b, print);
    p.buf += ",\n";
    Sink again;
    Fingerprint now;
    const std::string* failed = nullptr;
    return readEntry(again, set, b, now, &print, &p, failed) ? std::string() : workPathText(set, *failed);
}

// The lines of a console text as JSON strings, each on a line of its own.
void appendLines(std::string& out, std::string_view text) {
    bool first = true;
    forEachLine(text, [&](std::string_view line, std::int64_t) {
        out += first ? "\n" : ",\n";
        first = false;
        appendJsonText(out, line);
        return true;
    });
}

// 32-bit numbers as their little-endian bytes in base64 with padding, quotes included.
template <typename Numbers>
void appendPacked(std::string& out, const Numbers& values) {
    constexpr unsigned width = 4;
    static constexpr std::string_view kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::vector<unsigned char> bytes(values.size() * width);
    unsigned char* b = bytes.data();
    for (auto v : values) {
        auto u = static_cast<std::uint32_t>(v);
        for (unsigned i = 0; i < width; ++i) *b++ = static_cast<unsigned char>(u >> (8 * i));
    }
    const std::size_t n = bytes.size(), at = out.size() + 1;
    out.resize(at + (n + 2) / 3 * 4 + 1);
    out[at - 1] = '"';
    char* o = out.data() + at;
    std::size_t i = 0;
    for (; i + 3 <= n; i += 3) {
        std::uint32_t w = std::uint32_t{bytes[i]} << 16 | std::uint32_t{bytes[i + 1]} << 8 | bytes[i + 2];
        *o++ = kDigits[w >> 18];
        *o++ = kDigits[(w >> 12) & 63];
        *o++ = kDigits[(w >> 6) & 63];
        *o++ = kDigits[w & 63];
    }
    if (std::size_t left = n - i; left > 0) {
        std::uint32_t w = std::uint32_t{bytes[i]} << 16 | (left == 2 ? std::uint32_t{bytes[i + 1]} << 8 : 0);
        *o++ = kDigits[w >> 18];
        *o++ = kDigits[(w >> 12) & 63];
        *o++ = left == 2 ? kDigits[(w >> 6) & 63] : '=';
        *o++ = '=';
    }
    *o = '"';
}

// The start of both forms: the version, the shape file, the work directory
// and the notices of the reading.
void appendHead(std::string& out, const MeshRun& run, const WorkSet& set, const Fingerprint& shape,
                std::string_view notices) {
    out += '{';
    appendJsonField(out, "vorn_mesh_json", kJsonVersion);
    out += ",\n";
    appendJsonKey(out, "shape");
    out += '{';
    appendJsonField(out, "name", shapeBaseName(run.shFileName));
    out += ',';
    appendJsonField(out, "fingerprint", shape.text());
    out += "},\n";
    appendJsonField(out, "work_dir", textOf(set.dir.filename()));
    out += ",\n";
    appendJsonKey(out, "notices");
    out += '[';
    appendLines(out, notices);
    out += "],\n";
    appendJsonKey(out, "blocks");
    out += "[\n";
}

} // namespace

namespace {

// The lines `vorn b` would print for the block headers that the work files'
// edits make or unmake (rebuild/headers.h): after an apply that only checked
// the rebuild (write_shape false), or a hand edit, the VEX files hold what
// the shape file does not yet. A rebuild that would refuse adds nothing
// here: vorn b says why, and what the rebuild says is not kept.
std::string pendingHeaders(const std::string& shFileName) {
    Run rebuilt;
    rebuilt.shFileName = shFileName;
    Rebuild rb;
    Sink unsaid;
    return rebuildImage(rebuilt, unsaid, &rb) == Status::ok ? rb.headerLines : std::string();
}

} // namespace

Status meshJson(MeshRun& run) {
    WorkSet set;
    Fingerprint shape;
    if (!shapeFingerprint(run, shape) || !listWorkSet(run, set)) return Status::failure;
    // Every file is read and checked before the document begins, so a
    // refusal prints its message alone, and the notices of the reading go
    // into the document: standard output holds nothing else. The second
    // reading prints.
    Sink said;
    std::vector<Fingerprint> prints(set.blocks.size());
    for (const MeshBlock& b : set.blocks) {
        if (!checkEntry(said, set, b, prints[static_cast<std::size_t>(b.number)])) {
            run.out.put(said.buf);
            return Status::failure;
        }
    }

    Printer p{run.out, {}};
    appendHead(p.buf, run, set, shape, said.buf + pendingHeaders(run.shFileName));
    for (const MeshBlock& b : set.blocks) {
        // A file changed since the first reading ends the document part-way:
        // the message follows on a line of its own, and the status tells.
        std::string changed = printEntry(set, b, prints[static_cast<std::size_t>(b.number)], p);
        if (!changed.empty()) {
            p.buf.clear();
            run.out.put('\n');
            return fail(run, changed, ": changed while it was read");
        }
        p.flush();
    }
    p.buf += "\n]}\n";
    p.flush();
    return Status::ok;
}

static_assert(std::numeric_limits<float>::is_iec559, "the compact form's vertices are IEEE 754 floats");

namespace {

// "vertices": the block's coordinates as 32-bit floats, which hold every
// 16-bit integer exactly.
void appendVertices(std::string& out, const MeshBlock& b) {
    std::vector<std::uint32_t> coordinates;
    coordinates.reserve(3 * b.vertices.size());
    for (const auto& v : b.vertices)
        for (std::int32_t c : v) coordinates.push_back(std::bit_cast<std::uint32_t>(static_cast<float>(c)));
    appendJsonText(out, "vertices");
    out += ':';
    appendPacked(out, coordinates);
}

// The compact document of a work set whose blocks hold their VEX text, their
// vertices and their FAC lists.
void printCompact(MeshRun& run, const WorkSet& set, const Fingerprint& shape, std::string_view notices) {
    std::string out;
    appendHead(out, run, set, shape, notices);
    for (const MeshBlock& b : set.blocks) {
        appendBlockHead(out, b, fingerprintOf(b.vexText));
        out += ",\n";
        Surface surface = surfaceOf(b);
        // Where each polygon's corners begin, as a mesh keeps them.
        std::vector<std::int32_t> starts(surface.sizes.size());
        for (std::size_t k = 1; k < starts.size(); ++k) starts[k] = starts[k - 1] + surface.sizes[k - 1];
        appendVertices(out, b);
        out += ",\n";
        const std::pair<std::string_view, const std::vector<std::int32_t>*> lists[] = {
            {"sizes", &surface.sizes}, {"starts", &starts}, {"corners", &surface.corners}, {"edges", &surface.edges}};
        for (const auto& [name, values] : lists) {
            appendJsonText(out, name);
            out += ':';
            appendPacked(out, *values);
            out += ",\n";
        }
        appendJsonText(out, "doubled");
        out += ':';
        appendNum(out, surface.doubled);
        out += '}';
        run.out.put(out);
        out.clear();
    }
    out += "\n]}\n";
    run.out.put(out);
}

// Block j of an extraction just written, as readWorkSet would read its work
// files back: the vertices from the image, the FAC lists from the face slots
// (a list that names a vertex outside the block kept empty), the VEX text as
// written.
void extractedBlock(const Run& shape, std::int32_t j, std::string vexText, MeshBlock& b) {
    const auto row = static_cast<std::size_t>(j);
    b.number = j;
    b.vertexCount = shape.size_cod[row];
    b.start = shape.start_cod[row];
    b.vexName = workFileName(shape, kVexKind, j);
    b.vexText = std::move(vexText);
    const auto n = static_cast<std::size_t>(b.vertexCount);
    b.vertices.resize(n);
    const std::uint8_t* at = imageBytes(shape) + b.start;
    for (auto& v : b.vertices) {
        v = {hex2xyz(at[0], at[1]), hex2xyz(at[2], at[3]), hex2xyz(at[4], at[5])};
        at += 6;
    }
    const std::int32_t base = sumvex(shape, j);
    const auto& slots = shape.face_index[row];
    b.faces.values.reserve(4 * slots.size(), n > 0 ? static_cast<std::uint32_t>(n - 1) : 0);
    b.faces.ends.reserve(slots.size());
    for (const face_slot& s : slots) {
        if (s.count == 0) continue;  // no FAC line
        bool inside = true;
        for (std::int32_t e = 0; e < s.count && inside; ++e) inside = inBlock(slotEntry(shape, s, base, e), n);
        for (std::int32_t e = 0; e < s.count && inside; ++e)
            b.faces.values.push_back(static_cast<std::uint32_t>(slotEntry(shape, s, base, e)));
        b.faces.ends.push_back(b.faces.values.size());
    }
}

} // namespace

Status meshJsonCompact(MeshRun& run) {
    WorkSet set;
    Fingerprint shape;
    Sink said;  // the notices of the reading, for the document
    if (!shapeFingerprint(run, shape)) return Status::failure;
    if (!readWorkSet(run, set, said, false)) {
        run.out.put(said.buf);
        return Status::failure;
    }
    printCompact(run, set, shape, said.buf);
    return Status::ok;
}

Status meshJsonExtract(MeshRun& run) {
    Run shape;
    shape.shFileName = run.shFileName;
    ExtractKeep keep;
    keep.text = BlockText::dropped;
    if (ext(shape, ExtractMode::counted, &keep) != Status::ok) {
        run.out.put(keep.said.buf);  // the extraction's message
        return Status::failure;
    }
    WorkSet set;
    set.dir = workDirPath(run.shFileName);
    set.blockCount = shape.count_cod;
    set.blocks.resize(static_cast<std::size_t>(shape.count_cod));
    for (std::int32_t j = 0; j < shape.count_cod; ++j)
        extractedBlock(shape, j, std::move(keep.vexTexts[static_cast<std::size_t>(j)]),
                       set.blocks[static_cast<std::size_t>(j)]);
    Fingerprint print;
    print.add(std::string_view(reinterpret_cast<const char*>(imageBytes(shape)), static_cast<std::size_t>(shape.size)));
    printCompact(run, set, print, keep.said.buf);
    return Status::ok;
}

Status meshJsonFingerprints(MeshRun& run, const std::vector<WrittenBlock>* written) {
    WorkSet set;
    Fingerprint shape;
    if (!shapeFingerprint(run, shape) || !listWorkSet(run, set)) return Status::failure;
    std::vector<Fingerprint> prints(set.blocks.size());
    std::vector<bool> given(set.blocks.size(), false);
    if (written) {
        for (const WrittenBlock& w : *written) {
            if (w.number < 0 || w.number >= set.blockCount) continue;
            auto row = static_cast<std::size_t>(w.number);
            set.blocks[row].vertices = w.vertices;
            given[row] = true;
        }
    }
    for (const MeshBlock& b : set.blocks) {
        std::string path = workPathText(set, b.vexName);
        guardMappedReads(path + ": cannot be read\n");
        switch (fingerprintFile(set.dir / pathOf(b.vexName), prints[static_cast<std::size_t>(b.number)])) {
        case FingerprintResult::ok: break;
        case FingerprintResult::openError: return fail(run, path, ": cannot be opened");
        case FingerprintResult::readError: return fail(run, path, ": cannot be read");
        }
    }
    std::string out;
    appendHead(out, run, set, shape, "");
    for (const MeshBlock& b : set.blocks) {
        appendBlockHead(out, b, prints[static_cast<std::size_t>(b.number)]);
        if (given[static_cast<std::size_t>(b.number)]) {
            out += ",\n";
            appendVertices(out, b);
        }
        out += '}';
    }
    out += "\n]}\n";
    run.out.put(out);
    return Status::ok;
}

} // namespace vorn
