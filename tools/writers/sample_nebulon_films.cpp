/*
 * Makes the sample demo's films, intro dialogue archives and spoken lines and writes them below
 * the demo folder. A film's name is hashed, and the hash picks its sky, its moving object, whether
 * it has sound and at what pitch, so the same name gives the same film on each run. Pictures and
 * sound take their length from one shared frame count. The writer at the end goes through films,
 * archives and lines in turn and stops at the first file it can't write.
 */
#include "tools/writers/sample_nebulon_films.h"

#include "tools/writers/nbl_lmov_writer.h"
#include "tools/writers/nbl_writers.h"
#include "tools/writers/sample_nebulon.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cstdio>

namespace {

constexpr int W = LMOV_WIDTH, H = LMOV_HEIGHT;
constexpr double kPi = 3.14159265358979323846;

// The 32-bit FNV-1a hash, relying on unsigned wrap-around. The cast to uint8_t keeps a char's sign
// out of the result. Changing this function changes the look and sound of the films.
uint32_t NameSeed(const std::string& name) {
    uint32_t h = 2166136261u;
    for (char c : name)
        h = (h ^ uint8_t(c)) * 16777619u;
    return h;
}

// The logo film is longer and speaks; the short films alternate between sound and silence.
int FrameCount(const std::string& name) {
    // Both the frame loop and the sound length use this count, which keeps them equally long.
    return name == "Lion" ? 12 : 3;
}
bool HasSound(const std::string& name) {
    // The hash's lowest bit decides, not the place in the list. It flips with each odd character
    // code, so INTRO00 is silent and INTRO01 has sound, but INTRO09 and INTRO10 both have it.
    return name == "Lion" || NameSeed(name) % 2 == 0;
}

void Disc(std::vector<uint8_t>& p, int cx, int cy, int r, uint8_t base) {
    for (int y = cy - r; y <= cy + r; ++y)
        for (int x = cx - r; x <= cx + r; ++x) {
            const int dx = x - cx, dy = y - cy;
            // Pixels off the picture are skipped, so a disc may overhang any edge.
            if (x < 0 || x >= W || y < 0 || y >= H || dx * dx + dy * dy > r * r) continue;
            // Light falls from the top left: the offset from that corner of the square is scaled
            // to 0..14 and taken from 15. With r = 20 the centre gives 40 * 15 / 81 = 7, so light
            // 8. The disc stays within the 16 indices from `base`.
            const int light = 15 - std::min(15, ((dx + r) + (dy + r)) * 15 / (4 * r + 1));
            p[size_t(y * W + x)] = uint8_t(base + light);
        }
}

// A small picture of `w` x `h`: a shaded oval of the ramp at `base`, index 0 around it.
std::vector<uint8_t> Oval(int w, int h, uint8_t base) {
    std::vector<uint8_t> p(size_t(w) * size_t(h), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Pixel centres are mapped to -1..1 on both axes, so the oval fills its box whatever
            // the proportions; shade rises from `base` at the rim towards base + 15 in the middle.
            const double dx = (x + 0.5) / w * 2 - 1, dy = (y + 0.5) / h * 2 - 1;
            const double d = dx * dx + dy * dy;
            if (d <= 1) p[size_t(y * w + x)] = uint8_t(base + int((1 - d) * 15));
        }
    return p;
}

} // namespace

std::vector<std::string> sample_nbl_film_names() {
    std::vector<std::string> names = {"Lion"};
    char name[16];
    // INTRO00 to INTRO10, eleven names. Each name in the list is both the film's file name and its
    // seed.
    for (int k = 0; k <= 10; ++k) {
        std::snprintf(name, sizeof name, "INTRO%02d", k);
        names.push_back(name);
    }
    for (const char* n :
         {"OPEN0",       "OPEN1",       "OPEN2",       "OPEN3",       "ARMOR",       "HALL",
          "LAUNCH01",    "LAUNCH02",    "LAUNCH03",    "LAUNCH04.00", "LAUNCH06.00", "LAUNCH07.00",
          "LAUNCH08.00", "LANDING1.00", "LANDING2.00", "LANDING1",    "LANDING4.00", "LANDING5.00",
          "LANDING6.00", "LANDING7.00", "LANDING7.01", "LANDING7.02", "FUNSERV0",    "FUNSERVA",
          "FUNSERVB",    "BUC"})
        names.push_back(n);
    return names;
}

