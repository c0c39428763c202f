// The shape file and the work directory beside it.
#pragma once
#include <filesystem>
#include <string>
#include <string_view>

#include "core/run.h"

// Loads the shape file named by run.shFileName whole into run.shbuf and
// run.size. On failure prints "sh File, (NAME) open error !" or
// "sh File, (NAME) read error !" and returns false.
bool loadShape(Run& run);

// The same for reading only: the file is mapped into run.mapped where the
// platform allows (run.shbuf stays empty), read into run.shbuf otherwise.
// Read the image through imageBytes(run).
bool viewShape(Run& run);

// The shape file's name without its directory part.
std::string shapeBaseName(const Run& run);

// "tmp_" + the base name, in the shape file's own directory. For a name
// without a directory part this is "tmp_" + the name, in the current directory.
std::filesystem::path workDirPath(const Run& run);

// The name of block j's work file of `kind` ("VEX", "EDG" or "FAC"):
// KIND_<base>_<count_cod>_<j>_<size_cod[j]>_<start_cod[j]>_.TXT
std::string workFileName(const Run& run, std::string_view kind, std::int32_t j);
