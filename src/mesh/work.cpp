/*
 * Finds a shape's VEX, EDG and FAC text files in its work directory and loads them into a WorkSet,
 * one MeshBlock per block. readWorkSet first settles from the VEX file names alone that they form
 * one complete set, and only then opens files. A VEX name gives its block's number, vertex count
 * and start, and the names of the two other files. Contents pass through readText and are then
 * taken line by line with parseFields and parseInteger. The first failure prints its message and
 * travels up as false, which can leave `set` partly filled.
 */
#include "mesh/work.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <system_error>

#include "driver/fileio.h"
#include "driver/shape.h"
#include "rebuild/apply.h"

namespace fs = std::filesystem;

namespace {

// Only spaces and tabs are blank here, so a carriage return inside a field is not trimmed and
// makes the number invalid.
bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

bool allDigits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The numbers of a work-file name KIND_<base>_<count>_<j>_<n>_<start>_.TXT.
struct NameFields {
    std::int32_t count = 0, block = 0, vertices = 0, start = 0;
};

// The base may hold '_', so the four numbers are taken between the known
// prefix and the known suffix.
bool parseWorkName(std::string_view name, std::string_view prefix, NameFields& f) {
    constexpr std::string_view suffix = "_.TXT";
    // The length test comes first because the subtraction below would wrap for a name in which
    // prefix and suffix overlap.
    if (name.size() < prefix.size() + suffix.size() || !name.starts_with(prefix) || !name.ends_with(suffix))
        return false;
    std::string_view middle = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    std::int32_t* out[4] = {&f.count, &f.block, &f.vertices, &f.start};
    // With the prefix VEX_a_, the name VEX_a_3_0_120_7_.TXT leaves 3_0_120_7: count 3, block 0,
    // 120 vertices, start 7. The last field takes all that remains, so a file of the base a_1,
    // which leaves 1_3_0_120_7, ends in 120_7 and is refused.
    for (int i = 0; i < 4; ++i) {
        std::size_t cut = i < 3 ? middle.find('_') : middle.size();
        if (cut == std::string_view::npos) return false;
        std::string_view digits = middle.substr(0, cut);
        // from_chars would take a minus sign. Digits alone keep the fields at zero or above, which
        // the later casts to std::size_t rely on; a number too large for 32 bits is caught by
        // res.ec.
        if (!allDigits(digits)) return false;
        auto res = std::from_chars(digits.data(), digits.data() + digits.size(), *out[i]);
        if (res.ec != std::errc() || res.ptr != digits.data() + digits.size()) return false;
        middle.remove_prefix(i < 3 ? cut + 1 : cut);
    }
    return middle.empty();
}

// The constant false lets a caller report and give up in a single `return fail(...)`.
bool fail(Run& run, std::string_view path, std::string_view what) {
    run.out.put(path);
    run.out.put(": ");
    run.out.put(what);
    run.out.put('\n');
    return false;
}

bool failLine(Run& run, std::string_view path, std::int64_t line, std::string_view what) {
    run.out.put(path);
    run.out.put(" line ");
    run.out.num(line);
    run.out.put(": ");
    run.out.put(what);
    run.out.put('\n');
    return false;
}

// Reads a work file whole; NUL bytes mean it is not the text file it should be.
bool readText(Run& run, const WorkSet& set, const std::string& name, std::string& text) {
    std::string path = workPathText(set, name);
    std::vector<std::uint8_t> bytes;
    ReadResult res = readWholeFile(set.dir / pathOf(name), bytes);
    if (res == ReadResult::openError) return fail(run, path, "cannot be opened");
    if (res == ReadResult::readError) return fail(run, path, "cannot be read");
    text.assign(bytes.begin(), bytes.end());
    if (text.find('\0') != std::string::npos) return fail(run, path, "not a text file");
    return true;
}

// Fields split at ',' (a run of commas is one separator, as the rebuild
// splits them), each a whole integer.
bool parseFields(std::string_view line, std::vector<std::int64_t>& values) {
    // An empty line or commas alone succeed with no values, so callers must test the count too.
    // "1,,2," gives 1 and 2, but "1, ,2" is refused: a field of blanks is not empty, yet holds no
    // integer.
    values.clear();
    while (!line.empty()) {
        std::size_t cut = line.find(',');
        std::string_view field = line.substr(0, cut);
        line.remove_prefix(cut == std::string_view::npos ? line.size() : cut + 1);
        if (field.empty()) continue;
        std::int64_t v = 0;
        if (!parseInteger(field, v)) return false;
        values.push_back(v);
    }
    return true;
}

bool readVertices(Run& run, const WorkSet& set, MeshBlock& b) {
    if (!readText(run, set, b.vexName, b.vexText)) return false;
    std::string path = workPathText(set, b.vexName);
    crAloneNotice(run, path, b.vexText);  // as the rebuild reads it: one line
    auto want = static_cast<std::size_t>(b.vertexCount);
    // Every vertex line takes at least six bytes: a count from a name is not trusted further.
    b.vertices.reserve(std::min(want, b.vexText.size() / 6 + 1));
    bool ok = true;
    bool extra = false;
    std::vector<std::int64_t> values;
    forEachLine(b.vexText, [&](std::string_view line, std::int64_t number) {
        // Once the block is full, later lines are only tested for text, so trailing blank lines
        // pass without a notice. Before that point a blank line is an error, since it yields no
        // coordinates.
        if (b.vertices.size() == want) {
            extra = extra || !trim(line).empty();
            return true;
        }
        // The rebuild takes the first three fields; anything else in a line
        // would leave the vertex's old value in the shape file, which the
        // work files do not show.
        if (!parseFields(line, values) || values.size() < 3) {
            ok = failLine(run, path, number, "not three coordinates x,y,z");
            return false;
        }
        std::array<std::int32_t, 3> v{};
        for (std::size_t i = 0; i < 3; ++i) {
            // The fields were parsed as 64-bit values, so 2147483648 is reported here instead of
            // changing its value in the cast.
            if (values[i] < INT32_MIN || values[i] > INT32_MAX) {
                ok = failLine(run, path, number, "coordinate out of range");
                return false;
            }
            v[i] = static_cast<std::int32_t>(values[i]);
        }
        b.vertices.push_back(v);
        return true;
    });
    if (!ok) return false;
    if (b.vertices.size() < want) {
        std::string what = std::to_string(b.vertices.size()) +
                           (b.vertices.size() == 1 ? " vertex line, the block has " : " vertex lines, the block has ") +
                           std::to_string(want) + " vertices";
        return fail(run, path, what);
    }
    // Each line up to here gave exactly one vertex, so the vertex count is also the number of the
    // last line used.
    if (extra) {
        run.out.put(path);
        run.out.put(": lines after line ");
        run.out.num(b.vertexCount);
        run.out.put(" ignored\n");
    }
    return true;
}

// EDG lines hold two vertex numbers, FAC lines one or more; blank lines hold none.
bool readLists(Run& run, const WorkSet& set, const std::string& name, bool pairs,
               std::vector<std::vector<std::int64_t>>& lists) {
    std::string text;
    if (!readText(run, set, name, text)) return false;
    std::string path = workPathText(set, name);
    bool ok = true;
    std::vector<std::int64_t> values;
    forEachLine(text, [&](std::string_view line, std::int64_t number) {
        if (trim(line).empty()) return true;
        // A line of commas alone has text but no values, hence the test for empty. The numbers are
        // stored as read, without comparing them with the block's vertex count.
        if (!parseFields(line, values) || values.empty() || (pairs && values.size() != 2)) {
            ok = failLine(run, path, number, pairs ? "not an edge a,b" : "not a list of vertex numbers");
            return false;
        }
        lists.push_back(values);
        return true;
    });
    return ok;
}

} // namespace

