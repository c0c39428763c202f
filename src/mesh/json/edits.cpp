/*
 * Turns the text of an edits document into an Edits value in one forward pass, with no tree of
 * values held in between. parseEdits makes one Reader, whose position p and error text all the
 * readers here share, and passes it down through readShape and readBlock to the vertex readers.
 * Objects and arrays both go through Reader::sequence, and a lambda for each object picks a reader
 * by key. A reader that succeeds leaves p just past its value; one that fails returns false, which
 * the callers hand straight up. Keys may come in any order, so what is missing or disagrees is
 * tested once an object has closed.
 */
#include "mesh/json/edits.h"

#include <charconv>
#include <cstdint>

#include "workfile/utf8.h"

namespace vorn {

namespace {

// A plain comparison depends on no locale and is defined for negative char values too, which bytes
// from 0x80 up can be.
bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string quoted(std::string_view key) {
    std::string s(1, '"');
    s += key;
    s += '"';
    return s;
}

// A cursor over text that it does not own: the text and the error string must outlive it. p never
// passes text.size(), and the subtractions text.size() - p below rely on that to not wrap around.
struct Reader {
    std::string_view text;
    std::size_t p = 0;
    std::string& error;

    // Returns false in every case, so a reader can write return fail(...). The place reported is
    // wherever p stands at the call, which is why many callers first set p back to the start of
    // the faulty value.
    bool fail(std::string_view what) {
        if (!error.empty()) return false;  // the first fault is the one reported
        std::int64_t line = 1, column = 1;
        for (std::size_t i = 0; i < p && i < text.size(); ++i) {
            if (text[i] == '\n') {
                ++line;
                column = 1;
            } else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
                ++column;  // columns count characters, not the bytes of one
            }
        }
        error = "line " + std::to_string(line) + " column " + std::to_string(column) + ": " + std::string(what);
        return false;
    }
    void space() {
        while (p < text.size() && (text[p] == ' ' || text[p] == '\t' || text[p] == '\n' || text[p] == '\r')) ++p;
    }
    // The next character after space, or '\0' at the end.
    char peek() {
        // This moves p for good, so after a peek p is at the character returned. A zero byte in
        // the text gives '\0' as well; where the end matters, p must be compared with text.size().
        space();
        return p < text.size() ? text[p] : '\0';
    }
    // Skips space even when it then returns false; p passes c only on a match.
    bool take(char c) {
        if (peek() != c) return false;
        ++p;
        return true;
    }
    bool expect(char c, std::string_view what) { return take(c) || fail(what); }

