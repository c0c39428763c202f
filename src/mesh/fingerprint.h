// What tells that a file changed between a read and a write: its byte size
// and the 64-bit FNV-1a hash of its bytes, as the text "<size>:<16 hex>".
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace vorn {

struct Fingerprint {
    std::uint64_t size = 0;
    std::uint64_t hash = 0xcbf29ce484222325ULL;  // the FNV-1a offset basis

    // The bytes that follow those already added.
    void add(std::string_view bytes) {
        std::uint64_t h = hash;
        for (char c : bytes) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
        hash = h;
        size += bytes.size();
    }
    std::string text() const;
};

inline Fingerprint fingerprintOf(std::string_view bytes) {
    Fingerprint f;
    f.add(bytes);
    return f;
}

enum class FingerprintResult { ok, openError, readError };

// The fingerprint of the regular file `path`, read in pieces (a FIFO or a
// directory of that name is an openError, never waited on).
FingerprintResult fingerprintFile(const std::filesystem::path& path, Fingerprint& f);

} // namespace vorn
