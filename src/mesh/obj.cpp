/*
 * Turns vertex blocks into OBJ text and picks the objects and vertices out of OBJ text again. The
 * two directions meet in the object name: objText writes "block_" and the block's number, and
 * objectBlock recovers that number from a name readObj has stored. Reading goes line by line, with
 * nextToken eating each line from the front and parseReal judging each coordinate. Polygons are
 * only written, as readObj acts on no keyword but o and v.
 */
#include "mesh/obj.h"

#include <charconv>
#include <cmath>
#include <system_error>

#include "driver/fileio.h"

namespace {

void appendNum(std::string& s, std::int64_t v) {
    // The longest 64-bit value takes 20 characters with its sign, so the conversion cannot run out
    // of room and its error code needs no check.
    char tmp[24];
    auto res = std::to_chars(tmp, tmp + sizeof tmp, v);
    s.append(tmp, static_cast<std::size_t>(res.ptr - tmp));
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

// The next blank-separated token of `line`, removed from it.
std::string_view nextToken(std::string_view& line) {
    std::size_t i = 0;
    while (i < line.size() && isBlank(line[i])) ++i;
    std::size_t j = i;
    while (j < line.size() && !isBlank(line[j])) ++j;
    std::string_view token = line.substr(i, j - i);
    // The blank after the token stays in `line` for the next call to skip; at the line's end the
    // token comes back empty.
    line.remove_prefix(j);
    return token;
}

bool parseReal(std::string_view token, double& value) {
    // from_chars takes no leading plus, so it is dropped here; the second test keeps "+-5" from
    // passing as -5.
    if (token.starts_with('+')) {
        token.remove_prefix(1);
        if (token.starts_with('-')) return false;
    }
    if (token.empty()) return false;
    auto res = std::from_chars(token.data(), token.data() + token.size(), value);
    // The whole token must be used up, so "1.5x" fails, and "inf" and "nan", which from_chars
    // accepts, fail as not finite.
    return res.ec == std::errc() && res.ptr == token.data() + token.size() && std::isfinite(value);
}

} // namespace

std::string objText(const WorkSet& set, std::string_view shapeName, std::vector<std::int64_t>& leftOut) {
    // The name stays on its comment line: a control character (a line end
    // in a name, say) is written as \xHH.
    std::string text = "# vorn-mesh: the vertex blocks of ";
    for (char c : shapeName) {
        // Unsigned, so that bytes from 0x80 up, as in UTF-8 names, do not compare as negative and
        // are copied as they are; a line feed becomes \x0a.
        auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u != 0x7F) {
            text += c;
            continue;
        }
        text += "\\x";
        text += "0123456789abcdef"[u >> 4];
        text += "0123456789abcdef"[u & 15];
    }
    text += kLineEnd;
    leftOut.assign(set.blocks.size(), 0);
    std::int64_t base = 1;  // OBJ numbers vertices over the whole file, from 1
    for (const MeshBlock& b : set.blocks) {
        text += "o block_";
        appendNum(text, b.number);
        text += kLineEnd;
        for (const auto& v : b.vertices) {
            text += 'v';
            for (std::int32_t c : v) {
                text += ' ';
                appendNum(text, c);
            }
            text += kLineEnd;
        }
        for (const auto& face : b.faces) {
            bool inside = true;
            for (std::int64_t i : face) inside = inside && inBlock(i, b.vertices.size());
            if (!inside) {
                ++leftOut[static_cast<std::size_t>(b.number)];
                continue;
            }
            text += face.size() == 1 ? 'p' : face.size() == 2 ? 'l' : 'f';
            for (std::int64_t i : face) {
                text += ' ';
                appendNum(text, base + i);
            }
            text += kLineEnd;
        }
        // Faces count from 0 within their block: after a first block of 8 vertices base is 9, so
        // vertex 0 of the second is written as 9.
        base += static_cast<std::int64_t>(b.vertices.size());
    }
    return text;
}

std::int64_t objectBlock(std::string_view name) {
    constexpr std::string_view prefix = "block_";
    if (!name.starts_with(prefix)) return -1;
    name.remove_prefix(prefix.size());
    std::size_t digits = 0;
    while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9') ++digits;
    // "block_3" and "block_3_Mesh" give 3, "block_3x" gives -1; a number too large for 64 bits
    // ends as -1 below.
    if (digits == 0 || (digits < name.size() && name[digits] != '_')) return -1;
    std::int64_t j = -1;
    auto res = std::from_chars(name.data(), name.data() + digits, j);
    return res.ec == std::errc() ? j : -1;
}

bool readObj(Run& run, std::string_view path, std::string_view text, std::vector<ObjObject>& objects) {
    // The unnamed first object makes objects.back() valid for a v line that comes before any o
    // line.
    objects.assign(1, ObjObject{});
    bool ok = true;
    forEachLine(text, [&](std::string_view line, std::int64_t number) {
        std::string_view rest = line;
        std::string_view keyword = nextToken(rest);
        if (keyword == "o") {
            ObjObject object;
            std::string_view name = rest;
            while (!name.empty() && isBlank(name.front())) name.remove_prefix(1);
            while (!name.empty() && isBlank(name.back())) name.remove_suffix(1);
            object.name = std::string(name);
            object.named = true;
            object.line = number;
            objects.push_back(std::move(object));
        } else if (keyword == "v") {
            ObjVertex v;
            v.line = number;
            for (std::size_t i = 0; i < 3 && ok; ++i) {
                v.text[i] = nextToken(rest);
                if (!parseReal(v.text[i], v.value[i])) {
                    run.out.put(path);
                    run.out.put(" line ");
                    run.out.num(number);
                    run.out.put(": a v line needs three numbers x y z\n");
                    ok = false;
                }
            }
            if (!ok) return false;
            objects.back().vertices.push_back(v);
        }
        return true;
    });
    return ok;
}
