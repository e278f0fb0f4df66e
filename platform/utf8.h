// UTF-8 decoding for the text the launcher and the controls menu draw. Header-only, so the
// launcher, which links no game code, can include it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// The character at *i, moving *i past it; a broken or cut-off sequence gives U+FFFD and moves
// on by one byte.
inline uint32_t utf8_next(std::string_view text, size_t* i) {
    const unsigned char c = static_cast<unsigned char>(text[*i]);
    const int extra = c < 0x80             ? 0
                      : (c & 0xE0) == 0xC0 ? 1
                      : (c & 0xF0) == 0xE0 ? 2
                      : (c & 0xF8) == 0xF0 ? 3
                                           : -1;
    if (extra == 0) {
        ++*i;
        return c;
    }
    if (extra < 0 || *i + size_t(extra) >= text.size()) {
        ++*i;
        return 0xFFFD;
    }
    uint32_t code = c & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        const unsigned char d = static_cast<unsigned char>(text[*i + size_t(k)]);
        if ((d & 0xC0) != 0x80) {
            ++*i;
            return 0xFFFD;
        }
        code = (code << 6) | (d & 0x3F);
    }
    *i += size_t(extra) + 1;
    return code;
}
