// Our sky writer read back through the renderer's own readers: sky.txt through its parser, the
// pictures through the PNG decoder; and the sample pack's sky set where the renderer looks.
#include "render/image_decode.h"
#include "render/sky.h"
#include "tests/support/test_support.h"
#include "tools/writers/sky_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(SkyWriter, LinesReadBackAsWritten) {
    const std::vector<SkyFileLine> lines = {
        {1, 0, 1.5f, 1}, {9, 1, 0.123456789f, 3.25f}, {15, 1, 1e-3f, 250}};
    const std::string text = sky_file_text(lines);
    SkyLine table[SKY_BACKDROP_COUNT + 1];
    ASSERT_EQ(sky_parse(text.data(), text.size(), table), 3) << text;
    for (const SkyFileLine& l : lines) {
        EXPECT_EQ(table[l.number].bright, l.bright) << l.number;
        EXPECT_EQ(table[l.number].a, l.a) << l.number; // every bit of the float
        EXPECT_EQ(table[l.number].b, l.b) << l.number;
    }
}

TEST(SkyWriter, SamplePackHasItsSkySetBesideTheModels) {
    TempDir dir;
    std::string error;
    ASSERT_TRUE(sample_hd_write_sky(dir.path(), &error)) << error;
    const std::string sky = dir.path() + "/models/sky";
    const std::string text = ReadFile(sky + "/sky.txt");
    SkyLine table[SKY_BACKDROP_COUNT + 1];
    // The sample flight's backdrop arts are entries 1 to 3 of its sprite file.
    ASSERT_EQ(sky_parse(text.data(), text.size(), table), 3) << text;
    for (int n = 1; n <= 3; ++n) {
        ASSERT_TRUE(table[n].listed) << n;
        char name[32];
        std::snprintf(name, sizeof name, "/backdrop-%02d.png", n);
        std::vector<uint8_t> bgra;
        uint32_t w = 0, h = 0;
        ASSERT_EQ(wic_decode_bgra((sky + name).c_str(), &bgra, &w, &h), 1) << name;
        EXPECT_EQ(w, SAMPLE_SKY_BACKDROP_SIDE);
        EXPECT_EQ(h, SAMPLE_SKY_BACKDROP_SIDE);
        // A picture on a clear ground: the corners see through, the centre does not.
        EXPECT_EQ(bgra[3], 0) << name;
        EXPECT_GT(bgra[(size_t(h / 2) * w + w / 2) * 4 + 3], 100) << name;
    }
    std::vector<uint8_t> logo;
    uint32_t w = 0, h = 0;
    ASSERT_EQ(wic_decode_bgra((sky + "/title-logo.png").c_str(), &logo, &w, &h), 1);
    // As wide for its height as the title shape's three parts side by side (200 x 40).
    EXPECT_EQ(w, SAMPLE_SKY_LOGO_WIDTH);
    EXPECT_EQ(h, SAMPLE_SKY_LOGO_HEIGHT);
    EXPECT_EQ(w * 40, h * 200);
}

TEST(SkyWriter, AnUnwritableFolderIsAnError) {
    TempDir dir;
    ASSERT_TRUE(WriteFile(dir.path() + "/models", "a file where the folder goes"));
    std::string error;
    EXPECT_FALSE(sample_hd_write_sky(dir.path(), &error));
    EXPECT_NE(error.find("sky.txt"), std::string::npos) << error;
}

} // namespace
