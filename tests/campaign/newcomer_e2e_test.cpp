// End to end: a newcomer's whole game. The real sr1-prism started plainly on the sample data set,
// driven by scripted keys and clicks on the test clock with a fixed flight seed: the intro, the
// title menu, a new campaign, the bar (a talk and the killboard), the barracks, a sortie left by
// ejecting at the first nav point, the commander's word on it, the bar again, and the end of the
// program once no more input can come. The frame dumps show each screen in turn. What the newcomer
// hears from the intro to the bar, captured through SDL's disk driver on the real clock (the
// driver writes at the real clock's pace), is music without offset or clicks.
#include "engine/memory.h"
#include "engine/packet.h"
#include "engine/shape.h"
#include "tests/support/bmp_reader.h"
#include "tests/support/game_state_fixture.h"
#include "tests/support/sample_fixture.h"
#include "tests/support/test_support.h"
#include "tools/writers/sample_data.h"
#include "tools/writers/sample_funeral.h"
#include "tools/writers/sample_streams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kCockpitTop = 150;
constexpr int kCinemaTop = 24;

// The bar's killboard picture (file 5 entry 2), the title menu's buttons (file 9 entry 4, the
// first drawn at (49, 48)) and its pointer (file 75 entry 0).
constexpr int kBarArtFile = 5, kKillboardEntry = 2;
constexpr int kTitleArtFile = 9, kTitleButtonsEntry = 4, kFirstButtonX = 49, kFirstButtonY = 48;
constexpr int kTitlePointerFile = 75;

// The markers at the corners of the pictures that tell the screens apart.
struct Markers {
    int killboard, button;
};

enum class Screen { Title, Bar, Barracks, Flight, Funeral, Other };

const char* NameOf(Screen screen) {
    switch (screen) {
    case Screen::Title:
        return "title";
    case Screen::Bar:
        return "bar";
    case Screen::Barracks:
        return "barracks";
    case Screen::Flight:
        return "flight";
    case Screen::Funeral:
        return "funeral";
    default:
        return "other";
    }
}

// The screens told apart by their pixels: the title menu's first button and the killboard by
// their markers, the funeral deck's marker while the guard stands on it, the barracks' grey
// walls, the cockpit over the lower rows.
Screen Classify(const BmpImage& image, const Markers& markers) {
    if (image.index_at(kFirstButtonX, kFirstButtonY) == markers.button) return Screen::Title;
    if (image.index_at(0, 0) == markers.killboard) return Screen::Bar;
    int x = 0, y = 0;
    sample_funeral_marker_at(0, &x, &y);
    if (image.index_at(x, kCinemaTop + y) == sample_funeral_marker(0)) return Screen::Funeral;
    int cockpit = 0, cockpit_total = 0;
    const uint8_t space = image.index_at(160, 10);
    for (int row = 0; row < image.height; ++row)
        for (int column = 0; column < image.width; ++column) {
            const uint8_t p = image.index_at(column, row);
            if (row >= kCockpitTop) {
                ++cockpit_total;
                if (p != space && p != 0) ++cockpit;
            }
        }
    const uint8_t wall = image.index_at(4, 120);
    if (wall != 0 && image.index_at(315, 120) == wall && image.index_at(150, 4) == wall)
        return Screen::Barracks;
    if (cockpit > cockpit_total / 2) return Screen::Flight;
    return Screen::Other;
}

// The screens in the order the dumps first show them, each once in a row.
std::vector<Screen> ScreenSequence(const std::string& dump_dir, const Markers& markers) {
    std::vector<Screen> screens;
    std::string error;
    for (const std::string& path : ListFrameDumps(dump_dir)) {
        BmpImage image;
        if (!ReadBmpFile(path, &image, &error)) continue;
        const Screen screen = Classify(image, markers);
        if (screen == Screen::Other) continue;
        if (screens.empty() || screens.back() != screen) screens.push_back(screen);
    }
    return screens;
}

std::string Describe(const std::vector<Screen>& screens) {
    std::string out;
    for (Screen screen : screens)
        out += std::string(out.empty() ? "" : ", ") + NameOf(screen);
    return out;
}

