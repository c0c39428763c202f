// A work directory's files replaced as one set. The new set is made beside
// the work directory (".vorn-new." and its name): every file that changes is
// written there, every other file is carried over as a hard link (a copy
// where the file system has none) and subdirectories are moved. The two
// directories are then exchanged in one step (renameat2 RENAME_EXCHANGE on
// Linux; elsewhere, and where the file system refuses it, a rename of the old
// directory to ".vorn-old." and its name and one of the new into place). Only
// after that is the shape file replaced, from an image written beside the new
// files before the exchange; then the old set is removed. At any moment the
// work directory holds the old files or the new ones, never a mixture, and a
// new shape file never stands beside old work files.
//
// A kill leaves the new set's marker (a file ".vorn-commit") on one side of
// the exchange: recoverWorkSet, run under the lock before anything else,
// undoes a set not yet exchanged and finishes one that was (the shape file,
// the kept files, the old set's removal). Both marker and image have the
// temporary files' name form, so a listing of the work directory passes
// over them as it does over temporary files.
#pragma once
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fileio.h"
#include "platform/newfile.h"

namespace vorn {

// The names beside and inside the work directory.
inline constexpr std::string_view kNewSetPrefix = ".vorn-new.";
inline constexpr std::string_view kOldSetPrefix = ".vorn-old.";
inline constexpr std::string_view kSetMarker = ".vorn-commit";
inline constexpr std::string_view kSetImage = ".vorn-image0";

struct WorkSetWrite {
    std::filesystem::path work;    // the work directory, as given
    std::filesystem::path parent;  // the directory that holds it ("." when none)
    std::filesystem::path newSet;  // parent / ".vorn-new.<name>"
    Directory stage;               // the new set: write its new files here

    // What becomes of the old set's entries that the new set has no file of.
    bool carryAll = true;                 // carried unless dropped or kept
    std::vector<std::string> carried;     // with carryAll false: the ones carried
    std::vector<std::string> dropped;     // left out (removed with the old set)
    struct Keep {
        std::string entry;                // the old set's entry
        std::filesystem::path dir;        // relative to parent; made when missing
        std::string name;                 // its name there
    };
    std::vector<Keep> kept;               // moved aside when the set is committed

    bool shape = false;                   // an image to replace the shape file with
    std::filesystem::path shapeTarget;    // the file replaced (a link followed)
    std::string shapeIdentity;            // the shape file as it was when staged

    bool begun = false;
    WorkSetWrite() = default;
    WorkSetWrite(const WorkSetWrite&) = delete;
    WorkSetWrite& operator=(const WorkSetWrite&) = delete;
    ~WorkSetWrite();  // a set begun and not committed is removed
};

// Makes the new set beside `workDir` (which need not exist yet), with its
// marker. False, with nothing made, when it cannot be made or a new set of
// that name is there already (recoverWorkSet was not run, or failed).
bool beginWorkSet(const std::filesystem::path& workDir, WorkSetWrite& w);

// The old set's entry `name` is not carried into the new set.
void dropWorkFile(WorkSetWrite& w, std::string_view name);
// Only entries named by carryWorkFile are carried (an extraction that writes
// every file anew); subdirectories are carried in any case.
void carryOnlyNamed(WorkSetWrite& w);
void carryWorkFile(WorkSetWrite& w, std::string_view name);
// The old set's file `name` is not carried; at the commit it is linked into
// the directory `dir` (relative to the work directory's parent, made when
// missing) as `keptName`. The commit is refused when that name is taken.
void keepWorkFile(WorkSetWrite& w, std::string_view name, const std::filesystem::path& dir, std::string_view keptName);

// The image that replaces the shape file `shapePath` once the new set is in
// place: written into the new set now, with the shape file's permission bits
// and owner (as replaceFile keeps them), and flushed to disk. False when the
// shape file may not be written or the image cannot be.
bool stageShape(WorkSetWrite& w, const std::filesystem::path& shapePath, std::string_view image);

enum class CommitResult {
    committed,  // the new set is the work directory, the shape file (if staged) replaced
    refused,    // nothing changed: the old set and the shape file as they were
    shapeLeft,  // the new set is in place, the shape file could not be replaced
    pending,    // cut off part-way by an error: the next run finishes it (recoverWorkSet)
    shapeRefused,  // nothing changed: the shape file may not be written, or its image cannot be
};

// Carries the old entries over, exchanges the two sets, replaces the shape
// file, moves the kept files aside and removes the old set.
CommitResult commitWorkSet(WorkSetWrite& w);

// A few changed files of the work directory and the shape file, written as one
// step without a new set: the way of a run that changes some files of a large
// work directory. Each new text replaces its file, in place where the file is
// a plain file of one link that this user may write and that already has room
// for the new text, else through a copy written beforehand (".vorn-s" and
// five letters or digits) and renamed over it. First the record of the intent
// (".vorn-intent" in the work directory) is made, then the copies and the
// image of the shape file; then the record is filled: what each file becomes,
// with the texts written in place, and a check sum. Once it is on disk the
// files are written, the image replaces the shape file, and the record goes.
// A run killed before the record was filled leaves nothing changed
// (recoverWorkSet removes the copies); one killed after it is finished by the
// next run from the record. Not on Windows: every file goes through a copy.
struct ChangedFile {
    std::string name;       // the entry in the work directory
    std::string_view text;  // what it holds once committed
    FileFacts facts;        // of the file as read under the lock, when told (saves a look)
};
inline constexpr std::string_view kIntentRecord = ".vorn-intent";

// The files, and when `shapePath` is not empty the shape file replaced by
// `image` (with its permission bits and owner kept, as replaceFile keeps
// them). committed; refused or shapeRefused (nothing changed); shapeLeft (the
// files written, the shape file not); pending (an error cut the writes off
// part-way: the record stays for the next run to finish).
CommitResult commitWorkFiles(const std::filesystem::path& workDir, const std::vector<ChangedFile>& files,
                             const std::filesystem::path& shapePath, std::string_view image);

enum class Recovery {
    none,        // nothing was interrupted
    undone,      // a set not yet exchanged was removed: all is as it was before it
    finished,    // a set exchanged was finished (the shape file replaced, if staged)
    shapeLeft,   // finished, but the shape file had changed since and is left as it is
    failed,      // something is in the way: nothing may be written
    stuck,       // a record of changed files cannot be carried out now: nothing may be written
};

// Finds what an interrupted commit of `workDir`'s set or changed files left
// and undoes or finishes it; `shapePath` is the shape file a staged image replaces. Run it
// with the lock held.
Recovery recoverWorkSet(const std::filesystem::path& workDir, const std::filesystem::path& shapePath);

} // namespace vorn
