// The LZW decoder of the game's packed (kind 1) container entries.
//
// Codes are read least significant bit first, 9 bits wide after every reset and growing to 12.
// 256 resets the dictionary, 257 ends the data, 0..255 are literal bytes and 258..4095 are
// dictionary entries. The data must start with 256 (or be 257 alone for an empty result) and
// end with 257 exactly when the output is full.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int LZW_RESET_CODE = 256;
constexpr int LZW_END_CODE = 257;
constexpr int LZW_FIRST_FREE_CODE = 258;
constexpr int LZW_MAX_CODE = 4095;
constexpr int LZW_MIN_WIDTH = 9;
constexpr int LZW_MAX_WIDTH = 12;

// Decodes `input` into `output`. Returns 1 when the data decode to exactly `capacity` bytes
// (`*out_count` then equals it), else 0; nothing is ever written past `capacity`. On a 0 result
// `*out_count` holds the bytes written before the data ended (0 when they failed before).
int lzw_decode(const uint8_t* input, size_t input_length, uint8_t* output, size_t capacity,
               size_t* out_count);

// The most bytes that `packed_bytes` of LZW data can decode to: every code takes at least 9
// bits, the k-th code after a reset writes at most k bytes and no string is longer than a full
// dictionary allows. A size above this cannot decode.
uint64_t lzw_max_decoded_size(uint64_t packed_bytes);
