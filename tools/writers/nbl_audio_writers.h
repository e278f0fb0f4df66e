// Writers of the Nebulon demo's sound formats: AIFF speech (11025 Hz, mono, 16-bit) with its
// mouth markers, and 'snd ' resources of format 1 holding 8-bit unsigned samples.
#pragma once

#include "tools/writers/sound_writer.h"
#include "tools/writers/writer_io.h"

#include <cstdint>
#include <vector>

// The speech file: "COMM", then "MARK" when there are markers, then "SSND".
Bytes nbl_speech_aiff_bytes(const std::vector<int16_t>& samples,
                            const std::vector<AiffMarker>& markers);

struct NblSndSpec {
    Bytes samples;                // 8-bit unsigned, 128 silence
    uint32_t rate = 22050u << 16; // 16.16 fixed point Hz
    uint32_t header_offset = 20;  // where the sound header starts (zeros before it)
    uint32_t loop_start = 0, loop_end = 0;
    uint8_t encoding = 0; // 0 the standard header
    uint8_t base_note = 60;
};
Bytes nbl_snd_resource_bytes(const NblSndSpec& spec);
