// IMA ADPCM: 16-bit samples as 4-bit codes, with the standard 89-step table and 16-entry index
// table. The coder's state (predictor and step index) is carried from sample to sample; a
// block that starts from a known state decodes on its own.
#pragma once

#include <cstdint>

constexpr int IMA_ADPCM_STEPS = 89;

struct ImaAdpcmState {
    int predictor = 0; // -32768..32767
    int index = 0;     // 0..88
};

// One sample: its code (0..15), the state moved on exactly as the decoder moves it.
uint8_t ima_adpcm_encode_sample(ImaAdpcmState* state, int sample);
// One code (its low four bits): the sample, the state moved on.
int16_t ima_adpcm_decode_sample(ImaAdpcmState* state, uint8_t code);

// `count` samples into count / 2 bytes, two codes a byte, the earlier sample in the low nibble
// (count even).
void ima_adpcm_encode(ImaAdpcmState* state, const int16_t* samples, int count, uint8_t* codes);
// The reverse: `count` samples from count / 2 bytes, starting from `state` (its index clamped
// to 0..88 first).
void ima_adpcm_decode(ImaAdpcmState* state, const uint8_t* codes, int count, int16_t* samples);