bool Follows(const std::vector<Screen>& screens, const std::vector<Screen>& wanted) {
    size_t at = 0;
    for (Screen screen : screens)
        if (at < wanted.size() && screen == wanted[at]) ++at;
    return at == wanted.size();
}

// The script, step by step (delays in test-clock milliseconds from the step before).
// A press ends the intro; S starts a new campaign; K ends the new pilot's simulator board, and
// the pilot walks into the bar.
const char* const kNewCampaign = "1200 key Return;300 key s;12000 key k;";
// In the bar: a talk with the bartender, the killboard until a click, the door to the barracks.
const char* const kInTheBar = "2500 click 110,75;9000 click 215,60;1500 click 150,20;"
                              "1500 click 300,90;";
// From the barracks through the hangar door to the sortie.
const char* const kToTheHangar = "2500 click 299,62;";
// Under the autopilot to the first nav point, where the enemy waits; asked again while it
// refuses; then the pilot ejects. Back aboard, the bar, where no more input can come, ends the
// program.
std::string FlyAndEject() {
    std::string keys;
    for (int i = 0; i < 8; ++i)
        keys += "4000 key a;";
    return keys + EjectKeys(8, 2000);
}

// The top-left pixel of frame 0 of the entry, as the game's own loader and shape reader give it;
// -1 when the sample set has no such entry.
int CornerOf(int file, int entry) {
    const Shape* shape = static_cast<const Shape*>(GetPacket(file, entry, PACKET_MAY_FAIL));
    if (!shape) return -1;
    int w = 0, h = 0, hot_x = 0, hot_y = 0;
    int corner = -1;
    if (GetShapeFrameSize(shape, 0, &w, &h, &hot_x, &hot_y)) {
        std::vector<uint8_t> buffer(size_t(w) * size_t(h), 255);
        DrawShapeToBuffer(shape, 0, buffer.data(), w, h, hot_x, hot_y);
        corner = buffer[0];
    }
    FreeMem(const_cast<Shape*>(shape));
    return corner;
}

// The loudest sample the sample music reaches alone, through the mixer's gain at the full
// volume setting.
int MusicPeakHeard() {
    constexpr int64_t kMusicGain = int64_t(64000) * 32767 / 65535;
    int peak = 0;
    for (int kind = 0; kind < SAMPLE_STREAM_KINDS; ++kind)
        for (uint32_t p = 0; p < sample_stream_packet_count(kind); ++p)
            for (int16_t v : sample_stream_packet_samples(kind, p))
                peak = std::max(peak, int(std::abs(int64_t(v) * kMusicGain >> 16)));
    return peak;
}

// What a player heard in a capture of 16-bit stereo: music, with no offset, and no jump of the
// level (a click) where one scene's sound gives way to the next's: a step larger than the music's
// own level with the sound steady on both sides of it (each channel on its own; a noise burst
// moves on both sides, a jump of the level does not).
void ExpectMusicWithoutOffsetOrClicks(const std::string& raw) {
    const size_t samples = raw.size() / 2;
    auto at = [&](size_t i) {
        return int(int16_t(uint8_t(raw[2 * i]) | uint8_t(raw[2 * i + 1]) << 8));
    };
    double sum = 0;
    int loudest = 0, clicks = 0;
    const int music = MusicPeakHeard();
    // Steady: three frames on each side each move less than an eighth of the step.
    auto steady = [&](size_t i, int step, int direction) {
        for (int k = 1; k <= 3; ++k) {
            const size_t a = size_t(int64_t(i) + direction * 2 * k),
                         b = size_t(int64_t(i) + direction * 2 * (k - 1));
            if (std::abs(at(a) - at(b)) * 8 >= step) return false;
        }
        return true;
    };
    for (size_t i = 0; i < samples; ++i) {
        sum += at(i);
        loudest = std::max(loudest, std::abs(at(i)));
        if (i < 8 || i + 8 >= samples) continue;
        const int step = std::abs(at(i) - at(i - 2));
        if (step > music && steady(i - 2, step, -1) && steady(i, step, 1)) ++clicks;
    }
    EXPECT_LT(std::fabs(sum / double(samples)), 0.01 * 32768) << "an offset was heard";
    EXPECT_GT(loudest, 1000) << "no music was heard";
    EXPECT_EQ(clicks, 0) << "level jumps larger than the music's own level " << music;
}

