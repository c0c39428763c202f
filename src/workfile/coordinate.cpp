/*
 * Starts each coordinate message with lineAt's text; the caller appends the verdict and line end.
 */
#include "workfile/coordinate.h"

#include "workfile/text.h"

namespace vorn {

std::string coordinateAt(std::string_view path, std::int64_t line, std::string_view written) {
    std::string text = lineAt(path, line);
    text += "coordinate ";
    text += written;
    return text;
}

} // namespace vorn
