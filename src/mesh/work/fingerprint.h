// What tells that a file changed between a read and a write: its byte size
// and the 128-bit XXH3 hash of its bytes, as the text "<size>:<32 hex>".
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace vorn {

struct Fingerprint {
    std::uint64_t size = 0;
    // The hash's running state (XXH3_state_t, which fingerprint.cpp checks
    // fits), kept here so that a fingerprint is a plain value.
    alignas(64) unsigned char state[640];

    Fingerprint();
    // The bytes that follow those already added.
    void add(std::string_view bytes);
    std::string text() const;
};

inline Fingerprint fingerprintOf(std::string_view bytes) {
    Fingerprint f;
    f.add(bytes);
    return f;
}

enum class FingerprintResult { ok, openError, readError };

// The fingerprint of the regular file `path`, mapped whole where the system
// maps it, else read whole (a FIFO or a directory of that name is an
// openError, never waited on).
FingerprintResult fingerprintFile(const std::filesystem::path& path, Fingerprint& f);

} // namespace vorn
