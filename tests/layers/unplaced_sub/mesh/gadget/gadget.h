// A sub-folder with no place of its own in the layer list.
#pragma once

namespace vorn {

} // namespace vorn
