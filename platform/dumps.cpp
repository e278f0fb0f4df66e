#include "platform/dumps.h"

#include "platform/byte_order.h"
#include "platform/clock.h"

#include <SDL.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <algorithm>
#include <iterator>

namespace {

constexpr size_t DUMP_DIR_LIMIT = 1024;
enum DumpDecision { DUMPS_UNKNOWN, DUMPS_ON, DUMPS_OFF };

// Decided once; the Direct3D 12 renderer may ask from its own thread.
std::atomic<int> s_decision{DUMPS_UNKNOWN};
char s_dir[DUMP_DIR_LIMIT];
uint32_t s_interval_ms = DUMP_DEFAULT_INTERVAL_MS;
bool s_frames_on = true;  // "frame" in SR1_PRISM_DUMP_KINDS
bool s_outputs_on = true; // "out"
int s_output_step = 1;    // SR1_PRISM_DUMP_OUT_STEP: every this many pixels of the output

uint32_t s_next_output_ms = 0;
uint32_t s_burst_start_ms = 0;
int32_t s_burst_left = -1; // -1 until the variable was read
uint32_t s_next_frame_ms = 0;
uint32_t s_output_number = 0;
uint32_t s_frame_number = 0;
uint32_t s_presents = 0;

uint32_t sdl_ticks() {
    return clock_now_ms();
}
uint32_t (*s_now_ms)() = sdl_ticks;
void (*s_output_note)(const char* path) = nullptr;

// Times on a wrapping 32-bit millisecond counter: reached when the difference is not negative.
bool time_reached(uint32_t now, uint32_t when) {
    return int32_t(now - when) >= 0;
}

// SR1_PRISM_DUMP_KINDS: a comma-separated list of "frame" and "out"; unset, both. A run whose
// checks read only the game's frames skips the costly read-back of the composed output.
void read_kinds() {
    const char* kinds = std::getenv("SR1_PRISM_DUMP_KINDS");
    s_frames_on = s_outputs_on = true;
    if (!kinds) return;
    s_frames_on = s_outputs_on = false;
    const char* at = kinds;
    while (*at) {
        const char* end = std::strchr(at, ',');
        const size_t length = end ? size_t(end - at) : std::strlen(at);
        if (length == 5 && std::strncmp(at, "frame", 5) == 0)
            s_frames_on = true;
        else if (length == 3 && std::strncmp(at, "out", 3) == 0)
            s_outputs_on = true;
        else if (length > 0)
            std::fprintf(stderr, "SR1_PRISM_DUMP_KINDS: unknown kind \"%.*s\" (frame, out)\n",
                         int(length), at);
        at += length + (end ? 1 : 0);
    }
}

void decide() {
    if (s_decision.load() != DUMPS_UNKNOWN) return;
    const char* dir = std::getenv("SR1_PRISM_DUMP_DIR");
    int decision = DUMPS_OFF;
    if (dir && *dir && std::strlen(dir) < DUMP_DIR_LIMIT) {
        std::snprintf(s_dir, sizeof s_dir, "%s", dir);
        const char* ms = std::getenv("SR1_PRISM_DUMP_MS");
        long interval = ms ? std::strtol(ms, nullptr, 10) : 0;
        s_interval_ms = interval > 0 ? uint32_t(interval) : DUMP_DEFAULT_INTERVAL_MS;
        read_kinds();
        const char* step = std::getenv("SR1_PRISM_DUMP_OUT_STEP");
        const long every = step ? std::strtol(step, nullptr, 10) : 1;
        s_output_step = every >= 1 && every <= 16 ? int(every) : 1;
        decision = DUMPS_ON;
    }
    s_decision.store(decision);
}

// The file header and the info header's common fields of a bottom-up BMP whose pixels follow
// `header_bytes` of headers (and colours).
void WriteBmpHeader(uint8_t* header, uint32_t header_bytes, uint32_t info_bytes, int width,
                    int height, int bits, uint32_t image_bytes) {
    header[0] = 'B';
    header[1] = 'M';
    write_le32(header + 2, image_bytes + header_bytes);
    write_le32(header + 10, header_bytes);
    write_le32(header + 14, info_bytes);
    write_le32(header + 18, uint32_t(width));
    write_le32(header + 22, uint32_t(height));
    write_le16(header + 26, 1);
    write_le16(header + 28, uint16_t(bits));
    write_le32(header + 34, image_bytes);
}

// A 32-bit BMP as SDL_SaveBMP writes an ARGB surface (the 108-byte header with the channel
// masks, rows bottom-up), written straight from the pixels: SDL's copy and conversion of a
// window-sized surface cost more than the read-back itself.
bool write_bmp32(const char* path, const uint32_t* pixels, int width, int height,
                 int pitch_bytes) {
    constexpr uint32_t header_bytes = 14 + 108;
    const uint64_t row_bytes = uint64_t(width) * 4;
    const uint64_t image_bytes = row_bytes * uint32_t(height);
    if (image_bytes + header_bytes > UINT32_MAX) return false;
    FILE* file = std::fopen(path, "wb");
    if (!file) return false;
    uint8_t header[header_bytes] = {};
    WriteBmpHeader(header, header_bytes, 108, width, height, 32, uint32_t(image_bytes));
    write_le32(header + 30, 3); // channel masks follow
    write_le32(header + 54, 0x00FF0000u);
    write_le32(header + 58, 0x0000FF00u);
    write_le32(header + 62, 0x000000FFu);
    write_le32(header + 66, 0xFF000000u);
    write_le32(header + 70, 0x57696E20u); // "Win ": the system's colour space
    bool ok = std::fwrite(header, sizeof header, 1, file) == 1;
    std::vector<uint8_t> row(static_cast<size_t>(row_bytes));
    for (int y = height - 1; ok && y >= 0; --y) {
        const uint32_t* from = reinterpret_cast<const uint32_t*>(
            reinterpret_cast<const uint8_t*>(pixels) + size_t(y) * size_t(pitch_bytes));
        for (int x = 0; x < width; ++x)
            write_le32(&row[size_t(x) * 4], from[x]);
        ok = std::fwrite(row.data(), row.size(), 1, file) == 1;
    }
    ok = (std::fclose(file) == 0) && ok;
    return ok;
}

} // namespace

