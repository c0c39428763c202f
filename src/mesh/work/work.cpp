#include "mesh/work/work.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <optional>
#include <system_error>

#include "mesh/work/lists.h"
#include "mesh/base/message.h"
#include "platform/fileio.h"
#include "platform/paths.h"
#include "workfile/coordinate.h"
#include "workfile/name.h"
#include "workfile/text.h"
#include "workfile/vexline.h"
#include "workfile/shown.h"

namespace vorn {

namespace {

// The numbers of a VEX file's name.
struct NameFields {
    std::int32_t count = 0, block = 0, vertices = 0, start = 0;
};

// A VEX file of the shape file `base` whose four numbers fit 32 bits.
bool parseVexName(std::string_view name, std::string_view base, NameFields& f) {
    std::optional<WorkFileName> parts = parseWorkFileName(name, kVexKind);
    if (!parts || parts->base != base) return false;
    const std::string_view digits[4] = {parts->count, parts->block, parts->vertices, parts->start};
    std::int32_t* out[4] = {&f.count, &f.block, &f.vertices, &f.start};
    for (int i = 0; i < 4; ++i) {
        const char* end = digits[i].data() + digits[i].size();
        auto res = std::from_chars(digits[i].data(), end, *out[i]);
        if (res.ec != std::errc() || res.ptr != end) return false;
    }
    return true;
}

// Reads a work file whole, and what the file is; NUL bytes mean it is not the
// text file it should be.
bool readText(Sink& out, const WorkSet& set, const std::string& name, std::string& text, FileFacts& facts) {
    std::vector<std::uint8_t> bytes;
    ReadResult res = readWholeFile(set.dir / pathOf(name), bytes, facts);
    if (res == ReadResult::openError) return fail(out, workPathText(set, name), ": cannot be opened");
    if (res == ReadResult::readError) return fail(out, workPathText(set, name), ": cannot be read");
    text.assign(bytes.begin(), bytes.end());
    if (text.find('\0') != std::string::npos) return fail(out, workPathText(set, name), ": not a text file");
    return true;
}

enum class PieceRead { done, stopped, failed };

// Reads a work file in pieces, each added to `print` (when given) and handed
// to feed(piece) until it returns false (stopped). A NUL byte anywhere means
// it is not the text file it should be; failed after a message.
template <typename Feed>
PieceRead readWorkPieces(Sink& out, const WorkSet& set, const std::string& name, const std::string& path,
                         Fingerprint* print, Feed feed) {
    bool stopped = false, binary = false;
    ReadResult res = readPieces(set.dir / pathOf(name), std::size_t{1} << 16, [&](std::string_view text) {
        if (print != nullptr) print->add(text);
        if (text.find('\0') != std::string_view::npos) return !(binary = true);
        stopped = !feed(text);
        return !stopped;
    });
    auto failed = [&](std::string_view why) {
        fail(out, path, why);
        return PieceRead::failed;
    };
    if (res == ReadResult::openError) return failed(": cannot be opened");
    if (binary) return failed(": not a text file");
    if (res == ReadResult::readError) return failed(": cannot be read");
    return stopped ? PieceRead::stopped : PieceRead::done;
}

// Reads a work file in pieces and hands out its lines as forEachLine does,
// so memory holds one piece and one line, not the file. A NUL byte anywhere
// means it is not the text file it should be.
bool streamText(Sink& out, const WorkSet& set, const std::string& name,
                const std::function<bool(std::string_view, std::int64_t)>& fn, Fingerprint* print) {
    std::string path = workPathText(set, name);
    LineReader lines;
    std::int64_t given = 0;
    auto take = [&](std::string_view line, std::int64_t number) {
        given = number;
        return fn(line, number);
    };
    PieceRead read =
        readWorkPieces(out, set, name, path, print, [&](std::string_view text) { return lines.feed(text, take); });
    if (read != PieceRead::done) return read == PieceRead::stopped;
    if (given == 0) crAloneNotice(out, path, lines.pending());  // no line feed: the file is one line
    lines.finish(take);
    return true;
}

// The vertex lines of block b from `lines` (a function that hands out the
// lines of its VEX file as forEachLine does); false after a message. The
// lines pass the rebuild's own rules, with its messages, in one pass: the
// count of lines first, then the first line that is not three whole numbers,
// or a coordinate beyond two bytes. An empty line, which the rebuild passes
// over, leaves a vertex that only the shape file knows: it is refused too.
// Each vertex goes to put(v).
template <typename Lines, typename Put>
bool parseVertices(Sink& out, const WorkSet& set, const MeshBlock& b, Lines lines, Put put) {
    // The path is shown only in a notice or a refusal: made when one is.
    auto path = [&] { return workPathText(set, b.vexName); };
    if (b.vexText.find('\r') != std::string::npos)
        crAloneNotice(out, path(), b.vexText);  // read whole: as the rebuild reads it, one line
    const std::int64_t want = b.vertexCount;
    VexLineCount count;
    std::string refusal;  // the first line's message, said once the count is known to fit
    bool read = lines([&](std::string_view line, std::int64_t number) {
        count.lines = number;
        if (!onlySpace(line)) count.lastText = number;
        if (number > want || !refusal.empty()) return true;
        VexLine3 v = readVexLine(line);
        if (v.form == VexLineForm::malformed) {
            refusal = malformedLineMessage(path(), number, line) + std::string(kNothingWritten);
        } else if (v.form == VexLineForm::blank) {
            refusal = lineAt(path(), number) +
                      "empty: vorn b keeps this vertex's bytes, which vorn-mesh does not read; write its x,y,z";
        }
        for (std::size_t i = 0; refusal.empty() && i < 3; ++i)
            if (coordinateFit(v.value[i]) == CoordinateFit::outOfRange)
                refusal = coordinateAt(path(), number, v.written[i]) + std::string(kOutOfRange);
        if (refusal.empty())
            put({static_cast<std::int32_t>(v.value[0]), static_cast<std::int32_t>(v.value[1]),
                 static_cast<std::int32_t>(v.value[2])});
        return true;
    });
    if (!read) return false;
    if (!vexLinesFit(count, want)) refusal = vexLineCountMessage(path(), count, want) + std::string(kNothingWritten);
    if (refusal.empty()) return true;
    return fail(out, refusal);
}

// The size of a work file, to reserve room by; 0 when it cannot be told
// (the reading then says why).
std::size_t workFileSize(const WorkSet& set, const std::string& name) {
    std::uintmax_t size = 0;
    return fileSizeOf(set.dir / pathOf(name), size) ? static_cast<std::size_t>(size) : 0;
}

// Every vertex line takes at least six bytes: a count from a name is not
// trusted further.
void reserveVertices(MeshBlock& b, std::size_t fileSize) {
    b.vertices.clear();
    b.vertices.reserve(std::min(static_cast<std::size_t>(b.vertexCount), fileSize / 6 + 1));
}

// The lists of an EDG (pairs) or FAC file of a block of n vertices, read in
// pieces (see ListReader, which appends the numbers of a list inside the
// block to `store` when given), each well-formed list handed to take(list).
// A line that is not a list refuses the file; false after a message.
bool readLists(Sink& out, const WorkSet& set, const std::string& name, bool pairs, std::size_t n,
               PackedIndices* store, const std::function<void(const ListLine&)>& take, Fingerprint* print) {
    std::string path = workPathText(set, name);
    bool refused = false;
    ListReader reader(n, pairs, store, [&](const ListLine& list) {
        if (!list.wellFormed) {
            refused = true;
            return failLine(out, path, list.number, pairs ? "not an edge a,b" : "not a list of vertex numbers");
        }
        take(list);
        return true;
    });
    PieceRead read = readWorkPieces(out, set, name, path, print, [&](std::string_view text) { return reader.feed(text); });
    if (read == PieceRead::failed) return false;
    if (read == PieceRead::stopped) return !refused;
    if (!reader.sawLineEnd() && reader.crBeforeLast()) crAloneNotice(out, path);  // the file is one line
    reader.finish();
    return !refused;
}

} // namespace

bool failLine(Sink& out, std::string_view path, std::int64_t line, std::string_view what) {
    return fail(out, lineAt(path, line), what);
}

std::string workPathText(const WorkSet& set, std::string_view name) {
    if (set.shownDir.empty()) return shownName(textOf(set.dir / pathOf(name)));
    return set.shownDir + shownName(name);
}

bool listWorkSet(MeshRun& run, WorkSet& set) {
    set.dir = workDirPath(run.shFileName);
    // The shown path of an entry is the directory's with its separator, then
    // the entry's name: made once, as a path joined to a name of one letter.
    set.shownDir = shownName(textOf(set.dir / pathOf("x")));
    set.shownDir.pop_back();
    std::string dirText = shownName(textOf(set.dir));
    if (entryType(set.dir, true) != EntryType::directory) {
        // No shape file either: the name is wrong, not the order of the steps.
        if (entryType(pathOf(run.shFileName)) == EntryType::none) return fail(run, run.shFileName, ": no such file");
        return fail(run, dirText, ": no work directory (run vorn e ", run.shFileName, " first)");
    }
    std::vector<std::string> entries;
    if (listDirectory(set.dir, entries) != ListResult::ok) return fail(run, dirText, ": cannot be listed");

    std::string base = shapeBaseName(run.shFileName);
    // Block number -> (fields, name); several names for one block, or several
    // block counts, mean files of more than one extraction.
    std::map<std::int32_t, std::vector<std::pair<NameFields, std::string>>> found;
    std::optional<std::int32_t> count;
    bool severalCounts = false;
    for (const std::string& name : entries) {
        NameFields f;
        if (!parseVexName(name, base, f)) continue;
        severalCounts = severalCounts || (count && *count != f.count);
        count = f.count;
        found[f.block].emplace_back(f, name);
    }

    const std::string again = "; run vorn e " + run.shFileName + " again: it keeps the earlier files aside";
    if (severalCounts) return fail(run, dirText, ": VEX files of more than one extraction", again);
    set.blockCount = count.value_or(0);
    for (auto& [j, names] : found) {
        if (names.size() > 1) {
            return fail(run, dirText, ": block ", std::to_string(j), " has ", std::to_string(names.size()), " VEX files",
                        again);
        }
    }
    for (std::int32_t j = 0; j < set.blockCount; ++j) {
        if (!found.count(j))
            return fail(run, dirText, ": the VEX file of block ", std::to_string(j), " is missing", again);
    }
    if (found.size() != static_cast<std::size_t>(set.blockCount))
        return fail(run, dirText, ": VEX files of more than one extraction", again);

    set.blocks.resize(found.size());
    for (auto& [j, names] : found) {
        MeshBlock& b = set.blocks[static_cast<std::size_t>(j)];
        const auto& [f, name] = names.front();
        b.number = j;
        b.vertexCount = f.vertices;
        b.start = f.start;
        b.vexName = name;
        WorkFileName parts = *parseWorkFileName(name, kVexKind);
        b.edgName = parts.withKind(kEdgKind);
        b.facName = parts.withKind(kFacKind);
    }
    set.entries = std::move(entries);
    return true;
}

bool readVexText(Sink& out, const WorkSet& set, MeshBlock& b) {
    return readText(out, set, b.vexName, b.vexText, b.vexFacts);
}

bool readVertices(Sink& out, const WorkSet& set, MeshBlock& b) { return readVexText(out, set, b) && vexVertices(out, set, b); }

bool vexVertices(Sink& out, const WorkSet& set, MeshBlock& b) {
    reserveVertices(b, b.vexText.size());
    auto lines = [&](auto fn) {
        forEachLine(b.vexText, fn);
        return true;
    };
    return parseVertices(out, set, b, lines, [&](const std::array<std::int32_t, 3>& v) { b.vertices.push_back(v); });
}

bool readWorkSet(MeshRun& run, WorkSet& set, Sink& said, bool edges) {
    if (!listWorkSet(run, set)) return false;
    for (MeshBlock& b : set.blocks) {
        // The EDG file is checked as the page checks it, and not kept.
        if (!readVertices(said, set, b) || (edges && !streamEdges(said, set, b.edgName, [](const auto&) {})))
            return false;
        const std::size_t n = b.vertices.size();
        // Each number takes a digit and a comma or line end at least: room for
        // all of them, in the width the block's vertex numbers need, so the
        // lists are never copied while they grow.
        if (n > 0) b.faces.values.reserve(workFileSize(set, b.facName) / 2 + 1, static_cast<std::uint32_t>(n - 1));
        bool ok = readLists(said, set, b.facName, false, n, &b.faces.values, [&](const ListLine&) {
            b.faces.ends.push_back(b.faces.values.size());  // a list outside the block is kept empty
        }, nullptr);
        if (!ok) return false;
    }
    return true;
}

bool streamVertices(Sink& out, const WorkSet& set, MeshBlock& b) {
    reserveVertices(b, workFileSize(set, b.vexName));
    return streamVertices(out, set, b, [&](const std::array<std::int32_t, 3>& v) { b.vertices.push_back(v); }, nullptr);
}

bool streamVertices(Sink& out, const WorkSet& set, const MeshBlock& b,
                    const std::function<void(const std::array<std::int32_t, 3>&)>& take, Fingerprint* print) {
    return parseVertices(out, set, b, [&](auto fn) { return streamText(out, set, b.vexName, fn, print); }, take);
}

bool streamEdges(Sink& out, const WorkSet& set, const std::string& name,
                 const std::function<void(const std::array<std::int64_t, 2>&)>& take, Fingerprint* print) {
    return readLists(out, set, name, true, 0, nullptr, [&](const ListLine& list) { take(list.first); }, print);
}

bool streamFaces(Sink& out, const WorkSet& set, const std::string& name, std::size_t n,
                 const std::function<void(const Face*)>& take, Fingerprint* print) {
    // Room for the longest list the file can hold, one number in two bytes;
    // only what the longest list holds is ever touched.
    PackedIndices store;
    if (n > 0) store.reserve(workFileSize(set, name) / 2 + 1, static_cast<std::uint32_t>(n - 1));
    return readLists(out, set, name, false, n, &store, [&](const ListLine& list) {
        Face face = store.span(0, store.size());
        take(list.inside ? &face : nullptr);
        store.bytes.clear();
    }, print);
}

} // namespace vorn
