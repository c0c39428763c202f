// UTF-8 as the pages, the JSON documents and the console's names check it.
#pragma once
#include <cstddef>
#include <string_view>

namespace vorn {

// The length of the well-formed UTF-8 sequence at s[i] (no overlong forms, no
// surrogates, nothing above U+10FFFF), or 0 when the bytes there are none.
inline std::size_t utf8Length(std::string_view s, std::size_t i) {
    auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = at(i);
    if (c < 0x80) return 1;
    std::size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
    if (n == 0 || c > 0xF4 || i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k)
        if ((at(i + k) & 0xC0) != 0x80) return 0;
    unsigned char d = at(i + 1);
    if (c == 0xE0 && d < 0xA0) return 0;   // overlong
    if (c == 0xED && d >= 0xA0) return 0;  // surrogate
    if (c == 0xF0 && d < 0x90) return 0;   // overlong
    if (c == 0xF4 && d >= 0x90) return 0;  // above U+10FFFF
    return n;
}

// Hands each piece of `text` in turn to each(piece, n): a well-formed UTF-8
// sequence (n its length, 1 for an ASCII byte), or a byte that starts none
// (n is 0, the piece that one byte).
template <typename Each>
void eachUtf8(std::string_view text, Each each) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = utf8Length(text, i);
        const std::size_t step = n == 0 ? 1 : n;
        each(text.substr(i, step), n);
        i += step;
    }
}

} // namespace vorn
