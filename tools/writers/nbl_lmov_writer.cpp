#include "tools/writers/nbl_lmov_writer.h"

#include <algorithm>

namespace {

constexpr uint32_t kHeaderBytes = 184;
constexpr uint32_t kClutBytes = 2056;

// A run code of `count` pixels (1..8192) of kind `base` (32 skip, 96 copy, 160 fill).
void PutRun(Bytes& out, uint8_t base, uint32_t count) {
    const uint32_t d = count - 1;
    if (d < 32) {
        out.push_back(uint8_t(base + d));
    } else {
        out.push_back(uint8_t(base + 32 + (d >> 8)));
        out.push_back(uint8_t(d));
    }
}

} // namespace

Bytes lmov_bytes(const LmovSpec& s) {
    const uint32_t count = uint32_t(s.records.size());
    const uint32_t clut_at = kHeaderBytes + 16 * count;
    Bytes out(kHeaderBytes, 0);
    std::copy_n("LMov", 4, out.begin());
    auto be32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out[at + size_t(i)] = uint8_t(v >> (8 * (3 - i)));
    };
    auto be16 = [&](size_t at, uint16_t v) {
        out[at] = uint8_t(v >> 8);
        out[at + 1] = uint8_t(v);
    };
    be32(4, 0x00010000u);
    be32(8, clut_at);
    be32(12, count);
    be32(16, s.fps);
    be32(20, s.audio ? 1 : 0);
    be16(24, LMOV_HEIGHT);
    be16(26, LMOV_WIDTH);
    out[28] = s.fill;
    if (s.audio) {
        be32(156, s.block_size);
        be32(160, s.rate_hz << 16);
        be16(164, 8);
        be32(166, s.audio_total);
        be16(170, 2);
    }
    be32(172, kClutBytes);
    uint32_t at = clut_at + kClutBytes;
    for (const LmovRecord& r : s.records) {
        put_be32(out, r.kind);
        put_be32(out, 0);
        put_be32(out, uint32_t(r.data.size()));
        put_be32(out, at);
        at += uint32_t(r.data.size());
    }
    put_be32(out, 0); // seed
    put_be16(out, 0); // flags
    put_be16(out, 255);
    for (uint16_t k = 0; k < 256; ++k) {
        put_be16(out, k);
        for (uint8_t c : s.colours[k])
            put_be16(out, uint16_t(c * 257));
    }
    for (const LmovRecord& r : s.records)
        put_bytes(out, r.data.data(), r.data.size());
    return out;
}

Bytes lmov_encode_frame(const uint8_t* previous, const uint8_t* frame) {
    Bytes out;
    for (int y = 0; y < LMOV_HEIGHT; ++y) {
        const uint8_t* was = previous + y * LMOV_WIDTH;
        const uint8_t* now = frame + y * LMOV_WIDTH;
        int end = LMOV_WIDTH; // past the row's last change
        while (end > 0 && was[end - 1] == now[end - 1])
            --end;
        int x = 0;
        while (x < end) {
            int n = 0;
            while (x + n < end && was[x + n] == now[x + n])
                ++n;
            if (n > 0) {
                PutRun(out, 32, uint32_t(n));
                x += n;
                continue;
            }
            // A fill for three or more of one colour, else a copy up to the next such run or
            // unchanged pixel.
            int same = 1;
            while (x + same < end && now[x + same] == now[x])
                ++same;
            if (same >= 3) {
                PutRun(out, 160, uint32_t(same));
                out.push_back(now[x]);
                x += same;
                continue;
            }
            int literal = 0;
            while (x + literal < end && was[x + literal] != now[x + literal]) {
                const int k = x + literal;
                if (k + 2 < end && now[k] == now[k + 1] && now[k] == now[k + 2] && literal > 0)
                    break;
                ++literal;
            }
            PutRun(out, 96, uint32_t(literal));
            put_bytes(out, now + x, size_t(literal));
            x += literal;
        }
        out.push_back(0); // the row's end
    }
    return out;
}

LmovSpec lmov_film(const std::vector<std::vector<uint8_t>>& frames, uint32_t fps, uint8_t fill,
                   const MacColours& colours, const Bytes& sound, uint32_t rate_hz,
                   uint32_t block_size) {
    LmovSpec s;
    s.fps = fps;
    s.fill = fill;
    s.colours = colours;
    s.audio = !sound.empty();
    s.rate_hz = rate_hz;
    s.block_size = block_size;
    s.audio_total = uint32_t(sound.size());
    std::vector<uint8_t> shown(size_t(LMOV_WIDTH) * LMOV_HEIGHT, fill);
    size_t sent = 0; // sound bytes placed
    auto put_block = [&](uint32_t kind) {
        Bytes block(block_size, 128);
        std::copy_n(sound.begin() + long(sent), std::min<size_t>(block_size, sound.size() - sent),
                    block.begin());
        s.records.push_back({kind, block});
        sent += block_size;
    };
    for (size_t f = 0; f < frames.size(); ++f) {
        // The sound that plays up to the end of this frame goes before it.
        const uint64_t due = uint64_t(f + 1) * rate_hz / fps;
        while (s.audio && sent < sound.size() && sent < due)
            put_block(1);
        s.records.push_back({2, lmov_encode_frame(shown.data(), frames[f].data())});
        shown = frames[f];
    }
    while (s.audio && sent < sound.size())
        put_block(17);
    return s;
}
