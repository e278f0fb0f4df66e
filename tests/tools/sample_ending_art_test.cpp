#include "tools/writers/sample_ending_art.h"

#include "engine/memory.h"
#include "engine/packet.h"
#include "engine/shape.h"
#include "tests/support/game_state_fixture.h"
#include "tests/support/sample_fixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using SampleEndingArt = GameStateTest;

// The pixel at (x, y) from the frame's top-left, decoded by the game's own shape reader.
int PixelOf(const Shape* shape, int frame, int x, int y) {
    int w = 0, h = 0, hot_x = 0, hot_y = 0;
    if (!GetShapeFrameSize(shape, frame, &w, &h, &hot_x, &hot_y)) return -1;
    std::vector<uint8_t> buffer(size_t(w) * size_t(h), 255);
    DrawShapeToBuffer(shape, frame, buffer.data(), w, h, hot_x, hot_y);
    return buffer[size_t(y) * size_t(w) + size_t(x)];
}

// Each frame of the entry has its own marker at its top-left corner.
void ExpectMarkers(const Shape* shape, int frames, const char* what) {
    ASSERT_NE(shape, nullptr) << what;
    ASSERT_EQ(GetShapeFrameCount(shape), frames) << what;
    for (int frame = 0; frame < frames; ++frame)
        EXPECT_EQ(PixelOf(shape, frame, 1, 1), sample_ending_marker(frame)) << what << " " << frame;
}

TEST_F(SampleEndingArt, TheGamesLoaderReadsTheEndingArtWithAMarkerInEveryFrame) {
    SampleDataFolder folder;
    ASSERT_TRUE(folder.ok());
    struct Case {
        int file, entry, frames;
        const char* what;
    };
    const Case cases[] = {
        {SAMPLE_ENDING_FILE, SAMPLE_ENDING_SPRITES, 2, "flash and shot"},
        {SAMPLE_ENDING_FILE, SAMPLE_ENDING_SHIP, 1, "ship"},
        {SAMPLE_ENDING_FILE, SAMPLE_ENDING_PLANET, SAMPLE_PLANET_FRAMES, "planet"},
        {SAMPLE_ENDING_FILE, SAMPLE_ENDING_BURSTS, SAMPLE_BURST_FRAMES, "bursts"},
        {2, 0, SAMPLE_BLOW_UP_FRAMES, "cockpit blow-up"},
    };
    for (const Case& c : cases) {
        auto* shape = static_cast<const Shape*>(GetPacket(c.file, c.entry, PACKET_MAY_FAIL));
        ExpectMarkers(shape, c.frames, c.what);
        FreeMem(const_cast<Shape*>(shape));
    }
    // The big font has a frame for each letter, the period and the comma.
    auto* font = static_cast<const Shape*>(
        GetPacket(SAMPLE_ENDING_FILE, SAMPLE_ENDING_BIG_FONT, PACKET_MAY_FAIL));
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(GetShapeFrameCount(font), 60);
    FreeMem(const_cast<Shape*>(font));
}

} // namespace
