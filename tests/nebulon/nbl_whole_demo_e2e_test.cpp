// The whole sample demo as a player meets it, with the keys a player presses and none of the
// test switches that leave screens out: the splash, the intro dialogue (heard through SDL's disk
// driver), the title, the rec room, the barracks and the medal case, the briefing, then three
// sorties. The first flies the autopilot's fly-by to Nav 1 and home again, asks the carrier for
// landing clearance and lands: the landing film and the debriefing follow. The second ends in an
// ejection. In the third the pilot flies home and rams the carrier until the ship breaks up: the
// death in space, the funeral and the ending follow. Each screen is found in the dumps by its
// own pictures. The carrier visit writes a fresh preferences file where none was; a second run
// reads it back.
#include "platform/demo_window.h"
#include "tests/nebulon/nbl_demo_screens.h"
#include "tests/support/audio_capture.h"
#include "tests/support/bmp_reader.h"
#include "tests/support/sample_nebulon_folder.h"
#include "tests/support/test_support.h"
#include "tools/writers/sample_nebulon.h"
#include "tools/writers/sample_nebulon_carrier.h"
#include "tools/writers/sample_nebulon_films.h"

#include <gtest/gtest.h>

#include <algorithm>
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
    {"medals", {{62, 180, 18}, {20, 60, 111}}},
    {"briefing", {{100, 60, 66}, {10, 200, 24}}},
    {"debriefing", {{60, 60, 100}, {10, 200, 24}}}, // the desk
    {"funeral", {{150, 130, 112}, {10, 200, 40}}},  // the casket on the hangar deck
};

// The medal case's place of the first ribbon's middle stripe (each next one 40 pixels right),
// and the stripe's colour.
constexpr int kRibbonX = 55, kRibbonY = 50, kRibbonStripe = 105;
// Where the first bunk's sleeper lies when its saved-game slot is used, and the blanket's colour.
constexpr int kFirstBunkX = 30, kFirstBunkY = 85, kBlanket = 112;

// Keys, by what they do. The title: Return starts the game; the rec room: three steps back
// select the barracks door.
const std::string kIntoTheBarracks =
    "1000 key Return;1400 key Left;200 key Left;200 key Left;200 key Return;";
// In the barracks: the medal case and back, then two steps back to the briefing room's door.
const std::string kMedalsThenBriefing =
    "1200 key Tab;200 key Tab;200 key Tab;200 key Return;"
    "1200 key Return;1000 key Left;200 key Left;200 key Return;";
const std::string kBriefing = "1200 key Tab;200 key Return;";
// The briefing ends; the launch films, then the flight.
const std::string kLaunch = "700 key Escape;";
// The autopilot's fly-by to Nav 1; once it has ended, N turns from the next nav point to the
// deck, and the autopilot flies home to the carrier.
const std::string kFlyByAndHome = "1200 key a;7000 key n;700 key a;";
// The computer's VID-COM page: the carrier (the second row), "Request Landing" (its first), and
// full speed onto the deck.
const std::string kLanding = "8000 key m;300 key Down;300 key 2;300 key 1;1000 key \\;";

std::string Repeat(const std::string& step, int times) {
    std::string keys;
    for (int i = 0; i < times; ++i)
        keys += step;
    return keys;
}

// The window's dumps that show a carrier screen, with the screen, in order.
struct ScreenDump {
    std::string screen;
    BmpImage out;
};
std::vector<ScreenDump> CarrierDumps(const std::string& dumps) {
    std::vector<ScreenDump> found;
    for (const std::string& path : ListFrameDumps(dumps, "out-")) {
        ScreenDump d;
        std::string error;
        EXPECT_TRUE(ReadBmpFile(path, &d.out, &error)) << error;
        d.screen = NblScreenOf(d.out, kCarrierScreens);
        if (!d.screen.empty()) found.push_back(std::move(d));
    }
    return found;
}

// The screens one after another, a screen's repeated dumps folded.
std::vector<std::string> ScreensOf(const std::vector<ScreenDump>& dumps) {
    std::vector<std::string> screens;
    for (const ScreenDump& d : dumps)
        if (screens.empty() || screens.back() != d.screen) screens.push_back(d.screen);
    return screens;
}

// The dumps showing `screen`, in order.
std::vector<BmpImage> DumpsOf(const std::vector<ScreenDump>& dumps, const std::string& screen) {
    std::vector<BmpImage> found;
    for (const ScreenDump& d : dumps)
        if (d.screen == screen) found.push_back(d.out);
    return found;
}