    // Expects a code point up to 0x10FFFF that is no surrogate, as codePoint delivers. The shifts
    // bind tighter than & and |, so 0xE0 | cp >> 12 needs no parentheses. U+20AC takes the
    // three-byte branch: 0x20AC >> 12 is 2, giving E2, and the two lower groups of six bits give
    // 82 and AC.
    static void putUtf8(std::string& out, std::uint32_t cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | cp >> 6);
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | cp >> 12);
            out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | cp >> 18);
            out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    bool hex4(std::uint32_t& v) {
        if (text.size() - p < 4) return fail("\\u needs four hex digits");
        v = 0;
        for (int i = 0; i < 4; ++i) {
            char c = text[p++];
            std::uint32_t d;
            if (isDigit(c)) d = static_cast<std::uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f') d = static_cast<std::uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') d = static_cast<std::uint32_t>(c - 'A' + 10);
            else return fail("\\u needs four hex digits");
            // Each digit moves the earlier ones up four bits: "00e9" goes 0, 0, 0xE, 0xE9.
            v = v << 4 | d;
        }
        return true;
    }
    // A well-formed UTF-8 sequence at p, copied to out.
    bool utf8(std::string& out) {
        std::size_t n = utf8Length(text, p);
        if (n == 0) return fail("a string holds bytes that are not UTF-8");
        out.append(text.substr(p, n));
        p += n;
        return true;
    }
    // The code point of a \u escape, its "\u" taken; of a surrogate pair,
    // the one it stands for.
    bool codePoint(std::uint32_t& cp) {
        if (!hex4(cp)) return false;
        // Low surrogates are refused first, so past the next test only a high one is left, and it
        // must be followed by its partner.
        if (cp >= 0xDC00 && cp <= 0xDFFF) return fail("a lone low surrogate in a string");
        if (cp < 0xD800 || cp > 0xDBFF) return true;
        std::uint32_t low = 0;
        if (text.size() - p < 2 || text[p] != '\\' || text[p + 1] != 'u')
            return fail("a high surrogate without its low surrogate");
        p += 2;
        if (!hex4(low)) return false;
        if (low < 0xDC00 || low > 0xDFFF) return fail("a high surrogate without its low surrogate");
        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        return true;
    }
    // The escape after a backslash, what it stands for put in out.
    bool escape(std::string& out) {
        // The one-letter escapes, and the characters they stand for.
        constexpr std::array<char, 8> kLetters{'"', '\\', '/', 'b', 'f', 'n', 'r', 't'};
        constexpr std::array<char, 8> kMeant{'"', '\\', '/', '\b', '\f', '\n', '\r', '\t'};
        if (p >= text.size()) return fail("a string without its closing quote");
        const char e = text[p++];
        for (std::size_t k = 0; k < kLetters.size(); ++k) {
            if (e != kLetters[k]) continue;
            out += kMeant[k];
            return true;
        }
        if (e != 'u') return fail("an unknown escape in a string");
        std::uint32_t cp = 0;
        if (!codePoint(cp)) return false;
        putUtf8(out, cp);
        return true;
    }
    // After the opening quote the characters are read at p directly and not through peek, which
    // would skip spaces that belong to the string.
    bool string(std::string& out) {
        out.clear();
        if (!expect('"', "expected a string")) return false;
        for (;;) {
            // Tested before each character and before the closing quote, on the decoded size:
            // exactly 4096 bytes pass, and a longer string is refused after one character too
            // many, not after all of it is held.
            if (out.size() > kEditsMaxString) return fail("a string longer than 4096 bytes");
            if (p >= text.size()) return fail("a string without its closing quote");
            auto c = static_cast<unsigned char>(text[p]);
            if (c == '"') {
                ++p;
                return true;
            }
            if (c < 0x20) return fail("a control character in a string (write it as \\u00XX)");
            if (c >= 0x80) {
                if (!utf8(out)) return false;
            } else if (c == '\\') {
                ++p;
                if (!escape(out)) return false;
            } else {
                out += static_cast<char>(c);
                ++p;
            }
        }
    }
    // A JSON number that is a whole number: -?(0|[1-9][0-9]*), no fraction or
    // exponent, and within 64 bits.
    bool integer(std::int64_t& v) {
        // Skipping space first makes from the start of the number itself, the place each fault
        // below goes back to. Only the number is read: in 12x the x is left for the caller, which
        // finds no comma or bracket there.
        space();
        std::size_t from = p;
        if (p < text.size() && text[p] == '-') ++p;
        std::size_t digits = p;
        while (p < text.size() && isDigit(text[p])) ++p;
        if (p == digits) {
            p = from;
            return fail("expected a whole number");
        }
        // digits is past any minus sign, so -01 is refused like 01, while 0 and -0 pass with one
        // digit.
        if (text[digits] == '0' && p - digits > 1) {
            p = from;
            return fail("a number with a leading zero");
        }
        if (p < text.size() && (text[p] == '.' || text[p] == 'e' || text[p] == 'E')) {
            p = from;
            return fail("not a whole number (write it without a fraction or an exponent)");
        }
        // The range begins at from, so the minus sign is included and the lowest 64-bit value
        // still fits. Overflow comes back as an error code and not as a wrapped value.
        auto res = std::from_chars(text.data() + from, text.data() + p, v);
        if (res.ec != std::errc() || res.ptr != text.data() + p) {
            p = from;
            return fail("a number too large");
        }
        return true;
    }
    bool boolean(bool& v) {
        space();
        if (text.substr(p, 4) == "true") {
            p += 4;
            v = true;
        } else if (text.substr(p, 5) == "false") {
            p += 5;
            v = false;
        } else {
            return fail("expected true or false");
        }
        return true;
    }
    // The members of an object: key(name) reads the value of each and
    // returns false on a fault; a key it does not know is refused by it.
    // A JSON string of base64 digits with padding, of whole 32-bit
    // little-endian numbers; no other character, not even an escape.
    bool packed(std::vector<std::uint32_t>& out) {
        static constexpr std::array<std::uint8_t, 256> kValue = [] {
            constexpr std::string_view digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
            std::array<std::uint8_t, 256> value{};
            // Digits have values 0 to 63, so 64 marks everything else with a bit no digit uses.
            // The table covers all 256 byte values, so any byte can index it.
            value.fill(64);
            for (std::size_t i = 0; i < digits.size(); ++i) value[static_cast<unsigned char>(digits[i])] = static_cast<std::uint8_t>(i);
            return value;
        }();
        space();
        const std::size_t from = p;
        if (!expect('"', "expected a string")) return false;
        // No escapes are allowed here, so the next quote must be the closing one; a backslash
        // before it fails as a non-digit.
        const std::size_t end = text.find('"', p);
        if (end == std::string_view::npos) return fail("a string without its closing quote");
        const std::string_view digits = text.substr(p, end - p);
        auto bad = [&] {
            p = from;
            return fail("not base64 of 32-bit numbers");
        };
        const std::size_t pad = digits.ends_with("==") ? 2 : digits.ends_with('=') ? 1 : 0;
        // Four digits give three bytes, less the padding, and the bytes must make whole numbers.
        // One number is 8 digits with "==": 6 - 2 = 4 bytes. Two are 12 digits with one '=': 9 - 1
        // = 8. Three are 16 digits unpadded. An empty string passes and gives no numbers.
        if (digits.size() % 4 != 0 || (digits.size() / 4 * 3 - pad) % 4 != 0) return bad();
        const std::size_t whole = digits.size() / 4 - (pad ? 1 : 0);  // groups of four digits without padding
        std::vector<std::uint8_t> bytes(digits.size() / 4 * 3);
        const auto* d = reinterpret_cast<const unsigned char*>(digits.data());
        std::uint8_t* b = bytes.data();
        std::uint32_t seen = 0;  // bit 6 set once any digit is none
        for (std::size_t g = 0; g < whole; ++g, d += 4, b += 3) {
            const std::uint32_t v0 = kValue[d[0]], v1 = kValue[d[1]], v2 = kValue[d[2]], v3 = kValue[d[3]];
            // Collecting the marks and testing them once after the loops keeps a branch out of the
            // work on each group. Bytes made from a non-digit are wrong, but are dropped before
            // they reach out.
            seen |= v0 | v1 | v2 | v3;
            const std::uint32_t w = v0 << 18 | v1 << 12 | v2 << 6 | v3;
            b[0] = static_cast<std::uint8_t>(w >> 16);
            b[1] = static_cast<std::uint8_t>(w >> 8);
            b[2] = static_cast<std::uint8_t>(w);
        }
        if (pad) {
            // The last group is decoded apart because its '=' signs would count as non-digits in
            // the loop above. With two of them only b[0] is data; b[1] still fits in bytes, and
            // the size given to out leaves it unused.
            const std::uint32_t v0 = kValue[d[0]], v1 = kValue[d[1]], v2 = pad == 2 ? 0 : kValue[d[2]];
            seen |= v0 | v1 | v2;
            const std::uint32_t w = v0 << 18 | v1 << 12 | v2 << 6;
            b[0] = static_cast<std::uint8_t>(w >> 16);
            b[1] = static_cast<std::uint8_t>(w >> 8);
        }
        if (seen & 64) return bad();
        out.resize((digits.size() / 4 * 3 - pad) / 4);
        for (std::size_t k = 0; k < out.size(); ++k) {
            const std::uint8_t* n = bytes.data() + 4 * k;
            // Putting the number together by shifts gives the same result on a host of any byte
            // order: 01 02 00 00 becomes 0x0201 = 513.
            out[k] = std::uint32_t{n[0]} | std::uint32_t{n[1]} << 8 | std::uint32_t{n[2]} << 16 | std::uint32_t{n[3]} << 24;
        }
        p = end + 1;
        return true;
    }
    template <typename Member>
    bool object(Member member) {
        return sequence('{', '}', "expected an object", "expected ',' or '}'", [&] {
            std::string key;
            // Space is skipped before the position is kept, so a fault about the key points at its
            // opening quote and not at the blanks or the line before it.
            std::size_t at = (space(), p);
            return string(key) && expect(':', "expected ':' after a key") && member(key, at);
        });
    }
    template <typename Item>
    bool array(Item item) {
        return sequence('[', ']', "expected an array", "expected ',' or ']'", item);
    }
    // An object's members or an array's items, each read by one(), between
    // `open` and `close` and separated by commas.
    template <typename One>
    bool sequence(char open, char close, std::string_view notOpened, std::string_view notGoingOn, One one) {
        if (!expect(open, notOpened)) return false;
        if (take(close)) return true;
        for (;;) {
            // After a comma another element must follow, so [1,] fails here in one(), which finds
            // the bracket where a value should be.
            if (!one()) return false;
            if (take(close)) return true;
            if (!expect(',', notGoingOn)) return false;
        }
    }
    // Marks the key at `at` as seen; a second time is a fault.
    bool once(bool& seen, std::size_t at, std::string_view key) {
        // The assignment is also the result: it sets the flag and returns true, so callers can
        // chain the reading of the value after it with &&.
        if (!seen) return seen = true;
        p = at;
        return fail(quoted(key) + " given twice");
    }
    bool unknown(std::size_t at, std::string_view key) {
        p = at;
        std::string shown;
        // A decoded key can hold control characters from escapes; replacing them keeps the message
        // on one line, a key written "a\nb" being shown as a?b.
        for (char c : key) shown += static_cast<unsigned char>(c) < 0x20 ? '?' : c;
        return fail("unknown key " + quoted(shown));
    }
    bool missing(std::string_view key, std::string_view where) {
        return fail(quoted(key) + " missing in " + std::string(where));
    }
};

