// The HD medal case on a recording of the picture calls: where medals go, the shadow and blend
// arithmetic, which jackets and medals are taken, and when the picture is composed again.
#include "render/medal_case.h"

#include "engine/memory.h"
#include "engine/shape.h"
#include "render/hd_assets.h"
#include "render/image_decode.h"
#include "tests/render/hd_test_assets.h"
#include "tests/support/test_support.h"
#include "tools/writers/image_writer.h"
#include "tools/writers/shape_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(MedalCaseArithmetic, PlacesTheMedalCentredOnTheGamesMedal) {
    struct Case {
        int at, hot, size, hd_size, expected;
    };
    // Across by 8: an HD picture 8 times the game's width lies on its left edge.
    const Case across[] = {{100, 2, 10, 80, 784}, {100, 2, 10, 100, 774}, {0, 1, 1, 8, -7}};
    for (const Case& c : across)
        EXPECT_EQ(medal_case_place_x(c.at, c.hot, c.size, c.hd_size), c.expected) << c.at;
    // Down by 9.6 with the game's rows 24 above the jacket: (50 - 3 + 24) x 9.6 = 681.6. The
    // last is -4.7, truncated towards zero.
    const Case down[] = {{50, 3, 10, 96, 682}, {50, 3, 10, 100, 680}, {-24, 0, 1, 20, -4}};
    for (const Case& c : down)
        EXPECT_EQ(medal_case_place_y(c.at, c.hot, c.size, c.hd_size), c.expected) << c.at;
}

