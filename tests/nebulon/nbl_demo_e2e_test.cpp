// The real program on the sample demo folder: the splash our writer drew comes up first, then
// the start-up films and, after the films of a sortie's start, the demo's loop, whose flight
// steps only while its window has input focus (the platform's focus seam stands in for a person
// at the window; a headless window never has focus), over the mission our writer's MOD0 chunks
// hold.
#include "platform/demo_window.h"
#include "tests/nebulon/nbl_demo_screens.h"
#include "tests/support/audio_capture.h"
#include "tests/support/bmp_reader.h"
#include "tests/support/test_support.h"
#include "tests/support/sample_nebulon_folder.h"
#include "tools/writers/sample_nebulon.h"
#include "tools/writers/sample_nebulon_films.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The converted mission as the game's tables should hold it, in the lines of the program's
// table dump (SR1_PRISM_NBL_TABLES).
std::vector<std::string> ExpectedTables(const NblMission& m) {
    std::vector<std::string> lines;
    char line[512];
    std::string header = "header";
    for (int16_t w : m.header)
        header += " " + std::to_string(w);
    lines.push_back(header);
    for (int i = 0; i < NBL_MISSION_NAVS; ++i) {
        const NblNavPoint& n = m.nav[i];
        std::string text =
            "nav " + std::to_string(i) + " name=" + n.name + " type=" + std::to_string(n.type) +
            " pos=" + std::to_string(n.position[0]) + "," + std::to_string(n.position[1]) + "," +
            std::to_string(n.position[2]) + " radius=" + std::to_string(n.radius) + " triggers";
        for (const auto& t : n.trigger)
            text += " " + std::to_string(t[0]) + ":" + std::to_string(t[1]);
        text += " objects=" + std::to_string(n.object_type[0]) + "," +
                std::to_string(n.object_type[1]) + " ships";
        for (int16_t s : n.ships)
            text += " " + std::to_string(s);
        lines.push_back(text);
    }
    for (int i = 0; i < NBL_MISSION_OBJECTIVES; ++i) {
        std::snprintf(line, sizeof line, "objective %d kind=%d target=%d text=%s", i,
                      m.objective[i].kind, m.objective[i].target, m.objective[i].text);
        lines.push_back(line);
    }
    for (int i = 0; i < NBL_MISSION_SHIPS; ++i) {
        const NblMissionShip& s = m.ship[i];
        std::snprintf(line, sizeof line,
                      "ship %d class=%d side=%d orders=%d nav=%d offset=%d,%d,%d turn=%d,%d,%d "
                      "spot=%d speed=%d pilot=%d leader=%d formation=%d goal=%d",
                      i, s.ship_class, s.side, s.orders, uint8_t(s.nav), s.offset[0], s.offset[1],
                      s.offset[2], s.yaw, s.pitch, s.roll, uint8_t(s.formation_position), s.speed,
                      s.pilot, s.leader, s.formation, s.goal_ship);
        lines.push_back(line);
    }
    lines.push_back(std::string("sector ") + m.sector_name);
    lines.push_back(std::string("system ") + m.system_name);
    // The entry formation: the player, the header's two wingmen, the carrier at the entry nav.
    lines.push_back("slot 0 type=0 mission_ship=0");
    lines.push_back("slot 1 type=0 mission_ship=1");
    lines.push_back("slot 2 type=1 mission_ship=2");
    lines.push_back("slot 3 type=8 mission_ship=5");
    lines.push_back("wingman 1");
    return lines;
}

std::vector<std::string> ReadLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::vector<float> WithoutSilence(const std::vector<float>& samples) {
    std::vector<float> kept;
    for (float s : samples)
        if (s != 0) kept.push_back(s);
    return kept;
}

