// Room videos on a recording of the picture calls and a clock of the test's own: which video of
// a room opens, the room file's layers and hot spots, the layers' blend, the loop, and when the
// frame wait may decode.
#include "render/room_video.h"

#include "platform/standin_log.h"
#include "render/hd_assets.h"
#include "tests/render/hd_test_assets.h"
#include "tests/render/movie_fixture.h"
#include "tests/support/test_support.h"
#include "tools/writers/image_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Parses room-file text, blends small pixel buffers, then plays a ten-frame movie through the room
// video calls with no screen and no real time. The fixture puts in a picture interface that
// records what it is given in g_picture_calls, whose now field is the clock. A test sets now,
// calls room_video_idle with the milliseconds left in the frame, and reads back the shown pixels
// and the counts of shows, idles and hides. Player and record are global, so SetUp must clear both
// before a test opens a video.
RoomFile Parse(const std::string& text) {
    RoomFile room;
    room_file_parse(text.data(), text.size(), &room);
    return room;
}

TEST(RoomFile, ReadsLayersAndHotSpotsAndSkipsWhatDoesNotRead) {
    const RoomFile room = Parse("# the bar\n"
                                "layer 3 10 -20\n"
                                "layer 16 1 1\n"    // no layer 16
                                "layer 4 1\n"       // short
                                "2 10 20 30 40\r\n" // CRLF
                                "23 0 0 319 199\n"
                                "24 1 1 2 2\n" // no hot spot 24
                                "-1 1 1 2 2\n"
                                "5 1 2 3\n"       // short
                                "6 1 2 3 4 x\n"   // more than it should
                                "7 1 2 3 99999\n" // off any screen
                                "#8 1 2 3 4\n" +
                                ("9 1 2 3 4" + std::string(250, ' ')) +
                                "\n"            // over 255
                                "layer 0 5 6"); // no newline at the end
    EXPECT_TRUE(room.layers[3].defined);
    EXPECT_EQ(room.layers[3].x, 10);
    EXPECT_EQ(room.layers[3].y, -20);
    EXPECT_TRUE(room.layers[0].defined);
    EXPECT_EQ(room.layers[0].y, 6);
    for (int i : {1, 2, 4, 15})
        EXPECT_FALSE(room.layers[i].defined) << i;
    EXPECT_TRUE(room.hot_spots[2].defined);
    EXPECT_EQ(room.hot_spots[2].left, 10);
    EXPECT_EQ(room.hot_spots[2].top, 20);
    EXPECT_EQ(room.hot_spots[2].right, 30);
    EXPECT_EQ(room.hot_spots[2].bottom, 40);
    EXPECT_TRUE(room.hot_spots[23].defined);
    EXPECT_EQ(room.hot_spots[23].right, 319);
    // Spot 1 would be set if the minus of -1 were dropped. Spot 9's line is 9 characters and 250
    // spaces, 259 in all, so it is refused for its length though its five numbers are good.
    for (int i : {0, 1, 5, 6, 7, 8, 9, 22})
        EXPECT_FALSE(room.hot_spots[i].defined) << i;
}