int dump_write_bmp8(const char* path, const uint8_t* pixels, const uint8_t* palette, int width,
                    int height) {
    if (!path || !pixels || !palette || width <= 0 || height <= 0) return 0;
    // Rows are padded to 4 bytes so every width gives a valid file; 320 needs none.
    const uint32_t row_bytes = dump_bmp8_row_bytes(width);
    const uint64_t image_bytes = uint64_t(row_bytes) * uint32_t(height);
    if (image_bytes + BMP8_HEADER_BYTES > UINT32_MAX) return 0;
    FILE* file = std::fopen(path, "wb");
    if (!file) return 0;

    uint8_t header[BMP8_HEADER_BYTES] = {};
    WriteBmpHeader(header, BMP8_HEADER_BYTES, 40, width, height, 8, uint32_t(image_bytes));
    write_le32(header + 46, 256);
    std::memcpy(header + 54, palette, 1024);
    bool ok = std::fwrite(header, sizeof header, 1, file) == 1;

    std::vector<uint8_t> row(row_bytes, 0);
    for (int y = height - 1; ok && y >= 0; --y) {
        std::memcpy(row.data(), pixels + size_t(y) * size_t(width), size_t(width));
        ok = std::fwrite(row.data(), row_bytes, 1, file) == 1;
    }
    ok = (std::fclose(file) == 0) && ok;
    return ok ? 1 : 0;
}

int dump_enabled() {
    decide();
    return s_decision.load() == DUMPS_ON;
}

int dump_frame_due() {
    if (!dump_enabled() || !s_outputs_on) return 0;
    if (s_burst_left < 0) {
        s_burst_left = 0;
        const char* burst = std::getenv("SR1_PRISM_DUMP_BURST");
        unsigned start = 0;
        int count = 0;
        if (burst && std::sscanf(burst, "%u,%d", &start, &count) == 2 && count > 0) {
            s_burst_start_ms = start;
            s_burst_left = count;
        }
    }
    const uint32_t now = s_now_ms();
    if (s_burst_left > 0 && time_reached(now, s_burst_start_ms)) {
        --s_burst_left;
        return 1;
    }
    if (time_reached(now, s_next_output_ms)) {
        s_next_output_ms = now + s_interval_ms;
        return 1;
    }
    return 0;
}

