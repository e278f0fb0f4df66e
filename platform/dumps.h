// Frame dumps for unattended runs: the game's 320 x 200 frame as an 8-bit BMP and the
// presenter's composed output as a 32-bit BMP, written into the folder SR1_PRISM_DUMP_DIR
// names, every SR1_PRISM_DUMP_MS (2000) milliseconds and in a burst (SR1_PRISM_DUMP_BURST
// "start_ms,count"). SR1_PRISM_DUMP_KINDS ("frame", "out" or "frame,out", the default) picks
// which of the two are written; SR1_PRISM_DUMP_OUT_STEP (1..16) keeps only every so many pixels
// of the output, for long runs that tell screens apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct SDL_Renderer;

constexpr uint32_t BMP8_HEADER_BYTES = 1078; // file and info headers plus 256 colours
constexpr int DUMP_DEFAULT_INTERVAL_MS = 2000;

// Bytes in one stored row of an 8-bit BMP: rows are padded to a multiple of 4.
inline uint32_t dump_bmp8_row_bytes(int width) {
    return (uint32_t(width) + 3u) & ~3u;
}

// Writes an 8-bit BMP (rows bottom-up) with the 1024-byte palette (blue, green, red, fourth
// byte) as given. 1 when written; a file that does not open is skipped silently (0).
int dump_write_bmp8(const char* path, const uint8_t* pixels, const uint8_t* palette, int width,
                    int height);

// A 24-bit BMP with its rows from the top (the pages drawn at window size): the 14- and 40-byte
// headers filled but for the image size, and the rows, `row_bytes` each (padded to 4), zero
// from byte 54 on.
std::vector<uint8_t> dump_bmp24_top_down(int width, int height, size_t* row_bytes);
// Writes the bytes to the path: 1 when all were written, 0 (and nothing said) otherwise.
int dump_write_bytes(const char* path, const std::vector<uint8_t>& bytes);

// 1 when the dump folder is set (decided on the first call).
int dump_enabled();
// Whether an output dump is due now; counts the burst down.
int dump_frame_due();
// Saves 32-bit ARGB pixels as "<dir>/out-NNNN.bmp".
void dump_save_output_bmp(const uint32_t* pixels, int width, int height, int pitch_bytes);
// When due, reads the renderer's output back and saves it; any SDL failure skips the dump.
void dump_output_if_due(SDL_Renderer* renderer);
// Counts the present and, when the interval has passed, writes "<dir>/frame-NNNN.bmp".
void dump_frame_if_due(const uint8_t* pixels, const uint8_t* palette, int width, int height);

// Called with each output dump's path once it is written (null: nobody), so that what the frame
// was drawn from can be written beside it.
void dump_set_output_note(void (*note)(const char* path));

// The millisecond clock of the dump times (SDL's ticks unless set); null restores it.
void dump_set_clock(uint32_t (*now_ms)());
// Forgets every setting and count, so the environment is read again on next use.
void dump_reset();

// Every global of this module back to its start value (for tests that run one after another).
void dump_reset_state();
