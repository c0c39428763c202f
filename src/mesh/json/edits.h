// The edits document that `vorn-mesh apply` takes, read by a strict JSON
// reader of its own: exactly the keys below, each once, whole numbers only.
// It never recurses (the nesting is the schema's, four levels), and every
// number, string and the text itself is checked against a limit before it is
// held, so any input, however large or malformed, fails with one message.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

// The largest edits text taken, in bytes, and the longest string in it.
inline constexpr std::size_t kEditsMaxBytes = std::size_t{256} << 20;
inline constexpr std::size_t kEditsMaxString = 4096;

struct EditBlock {
    std::int64_t block = 0;
    std::string vex;          // the VEX file's name, as the reader decoded it
    std::string fingerprint;  // as given, compared as text
    std::vector<std::array<std::int32_t, 3>> vertices;
    // "vertices" as a base64 string: x, y, z of each vertex as the bits of
    // little-endian 32-bit floats, not yet rounded or checked (packed true).
    bool packed = false;
    std::vector<std::uint32_t> floats;
    // "lines": the VEX line (from 1) of each vertex given, in their order;
    // empty when the vertices come in VEX order. Checked by the caller.
    std::vector<std::uint32_t> lines;
    bool hasLines = false;

    std::size_t given() const { return packed ? floats.size() / 3 : vertices.size(); }
};

struct Edits {
    std::int64_t version = 0;
    std::string shapeFingerprint;
    std::optional<std::string> shapeName;  // "name" in "shape", when given
    bool writeShape = false;
    std::vector<EditBlock> blocks;
};

// Reads `text` into `edits`; false with `error` set ("line L column C: what")
// when it is not such a document. Counts, ranges and the version are the
// caller's to check.
bool parseEdits(std::string_view text, Edits& edits, std::string& error);

} // namespace vorn
