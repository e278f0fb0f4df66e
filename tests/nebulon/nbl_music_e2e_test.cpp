// The real program's Nebulon demo music heard through SDL's disk driver on the test clock: with
// a SoundFont the flight's song plays under the flight, and a flight with one and a flight
// without one fly the same where no song is drawn.
#include "tests/support/audio_capture.h"
#include "tests/support/bmp_reader.h"
#include "tests/support/test_support.h"
#include "tools/writers/sample_nebulon.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr const char* kSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

struct DemoRun {
    ProgramRun result;
    std::vector<float> heard; // the capture's left channel, its silence left out
    std::vector<BmpImage> frames;
};

// A run from the start-up films into a flight of about two seconds, the sortie's films left
// out; the disk driver runs ahead of the game (a millisecond a buffer). On the test clock what
// the game mixed still waits for the device when it closes, so the capture's end falls short
// of the flight's: the flight is long enough that its song still fills the capture's end.
DemoRun Fly(const std::string& soundfont) {
    TempDir dir;
    std::string error;
    EXPECT_TRUE(sample_nebulon_write(dir / "demo", &error)) << error;
    std::filesystem::remove(dir / "demo/Movies/OPEN0.dcMov");
    std::filesystem::remove(dir / "demo/Movies/HALL.dcMov");
    const std::string capture = dir / "capture.raw";
    ScriptedRun run;
    run.script = "3000 key y"; // then no input: the demo quits
    run.dump_dir = dir / "dumps";
    std::filesystem::create_directories(run.dump_dir);
    run.env = {"SR1_PRISM_TEST_CLOCK=1",         "SR1_PRISM_DEMO_FOCUS=1",
               "SDL_AUDIODRIVER=disk",           "SDL_DISKAUDIOFILE=" + capture,
               "SDL_DISKAUDIODELAY=1",           "SR1_NBL_SOUNDFONT=" + soundfont};
    run.env.push_back("SR1_PRISM_NBL_NO_VISITS=1"); // no carrier visits
    DemoRun d;
    d.result = RunScripted({BuiltProgram("sr1-prism"), "--nbl-demo", dir / "demo"}, dir.path(), run);
    for (float s : CaptureLeftChannel(ReadFile(capture)))
        if (s != 0) d.heard.push_back(s);
    d.frames = ReadFrameDumps(run.dump_dir);
    return d;
}

long FlightSteps(const std::string& errors) {
    const std::string said = "NBL demo: no input can come; quitting after ";
    const size_t at = errors.find(said);
    return at == std::string::npos ? -1 : std::atol(errors.c_str() + at + said.size());
}

TEST(NblMusicEndToEnd, TheFlightsSongIsHeardAndTheFlightFliesAsItDoesWithoutMusic) {
    ASSERT_TRUE(std::filesystem::exists(kSoundFont)) << kSoundFont << " is missing";
    const DemoRun with = Fly(kSoundFont);
    const DemoRun without = Fly("/no/such/soundfont.sf2");
    for (const DemoRun* d : {&with, &without}) {
        ASSERT_FALSE(d->result.timed_out) << d->result.errors;
        EXPECT_EQ(d->result.status, 0) << d->result.errors;
        EXPECT_EQ(d->result.errors.find("NBL audio unavailable"), std::string::npos);
    }
    EXPECT_EQ(with.result.errors.find("NBL music"), std::string::npos) << with.result.errors;
    EXPECT_NE(without.result.errors.find("NBL music unavailable: "), std::string::npos)
        << without.result.errors;

    // The sample mission's nav areas hold the player in the first one for the whole flight, so
    // the song is never drawn: every step and every picture agree.
    const long steps = FlightSteps(with.result.errors);
    EXPECT_GT(steps, 30) << with.result.errors;
    EXPECT_EQ(FlightSteps(without.result.errors), steps) << without.result.errors;
    ASSERT_EQ(with.frames.size(), without.frames.size());
    for (size_t k = 0; k < with.frames.size(); ++k)
        EXPECT_EQ(with.frames[k].indices, without.frames[k].indices) << "picture " << k;

    // The capture's last second is the flight's song: the patrol theme "DULLPATR.MooV" in C
    // major (its drums aside), at the flight's quarter of the music's level.
    constexpr size_t kWindow = 48000;
    ASSERT_GT(with.heard.size(), without.heard.size() + kWindow) << "the music is missing";
    const size_t at = with.heard.size() - kWindow;
    const double level = RmsLevel(with.heard, at, kWindow);
    EXPECT_GT(level, 0.002);
    EXPECT_LT(level, 0.1);
    const std::vector<double> profile = PitchClassProfile(with.heard, at, kWindow, 48000);
    double in_key = 0;
    for (int pitch : {0, 2, 4, 5, 7, 9, 11})
        in_key += profile[size_t(pitch)];
    EXPECT_GT(in_key, 0.85) << "not in C major";
}

} // namespace
