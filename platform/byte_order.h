// Explicit little- and big-endian field access for file and wire records.
// File records are never read by copying packed structures: every field goes through these.
#pragma once

#include <cstddef>
#include <cstdint>

// Builds integers from single bytes by shifts, so neither the host's byte order nor the pointer's
// alignment matters. The free functions check no bounds: the caller must provide 2 or 4 bytes.
// ByteReader adds that check by passing each typed read through take(), so a whole record can be
// read first and ok tested once at the end.
inline uint16_t read_le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t read_le32(const uint8_t* p) {
    // The casts come before the shifts because a byte of 0x80 or more, shifted by 24 as an int,
    // would not fit.
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline int16_t read_le16s(const uint8_t* p) { return int16_t(read_le16(p)); }
inline int32_t read_le32s(const uint8_t* p) { return int32_t(read_le32(p)); }

inline uint16_t read_be16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }
inline uint32_t read_be32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

inline void write_le16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void write_le32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
inline void write_be16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}
inline void write_be32(uint8_t* p, uint32_t v) {
    // The highest byte goes first: 0x12345678 is written as 12 34 56 78.
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * (3 - i)));
}

// A bounds-checked reader over a byte range: every read reports whether it fitted.
struct ByteReader {
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t pos = 0;
    // Once cleared it stays so, and every later read fails too, even one that would fit.
    bool ok = true;

    // Subtracting instead of adding pos + n keeps a huge n from wrapping round. With size 10 and
    // pos 8, 2 bytes fit and 3 do not.
    bool has(size_t n) const { return ok && pos <= size && size - pos >= n; }
    const uint8_t* take(size_t n) {
        if (!has(n)) {
            ok = false;
            return nullptr;
        }
        const uint8_t* p = data + pos;
        pos += n;
        return p;
    }
    uint8_t u8() {
        const uint8_t* p = take(1);
        return p ? p[0] : 0;
    }
    uint16_t le16() {
        const uint8_t* p = take(2);
        return p ? read_le16(p) : 0;
    }
    uint32_t le32() {
        const uint8_t* p = take(4);
        return p ? read_le32(p) : 0;
    }
    uint16_t be16() {
        const uint8_t* p = take(2);
        return p ? read_be16(p) : 0;
    }
    uint32_t be32() {
        const uint8_t* p = take(4);
        return p ? read_be32(p) : 0;
    }
};
