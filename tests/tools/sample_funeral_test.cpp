/*
 * Builds the sample data folder, then reads the funeral's picture and scripts back through the
 * game's own packet and shape readers. One test compares a decoded pixel of each frame with the
 * marker the writer says it drew there. The other walks the offset table at the head of the script
 * block, cuts out each script and compares its disassembly with that of a freshly assembled one.
 * Both end on an entry of the scene step, to show that adding the funeral left it whole.
 */
#include "tools/writers/sample_funeral.h"

#include "campaign/funeral.h"
#include "campaign/scene_player.h"
#include "campaign/scene_shots.h"
#include "engine/memory.h"
#include "engine/packet.h"
#include "engine/shape.h"
#include "platform/byte_order.h"
#include "tests/support/game_state_fixture.h"
#include "tests/support/sample_fixture.h"
#include "tools/writers/sample_scene_art.h"
#include "tools/writers/sample_scenes.h"
#include "tools/writers/scene_assembler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using SampleFuneral = GameStateTest;

// The pixel at (x, y) of the frame's picture, decoded by the game's own shape reader.
int PixelOf(const Shape* shape, int frame, int x, int y) {
    int w = 0, h = 0, hot_x = 0, hot_y = 0;
    if (!GetShapeFrameSize(shape, frame, &w, &h, &hot_x, &hot_y)) return -1;
    // Filled with 255, so a pixel the frame leaves undrawn reads as 255 and not as colour 0.
    std::vector<uint8_t> buffer(size_t(w) * size_t(h), 255);
    DrawShapeToBuffer(shape, frame, buffer.data(), w, h, hot_x, hot_y);
    // Outside the frame the answer is -1, which no byte of the buffer can equal. In a 10 x 4 frame
    // (3, 2) is byte 2 * 10 + 3 = 23.
    return x < w && y < h ? buffer[size_t(y) * size_t(w) + size_t(x)] : -1;
}

TEST_F(SampleFuneral, TheArtReadsBackWithEveryFrameAndItsOwnMarker) {
    SampleDataFolder folder;
    ASSERT_TRUE(folder.ok());
    const Shape* art =
        static_cast<const Shape*>(GetPacket(SCENE_ART_FILE, SCENE_ART_FUNERAL, PACKET_MAY_FAIL));
    ASSERT_NE(art, nullptr);
    EXPECT_EQ(GetShapeFrameCount(art), SAMPLE_FUNERAL_FRAMES);
    std::vector<int> markers;
    for (int f = 0; f < SAMPLE_FUNERAL_FRAMES; ++f) {
        int x = 0, y = 0;
        sample_funeral_marker_at(f, &x, &y);
        EXPECT_EQ(PixelOf(art, f, x, y), sample_funeral_marker(f)) << "frame " << f;
        markers.push_back(sample_funeral_marker(f));
    }
    // Sorting puts equal markers side by side for adjacent_find: 5, 9, 5 becomes 5, 5, 9 and
    // fails.
    std::sort(markers.begin(), markers.end());
    EXPECT_EQ(std::adjacent_find(markers.begin(), markers.end()), markers.end());
    FreeMem(const_cast<Shape*>(art));
    // The scene art's other entries are the scene step's, as it wrote them.
    const Shape* medals = static_cast<const Shape*>(GetPacket(SCENE_ART_FILE, 8, PACKET_MAY_FAIL));
    ASSERT_NE(medals, nullptr);
    EXPECT_EQ(GetShapeFrameCount(medals), SAMPLE_MEDAL_FRAMES);
    FreeMem(const_cast<Shape*>(medals));
}

TEST_F(SampleFuneral, TheSevenScriptsReadBackInPairOrderAndTheOtherEntriesStay) {
    SampleDataFolder folder;
    ASSERT_TRUE(folder.ok());
    uint8_t* block = static_cast<uint8_t*>(
        GetPacket(SAMPLE_SCENE_FILE, FUNERAL_SCRIPT_ENTRY, PACKET_MAY_FAIL));
    ASSERT_NE(block, nullptr);
    const int64_t bytes = MemBytesAvailable(block);
    // A pair is two 32-bit offsets from the block's start, records then strings, so pair 2 has its
    // own at bytes 16 and 20.
    ASSERT_GE(bytes, FUNERAL_SCRIPT_PAIRS * 8);
    for (int pair = 0; pair < FUNERAL_SCRIPT_PAIRS; ++pair) {
        const int32_t records = read_le32s(block + 8 * pair);
        const int32_t strings = read_le32s(block + 8 * pair + 4);
        // Must hold before the offsets become pointers below, or the copies could run outside the
        // block.
        ASSERT_TRUE(records >= 0 && strings > records && strings < bytes) << pair;
        SceneScriptBytes expected;
        std::string error;
        ASSERT_TRUE(sample_scene_script(kSampleFuneralScripts[pair], &expected, &error)) << error;
        SceneScriptBytes read;
        read.records.assign(block + records, block + strings);
        // No length is stored: a script's strings end where the next pair's records begin, and the
        // last script's at the end of the block.
        const size_t strings_end =
            pair + 1 < FUNERAL_SCRIPT_PAIRS ? size_t(read_le32s(block + 8 * pair + 8)) : size_t(bytes);
        read.strings.assign(block + strings, block + strings_end);
        EXPECT_EQ(scene_disassemble(read), scene_disassemble(expected)) << pair;
    }
    FreeMem(block);
    // The office's entry is as the scene step wrote it.
    uint8_t* office = static_cast<uint8_t*>(
        GetPacket(SAMPLE_SCENE_FILE, SCENE_ENTRY_OFFICE, PACKET_MAY_FAIL));
    ASSERT_NE(office, nullptr);
    SceneScriptBytes script;
    std::string error;
    ASSERT_TRUE(sample_scene_script("office", &script, &error)) << error;
    const Bytes entry = scene_module_entry(script);
    // The packet may be longer than the entry, so only the entry's length is compared, and this
    // keeps memcmp inside the block.
    ASSERT_GE(MemBytesAvailable(office), int64_t(entry.size()));
    EXPECT_EQ(std::memcmp(office, entry.data(), entry.size()), 0);
    FreeMem(office);
}

} // namespace
