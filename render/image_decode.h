// PNG and JPEG pictures of the HD assets decoded to 32-bit BGRA: 4 bytes a pixel (b, g, r, a),
// rows top-down, no row padding. PNG through libpng, JPEG through libjpeg-turbo, told apart by
// their first bytes. The files come from outside the program, so every size is checked before
// anything is allocated: a file above kImageFileLimit bytes, a side above kImageSideLimit, or a
// header claiming more pixels than the file's bytes can hold is refused, and so is a file that
// ends early or holds a damaged stream. Each refusal is one line on standard error naming the
// file and why ("image <path>: <why>").
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr size_t kImageFileLimit = 64u * 1024u * 1024u;
constexpr uint32_t kImageSideLimit = 16384;
// At most 256 MiB of BGRA.
constexpr uint64_t kImagePixelLimit = 64ull * 1024ull * 1024ull;

// Decodes the file at `path` into `pixels` (resized to width x height x 4). 1 on success; 0 with
// the line said above, `pixels` emptied and the sizes 0.
int wic_decode_bgra(const char* path, std::vector<uint8_t>* pixels, uint32_t* width,
                    uint32_t* height);

// The same over bytes in memory; `name` is what the lines call them.
int image_decode_bgra(const uint8_t* data, size_t size, const char* name,
                      std::vector<uint8_t>* pixels, uint32_t* width, uint32_t* height);

// wic_decode_bgra into a block of the C allocator that the caller frees with free(); null when
// the path is null or the decoding fails.
uint8_t* image_load_bgra(const char* path, uint32_t* width, uint32_t* height);
