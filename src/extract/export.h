// The work files: their texts and the export that writes them.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "core/run.h"
#include "platform/newfile.h"

namespace vorn {

struct ExtractKeep;

// A work file's text as it is built: appended to `text`, which is handed to
// `file` whenever it passes kPiece bytes, so a text of any length takes a
// buffer of some kilobytes. Without a file the whole text stays in `text`.
struct WorkText {
    static constexpr std::size_t kPiece = std::size_t{1} << 16;
    std::string text;
    NewFile* file = nullptr;

    // Bytes [begin, end) of the text, which ends a line or passes a long one's piece.
    void append(const char* begin, const char* end) {
        text.append(begin, static_cast<std::size_t>(end - begin));
        if (file != nullptr && text.size() >= kPiece) pass();
    }
    // Hands what there is to the file (a failed write marks the file bad).
    void pass();
};

// The texts of block j's work files, with the platform's line end. Each
// builder only builds: the VEX lines come from the image, the EDG and FAC
// lines from the face slots.
void vexText(const Run& run, std::int32_t j, WorkText& out);
void edgText(const Run& run, std::int32_t j, WorkText& out);
void facText(const Run& run, std::int32_t j, WorkText& out);

// The same, whole, for readers in memory (tests, the fuzz harnesses).
std::string vexText(const Run& run, std::int32_t j);
std::string edgText(const Run& run, std::int32_t j);
std::string facText(const Run& run, std::int32_t j);

// Prints block j's slot lines "====:j,m:tag,count": 500, or one per polygon
// record when the block has more.
void slotLines(Run& run, std::int32_t j);

// Writes every block's VEX, EDG and FAC files as one set (platform/workset/workset.h),
// printing the block's slot lines before its EDG file is written. Only when
// all are written do they take their places; on any failure the work
// directory is as it was, and none is made. A VEX file whose bytes differ from
// the text written now (edits that vorn b has not written), and an earlier
// extraction's files of the shape file, are put aside into the kept place
// (keptDirPath) under names with the time, one notice each after the dump:
//     kept PATH as KEPT: it held edits that vorn b had not written
//     kept PATH as KEPT: from an earlier extraction
// Other entries (the user's notes, another shape file's files) stay. With
// `keep` (extract/ext.h), no slot lines when it drops the block text, each
// VEX text into keep->vexTexts, and the notices and messages into keep->said.
Status exportWork(Run& run, ExtractKeep* keep = nullptr);

} // namespace vorn
