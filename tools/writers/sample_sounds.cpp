#include "tools/writers/sample_sounds.h"

#include "tools/writers/sound_writer.h"

#include <cstdio>
#include <vector>

int sample_sound_period(int file) {
    return 20 + 4 * file;
}

Bytes sample_sound_wav(int file) {
    const int period = sample_sound_period(file);
    std::vector<int16_t> samples(SAMPLE_SOUND_FRAMES);
    for (int i = 0; i < SAMPLE_SOUND_FRAMES; ++i)
        samples[size_t(i)] =
            int16_t(i % period < period / 2 ? SAMPLE_SOUND_AMPLITUDE : -SAMPLE_SOUND_AMPLITUDE);
    return wav_file(SAMPLE_SOUND_RATE_HZ, 16, 1, pcm16_le(samples));
}

bool sample_add_sounds(SampleData& set, std::string* error) {
    for (int file = 0; file < SAMPLE_SOUND_FILES; ++file) {
        char name[32];
        std::snprintf(name, sizeof name, "%s/SFX%02d.WAV", SAMPLE_DATA_FOLDER, file);
        if (!sample_put_file(set, name, sample_sound_wav(file), error)) return false;
    }
    return true;
}
