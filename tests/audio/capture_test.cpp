// The whole chain heard on the real device: 17 sounds on 16 voices and stream 0, captured by
// SDL's disk driver, equal sample for sample an offline dsp_mix of the same inputs.
#include "tests/audio/audio_fixture.h"

#include "audio/stream_file.h"
#include "tools/writers/sound_writer.h"
#include "tools/writers/stream_writer.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace {

constexpr int kBuffers = 8; // compared device buffers

std::vector<int16_t> Tone(size_t count, int period, int amplitude) {
    std::vector<int16_t> out(count);
    for (size_t i = 0; i < count; ++i) {
        const int phase = int(i % size_t(period));
        out[i] = int16_t((phase < period / 2 ? phase : period - phase) * 2 * amplitude / period -
                         amplitude / 2);
    }
    return out;
}

// Stream 0 plays a stream file: its header gives the ring and the format, and its packets,
// read through the stream file reader, fill the ring.
void FeedStream0(const std::string& path, const Bytes& expected) {
    size_t at = 0;
    StreamFile file;
    ASSERT_EQ(stream_file_load(path.c_str(), &file), 0);
    const StreamHeader& header = file.header;
    ASSERT_EQ(dsps_alloc(0, header.ring_size_bytes, header.rate_hz, header.bits, header.channels),
              0);
    for (uint32_t p = 0; p < header.packet_count; ++p) {
        const StreamPacket& packet = file.packets[p];
        void* range = nullptr;
        uint32_t bytes = 0;
        dsps_lock(0, packet.end - packet.start, &range, &bytes);
        ASSERT_EQ(bytes, packet.end - packet.start) << "packet " << p;
        ASSERT_EQ(stream_file_read_packet(&file, p, range, bytes), long(bytes)) << "packet " << p;
        ASSERT_LE(at + bytes, expected.size());
        EXPECT_EQ(std::memcmp(range, expected.data() + at, bytes), 0) << "packet " << p;
        at += bytes;
        dsps_unlock(0);
    }
    stream_file_free(&file);
    dsps_set_volume(0, 40000);
    dsps_play(0);
}

// Three packets of a stereo 16-bit signal, each its own tone, in a ring that holds them all.
// The packets' PCM one after another.
Bytes WriteStreamFile(const std::string& path) {
    Bytes pcm;
    StreamWriterSpec spec;
    spec.channels = 2;
    spec.bits = 16;
    spec.rate_hz = 22050;
    for (int p = 0; p < 3; ++p) {
        StreamWriterPacket packet;
        packet.pcm = pcm16_le(Tone(2 * 1000, 61 + 36 * p, 9000 + 2000 * p));
        put_bytes(pcm, packet.pcm.data(), packet.pcm.size());
        spec.packets.push_back(packet);
    }
    spec.ring_size_bytes = 3 * 4 * 1000;
    const Bytes bytes = write_stream_file(spec);
    EXPECT_TRUE(WriteBytesToFile(path, bytes));
    return pcm;
}