// The dumps of `kind` ("output" or "frame") the log names after the first `from` that follows
// `after` and before the `to` that follows it, read back.
std::vector<BmpImage> DumpsLoggedBetween(const std::string& log, const std::string& kind,
                                         const std::string& from, const std::string& to,
                                         size_t after = 0) {
    std::vector<BmpImage> found;
    const size_t begin = log.find(from, after);
    if (begin == std::string::npos) return found;
    const size_t end = std::min(log.find(to, begin + from.size()), log.size());
    const std::string said = kind + " dump ";
    for (size_t at = log.find(said, begin); at < end; at = log.find(said, at + 1)) {
        if (at != 0 && log[at - 1] != '\n') continue;
        const size_t path = at + said.size();
        BmpImage image;
        std::string error;
        EXPECT_TRUE(ReadBmpFile(log.substr(path, log.find(" at ", path) - path), &image, &error))
            << error;
        found.push_back(image);
    }
    return found;
}

// How many pixels of a window dump's rectangle (in the 320 x 240 picture) show `argb`.
int CountColour(const BmpImage& out, int left, int top, int right, int bottom, uint32_t argb) {
    int n = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            n += out.argb_at(x * out.width / DEMO_WINDOW_WIDTH,
                             y * out.height / DEMO_WINDOW_HEIGHT) == argb;
    return n;
}

// The sample's own palette (the intro's pictures) as the window shows colour `k`.
uint32_t SampleColour(int k) {
    const auto c = sample_nbl_palette()[size_t(k)];
    return 0xFF000000u | uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | uint32_t(c[2]);
}

// Whether one of the game's frame dumps is a frame of one of the films.
bool ShowsAFilmOf(const std::vector<BmpImage>& frames, const std::vector<std::string>& films) {
    for (const std::string& film : films)
        for (const std::vector<uint8_t>& picture : sample_nbl_film_frames(film))
            for (const BmpImage& f : frames)
                if (f.indices == picture) return true;
    return false;
}

// Whether a window dump shows the carrier's colour `colour` at x, y of the picture.
bool Shows(const BmpImage& out, int x, int y, int colour) {
    return CountColour(out, x, y, x + 1, y + 1, NblCarrierColour(colour)) == 1;
}

// A run on the test clock and a fixed seed, with the game's frames and the window's output
// dumped every 300 ms into `dumps`.
ScriptedRun DemoRun(const std::string& script, const std::string& dumps) {
    ScriptedRun run;
    run.script = script;
    run.dump_ms = 300;
    run.dump_kinds = "frame,out";
    run.dump_dir = dumps;
    std::filesystem::create_directories(run.dump_dir);
    // The window's own pixels: what tells the screens apart, at a ninth of the bytes.
    run.env = {"SR1_PRISM_TEST_CLOCK=1", "SR1_PRISM_DEMO_FOCUS=1", "SR1_PRISM_FLIGHT_SEED=7",
               "SR1_PRISM_DUMP_OUT_STEP=3"};
    run.timeout_s = 300;
    return run;
}

