// The whole sample demo as a player meets it, with the keys a player presses and none of the
// test switches that leave screens out: the splash, the intro dialogue (heard through SDL's disk
// driver), the title, the rec room, the barracks, the briefing, a sortie's flight, the autopilot's
// fly-by to its first nav point, an ejection and its end scene, and the next sortie's title. The
// carrier visit writes a fresh preferences file where none was.
#include "platform/demo_window.h"
#include "tests/support/audio_capture.h"
#include "tests/nebulon/nbl_demo_screens.h"
#include "tests/support/bmp_reader.h"
#include "tests/support/sample_nebulon_folder.h"
#include "tests/support/test_support.h"
#include "tools/writers/sample_nebulon.h"
#include "tools/writers/sample_nebulon_carrier.h"
#include "tools/writers/sample_nebulon_films.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The carrier screens the run passes, by points of their own pictures.
const std::vector<NblScreenMarker> kCarrierScreens = {
    {"rec room", {{125, 160, 100}, {30, 152, 16}}},
    {"barracks", {{160, 125, 100}, {30, 152, 20}}}, // the medal case, a bunk
    {"briefing", {{100, 60, 66}, {10, 200, 24}}},
};

TEST(NblWholeDemoEndToEnd, SplashDialogueCarrierBriefingFlyByAndEjectionByPlayersKeys) {
    TempDir dir;
    std::string error;
    ASSERT_TRUE(WriteSampleNebulonFolder(dir / "demo", &error)) << error;
    const std::filesystem::path prefs = dir / "demo/Nebulon Preferences";
    std::filesystem::remove(prefs); // a first run: the visit writes it
    const std::string capture = dir / "capture.raw";
    ScriptedRun run;
    run.script = "100 key space;"   // the splash, once dumped
                 "1500 key space;"  // the dialogue, after its first voiced line began
                 "1000 key Return;" // the title
                 "1400 key Left;200 key Left;200 key Left;200 key Return;" // into the barracks
                 "1200 key Tab;200 key Return;"                            // the briefing room
                 "700 key Escape;" // the briefing ends; the launch films, then the flight
                 "1200 key a;"     // the autopilot's fly-by to Nav 1
                 + EjectKeys(6, 1000) + "2000 key space"; // the ejection's scene; the next title
    run.dump_ms = 300;
    run.dump_kinds = "frame,out";
    run.dump_dir = dir / "dumps";
    std::filesystem::create_directories(run.dump_dir);
    run.env = {"SR1_PRISM_TEST_CLOCK=1", "SR1_PRISM_DEMO_FOCUS=1",       "SR1_PRISM_FLIGHT_SEED=7",
               "SDL_AUDIODRIVER=disk",   "SDL_DISKAUDIOFILE=" + capture, "SDL_DISKAUDIODELAY=1"};
    const ProgramRun r =
        RunScripted({BuiltProgram("sr1-prism"), "--nbl-demo", dir / "demo"}, dir.path(), run);
    ASSERT_FALSE(r.timed_out) << r.errors;
    ExpectCleanExit(r);

    // Each screen by the program's own line, in the order a player meets them.
    ExpectInOrder(r.errors,
                  {"NBL intro dialogue: line ", "NBL demo: end scene 0\n",
                   "NBL demo: end scene 0 ended with 0", "NBL demo: flight loop\n",
                   "Autopilot: ", "ended by arrival", "(arcade state 2)", "NBL demo: end scene 2\n",
                   "NBL demo: end scene 2 ended with 0", "NBL demo: end scene 0\n"});

    // The splash is the first picture; the carrier's screens follow in the window's dumps.
    const std::vector<std::string> frames = ListFrameDumps(run.dump_dir);
    ASSERT_FALSE(frames.empty());
    BmpImage first;
    ASSERT_TRUE(ReadBmpFile(frames.front(), &first, &error)) << error;
    EXPECT_EQ(first.indices, sample_nbl_splash_pixels()) << "the first picture is the splash";
    std::vector<std::string> screens;
    for (const std::string& path : ListFrameDumps(run.dump_dir, "out-")) {
        BmpImage out;
        ASSERT_TRUE(ReadBmpFile(path, &out, &error)) << error;
        const std::string s = NblScreenOf(out, kCarrierScreens);
        if (!s.empty() && (screens.empty() || screens.back() != s)) screens.push_back(s);
    }
    EXPECT_EQ(screens, (std::vector<std::string>{"rec room", "barracks", "briefing"}));

    // The dialogue's voice: after the last start-up film's sound, with no music (no SoundFont
    // beside the program), what the capture holds after them
    // (silence left out) is the spoken line.
    std::vector<float> heard;
    for (float s : CaptureLeftChannel(ReadFile(capture)))
        if (s != 0) heard.push_back(s);
    size_t after = 0;
    for (const std::string& name : sample_nbl_film_names()) {
        if (sample_nbl_film_sound(name).empty()) continue;
        const std::vector<float> film =
            NblFilmSoundHeard(sample_nbl_film_sound(name), SAMPLE_NBL_FILM_RATE);
        const size_t at = FindSamples(heard, film, after);
        if (at == std::string::npos) continue; // a film of a later screen, or one left unheard
        after = at + film.size();
    }
    ASSERT_GT(after, 0u) << "no start-up film heard";
    ASSERT_GT(heard.size(), after + 4800) << "a tenth of a second of speech after the films";
    double energy = 0;
    for (size_t k = after; k < after + 4800; ++k)
        energy += double(heard[k]) * heard[k];
    EXPECT_GT(std::sqrt(energy / 4800.0), 0.01);

    // The fresh preferences file: every slot unused, the size the demo reads.
    ASSERT_TRUE(std::filesystem::exists(prefs));
    EXPECT_EQ(std::filesystem::file_size(prefs), 9074u);
    EXPECT_EQ(ReadFile(prefs), std::string(9074, '\0'));
}

} // namespace
