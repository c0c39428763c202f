#include "mesh/obj/obj.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "mesh/base/message.h"
#include "platform/fileio.h"
#include "platform/newfile.h"
#include "platform/paths.h"
#include "platform/console/sink.h"
#include "workfile/shown.h"

namespace vorn {

namespace {

// What separates the tokens of an OBJ line: space, tab, vertical tab and form
// feed (a carriage return is part of a token, as it is in a work file's field).
bool isObjSpace(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

// The next blank-separated token of `line`, removed from it.
std::string_view nextToken(std::string_view& line) {
    std::size_t i = 0;
    while (i < line.size() && isObjSpace(line[i])) ++i;
    std::size_t j = i;
    while (j < line.size() && !isObjSpace(line[j])) ++j;
    std::string_view token = line.substr(i, j - i);
    line.remove_prefix(j);
    return token;
}

bool parseReal(std::string_view token, double& value) {
    if (token.starts_with('+')) {
        token.remove_prefix(1);
        if (token.starts_with('-')) return false;
    }
    if (token.empty()) return false;
    auto res = std::from_chars(token.data(), token.data() + token.size(), value);
    return res.ec == std::errc() && res.ptr == token.data() + token.size() && std::isfinite(value);
}

} // namespace

namespace {

// The OBJ text as it is made: handed to `put` a piece at a time, so that a
// large mesh is never held whole.
struct ObjOut {
    static constexpr std::size_t kPiece = std::size_t{1} << 20;
    const std::function<bool(std::string_view)>& put;
    std::string text{};
    bool written = true;

    // Hands the text on once it holds atLeast bytes.
    void spill(std::size_t atLeast = kPiece) {
        if (text.size() < atLeast) return;
        written = written && put(text);
        text.clear();
    }
    // A number of a v, f, l or p line, after its blank.
    void field(std::int64_t n) {
        text += ' ';
        appendNum(text, n);
    }
};

// Block b's object line and its vertices, one v line each.
void putVertices(ObjOut& out, const MeshBlock& b) {
    out.text += "o block_";
    appendNum(out.text, b.number);
    out.text += kLineEnd;
    for (const auto& v : b.vertices) {
        out.text += 'v';
        for (std::int32_t c : v) out.field(c);
        out.text += kLineEnd;
        out.spill();
    }
}

// A face of the block whose first vertex is number `base`: a p, l or f line
// by its corners. The vertices of one with two corners or more are named.
void putFace(ObjOut& out, const Face& face, std::int64_t base, std::vector<bool>& named) {
    const std::size_t corners = face.size();
    out.text += corners == 1 ? 'p' : corners == 2 ? 'l' : 'f';
    for (std::size_t k = 0; k < corners; ++k) {
        const std::uint32_t i = face[k];
        out.field(base + i);
        if (corners > 1) named[i] = true;
        if (k % 4096 == 4095) out.spill();  // a long face goes out as it is written
    }
    out.text += kLineEnd;
    out.spill();
}

// A vertex that no element of two or more vertices names is dropped by some
// importers (p elements are ignored) or placed by its first use (the element
// order), so each gets a degenerate line of its own.
void putUnnamed(ObjOut& out, const std::vector<bool>& named, std::int64_t base) {
    for (std::size_t k = 0; k < named.size(); ++k) {
        if (named[k]) continue;
        const std::int64_t i = base + static_cast<std::int64_t>(k);
        out.text += 'l';
        out.field(i);
        out.field(i);
        out.text += kLineEnd;
        out.spill();
    }
}

} // namespace

bool objText(MeshRun& run, WorkSet& set, std::string_view shapeName, std::vector<std::int64_t>& leftOut,
             const std::function<bool(std::string_view)>& put) {
    ObjOut out{put};
    out.text = "# vorn-mesh: the vertex blocks of ";
    appendShownName(out.text, shapeName);  // the name stays on its comment line
    out.text += kLineEnd;
    leftOut.assign(set.blocks.size(), 0);
    std::int64_t base = 1;  // OBJ numbers vertices over the whole file, from 1
    for (MeshBlock& b : set.blocks) {
        // The EDG file is checked as the page checks it; the OBJ has no use for it.
        if (!streamVertices(run.out, set, b) || !streamEdges(run.out, set, b.edgName, [](const auto&) {})) return false;
        putVertices(out, b);
        std::vector<bool> named(b.vertices.size(), false);
        bool read = streamFaces(run.out, set, b.facName, b.vertices.size(), [&](const Face* face) {
            if (face == nullptr) ++leftOut[static_cast<std::size_t>(b.number)];
            else putFace(out, *face, base, named);
        });
        if (!read) return false;
        putUnnamed(out, named, base);
        base += static_cast<std::int64_t>(b.vertices.size());
        decltype(b.vertices)().swap(b.vertices);  // one block's vertices at a time
    }
    out.spill(0);
    return out.written;
}

std::int64_t objectBlock(std::string_view name) {
    constexpr std::string_view prefix = "block_";
    if (!name.starts_with(prefix)) return -1;
    name.remove_prefix(prefix.size());
    std::size_t digits = 0;
    while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9') ++digits;
    if (digits == 0) return -1;
    std::int64_t j = -1;
    auto res = std::from_chars(name.data(), name.data() + digits, j);
    return res.ec == std::errc() ? j : -1;
}

namespace {

// A vertex reference of an element: "i", "i/t", "i//n" or "i/t/n"; i counts
// from 1, or back from the last vertex read when negative.
bool parseReference(std::string_view token, std::size_t read, std::int64_t& index) {
    token = token.substr(0, token.find('/'));
    std::int64_t i = 0;
    auto res = std::from_chars(token.data(), token.data() + token.size(), i);
    if (res.ec != std::errc() || res.ptr != token.data() + token.size() || token.empty() || i == 0) return false;
    index = i > 0 ? i - 1 : static_cast<std::int64_t>(read) + i;
    return index >= 0;
}

} // namespace

namespace {

// A line longer than this is not held whole: its first kHeld bytes go to the
// reader's fn as the line's head, the rest to rest(bytes) as it comes.
constexpr std::size_t kHeld = std::size_t{1} << 16;

// objLines's state from piece to piece: the reader of the lines held whole,
// and how far the line being read has gone.
template <typename Fn, typename Rest>
struct LineSplit {
    Fn& fn;
    Rest& rest;
    bool& head;
    LineReader reader{};
    bool going = true;
    std::size_t length = 0;  // of the line the reader holds, so far
    bool streaming = false;  // the line's head is out: its bytes go to rest
    bool heldCr = false;     // the last byte streamed was a carriage return, held back