// One coordinate: a whole number of 32 bits, else refused where it starts.
bool readCoordinate(Reader& r, std::int32_t& v) {
    std::int64_t c = 0;
    std::size_t at = (r.space(), r.p);
    if (!r.integer(c)) return false;
    if (c < INT32_MIN || c > INT32_MAX) {
        r.p = at;
        return r.fail("a number too large");
    }
    v = static_cast<std::int32_t>(c);
    return true;
}

// Coordinates beyond 32 bits are refused here; the caller checks the range
// a vertex can hold.
bool readVertex(Reader& r, std::array<std::int32_t, 3>& v) {
    std::size_t i = 0;
    bool ok = r.array([&] {
        // Tested before v[i++], so a fourth number is refused and not written past the array.
        // Fewer than three, the empty list included, are caught after the loop.
        if (i == 3) return r.fail("a vertex has three coordinates [x,y,z]");
        return readCoordinate(r, v[i++]);
    });
    return ok && (i == 3 || r.fail("a vertex has three coordinates [x,y,z]"));
}

// "coordinates": x, y, z of every vertex one after another, whole numbers.
bool readCoordinates(Reader& r, EditBlock& b) {
    std::array<std::int32_t, 3> v{};
    std::size_t i = 0;
    bool ok = r.array([&] {
        if (!readCoordinate(r, v[i++])) return false;
        // i counts the coordinates of the vertex under way and goes back to 0 when it is complete,
        // so it is always a valid index into v. Seven numbers give two vertices and leave i at 1,
        // which is refused below.
        if (i == 3) {
            b.vertices.push_back(v);
            i = 0;
        }
        return true;
    });
    return ok && (i == 0 || r.fail("\"coordinates\" holds three numbers a vertex"));
}

