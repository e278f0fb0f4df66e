// Reading what SDL's disk audio driver wrote: the raw interleaved 32-bit float stereo frames of
// a device (SDL_AUDIODRIVER=disk, SDL_DISKAUDIOFILE), and what a test measures in them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The left channel of a capture of interleaved float stereo frames.
std::vector<float> CaptureLeftChannel(const std::string& raw);

// Where `wanted` first appears sample for sample in `heard` at or after `from`; npos if nowhere.
size_t FindSamples(const std::vector<float>& heard, const std::vector<float>& wanted,
                   size_t from = 0);

// The root mean square of `count` samples from `at` (0 past the end).
double RmsLevel(const std::vector<float>& heard, size_t at, size_t count);

// The energy of each of the 12 pitch classes (C, C#, ..., B) over `count` samples from `at` at
// `rate` Hz: the power at every equal-tempered semitone from MIDI key 36 to 95 (a Hann-windowed
// DFT bin at each key's frequency), summed by pitch class and scaled to a sum of 1 (all 0 in
// silence). Two passages in different keys or chords give different profiles.
std::vector<double> PitchClassProfile(const std::vector<float>& heard, size_t at, size_t count,
                                      int rate);

// The Euclidean distance between two profiles of the same size.
double ProfileDistance(const std::vector<double>& a, const std::vector<double>& b);
