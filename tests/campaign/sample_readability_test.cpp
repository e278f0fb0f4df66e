// The sample data set must read: every colour the scenes print their subtitles in stands out from
// the strip's black as much as readers need, the sample fonts' texts fit the columns the boards
// lay out for them, and every text variable of the sample scenes fills in.
#include "campaign/conversations.h"
#include "campaign/pilot_roster.h"
#include "campaign/scene_player.h"
#include "engine/colors.h"
#include "engine/raster.h"
#include "engine/text.h"
#include "flight/mission.h"
#include "platform/byte_order.h"
#include "tests/support/game_state_fixture.h"
#include "tests/support/sample_fixture.h"
#include "tools/writers/sample_art.h"
#include "tools/writers/sample_data.h"
#include "tools/writers/sample_scenes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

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

// A text as the game prints it in a sample font, from `left`, and where its box ends.
struct FitCase {
    const char* where;
    int font;
    const char* text;
    int left;
    int right; // the first column the text must not reach
};

// The killboard's header and columns: pilots from 10, sorties from 230, kills from 280, the
// header's SORTIES and KILLS from 185, on a 320-wide picture. The widest rank and a full
// 13-letter surname, the most sorties and kills a record holds.
const FitCase kFitCases[] = {
    {"killboard PILOT header", 3, "PILOT", 60, 185},
    {"killboard SORTIES header", 3, "SORTIES ", 185, 230},
    {"killboard KILLS header", 3, "SORTIES KILLS", 185, 320},
    {"killboard title", 3, "CARRIER - REVEV'I ZIVA", 0, 320},
    {"killboard rank and name", 3, "LT. COL. WWWWWWWWWWWWW", 10, 230},
    {"killboard sorties", 3, "32767", 230, 280},
    {"killboard kills", 3, "32767", 280, 320},
    {"killboard killed", 3, "     KIA", 230, 320},
};

TEST(SampleReadability, BoardTextsFitTheirColumns) {
    Bytes fonts[FONT_COUNT];
    for (int n = 0; n < FONT_COUNT; ++n)
        fonts[n] = SampleFontBytes(n);
    TextWindow* const previous = pCurrentTextWindow;
    for (const FitCase& c : kFitCases) {
        TextWindow window = {};
        window.font = fonts[c.font].data();
        SetTextWindow(&window);
        const int width = MeasureTextWidth(c.text);
        EXPECT_LE(c.left + width, c.right)
            << c.where << ": \"" << c.text << "\" is " << width << " pixels wide in font " << c.font
            << " from column " << c.left;
    }
    SetTextWindow(previous);
}

// Every variable of every sample scene's lines fills in, in the state the game plays the scene
// in: the player named at the new pilot's entry, the mission of the scene's own series loaded
// (the series 1 mission 0 that a new campaign and the animation demo start from for the scenes
// of no one mission, the stories among them), the medal of the ceremony chosen.
class SampleSceneVariables : public SharedSampleData<GameStateTest> {};

TEST_F(SampleSceneVariables, EveryVariableOfEverySampleLineFillsIn) {
    ASSERT_TRUE(UseSampleData());
    ResetPilotRoster();
    std::strcpy(pPlayerPilot->szSurname, "VOSS");
    std::strcpy(pPlayerPilot->szCallSign, "Kite");
    nCurrentMedal = 0;
    int variables = 0;
    for (int k = 0; k < kSampleSceneTextCount; ++k) {
        const std::string name = kSampleSceneTexts[k].name;
        int series = cSeriesNumber, mission = cMissionNumber;
        std::sscanf(name.c_str(), "series%d-mission%d", &series, &mission);
        ASSERT_EQ(LoadMissionRecord(series, mission), 0) << name;
        SceneScriptBytes bytes;
        std::string error;
        ASSERT_TRUE(sample_scene_script(name, &bytes, &error)) << error;
        const SceneScript script{bytes.records.data(), bytes.records.size(), bytes.strings.data(),
                                 bytes.strings.size()};
        for (int r = 0; r < SceneRecordCount(script); ++r) {
            const uint8_t* record = script.records + r * SCENE_RECORD_BYTES;
            if (record[0] == SCENE_COMMAND_END) break;
            const std::string line = SceneString(script, read_le16s(record + 7));
            for (size_t at = line.find('$'); at != std::string::npos;
                 at = line.find('$', at + 1)) {
                // $W takes its pilot's digit too.
                const size_t length = at + 1 < line.size() && line[at + 1] == 'W' ? 3 : 2;
                const std::string variable = line.substr(at, length);
                ++variables;
                EXPECT_STRNE(ExpandTextVariables(variable.c_str()), "")
                    << name << " record " << r << ": " << variable << " in \"" << line << "\"";
            }
        }
    }
    EXPECT_GT(variables, 30); // the scenes' lines were read
}

} // namespace
