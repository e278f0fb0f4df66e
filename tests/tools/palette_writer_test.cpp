/*
 * Writes a 256-colour palette with the tool's writer and loads it back through the game's loader,
 * so the two must agree on the format.
 */
#include "tools/writers/palette_writer.h"

#include "engine/palette.h"
#include "platform/dib.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

namespace {

TEST(PaletteWriter, ReadsBackThroughTheGamesLoader) {
    PaletteRgb palette;
    // Blue wraps at 256, so entry 37 gets 259 - 256 = 3; the check below casts the same way.
    for (int n = 0; n < 256; ++n)
        palette.set(n, uint8_t(n), uint8_t(255 - n), uint8_t(n * 7));
    Bytes bytes = palette_file_bytes(palette);
    ASSERT_EQ(bytes.size(), PALETTE_FILE_HEADER_BYTES + PALETTE_RGB_BYTES);

    TempDir dir;
    ASSERT_TRUE(WriteFile(dir / "GAME.PAL", std::string(bytes.begin(), bytes.end())));
    ScopedChdir cd(dir.path());
    ASSERT_EQ(LoadPaletteFile("game.pal"), 1);
    for (int n = 0; n < 256; ++n) {
        int16_t rgb[3];
        DIBgetPaletteEntry(n, rgb);
        EXPECT_EQ(rgb[0], n) << n;
        EXPECT_EQ(rgb[1], 255 - n) << n;
        EXPECT_EQ(rgb[2], uint8_t(n * 7)) << n;
    }
}

} // namespace