TEST(RoomLayerBlend, BlendsByAlphaInsideTheFrameAndKeepsItsAlpha) {
    // A 3x2 frame of black with alpha 77; a 2x2 layer of white, alphas 128, 0, 255, 64, at
    // (2, 1): only its top-left pixel falls inside.
    std::vector<uint8_t> frame(3 * 2 * 4, 0);
    for (size_t i = 3; i < frame.size(); i += 4)
        frame[i] = 77;
    const uint8_t layer[] = {255, 255, 255, 128, 255, 255, 255, 0,
                             255, 255, 255, 255, 255, 255, 255, 64};
    room_video_blend_layer(frame.data(), 3, 2, layer, 2, 2, 2, 1);
    // Byte 20, pixel 5, the last of the six. White at alpha 128 over black gives 0 + 128 * 255 /
    // 255 = 128.
    const uint8_t* hit = &frame[(1 * 3 + 2) * 4];
    EXPECT_EQ(hit[0], 128);
    EXPECT_EQ(hit[1], 128);
    EXPECT_EQ(hit[2], 128);
    EXPECT_EQ(hit[3], 77);
    for (size_t i = 0; i < frame.size(); ++i)
        if (i / 4 != 5) {
            EXPECT_EQ(frame[i], i % 4 == 3 ? 77 : 0) << i;
        }
    // Above and left of the frame: the layer's bottom-right pixel lands on (0, 0).
    room_video_blend_layer(frame.data(), 3, 2, layer, 2, 2, -1, -1);
    // Only the layer's pixel (1, 1) is in view, with alpha 64: 0 + 64 * 255 / 255 = 64. A negative
    // position must skip into the layer, not write before the frame's start.
    EXPECT_EQ(frame[0], 64);
    // A layer value below the frame's darkens it.
    const uint8_t dark[] = {0, 100, 200, 255};
    room_video_blend_layer(frame.data(), 3, 2, dark, 1, 1, 2, 1);
    // Alpha 255 replaces the 128 left by the first blend. This channel moves by 0 - 128, so the
    // difference has to be kept signed.
    EXPECT_EQ(hit[0], 0);
    EXPECT_EQ(hit[1], 100);
    EXPECT_EQ(hit[2], 200);
}

// <tmp>/bin/ is the program's folder and <tmp>/cutscenes the pack; the movie is 10 frames of
// 64x40 at 10 fps, frame i naming i by its colour.
class RoomVideo : public testing::Test {
  protected:
    void SetUp() override {
        room_video_reset_state();
        UseTestPack(dir_);
        g_picture_calls = PictureCalls{};
        room_video_set_io(&kRecordingPictureIo);
    }
    // GoogleTest calls this before dir_ is destroyed, so the player and the asset folders are
    // reset while the pack still exists.
    void TearDown() override {
        room_video_reset_state();
        hd_assets_reset_state();
    }
    void Video(const std::string& name) {
        std::filesystem::copy_file(SmallMovie(), dir_ / ("cutscenes/" + name + ".mp4"));
    }
    // Takes binary content too, since a std::string carries its length. A failed ASSERT leaves
    // only this helper; the test that called it runs on.
    void Text(const std::string& name, const std::string& text) {
        ASSERT_TRUE(WriteFile(dir_ / ("cutscenes/" + name), text));
    }
    // Reads the pixel at (32, 20), byte (20 * 64 + 32) * 4 = 5248, and lets FrameOf turn its
    // colour into a frame number; -2 means nothing was shown. The layer test's 2x2 picture at (30,
    // 18) ends at (31, 19), so it does not cover this pixel and the frame can still be told.
    int ShownFrame() const {
        return g_picture_calls.shown.empty() ? -2
                                             : FrameOf(&g_picture_calls.shown[(20 * 64 + 32) * 4]);
    }
    TempDir dir_;
};

// Variants are tried in the order given: day has no file, so night is taken ahead of the plain
// room-bar.
TEST_F(RoomVideo, TakesTheFirstVariantThatExistsThenThePlainRoom) {
    Video("room-bar-night");
    Video("room-bar");
    const char* const variants[] = {"day", "night"};
    testing::internal::CaptureStderr();
    ASSERT_EQ(room_video_open("bar", variants, 2, 7, 187), 1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("room video: room-bar-night\n"),
              std::string::npos);
    EXPECT_STREQ(room_video_name(), "room-bar-night");
    EXPECT_EQ(g_picture_calls.key, 7);
    EXPECT_EQ(g_picture_calls.rows, 187);
    EXPECT_EQ(g_picture_calls.shows, 1); // the first frame at once
    EXPECT_EQ(ShownFrame(), 0);
    const char* const other[] = {"day"};
    ASSERT_EQ(room_video_open("bar", other, 1, 0, 187), 1);
    EXPECT_STREQ(room_video_name(), "room-bar");
    ASSERT_EQ(room_video_open_plain("barracks", 0, 187), 0); // none for the barracks
    EXPECT_EQ(room_video_is_open(), 0);
    EXPECT_EQ(g_picture_calls.key, -1); // the bar's video was closed
}

