#pragma once

namespace vorn {

} // namespace vorn