void dump_save_output_bmp(const uint32_t* pixels, int width, int height, int pitch_bytes) {
    if (!pixels || width <= 0 || height <= 0 || pitch_bytes < width * 4 || !dump_enabled() ||
        !s_outputs_on)
        return;
    char path[DUMP_DIR_LIMIT + 32];
    std::snprintf(path, sizeof path, "%s/out-%04u.bmp", s_dir, s_output_number++);
    // A long run that only reads what screen it was keeps one pixel of each step square: a
    // window three times the picture's size dumps the picture's own pixels.
    std::vector<uint32_t> sampled;
    if (s_output_step > 1) {
        const int w = width / s_output_step, h = height / s_output_step;
        if (w <= 0 || h <= 0) return;
        sampled.resize(size_t(w) * size_t(h));
        for (int y = 0; y < h; ++y) {
            const uint32_t* row = reinterpret_cast<const uint32_t*>(
                reinterpret_cast<const uint8_t*>(pixels) +
                size_t(y) * size_t(s_output_step) * size_t(pitch_bytes));
            for (int x = 0; x < w; ++x)
                sampled[size_t(y) * size_t(w) + size_t(x)] = row[size_t(x) * size_t(s_output_step)];
        }
        pixels = sampled.data();
        width = w;
        height = h;
        pitch_bytes = w * 4;
    }
    if (!write_bmp32(path, pixels, width, height, pitch_bytes)) return;
    std::fprintf(stderr, "output dump %s at %u ms\n", path, s_now_ms());
    if (s_output_note) s_output_note(path);
}

void dump_output_if_due(SDL_Renderer* renderer) {
    if (!renderer || !dump_frame_due()) return;
    int width = 0, height = 0;
    if (SDL_GetRendererOutputSize(renderer, &width, &height) != 0 || width <= 0 || height <= 0)
        return;
    // Kept from dump to dump: a fresh window-sized buffer each time is a fresh mapping to fault in.
    static std::vector<uint32_t> pixels;
    pixels.resize(size_t(width) * size_t(height));
    if (SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(),
                             width * 4) != 0)
        return;
    dump_save_output_bmp(pixels.data(), width, height, width * 4);
}

void dump_frame_if_due(const uint8_t* pixels, const uint8_t* palette, int width, int height) {
    if (!dump_enabled() || !pixels || !palette) return;
    ++s_presents;
    const uint32_t now = s_now_ms();
    if (!s_frames_on || !time_reached(now, s_next_frame_ms)) return;
    s_next_frame_ms = now + s_interval_ms;
    char path[DUMP_DIR_LIMIT + 32];
    std::snprintf(path, sizeof path, "%s/frame-%04u.bmp", s_dir, s_frame_number++);
    if (dump_write_bmp8(path, pixels, palette, width, height))
        std::fprintf(stderr, "frame dump %s at %u ms after %u presents\n", path, now, s_presents);
}

void dump_set_clock(uint32_t (*now_ms)()) {
    s_now_ms = now_ms ? now_ms : sdl_ticks;
}

void dump_reset() {
    s_decision.store(DUMPS_UNKNOWN);
    s_dir[0] = 0;
    s_interval_ms = DUMP_DEFAULT_INTERVAL_MS;
    s_frames_on = s_outputs_on = true;
    s_output_step = 1;
    s_next_output_ms = 0;
    s_burst_start_ms = 0;
    s_burst_left = -1;
    s_next_frame_ms = 0;
    s_output_number = 0;
    s_frame_number = 0;
    s_presents = 0;
}

// Every global of this module back to its start value, so that one test cannot leave state
// for the next.
void dump_set_output_note(void (*note)(const char* path)) {
    s_output_note = note;
}

void dump_reset_state() {
    dump_reset();
    s_now_ms = sdl_ticks;
    s_output_note = nullptr;
}

std::vector<uint8_t> dump_bmp24_top_down(int width, int height, size_t* row_bytes) {
    const size_t row = (size_t(width) * 3 + 3) & ~size_t(3);
    std::vector<uint8_t> file(54 + row * size_t(height), 0);
    file[0] = 'B';
    file[1] = 'M';
    write_le32(&file[2], uint32_t(file.size()));
    write_le32(&file[10], 54);
    write_le32(&file[14], 40);
    write_le32(&file[18], uint32_t(width));
    write_le32(&file[22], uint32_t(-height)); // rows from the top
    write_le16(&file[26], 1);
    write_le16(&file[28], 24);
    if (row_bytes) *row_bytes = row;
    return file;
}

int dump_write_bytes(const char* path, const std::vector<uint8_t>& bytes) {
    FILE* f = path ? std::fopen(path, "wb") : nullptr;
    if (!f) return 0;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return (std::fclose(f) == 0 && ok) ? 1 : 0;
}