// A nebula sky of the film's own tint with its stars, and a ship or planet crossing it frame by
// frame; the logo film draws a ringed world that grows.
std::vector<std::vector<uint8_t>> sample_nbl_film_frames(const std::string& name) {
    const uint32_t seed = NameSeed(name);
    std::vector<uint8_t> sky(size_t(W) * H, 0);
    const int tilt = int(seed % 7) - 3;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // The band dims by one step for every 5 rows away from its sloping centre line. Only
            // distances under 60 rows are painted, with indices 20 to 31; the rest stays 0.
            const int band = 15 - std::min(15, std::abs(y - 90 - x * tilt / 8) / 5);
            if (band > 3) sky[size_t(y * W + x)] = uint8_t(16 + band);
        }
    uint32_t s = seed;
    for (int i = 0; i < 180; ++i) {
        // A linear congruential generator, seeded by the name, gives 180 star positions and
        // colours 1 to 15. Stars may fall on the band or on each other.
        s = s * 1103515245u + 12345u;
        sky[(s >> 8) % sky.size()] = uint8_t(1 + (s >> 4) % 15);
    }
    std::vector<std::vector<uint8_t>> frames;
    const int count = FrameCount(name);
    for (int f = 0; f < count; ++f) {
        // Each frame starts from the same sky, so the stars stand still and only the object
        // changes.
        std::vector<uint8_t> p = sky;
        if (name == "Lion") {
            Disc(p, 160, 120, 20 + f * 5, 32);
            for (int x = 100 - f * 4; x < 220 + f * 4; ++x) {
                // The ring is a parabola with its top at row 112, 8 above the world's centre; in
                // frame 0 it has dropped to row 130 at x = 100. It is drawn after the disc and so
                // passes in front of it.
                const int y = 120 + (x - 160) * (x - 160) / (200 + f * 20) - 8;
                if (x >= 0 && x < W && y >= 0 && y < H) p[size_t(y * W + x)] = 130;
            }
        } else {
            const bool ship = seed % 3 != 0;
            // The object moves 80 pixels a frame. The remainders are taken while the seed is still
            // unsigned, so the offsets can't be negative.
            const int x = 40 + f * 80 + int(seed % 40), y = 60 + int(seed / 7 % 120);
            if (!ship) {
                Disc(p, x, y, 30, 32);
                // The planet's frame is stored here because the `continue` skips the hull drawing
                // and the shared push below it.
                frames.push_back(p);
                continue;
            }
            for (int dy = -6; dy <= 6; ++dy)
                for (int dx = -18 + std::abs(dy) * 2; dx <= 18; ++dx)
                    if (x + dx >= 0 && x + dx < W && y + dy >= 0 && y + dy < H)
                        p[size_t((y + dy) * W + x + dx)] = uint8_t(48 + (dx + 18) / 3 % 16);
        }
        frames.push_back(p);
    }
    return frames;
}

// A rising chord as long as the film, faded in and out.
Bytes sample_nbl_film_sound(const std::string& name) {
    if (!HasSound(name)) return {};
    // Multiplying before dividing keeps the rounding loss under one sample.
    const size_t n = size_t(FrameCount(name)) * SAMPLE_NBL_FILM_RATE / SAMPLE_NBL_FILM_FPS;
    const double base = 180 + NameSeed(name) % 200;
    Bytes pcm(n);
    for (size_t i = 0; i < n; ++i) {
        // The factor (1 + t) sits inside a phase that is multiplied by t again, so the pitch heard
        // climbs as base * (1 + 2t).
        const double t = double(i) / SAMPLE_NBL_FILM_RATE, f = base * (1 + t);
        const double fade = std::min(1.0, std::min(double(i), double(n - i)) / 200.0);
        const double v = std::sin(2 * kPi * f * t) * 0.6 + std::sin(2 * kPi * f * 1.5 * t) * 0.3;
        // The two sines peak at 0.9 together, so samples stay within 38 to 218 around the unsigned
        // 8-bit midpoint 128.
        pcm[i] = uint8_t(128 + std::lround(v * fade * 100));
    }
    return pcm;
}

