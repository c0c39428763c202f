// Fuzz harness: a work directory of up to four entries, arbitrary names and
// arbitrary file contents, applied to an arbitrary shape image in memory
// through the rebuild's own path (applyEntries, as build() calls it).
//
// Input: two bytes (low first) giving the image length L, then L image bytes
// (fewer when the input ends); then entries, each a name up to '\n', two
// bytes (low first) giving its file's length C, and C bytes of contents.
//
// Checked on every input: bytes change only inside the six-byte vertex slots
// of blocks that names state and that the loaded image holds at that place;
// a stop prints its error; every message is a whole line; on success every
// simple line "x,y,z" of a stated file lands in its vertex, byte by byte,
// wherever it changes a byte (overlapping files merge).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"
#include "core/run.h"
#include "rebuild/apply.h"

using namespace vorn;

namespace {

struct Target {
    std::int64_t n = 0, start = 0;
};

bool allDigits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

std::int64_t value(std::string_view digits) {
    std::int64_t v = 0;
    for (char c : digits) {
        v = v * 10 + (c - '0');
        if (v > (std::int64_t{1} << 40)) return std::int64_t{1} << 40;
    }
    return v;
}

// The block a name states: VEX_s.sh_<a>_<b>_<n>_<start>_.TXT, the numbers
// counted from the end; present only when the loaded image holds its header
// and its vertices.
std::optional<Target> statedBlock(std::string_view name, const std::vector<std::uint8_t>& loaded) {
    if (name.size() < 9 || name.substr(0, 4) != "VEX_" || name.substr(name.size() - 5) != "_.TXT") return std::nullopt;
    std::string_view rest = name.substr(4, name.size() - 9);
    std::string_view field[4];
    for (std::string_view& f : field) {
        std::size_t cut = rest.rfind('_');
        if (cut == std::string_view::npos) return std::nullopt;
        f = rest.substr(cut + 1);
        if (!allDigits(f)) return std::nullopt;
        rest = rest.substr(0, cut);
    }
    if (rest != "s.sh") return std::nullopt;  // made for another shape file
    Target t{value(field[1]), value(field[0])};
    auto size = static_cast<std::int64_t>(loaded.size());
    if (t.n > 0xFFFF || t.start < 7 || t.start > size || size - t.start < 6 * t.n) return std::nullopt;
    const std::uint8_t* h = loaded.data() + (t.start - 7);
    if ((h[0] != 0x00 && h[0] != 0x1E) || h[1] != 0x82 || h[2] != 0x00 || h[3] != (t.n & 0xFF) || h[4] != (t.n >> 8))
        return std::nullopt;
    return t;
}

// A line of three plain numbers "x,y,z" within 16 bits: its six bytes.
std::optional<std::vector<std::uint8_t>> plainLine(std::string_view line) {
    std::vector<std::uint8_t> bytes;
    std::size_t at = 0;
    for (int f = 0; f < 3; ++f) {
        if (f) {
            if (at >= line.size() || line[at] != ',') return std::nullopt;
            ++at;
        }
        bool minus = at < line.size() && line[at] == '-';
        if (minus) ++at;
        std::size_t from = at;
        while (at < line.size() && line[at] >= '0' && line[at] <= '9' && at - from < 6) ++at;
        if (at == from) return std::nullopt;
        std::int64_t v = value(line.substr(from, at - from));
        if (minus) v = -v;
        if (v < -32768 || v > 32767) return std::nullopt;
        auto bits = static_cast<std::uint16_t>(v);
        bytes.push_back(static_cast<std::uint8_t>(bits & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(bits >> 8));
    }
    if (at != line.size()) return std::nullopt;
    return bytes;
}

struct File {
    std::string name;
    std::string contents;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    std::size_t imageLength = data[0] + 256u * data[1];
    std::string_view rest(reinterpret_cast<const char*>(data) + 2, size - 2);
    if (imageLength > rest.size()) imageLength = rest.size();
    std::vector<std::uint8_t> loaded(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(imageLength));
    rest.remove_prefix(imageLength);
    std::vector<File> files;
    while (!rest.empty() && files.size() < 4) {
        std::size_t cut = rest.find('\n');
        if (cut == std::string_view::npos) break;
        File f{std::string(rest.substr(0, cut)), {}};
        rest.remove_prefix(cut + 1);
        std::size_t length = rest.size() >= 2 ? static_cast<std::uint8_t>(rest[0]) + 256u * static_cast<std::uint8_t>(rest[1]) : 0;
        rest.remove_prefix(rest.size() >= 2 ? 2 : rest.size());
        if (length > rest.size()) length = rest.size();
        f.contents = std::string(rest.substr(0, length));
        rest.remove_prefix(length);
        files.push_back(std::move(f));
    }
    std::vector<std::string> names;
    for (const File& f : files) names.push_back(f.name);
    std::sort(names.begin(), names.end());

    Run run;
    run.shFileName = "s.sh";
    run.shbuf = loaded;
    run.size = static_cast<std::int32_t>(loaded.size());
    Rebuild rb;
    rb.loaded = loaded;
    auto path = [](const std::string& name) { return "tmp_s.sh/" + name; };
    auto read = [&](const VexEntry& e, std::vector<std::uint8_t>& contents) {
        for (const File& f : files)
            if (f.name == e.name) {
                contents.assign(f.contents.begin(), f.contents.end());
                return true;
            }
        return false;
    };
    Status status = applyEntries(run, rb, names, path, read);

    FUZZ_CHECK(run.shbuf.size() == loaded.size());
    std::string_view console = run.out.buf;
    FUZZ_CHECK(console.empty() || console.back() == '\n');
    if (status != Status::ok) {
        FUZZ_CHECK(console.ends_with("; nothing written\n") || console.ends_with(": not a text file\n") ||
                   console.ends_with(" out of range -32768..32767\n") || console.ends_with(" error!\n"));
        return 0;
    }
    // The bytes outside the stated blocks' vertex slots never change.
    for (std::size_t i = 0; i < loaded.size(); ++i) {
        if (run.shbuf[i] == loaded[i]) continue;
        bool inside = false;
        for (const File& f : files) {
            std::optional<Target> t = statedBlock(f.name, loaded);
            inside = inside || (t && static_cast<std::int64_t>(i) >= t->start &&
                                static_cast<std::int64_t>(i) < t->start + 6 * t->n);
        }
        FUZZ_CHECK(inside);
    }
    // Plain lines land where they change a byte, in files without a BOM.
    for (const File& f : files) {
        std::optional<Target> target = statedBlock(f.name, loaded);
        std::string_view contents = f.contents;
        if (!target || contents.starts_with("\xEF\xBB\xBF")) continue;
        std::size_t from = 0;
        for (std::int64_t k = 0; k < target->n && from < contents.size(); ++k) {
            std::size_t end = contents.find('\n', from);
            if (end == std::string_view::npos) end = contents.size();
            std::string_view line = contents.substr(from, end - from);
            from = end + 1;
            if (line.ends_with('\r')) line.remove_suffix(1);
            std::optional<std::vector<std::uint8_t>> bytes = plainLine(line);
            if (!bytes) continue;
            auto at = static_cast<std::size_t>(target->start + 6 * k);
            for (std::size_t i = 0; i < 6; ++i)
                FUZZ_CHECK((*bytes)[i] == loaded[at + i] || run.shbuf[at + i] == (*bytes)[i]);
        }
    }
    return 0;
}
