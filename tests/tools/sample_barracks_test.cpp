/*
 * Checks the sample barracks and bar art by loading it as packet entries and decoding it with the
 * shape reader. Both tests set up a SampleDataFolder first, then fetch shapes with GetPacket.
 * HotSpotPixels turns a loaded shape into one number per frame, which is compared with the marker
 * the writer gives for that frame. Each loaded shape belongs to the test, which frees it.
 */
#include "tools/writers/sample_barracks.h"
#include "tools/writers/sample_bar_art.h"

#include "engine/memory.h"
#include "engine/packet.h"
#include "engine/shape.h"
#include "tests/support/game_state_fixture.h"
#include "tests/support/sample_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using SampleBarracks = GameStateTest;

// The hot-spot pixel of every frame of the shape, decoded by the game's own shape reader.
std::vector<int> HotSpotPixels(const Shape* shape) {
    std::vector<int> pixels;
    for (int frame = 0; frame < GetShapeFrameCount(shape); ++frame) {
        int w = 0, h = 0, hot_x = 0, hot_y = 0;
        if (!GetShapeFrameSize(shape, frame, &w, &h, &hot_x, &hot_y)) {
            // The -1 keeps the list in step with the frame numbers, so later markers are still
            // compared with their own frames.
            pixels.push_back(-1);
            continue;
        }
        // Filled with 255, so a hot spot the shape leaves undrawn reads as 255.
        std::vector<uint8_t> buffer(size_t(w) * size_t(h), 255);
        // Drawing at the frame's own hot spot puts the picture's top-left corner at buffer index
        // 0, so a w by h buffer is just big enough.
        DrawShapeToBuffer(shape, frame, buffer.data(), w, h, hot_x, hot_y);
        pixels.push_back(buffer[size_t(hot_y) * size_t(w) + size_t(hot_x)]);
    }
    return pixels;
}

TEST_F(SampleBarracks, TheGamesLoaderFindsEveryFrameByItsMarker) {
    SampleDataFolder folder;
    ASSERT_TRUE(folder.ok());
    const Shape* art = static_cast<const Shape*>(
        GetPacket(SAMPLE_ROOMS_FILE, SAMPLE_BARRACKS_ENTRY, PACKET_MAY_FAIL));
    ASSERT_NE(art, nullptr);
    const std::vector<int> pixels = HotSpotPixels(art);
    ASSERT_EQ(pixels.size(), size_t(SAMPLE_BARRACKS_FRAMES));
    for (int frame = 0; frame < SAMPLE_BARRACKS_FRAMES; ++frame)
        EXPECT_EQ(pixels[size_t(frame)], sample_barracks_marker(frame)) << frame;
    int w = 0, h = 0, hot_x = 0, hot_y = 0;
    ASSERT_TRUE(GetShapeFrameSize(art, 0, &w, &h, &hot_x, &hot_y));
    EXPECT_EQ(w, 320); // the room covers the screen
    EXPECT_EQ(h, 200);
    ASSERT_TRUE(GetShapeFrameSize(art, 50, &w, &h, &hot_x, &hot_y));
    EXPECT_EQ(hot_x, 319); // the hint strip hangs from the screen's last pixel
    EXPECT_EQ(h - 1 - hot_y, 0);
    FreeMem(const_cast<Shape*>(art));
}

// The bar's entries 0..11 in the same container: every frame found by its own marker.
TEST_F(SampleBarracks, TheBarsEntriesShareTheRoomsFileAndEachFrameHasItsMarker) {
    SampleDataFolder folder;
    ASSERT_TRUE(folder.ok());
    std::vector<int> seen;
    for (int entry = 0; entry < SAMPLE_BAR_ENTRIES; ++entry) {
        const Shape* art =
            static_cast<const Shape*>(GetPacket(SAMPLE_ROOMS_FILE, entry, PACKET_MAY_FAIL));
        ASSERT_NE(art, nullptr) << entry;
        std::vector<int> expected;
        for (int frame = 0; frame < sample_bar_frames(entry); ++frame)
            expected.push_back(sample_bar_marker(entry, frame));
        const std::vector<int> pixels = HotSpotPixels(art);
        EXPECT_EQ(pixels, expected) << entry;
        seen.insert(seen.end(), pixels.begin(), pixels.end());
        FreeMem(const_cast<Shape*>(art));
    }
    // The room, the bartender's 41 frames and the pilots' six.
    EXPECT_EQ(sample_bar_frames(0), 4);
    EXPECT_EQ(sample_bar_frames(11), 41);
    EXPECT_EQ(sample_bar_frames(3), 6);
    // Sorting puts equal markers side by side, which is what adjacent_find needs to spot a marker
    // used by two frames, even of different entries.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end()) << "a marker is shared";
}

} // namespace