// The start-up sequence without its waits: Space let go at 250 ms ends the splash, and again at
// 1150 ms, in the sample's first dialogue line (from about 0.8 s, after the logo and five short
// intro films), ends the dialogue and with it the sequence.
constexpr const char* kShortStartUp = "100 key space;900 key space;";

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// One run: the splash, the loop, the mission's tables after its start, and Ctrl+E from the
// script ejecting the player, which ends the flight and starts the next sortie.
TEST(NblDemoEndToEnd, SplashThenTheMissionsTablesAndAnEjectionEndsTheFlight) {
    TempDir dir;
    std::string error;
    ASSERT_TRUE(WriteSampleNebulonFolder(dir / "demo", &error)) << error;
    ScriptedRun run;
    // A sortie's films are left out (each list skipped with a line), so that the flight starts
    // soon after the start-up films (0.75 s of the sample's) on a loaded machine too.
    std::filesystem::remove(dir / "demo/Movies/OPEN0.dcMov");
    std::filesystem::remove(dir / "demo/Movies/HALL.dcMov");
    // Return starts the game from the title; Space, once the ejection has shown the ship's end,
    // goes on to the next sortie's title, and Return again to its flight; then no input: the
    // demo quits.
    run.script = std::string(kShortStartUp) +
                 "1000 key Return;1000 key Left_Ctrl;60 key e;2300 key space;400 key Return";
    run.dump_ms = 400; // the splash, then a few of the loop's pictures
    run.dump_dir = dir / "dumps";
    run.dump_kinds = "frame,out";
    std::filesystem::create_directories(run.dump_dir);
    const std::string tables = dir / "tables.txt";
    // On the test clock, so the keys land in the flight however busy the machine is.
    run.env = {"SR1_PRISM_TEST_CLOCK=1", "SR1_PRISM_DEMO_FOCUS=1",
               "SR1_PRISM_NBL_TABLES=" + tables};
    run.env.push_back("SR1_PRISM_NBL_NO_VISITS=1"); // no carrier visits
    run.env.push_back("SR1_PRISM_FLIGHT_SEED=7");  // one flight, whatever the machine
    const ProgramRun r =
        RunScripted({BuiltProgram("sr1-prism"), "--nbl-demo", dir / "demo"}, dir.path(), run);
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0) << r.errors;

    EXPECT_EQ(Count(r.errors, "NBL demo: flight loop"), 2u) << r.errors;
    const size_t ended = r.errors.find("NBL demo: the flight ended after ");
    ASSERT_NE(ended, std::string::npos) << r.errors;
    EXPECT_GT(std::atol(r.errors.c_str() + ended + 33), 5) << "50 ms steps over about a second";
    EXPECT_NE(r.errors.find("steps (arcade state 2)", ended), std::string::npos) << r.errors;

    EXPECT_EQ(ReadLines(tables), ExpectedTables(sample_nbl_mission(0)));

    const std::vector<std::string> dumps = ListFrameDumps(run.dump_dir);
    ASSERT_GE(dumps.size(), 1u);
    BmpImage first, later;
    ASSERT_TRUE(ReadBmpFile(dumps.front(), &first, &error)) << error;
    ASSERT_EQ(first.width, DEMO_WINDOW_WIDTH);
    ASSERT_EQ(first.height, DEMO_WINDOW_HEIGHT);
    EXPECT_EQ(first.indices, sample_nbl_splash_pixels()) << "the first picture is the splash";
    const auto palette = sample_nbl_palette();
    for (int k : {0, 129, 130}) {
        EXPECT_EQ(first.palette[size_t(4 * k + 2)], palette[size_t(k)][0]) << k;
        EXPECT_EQ(first.palette[size_t(4 * k)], palette[size_t(k)][2]) << k;
    }
    // The loop draws its frames on the renderer: they are dumped as the window's output.
    const std::vector<std::string> outputs = ListFrameDumps(run.dump_dir, "out-");
    ASSERT_GE(outputs.size(), 1u);
    ASSERT_TRUE(ReadBmpFile(outputs.back(), &later, &error)) << error;
    ASSERT_GE(later.width, DEMO_WINDOW_WIDTH);
    auto argb = [&](int k) {
        return 0xFF000000u | uint32_t(palette[size_t(k)][0]) << 16 |
               uint32_t(palette[size_t(k)][1]) << 8 | palette[size_t(k)][2];
    };
    // A point of the 320 x 240 picture in the window's output.
    auto at = [&](int x, int y) {
        return later.argb_at(x * later.width / DEMO_WINDOW_WIDTH,
                             y * later.height / DEMO_WINDOW_HEIGHT);
    };
    EXPECT_EQ(at(1, 1), argb(255)) << "the frame's border";
    EXPECT_EQ(at(160, 237), argb(255));
    EXPECT_NE(at(160, 120), argb(255)) << "the view inside it";
}

