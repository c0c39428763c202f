// The VEX files of a work directory applied to the shape image, in memory
// only. build() lists the directory and writes the image back; everything
// between an entry's name and the bytes it changes is here.
//
// A file is taken or refused whole: its lines must be one per vertex and
// three whole numbers each (workfile/vexline.h) before any of them is stored.
// Files whose blocks overlap are merged byte by byte: a byte takes the one new
// value any file gives it, a line that gives a byte its old value undoes no
// other file's change, and two different new values for one byte stop the
// rebuild.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/run.h"

namespace vorn {

// What became of one entry.
enum class EntryResult {
    applied,  // a VEX file whose lines went into run.shbuf
    skipped,  // not a VEX file of this image (silently, or with a notice)
    stop,     // the rebuild must end: the image must not be written back
};

// Where a VEX file's lines go: its block of `count` vertices from `start` on,
// checked against the image as loaded.
struct VexTarget {
    std::int32_t count = 0;
    std::int32_t start = 0;
};

// The tests on the entry's name and the header check, in this order:
// - EDG and FAC files (and anything the letter tests take for one), and
//   temporary files (isTemporaryName), are skipped silently;
// - a name not of the form VEX_<shape>_<a>_<b>_<n>_<start>_.TXT prints
//   "skip PATH: not a vertex file";
// - a name made for another shape file (its <shape> is not the base name of
//   run.shFileName) prints "skip PATH: made for NAME, not BASE";
// - a name whose block is not in `loaded` (the header 00|1E 82 00 nlo nhi at
//   start - 7, and n vertices inside the image) prints
//   "skip PATH: no block of N vertices at START".
// The notices go to `out`. Returns the target when the entry is to be applied.
std::optional<VexTarget> vexTarget(Run& run, Sink& out, const std::vector<std::uint8_t>& loaded,
                                   std::string_view entryName, std::string_view path);

// One VEX file taken for the rebuild.
struct VexEntry {
    std::string name;  // the directory entry's name
    std::string path;  // as messages print it
    VexTarget target;
    bool warned = false;  // its file got the "outside -10000..10000" warning
};

// The rebuild's own tables, for one run.
struct Rebuild {
    std::vector<std::uint8_t> loaded;  // the image as read: every header check is made against it
    std::vector<VexEntry> entries;     // the files taken, in the order they are applied
    std::unordered_map<std::int32_t, std::size_t> byStart;  // an entry's index by its vertex start

    // The bytes that two or more files cover, [sharedFrom, sharedFrom +
    // setter.size()): setter[p - sharedFrom] is the entry (counted from 1)
    // whose line first gave byte p a new value, 0 while none has.
    std::int64_t sharedFrom = 0;
    std::vector<std::uint32_t> setter;

    // The lowest byte that two files set to different values.
    bool conflict = false;
    std::int64_t conflictAt = 0;
    std::size_t firstEntry = 0, laterEntry = 0;  // indices into entries
    std::int64_t laterLine = 0;

    // The lines of the blocks the next extraction will find differently
    // (rebuild/headers.h), printed last.
    std::string headerLines;
};

// vexTarget, then the check that no file taken before holds the same vertex
// list: "PATH: holds the vertices at START that PATH1 holds too; remove one
// of them; nothing written" (a stop). A taken entry is added to rb.entries.
// Notices and messages go to `out`, as they do in every step below.
EntryResult takeEntry(Run& run, Sink& out, Rebuild& rb, std::string_view entryName, std::string_view path);

// Once every entry is taken: where their blocks overlap, the merge keeps who
// set which byte.
void planMerge(Rebuild& rb);

// Writes the lines of entry `e`'s file `contents` into run.shbuf: line k
// (from 1) into vertex k - 1 of its target, through the merge. Refused whole,
// before any line is stored, when it holds a NUL byte ("PATH: not a text
// file") or not one line per vertex. A file whose line ends are CR alone gets
// the notice "PATH: line ends are CR alone, read as one line". On stop
// run.shbuf may hold some of the file's lines; the caller then discards the
// image.
EntryResult applyVex(Run& run, Sink& out, Rebuild& rb, std::size_t e, std::string_view contents);

// After every file: the lowest byte two files set to different values stops
// the rebuild, "PATH1 line K1 and PATH2 line K2 set byte P to different
// values; nothing written".
Status finishMerge(Sink& out, const Rebuild& rb);

// A file's bytes by its entry: false when it cannot be read.
using ReadEntry = std::function<bool(const VexEntry&, std::vector<std::uint8_t>& contents)>;

// The whole rebuild of one listing in memory: every name taken or skipped in
// order, the merge planned, every taken file read and applied, the merge
// finished, and the blocks the edits make or unmake said (headerChanges,
// also kept in rb.headerLines). A file that cannot be read prints "open PATH
// error!". On ok run.shbuf holds the image to write. `entryPath(name)` gives
// an entry's path. What it says goes to `said` (the run's console, or a sink
// the caller passes to keep it).
Status applyEntries(Run& run, Sink& said, Rebuild& rb, const std::vector<std::string>& names,
                    const std::function<std::string(const std::string&)>& entryPath, const ReadEntry& read);
inline Status applyEntries(Run& run, Rebuild& rb, const std::vector<std::string>& names,
                           const std::function<std::string(const std::string&)>& entryPath, const ReadEntry& read) {
    return applyEntries(run, run.out, rb, names, entryPath, read);
}

} // namespace vorn
