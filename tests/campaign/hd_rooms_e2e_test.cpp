// End to end: the real sr1-prism with SR1_PRISM_CUTSCENES at the sample HD pack's rooms, headless
// on the test clock. A new campaign's bar plays its room video, whose room file moved the door to
// the barracks: a click where only the moved door lies reaches the barracks, with its own video.
// From there the medals door opens the HD medal case, whose composed output shows the pack's
// jacket. Without the rooms' files, or with broken ones, the game shows its own rooms and says so.
#include "tests/support/bmp_reader.h"
#include "tests/support/sample_fixture.h"
#include "tests/support/test_support.h"
#include "tools/writers/sample_hd.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// The rooms' part of the sample pack (their videos are among its movies), written once.
const std::string& PackDir() {
    static TempDir dir;
    static const bool written = [] {
        std::string error;
        const bool ok =
            sample_hd_write_movies(dir.path(), &error) && sample_hd_write_rooms(dir.path(), &error);
        EXPECT_TRUE(ok) << error;
        return ok;
    }();
    return written ? dir.path() : *new std::string();
}

// The new pilot's simulator run and its high-score board, then the bar. 260,120 is inside the
// door the bar's room file gives and in none of the game's own bar hot spots.
const char* const kToTheBar = "1200 key Return;300 key s;12000 key k;";
const char* const kMovedBarDoor = "click 260,120;";
const char* const kMedalsDoor = "click 130,60;";
const char* const kAirlock = "click 233,57;1500 key y;";

std::string DumpPath(const std::string& line) {
    const size_t start = line.find(' ', line.find("dump ")) + 1;
    return line.substr(start, line.find(" at ", start) - start);
}

// The frame of `movie` whose centre light shows most in an output dump; -1 for none.
int FrameShown(const BmpImage& image, const SampleHdMovie& movie) {
    std::map<int, int> counts;
    for (uint32_t argb : image.argb) {
        const uint8_t bgra[4] = {uint8_t(argb), uint8_t(argb >> 8), uint8_t(argb >> 16), 255};
        const int frame = sample_hd_marker_frame(bgra, movie);
        if (frame >= 0) ++counts[frame];
    }
    int best = -1, most = 20;
    for (const auto& [frame, count] : counts)
        if (count > most) best = frame, most = count;
    return best;
}

// The share of the output's top rows (the keyed part of the frame) in the jacket's colour.
double JacketShare(const BmpImage& image) {
    int near = 0, total = 0;
    for (int y = 0; y < image.height * 140 / 200; ++y)
        for (int x = 0; x < image.width; ++x) {
            const uint32_t argb = image.argb[size_t(y) * image.width + x];
            const int rgb[3] = {int(argb >> 16 & 255), int(argb >> 8 & 255), int(argb & 255)};
            bool close = true;
            for (int c = 0; c < 3; ++c)
                close = close && std::abs(rgb[c] - SAMPLE_HD_JACKET_RGB[c]) <= 12;
            near += close;
            ++total;
        }
    return total ? double(near) / total : 0;
}

class HdRoomsEndToEnd : public SharedSampleSet<testing::Test> {
  protected:
    ProgramRun Run(const std::string& script, const std::string& cutscenes,
                   const std::string& dumps) {
        ScriptedRun run;
        run.script = script;
        run.dump_dir = dumps;
        run.dump_ms = 250;
        run.dump_kinds = "frame,out";
        run.timeout_s = 240;
        run.env = {"SR1_PRISM_TEST_CLOCK=1", "SR1_PRISM_FLIGHT_SEED=1", "SR1_PRISM_WINDOW=320x200",
                   "SR1_PRISM_CUTSCENES=" + cutscenes, "XDG_DATA_HOME=" + home_.path()};
        return RunScripted({BuiltProgram("sr1-prism")}, *data_ / "SR1/GAMEDAT", run);
    }
    TempDir home_;
};

TEST_F(HdRoomsEndToEnd, TheBarsVideoPlaysItsMovedDoorLeadsToTheBarracksAndTheMedalCaseIsHd) {
    ASSERT_TRUE(written_);
    ASSERT_NE(PackDir(), "");
    TempDir dumps;
    const ProgramRun result = Run(std::string(kToTheBar) + "3000 " + kMovedBarDoor + "3000 " +
                                      kMedalsDoor + "3000 key Return;2000 " + kAirlock,
                                  PackDir() + "/cutscenes", dumps.path());
    ASSERT_FALSE(result.timed_out) << result.errors;
    EXPECT_EQ(result.status, 0) << result.errors;
    EXPECT_NE(result.errors.find("room video: room-bar\n"), std::string::npos) << result.errors;
    EXPECT_NE(result.errors.find("room video: room-barracks\n"), std::string::npos)
        << result.errors;
    EXPECT_NE(result.errors.find("You step out of the airlock"), std::string::npos)
        << result.errors;
    EXPECT_EQ(result.errors.find("ERROR: AddressSanitizer"), std::string::npos) << result.errors;

    // Follow the log: the room video open and the output dumps shown meanwhile.
    std::vector<int> bar_frames;
    std::vector<double> medal_shares;
    std::string open;
    int bar_loops = -1;
    bool medal_case = false, after_medals = false;
    for (const std::string& line : Lines(result.errors)) {
        if (line.rfind("room video: room-", 0) == 0) open = line.substr(12);
        if (line.rfind("room video: closed", 0) == 0) {
            if (open == "room-bar")
                bar_loops = std::atoi(line.c_str() + std::strlen("room video: closed after "));
            open.clear();
        }
        if (line.rfind("medal case: medal-jacket-r", 0) == 0) medal_case = true;
        if (line.rfind("medal case: closed", 0) == 0) medal_case = false, after_medals = true;
        if (line.rfind("output dump ", 0) != 0) continue;
        BmpImage image;
        std::string error;
        ASSERT_TRUE(ReadBmpFile(DumpPath(line), &image, &error)) << error;
        if (open == "room-bar")
            bar_frames.push_back(FrameShown(image, *sample_hd_movie("room-bar")));
        if (medal_case) medal_shares.push_back(JacketShare(image));
    }
    // The bar's video plays: its frames come in order, more than a few of them, and go back to
    // the start only as often as it said it looped.
    ASSERT_GE(bar_loops, 0) << result.errors;
    std::vector<int> distinct;
    for (int frame : bar_frames)
        if (frame >= 0 && (distinct.empty() || distinct.back() != frame)) distinct.push_back(frame);
    EXPECT_GE(distinct.size(), 4u) << testing::PrintToString(bar_frames);
    int backwards = 0;
    for (size_t i = 1; i < distinct.size(); ++i)
        backwards += distinct[i] < distinct[i - 1];
    EXPECT_LE(backwards, bar_loops) << testing::PrintToString(distinct);
    // The medal case shows the jacket behind the game's black.
    EXPECT_TRUE(after_medals) << result.errors;
    ASSERT_FALSE(medal_shares.empty()) << result.errors;
    EXPECT_GT(medal_shares.back(), 0.6) << testing::PrintToString(medal_shares);
}