    // Bytes of a long line's rest, to rest; atEnd: its line end follows them.
    void stream(std::string_view bytes, bool atEnd) {
        if (heldCr && !(atEnd && bytes.empty())) going = going && rest(std::string_view("\r"));
        heldCr = !bytes.empty() && bytes.back() == '\r';
        if (heldCr) bytes.remove_suffix(1);
        if (atEnd) heldCr = false;  // dropped before the line end
        if (!bytes.empty()) going = going && rest(bytes);
        if (atEnd) going = going && rest(std::string_view());
    }

    // The front of a piece up to its next line end (with it), or the whole
    // piece when it has none, handed on. Returns how many bytes it took.
    std::size_t take(std::string_view piece) {
        const std::size_t end = piece.find('\n');
        const bool ends = end != std::string_view::npos;
        const std::size_t upTo = ends ? end : piece.size();
        if (streaming) {
            stream(piece.substr(0, upTo), ends);
            streaming = !ends;
            return upTo + (ends ? 1 : 0);
        }
        if (length + upTo > kHeld) return cutHead(piece);
        length = ends ? 0 : length + upTo;
        going = reader.feed(piece.substr(0, upTo + (ends ? 1 : 0)), fn);
        return upTo + (ends ? 1 : 0);
    }

    // The line passes kHeld in this piece: its head ends the reader's line,
    // and the rest of it is streamed.
    std::size_t cutHead(std::string_view piece) {
        std::size_t cut = kHeld - length;
        while (cut > 0 && piece[cut - 1] == '\r') --cut;
        going = reader.feed(piece.substr(0, cut), fn);
        head = true;
        going = going && reader.feed("\n", fn);
        head = false;
        length = 0;
        streaming = true;
        return cut;
    }