TEST(MedalCaseArithmetic, ShadowDarkensByItsShareOfTheImage) {
    struct Case {
        int value, strength, alpha, expected;
    } cases[] = {
        {200, 40, 255, 168}, // e = 10200: 200 x (255 - 40) / 255
        {100, 26, 255, 89},  // the third pass: 100 x 229 / 255
        {255, 34, 128, 238}, // e = 4352: 255 x (255 - 17) / 255
        {255, 40, 7, 254},   // e = 280, the least that darkens
        {255, 40, 6, 255},   // e = 240: too faint to darken
        {255, 40, 0, 255},   // outside the medal
        {0, 40, 255, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(medal_case_shadow(uint8_t(c.value), c.strength, c.alpha), c.expected)
            << c.value << " " << c.strength << " " << c.alpha;
}

TEST(MedalCaseArithmetic, BlendsByTheMedalsAlpha) {
    struct Case {
        int medal, image, alpha, expected;
    } cases[] = {
        {255, 0, 128, 128},
        {0, 255, 128, 127},
        {10, 200, 255, 10},
        {90, 30, 1, 30},
    };
    for (const Case& c : cases)
        EXPECT_EQ(medal_case_blend(uint8_t(c.medal), uint8_t(c.image), c.alpha), c.expected);
}

// <tmp>/bin/ is the program's folder and <tmp>/cutscenes the pack's pictures; the game's medal
// shape has frames 0..3 of 1 x 1 (hot spot 0, 0), frame 2 of 2 x 1 with its hot spot at 1, 0.
class MedalCase : public testing::Test {
  protected:
    void SetUp() override {
        medal_case_reset_state();
        UseTestPack(dir_);
        g_picture_calls = PictureCalls{};
        medal_case_set_io(&kRecordingPictureIo);
    }
    void TearDown() override {
        medal_case_reset_state();
        hd_assets_reset_state();
    }
    void Jacket(int rank, int width, int height) {
        std::vector<uint8_t> rgb(size_t(width) * height * 3, 180);
        WritePack("medal-jacket-r" + std::to_string(rank) + ".jpg",
                  jpeg_encode_rgb(rgb.data(), uint32_t(width), uint32_t(height)));
    }
    // An opaque flat medal picture of w x h for frame `frame`.
    void Medal(int frame, int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
        std::vector<uint8_t> rgba;
        for (int i = 0; i < w * h; ++i)
            rgba.insert(rgba.end(), {r, g, b, a});
        WritePack("medal-hd-" + std::to_string(frame) + ".png",
                  png_encode_rgba(rgba.data(), uint32_t(w), uint32_t(h)));
    }
    void WritePack(const std::string& name, const Bytes& bytes) {
        ASSERT_TRUE(
            WriteFile(dir_ / ("cutscenes/" + name), std::string(bytes.begin(), bytes.end())));
    }
    // The decoded jacket, as the case copies it.
    std::vector<uint8_t> DecodedJacket(int rank) {
        uint32_t w = 0, h = 0;
        uint8_t* pixels = image_load_bgra(
            (dir_ / ("cutscenes/medal-jacket-r" + std::to_string(rank) + ".jpg")).c_str(), &w, &h);
        std::vector<uint8_t> copy(pixels, pixels + size_t(w) * h * 4);
        std::free(pixels);
        return copy;
    }
    static const uint8_t* At(const std::vector<uint8_t>& image, int x, int y) {
        return image.data() + (size_t(y) * kMedalJacketWidth + x) * 4;
    }
    TempDir dir_;
    TaggedShape shape_{{MakeShapePicture(1, 1, 0, 0, 3), MakeShapePicture(1, 1, 0, 0, 3),
                        MakeShapePicture(2, 1, 1, 0, 3), MakeShapePicture(1, 1, 0, 0, 3)}};
};

TEST_F(MedalCase, RefusesAJacketOfAnotherSizeWithALine) {
    Jacket(2, 2560, 1440);
    testing::internal::CaptureStderr();
    EXPECT_EQ(medal_case_open(2), 0);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("medal case: medal-jacket-r2.jpg is 2560x1440, not 2560x1459\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(medal_case_is_open(), 0);
    EXPECT_EQ(g_picture_calls.key, -2); // the game's frame keeps no key
    Medal(0, 8, 8, 200, 0, 0);
    EXPECT_EQ(medal_case_place_medal(shape_.get(), 0, 10, 10), 0);
}

TEST_F(MedalCase, WithoutAJacketOrAPictureTheGameDrawsItsOwn) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(medal_case_open(1), 0); // no jacket of rank 1, and no pack: nothing to say
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    WritePack("room-bar.txt", Bytes{'#', '\n'}); // now a pack lies beside the program
    hd_assets_set_folders((dir_ / "bin/").c_str(), (dir_ / "none").c_str());
    testing::internal::CaptureStderr();
    EXPECT_EQ(medal_case_open(1), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "medal case: no medal-jacket-r1.jpg, the game's medal case is shown\n");
    Jacket(1, kMedalJacketWidth, kMedalJacketHeight);
    WritePack("medal-hd-1.png", Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0});
    ASSERT_EQ(medal_case_open(1), 1);
    EXPECT_EQ(g_picture_calls.key, 0);
    EXPECT_EQ(g_picture_calls.rows, kMedalCaseKeyRows);
    Medal(0, 8, 8, 200, 0, 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(medal_case_place_medal(shape_.get(), 3, 10, 10), 0); // no picture for frame 3
    EXPECT_EQ(medal_case_place_medal(shape_.get(), 1, 10, 10), 0); // a broken one
    EXPECT_EQ(medal_case_place_medal(shape_.get(), 1, 10, 10), 0); // looked for once
    EXPECT_EQ(medal_case_place_medal(shape_.get(), 9, 10, 10), 0); // no such frame
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("medal-hd-1.png"), std::string::npos) << log;
    EXPECT_EQ(log.find("medal-hd-1.png"), log.rfind("medal-hd-1.png")) << log;
    EXPECT_EQ(medal_case_place_medal(shape_.get(), 0, 10, 10), 1);
    medal_case_close();
    EXPECT_EQ(g_picture_calls.hides, 1);
    EXPECT_EQ(g_picture_calls.key, -1);
    EXPECT_EQ(g_picture_calls.rows, 0);
    EXPECT_EQ(medal_case_place_medal(shape_.get(), 0, 10, 10), 0); // closed
}

TEST_F(MedalCase, ComposesShadowsThenMedalsOverTheJacket) {
    Jacket(0, kMedalJacketWidth, kMedalJacketHeight);
    Medal(0, 8, 8, 250, 20, 10);
    ASSERT_EQ(medal_case_open(0), 1);
    const std::vector<uint8_t> jacket = DecodedJacket(0);
    medal_case_clear_medals();
    ASSERT_EQ(medal_case_place_medal(shape_.get(), 0, 100, 50), 1);
    medal_case_compose();
    ASSERT_EQ(g_picture_calls.shows, 1);
    ASSERT_EQ(g_picture_calls.width, kMedalJacketWidth);
    ASSERT_EQ(g_picture_calls.height, kMedalJacketHeight);
    const int x = 800, y = int((50 + 24) * 9.6 - (8 - 9.6) / 2 + 0.5); // 711
    const std::vector<uint8_t>& shown = g_picture_calls.shown;
    // The medal itself, its colour in BGRA.
    EXPECT_EQ(At(shown, x, y)[0], 10);
    EXPECT_EQ(At(shown, x, y)[1], 20);
    EXPECT_EQ(At(shown, x, y)[2], 250);
    EXPECT_EQ(At(shown, x + 7, y + 7)[2], 250);
    // Below right of it: under the first two shadows, not the third; further off, none.
    const uint8_t* j = At(jacket, x + 8, y + 8);
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(At(shown, x + 8, y + 8)[c],
                  medal_case_shadow(medal_case_shadow(j[c], 40, 255), 34, 255));
        EXPECT_EQ(At(shown, x + 16, y + 19)[c],
                  medal_case_shadow(At(jacket, x + 16, y + 19)[c], 26, 255));
        EXPECT_EQ(At(shown, x + 17, y + 20)[c], At(jacket, x + 17, y + 20)[c]);
        EXPECT_EQ(At(shown, x - 1, y)[c], At(jacket, x - 1, y)[c]);
    }
}