// Fills b as the keys come; the flags record which were seen. Vertices end up in b.floats when
// packed and otherwise in b.vertices, whichever of the two keys gave them, and b.given() counts
// them in either form.
bool readBlock(Reader& r, EditBlock& b) {
    bool block = false, vex = false, print = false, vertices = false, coordinates = false;
    bool ok = r.object([&](const std::string& key, std::size_t at) {
        if (key == "block") return r.once(block, at, key) && r.integer(b.block);
        if (key == "vex") return r.once(vex, at, key) && r.string(b.vex);
        if (key == "fingerprint") return r.once(print, at, key) && r.string(b.fingerprint);
        // Tested in both directions, since either key may come first. The same key twice is not
        // caught here but by once.
        if ((key == "vertices" && coordinates) || (key == "coordinates" && vertices)) {
            r.p = at;
            return r.fail("\"vertices\" and \"coordinates\" both given");
        }
        if (key == "vertices") {
            if (!r.once(vertices, at, key)) return false;
            // The first character decides the form: a quote means base64, anything else must be an
            // array. peek has skipped the space, so r.p is at the quote and can be kept as the
            // place of a fault.
            if (r.peek() == '"') {
                b.packed = true;
                std::size_t from = r.p;
                if (!r.packed(b.floats)) return false;
                if (b.floats.size() % 3 == 0) return true;
                r.p = from;
                return r.fail("\"vertices\" holds three numbers a vertex");
            }
            return r.array([&] {
                std::array<std::int32_t, 3> v{};
                if (!readVertex(r, v)) return false;
                b.vertices.push_back(v);
                return true;
            });
        }
        if (key == "coordinates") {
            return r.once(coordinates, at, key) && readCoordinates(r, b);
        }
        // b.hasLines doubles as the seen flag, and so tells a "lines" given empty from none at
        // all.
        if (key == "lines") return r.once(b.hasLines, at, key) && r.packed(b.lines);
        return r.unknown(at, key);
    });
    if (!ok) return false;
    if (!block) return r.missing("block", "a block");
    if (!vex) return r.missing("vex", "a block");
    if (!print) return r.missing("fingerprint", "a block");
    if (!vertices && !coordinates) return r.missing("vertices", "a block");
    // Compared only now because "lines" may stand before the vertices, when their number is not
    // yet known.
    if (b.hasLines && b.lines.size() != b.given()) return r.fail("\"lines\" holds one number a vertex");
    return true;
}