// The service record of the animation demo (every medal and ribbon, the rank asked for), one
// picture: the output shows the rank's jacket and, on it, the pack's medal pictures.
TEST_F(HdRoomsEndToEnd, TheServiceRecordShowsTheRanksJacketWithTheHdMedals) {
    ASSERT_TRUE(written_);
    ASSERT_NE(PackDir(), "");
    TempDir dumps;
    ScriptedRun run;
    run.dump_dir = dumps.path();
    run.dump_kinds = "frame,out";
    run.timeout_s = 120;
    run.env = {"SR1_PRISM_TEST_CLOCK=1",
               "SR1_PRISM_DEMO_NOWAIT=1",
               "SR1_PRISM_DEMO_RANK=2",
               "SR1_PRISM_WINDOW=640x400",
               "SR1_PRISM_CUTSCENES=" + PackDir() + "/cutscenes",
               "XDG_DATA_HOME=" + home_.path()};
    const ProgramRun result =
        RunScripted({BuiltProgram("sr1-prism"), "Kzfguc", "w28"}, *data_ / "SR1/GAMEDAT", run);
    ASSERT_FALSE(result.timed_out) << result.errors;
    EXPECT_EQ(result.status, 0) << result.errors;
    ASSERT_NE(result.errors.find("medal case: medal-jacket-r2.jpg\n"), std::string::npos)
        << result.errors;
    std::vector<std::string> shown;
    bool open = false;
    for (const std::string& line : Lines(result.errors)) {
        if (line.rfind("medal case: medal-jacket-r", 0) == 0) open = true;
        if (line.rfind("medal case: closed", 0) == 0) open = false;
        if (open && line.rfind("output dump ", 0) == 0) shown.push_back(DumpPath(line));
    }
    ASSERT_FALSE(shown.empty()) << result.errors;
    BmpImage image;
    std::string error;
    ASSERT_TRUE(ReadBmpFile(shown.back(), &image, &error)) << error;
    EXPECT_GT(JacketShare(image), 0.5);
    // Each medal picture's colour covers its inside, scaled down to the window.
    int medals_seen = 0;
    for (int frame = SAMPLE_HD_FIRST_MEDAL; frame <= SAMPLE_HD_LAST_MEDAL; ++frame) {
        int w = 0, h = 0;
        uint8_t rgb[3];
        sample_hd_medal(frame, &w, &h, rgb);
        int pixels = 0;
        for (uint32_t argb : image.argb)
            pixels += std::abs(int(argb >> 16 & 255) - rgb[0]) <= 8 &&
                      std::abs(int(argb >> 8 & 255) - rgb[1]) <= 8 &&
                      std::abs(int(argb & 255) - rgb[2]) <= 8;
        medals_seen += pixels >= 12;
    }
    EXPECT_GE(medals_seen, 15) << shown.back();
}

TEST_F(HdRoomsEndToEnd, BrokenRoomVideosAndJacketsLeaveTheGamesOwnWithALine) {
    ASSERT_TRUE(written_);
    TempDir pack, dumps;
    for (const char* name : {"room-bar.mp4", "room-barracks.mp4"})
        ASSERT_TRUE(WriteFile(pack / name, "no movie here"));
    ASSERT_TRUE(WriteFile(pack / "medal-jacket-r0.jpg", std::string("\xff\xd8\xff", 3)));
    // The game's own bar door.
    const ProgramRun result = Run(std::string(kToTheBar) + "3000 click 300,90;3000 " + kMedalsDoor +
                                      "3000 key Return;2000 " + kAirlock,
                                  pack.path(), dumps.path());
    ASSERT_FALSE(result.timed_out) << result.errors;
    EXPECT_EQ(result.status, 0) << result.errors;
    for (const char* said :
         {"room video: room-bar.mp4 does not play, the game's room is shown\n",
          "room video: room-barracks.mp4 does not play, the game's room is shown\n",
          "medal-jacket-r0.jpg", "You step out of the airlock"})
        EXPECT_NE(result.errors.find(said), std::string::npos) << said << "\n" << result.errors;
    EXPECT_EQ(result.errors.find("room video: room-bar\n"), std::string::npos) << result.errors;
    EXPECT_EQ(result.errors.find("medal case: closed"), std::string::npos) << result.errors;
}

} // namespace
