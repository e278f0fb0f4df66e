// The sample data set must read: every colour the scenes print their subtitles in stands out from
// the strip's black as much as readers need.
#include "campaign/scene_player.h"
#include "engine/colors.h"
#include "tools/writers/sample_data.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Relative luminance of an sRGB colour, as the accessibility guidelines define it.
double RelativeLuminance(const uint8_t* rgb) {
    double sum = 0;
    const double weight[3] = {0.2126, 0.7152, 0.0722};
    for (int c = 0; c < 3; ++c) {
        double v = rgb[c] / 255.0;
        v = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        sum += weight[c] * v;
    }
    return sum;
}

double ContrastRatio(const uint8_t* a, const uint8_t* b) {
    double la = RelativeLuminance(a), lb = RelativeLuminance(b);
    if (la < lb) std::swap(la, lb);
    return (la + 0.05) / (lb + 0.05);
}

TEST(SampleReadability, SubtitleColoursStandOutFromTheStrip) {
    const PaletteRgb palette = sample_palette();
    // The strip is cleared to the game's background colour before each line.
    ASSERT_EQ(cBackgroundColour, 0);
    const uint8_t* background = palette.rgb + 3 * cBackgroundColour;
    for (int i = 0; i < SCENE_SUBTITLE_COLOURS; ++i) {
        const int entry = kSubtitleColours[i];
        const uint8_t* text = palette.rgb + 3 * entry;
        EXPECT_GE(ContrastRatio(text, background), 4.5)
            << "subtitle colour " << i << " (palette entry " << entry << ": " << int(text[0]) << ","
            << int(text[1]) << "," << int(text[2]) << ")";
    }
}

TEST(SampleReadability, LiftedEntriesKeepTheirHue) {
    // Lifting a dark shade for text must not turn a ramp's colour into another one: the
    // brightest channel stays the brightest.
    const PaletteRgb palette = sample_palette();
    for (int entry : {37, 80, 148, 166, 182}) {
        const uint8_t* rgb = palette.rgb + 3 * entry;
        const int ramp_top = 16 * (entry / 16) + 11; // that ramp's full colour
        const uint8_t* full = palette.rgb + 3 * ramp_top;
        int brightest = 0, brightest_full = 0;
        for (int c = 1; c < 3; ++c) {
            if (rgb[c] > rgb[brightest]) brightest = c;
            if (full[c] > full[brightest_full]) brightest_full = c;
        }
        EXPECT_EQ(brightest, brightest_full) << "palette entry " << entry;
    }
}

} // namespace
