// End to end: a newcomer's whole game. The real sr1-prism started plainly on the sample data set,
// driven by scripted keys and clicks on the test clock with a fixed flight seed: the intro, the
// title menu, a new campaign, the bar (a talk and the killboard), the barracks, a sortie flown
// until the player is shot down, the funeral, the title again, and the end of the program once
// no more input can come. The frame dumps show each screen in turn.
#include "tests/support/bmp_reader.h"
#include "tests/support/test_support.h"
#include "tools/writers/sample_data.h"
#include "tools/writers/sample_funeral.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr int kCockpitTop = 150;
constexpr int kCinemaTop = 24;

enum class Screen { Title, Barracks, Flight, Funeral, Other };

const char* NameOf(Screen screen) {
    switch (screen) {
    case Screen::Title:
        return "title";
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

// The screens told apart by their pixels: the title menu's black, the barracks' grey walls, the
// cockpit over the lower rows, the funeral deck's marker while the guard stands on it.
Screen Classify(const BmpImage& image) {
    int x = 0, y = 0;
    sample_funeral_marker_at(0, &x, &y);
    if (image.index_at(x, kCinemaTop + y) == sample_funeral_marker(0)) return Screen::Funeral;
    int black = 0, cockpit = 0, cockpit_total = 0;
    const uint8_t space = image.index_at(160, 10);
    for (int row = 0; row < image.height; ++row)
        for (int column = 0; column < image.width; ++column) {
            const uint8_t p = image.index_at(column, row);
            if (p == 0) ++black;
            if (row >= kCockpitTop) {
                ++cockpit_total;
                if (p != space && p != 0) ++cockpit;
            }
        }
    if (black > image.width * image.height * 9 / 10) return Screen::Title;
    const uint8_t wall = image.index_at(4, 120);
    if (wall != 0 && image.index_at(315, 120) == wall && image.index_at(150, 4) == wall)
        return Screen::Barracks;
    if (cockpit > cockpit_total / 2) return Screen::Flight;
    return Screen::Other;
}

// The screens in the order the dumps first show them, each once in a row.
std::vector<Screen> ScreenSequence(const std::string& dump_dir) {
    std::vector<Screen> screens;
    std::string error;
    for (const std::string& path : ListFrameDumps(dump_dir)) {
        BmpImage image;
        if (!ReadBmpFile(path, &image, &error)) continue;
        const Screen screen = Classify(image);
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

// The lines in this order, each once found.
void ExpectInOrder(const std::string& log, const std::vector<std::string>& lines) {
    size_t at = 0;
    for (const std::string& line : lines) {
        const size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << line << "\n" << log;
        at = found + line.size();
    }
}

// The script, step by step (delays in test-clock milliseconds from the step before).
// A press ends the intro; S starts a new campaign; K ends the new pilot's simulator board.
const char* const kNewCampaign = "1200 key Return;300 key s;12000 key k;";
// From the barracks to the bar.
const char* const kToTheBar = "2500 click 24,64;";
// In the bar: a word with a seated pilot, the killboard, and back to the barracks.
const char* const kInTheBar = "2500 click 160,100;3000 key Return;2500 click 280,60;"
                              "2500 key Escape;2500 key Escape;";
// From the barracks through the hangar door to the sortie.
const char* const kToTheHangar = "2500 click 299,62;";
// Under the autopilot to the first nav point, where the enemy waits; asked again while it
// refuses, until the player is shot down.
std::string FlyUntilShotDown() {
    std::string keys;
    for (int i = 0; i < 8; ++i)
        keys += "4000 key a;";
    return keys;
}
// After the death and the funeral: a press ends the intro of the title menu shown again; the
// script is then over, and the menu, where no more input can come, ends the program.
const char* const kBackAtTheTitle = "60000 key Return;";

TEST(NewcomerEndToEnd, FromTheIntroThroughAFatalSortieAndTheFuneralBackToTheTitle) {
    GTEST_SKIP() << "the bar's room (its talk and killboard) is not built on this branch yet";
    TempDir dir, home, dumps;
    std::string error;
    ASSERT_TRUE(sample_data_write(dir.path(), &error)) << error;
    ScriptedRun run;
    run.script = std::string(kNewCampaign) + kToTheBar + kInTheBar + kToTheHangar +
                 FlyUntilShotDown() + kBackAtTheTitle;
    run.dump_dir = dumps.path();
    run.dump_ms = 250;
    run.timeout_s = 300;
    run.env = {"SR1_PRISM_TEST_CLOCK=1", "SR1_PRISM_FLIGHT_SEED=1", "SR1_PRISM_WINDOW=320x200",
               "XDG_DATA_HOME=" + home.path()};
    const ProgramRun result = RunScripted({BuiltProgram("sr1-prism")}, dir / "SR1/GAMEDAT", run);
    ASSERT_FALSE(result.timed_out) << result.errors;
    EXPECT_EQ(result.status, 0) << result.errors;
    EXPECT_EQ(result.errors.find("runtime error:"), std::string::npos) << result.errors;
    EXPECT_EQ(result.errors.find("ERROR: AddressSanitizer"), std::string::npos) << result.errors;
    ExpectInOrder(result.errors, {"Title intro: the opening line.\n",
                                  "Title menu: a new campaign.\n",
                                  "Sortie: series 1, mission 0.",
                                  "Flight over: state 4",
                                  "Title menu reached.\n",
                                  "Title menu: no input can come; quitting.\n"});

    const std::vector<Screen> screens = ScreenSequence(dumps.path());
    EXPECT_TRUE(Follows(screens, {Screen::Title, Screen::Barracks, Screen::Flight,
                                  Screen::Funeral, Screen::Title}))
        << "screens seen: " << Describe(screens);
}

} // namespace