TEST_F(RoomVideo, AMissingOrBrokenVideoLeavesTheGamesRoom) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(room_video_open_plain("bar", 0, 187), 0); // no pack: nothing to say
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    Text("room-bar.txt", "4 1 1 2 2\n"); // now a pack lies beside the program
    hd_assets_set_folders((dir_ / "bin/").c_str(), (dir_ / "none").c_str());
    testing::internal::CaptureStderr();
    EXPECT_EQ(room_video_open_plain("bar", 0, 187), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "room video: no room-bar.mp4, the game's room is shown\n");
    Text("room-bar.mp4", "not a movie at all");
    testing::internal::CaptureStderr();
    EXPECT_EQ(room_video_open_plain("bar", 0, 187), 0);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("room video: room-bar.mp4 does not play, the game's room is shown\n"),
              std::string::npos)
        << log;
    // The key is -2 rather than the -1 left when a video closes: none of the three failed opens
    // touched the picture.
    EXPECT_EQ(g_picture_calls.key, -2);
    EXPECT_EQ(g_picture_calls.shows, 0);
    EXPECT_EQ(room_video_hotspot(0, nullptr, nullptr, nullptr, nullptr), 0);
    room_video_idle(100);
    EXPECT_EQ(g_picture_calls.shows, 0);
}

TEST_F(RoomVideo, GivesTheRoomFilesHotSpotsWhileOpen) {
    Video("room-bar");
    Text("room-bar.txt", "3 100 20 140 90\nlayer 0 0 0\n");
    ASSERT_EQ(room_video_open_plain("bar", 0, 187), 1);
    int l = 0, t = 0, r = 0, b = 0;
    ASSERT_EQ(room_video_hotspot(3, &l, &t, &r, &b), 1);
    EXPECT_EQ(l, 100);
    EXPECT_EQ(t, 20);
    EXPECT_EQ(r, 140);
    EXPECT_EQ(b, 90);
    // Spot 2 is not in the room file; 24 and -1 lie outside 0 to 23 and must be refused before the
    // table is indexed.
    EXPECT_EQ(room_video_hotspot(2, &l, &t, &r, &b), 0);
    EXPECT_EQ(room_video_hotspot(24, &l, &t, &r, &b), 0);
    EXPECT_EQ(room_video_hotspot(-1, &l, &t, &r, &b), 0);
    testing::internal::CaptureStderr();
    room_video_close();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("room video: closed after 0 loops\n"),
              std::string::npos);
    EXPECT_EQ(g_picture_calls.hides, 1);
    EXPECT_EQ(room_video_hotspot(3, &l, &t, &r, &b), 0);
}

TEST_F(RoomVideo, LoopsAfterTheLastFramesDuration) {
    Video("room-bar");
    g_picture_calls.now = 5000;
    ASSERT_EQ(room_video_open_plain("bar", 0, 187), 1);
    // 450 ms after the open at 5000, frame 450 / 100 = 4 is due; one idle call passes over frames
    // 1 to 3 to reach it.
    g_picture_calls.now = 5450;
    room_video_idle(30);
    EXPECT_EQ(ShownFrame(), 4);
    EXPECT_EQ(g_picture_calls.idles, 1);
    g_picture_calls.now = 5950;
    room_video_idle(30);
    EXPECT_EQ(ShownFrame(), 9);
    EXPECT_EQ(room_video_loops(), 0u);
    g_picture_calls.now = 6020; // frame 9 has had its 100 ms
    room_video_idle(30);
    EXPECT_EQ(room_video_loops(), 1u);
    EXPECT_EQ(ShownFrame(), 0);
    // Whether the second loop is counted from 6000 or 6020, frame 2 is due (230 or 210 ms in). On
    // the first loop's clock 1230 ms would ask for a frame 12, which the movie does not have.
    g_picture_calls.now = 6230;
    room_video_idle(30);
    EXPECT_EQ(ShownFrame(), 2); // on the new loop's clock
    testing::internal::CaptureStderr();
    room_video_close();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("room video: closed after 1 loops\n"),
              std::string::npos);
}

