// End to end: the real sr1-prism on the sample data, headless on the test clock. In flight (the
// escort, series 1 mission 1, through the developer's direct flight) the nav computer's key
// pressed twice opens the nav scan, which shows the rendezvous' asteroid field as a circle; the
// scripted pointer rests on the jump point, which becomes current, and Enter keeps it.
// The first frame that shows the scan is hashed and compared with
// the one kept in tests/campaign/golden; a change prints the new list in full, and
// PRISM_UPDATE_GOLDEN=1 rewrites the kept file instead.
#include "tests/support/bmp_reader.h"
#include "tests/support/golden.h"
#include "tests/support/sample_fixture.h"
#include "tests/support/test_support.h"
#include "tools/writers/sample_data.h"
#include "tools/writers/sample_nav_map_art.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kAsteroidColour = 245; // entry 13 of the colour table: the asteroid fields
constexpr int kScanX = 30, kScanY = 22;

struct MapRun {
    ProgramRun result;
    std::vector<BmpImage> maps; // the frames that show a map, in order
    std::string hashes;         // one line per run of equal map frames: "hash count"
    BmpImage after;             // the last frame, when it came after the last map frame
};

class NavMapEndToEnd : public SharedSampleSet<testing::Test> {
  protected:
    // Runs the program and keeps the frames in which `shows_map` holds.
    MapRun Run(const std::vector<std::string>& switches, const std::string& script,
               bool (*shows_map)(const BmpImage&)) {
        TempDir home, dumps;
        std::vector<std::string> argv = {BuiltProgram("sr1-prism")};
        argv.insert(argv.end(), switches.begin(), switches.end());
        ScriptedRun run;
        run.script = script;
        run.dump_dir = dumps.path();
        run.env = {"SR1_PRISM_TEST_CLOCK=1", "SR1_PRISM_FLIGHT_SEED=3", "SR1_PRISM_DEMO_NOWAIT=1",
                   "SR1_PRISM_WINDOW=320x200", "XDG_DATA_HOME=" + home.path()};
        run.timeout_s = 240;
        MapRun out;
        out.result = RunScripted(argv, *data_ / "SR1/GAMEDAT", run);
        HashRuns runs;
        for (const std::string& path : ListFrameDumps(dumps.path())) {
            BmpImage image;
            std::string error;
            EXPECT_TRUE(ReadBmpFile(path, &image, &error)) << path << ": " << error;
            if (image.width != 320 || image.height != 200) continue;
            if (!shows_map(image)) {
                if (!out.maps.empty()) out.after = image;
                continue;
            }
            out.after = BmpImage{};
            runs.Add(Fnv1a64(image.indices));
            out.maps.push_back(std::move(image));
        }
        out.hashes = runs.Text();
        return out;
    }


    static int CountColour(const BmpImage& image, int left, int top, int right, int bottom,
                           int colour) {
        int n = 0;
        for (int y = top; y <= bottom; ++y)
            for (int x = left; x <= right; ++x)
                if (image.index_at(x, y) == colour) ++n;
        return n;
    }
};

bool ShowsScan(const BmpImage& image) {
    return image.index_at(SAMPLE_NAV_FRAME_LEFT - 1, SAMPLE_NAV_FRAME_TOP - 1) ==
               SAMPLE_NAV_FRAME_MARKER_TOP_LEFT &&
           image.index_at(kScanX + 1, kScanY + 1) == SAMPLE_NAV_MAP_MARKER_TOP_LEFT;
}

TEST_F(NavMapEndToEnd, TheNavScanShowsTheFieldAndThePointUnderThePointerBecomesCurrent) {
    ASSERT_TRUE(written_);
    // The nav page, its key again for the scan; the jump point lies at canvas pixel (67, 22) of
    // the escort's fit (6 map units a pixel round the centre -50, 275). The pointer resting on
    // it picks it and Enter keeps it; ejecting ends the run.
    const std::string script =
        "3000 key n;400 key n;800 move 97,44;800 key Return;" + EjectKeys(8, 1500);
    const MapRun run = Run({"Kzfguc", "l", "s1", "m1"}, script, ShowsScan);
    ASSERT_FALSE(run.result.timed_out) << run.result.errors;
    EXPECT_EQ(run.result.status, 0) << run.result.errors;
    EXPECT_EQ(run.result.errors.find("runtime error:"), std::string::npos) << run.result.errors;
    ASSERT_GT(run.maps.size(), 2u) << run.result.errors;

    // The first map: the asteroid field's circle and name in its colour inside the map area,
    // and nothing of that colour outside it.
    const BmpImage& first = run.maps.front();
    EXPECT_GT(
        CountColour(first, kScanX + 2, kScanY + 2, kScanX + 152, kScanY + 137, kAsteroidColour),
        20);
    EXPECT_EQ(CountColour(first, 0, 0, 319, kScanY - 1, kAsteroidColour), 0);
    EXPECT_EQ(first.index_at(SAMPLE_NAV_FRAME_RIGHT + 1, SAMPLE_NAV_FRAME_BOTTOM + 1),
              SAMPLE_NAV_FRAME_MARKER_BOTTOM_RIGHT);

    // The pointer picked the jump point (order position 2), Enter kept it.
    EXPECT_NE(run.result.errors.find("Nav scan closed on nav point 2\n"), std::string::npos)
        << run.result.errors;
    // The scan as it opens is kept; the frames after it follow the pointer and the clock.
    ExpectGolden("campaign", "nav-scan.frames", run.hashes.substr(0, run.hashes.find('\n') + 1));
}

} // namespace
