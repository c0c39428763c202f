#include "extract/export.h"

#include <charconv>
#include <functional>
#include <string>

#include "platform/fileio.h"
#include "core/helpers.h"
#include "workfile/name.h"
#include "workfile/text.h"

namespace {

constexpr std::int32_t kSlotLines = 500;

Status fail(Run& run, std::string_view message) {
    run.out.put(message);
    return Status::failure;
}

// A work file is created first (the creation test), then its text is built and
// written; a failed create, write or close stops the extraction.
bool writeWorkFile(const std::filesystem::path& path, const std::function<std::string()>& text) {
    OutFile file = createFile(path);
    if (!file.good) return false;
    writeAll(file, text());
    return closeFile(file);
}

} // namespace

std::string vexText(const Run& run, std::int32_t j) {
    std::string text;
    for (const cod_vertex& v : run.cod_index[static_cast<std::size_t>(j)]) {
        appendNum(text, v.x);
        text += ',';
        appendNum(text, v.y);
        text += ',';
        appendNum(text, v.z);
        text += kLineEnd;
    }
    return text;
}

std::string edgText(Run& run, std::int32_t j) {
    const auto& slots = run.face_index[static_cast<std::size_t>(j)];
    // Every block prints 500 slot lines, or one per polygon record when it has more.
    std::int64_t lines = slots.size() > kSlotLines ? static_cast<std::int64_t>(slots.size()) : kSlotLines;
    static const face_slot kEmpty;
    std::string text;
    Sink& out = run.out;
    for (std::int64_t m = 0; m < lines; ++m) {
        const face_slot& s = m < static_cast<std::int64_t>(slots.size()) ? slots[static_cast<std::size_t>(m)] : kEmpty;
        out.put("====:");
        out.num(j);
        out.put(',');
        out.num(m);
        out.put(':');
        out.num(s.tag);
        out.put(',');
        out.num(s.count);
        out.put('\n');
        // n edges: each entry with the next, the last closing on entry 0.
        for (std::int32_t e = 0; e < s.count; ++e) {
            appendNum(text, s.index[static_cast<std::size_t>(e)]);
            text += ',';
            appendNum(text, s.index[static_cast<std::size_t>(e + 1 < s.count ? e + 1 : 0)]);
            text += kLineEnd;
        }
    }
    return text;
}

std::string facText(const Run& run, std::int32_t j) {
    std::string text;
    for (const face_slot& s : run.face_index[static_cast<std::size_t>(j)]) {
        if (s.count == 0) continue;
        for (std::int32_t e = 0; e < s.count; ++e) {
            if (e) text += ',';
            appendNum(text, s.index[static_cast<std::size_t>(e)]);
        }
        text += kLineEnd;
    }
    return text;
}

void vertexTable(Run& run, std::int32_t j) {
    auto row = static_cast<std::size_t>(j);
    std::vector<cod_vertex>& table = run.cod_index[row];
    table.resize(static_cast<std::size_t>(run.size_cod[row]));
    const std::uint8_t* b = imageBytes(run) + run.start_cod[row];
    for (std::int32_t k = 0; k < run.size_cod[row]; ++k, b += 6) {
        cod_vertex& v = table[static_cast<std::size_t>(k)];
        v.block = j;
        v.vertex = k;
        for (int i = 0; i < 6; ++i) v.raw[i] = b[i];
        v.x = hex2xyz(v.raw[0], v.raw[1]);
        v.y = hex2xyz(v.raw[2], v.raw[3]);
        v.z = hex2xyz(v.raw[4], v.raw[5]);
    }
}

Status exportWork(Run& run) {
    std::filesystem::path dir = workDirPath(run);
    makeDirectory(dir);
    for (std::int32_t j = 0; j < run.count_cod; ++j) {
        if (!writeWorkFile(dir / pathOf(workFileName(run, kVexKind, j)), [&] { return vexText(run, j); }))
            return fail(run, "tmp vertex files create error!\n");
        if (!writeWorkFile(dir / pathOf(workFileName(run, kEdgKind, j)), [&] { return edgText(run, j); }))
            return fail(run, "tmp edges files create error!\n");
        if (!writeWorkFile(dir / pathOf(workFileName(run, kFacKind, j)), [&] { return facText(run, j); }))
            return fail(run, "tmp edges files create error!\n");
    }
    return Status::ok;
}
