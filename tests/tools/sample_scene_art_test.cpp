/*
 * Loads each entry of the sample scene art with the game's packet loader and checks it against
 * what the painters were to draw. Frame counts come first, for each entry in turn. Then one pixel
 * of each body and head frame is decoded and compared with the writer's marker for that frame, and
 * the markers are checked for repeats across both sets. The entries stay loaded until the end,
 * since the later checks pick them out of one list by entry number.
 */
#include "tools/writers/sample_scene_art.h"

#include "campaign/scene_shots.h"
#include "engine/memory.h"
#include "engine/packet.h"
#include "engine/shape.h"
#include "tests/support/game_state_fixture.h"
#include "tests/support/sample_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using SampleSceneArt = GameStateTest;

// The pixel at (x, y) from the frame's top-left, decoded by the game's own shape reader.
int PixelOf(const Shape* shape, int frame, int x, int y) {
    int w = 0, h = 0, hot_x = 0, hot_y = 0;
    if (!GetShapeFrameSize(shape, frame, &w, &h, &hot_x, &hot_y)) return -1;
    std::vector<uint8_t> buffer(size_t(w) * size_t(h), 255);
    DrawShapeToBuffer(shape, frame, buffer.data(), w, h, hot_x, hot_y);
    // The caller must keep x within 0 to w - 1 and y within 0 to h - 1. Row y starts at byte y *
    // w, so in a frame 20 wide (5, 2) is byte 45.
    return buffer[size_t(y) * size_t(w) + size_t(x)];
}

TEST_F(SampleSceneArt, TheGamesLoaderReadsEveryEntryWithItsFramesAndMarkers) {
    SampleDataFolder folder;
    ASSERT_TRUE(folder.ok());
    // The frames each entry's painters draw.
    const int frames[SCENE_ART_ENTRIES] = {4,
                                           23,
                                           16,
                                           11,
                                           SAMPLE_BODY_FRAMES,
                                           SAMPLE_HEAD_FRAMES,
                                           SAMPLE_HANGAR_FRAMES,
                                           9,
                                           SAMPLE_MEDAL_FRAMES,
                                           12,
                                           2};
    std::vector<const Shape*> art;
    // Entries are added in order, so a place in the list is the entry's number and the SCENE_ART
    // constants can index it.
    for (int entry = 0; entry < SCENE_ART_ENTRIES; ++entry) {
        art.push_back(static_cast<const Shape*>(GetPacket(SCENE_ART_FILE, entry, PACKET_MAY_FAIL)));
        ASSERT_NE(art.back(), nullptr) << entry;
        EXPECT_EQ(GetShapeFrameCount(art.back()), frames[entry]) << entry;
    }
    // Every pose frame and head frame carries its own marker where the header says.
    std::vector<int> seen;
    for (int pose = 0; pose < SAMPLE_BODY_FRAMES; ++pose) {
        // Read one pixel in from the marker's given position, both across and down.
        const int p = PixelOf(art[SCENE_ART_PILOT_BODIES], pose, SAMPLE_BODY_MARKER_X + 1,
                              SAMPLE_BODY_MARKER_Y + 1);
        EXPECT_EQ(p, sample_body_marker(pose)) << pose;
        // Bodies and heads share this list, so a head marker equal to a body marker counts as a
        // repeat too.
        seen.push_back(p);
    }
    for (int frame = 0; frame < SAMPLE_HEAD_FRAMES; ++frame) {
        const int p = PixelOf(art[SCENE_ART_PILOT_HEADS], frame, SAMPLE_HEAD_MARKER_X + 1,
                              SAMPLE_HEAD_MARKER_Y + 1);
        EXPECT_EQ(p, sample_head_marker(frame)) << frame;
        seen.push_back(p);
    }
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end()) << "markers repeat";
    // The cinema pictures are 320 x 128.
    int w = 0, h = 0, hot_x = 0, hot_y = 0;
    ASSERT_TRUE(GetShapeFrameSize(art[SCENE_ART_BRIEFING_ROOM], 0, &w, &h, &hot_x, &hot_y));
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 128);
    for (const Shape* shape : art)
        FreeMem(const_cast<Shape*>(shape));
}

} // namespace
