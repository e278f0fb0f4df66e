// The sample files the initialisation loads read back through the game's own loaders.
#include "campaign/game_main.h"
#include "engine/memory.h"
#include "engine/packet.h"
#include "engine/shape.h"
#include "engine/text.h"
#include "engine/viewport.h"
#include "platform/dib.h"
#include "platform/byte_order.h"
#include "platform/startup.h"
#include "tests/support/game_state_fixture.h"
#include "tests/support/sample_set.h"
#include "tests/support/test_support.h"
#include "tools/writers/sample_boot.h"

#include <gtest/gtest.h>

namespace {

// Fixture that copies the sample set once into a suite-wide temporary directory, then for each
// test enters its SR1/GAMEDAT and reads the install data there. The static helpers load a shape
// entry, count its frames and free the block again, so a test can name an entry by file and entry
// number without owning memory.
class SampleBoot : public GameStateTest {
  protected:
    static void SetUpTestSuite() {
        // Static because SetUpTestSuite runs without a test object; TearDownTestSuite deletes it
        // after the last test, when no test stands in the directory any more.
        dir_ = new TempDir;
        std::string error;
        ASSERT_TRUE(CopySampleSet(dir_->path(), &error)) << error;
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override {
        GameStateTest::SetUp();
        // The directory must be current before ReadInstallData, which is given only a name. The
        // edition cache is reset between the two so that nothing found for an earlier directory is
        // reused.
        cd_ = std::make_unique<ScopedChdir>(*dir_ / "SR1/GAMEDAT");
        ResetDataEditionCache();
        std::string problem;
        ASSERT_EQ(ReadInstallData(INSTALL_DATA_NAME, &problem), INSTALL_DATA_OK) << problem;
    }
    void TearDown() override {
        // Leaves the sample directory first; the second cache reset keeps this directory's edition
        // from reaching the tests that follow.
        cd_.reset();
        ResetDataEditionCache();
        GameStateTest::TearDown();
    }
    // The frame count of a shape entry, loaded as the game loads it.
    static int Frames(int file, int entry) {
        void* block = GetPacket(file, entry, PACKET_MAY_FAIL);
        // A missing entry gives -1, a count no shape has, so the comparison in the test reports it
        // and null is not dereferenced.
        if (!block) return -1;
        int frames = GetShapeFrameCount(static_cast<const Shape*>(block));
        FreeMem(block);
        return frames;
    }
    // Frames of a shape entry that draw at least one pixel on an off-screen 320 x 200 viewport.
    static int DrawnFrames(int file, int entry) {
        void* block = GetPacket(file, entry, PACKET_MAY_FAIL);
        if (!block) return -1;
        const Shape* shape = static_cast<const Shape*>(block);
        // Set before the viewport is allocated and kept through the drawing; put back to -1 before
        // returning.
        display_mode = DISPLAY_MODE_MCGA;
        Viewport v{};
        SetViewportClip(&v, 0, 0, 319, 199);
        // Stays -1 if the viewport cannot be allocated, which tells that failure from 0, a shape
        // of which no frame draws.
        int drawn = -1;
        if (alloc_viewport(&v, 0, 0)) {
            drawn = 0;
            for (int frame = 0; frame < GetShapeFrameCount(shape); ++frame) {
                // Cleared for each frame, otherwise pixels left by the frame before would count
                // for an empty one.
                FillViewport(&v, 0);
                DrawShape(&v, 160, 100, shape, frame);
                bool any = false;
                // The scan ends at the first pixel that is not 0. A frame drawn wholly in colour 0
                // equals the cleared viewport and counts as not drawn.
                for (int i = 0; i < 320 * 200 && !any; ++i)
                    any = v.pixels[i] != 0;
                drawn += any ? 1 : 0;
            }
            free_viewport(&v);
        }
        display_mode = -1;
        FreeMem(block);
        return drawn;
    }
    static TempDir* dir_;
    std::unique_ptr<ScopedChdir> cd_;
};

TempDir* SampleBoot::dir_ = nullptr;

TEST_F(SampleBoot, EveryFileTheStartUpNamesIsThere) {
    for (int file : {0, 2, 3, 8, 11, 14, 56, 58}) {
        // The name must begin with a character above the space, so an empty or blank table entry
        // stops the test before the disk is asked for it.
        ASSERT_GT(FileTableRecord(file)->szName[0], ' ') << file;
        EXPECT_EQ(IsDiskPresent(file), 1) << file;
    }
    // The four fonts are entries 0 to 3 of file 0. CheckFontData gets the block's own size and
    // must return null for each; any other result fails the test.
    for (int font = 0; font < 4; ++font) {
        void* block = GetPacket(0, font, PACKET_MAY_FAIL);
        ASSERT_NE(block, nullptr) << font;
        EXPECT_EQ(
            CheckFontData(static_cast<const uint8_t*>(block), size_t(MemBytesAvailable(block))),
            nullptr)
            << font;
        FreeMem(block);
    }
    EXPECT_EQ(Frames(SAMPLE_POINTER_FILE, 0), 4);
}

TEST_F(SampleBoot, ResidentArtHasTheFramesTheFlightDraws) {
    for (int entry = 0; entry < SAMPLE_SPACE_ART_ENTRIES; ++entry)
        EXPECT_EQ(Frames(SAMPLE_SPACE_ART_FILE, entry), sample_space_art_frames(entry)) << entry;
    // The explosions that share entry 4 run to frame 32, those of entry 5 to frame 28.
    EXPECT_GE(Frames(SAMPLE_SPACE_ART_FILE, 4), 33);
    // Frames count from 0, so a last frame of 28 needs 29 of them, as 32 needs 33 above.
    EXPECT_GE(Frames(SAMPLE_SPACE_ART_FILE, 5), 29);
    EXPECT_EQ(Frames(SAMPLE_HAND_FILE, 3), 18);      // 17 stick frames and the glove
    EXPECT_EQ(Frames(SAMPLE_FLIGHT_ART_FILE, 0), 4); // HUD symbols
    EXPECT_EQ(Frames(SAMPLE_FLIGHT_ART_FILE, 4), 6); // shield arcs
    EXPECT_EQ(Frames(SAMPLE_FLIGHT_ART_FILE, 5), 8); // canopy hit
    EXPECT_EQ(Frames(SAMPLE_FLIGHT_ART_FILE, 6), 1); // the band's frame picture
    EXPECT_EQ(Frames(SAMPLE_FLIGHT_ART_FILE, 7), 1);
    for (int face = 1; face <= 8; ++face)
        EXPECT_EQ(Frames(SAMPLE_COMM_FILE, face), 3) << face; // the mouth frames 0..2
    EXPECT_EQ(Frames(SAMPLE_COMM_FILE, 10), 3);
    EXPECT_EQ(Frames(SAMPLE_COMM_FILE, 0), 1);
    EXPECT_EQ(Frames(SAMPLE_COMM_FILE, 9), 1);
    EXPECT_GE(Frames(SAMPLE_COMM_FILE, 11), 3);
}

// Every frame of the art the start-up keeps draws something.
TEST_F(SampleBoot, ResidentArtDraws) {
    // File and entry of each shape to draw. DrawnFrames must equal Frames for each pair, so a
    // single blank frame makes the numbers differ.
    const std::pair<int, int> shapes[] = {
        {SAMPLE_POINTER_FILE, 0},    {SAMPLE_HAND_FILE, 3},       {SAMPLE_FLIGHT_ART_FILE, 0},
        {SAMPLE_FLIGHT_ART_FILE, 4}, {SAMPLE_FLIGHT_ART_FILE, 5}, {SAMPLE_FLIGHT_ART_FILE, 6},
        {SAMPLE_FLIGHT_ART_FILE, 7}, {SAMPLE_COMM_FILE, 0},       {SAMPLE_COMM_FILE, 1},
        {SAMPLE_COMM_FILE, 9},       {SAMPLE_COMM_FILE, 10},      {SAMPLE_COMM_FILE, 11},
        {SAMPLE_SPACE_ART_FILE, 4},  {SAMPLE_SPACE_ART_FILE, 6},  {SAMPLE_SPACE_ART_FILE, 15},
        {SAMPLE_SPACE_ART_FILE, 16},
    };
    for (auto [file, entry] : shapes)
        EXPECT_EQ(DrawnFrames(file, entry), Frames(file, entry)) << file << " " << entry;
}

TEST_F(SampleBoot, CampaignFileHoldsTheSeriesChain) {
    auto* sets = static_cast<uint8_t*>(LoadPacketPushed(SAMPLE_CAMPAIGN_FILE, 0));
    auto* series = static_cast<uint8_t*>(LoadPacketPushed(SAMPLE_CAMPAIGN_FILE, 1));
    ASSERT_NE(sets, nullptr);
    ASSERT_NE(series, nullptr);
    // The exact sizes are asserted first because everything below reads the two blocks at fixed
    // offsets.
    ASSERT_EQ(MemBytesAvailable(sets), SAMPLE_SERIES_COUNT * SAMPLE_BACKDROP_SET_BYTES);
    ASSERT_EQ(MemBytesAvailable(series), SAMPLE_SERIES_COUNT * SAMPLE_SERIES_RECORD_BYTES);
    // Series 1: two missions; a win leads to series 2, a loss to 3; both of those end it.
    const uint8_t* first = series;
    EXPECT_EQ(read_le16(first + 0), 0); // wingman
    EXPECT_EQ(first[2], 2);             // missions
    EXPECT_EQ(int8_t(first[5]), -1);    // no interlude
    // The links are signed bytes, with the series to go to after a win at 6 and after a loss at 8.
    // Here -1 stands for no further series.
    EXPECT_EQ(int8_t(first[6]), 2);
    EXPECT_EQ(int8_t(first[8]), 3);
    EXPECT_EQ(int16_t(read_le16(first + 10 + 20)), 0); // mission 1 awards the Bronze Star
    // The index counts from 0 while series count from 1, so s == 1 is series 2, with interlude 64,
    // and s == 2 is series 3, with 65.
    for (int s = 1; s < SAMPLE_SERIES_COUNT; ++s) {
        const uint8_t* record = series + s * SAMPLE_SERIES_RECORD_BYTES;
        EXPECT_EQ(record[2], 2) << s; // missions
        EXPECT_EQ(int8_t(record[6]), -1) << s;
        EXPECT_EQ(int8_t(record[8]), -1) << s;
        EXPECT_EQ(int8_t(record[5]), s == 1 ? 64 : 65) << s;
    }
    // Backdrop set 1's first place: art 0 at yaw 30, pitch 10.
    EXPECT_EQ(int16_t(read_le16(sets)), 0);
    EXPECT_EQ(int16_t(read_le16(sets + 2)), 30);
    EXPECT_EQ(int16_t(read_le16(sets + 4)), 10);
    FreeMem(sets);
    FreeMem(series);
}

TEST_F(SampleBoot, CampaignFileSeatsTwoPilotsPerMission) {
    auto* seats = static_cast<uint8_t*>(LoadPacketPushed(SAMPLE_CAMPAIGN_FILE, 2));
    ASSERT_NE(seats, nullptr);
    ASSERT_EQ(MemBytesAvailable(seats), SAMPLE_SERIES_COUNT * SAMPLE_SEATING_SERIES_BYTES);
    // At (series - 1) x 8 + mission x 2: seat 1, then seat 2 (-1 empty).
    struct Case {
        // Series count from 1 and missions from 0; a seat holds a pilot's number or -1.
        int series, mission, seat1, seat2;
    };
    const Case cases[] = {{1, 0, 1, 3}, {1, 1, 4, 6}, {2, 1, 7, 0}, {3, 0, 5, -1}, {3, 3, -1, -1}};
    for (const Case& c : cases) {
        // For series 2, mission 1 this is byte 8 + 2 = 10, where 7 and 0 are expected: 0 is a
        // pilot, not an empty seat. Series 3, mission 3 lies at 16 + 6 = 22.
        const uint8_t* at = seats + (c.series - 1) * 8 + c.mission * 2;
        EXPECT_EQ(int8_t(at[0]), c.seat1) << c.series << "/" << c.mission;
        EXPECT_EQ(int8_t(at[1]), c.seat2) << c.series << "/" << c.mission;
    }
    // Sweeps the whole block, including the missions not listed above: each byte must be -1 or a
    // pilot from 0 to 7.
    for (int i = 0; i < SAMPLE_SERIES_COUNT * SAMPLE_SEATING_SERIES_BYTES; ++i)
        EXPECT_TRUE(int8_t(seats[i]) >= -1 && int8_t(seats[i]) < 8) << i;
    FreeMem(seats);
}

} // namespace
