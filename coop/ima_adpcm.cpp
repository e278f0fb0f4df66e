/*
 * Turns 16-bit samples into 4-bit codes and back, each code holding the quantised difference from
 * a running prediction. Encoding and decoding both move the caller's state through the same sample
 * decoder, so the two sides stay in step. Codes must therefore be decoded in the order they were
 * encoded, from the same starting state.
 */
#include "coop/ima_adpcm.h"

namespace {

constexpr int16_t kSteps[IMA_ADPCM_STEPS] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,   253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,   876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749,  3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493,  10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

// The sign bit does not affect the move, so both halves match: small differences step down one
// entry, large ones climb up to eight.
constexpr int8_t kIndexMoves[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

int Clamp(int value, int low, int high) {
    return value < low ? low : value > high ? high : value;
}

} // namespace

int16_t ima_adpcm_decode_sample(ImaAdpcmState* state, uint8_t code) {
    code &= 15;
    const int index = Clamp(state->index, 0, IMA_ADPCM_STEPS - 1);
    const int step = kSteps[index];
    int diff = step >> 3;
    if (code & 4) diff += step;
    if (code & 2) diff += step >> 1;
    if (code & 1) diff += step >> 2;
    const int predictor = (code & 8) ? state->predictor - diff : state->predictor + diff;
    state->predictor = Clamp(predictor, -32768, 32767);
    state->index = Clamp(index + kIndexMoves[code], 0, IMA_ADPCM_STEPS - 1);
    return int16_t(state->predictor);
}

// From predictor 0 and index 0 (step 7), sample 10 gives code 6: 10 - 7 leaves 3, and 3 - 3 leaves
// 0. Decoding adds 0 + 7 + 3, so the predictor becomes 10 and the index 6.
uint8_t ima_adpcm_encode_sample(ImaAdpcmState* state, int sample) {
    const int step = kSteps[Clamp(state->index, 0, IMA_ADPCM_STEPS - 1)];
    int d = sample - state->predictor;
    uint8_t code = 0;
    if (d < 0) {
        code = 8;
        d = -d;
    }
    if (d >= step) {
        code |= 4;
        d -= step;
    }
    if (d >= step / 2) {
        code |= 2;
        d -= step / 2;
    }
    if (d >= step / 4) code |= 1;
    // Predicting from the decoded value, not the true sample, keeps rounding errors from piling
    // up.
    ima_adpcm_decode_sample(state, code);
    return code;
}

void ima_adpcm_encode(ImaAdpcmState* state, const int16_t* samples, int count, uint8_t* codes) {
    // With an odd count the last sample is skipped.
    for (int i = 0; i + 1 < count; i += 2) {
        const uint8_t low = ima_adpcm_encode_sample(state, samples[i]);
        const uint8_t high = ima_adpcm_encode_sample(state, samples[i + 1]);
        codes[i / 2] = uint8_t(low | (high << 4));
    }
}

void ima_adpcm_decode(ImaAdpcmState* state, const uint8_t* codes, int count, int16_t* samples) {
    state->index = Clamp(state->index, 0, IMA_ADPCM_STEPS - 1);
    state->predictor = Clamp(state->predictor, -32768, 32767);
    for (int i = 0; i + 1 < count; i += 2) {
        samples[i] = ima_adpcm_decode_sample(state, codes[i / 2] & 15);
        samples[i + 1] = ima_adpcm_decode_sample(state, codes[i / 2] >> 4);
    }
}
