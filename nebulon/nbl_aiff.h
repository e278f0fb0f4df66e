// The demo's spoken lines and sampled sounds: AIFF speech (11025 Hz, mono, 16-bit), the mouth
// shapes its marker names spell, and Macintosh 'snd ' resources of format 1 (8-bit unsigned).
// Every number is big-endian and checked before it is used; failures return -1 with the error
// text set and leave nothing allocated.
#pragma once

#include "nebulon/nbl_cmf.h"

#include <cstdint>
#include <vector>

constexpr uint32_t NBL_SPEECH_RATE_HZ = 11025;
constexpr int NBL_MOUTH_CLOSED = -1;

struct NblMouthMarker {
    uint32_t time = 0; // 1/60 s from the start of the sound
    int32_t shape = 0; // 0..9, or NBL_MOUTH_CLOSED
    bool operator==(const NblMouthMarker&) const = default;
};

struct NblSampledSound {
    uint8_t* samples = nullptr; // 8-bit unsigned, 128 silence; free with nbl_sampled_sound_free
    uint64_t length = 0;
    uint32_t rate = 0; // 16.16 fixed point Hz
};
void nbl_sampled_sound_free(NblSampledSound* sound);

// 0 with a new block of frame count x 2 bytes (big-endian 16-bit samples as stored).
int nbl_read_aiff_speech(const char* path, NblBlob* out);
// 0 with the markers' mouth shapes in time order (none when the file has no markers).
int nbl_read_aiff_markers(const char* path, std::vector<NblMouthMarker>* out);
int nbl_read_snd_resource(const uint8_t* bytes, uint64_t length, NblSampledSound* out);

// The same readers over a file already loaded; `name` stands for its path in messages.
int nbl_aiff_speech_from_bytes(const uint8_t* file, uint64_t length, const char* name,
                               NblBlob* out);
int nbl_aiff_markers_from_bytes(const uint8_t* file, uint64_t length, const char* name,
                                std::vector<NblMouthMarker>* out);
