// For the platform seam's own .cpp files: what the lost-pages guard
// (guardMappedReads in fileio.cpp) acts on when a mapped page is gone, kept up
// to date by the writers. The temporary file being written is removed, and
// the message starts on a line of its own. Nothing is kept where files are
// not mapped.
#pragma once
#include <filesystem>
#include <string_view>

#include "platform/newfile.h"

namespace vorn {

// From beginNewFile to finishNewFile (or the NewFile's end): its temporary file.
void noteTemporary(const Directory& dir, const std::filesystem::path& temp);
void forgetTemporary();

// Console text just written to standard output.
void noteConsoleText(std::string_view text);

} // namespace vorn