TEST_F(MedalCase, ClipsMedalsAtTheJacketsEdges) {
    Jacket(0, kMedalJacketWidth, kMedalJacketHeight);
    Medal(0, 8, 4, 250, 250, 250);
    Medal(2, 24, 4, 5, 5, 5);
    ASSERT_EQ(medal_case_open(0), 1);
    const std::vector<uint8_t> jacket = DecodedJacket(0);
    medal_case_clear_medals();
    // Frame 2's hot spot is its right pixel: at x 0 the HD medal starts 12 columns left of 0.
    ASSERT_EQ(medal_case_place_medal(shape_.get(), 2, 0, 0), 1);
    // At x 319 a 24-wide medal runs 12 columns past the right edge.
    ASSERT_EQ(medal_case_place_medal(shape_.get(), 2, 320, 10), 1);
    medal_case_compose();
    ASSERT_EQ(g_picture_calls.shows, 1);
    const int top = int(24 * 9.6 - (4 - 9.6) / 2 + 0.5); // 233
    EXPECT_EQ(At(g_picture_calls.shown, 0, top)[0], 5);
    EXPECT_EQ(At(g_picture_calls.shown, 11, top)[0], 5);
    const int right_top = int(34 * 9.6 - (4 - 9.6) / 2 + 0.5);
    EXPECT_EQ(At(g_picture_calls.shown, kMedalJacketWidth - 1, right_top)[0], 5);
    // Nothing runs over into the next row's start.
    for (int row = right_top; row < right_top + 16; ++row)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(At(g_picture_calls.shown, 0, row + 1)[c], At(jacket, 0, row + 1)[c]) << row;
}

TEST_F(MedalCase, ComposesAgainOnlyWhenTheMedalsChange) {
    Jacket(0, kMedalJacketWidth, kMedalJacketHeight);
    Medal(0, 8, 8, 250, 20, 10);
    Medal(1, 8, 8, 20, 250, 10);
    ASSERT_EQ(medal_case_open(0), 1);
    const int before = medal_case_compositions();
    const auto frame = [&](std::vector<std::pair<int, int>> medals) {
        medal_case_clear_medals();
        for (auto [art, x] : medals)
            medal_case_place_medal(shape_.get(), art, x, 40);
        medal_case_compose();
        return medal_case_compositions() - before;
    };
    EXPECT_EQ(frame({}), 1); // the first one always
    EXPECT_EQ(frame({}), 1);
    EXPECT_EQ(frame({{0, 10}, {1, 30}}), 2);
    EXPECT_EQ(frame({{0, 10}, {1, 30}}), 2);
    EXPECT_EQ(frame({{1, 30}, {0, 10}}), 3); // the order draws differently
    EXPECT_EQ(frame({{1, 30}}), 4);
    EXPECT_EQ(g_picture_calls.shows, 4);
    // A new open composes anew even for the same list.
    ASSERT_EQ(medal_case_open(0), 1);
    medal_case_clear_medals();
    medal_case_place_medal(shape_.get(), 1, 30, 40);
    medal_case_compose();
    EXPECT_EQ(medal_case_compositions() - before, 5);
}

TEST_F(MedalCase, PlacesAtMostSixtyFourMedals) {
    Jacket(0, kMedalJacketWidth, kMedalJacketHeight);
    Medal(0, 8, 8, 250, 20, 10);
    ASSERT_EQ(medal_case_open(0), 1);
    medal_case_clear_medals();
    for (int i = 0; i < kMedalCaseMaxMedals; ++i)
        ASSERT_EQ(medal_case_place_medal(shape_.get(), 0, i * 4, 20), 1) << i;
    EXPECT_EQ(medal_case_place_medal(shape_.get(), 0, 0, 100), 0);
    medal_case_clear_medals();
    EXPECT_EQ(medal_case_place_medal(shape_.get(), 0, 0, 100), 1);
}

} // namespace