namespace {

// A spoken line: 16-bit mono at 11025 Hz with two mouth markers, a warbling voice-like tone.
Bytes SpeechAiff(int line) {
    const uint32_t frames = 1102;
    Bytes comm, mark, ssnd;
    put_be16(comm, 1);
    put_be32(comm, frames);
    put_be16(comm, 16);
    // AIFF stores the sample rate as a ten-byte extended float. The tone loop below divides by
    // 11025, so the two must change together.
    for (uint8_t b : {0x40, 0x0C, 0xAC, 0x44, 0, 0, 0, 0, 0, 0})
        put_u8(comm, b);
    put_be16(mark, 2);
    const char* words[] = {"go", "now"};
    for (int k = 0; k < 2; ++k) {
        put_be16(mark, uint16_t(k + 1));
        // The markers fall at sample 0 and at 551, half of the 1102 frames.
        put_be32(mark, uint32_t(k * 551));
        const size_t len = std::strlen(words[k]);
        put_u8(mark, uint8_t(len));
        put_bytes(mark, words[k], len);
        // A marker name with its length byte must fill an even number of bytes: "go" takes 3 and
        // gets a pad, "now" takes 4 and doesn't.
        if ((len + 1) % 2) put_u8(mark, 0);
    }
    // The sound chunk's offset and block size, both zero because the samples follow directly.
    put_be32(ssnd, 0);
    put_be32(ssnd, 0);
    for (uint32_t i = 0; i < frames; ++i) {
        const double t = double(i) / 11025;
        const double v = std::sin(2 * kPi * (140 + 10 * line) * t + 3 * std::sin(2 * kPi * 5 * t));
        put_be16(ssnd, uint16_t(int16_t(std::lround(v * 9000))));
    }
    Bytes form = {'A', 'I', 'F', 'F'};
    for (const auto& [id, body] :
         {std::pair<const char*, Bytes*>{"COMM", &comm}, {"MARK", &mark}, {"SSND", &ssnd}}) {
        put_bytes(form, id, 4);
        // The size is that of the body alone; a pad byte after an odd body isn't counted.
        put_be32(form, uint32_t(body->size()));
        put_bytes(form, body->data(), body->size());
        if (body->size() % 2) put_u8(form, 0);
    }
    Bytes out = {'F', 'O', 'R', 'M'};
    put_be32(out, uint32_t(form.size()));
    put_bytes(out, form.data(), form.size());
    return out;
}

// An intro dialogue's archive: the talking head (the face, ten mouths, ten eyes), the stars and,
// for the first part, the small ship seen from fourteen sides.
Bytes IntroArchive(int part) {
    std::vector<NblFrameSpec> head = {{0, 0, 96, 120, 2, Oval(96, 120, 32)}};
    for (int k = 1; k <= 20; ++k) {
        const bool mouth = k <= 10;
        // Mouth heights run 3 to 11 for k = 1 to 9 and fall back to 2 at k = 10; eye heights run 2
        // to 11.
        const int w = mouth ? 20 : 28, h = mouth ? 2 + k % 10 : 2 + (k - 11);
        NblFrameSpec f{
            int16_t(38), int16_t(mouth ? 84 : 40),
            uint16_t(w), uint16_t(h),
            1,           std::vector<uint8_t>(size_t(w) * size_t(h), uint8_t(mouth ? 66 : 50))};
        head.push_back(f);
    }
    std::vector<NblFrameSpec> stars;
    for (int k = 0; k < 29; ++k) {
        const int side = 1 + k % 3;
        stars.push_back({0, 0, uint16_t(side), uint16_t(side), 1,
                         std::vector<uint8_t>(size_t(side * side), uint8_t(1 + k % 15))});
    }
    std::vector<CmfChunk> chunks = {{"TKHD", 13, frame_set_bytes(head), true},
                                    {"PLNT", 1, frame_set_bytes(stars), false}};
    if (part == 1) {
        std::vector<NblFrameSpec> ship;
        for (int k = 0; k < 14; ++k) {
            const int w = 16 - k % 4;
            // Half the size, negated, puts the ship's middle near the origin. The widths cycle
            // through 16, 15, 14 and 13, with x at -8, -7, -7 and -6.
            ship.push_back({int16_t(-w / 2), -5, uint16_t(w), 10, 2, Oval(w, 10, uint8_t(48))});
        }
        chunks.push_back({"ST01", 1, frame_set_bytes(ship), true});
    }
    return cmf_archive_bytes(chunks);
}

} // namespace

bool sample_nebulon_films_write(const std::string& dir, std::string* error) {
    auto write = [&](const std::string& name, const Bytes& bytes) {
        // `error` is written without a check, so callers must pass a valid pointer. Files written
        // before a failure stay on disk.
        if (WriteBytesToFile(dir + "/" + name, bytes)) return true;
        *error = "can't write " + dir + "/" + name;
        return false;
    };
    MacColours colours{};
    const auto palette = sample_nbl_palette();
    for (size_t k = 0; k < 256; ++k)
        colours[k] = palette[k];
    for (const std::string& name : sample_nbl_film_names()) {
        const LmovSpec film =
            lmov_film(sample_nbl_film_frames(name), SAMPLE_NBL_FILM_FPS, 0, colours,
                      sample_nbl_film_sound(name), SAMPLE_NBL_FILM_RATE, 512);
        if (!write("Movies/" + name + ".dcMov", lmov_bytes(film))) return false;
    }
    char name[32];
    for (int part = 1; part <= 2; ++part) {
        std::snprintf(name, sizeof name, "CMFs/IntroFilm%d.CMF", part);
        if (!write(name, IntroArchive(part))) return false;
    }
    for (int line = 3; line <= 11; ++line) {
        std::snprintf(name, sizeof name, "AIFF/intro.%02d", line);
        if (!write(name, SpeechAiff(line))) return false;
    }
    return true;
}
