// End to end: the real sr1-prism flies the sample mission through the developer's direct flight,
// driven by scripted input (throttle, turn, guns, a view change and back), and its frame dumps
// show the cockpit around the space view, then the other layout of the outside view; ejecting
// ends the flight.
#include "engine/colors.h"
#include "tests/support/bmp_reader.h"
#include "tests/support/sample_set.h"
#include "tests/support/test_support.h"
#include "tools/writers/sample_data.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr int kCockpitTop = 150; // the cockpit picture fills the rows below the front window

struct Dump {
    std::string path;
    BmpImage image;
};

// Share of the cockpit rows that are neither the space colour nor black.
double CockpitCover(const BmpImage& image) {
    const uint8_t space = acColorIndex[COLOR_SPACE_CLEAR];
    int covered = 0, total = 0;
    for (int y = kCockpitTop; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x, ++total) {
            const uint8_t p = image.index_at(x, y);
            if (p != space && p != 0) ++covered;
        }
    return total ? double(covered) / total : 0;
}

// Share of the front window's middle that shows space, and the pixels there that do not
// (stars, ships, shots).
void SpaceInWindow(const BmpImage& image, double* space_share, int* others) {
    const uint8_t space = acColorIndex[COLOR_SPACE_CLEAR];
    int in_space = 0, total = 0;
    *others = 0;
    for (int y = 20; y < 70; ++y)
        for (int x = 60; x < 260; ++x, ++total) {
            if (image.index_at(x, y) == space)
                ++in_space;
            else
                ++*others;
        }
    *space_share = double(in_space) / total;
}

int RowsDiffering(const BmpImage& a, const BmpImage& b) {
    int differ = 0;
    for (int y = kCockpitTop; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (a.index_at(x, y) != b.index_at(x, y)) ++differ;
    return differ;
}

TEST(FlightEndToEnd, ScriptedFlightShowsTheCockpitAndAnotherViewLayout) {
    TempDir dir;
    std::string error;
    ASSERT_TRUE(CopySampleSet(dir.path(), &error)) << error;
    TempDir dumps;
    ScriptedRun run;
    // Throttle up, a turn, guns, the outside view (F5, near then far) for a while, back to the
    // front view (F1), and out by ejecting (Ctrl+E), which ends the flight and the developer's
    // run. The flight starts only after the loading, which takes longer on a busy machine: the
    // view keys come twice and the ejection is pressed until it is taken.
    const std::string flying = "key =;100 key =;100 key =;200 key Left;200 key Space;150 key Space;"
                               "150 key Space;1500 key F5;1200 key F5;2500 key F1;1500 key Right;";
    run.script = "6000 " + flying + "1000 " + flying;
    for (int i = 0; i < 15; ++i)
        run.script += "2000 key Left_Ctrl;30 key e;";
    run.dump_dir = dumps.path();
    run.dump_ms = 250;
    run.env = {"SR1_PRISM_TEST_CLOCK=1", "SR1_PRISM_FLIGHT_SEED=1", "SR1_PRISM_WINDOW=320x200"};
    ProgramRun result =
        RunScripted({BuiltProgram("sr1-prism"), "Kzfguc", "l"}, dir / "SR1/GAMEDAT", run);
    ASSERT_FALSE(result.timed_out) << result.errors;
    EXPECT_EQ(result.status, 0) << result.errors;
    EXPECT_NE(result.errors.find("Flight over: state 2, kills 0"), std::string::npos)
        << result.errors;
    ASSERT_EQ(result.errors.find("Mission SERIES"), std::string::npos) << result.errors;
    // Ten seconds of flight under the sanitizers without a finding.
    EXPECT_EQ(result.errors.find("runtime error:"), std::string::npos) << result.errors;
    EXPECT_EQ(result.errors.find("ERROR: AddressSanitizer"), std::string::npos) << result.errors;

    std::vector<Dump> frames;
    for (const std::string& path : ListFrameDumps(dumps.path())) {
        Dump dump{path, {}};
        ASSERT_TRUE(ReadBmpFile(path, &dump.image, &error)) << path << ": " << error;
        ASSERT_EQ(dump.image.width, 320);
        ASSERT_EQ(dump.image.height, 200);
        frames.push_back(std::move(dump));
    }
    ASSERT_GT(frames.size(), 20u) << result.errors;

    // The front view: cockpit art below, space (and what flies in it) in the window, once the
    // launch tube's bay sections have passed the window.
    int first_cockpit = -1;
    double space_share = 0;
    int others = 0;
    for (size_t i = 0; i < frames.size() && first_cockpit < 0; ++i) {
        if (CockpitCover(frames[i].image) <= 0.5) continue;
        SpaceInWindow(frames[i].image, &space_share, &others);
        if (space_share > 0.6) first_cockpit = int(i);
    }
    ASSERT_GE(first_cockpit, 0) << "no dump shows the cockpit art with space in its window";
    EXPECT_GT(space_share, 0.6) << frames[size_t(first_cockpit)].path;
    EXPECT_GT(others, 0) << "stars or ships in the window: " << frames[size_t(first_cockpit)].path;

    // After F5 the outside view lays the screen out differently; after F1 the cockpit is back.
    const BmpImage& cockpit = frames[size_t(first_cockpit)].image;
    int outside = -1, back = -1;
    for (size_t i = size_t(first_cockpit) + 1; i < frames.size(); ++i) {
        const int differ = RowsDiffering(cockpit, frames[i].image);
        if (outside < 0 && differ > 320 * (200 - kCockpitTop) / 4) outside = int(i);
        if (outside >= 0 && int(i) > outside && CockpitCover(frames[i].image) > 0.5 &&
            RowsDiffering(cockpit, frames[i].image) < 320 * (200 - kCockpitTop) / 10) {
            back = int(i);
            break;
        }
    }
    ASSERT_GE(outside, 0) << "no dump shows another layout after the view key";
    EXPECT_GE(back, 0) << "the front view did not come back";
}

} // namespace
