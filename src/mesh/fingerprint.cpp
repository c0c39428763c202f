#include "mesh/fingerprint.h"

#include "platform/fileio.h"

namespace vorn {

std::string Fingerprint::text() const {
    std::string s = std::to_string(size);
    s += ':';
    for (int shift = 60; shift >= 0; shift -= 4) s += "0123456789abcdef"[(hash >> shift) & 15];
    return s;
}

FingerprintResult fingerprintFile(const std::filesystem::path& path, Fingerprint& f) {
    // Mapped, the file costs address space, not memory; where it cannot be
    // mapped it is read whole. A file truncated while mapped ends the process
    // with the read error's message (guardMappedReads), before anything is
    // written.
    MappedFile mapped;
    switch (mapWholeFile(path, mapped)) {
    case MapResult::ok:
        f.add(std::string_view(reinterpret_cast<const char*>(mapped.data), mapped.size));
        return FingerprintResult::ok;
    case MapResult::openError: return FingerprintResult::openError;
    case MapResult::readError: return FingerprintResult::readError;
    case MapResult::cannot: break;
    }
    std::vector<std::uint8_t> bytes;
    switch (readWholeFile(path, bytes)) {
    case ReadResult::ok: break;
    case ReadResult::openError: return FingerprintResult::openError;
    case ReadResult::readError: return FingerprintResult::readError;
    }
    f.add(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    return FingerprintResult::ok;
}

} // namespace vorn