using NewcomerEndToEnd = GameStateTest;

TEST_F(NewcomerEndToEnd, FromTheIntroThroughASortieLeftByEjectingBackToTheBar) {
    SampleDataFolder folder(SampleAccess::private_copy);
    ASSERT_TRUE(folder.ok());
    const Markers markers = {CornerOf(kBarArtFile, kKillboardEntry),
                             CornerOf(kTitleArtFile, kTitleButtonsEntry)};
    ASSERT_GE(markers.killboard, 0) << "the sample data has no killboard picture";
    ASSERT_GE(markers.button, 0) << "the sample data has no title buttons";
    ASSERT_GE(CornerOf(kTitlePointerFile, 0), 0) << "the sample data has no title pointer";
    TempDir home, dumps;
    ScriptedRun run;
    run.script =
        std::string(kNewCampaign) + kInTheBar + kToTheHangar + FlyAndEject();
    run.dump_dir = dumps.path();
    run.dump_ms = 250;
    run.timeout_s = 300;
    run.env = {"SR1_PRISM_TEST_CLOCK=1",   "SR1_PRISM_FLIGHT_SEED=1",
               "SR1_PRISM_WINDOW=320x200", "XDG_DATA_HOME=" + home.path(),
               "SDL_AUDIODRIVER=dummy"};
    const ProgramRun result =
        RunScripted({BuiltProgram("sr1-prism")}, folder.dir() / "SR1/GAMEDAT", run);
    ASSERT_FALSE(result.timed_out) << result.errors;
    ExpectCleanExit(result);
    ExpectInOrder(result.errors,
                  {"Title intro: the opening line.\n", "Title menu: a new campaign.\n",
                   "Sortie: series 1, mission 0.", ": the player ejected\n",
                   "Bar: no input can come; quitting.\n"});

    const std::vector<Screen> screens = ScreenSequence(dumps.path(), markers);
    EXPECT_TRUE(Follows(screens, {Screen::Title, Screen::Bar, Screen::Barracks, Screen::Flight}))
        << "screens seen: " << Describe(screens);
    EXPECT_EQ(std::count(screens.begin(), screens.end(), Screen::Funeral), 0)
        << "a pilot who ejected was buried: " << Describe(screens);
}

// The sound of the intro, the title, the simulator board and the bar, on the real clock: the
// script's waits pass in real time, so the capture holds at least their length less the
// program's start-up, on any machine.
TEST(NewcomerSoundEndToEnd, FromTheIntroToTheBarIsMusicWithoutOffsetOrClicks) {
    SampleDataFolder folder(SampleAccess::private_copy);
    ASSERT_TRUE(folder.ok());
    TempDir home, sound;
    const std::string capture = sound / "mix.raw";
    ScriptedRun run;
    run.script = std::string(kNewCampaign) + "2500 click 110,75;";
    run.dump_dir = "";
    run.timeout_s = 120;
    run.env = {"SR1_PRISM_FLIGHT_SEED=1",      "SR1_PRISM_WINDOW=320x200",
               "XDG_DATA_HOME=" + home.path(), "SDL_AUDIODRIVER=disk",
               "SDL_DISKAUDIOFILE=" + capture};
    const ProgramRun result =
        RunScripted({BuiltProgram("sr1-prism")}, folder.dir() / "SR1/GAMEDAT", run);
    ASSERT_FALSE(result.timed_out) << result.errors;
    ExpectCleanExit(result);
    ExpectInOrder(result.errors, {"Title intro: the opening line.\n",
                                  "Title menu: a new campaign.\n",
                                  "Bar: no input can come; quitting.\n"});
    const std::string raw = ReadFile(capture);
    // The script's 16 s less a generous start-up: the bytes of 8 s at 22,050 Hz, 16-bit stereo.
    ASSERT_GT(raw.size(), 8u * 4 * 22050) << "less than 8 s of sound was captured";
    ExpectMusicWithoutOffsetOrClicks(raw);
}

} // namespace
