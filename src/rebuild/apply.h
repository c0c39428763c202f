// One work-directory entry applied to the shape image, in memory only.
// build() lists the directory, reads the files and writes the image back;
// everything between the entry's name and the bytes it changes is here.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/run.h"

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
// - a name whose block is not in `loaded` (the header 00|1E 82 00 nlo nhi at
//   start - 7, and n vertices inside the image) prints
//   "skip PATH: no block of N vertices at START".
// Returns the target when the entry is to be applied.
std::optional<VexTarget> vexTarget(Run& run, const std::vector<std::uint8_t>& loaded, std::string_view entryName,
                                   std::string_view path);

// Writes the lines of a VEX file's `contents` into run.shbuf: line k (from 0)
// into vertex k of the target. A file whose line ends are CR alone is one
// line, with the notice "PATH: line ends are CR alone, read as one line".
// Prints the notices, warnings and errors of the lines as they are met. On
// stop run.shbuf may hold some of the file's lines; the caller then discards
// the image.
EntryResult applyVex(Run& run, const VexTarget& target, std::string_view path, std::string_view contents);

// vexTarget, then applyVex: one entry, its name and its file's bytes.
// `loaded` is the image as loaded, before any entry was applied; `path` is the
// entry's path as messages print it.
EntryResult applyEntry(Run& run, const std::vector<std::uint8_t>& loaded, std::string_view entryName,
                       std::string_view path, std::string_view contents);

// The reading state of one VEX file, for its messages.
struct VexLine {
    std::string_view path;
    std::int64_t number = 0;  // line number K, from 1
    bool warned = false;      // the "outside -10000..10000" warning was printed
};

enum class LineResult { stored, noEffect, stop };

// Encodes one line "x,y,z" into the six bytes at `position` of run.shbuf. The
// line is split at runs of ',', the first three fields are read as atoi reads
// them (blanks, sign, digits; no digits is 0). A line of fewer than three
// fields has no effect. A value outside -32768..32767 prints its error and
// stops, storing nothing; the first value outside -10000..10000 of a file
// prints the warning and is stored.
LineResult xyz2hex(Run& run, VexLine& line, std::string_view text, std::int32_t position);
