// A folder the layer list does not name.
#pragma once

namespace vorn {


} // namespace vorn