TEST(NblWholeDemoEndToEnd, FromTheSplashThroughALandingAnEjectionAndAFuneralToTheEnding) {
    TempDir dir;
    std::string error;
    ASSERT_TRUE(WriteSampleNebulonFolder(dir / "demo", &error)) << error;
    const std::filesystem::path prefs = dir / "demo/Nebulon Preferences";
    std::filesystem::remove(prefs); // a first run: the visit writes it
    const std::string capture = dir / "capture.raw";
    const std::string script =
        "100 key space;"  // the splash, once dumped
        "1500 key space;" // the dialogue, after its first voiced line began
        // The first sortie: fly-by, home, landing; the landing film and the debriefing run on
        // their own to the next title.
        + kIntoTheBarracks + kMedalsThenBriefing + kLaunch + kFlyByAndHome + kLanding +
        "12000 key y;"
        // The second: the medal case again, then an ejection and its scene.
        + kIntoTheBarracks + kMedalsThenBriefing + kLaunch + EjectKeys(6, 1000) +
        "2000 key space;"
        // The third: home at full speed into the carrier's hull, again and again; the death's
        // scene, the funeral's films and scenes, then the end screen.
        + kIntoTheBarracks + kBriefing + kLaunch + kFlyByAndHome + "8000 key \\;" +
        Repeat("1000 key \\;", 16) + "2000 key space;30000 key space;3000 key y";
    ScriptedRun run = DemoRun(script, dir / "dumps");
    run.env.insert(run.env.end(), {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + capture,
                                   "SDL_DISKAUDIODELAY=1"});
    const ProgramRun r =
        RunScripted({BuiltProgram("sr1-prism"), "--nbl-demo", dir / "demo"}, dir.path(), run);
    ASSERT_FALSE(r.timed_out) << r.errors;
    ExpectCleanExit(r);

    // Each scene by the program's own line, in the order a player meets them.
    ExpectInOrder(r.errors, {
                                "NBL intro dialogue: line ",
                                "NBL demo: end scene 0\n",
                                "NBL demo: end scene 0 ended with 0",
                                "NBL carrier: visit 0\n",
                                "NBL carrier: visit 0 ended with 0\n",
                                "NBL demo: flight loop\n",
                                "Autopilot: ",
                                "ended by arrival",
                                "Autopilot: ",
                                "ended by a ship near", // the carrier, home
                                "Order from slot 0 to slot 3: \"Request Landing\"",
                                "(arcade state 1)",
                                "NBL carrier: visit 1\n", // the debriefing
                                "NBL carrier: visit 1 ended with 0\n",
                                "NBL demo: end scene 0\n",
                                "NBL carrier: visit 0\n",
                                "NBL demo: flight loop\n",
                                "(arcade state 2)",
                                "NBL demo: end scene 2\n",
                                "NBL demo: end scene 2 ended with 0",
                                "NBL demo: end scene 0\n",
                                "NBL carrier: visit 0\n",
                                "NBL demo: flight loop\n",
                                "(arcade state 4, player killed)",
                                "NBL demo: end scene 1\n",
                                "NBL demo: end scene 1 ended with 0",
                                "NBL carrier: visit 2\n", // the funeral
                                "NBL ending: end screen\n",
                                "NBL ending: end screen ended with 0\n",
                                "NBL carrier: visit 2 ended with 0\n",
                                "NBL demo: end scene 0\n",
                            });
    EXPECT_EQ(r.errors.find("arcade state 1", r.errors.find("arcade state 2")), std::string::npos)
        << "one landing only";

    // The splash is the first picture; the carrier's screens follow in the window's dumps.
    const std::vector<std::string> frames = ListFrameDumps(run.dump_dir);
    ASSERT_FALSE(frames.empty());
    BmpImage first;
    ASSERT_TRUE(ReadBmpFile(frames.front(), &first, &error)) << error;
    EXPECT_EQ(first.indices, sample_nbl_splash_pixels()) << "the first picture is the splash";
    const std::vector<ScreenDump> carrier = CarrierDumps(run.dump_dir);
    EXPECT_EQ(ScreensOf(carrier), (std::vector<std::string>{
                                      "rec room", "barracks", "medals", "barracks", "briefing",
                                      "debriefing", "rec room", "barracks", "medals", "barracks",
                                      "briefing", "rec room", "barracks", "briefing", "funeral"}));

    // The intro dialogue: the speaker's eyes in every picture, and the mouth (drawn while the
    // line is heard) in some.
    const std::vector<BmpImage> dialogue = DumpsLoggedBetween(
        r.errors, "output", "NBL intro dialogue: line ", "NBL demo: end scene 0\n");
    ASSERT_FALSE(dialogue.empty());
    int speaking = 0;
    for (const BmpImage& d : dialogue) {
        EXPECT_GE(CountColour(d, 38, 40, 66, 62, SampleColour(50)), 28) << "the eyes";
        speaking += CountColour(d, 38, 88, 58, 102, SampleColour(66)) >= 20;
    }
    EXPECT_GT(speaking, 0) << "the mouth, in " << dialogue.size() << " pictures";
    // The fly-by: space to the frame's edges, the cockpit put away; in the flight before it
    // the cockpit's lower part.
    auto open_space = [](const BmpImage& out) {
        return CountColour(out, 10, 175, 310, 230, 0xFF000000u) * 100 >= 300 * 55 * 95;
    };
    const std::vector<BmpImage> first_flight =
        DumpsLoggedBetween(r.errors, "output", "NBL demo: flight loop\n", "ended by arrival");
    ASSERT_FALSE(first_flight.empty());
    EXPECT_FALSE(open_space(first_flight.front())) << "the cockpit";
    EXPECT_TRUE(std::any_of(first_flight.begin(), first_flight.end(), open_space))
        << "no fly-by picture";

    // The landing's films after the first flight; the funeral's after the third.
    const size_t third = r.errors.find("(arcade state 4, player killed)");
    ASSERT_NE(third, std::string::npos);
    EXPECT_TRUE(ShowsAFilmOf(
        DumpsLoggedBetween(r.errors, "frame", "(arcade state 1)", "NBL carrier: visit 1\n"),
        {"LANDING1.00", "LANDING2.00", "LANDING1", "LANDING4.00", "LANDING5.00", "LANDING6.00",
         "LANDING7.00", "LANDING7.01", "LANDING7.02"}))
        << "no landing film";
    EXPECT_TRUE(ShowsAFilmOf(DumpsLoggedBetween(r.errors, "frame", "NBL carrier: visit 2\n",
                                                "NBL ending: end screen\n", third),
                             {"FUNSERV0", "FUNSERVA", "FUNSERVB"}))
        << "no funeral film";
    // The end screen: "THE END" across the middle of the stars.
    const std::vector<BmpImage> ending = DumpsLoggedBetween(
        r.errors, "output", "NBL ending: end screen\n", "NBL ending: end screen ended with", third);
    ASSERT_FALSE(ending.empty());
    EXPECT_GE(CountColour(ending.back(), 100, 90, 220, 115, NblCarrierColour(4)), 30);

    // The medal case holds the two ribbons a pilot starts with, each time: the demo's pilot is a
    // fresh one at every sortie, so what the landing won is gone by the next visit.
    const std::vector<BmpImage> medals = DumpsOf(carrier, "medals");
    ASSERT_GE(medals.size(), 2u);
    for (const BmpImage* m : {&medals.front(), &medals.back()}) {
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(Shows(*m, kRibbonX + 40 * k, kRibbonY, kRibbonStripe), k < 2)
                << "ribbon " << k;
    }

    // The dialogue's voice: after the last start-up film's sound, with no music (no SoundFont
    // beside the program), what the capture holds after them (silence left out) is the spoken
    // line.
    std::vector<float> heard;
    for (float s : CaptureLeftChannel(ReadFile(capture)))
        if (s != 0) heard.push_back(s);
    size_t after = 0;
    for (const std::string& name : sample_nbl_film_names()) {
        if (name == "OPEN0") break; // the sortie's films: the start-up's are all before it
        if (sample_nbl_film_sound(name).empty()) continue;
        const std::vector<float> film =
            NblFilmSoundHeard(sample_nbl_film_sound(name), SAMPLE_NBL_FILM_RATE);
        const size_t at = FindSamples(heard, film, after);
        if (at == std::string::npos) continue; // one left unheard
        after = at + film.size();
    }
    ASSERT_GT(after, 0u) << "no start-up film heard";
    ASSERT_GT(heard.size(), after + 4800) << "a tenth of a second of speech after the films";
    double energy = 0;
    for (size_t k = after; k < after + 4800; ++k)
        energy += double(heard[k]) * heard[k];
    EXPECT_GT(std::sqrt(energy / 4800.0), 0.01);

    // The fresh preferences file: every slot unused, the size the demo reads, nothing kept
    // aside.
    ASSERT_TRUE(std::filesystem::exists(prefs));
    EXPECT_EQ(std::filesystem::file_size(prefs), 9074u);
    EXPECT_EQ(ReadFile(prefs), std::string(9074, '\0'));
    EXPECT_EQ(r.errors.find("written afresh"), std::string::npos) << r.errors;

    // A second run reads the file back: with the first saved-game slot marked used, the barracks
    // show its bunk taken, and the file stays as it was.
    std::string bytes = ReadFile(prefs);
    bytes[10] = 1;
    ASSERT_TRUE(WriteFile(prefs, bytes));
    const ScriptedRun again = DemoRun("100 key space;1500 key space;" + kIntoTheBarracks +
                                          "1000 key Escape;1000 key Escape",
                                      dir / "dumps-again");
    const ProgramRun second =
        RunScripted({BuiltProgram("sr1-prism"), "--nbl-demo", dir / "demo"}, dir.path(), again);
    ASSERT_FALSE(second.timed_out) << second.errors;
    ExpectCleanExit(second);
    const std::vector<BmpImage> barracks = DumpsOf(CarrierDumps(again.dump_dir), "barracks");
    ASSERT_FALSE(barracks.empty()) << second.errors;
    EXPECT_TRUE(Shows(barracks.back(), kFirstBunkX, kFirstBunkY, kBlanket));
    EXPECT_EQ(ReadFile(prefs), bytes);
    EXPECT_FALSE(std::filesystem::exists(prefs.string() + ".bad"));
}

} // namespace
