/*
 * Loads the sample cinema, hangar fighter and ejection art through the packet loader and compares
 * each frame's top-left pixel with the marker for its number. ExpectMarkedFrames does the load,
 * the frame count and the free for one entry, and calls MarkerOf for each frame. The second test
 * loads nothing: it shows that the first 36 markers are distinct, without which a swapped frame
 * could pass unnoticed.
 */
#include "tools/writers/sample_cinematic_art.h"

#include "campaign/cinematics.h"
#include "engine/file_table.h"
#include "engine/memory.h"
#include "engine/packet.h"
#include "engine/shape.h"
#include "flight/space_scene.h"
#include "tests/support/game_state_fixture.h"
#include "tests/support/sample_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using SampleCinematicArt = GameStateTest;

// The top-left pixel of the frame's picture, decoded by the game's own shape reader.
int MarkerOf(const Shape* shape, int frame) {
    int w = 0, h = 0, hot_x = 0, hot_y = 0;
    if (!GetShapeFrameSize(shape, frame, &w, &h, &hot_x, &hot_y)) return -1;
    // A corner pixel the shape doesn't draw stays 255.
    std::vector<uint8_t> buffer(size_t(w) * size_t(h), 255);
    DrawShapeToBuffer(shape, frame, buffer.data(), w, h, hot_x, hot_y);
    return buffer[0];
}

// Loads the entry through the game's packet loader and checks its frames and their markers.
void ExpectMarkedFrames(int file, int entry, int frames) {
    const std::string where = "file " + std::to_string(file) + " entry " + std::to_string(entry);
    const Shape* shape = static_cast<const Shape*>(GetPacket(file, entry, PACKET_MAY_FAIL));
    // A failed ASSERT returns from this helper only, so the calling test carries on with its next
    // entry.
    ASSERT_NE(shape, nullptr) << where;
    EXPECT_EQ(GetShapeFrameCount(shape), frames) << where;
    for (int f = 0; f < frames; ++f)
        EXPECT_EQ(MarkerOf(shape, f), sample_cinema_marker(f)) << where << " frame " << f;
    FreeMem(const_cast<Shape*>(shape));
}

TEST_F(SampleCinematicArt, TheGamesLoaderReadsEveryEntryWithItsFramesAndMarkers) {
    SampleDataFolder folder;
    ASSERT_TRUE(folder.ok());
    for (int entry = 0; entry < SAMPLE_CINEMA_ENTRIES; ++entry)
        ExpectMarkedFrames(CINEMA_ART_FILE, entry, SAMPLE_CINEMA_FRAMES[entry]);
    for (int type = 0; type < 4; ++type)
        ExpectMarkedFrames(COCKPIT_FILE_BASE + type, COCKPIT_ENTRY_HANGAR_FIGHTER,
                           SAMPLE_HANGAR_FIGHTER_FRAMES);
    ExpectMarkedFrames(EJECTION_ART_FILE, EJECTION_ART_SEAT, SAMPLE_SEAT_FRAMES);
    ExpectMarkedFrames(EJECTION_ART_FILE, EJECTION_ART_POD, SAMPLE_POD_FRAMES);
    // The view template is only checked for having some content; its frames aren't read.
    EXPECT_GT(PacketSize(FileTableRecord(VIEW_TEMPLATE_FILE)->szName, VIEW_TEMPLATE_ENTRY), 0);
}

TEST_F(SampleCinematicArt, MarkersDifferFromFrameToFrame) {
    std::vector<int> seen;
    for (int f = 0; f < 36; ++f)
        seen.push_back(sample_cinema_marker(f));
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
}

} // namespace
