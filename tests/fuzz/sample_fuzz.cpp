// Both sample loaders on any bytes. A loaded sample must describe only data it owns: whole
// frames inside its buffer, and a loop inside its frames.
#include "audio/sound_system.h"
#include "tests/fuzz/fuzz_init.h"

#include <cstdlib>
#include <vector>

namespace {

void Check(const Sample* sample, int result) {
    if (result != 0) {
        if (sample->flags != 0 || sample->data) std::abort();
        return;
    }
    if (!(sample->flags & SAMPLE_READY)) std::abort();
    if (sample->frames && !sample->data) std::abort();
    if (sample->frames && sample->frame_bytes != sample->channels * sample->bits / 8) std::abort();
    if (sample->frames && (sample->rate < 4000 || sample->rate > 44100)) std::abort();
    if (sample->flags & SAMPLE_LOOPING) {
        if (sample->loop_start >= sample->loop_end || sample->loop_end > sample->frames)
            std::abort();
    } else if (sample->loop_end > sample->frames) {
        std::abort();
    }
    // Every byte of the data is there to be read.
    uint8_t sum = 0;
    for (size_t i = 0; i < size_t(sample->frames) * sample->frame_bytes; ++i)
        sum ^= sample->data[i];
    volatile uint8_t kept = sum;
    (void)kept;
}

} // namespace

FUZZ_TARGET(data, size) {
    // An exact copy, so that a read past the end is caught.
    std::vector<uint8_t> bytes(data, data + size);
    Sample* wav = sample_new();
    Check(wav, sample_load_wav(wav, bytes.data(), bytes.size()));
    sample_delete(wav);
    Sample* aiff = sample_new();
    Check(aiff, sample_load_aiff(aiff, bytes.data(), bytes.size()));
    sample_delete(aiff);
    return 0;
}
