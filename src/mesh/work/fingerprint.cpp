#include "mesh/work/fingerprint.h"

#include <new>
#include <vector>

#include "platform/fileio.h"
#include "platform/console/sink.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace vorn {

namespace {

XXH3_state_t* hashState(unsigned char* bytes) { return std::launder(reinterpret_cast<XXH3_state_t*>(bytes)); }

const XXH3_state_t* hashState(const unsigned char* bytes) {
    return std::launder(reinterpret_cast<const XXH3_state_t*>(bytes));
}

} // namespace

static_assert(sizeof(XXH3_state_t) <= sizeof(Fingerprint::state) && alignof(XXH3_state_t) <= alignof(Fingerprint));

Fingerprint::Fingerprint() : state{} {
    // The state holds numbers and a pointer to the library's own constant
    // secret, so a copy of the bytes is a copy of the state.
    XXH3_128bits_reset(::new (static_cast<void*>(state)) XXH3_state_t{});
}

void Fingerprint::add(std::string_view bytes) {
    if (!bytes.empty()) XXH3_128bits_update(hashState(state), bytes.data(), bytes.size());
    size += bytes.size();
}

std::string Fingerprint::text() const {
    XXH128_hash_t h = XXH3_128bits_digest(hashState(state));
    std::string s = std::to_string(size);
    s += ':';
    for (std::uint64_t half : {h.high64, h.low64})
        for (int shift = 60; shift >= 0; shift -= 4) s += kHexLower[(half >> shift) & 15];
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