bool readShape(Reader& r, Edits& e) {
    bool print = false, name = false;
    bool ok = r.object([&](const std::string& key, std::size_t at) {
        if (key == "fingerprint") return r.once(print, at, key) && r.string(e.shapeFingerprint);
        if (key == "name") {
            // Makes the optional hold a string, so the caller can tell a name that was given from
            // one left out; only the fingerprint is required in "shape".
            e.shapeName.emplace();
            return r.once(name, at, key) && r.string(*e.shapeName);
        }
        return r.unknown(at, key);
    });
    return ok && (print || r.missing("fingerprint", "\"shape\""));
}

} // namespace

// Starts from a cleared error, since fail keeps whatever text is already there, and from empty
// edits. After a false return edits may hold the part read before the fault and must not be used.
bool parseEdits(std::string_view text, Edits& edits, std::string& error) {
    error.clear();
    edits = Edits{};
    Reader r{text, 0, error};
    if (text.size() > kEditsMaxBytes) return r.fail("more than 256 MiB of edits");
    if (text.starts_with("\xEF\xBB\xBF")) r.p = 3;  // a byte order mark an editor may write
    bool version = false, shape = false, write = false, blocks = false;
    bool ok = r.object([&](const std::string& key, std::size_t at) {
        if (key == "vorn_mesh_json") return r.once(version, at, key) && r.integer(edits.version);
        if (key == "shape") return r.once(shape, at, key) && readShape(r, edits);
        if (key == "write_shape") return r.once(write, at, key) && r.boolean(edits.writeShape);
        if (key == "blocks") {
            if (!r.once(blocks, at, key)) return false;
            return r.array([&] {
                // The block is added first and filled in place, with no copy. The reference stays
                // valid because nothing else is added to edits.blocks while readBlock runs.
                edits.blocks.emplace_back();
                return readBlock(r, edits.blocks.back());
            });
        }
        return r.unknown(at, key);
    });
    if (!ok) return false;
    // peek also skips the blanks after the closing brace. Its '\0' can mean a zero byte in the
    // text as well as the end, so the position is tested too.
    if (r.peek() != '\0' || r.p < text.size()) return r.fail("text after the document");
    if (!version) return r.missing("vorn_mesh_json", "the document");
    if (!shape) return r.missing("shape", "the document");
    if (!write) return r.missing("write_shape", "the document");
    if (!blocks) return r.missing("blocks", "the document");
    return true;
}

} // namespace vorn