// On the test clock the demo's waits move the clock the scripted input runs on: the key comes,
// the script ends, and the flight quits for want of input instead of waiting for ever.
TEST(NblDemoEndToEnd, OnTheTestClockTheScriptPlaysAndTheDemoEnds) {
    TempDir dir;
    std::string error;
    ASSERT_TRUE(WriteSampleNebulonFolder(dir / "demo", &error)) << error;
    ScriptedRun run;
    // The title after the films, then the flight.
    run.script = std::string(kShortStartUp) + "1000 key Return;1500 key y";
    run.timeout_s = 60;
    run.env = {"SR1_PRISM_TEST_CLOCK=1", "SR1_PRISM_DEMO_FOCUS=1"};
    run.env.push_back("SR1_PRISM_NBL_NO_VISITS=1"); // no carrier visits
    run.env.push_back("SR1_PRISM_FLIGHT_SEED=7");  // one flight, whatever the machine
    const ProgramRun r =
        RunScripted({BuiltProgram("sr1-prism"), "--nbl-demo", dir / "demo"}, dir.path(), run);
    ASSERT_FALSE(r.timed_out) << r.errors;
    EXPECT_EQ(r.status, 0) << r.errors;
    const size_t quit = r.errors.find("NBL demo: no input can come; quitting after ");
    ASSERT_NE(quit, std::string::npos) << r.errors;
    // The flight began after the films and ran on to the key at 2.5 s: 50 ms steps.
    EXPECT_GT(std::atol(r.errors.c_str() + quit + 44), 0) << r.errors;
}

// The start-up sequence opens the demo: after the splash, the logo film our writer made comes
// up frame by frame with its sound heard through the demo's device, and the intro's films
// follow it. The disk driver stands in for the speaker; it is let run ahead of the game (a
// millisecond a buffer), so that the device never falls a second behind and drops any of it.
TEST(NblDemoEndToEnd, AStartUpFilmPlaysFrameByFrameAfterTheSplash) {
    TempDir dir;
    std::string error;
    ASSERT_TRUE(WriteSampleNebulonFolder(dir / "demo", &error)) << error;
    ScriptedRun run;
    run.script = kShortStartUp;
    run.dump_dir = dir / "dumps";
    std::filesystem::create_directories(run.dump_dir);
    const std::string capture = dir / "capture.raw";
    run.env = {"SR1_PRISM_TEST_CLOCK=1", "SR1_PRISM_DEMO_FOCUS=1", "SDL_AUDIODRIVER=disk",
               "SDL_DISKAUDIOFILE=" + capture, "SDL_DISKAUDIODELAY=1"};
    run.env.push_back("SR1_PRISM_NBL_NO_VISITS=1"); // no carrier visits
    run.env.push_back("SR1_PRISM_FLIGHT_SEED=7");  // one flight, whatever the machine
    const ProgramRun r =
        RunScripted({BuiltProgram("sr1-prism"), "--nbl-demo", dir / "demo"}, dir.path(), run);
    ASSERT_FALSE(r.timed_out) << r.errors;
    EXPECT_EQ(r.status, 0) << r.errors;
    const std::vector<BmpImage> dumps = ReadFrameDumps(run.dump_dir);
    // The splash, a picture a frame until its key was let go.
    size_t splash = 0;
    while (splash < dumps.size() && dumps[splash].indices == sample_nbl_splash_pixels())
        ++splash;
    ASSERT_GE(splash, 1u);
    const auto logo = sample_nbl_film_frames("Lion");
    ASSERT_GE(dumps.size(), splash + logo.size() + 2);
    const auto palette = sample_nbl_palette();
    for (size_t f = 0; f < logo.size(); ++f) {
        EXPECT_EQ(dumps[splash + f].indices, logo[f]) << "logo frame " << f;
        for (int k : {0, 32, 130}) {
            EXPECT_EQ(dumps[splash + f].palette[size_t(4 * k + 2)], palette[size_t(k)][0]) << k;
        }
    }
    // Its end darkened, then the first intro film.
    const BmpImage& dark = dumps[splash + logo.size()];
    EXPECT_EQ(dark.indices, logo.back());
    EXPECT_EQ(dark.palette[4 * 130 + 2], palette[130][0] / 2);
    EXPECT_EQ(dumps[splash + 1 + logo.size()].indices, sample_nbl_film_frames("INTRO00")[0]);

    // Every sample of the logo's sound, then those of the first intro film that speaks.
    EXPECT_EQ(r.errors.find("NBL audio unavailable"), std::string::npos) << r.errors;
    const std::vector<float> heard = WithoutSilence(CaptureLeftChannel(ReadFile(capture)));
    const std::vector<float> lion =
        NblFilmSoundHeard(sample_nbl_film_sound("Lion"), SAMPLE_NBL_FILM_RATE);
    ASSERT_GT(lion.size(), 8000u);
    const size_t at = FindSamples(heard, lion);
    ASSERT_NE(at, std::string::npos) << "the logo's sound is not in the capture";
    for (const std::string& name : sample_nbl_film_names()) {
        if (name == "Lion" || sample_nbl_film_sound(name).empty()) continue;
        const std::vector<float> next =
            NblFilmSoundHeard(sample_nbl_film_sound(name), SAMPLE_NBL_FILM_RATE);
        EXPECT_NE(FindSamples(heard, next, at + lion.size()), std::string::npos) << name;
        break;
    }
}

