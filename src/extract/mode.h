// The extraction mode, chosen by the operation. The two modes differ only in
// how polygon records are decoded. And what the extraction prints of its
// blocks, which changes nothing it finds or writes.
#pragma once

namespace vorn {

enum class ExtractMode {
    counted,   // operation `e`: the eight counted tags read the count byte at offset 14
    backward,  // operation `o`: every index list is found backward from the record's end
};

enum class BlockText {
    printed,  // the block lines, the dump with its polygon lists, the slot lines
    dropped,  // none of them made: a caller in the same process that reads only the tables
};

} // namespace vorn
