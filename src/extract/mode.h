// The extraction mode, chosen by the operation. The two modes differ only in
// how polygon records are decoded.
#pragma once

namespace vorn {

enum class ExtractMode {
    counted,   // operation `e`: the eight counted tags read the count byte at offset 14
    backward,  // operation `o`: every index list is found backward from the record's end
};

} // namespace vorn