    // The file's end: the last line, should no line end close it.
    void finish() {
        if (streaming) stream(std::string_view(), true);
        else reader.finish(fn);
    }
};

// The lines of the file at `at`, read in pieces, handed to fn(line, number)
// until fn returns false. A line longer than kHeld is handed in its head
// (cut after a byte that is no carriage return), then the rest of it to
// rest(bytes) in pieces (a carriage return before its line end dropped, as
// LineReader drops it), then rest("") once at its end. `head` is true while
// fn is handed such a head.
template <typename Fn, typename Rest>
ReadResult objLines(const std::filesystem::path& at, Fn& fn, Rest& rest, bool& head) {
    head = false;
    LineSplit<Fn, Rest> split{fn, rest, head};
    ReadResult res = readPieces(at, std::size_t{1} << 20, [&](std::string_view piece) {
        while (split.going && !piece.empty()) piece.remove_prefix(split.take(piece));
        return split.going;
    });
    if (res == ReadResult::ok && split.going) split.finish();
    return res;
}

bool failRead(MeshRun& run, std::string_view path, ReadResult res) {
    return fail(run, path, res == ReadResult::openError ? ": cannot be opened" : ": cannot be read");
}

// Objects are o sections; a file without o lines (as converters write them)
// has g groups instead. The first reading: whether the file has an o line.
ReadResult hasObjectLines(const std::filesystem::path& at, bool& hasO) {
    hasO = false;
    auto look = [&](std::string_view line, std::int64_t) {
        std::string_view rest = line;
        hasO = nextToken(rest) == "o";
        return !hasO;
    };
    auto pass = [](std::string_view) { return true; };
    bool head = false;
    return objLines(at, look, pass, head);
}

constexpr ObjIndex kWide = std::numeric_limits<ObjIndex>::max();

// The second reading: each line into `file` by its keyword. A line that
// fails prints its message and ends the reading (ok false).
struct ObjParser {
    MeshRun& run;
    std::string_view path;
    ObjFile& file;
    std::string_view section;    // the keyword that starts an object: "o", or "g"
    std::int64_t firstWide = 0;  // the first number held as kWide
    bool ok = true;
    bool sawO = false;

    // A line longer than kHeld: its head, then the rest in pieces. Only an
    // element's rest is read (its numbers, a token at a time); of a v, o or g
    // line the head is taken, and a number cut at its end is no number.
    const bool* head = nullptr;  // true while line() is handed a head
    bool elementGoing = false;   // the rest of a long element line is read
    std::int64_t elementLine = 0;
    std::string carried{};      // a token the pieces cut, up to kHeld bytes + 1

    bool failAt(std::int64_t number, std::string_view what) { return ok = failLine(run.out, path, number, what); }

    bool line(std::string_view line, std::int64_t number) {
        std::string_view rest = line;
        std::string_view keyword = nextToken(rest);
        sawO = sawO || keyword == "o";
        const bool cut = head != nullptr && *head;
        if (cut && !rest.empty() && !isObjSpace(rest.back()) && keyword != "f" && keyword != "l" && keyword != "p") {
            // The last token may go on past the head: it is left out.
            while (!rest.empty() && !isObjSpace(rest.back())) rest.remove_suffix(1);
        }
        if (keyword == section) object(rest, number);
        else if (keyword == "v") return vertex(rest, number);
        else if (keyword == "f" || keyword == "l" || keyword == "p") return cut ? beginElement(keyword[0], rest, number) : element(keyword[0], rest, number);
        return true;
    }

    // The rest of a long line, in pieces; "" at its end.
    bool more(std::string_view bytes) {
        if (!elementGoing) return true;
        if (bytes.empty()) {
            elementGoing = false;
            if (!carried.empty() && !reference(carried, elementLine)) return false;
            carried.clear();
            ObjElement& e = file.objects.back().elements.back();
            e.count = file.indices.size() - e.first;
            return true;
        }
        return tokens(bytes);
    }

    // The tokens of bytes, the first one continuing `token`, the last one
    // kept in it when the bytes end inside it.
    bool tokens(std::string_view bytes) {
        std::size_t i = 0;
        while (i < bytes.size()) {
            std::size_t j = i;
            while (j < bytes.size() && !isObjSpace(bytes[j])) ++j;
            if (j == bytes.size()) {
                carried.append(bytes.substr(i, std::min(j - i, kHeld + 1 - std::min(carried.size(), kHeld + 1))));
                if (carried.size() <= kHeld) return true;
                std::string what = "not a vertex number: ";  // no number is that long
                appendShownName(what, carried);
                return failAt(elementLine, what);
            }
            if (!carried.empty()) {
                carried.append(bytes.substr(i, j - i));
                if (!reference(carried, elementLine)) return false;
                carried.clear();
            } else if (j > i && !reference(bytes.substr(i, j - i), elementLine)) {
                return false;
            }
            i = j;
            while (i < bytes.size() && isObjSpace(bytes[i])) ++i;
        }
        return true;
    }

    // An f, l or p line's element, its vertex references to follow in
    // file.indices.
    ObjElement& startElement(char kind, std::int64_t number) {
        ObjElement e;
        e.kind = kind;
        e.line = number;
        e.first = file.indices.size();
        return file.objects.back().elements.emplace_back(e);
    }

    // The head of a long element line; its rest comes to more().
    bool beginElement(char kind, std::string_view rest, std::int64_t number) {
        startElement(kind, number);
        elementGoing = true;
        elementLine = number;
        carried.clear();
        return tokens(rest);
    }

