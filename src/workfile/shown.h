// Names as notices show them: a directory entry's or a path's bytes that a
// terminal would act on (the C0 controls, DEL, and the C1 controls, whether
// written in UTF-8 or as the single bytes 80..9F) appear as \xHH, so a name
// cannot move the cursor, set the window title or clear the screen. Every
// other byte, UTF-8 letters and the bytes of other encodings included, is
// shown as it is.
#pragma once
#include <string>
#include <string_view>

namespace vorn {

void appendShownName(std::string& out, std::string_view name);
std::string shownName(std::string_view name);

} // namespace vorn
