// Fuzz harness: the edits reader of vorn-mesh apply, and the JSON strings of
// vorn-mesh json read back by it.
//
// Input: the first byte chooses the case, the rest is its text.
// - even: the text is an edits document. Checked: a refusal is one message
//   "line L column C: what" with L and C inside the text; a document that is
//   read, written again in its plain form, reads back the same.
// - odd: the text is a name. Checked: the JSON string vorn-mesh json writes
//   for it holds no control byte and reads back as its read form, inside a
//   document the reader takes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.h"
#include "mesh/json/edits.h"
#include "mesh/json/json.h"

using namespace vorn;

namespace {

void appendNumber(std::string& s, std::int64_t v) { s += std::to_string(v); }

// The document in plain form: keys in one order, no space.
std::string plain(const Edits& e) {
    std::string s = "{\"vorn_mesh_json\":";
    appendNumber(s, e.version);
    s += ",\"shape\":{\"fingerprint\":";
    appendJsonText(s, e.shapeFingerprint);
    if (e.shapeName) {
        s += ",\"name\":";
        appendJsonText(s, *e.shapeName);
    }
    s += e.writeShape ? "},\"write_shape\":true,\"blocks\":[" : "},\"write_shape\":false,\"blocks\":[";
    for (std::size_t i = 0; i < e.blocks.size(); ++i) {
        const EditBlock& b = e.blocks[i];
        s += i ? ",{\"block\":" : "{\"block\":";
        appendNumber(s, b.block);
        s += ",\"vex\":";
        appendJsonText(s, b.vex);
        s += ",\"fingerprint\":";
        appendJsonText(s, b.fingerprint);
        s += ",\"vertices\":[";
        for (std::size_t k = 0; k < b.vertices.size(); ++k) {
            s += k ? ",[" : "[";
            for (std::size_t c = 0; c < 3; ++c) {
                if (c) s += ',';
                appendNumber(s, b.vertices[k][c]);
            }
            s += ']';
        }
        s += "]}";
    }
    return s + "]}";
}

bool sameEdits(const Edits& a, const Edits& b) {
    if (a.version != b.version || a.shapeFingerprint != b.shapeFingerprint || a.shapeName != b.shapeName ||
        a.writeShape != b.writeShape || a.blocks.size() != b.blocks.size())
        return false;
    for (std::size_t i = 0; i < a.blocks.size(); ++i) {
        const EditBlock &x = a.blocks[i], &y = b.blocks[i];
        if (x.block != y.block || x.vex != y.vex || x.fingerprint != y.fingerprint || x.vertices != y.vertices)
            return false;
    }
    return true;
}

// "line L column C: what", L and C positive and no further than the text goes.
bool wellFormedError(std::string_view error, std::string_view text) {
    if (!error.starts_with("line ")) return false;
    std::size_t at = 5;
    auto number = [&](std::int64_t& v) {
        std::size_t from = at;
        v = 0;
        while (at < error.size() && error[at] >= '0' && error[at] <= '9' && at - from < 12) v = v * 10 + (error[at++] - '0');
        return at > from && v > 0;
    };
    std::int64_t line = 0, column = 0;
    if (!number(line) || error.substr(at, 8) != " column ") return false;
    at += 8;
    if (!number(column) || error.substr(at, 2) != ": " || error.size() == at + 2) return false;
    std::int64_t lines = 1;
    for (char c : text) lines += c == '\n';
    return line <= lines && static_cast<std::uint64_t>(column) <= text.size() + 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    if ((data[0] & 1) == 0) {
        Edits edits;
        std::string error;
        if (!parseEdits(text, edits, error)) {
            FUZZ_CHECK(wellFormedError(error, text));
            return 0;
        }
        FUZZ_CHECK(error.empty());
        std::string again = plain(edits);
        Edits reread;
        FUZZ_CHECK(parseEdits(again, reread, error));
        FUZZ_CHECK(sameEdits(edits, reread));
        FUZZ_CHECK(plain(reread) == again);
        return 0;
    }
    std::string json;
    appendJsonText(json, text);
    for (char c : json) FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20);
    std::string doc = "{\"vorn_mesh_json\":2,\"shape\":{\"fingerprint\":" + json + "},\"write_shape\":false,\"blocks\":[]}";
    Edits edits;
    std::string error;
    // The reader's limit on a string's length holds for names too.
    bool read = parseEdits(doc, edits, error);
    std::string form = jsonReadForm(text);
    FUZZ_CHECK(read == (form.size() <= kEditsMaxString));
    if (read) FUZZ_CHECK(edits.shapeFingerprint == form);
    return 0;
}
