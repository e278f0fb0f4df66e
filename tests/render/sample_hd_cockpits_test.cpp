// The sample pack's cockpit plates as the game reads them: every plate decodes at its size and is
// see-through exactly where its cockpit picture's window is, and each front view's hand
// placement and mask are taken whole.
#include "render/cockpit_plate.h"
#include "render/image_decode.h"
#include "tests/support/test_support.h"
#include "tools/writers/sample_flight_art.h"
#include "tools/writers/sample_hd.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

TEST(SampleHdCockpits, EveryPlateHandAndMaskIsOneTheGameTakes) {
    TempDir pack;
    std::string error;
    ASSERT_TRUE(sample_hd_write_cockpits(pack.path(), &error)) << error;
    for (int type = 0; type < SAMPLE_COCKPIT_TYPES; ++type)
        for (int view = 0; view < 4; ++view) {
            char name[COCKPIT_PLATE_NAME_SIZE];
            ASSERT_EQ(cockpit_plate_name(type, view, name), 1);
            SCOPED_TRACE(name);
            const std::string base = pack / (std::string("cutscenes/cockpit-") + name);
            std::vector<uint8_t> bgra;
            uint32_t w = 0, h = 0;
            ASSERT_EQ(wic_decode_bgra((base + ".png").c_str(), &bgra, &w, &h), 1);
            ASSERT_EQ(w, uint32_t(SAMPLE_HD_PLATE_WIDTH));
            ASSERT_EQ(h, uint32_t(SAMPLE_HD_PLATE_HEIGHT));
            // At the centre of each game pixel's block: clear in the window, opaque elsewhere.
            const ShapePicture art = sample_cockpit_picture_art(type, view);
            int wrong = 0;
            for (int y = 0; y < 200; ++y)
                for (int x = 0; x < 320; ++x) {
                    const size_t at = (size_t(y * 18 / 5 + 1) * w + size_t(3 * x + 1)) * 4;
                    const bool window = art.at(x, y) == SHAPE_WRITER_TRANSPARENT;
                    wrong += bgra[at + 3] != (window ? 0 : 255);
                }
            EXPECT_EQ(wrong, 0);
            EXPECT_EQ(std::filesystem::exists(base + "-hand.png"), view == 0);
            if (view != 0) continue;
            ASSERT_EQ(wic_decode_bgra((base + "-hand.png").c_str(), &bgra, &w, &h), 1);
            std::ifstream hand(base + ".hand");
            const std::string text((std::istreambuf_iterator<char>(hand)),
                                   std::istreambuf_iterator<char>());
            CockpitHandPlacement placement = {};
            ASSERT_EQ(cockpit_plate_parse_hand(text.data(), text.size(), &placement), 1) << text;
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(placement.rect[i], float(SAMPLE_HD_HAND_RECT[i]));
            float x = 0, y = 0;
            sample_hd_hand_offset(16, &x, &y);
            EXPECT_NEAR(placement.offset[16][1], y, 0.001);
            EXPECT_EQ(std::filesystem::file_size(base + ".mask"), COCKPIT_MASK_BYTES);
        }
}

} // namespace
