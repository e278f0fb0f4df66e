// The real program's Nebulon demo heard through SDL's disk driver: the player's lasers fire in
// the flight, and their sound, played at the shot's slot beside the camera, is in the capture
// sample for sample, at the volume of an object that near.
#include "nebulon/nbl_aiff.h"
#include "tests/support/audio_capture.h"
#include "tests/support/test_support.h"
#include "tests/support/sample_nebulon_folder.h"
#include "tools/writers/sample_nebulon.h"
#include "tools/writers/sample_nebulon_sound.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// A sortie's films are left out (each list skipped with a line), and the start-up sequence, so
// that the flight starts soon.
// The start-up sequence too: a folder without one of its files skips it with a line.
void LeaveOutSortieFilms(const std::string& demo) {
    std::filesystem::remove(demo + "/Movies/OPEN0.dcMov");
    std::filesystem::remove(demo + "/Movies/HALL.dcMov");
    std::filesystem::remove(demo + "/AIFF/intro.11");
}

// Where a sound starts in the capture alone on its voice, and at what volume: -1 when it is not
// there for its first `frames` frames.
int VolumeHeard(const std::vector<float>& heard, const NblSampledSound& sound, size_t frames,
                size_t* at) {
    const uint64_t step = sound.rate / 48000u;
    auto sample = [&](size_t k) { return int(sound.samples[(k * step) >> 16]) - 128; };
    size_t first = 0; // the sound's first sample off silence
    while (sample(first) == 0)
        ++first;
    for (size_t p = 1; p + frames < heard.size(); ++p) {
        if (heard[p - 1] != 0 || heard[p + first] == 0) continue;
        const int volume = int(std::lround(heard[p + first] * 32768.0f / float(sample(first))));
        bool same = volume > 0 && volume <= 127;
        for (size_t k = 0; same && k < frames; ++k)
            same = heard[p + k] == float(sample(k) * volume) * (1.0f / 32768.0f);
        if (same) {
            *at = p;
            return volume;
        }
    }
    return -1;
}

TEST(NblSoundEndToEnd, ThePlayersLasersAreHeardAtTheirShot) {
    TempDir dir;
    std::string error;
    ASSERT_TRUE(WriteSampleNebulonFolder(dir / "demo", &error)) << error;
    LeaveOutSortieFilms(dir / "demo");
    const std::string capture = dir / "capture.raw";
    ScriptedRun run;
    // Return starts the game from the title after the start-up films; then no input: the demo
    // quits.
    run.script = "1000 key Return;1400 key space;400 key space;400 key space";
    run.dump_ms = 100000;
    // On the test clock, so the keys land in the flight however busy the machine is.
    run.env = {"SR1_PRISM_TEST_CLOCK=1", "SR1_PRISM_DEMO_FOCUS=1", "SDL_AUDIODRIVER=disk",
               "SDL_DISKAUDIOFILE=" + capture, "SDL_DISKAUDIODELAY=1"};
    run.env.push_back("SR1_PRISM_NBL_NO_VISITS=1"); // no carrier visits
    run.env.push_back("SR1_PRISM_FLIGHT_SEED=7");  // one flight, whatever the machine
    const ProgramRun r =
        RunScripted({BuiltProgram("sr1-prism"), "--nbl-demo", dir / "demo"}, dir.path(), run);
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(r.errors.find("NBL audio unavailable"), std::string::npos) << r.errors;

    const std::vector<float> heard = CaptureLeftChannel(ReadFile(capture));
    ASSERT_GT(heard.size(), 48000u) << "a second of the demo's output";
    // The sample's fighter fires lasers: sound 8, which stays 8 for a shot of side 0.
    const CmfChunk* laser = nullptr;
    for (const CmfChunk& chunk : sample_nbl_sound_chunks())
        if (chunk.id == 8) laser = &chunk;
    ASSERT_NE(laser, nullptr);
    NblSampledSound sound;
    ASSERT_EQ(nbl_read_snd_resource(laser->bytes.data(), laser->bytes.size(), &sound), 0);
    size_t at = 0;
    const int volume = VolumeHeard(heard, sound, 2000, &at);
    nbl_sampled_sound_free(&sound);
    ASSERT_GT(volume, 0) << "no laser heard in the capture\n" << r.errors;
    // A shot leaves its gun next to the camera: at most a few hundred units away.
    EXPECT_GE(volume, 120) << "at frame " << at;
}

// Without a device the demo says so once and runs silent.
TEST(NblSoundEndToEnd, WithoutAnAudioDeviceTheDemoRunsSilent) {
    TempDir dir;
    std::string error;
    ASSERT_TRUE(WriteSampleNebulonFolder(dir / "demo", &error)) << error;
    LeaveOutSortieFilms(dir / "demo");
    ScriptedRun run;
    run.script = "1000 key Return;1000 key space"; // the title's key lands in it on the test clock
    run.dump_ms = 100000;
    run.env = {"SR1_PRISM_TEST_CLOCK=1", "SR1_PRISM_DEMO_FOCUS=1",
               "SDL_AUDIODRIVER=no-such-driver"};
    run.env.push_back("SR1_PRISM_NBL_NO_VISITS=1"); // no carrier visits
    run.env.push_back("SR1_PRISM_FLIGHT_SEED=7");  // one flight, whatever the machine
    const ProgramRun r =
        RunScripted({BuiltProgram("sr1-prism"), "--nbl-demo", dir / "demo"}, dir.path(), run);
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0) << r.errors;
    const size_t said = r.errors.find("NBL audio unavailable: ");
    EXPECT_NE(said, std::string::npos) << r.errors;
    EXPECT_EQ(r.errors.find("NBL audio unavailable: ", said + 1), std::string::npos) << r.errors;
    EXPECT_NE(r.errors.find("NBL demo: flight loop"), std::string::npos) << r.errors;
}

} // namespace
