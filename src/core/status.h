// How an operation ended; only the programs' main turns it into the process status.
#pragma once

namespace vorn {

enum class Status : int { ok = 0, failure = 1, usage = 2 };

} // namespace vorn
