#include "extract/export.h"

#include <charconv>
#include <cstring>
#include <new>
#include <string>

#include "core/helpers.h"
#include "core/message.h"
#include "platform/paths.h"
#include "workfile/name.h"
#include "workfile/text.h"

namespace vorn {

namespace {

constexpr std::int32_t kSlotLines = 500;

using Builder = void (*)(const Run&, std::int32_t, WorkText&);

std::string wholeText(const Run& run, std::int32_t j, Builder build) {
    WorkText out;
    build(run, j, out);
    return std::move(out.text);
}

enum class Kind { vex, edg, fac };

// One work file: created under a temporary name, its text streamed into it,
// renamed into place. A directory in its place fails it at once, before any
// of its text. Block j's slot lines are printed once its EDG file is begun. Running out of memory fails the file like a failed write; the
// temporary file goes with the NewFile.
bool writeWorkFile(Run& run, const Directory& dir, Kind kind, std::int32_t j) {
    try {
        static constexpr std::string_view kKinds[] = {kVexKind, kEdgKind, kFacKind};
        NewFile file;
        std::filesystem::path name = pathOf(workFileName(run, kKinds[static_cast<int>(kind)], j));
        if (holdsDirectory(dir, name) || !beginNewFile(dir, name, file)) return false;
        WorkText out;
        out.file = &file;
        switch (kind) {
        case Kind::vex: vexText(run, j, out); break;
        case Kind::edg:
            slotLines(run, j);
            edgText(run, j, out);
            break;
        case Kind::fac: facText(run, j, out); break;
        }
        out.pass();
        return finishNewFile(file);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

} // namespace

void WorkText::num(std::int64_t value) { appendNum(text, value); }

void WorkText::pass() {
    if (file == nullptr) return;
    putNewFile(*file, text);
    text.clear();
}

void vexText(const Run& run, std::int32_t j, WorkText& out) {
    auto row = static_cast<std::size_t>(j);
    const std::uint8_t* b = imageBytes(run) + run.start_cod[row];
    for (std::int32_t k = 0; k < run.size_cod[row]; ++k, b += 6) {
        out.num(hex2xyz(b[0], b[1]));
        out.put(',');
        out.num(hex2xyz(b[2], b[3]));
        out.put(',');
        out.num(hex2xyz(b[4], b[5]));
        out.endLine();
    }
}

void edgText(const Run& run, std::int32_t j, WorkText& out) {
    const std::int32_t base = sumvex(run, j);
    for (const face_slot& s : run.face_index[static_cast<std::size_t>(j)]) {
        // n edges: each entry with the next, the last closing on entry 0.
        for (std::int32_t e = 0; e < s.count; ++e) {
            out.num(slotEntry(run, s, base, e));
            out.put(',');
            out.num(slotEntry(run, s, base, e + 1 < s.count ? e + 1 : 0));
            out.endLine();
        }
    }
}

void facText(const Run& run, std::int32_t j, WorkText& out) {
    const std::int32_t base = sumvex(run, j);
    for (const face_slot& s : run.face_index[static_cast<std::size_t>(j)]) {
        if (s.count == 0) continue;
        for (std::int32_t e = 0; e < s.count; ++e) {
            if (e) out.put(',');
            out.num(slotEntry(run, s, base, e));
        }
        out.endLine();
    }
}

std::string vexText(const Run& run, std::int32_t j) { return wholeText(run, j, vexText); }
std::string edgText(const Run& run, std::int32_t j) { return wholeText(run, j, edgText); }
std::string facText(const Run& run, std::int32_t j) { return wholeText(run, j, facText); }

void slotLines(Run& run, std::int32_t j) {
    const auto& slots = run.face_index[static_cast<std::size_t>(j)];
    std::int64_t lines = slots.size() > kSlotLines ? static_cast<std::int64_t>(slots.size()) : kSlotLines;
    static const face_slot kEmpty;
    // "====:" and four numbers, each at most 20 characters, with their marks.
    constexpr std::size_t kLineRoom = 5 + 4 * 20 + 4;
    SinkRoom room(run.out);
    for (std::int64_t m = 0; m < lines; ++m) {
        const face_slot& s = m < static_cast<std::int64_t>(slots.size()) ? slots[static_cast<std::size_t>(m)] : kEmpty;
        char* at = room.need(kLineRoom);
        char* end = room.end();
        std::memcpy(at, "====:", 5);
        at = std::to_chars(at + 5, end, j).ptr;
        *at++ = ',';
        at = std::to_chars(at, end, m).ptr;
        *at++ = ':';
        at = std::to_chars(at, end, s.tag).ptr;
        *at++ = ',';
        at = std::to_chars(at, end, s.count).ptr;
        *at++ = '\n';
        room.wrote(at);
    }
    room.close();
}

Status exportWork(Run& run) {
    // A link, a file, or another user's directory in the work directory's
    // place fails the first work file, as a directory that cannot be made does.
    Directory dir;
    bool opened = false;
    try {
        opened = openWorkDirectory(workDirPath(run), dir);
    } catch (const std::bad_alloc&) {
    }
    if (!opened) return run.count_cod > 0 ? fail(run, "tmp vertex files create error!") : Status::ok;
    for (std::int32_t j = 0; j < run.count_cod; ++j) {
        if (!writeWorkFile(run, dir, Kind::vex, j)) return fail(run, "tmp vertex files create error!");
        if (!writeWorkFile(run, dir, Kind::edg, j)) return fail(run, "tmp edges files create error!");
        if (!writeWorkFile(run, dir, Kind::fac, j)) return fail(run, "tmp edges files create error!");
    }
    return Status::ok;
}

} // namespace vorn