    // An object (or group) line: the object before it ends, its name begins one.
    void object(std::string_view name, std::int64_t number) {
        file.objects.back().endVertex = file.vertices.size();
        ObjObject object;
        while (!name.empty() && isObjSpace(name.front())) name.remove_prefix(1);
        while (!name.empty() && isObjSpace(name.back())) name.remove_suffix(1);
        object.name = std::string(name);
        object.named = true;
        object.line = number;
        object.firstVertex = file.vertices.size();
        file.objects.push_back(std::move(object));
    }

    // A v line: three numbers, kept as written in file.numbers.
    bool vertex(std::string_view rest, std::int64_t number) {
        ObjVertex v;
        v.line = number;
        // Positions of 32 bits: the file is shorter than 2^31 bytes, and so
        // are its numbers (checked, as the file may grow while it is read).
        for (std::size_t i = 0; i < 3; ++i) {
            std::string_view token = nextToken(rest);
            if (!parseReal(token, v.value[i])) return failAt(number, "a v line needs three numbers x y z");
            if (file.numbers.size() + token.size() > INT32_MAX) return ok = failRead(run, path, ReadResult::readError);
            v.at[i] = static_cast<std::uint32_t>(file.numbers.size());
            file.numbers += token;
        }
        v.at[3] = static_cast<std::uint32_t>(file.numbers.size());
        file.vertices.push_back(v);
        return true;
    }

    // An f, l or p line: its vertex references, resolved against the
    // vertices read so far.
    bool element(char kind, std::string_view rest, std::int64_t number) {
        ObjElement& e = startElement(kind, number);
        for (std::string_view t = nextToken(rest); !t.empty(); t = nextToken(rest))
            if (!reference(t, number)) return false;
        e.count = file.indices.size() - e.first;
        return true;
    }

    // One vertex reference of an element on line `number`, into file.indices.
    bool reference(std::string_view t, std::int64_t number) {
        std::int64_t index = 0;
        if (!parseReference(t, file.vertices.size(), index)) {
            std::string what = "not a vertex number: ";
            appendShownName(what, t);  // an escape sequence in the token stays text
            return failAt(number, what);
        }
        // A number too large to hold is outside the file; it is kept
        // aside for the message.
        if (static_cast<std::uint64_t>(index) >= kWide) {
            if (firstWide == 0) firstWide = index;
            index = kWide;
        }
        file.indices.push_back(static_cast<ObjIndex>(index));
        return true;
    }
};

// Every element's numbers name a vertex of the file, checked in file order:
// the first kWide met is firstWide.
bool elementsInsideFile(MeshRun& run, std::string_view path, const ObjFile& file, std::int64_t firstWide) {
    for (const ObjObject& o : file.objects)
        for (const ObjElement& e : o.elements)
            for (std::size_t i = e.first; i < e.first + e.count; ++i) {
                std::int64_t index = file.indices[i] == kWide ? firstWide : std::int64_t{file.indices[i]};
                if (file.indices[i] == kWide || !inBlock(index, file.vertices.size()))
                    return failLine(run.out, path, e.line,
                                    "an element names vertex " + std::to_string(index + 1) + ", the file has " +
                                        std::to_string(file.vertices.size()));
            }
    return true;
}

} // namespace

bool readObj(MeshRun& run, std::string_view path, const std::filesystem::path& at, ObjFile& file) {
    file = ObjFile{};
    file.objects.assign(1, ObjObject{});
    bool hasO = false;
    if (ReadResult res = hasObjectLines(at, hasO); res != ReadResult::ok) return failRead(run, path, res);
    // As a file read whole: one too long for a position to address is not read.
    std::uintmax_t size = 0;
    const bool sized = fileSizeOf(at, size);
    if (sized && size > INT32_MAX) return failRead(run, path, ReadResult::readError);
    // Each vertex number takes a digit and a blank at least: room for all of
    // them at once, so the numbers are never copied while they grow (pages
    // that no number reaches stay untouched).
    if (sized) file.indices.reserve(static_cast<std::size_t>(size) / 2 + 1);
    ObjParser parser{run, path, file, hasO ? "o" : "g"};
    bool head = false;
    parser.head = &head;
    auto parse = [&](std::string_view line, std::int64_t number) { return parser.line(line, number); };
    auto rest = [&](std::string_view bytes) { return parser.more(bytes); };
    if (ReadResult res = objLines(at, parse, rest, head); res != ReadResult::ok) return failRead(run, path, res);
    if (!parser.ok) return false;
    if (parser.sawO != hasO) return failRead(run, path, ReadResult::readError);  // the file changed between the readings
    file.objects.back().endVertex = file.vertices.size();
    return elementsInsideFile(run, path, file, parser.firstWide);
}

} // namespace vorn
