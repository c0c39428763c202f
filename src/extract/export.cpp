#include "extract/export.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "core/helpers.h"
#include "core/message.h"
#include "extract/ext.h"
#include "platform/clock.h"
#include "platform/fileio.h"
#include "platform/paths.h"
#include "platform/workset/workset.h"
#include "workfile/name.h"
#include "workfile/shown.h"
#include "workfile/text.h"

namespace vorn {

namespace {

constexpr std::size_t kSlotLines = 500;

using Builder = void (*)(const Run&, std::int32_t, WorkText&);

std::string wholeText(const Run& run, std::int32_t j, Builder build) {
    WorkText out;
    build(run, j, out);
    return std::move(out.text);
}

enum class Kind { vex, edg, fac };

// A work file this run replaces or leaves behind, put aside in the kept place.
struct Kept {
    std::string entry;  // its name in the work directory
    std::string name;   // its name in the kept place
    bool edited;        // a VEX file whose text differs from the one written now
};

// One extraction's work files, written as one set: every file goes into the
// new set beside the work directory, and the set takes the work directory's
// place only once all are written. Until then the work directory is as it
// was; a run that fails or is killed leaves it so.
struct Export {
    WorkSetWrite set;
    Directory old;                     // the work directory as it was, when there is one
    bool hadWork = false;
    std::vector<std::string> written;  // this run's work files, in the order written
    std::vector<Kept> kept;
    ExtractKeep* keep = nullptr;  // what the caller keeps, when it runs in this process
    // A VEX file's text, made whole to be compared: one buffer for every
    // block, so its memory is taken once, not once a block.
    std::string vexText;
};

// Whether the old work directory's entry `name` holds other bytes than
// `text`. Only a regular file is compared (a link is not followed, a FIFO not
// opened); one that cannot be read whole counts as different, so it is kept.
bool heldEdits(const Export& ex, const std::string& name, std::string_view text) {
    if (!ex.hadWork) return false;
    const fs::path path = ex.old.path / pathOf(name);
    if (entryType(path) != EntryType::file) return false;
    std::size_t at = 0;
    bool same = true;
    ReadResult read = readPieces(path, WorkText::kPiece, [&](std::string_view piece) {
        same = text.size() - at >= piece.size() && text.compare(at, piece.size(), piece) == 0;
        at += piece.size();
        return same;
    });
    return read != ReadResult::ok || !same || at != text.size();
}

// One work file: created under a temporary name in the new set, its text
// streamed into it, renamed into place there. A directory in its place in the
// work directory fails it at once, before any of its text. Block j's slot
// lines are printed once its EDG file is begun. A VEX file is made whole
// first (at most 65535 lines), to be compared with the file it replaces.
// Running out of memory fails the file like a failed write; the temporary
// file goes with the NewFile.
bool writeWorkFile(Run& run, Export& ex, Kind kind, std::int32_t j) {
    try {
        static constexpr std::string_view kKinds[] = {kVexKind, kEdgKind, kFacKind};
        NewFile file;
        std::string name = workFileName(run, kKinds[static_cast<int>(kind)], j);
        if ((ex.hadWork && holdsDirectory(ex.old, pathOf(name))) || !beginNewFile(ex.set.stage, pathOf(name), file))
            return false;
        WorkText out;
        out.file = &file;
        switch (kind) {
        case Kind::vex:
            out.file = nullptr;
            out.text.swap(ex.vexText);
            out.text.clear();
            vexText(run, j, out);
            if (heldEdits(ex, name, out.text)) ex.kept.push_back(Kept{name, "", true});
            putNewFile(file, out.text);
            if (ex.keep != nullptr) ex.keep->vexTexts.push_back(out.text);
            out.text.swap(ex.vexText);
            out.file = &file;
            break;
        case Kind::edg:
            if (ex.keep == nullptr || ex.keep->text == BlockText::printed) slotLines(run, j);
            edgText(run, j, out);
            break;
        case Kind::fac: facText(run, j, out); break;
        }
        out.pass();
        if (!finishNewFile(file)) return false;
        ex.written.push_back(std::move(name));
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// The old work directory's files of this shape file that this run does not
// write: an earlier extraction's (another block count, or a block not found
// now). They are put aside, so the work directory holds one extraction's set.
// Directories stay where they are.
void earlierFiles(const Run& run, Export& ex, const std::vector<std::string>& old) {
    const std::string base = shapeBaseName(run.shFileName);
    for (const std::string& name : old) {
        if (!isWorkFileOf(name, base) || std::find(ex.written.begin(), ex.written.end(), name) != ex.written.end())
            continue;
        EntryType type = entryType(ex.old.path / pathOf(name));
        if (type == EntryType::none || type == EntryType::directory) continue;
        ex.kept.push_back(Kept{name, "", false});
    }
}

bool present(const fs::path& path) {
    return entryType(path) != EntryType::none;
}

// Names in the kept place for every kept file, each one not taken, all with
// this moment's time. False when the kept place is in the way: a link, a file,
// or a directory of another user.
bool planKept(const Run& run, Export& ex) {
    if (ex.kept.empty()) return true;
    const fs::path dir = keptDirPath(run.shFileName);
    EntryType type = entryType(dir);
    if (type != EntryType::none && (type != EntryType::directory || ownedByAnotherUser(dir))) return false;
    const std::string stamp = localTimeStamp();
    std::vector<std::string> chosen;
    for (Kept& k : ex.kept) {
        for (unsigned attempt = 0;; ++attempt) {
            k.name = keptFileName(k.entry, stamp, attempt);
            if (!present(dir / pathOf(k.name)) && std::find(chosen.begin(), chosen.end(), k.name) == chosen.end())
                break;
        }
        chosen.push_back(k.name);
        keepWorkFile(ex.set, k.entry, dir.filename(), k.name);
    }
    return true;
}

// "kept PATH as KEPT: why", one line a kept file, once the set is in place.
void keptNotices(Sink& said, const Run& run, const Export& ex) {
    const fs::path dir = keptDirPath(run.shFileName);
    for (const Kept& k : ex.kept) {
        said.put("kept ");
        said.put(shownName(textOf(ex.set.work / pathOf(k.entry))));
        said.put(" as ");
        said.put(shownName(textOf(dir / pathOf(k.name))));
        said.put(k.edited ? ": it held edits that vorn b had not written\n" : ": from an earlier extraction\n");
    }
}

} // namespace

void WorkText::pass() {
    if (file == nullptr) return;
    putNewFile(*file, text);
    text.clear();
}

namespace {

// The most a number of a work-file line takes, with the separator after it.
constexpr std::size_t kNumberRoom = 21;

char* putNumber(char* at, std::int64_t value) { return decimalText(at, value); }

char* putLineEnd(char* at) {
    std::memcpy(at, kLineEnd.data(), kLineEnd.size());
    return at + kLineEnd.size();
}

} // namespace

// Each builder writes a line into a buffer of its own and appends it whole.
void vexText(const Run& run, std::int32_t j, WorkText& out) {
    auto row = static_cast<std::size_t>(j);
    const std::uint8_t* b = imageBytes(run) + run.start_cod[row];
    char line[3 * kNumberRoom + kLineEnd.size()];
    for (std::int32_t k = 0; k < run.size_cod[row]; ++k, b += 6) {
        char* at = putNumber(line, hex2xyz(b[0], b[1]));
        *at++ = ',';
        at = putNumber(at, hex2xyz(b[2], b[3]));
        *at++ = ',';
        at = putNumber(at, hex2xyz(b[4], b[5]));
        out.append(line, putLineEnd(at));
    }
}

void edgText(const Run& run, std::int32_t j, WorkText& out) {
    const std::int32_t base = sumvex(run, j);
    for (const face_slot& s : run.face_index[static_cast<std::size_t>(j)]) {
        // n edges: each entry with the next, the last closing on entry 0.
        for (std::int32_t e = 0; e < s.count; ++e) {
            char line[2 * kNumberRoom + kLineEnd.size()];
            char* at = putNumber(line, slotEntry(run, s, base, e));
            *at++ = ',';
            at = putNumber(at, slotEntry(run, s, base, e + 1 < s.count ? e + 1 : 0));
            out.append(line, putLineEnd(at));
        }
    }
}

void facText(const Run& run, std::int32_t j, WorkText& out) {
    const std::int32_t base = sumvex(run, j);
    char line[64 * kNumberRoom + kLineEnd.size()];
    for (const face_slot& s : run.face_index[static_cast<std::size_t>(j)]) {
        if (s.count == 0) continue;
        char* at = line;
        for (std::int32_t e = 0; e < s.count; ++e) {
            if (at + kNumberRoom + kLineEnd.size() > line + sizeof line) {  // a long list, in pieces
                out.append(line, at);
                at = line;
            }
            if (e) *at++ = ',';
            at = putNumber(at, slotEntry(run, s, base, e));
        }
        out.append(line, putLineEnd(at));
    }
}

std::string vexText(const Run& run, std::int32_t j) { return wholeText(run, j, vexText); }
std::string edgText(const Run& run, std::int32_t j) { return wholeText(run, j, edgText); }
std::string facText(const Run& run, std::int32_t j) { return wholeText(run, j, facText); }

void slotLines(Run& run, std::int32_t j) {
    const auto& slots = run.face_index[static_cast<std::size_t>(j)];
    const std::size_t lines = slots.size() > kSlotLines ? slots.size() : kSlotLines;
    // A line starts "====:j,m": "====:j," is the block's, and the line's
    // number m after it is counted up in its decimal digits instead of
    // written anew; the start goes out in words of eight bytes (copies of a
    // fixed size, which checked builds make inline too). Then ":tag,count",
    // which is ":0,0" past the last record. Most lines are such: 500 lines a
    // block are most of a short shape file's console.
    char start[48] = {};  // "====:", j and ",", m: at most 37 bytes, read in words
    std::memcpy(start, "====:", 5);
    char* digits = std::to_chars(start + 5, start + 25, j).ptr;
    *digits++ = ',';
    *digits = '0';
    std::size_t width = 1;
    const auto digitsAt = static_cast<std::size_t>(digits - start);
    // The start, and ":", a tag (3 digits), ",", a count (5 digits), "\n".
    constexpr std::size_t kLineRoom = sizeof start + 11;
    SinkRoom room(run.out);
    for (std::size_t m = 0; m < lines; ++m) {
        char* at = room.need(kLineRoom);
        char* end = room.end();
        const std::size_t startSize = digitsAt + width;
        for (std::size_t k = 0; k < startSize; k += 8) std::memcpy(at + k, start + k, 8);
        at += startSize;
        if (m < slots.size()) {
            *at++ = ':';
            at = std::to_chars(at, end, slots[m].tag).ptr;
            *at++ = ',';
            at = std::to_chars(at, end, slots[m].count).ptr;
            *at++ = '\n';
        } else {
            std::memcpy(at, ":0,0\n\0\0", 8);  // a word too; the room holds it
            at += 5;
        }
        room.wrote(at);
        // m + 1: nines become zeros, the digit before them grows, or a new
        // leading 1 when all were nines.
        std::size_t d = width;
        for (; d > 0 && digits[d - 1] == '9'; --d) digits[d - 1] = '0';
        if (d > 0) {
            ++digits[d - 1];
        } else {
            digits[0] = '1';
            digits[width++] = '0';
        }
    }
    room.close();
}

Status exportWork(Run& run, ExtractKeep* keep) {
    // Without a block there is no work file to fail: the work directory is
    // still made (or its earlier files put aside), and any failure is silent.
    Sink& said = extractMessages(run, keep);
    auto refuse = [&](std::string_view message) { return run.count_cod > 0 ? fail(said, message) : Status::ok; };
    static constexpr std::string_view kVexFailed = "tmp vertex files create error!";
    static constexpr std::string_view kEdgFailed = "tmp edges files create error!";
    Export ex;
    ex.keep = keep;
    std::vector<std::string> old;
    try {
        // A link, a file, another user's directory or one made read-only in
        // the work directory's place fails the first work file, as a
        // directory that cannot be made does.
        const fs::path work = workDirPath(run);
        WorkPlace place = openExistingWorkDirectory(work, ex.old);
        if (place == WorkPlace::refused) return refuse(kVexFailed);
        ex.hadWork = place == WorkPlace::opened;
        if (ex.hadWork && listDirectory(work, old) != ListResult::ok) return refuse(kVexFailed);
        if (!beginWorkSet(work, ex.set)) return refuse(kVexFailed);
    } catch (const std::bad_alloc&) {
        return refuse(kVexFailed);
    }
    for (std::int32_t j = 0; j < run.count_cod; ++j) {
        if (!writeWorkFile(run, ex, Kind::vex, j)) return fail(said, kVexFailed);
        if (!writeWorkFile(run, ex, Kind::edg, j)) return fail(said, kEdgFailed);
        if (!writeWorkFile(run, ex, Kind::fac, j)) return fail(said, kEdgFailed);
    }
    try {
        earlierFiles(run, ex, old);
        if (!planKept(run, ex)) {
            return fail(said, shownName(textOf(keptDirPath(run.shFileName))),
                        ": not a directory of this user, so the work files to keep cannot go there; move it away",
                        kNothingWritten);
        }
        // The files take their places together; the set that could not is
        // removed, and the work directory stays as it was.
        if (commitWorkSet(ex.set) == CommitResult::refused) return refuse(kVexFailed);
        keptNotices(said, run, ex);
    } catch (const std::bad_alloc&) {
        return refuse(kVexFailed);
    }
    return Status::ok;
}

} // namespace vorn
