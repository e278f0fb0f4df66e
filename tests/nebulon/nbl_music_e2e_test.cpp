// The real program's Nebulon demo music heard through SDL's disk driver on the test clock: with
// a SoundFont the flight's song plays under the flight and changes with the flight's situation,
// at the frame of the output the program names; a flight with one and a flight without one fly
// the same where no song is drawn.
#include "tests/support/audio_capture.h"
#include "tests/support/bmp_reader.h"
#include "tests/support/test_support.h"
#include "tests/support/sample_nebulon_folder.h"
#include "tools/writers/sample_nebulon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr const char* kSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

struct DemoRun {
    ProgramRun result;
    std::vector<float> capture; // the capture's left channel
    std::vector<float> heard;   // the same, its silence left out
    std::vector<BmpImage> frames;
};

// A run into a flight of about five seconds, the start-up and the sortie's films left out: full
// speed (\\) a little into the flight takes the fighter off the deck, and the flight runs on
// past what that changes. The disk driver could run ahead of the game (a millisecond a
// buffer), but on the test clock it plays what the game mixed and nothing else.
DemoRun Fly(const std::string& soundfont) {
    TempDir dir;
    std::string error;
    EXPECT_TRUE(WriteSampleNebulonFolder(dir / "demo", &error)) << error;
    std::filesystem::remove(dir / "demo/Movies/OPEN0.dcMov");
    std::filesystem::remove(dir / "demo/Movies/HALL.dcMov");
    // The start-up sequence is left out: a folder without one of its files skips it with a line.
    std::filesystem::remove(dir / "demo/AIFF/intro.11");
    const std::string capture = dir / "capture.raw";
    ScriptedRun run;
    run.script = "1000 key Return;1200 key \\;4500 key y"; // the title, full speed, a view; then no input: it quits
    run.dump_dir = dir / "dumps";
    std::filesystem::create_directories(run.dump_dir);
    run.env = {"SR1_PRISM_TEST_CLOCK=1",         "SR1_PRISM_DEMO_FOCUS=1",
               "SDL_AUDIODRIVER=disk",           "SDL_DISKAUDIOFILE=" + capture,
               "SDL_DISKAUDIODELAY=1",           "SR1_NBL_SOUNDFONT=" + soundfont,
               "SR1_PRISM_FLIGHT_SEED=7"};
    run.env.push_back("SR1_PRISM_NBL_NO_VISITS=1"); // no carrier visits
    DemoRun d;
    d.result = RunScripted({BuiltProgram("sr1-prism"), "--nbl-demo", dir / "demo"}, dir.path(), run);
    d.capture = CaptureLeftChannel(ReadFile(capture));
    for (float s : d.capture)
        if (s != 0) d.heard.push_back(s);
    d.frames = ReadFrameDumps(run.dump_dir);
    return d;
}

// The flight with music and the one without, each flown once for the tests that read it.
const DemoRun& WithMusic() {
    static const DemoRun run = Fly(kSoundFont);
    return run;
}
const DemoRun& WithoutMusic() {
    static const DemoRun run = Fly("/no/such/soundfont.sf2");
    return run;
}

// The number the run's log gives after `said`; -1 when it is not there.
long long Logged(const std::string& errors, const std::string& said) {
    const size_t at = errors.find(said);
    return at == std::string::npos ? -1 : std::atoll(errors.c_str() + at + said.size());
}

long long FlightSteps(const std::string& errors) {
    return Logged(errors, "NBL demo: no input can come; quitting after ");
}

// The share of a passage's pitch energy in C major (its drums aside).
double InCMajor(const std::vector<float>& heard, size_t at, size_t count) {
    const std::vector<double> profile = PitchClassProfile(heard, at, count, 48000);
    double in_key = 0;
    for (int pitch : {0, 2, 4, 5, 7, 9, 11})
        in_key += profile[size_t(pitch)];
    return in_key;
}