// The same 17 sounds each time: mixed widths, channels, rates, pans and volumes, one looping;
// the 17th is the quietest and waits without a voice.
void StartInputs() {
    struct Input {
        uint32_t rate;
        int bits, channels;
        uint16_t volume;
        int pan; // the pan word
        bool loop;
    };
    const Input inputs[17] = {
        {22050, 16, 1, 65535, 0, false},          {11025, 8, 1, 60000, 32 << 9, false},
        {44100, 16, 2, 50000, -(64 << 9), false}, {8000, 8, 2, 45000, 100 << 9, false},
        {22050, 16, 1, 40000, 16 << 9, true},     {16000, 16, 1, 35000, 120 << 9, false},
        {32000, 8, 1, 30000, 8 << 9, false},      {22050, 16, 2, 28000, 70 << 9, false},
        {11025, 16, 1, 26000, 90 << 9, false},    {44100, 8, 1, 24000, 4 << 9, false},
        {22050, 8, 2, 22000, 50 << 9, false},     {12000, 16, 2, 20000, 110 << 9, false},
        {24000, 16, 1, 18000, 24 << 9, false},    {22050, 16, 1, 16000, 127 << 9, false},
        {11025, 8, 1, 14000, 60 << 9, false},     {44100, 16, 1, 12000, 30 << 9, false},
        {22050, 16, 1, 1000, 0, false},
    };
    int n = 0;
    for (const Input& in : inputs) {
        const uint32_t frames = 30000;
        const std::vector<int16_t> wave =
            Tone(size_t(frames) * size_t(in.channels), 40 + 7 * n, 20000 - 600 * n);
        Bytes file;
        if (in.bits == 16) {
            file = in.loop ? aiff_file_looped(in.rate, 16, in.channels, pcm16_be(wave), 0, 777)
                           : wav_file(in.rate, 16, in.channels, pcm16_le(wave));
        } else {
            std::vector<int8_t> narrow(wave.size());
            for (size_t i = 0; i < wave.size(); ++i)
                narrow[i] = int8_t(wave[i] >> 8);
            file = wav_file(in.rate, 8, in.channels, pcm8_unsigned(narrow));
        }
        Sample* sample = sample_new();
        const int loaded = in.loop ? sample_load_aiff(sample, file.data(), file.size())
                                   : sample_load_wav(sample, file.data(), file.size());
        ASSERT_EQ(loaded, 0) << n;
        Sound* sound = sound_new(sample);
        sound_set_volume(sound, in.volume);
        sound_set_pan(sound, int16_t(uint16_t(in.pan)));
        ASSERT_EQ(sound_play(sound), 0) << n;
        ++n;
    }
    ASSERT_EQ(sound_system_voices_held(), 16);
}

class CaptureTest : public DiskAudioTest {};

TEST_F(CaptureTest, SeventeenSoundsAndStreamZeroAreHeardAsTheOfflineMix) {
    const std::string music = dir_ / "music.str";
    const Bytes music_pcm = WriteStreamFile(music);
    // Heard: the inputs go in while the device is held off, so they all start on
    // one buffer's first frame.
    ASSERT_EQ(sound_system_init(), 0);
    ASSERT_EQ(sound_system_set_voices(16), 16);
    uint32_t released = 0;
    {
        MixerHold hold;
        StartInputs();
        FeedStream0(music, music_pcm);
        released = dsp_get_time();
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (dsp_get_time() < released + kBuffers + 2 && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    ASSERT_GE(dsp_get_time(), released + kBuffers + 2) << "the device stopped calling back";
    sound_system_shutdown();
    dsps_free(0);
    const std::string capture = ReadFile(capture_path_);

    // Offline: the same inputs, mixed by hand while the device waits.
    sound_system_reset_state();
    ScopedEnv offline_file("SDL_DISKAUDIOFILE", dir_ / "offline.raw");
    ASSERT_EQ(sound_system_init(), 0);
    ASSERT_EQ(sound_system_set_voices(16), 16);
    std::vector<int16_t> offline(size_t(kBuffers) * GAME_MIXER_FRAMES * 2);
    {
        MixerHold hold;
        StartInputs();
        FeedStream0(music, music_pcm);
        for (int b = 0; b < kBuffers; ++b)
            dsp_mix(reinterpret_cast<uint8_t*>(offline.data() + size_t(b) * GAME_MIXER_FRAMES * 2),
                    GAME_MIXER_FRAMES * GAME_MIXER_FRAME_BYTES);
    }
    sound_system_shutdown();
    dsps_free(0);
    ASSERT_TRUE(offline[0] != 0 || offline[1] != 0);

    const size_t frames = capture.size() / 4;
    std::vector<int16_t> heard(frames * 2);
    for (size_t i = 0; i < heard.size(); ++i)
        heard[i] = int16_t(uint16_t(uint8_t(capture[2 * i]) | (uint8_t(capture[2 * i + 1]) << 8)));
    size_t first = 0;
    while (first < frames && heard[2 * first] == 0 && heard[2 * first + 1] == 0)
        ++first;
    ASSERT_LT(first, frames) << "the capture is silent";
    EXPECT_EQ(first % GAME_MIXER_FRAMES, 0u)
        << "the inputs did not start on a buffer's first frame";
    ASSERT_GE(frames - first, size_t(kBuffers) * GAME_MIXER_FRAMES);
    size_t differing = 0, first_difference = 0;
    for (size_t i = 0; i < offline.size(); ++i)
        if (heard[2 * first + i] != offline[i] && differing++ == 0) first_difference = i;
    EXPECT_EQ(differing, 0u) << "first at frame " << first_difference / 2;
}

} // namespace
