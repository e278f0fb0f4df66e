// Our own writer of WAV (RIFF) and AIFF (IFF) sound files, chunk by chunk, so that tests can
// build well-formed files and damaged ones alike.
#pragma once

#include "tools/writers/writer_io.h"

#include <cstdint>
#include <vector>

// One chunk: 4-byte id, 32-bit length (little-endian for RIFF, big-endian for IFF), the body,
// and a pad byte after an odd body.
Bytes riff_chunk(const char* id, const Bytes& body);
Bytes iff_chunk(const char* id, const Bytes& body);
// "RIFF"/"FORM", the length of everything after it, the form type ("WAVE"/"AIFF"), the chunks.
Bytes riff_form(const char* type, const std::vector<Bytes>& chunks);
Bytes iff_form(const char* type, const std::vector<Bytes>& chunks);

// WAV pieces. `pcm` is in the file's own encoding: 8-bit unsigned, 16-bit little-endian signed.
Bytes wav_fmt_chunk(uint32_t rate_hz, int bits, int channels, uint16_t format_tag = 1);
Bytes wav_data_chunk(const Bytes& pcm);
Bytes wav_file(uint32_t rate_hz, int bits, int channels, const Bytes& pcm);

// AIFF pieces. `pcm` is in the file's own encoding: 8-bit signed, 16-bit big-endian signed.
void put_extended80(Bytes& out, double value); // 80-bit IEEE extended, big-endian
Bytes aiff_comm_chunk(uint32_t rate_hz, int bits, int channels, uint32_t frames);
Bytes aiff_ssnd_chunk(const Bytes& pcm);
struct AiffMarker {
    uint16_t id;
    uint32_t position; // frame
    const char* name;
};
Bytes aiff_mark_chunk(const std::vector<AiffMarker>& markers);
Bytes aiff_file(uint32_t rate_hz, int bits, int channels, const Bytes& pcm);
// With a loop from frame `loop_start` to `loop_end` in a MARK chunk.
Bytes aiff_file_looped(uint32_t rate_hz, int bits, int channels, const Bytes& pcm,
                       uint32_t loop_start, uint32_t loop_end);

// 16-bit samples to bytes in either order, and 8-bit signed samples as one encoding or the other.
Bytes pcm16_le(const std::vector<int16_t>& samples);
Bytes pcm16_be(const std::vector<int16_t>& samples);
Bytes pcm8_unsigned(const std::vector<int8_t>& samples);
Bytes pcm8_signed(const std::vector<int8_t>& samples);
