// The names of the work directory and of its files: built and read here only.
//
// The work directory of a shape file is "tmp_" + the shape file's name without
// its directory part, in the shape file's own directory. A work file's name is
//     KIND_<base>_<count>_<j>_<n>_<start>_.TXT
// KIND is VEX, EDG or FAC; base is the shape file's name without its directory
// part; count the number of blocks, j the block, n its vertex count and start
// the position of its first vertex, in decimal. The base may hold '_': a name
// is read from its ends.
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/run.h"

namespace vorn {

inline constexpr std::string_view kVexKind = "VEX";
inline constexpr std::string_view kEdgKind = "EDG";
inline constexpr std::string_view kFacKind = "FAC";

// The shape file's name without its directory part.
std::string shapeBaseName(std::string_view shFileName);

// The work directory: for a name without a directory part, "tmp_" + the name
// in the current directory.
std::filesystem::path workDirPath(std::string_view shFileName);
inline std::filesystem::path workDirPath(const Run& run) { return workDirPath(run.shFileName); }

// The kept place: where an extraction puts the work files it would otherwise
// replace or leave behind (a VEX file that holds edits the rebuild has not
// written, an earlier extraction's files). It lies beside the work directory,
// "tmp_" + the name + ".kept", so nothing that lists the work directory meets
// it; it only grows, and the user empties it by hand.
std::filesystem::path keptDirPath(std::string_view shFileName);

// A kept file's name: the work file's own name with the time (localTimeStamp)
// before its ".TXT", and "-2", "-3" ... after the time for the second and
// later tries when the name is taken. The name no longer ends "_.TXT": a kept
// file copied back unrenamed is no work file.
std::string keptFileName(std::string_view name, std::string_view stamp, unsigned attempt);

// The name of block j's work file of `kind`, from the block tables.
std::string workFileName(const Run& run, std::string_view kind, std::int32_t j);

// A work file's name taken apart; the numbers are digit strings as written
// (any length, leading zeros kept).
struct WorkFileName {
    std::string_view kind;
    std::string_view base;
    std::string_view count, block, vertices, start;

    // The name of the same block's file of another kind: the name with its
    // kind replaced, the rest as written.
    std::string withKind(std::string_view otherKind) const;
};

// Reads `name` as a work file's name of `kind`: it must start with kind + "_",
// end with "_.TXT", and the four '_'-separated fields before that end must be
// non-empty digit strings; what stands before them is the base.
std::optional<WorkFileName> parseWorkFileName(std::string_view name, std::string_view kind);

// Whether `name` is a VEX, EDG or FAC file's name of the shape file `base`.
bool isWorkFileOf(std::string_view name, std::string_view base);

} // namespace vorn