TEST_F(RoomVideo, DecodesOnlyWithTwentyMillisecondsLeft) {
    Video("room-bar");
    ASSERT_EQ(room_video_open_plain("bar", 0, 187), 1);
    g_picture_calls.now = 350;
    // Frame 3 is due at 350, but 19 ms is one short of what a decode needs, so neither count
    // moves. The next call, with exactly 20, shows it.
    room_video_idle(19);
    EXPECT_EQ(g_picture_calls.shows, 1);
    EXPECT_EQ(g_picture_calls.idles, 0);
    room_video_idle(20);
    EXPECT_EQ(g_picture_calls.shows, 2);
    EXPECT_EQ(g_picture_calls.idles, 1);
    EXPECT_EQ(ShownFrame(), 3);
    room_video_idle(500); // nothing new due
    EXPECT_EQ(g_picture_calls.shows, 2);
    EXPECT_EQ(g_picture_calls.idles, 1);
}

TEST_F(RoomVideo, ShowsLayersOverTheVideoAndDropsAMissingOne) {
    Video("room-barracks");
    Text("room-barracks.txt", "layer 1 30 18\nlayer 2 0 0\n");
    const uint8_t white[] = {255, 255, 255, 128, 255, 255, 255, 128,
                             255, 255, 255, 128, 255, 255, 255, 128};
    const Bytes png = png_encode_rgba(white, 2, 2);
    Text("room-barracks-layer1.png", std::string(png.begin(), png.end()));
    ASSERT_EQ(room_video_open_plain("barracks", 0, 187), 1);
    const std::vector<uint8_t> plain = g_picture_calls.shown;
    room_video_show_layer(1, 1);
    EXPECT_EQ(g_picture_calls.shows, 2); // shown at once
    const uint8_t* under = &plain[(18 * 64 + 30) * 4];
    const uint8_t* over = &g_picture_calls.shown[(18 * 64 + 30) * 4];
    // For example, a bare 100 becomes 100 + 128 * 155 / 255 = 177, with the division cut to a
    // whole number.
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(over[c], under[c] + 128 * (255 - under[c]) / 255) << c;
    EXPECT_EQ(over[3], under[3]);
    EXPECT_EQ(g_picture_calls.shown[(17 * 64 + 30) * 4], plain[(17 * 64 + 30) * 4]);
    // Still over the next frame.
    g_picture_calls.now = 120;
    room_video_idle(30);
    EXPECT_EQ(ShownFrame(), 1);
    // Half-white over a pixel cannot fall below 128. On this frame the third byte ends above 150
    // with the layer and below it without, so one limit tells the two apart.
    EXPECT_GT(g_picture_calls.shown[(18 * 64 + 31) * 4 + 2], 150);
    // The clock has not moved and room_video_idle is not called: hiding redraws frame 1 by itself,
    // without the layer.
    room_video_show_layer(1, 0);
    EXPECT_EQ(ShownFrame(), 1);
    EXPECT_LT(g_picture_calls.shown[(18 * 64 + 31) * 4 + 2], 150);

    testing::internal::CaptureStderr();
    room_video_show_layer(2, 1);
    room_video_show_layer(2, 1);
    room_video_show_layer(7, 1); // not in the room file
    room_video_show_layer(16, 1);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("room video: no room-barracks-layer2.png\n"), std::string::npos) << log;
    // First and last mention at the same place means exactly one, though the layer was asked for
    // twice.
    EXPECT_EQ(log.find("layer2"), log.rfind("layer2")) << log;
    // Set to 1 so that the zeros below must have been written. Layer 2 was in the room file, but a
    // failed load drops it.
    int defined = 1, shown = 1, loaded = 1;
    ASSERT_EQ(room_video_layer_state(2, &defined, &shown, &loaded), 1);
    EXPECT_EQ(defined, 0);
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(loaded, 0);
}

} // namespace