TEST(NblMusicEndToEnd, TheFlightsSongIsHeardAndTheFlightFliesAsItDoesWithoutMusic) {
    ASSERT_TRUE(std::filesystem::exists(kSoundFont)) << kSoundFont << " is missing";
    const DemoRun& with = WithMusic();
    const DemoRun& without = WithoutMusic();
    for (const DemoRun* d : {&with, &without}) {
        ASSERT_FALSE(d->result.timed_out) << d->result.errors;
        EXPECT_EQ(d->result.status, 0) << d->result.errors;
        EXPECT_EQ(d->result.errors.find("NBL audio unavailable"), std::string::npos);
    }
    EXPECT_EQ(with.result.errors.find(" unavailable"), std::string::npos) << with.result.errors;
    EXPECT_NE(without.result.errors.find("NBL music unavailable: "), std::string::npos)
        << without.result.errors;
    ASSERT_GT(with.heard.size(), without.heard.size() + 48000) << "the music is missing";

    // The other nav area the flight enters is a field, where no song is drawn: every step and
    // every picture agree.
    const long long steps = FlightSteps(with.result.errors);
    EXPECT_GT(steps, 30) << with.result.errors;
    EXPECT_EQ(FlightSteps(without.result.errors), steps) << without.result.errors;
    ASSERT_EQ(with.frames.size(), without.frames.size());
    for (size_t k = 0; k < with.frames.size(); ++k)
        EXPECT_EQ(with.frames[k].indices, without.frames[k].indices) << "picture " << k;
}

// At full speed the fighter soon leaves the deck's area for the drift of rocks off the carrier's
// bow, an asteroid area: the flight's patrol theme "DULLPATR.MooV" (in C major, its drums aside)
// gives way to "GOALLINE.MooV" (in F# minor). The capture keeps to the game's clock, so the
// program's output frames are the capture's from its first sounding frame on: the song changes
// there, and both play at the flight's quarter of the music's level.
TEST(NblMusicEndToEnd, LeavingTheDeckForTheRocksChangesTheSongAtTheFrameItStarts) {
    ASSERT_TRUE(std::filesystem::exists(kSoundFont)) << kSoundFont << " is missing";
    const DemoRun& d = WithMusic();
    const std::string& log = d.result.errors;
    ASSERT_FALSE(d.result.timed_out) << log;
    EXPECT_EQ(d.result.status, 0) << log;
    EXPECT_EQ(log.find("lost its timeline"), std::string::npos) << log;
    const long long patrol = Logged(log, "NBL music: DULLPATR.MooV from output frame ");
    const long long field = Logged(log, "NBL music: GOALLINE.MooV from output frame ");
    const long long played = Logged(log, "demo audio: test clock: ");
    const long long first = Logged(log, " frames played, the first sounding ");
    ASSERT_GE(patrol, 0) << log;
    ASSERT_GT(field, patrol) << log;
    ASSERT_GE(first, 0) << log;

    // Before its first callback the device may write silence of its own, in whole buffers;
    // from then on it plays the game's frames one for one.
    const auto sounding =
        std::find_if(d.capture.begin(), d.capture.end(), [](float s) { return s != 0; });
    ASSERT_NE(sounding, d.capture.end());
    const long long lead = (sounding - d.capture.begin()) - first;
    ASSERT_GE(lead, 0);
    EXPECT_EQ(lead % 512, 0);
    ASSERT_GE((long long)d.capture.size(), lead + played);

    // A quarter second on each side of the change: the patrol's C major, then F# minor, both at
    // the flight's level.
    constexpr long long kWindow = 12000;
    ASSERT_GE(field - patrol, kWindow) << "the patrol played too short a time to hear";
    ASSERT_GE(played - field, kWindow) << "the flight ended too soon after the change";
    const size_t at = size_t(lead + field), window = size_t(kWindow);
    EXPECT_GT(InCMajor(d.capture, at - window, window), 0.85) << "the patrol before the change";
    EXPECT_LT(InCMajor(d.capture, at, window), 0.6) << "the field's song after the change";
    for (size_t from : {at - window, at}) {
        EXPECT_GT(RmsLevel(d.capture, from, window), 0.002) << from;
        EXPECT_LT(RmsLevel(d.capture, from, window), 0.1) << from;
    }
}

} // namespace