// With the OpenGL presenter asked for the demo needs SDL's OpenGL renderer; a video driver
// without OpenGL ends the program before the demo starts.
TEST(NblDemoEndToEnd, TheOpenGlPresenterWithoutOpenGlStopsTheDemo) {
    TempDir dir;
    std::string error;
    ASSERT_TRUE(WriteSampleNebulonFolder(dir / "demo", &error)) << error;
    ScriptedRun run;
    run.env = {"SDL_VIDEODRIVER=dummy"};
    const ProgramRun r = RunScripted(
        {BuiltProgram("sr1-prism"), "--enhanced", "--nbl-demo", dir / "demo"}, dir.path(), run);
    EXPECT_EQ(r.status, 1) << r.errors;
    EXPECT_NE(r.errors.find("Cannot start NBL Zede 1: The SDL OpenGL renderer is unavailable\n"),
              std::string::npos)
        << r.errors;
}

// No fork gives the palette line alone; a fork that is there but refused adds why.
TEST(NblDemoEndToEnd, FolderWithoutTheForkFailsWithThePaletteLine) {
    const std::string advice = "Cannot start NBL Zede 1: Cannot read the NBL palette. Preserve the "
                               "demo's resource fork or place the raw fork in NebulonDemo.rsrc.";
    struct Case {
        const char* what;
        const char* fork; // null: none
        std::string then; // what follows the advice on its line
    };
    const Case cases[] = {
        {"no fork", nullptr, ""},
        {"a fork too short", "0123456789", " Malformed Mac resource fork: ./NebulonDemo.rsrc"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        std::string error;
        ASSERT_TRUE(WriteSampleNebulonFolder(dir.path(), &error)) << error;
        std::filesystem::remove(dir / "NebulonDemo.rsrc");
        if (c.fork) {
            std::ofstream(dir / "NebulonDemo.rsrc", std::ios::binary) << c.fork;
        }
        ScriptedRun run;
        const ProgramRun r =
            RunScripted({BuiltProgram("sr1-prism"), "--nbl-demo", dir.path()}, dir.path(), run);
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_NE(r.errors.find(advice + c.then + "\n"), std::string::npos) << c.what << "\n"
                                                                            << r.errors;
    }
}

} // namespace
