// Names as notices show them: a directory entry's or a path's bytes that a
// terminal would act on (the C0 controls, DEL, the C1 controls and bytes that
// are no UTF-8) appear as \xHH, so a name cannot move the cursor, set the
// window title or clear the screen. Every other byte, UTF-8 letters included,
// is shown as it is.
#pragma once
#include <string>
#include <string_view>

namespace vorn {

void appendShownName(std::string& out, std::string_view name);
std::string shownName(std::string_view name);

} // namespace vorn
