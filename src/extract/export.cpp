#include "extract/export.h"

#include <charconv>
#include <string>

#include "driver/fileio.h"
#include "driver/helpers.h"
#include "driver/shape.h"

namespace {

constexpr std::int32_t kSlotLines = 500;

void appendNum(std::string& s, std::int64_t v) {
    char tmp[24];
    auto res = std::to_chars(tmp, tmp + sizeof tmp, v);
    s.append(tmp, static_cast<std::size_t>(res.ptr - tmp));
}

// A work file is written through a buffer; a failed create, write or close
// stops the extraction with the message for the file's kind.
struct WorkFile {
    OutFile file;
    std::string text;
    static constexpr std::size_t kChunk = 1 << 16;

    void spill() {
        if (text.size() >= kChunk) {
            writeAll(file, text);
            text.clear();
        }
    }
    bool finish() {
        writeAll(file, text);
        text.clear();
        return closeFile(file);
    }
};

Status fail(Run& run, std::string_view message) {
    run.out.put(message);
    return Status::failure;
}

bool writeVex(Run& run, WorkFile& f, std::size_t row) {
    for (const cod_vertex& v : run.cod_index[row]) {
        appendNum(f.text, v.x);
        f.text += ',';
        appendNum(f.text, v.y);
        f.text += ',';
        appendNum(f.text, v.z);
        f.text += kLineEnd;
        f.spill();
    }
    return f.finish();
}

// The slot lines go to the console while the edges go to the file: every block
// prints 500 slot lines, or one per polygon record when it has more.
bool writeEdg(Run& run, WorkFile& f, std::int32_t j) {
    const auto& slots = run.face_index[static_cast<std::size_t>(j)];
    std::int64_t lines = slots.size() > kSlotLines ? static_cast<std::int64_t>(slots.size()) : kSlotLines;
    static const face_slot kEmpty;
    for (std::int64_t m = 0; m < lines; ++m) {
        const face_slot& s = m < static_cast<std::int64_t>(slots.size()) ? slots[static_cast<std::size_t>(m)] : kEmpty;
        Sink& out = run.out;
        out.put("====:");
        out.num(j);
        out.put(',');
        out.num(m);
        out.put(':');
        out.num(s.tag);
        out.put(',');
        out.num(s.count);
        out.put('\n');
        for (std::int32_t e = 0; e < s.count; ++e) {
            appendNum(f.text, s.index[static_cast<std::size_t>(e)]);
            f.text += ',';
            appendNum(f.text, s.index[static_cast<std::size_t>(e + 1 < s.count ? e + 1 : 0)]);
            f.text += kLineEnd;
        }
        f.spill();
    }
    return f.finish();
}

bool writeFac(Run& run, WorkFile& f, std::int32_t j) {
    for (const face_slot& s : run.face_index[static_cast<std::size_t>(j)]) {
        if (s.count == 0) continue;
        for (std::int32_t e = 0; e < s.count; ++e) {
            if (e) f.text += ',';
            appendNum(f.text, s.index[static_cast<std::size_t>(e)]);
        }
        f.text += kLineEnd;
        f.spill();
    }
    return f.finish();
}

} // namespace

void vertexTable(Run& run, std::int32_t j) {
    auto row = static_cast<std::size_t>(j);
    std::vector<cod_vertex>& table = run.cod_index[row];
    table.resize(static_cast<std::size_t>(run.size_cod[row]));
    const std::uint8_t* b = run.shbuf.data() + run.start_cod[row];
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
        auto row = static_cast<std::size_t>(j);
        WorkFile vex{createFile(dir / pathOf(workFileName(run, "VEX", j))), {}};
        if (!vex.file.good || !writeVex(run, vex, row)) return fail(run, "tmp vertex files create error!\n");
        WorkFile edg{createFile(dir / pathOf(workFileName(run, "EDG", j))), {}};
        if (!edg.file.good || !writeEdg(run, edg, j)) return fail(run, "tmp edges files create error!\n");
        WorkFile fac{createFile(dir / pathOf(workFileName(run, "FAC", j))), {}};
        if (!fac.file.good || !writeFac(run, fac, j)) return fail(run, "tmp edges files create error!\n");
    }
    return Status::ok;
}
