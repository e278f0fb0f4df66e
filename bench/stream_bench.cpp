// LZO1X decoding of one stream-file chunk, as the Streamer unpacks a sub-file's chunks. Reports
// the decode rate in MB/s of decoded bytes and how many times longer the decode takes than a
// plain copy of the same bytes, the two timed in alternating rounds.
#include "audio/stream_file.h"
#include "bench/decode_rate.h"
#include "tools/writers/stream_writer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr size_t kChunkBytes = 32768;

void DecodeChunk(benchmark::State& state, const Bytes& chunk) {
    const Bytes packed = stream_writer_pack(chunk.data(), chunk.size());
    std::vector<uint8_t> out(chunk.size());
    uint32_t produced = 0;
    auto decode = [&] {
        return stream_unpack_chunk(packed.data(), uint32_t(packed.size()), out.data(),
                                   uint32_t(out.size()), &produced) == 0 &&
               produced == chunk.size();
    };
    ReportDecodeRate(state, decode, out, packed.size());
}

// 16-bit stereo music: a loop of tones repeating every 512 frames, with noise over every
// other stretch of 1024 frames (a part that does not repeat), so about half of it packs.
Bytes MusicChunk() {
    Bytes chunk(kChunkBytes);
    uint32_t noise = 12345;
    for (size_t frame = 0; frame < kChunkBytes / 4; ++frame) {
        const double phase = 2 * M_PI * double(frame % 512) / 512.0;
        const bool noisy = (frame / 1024) % 2 == 1;
        for (int side = 0; side < 2; ++side) {
            noise = noise * 1664525u + 1013904223u;
            double v = 9000.0 * std::sin((side ? 3 : 2) * phase) + 3000.0 * std::sin(16 * phase);
            int16_t sample = int16_t(int(v) + (noisy ? int(noise >> 22) - 512 : 0));
            chunk[frame * 4 + size_t(side) * 2] = uint8_t(sample);
            chunk[frame * 4 + size_t(side) * 2 + 1] = uint8_t(uint16_t(sample) >> 8);
        }
    }
    return chunk;
}

// Text of a briefing: long repeats, the best case for the decoder.
Bytes TextChunk() {
    static const char kLine[] = "Squadron, your target is the relay station at Nav 2. ";
    Bytes chunk(kChunkBytes);
    for (size_t i = 0; i < kChunkBytes; ++i)
        chunk[i] = uint8_t(kLine[i % (sizeof kLine - 1)]);
    return chunk;
}

void BM_StreamChunkDecodeMusic(benchmark::State& state) {
    DecodeChunk(state, MusicChunk());
}
void BM_StreamChunkDecodeText(benchmark::State& state) {
    DecodeChunk(state, TextChunk());
}

} // namespace

BENCHMARK(BM_StreamChunkDecodeMusic)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StreamChunkDecodeText)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);
