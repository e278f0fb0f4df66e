// The game's degree tables (read-only data).
#pragma once

#include <cstdint>

// Sine and cosine x 256 for -720..720 degrees (entry i is angle i - 720), then 7 zeros.
constexpr int TRIG_TABLE_SIZE = 1448;
constexpr int TRIG_TABLE_ZERO = 720;
// Arc sine and arc cosine in degrees for -256..256 (entry i is argument i - 256), then 7 spares.
constexpr int ARC_TABLE_SIZE = 520;
constexpr int ARC_TABLE_ZERO = 256;

extern const int16_t kSinTable[TRIG_TABLE_SIZE];
extern const int16_t kCosTable[TRIG_TABLE_SIZE];
extern const int16_t kAsinTable[ARC_TABLE_SIZE];
extern const int16_t kAcosTable[ARC_TABLE_SIZE];
