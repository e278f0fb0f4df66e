// The sample HD pack's rooms and medal case read as the game reads them: the jackets at the
// size the medal case takes, every medal picture at its size and colour, the room files' door
// and bunk layers, and the layers' pictures.
#include "render/image_decode.h"
#include "render/room_video.h"
#include "tests/support/test_support.h"
#include "tools/writers/sample_hd.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// The pack's own files (the videos come with the movies and are checked with them).
const std::string& Rooms() {
    // Both statics are made on the first call, so the pack is written once and the two tests read
    // the same folder.
    static TempDir dir;
    static const bool written = [] {
        std::string error;
        const bool ok = sample_hd_write_rooms(dir.path(), &error);
        EXPECT_TRUE(ok) << error;
        return ok;
    }();
    // After a failed write the callers get a reference to an allocated string, still valid once
    // this returns; each test compares the result with "" before it reads a file.
    return written ? dir.path() : *new std::string();
}

// Owns the pixels image_load_bgra gives, which are released with free, so an object must not be
// copied. The tests check pixels for null before they index it.
struct Picture {
    uint8_t* pixels = nullptr;
    uint32_t width = 0, height = 0;
    explicit Picture(const std::string& path) {
        pixels = image_load_bgra(path.c_str(), &width, &height);
    }
    ~Picture() { std::free(pixels); }
};

TEST(SampleHdRooms, JacketsAndMedalsAreWhatTheMedalCaseTakes) {
    ASSERT_NE(Rooms(), "");
    for (int rank = 0; rank < SAMPLE_HD_RANKS; ++rank) {
        const Picture jacket(Rooms() + "/cutscenes/medal-jacket-r" + std::to_string(rank) + ".jpg");
        ASSERT_NE(jacket.pixels, nullptr) << rank;
        EXPECT_EQ(jacket.width, 2560u);
        EXPECT_EQ(jacket.height, 1459u);
        // Row 700, column 1280: near the middle of the 2560 x 1459 jacket, at four bytes a pixel.
        const uint8_t* middle = jacket.pixels + (size_t(700) * 2560 + 1280) * 4;
        // 2 - c turns the picture's blue, green, red into the table's red, green, blue. The margin
        // of 4 allows for JPEG's loss; the PNG medals below must match exactly.
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(middle[2 - c], SAMPLE_HD_JACKET_RGB[c], 4) << rank;
    }
    for (int frame = SAMPLE_HD_FIRST_MEDAL; frame <= SAMPLE_HD_LAST_MEDAL; ++frame) {
        const Picture medal(Rooms() + "/cutscenes/medal-hd-" + std::to_string(frame) + ".png");
        ASSERT_NE(medal.pixels, nullptr) << frame;
        int w = 0, h = 0;
        uint8_t rgb[3];
        sample_hd_medal(frame, &w, &h, rgb);
        EXPECT_EQ(int(medal.width), w);
        EXPECT_EQ(int(medal.height), h);
        const uint8_t* middle = medal.pixels + (size_t(h / 2) * w + w / 2) * 4;
        EXPECT_EQ(middle[0], rgb[2]);
        EXPECT_EQ(middle[2], rgb[0]);
        EXPECT_EQ(middle[3], 255);
        EXPECT_LT(medal.pixels[3], 255); // a soft rim
    }
}

TEST(SampleHdRooms, RoomFilesMoveTheBarDoorAndLayTheBunks) {
    ASSERT_NE(Rooms(), "");
    const std::string bar = ReadFile(Rooms() + "/cutscenes/room-bar.txt");
    RoomFile room;
    room_file_parse(bar.data(), bar.size(), &room);
    ASSERT_TRUE(room.hot_spots[4].defined);
    EXPECT_EQ(room.hot_spots[4].left, SAMPLE_HD_BAR_DOOR[0]);
    EXPECT_EQ(room.hot_spots[4].top, SAMPLE_HD_BAR_DOOR[1]);
    EXPECT_EQ(room.hot_spots[4].right, SAMPLE_HD_BAR_DOOR[2]);
    EXPECT_EQ(room.hot_spots[4].bottom, SAMPLE_HD_BAR_DOOR[3]);
    const std::string barracks = ReadFile(Rooms() + "/cutscenes/room-barracks.txt");
    room_file_parse(barracks.data(), barracks.size(), &room);
    const SampleHdMovie* video = sample_hd_movie("room-barracks");
    ASSERT_NE(video, nullptr);
    for (int b = 0; b < 8; ++b) {
        SCOPED_TRACE(b);
        ASSERT_TRUE(room.layers[b].defined);
        const Picture layer(Rooms() + "/cutscenes/room-barracks-layer" + std::to_string(b) +
                            ".png");
        ASSERT_NE(layer.pixels, nullptr);
        // The bunk's right and bottom edges must stay inside the video: at x 30, a picture 2 wide
        // needs a video at least 32 wide.
        EXPECT_LE(room.layers[b].x + int(layer.width), video->width);
        EXPECT_LE(room.layers[b].y + int(layer.height), video->height);
    }
    // The bunks are layers 0 to 7, so a ninth must be absent.
    EXPECT_FALSE(room.layers[8].defined);
}

} // namespace
