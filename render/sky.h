// The sky set: HD pictures for the game's far backdrop objects (planets, suns, nebulae) and for
// the title logo, from the "sky" folder inside the models folder:
//   sky.txt          lines "n bright a b": backdrop number n (1..15, the game's art number), a
//                    bright flag (non-zero = 1) and two size factors; "#" starts a comment line
//   backdrop-NN.png  the picture of backdrop NN
//   title-logo.png   the title logo
// Loaded at renderer start after the model set; without sky.txt nothing of it is loaded.
#pragma once

#include <cstddef>
#include <cstdint>

struct GpuTexture;

constexpr int SKY_BACKDROP_COUNT = 15;
constexpr size_t SKY_LINE_LIMIT = 255; // characters a line; the rest of a longer one is dropped
constexpr size_t SKY_FILE_LIMIT_BYTES = 1u << 20;

// One backdrop number as sky.txt lists it.
struct SkyLine {
    uint8_t listed = 0;
    uint8_t bright = 0;
    float a = 0, b = 0;
};

// One backdrop as loaded: its picture's texture (descriptor slot 14 + n), scaled by a x b.
struct SkyBackdrop {
    GpuTexture* texture = nullptr;
    uint8_t loaded = 0;
    uint8_t bright = 0; // drawn at 1.8 times the brightness
    float a = 0, b = 0;
};

// Indexed by the backdrop number; entry 0 is never used.
extern SkyBackdrop sky_backdrops[SKY_BACKDROP_COUNT + 1];

// sky.txt's bytes into a table indexed by backdrop number. A data line is taken only when its
// four fields read, n is 1..15 and both factors are finite; a later line for the same n replaces
// the earlier one. Returns the count of numbers listed.
int sky_parse(const char* text, size_t size, SkyLine out[SKY_BACKDROP_COUNT + 1]);

// Loads the backdrops and the title logo from "<models_folder>/sky" and says what it found.
// Needs the renderer's device; releases a set loaded before.
void sky_load(const char* models_folder);
// texture_create_with_mips for backdrop n (1..15): BGRA with its mip chain, descriptor slot
// 14 + n. 1 when it is ready.
int backdrop_texture_create(int n, const uint8_t* bgra, uint32_t width, uint32_t height);
// The backdrops' and the logo's textures, and the table back to empty.
void sky_release();

// The texture of backdrop n when it is loaded; null otherwise.
GpuTexture* sky_backdrop_texture(int n);
// 1 when backdrop n (1..15) has an HD picture.
int sky_backdrop_loaded(int n);