// from_chars knows no plus sign, so one is removed by hand; the test after it keeps "+-5" from
// passing as -5. The whole trimmed field must be used up, so "12x" fails, though `value` may
// already hold 12 by then. An empty field fails as well.
bool parseInteger(std::string_view field, std::int64_t& value) {
    field = trim(field);
    if (field.starts_with('+')) {
        field.remove_prefix(1);
        if (field.starts_with('-')) return false;
    }
    auto res = std::from_chars(field.data(), field.data() + field.size(), value);
    return res.ec == std::errc() && res.ptr == field.data() + field.size();
}

std::string workPathText(const WorkSet& set, std::string_view name) { return textOf(set.dir / pathOf(name)); }

// A directory without any matching VEX file is no error: the set then has a block count of 0 and
// no blocks.
bool readWorkSet(Run& run, WorkSet& set) {
    set.dir = workDirPath(run);
    std::string dirText = textOf(set.dir);
    std::error_code ec;
    if (!fs::is_directory(set.dir, ec))
        return fail(run, dirText, "no work directory (run vorn e " + run.shFileName + " first)");

    std::string base = shapeBaseName(run);
    std::string vexPrefix = "VEX_" + base + "_";
    // Block number -> (fields, name); several names for one block, or several
    // block counts, mean files of more than one extraction.
    std::map<std::int32_t, std::vector<std::pair<NameFields, std::string>>> found;
    std::vector<std::int32_t> counts;
    // Given `ec`, a failed open or step throws nothing and just ends the loop, so `ec` is tested
    // afterwards to tell an error from the end of the listing.
    fs::directory_iterator it(set.dir, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::string name = textOf(it->path().filename());
        NameFields f;
        if (!parseWorkName(name, vexPrefix, f)) continue;
        found[f.block].emplace_back(f, name);
        if (std::find(counts.begin(), counts.end(), f.count) == counts.end()) counts.push_back(f.count);
    }
    if (ec) return fail(run, dirText, "cannot be listed");

    const std::string again = "; remove the directory and run vorn e " + run.shFileName + " again";
    if (counts.size() > 1) return fail(run, dirText, "VEX files of more than one extraction" + again);
    set.blockCount = counts.empty() ? 0 : counts.front();
    for (auto& [j, names] : found) {
        if (names.size() > 1) {
            return fail(run, dirText,
                        "block " + std::to_string(j) + " has " + std::to_string(names.size()) + " VEX files" + again);
        }
    }
    // This loop proves that blocks 0 to blockCount - 1 are present, and the size test after it
    // that there are no others: with a count of 2, blocks 0, 1 and 5 pass the loop but fail on
    // size. Indexing set.blocks by j depends on both. The loop ends at the first gap, so a huge
    // count in a name costs little.
    for (std::int32_t j = 0; j < set.blockCount; ++j) {
        if (!found.count(j)) return fail(run, dirText, "the VEX file of block " + std::to_string(j) + " is missing" + again);
    }
    if (found.size() != static_cast<std::size_t>(set.blockCount))
        return fail(run, dirText, "VEX files of more than one extraction" + again);

    set.blocks.resize(found.size());
    for (auto& [j, names] : found) {
        MeshBlock& b = set.blocks[static_cast<std::size_t>(j)];
        const auto& [f, name] = names.front();
        b.number = j;
        b.vertexCount = f.vertices;
        b.start = f.start;
        b.vexName = name;
        // Only the first three letters differ between the files of a block: VEX_a_2_0_8_0_.TXT
        // leads to EDG_a_2_0_8_0_.TXT and FAC_a_2_0_8_0_.TXT.
        std::string rest = name.substr(3);
        b.edgName = "EDG" + rest;
        b.facName = "FAC" + rest;
        std::vector<std::vector<std::int64_t>> pairs;
        if (!readVertices(run, set, b) || !readLists(run, set, b.edgName, true, pairs) ||
            !readLists(run, set, b.facName, false, b.faces))
            return false;
        b.edges.reserve(pairs.size());
        // readLists was called with `pairs` set and accepts only lines of two numbers, so p[0] and
        // p[1] exist.
        for (const auto& p : pairs) b.edges.push_back({p[0], p[1]});
    }
    return true;
}
