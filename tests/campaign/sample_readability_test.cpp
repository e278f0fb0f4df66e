// The sample data set must read: every colour the scenes print their subtitles in stands out from
// the strip's black as much as readers need, the sample fonts' texts fit the columns the boards
// lay out for them, and every text variable of the sample scenes fills in.
#include "campaign/conversations.h"
#include "campaign/pilot_roster.h"
#include "campaign/scene_player.h"
#include "campaign/title.h"
#include "engine/colors.h"
#include "engine/raster.h"
#include "engine/text.h"
#include "flight/cockpit.h"
#include "flight/comms.h"
#include "flight/mission.h"
#include "flight/ship_class.h"
#include "flight/simulator.h"
#include "platform/byte_order.h"
#include "tests/engine/raster_fixture.h"
#include "tests/support/game_state_fixture.h"
#include "tests/support/sample_fixture.h"
#include "tools/writers/sample_art.h"
#include "tools/writers/sample_data.h"
#include "tools/writers/sample_missions.h"
#include "tools/writers/sample_scenes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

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

// A text as the game prints it in a sample font from `left`, and the box it must stay in: the
// first column it must not reach, and (when `bottom` is above 0) the rows its lines may take
// from `top`. Font -1 is the big font, whose lines are centred on the 320-wide picture.
struct FitCase {
    std::string where;
    int font;
    std::string text;
    int left;
    int right;
    int top = 0;
    int bottom = 0;
};

constexpr int kBigFont = -1;
constexpr int kVduFont = 2;
constexpr int kSceneFont = 0; // the cinema text window's

// The texts a box holds: the killboard's header and columns (pilots from 10, sorties from 230,
// kills from 280, the header's SORTIES and KILLS from 185, the widest rank and a full 13-letter
// surname, the most a record holds); the VDU pages' lines, with every weapon, component, nav
// point and message they may name; the comms menus with all their lines; the intro and the
// credits; the high-score board; every sample subtitle.
std::vector<FitCase> FitCases() {
    std::vector<FitCase> cases = {
        {"killboard PILOT header", 3, "PILOT", 60, 185},
        {"killboard SORTIES header", 3, "SORTIES ", 185, 230},
        {"killboard KILLS header", 3, "SORTIES KILLS", 185, 320},
        {"killboard title", 3, "CARRIER - REVEV'I ZIVA", 0, 320},
        {"killboard rank and name", 3, "LT. COL. WWWWWWWWWWWWW", 10, 230},
        {"killboard sorties", 3, "32767", 230, 280},
        {"killboard kills", 3, "32767", 280, 320},
        {"killboard killed", 3, "     KIA", 230, 320},
    };
    // A VDU page's text in the VDU of every cockpit.
    auto vdu = [&](int unit, const std::string& where, const std::string& text, int dx = 0,
                   int rows = 0) {
        for (const auto& cockpit : kCockpitVduRect) {
            const int16_t* r = cockpit[unit];
            cases.push_back(
                {where, kVduFont, text, r[0] + dx, r[2] + 1, r[1], rows ? r[1] + rows - 1 : r[3]});
        }
    };
    auto left_vdu = [&](const std::string& where, const std::string& text, int dx = 0) {
        vdu(0, where, text, dx);
    };
    auto right_vdu = [&](const std::string& where, const std::string& text) {
        vdu(1, where, text);
    };
    // The weapons page: its title above the line at row 5, then the weapon and gun lines.
    vdu(0, "weapons title", "WEAPON DISPLAY", 0, 5);
    // The guns are class rows 24..27, the missiles and the mine 28..33.
    for (int row = 24; row <= 33; ++row)
        if (aShipClass[row].name)
            left_vdu(
                row < 28 ? "gun line" : "weapon line",
                std::string(row < 28 ? "WEAPON DISPLAY\n\nGun: " : "WEAPON DISPLAY\nWeapon: ") +
                    aShipClass[row].name);
    left_vdu("gun line", "WEAPON DISPLAY\n\nGun: Full Guns");
    left_vdu("damage title", "DAMAGE REPORT\n\n\nNO INTERNAL\n\nDAMAGE");
    for (const char* component : kComponentName)
        for (const char* level : kComponentLevelName)
            left_vdu("damage line",
                     std::string("DAMAGE REPORT\n") + component + "\nDamage: " + level, 1);
    right_vdu("target page", "   LOCKED TARGET\n  AUTO TARGETTING\nTarget: None\nRange : 99999");
    const MissionFile missions = sample_mission_file();
    for (const auto& mission : missions.missions)
        if (mission)
            for (const MissionFileNavPoint& nav : mission->nav)
                if (!nav.name.empty())
                    right_vdu("nav page", "COMP NAVIGATION\n\nDESTINATION\n  " + nav.name +
                                              "\n\nRANGE\n  99999\n\n(N)ew Objective");
    // The comms pages: the recipients' page with its four choices, the message pages with the
    // most lines they hold (the wingman's and an enemy's), under the longest name.
    const std::string longest_name = "WWWWWWWWWWWW";
    right_vdu("comms recipients", "VID-COM SYSTEM\n\nSend message to?\n\n\n1 " + longest_name +
                                      "\n2 ENEMY TARGET\n3 " + longest_name + "\n4 Never mind...");
    std::string every_message = "VID-COM SYSTEM\n\nTo: " + longest_name + "\n";
    for (int m = 0; m < COMMS_MESSAGES; ++m)
        right_vdu("comms message", "VID-COM SYSTEM\n\nTo: " + longest_name + "\n\n" +
                                       std::to_string(COMMS_MENU_ITEMS) + " " +
                                       kCommsMessageText[m]);
    for (int i = 0; i < COMMS_MENU_ITEMS; ++i)
        every_message += "\n" + std::to_string(i + 1) + " Never mind...";
    right_vdu("comms full menu", every_message);
    // The intro's opening line and the credits, in big letters across the picture.
    cases.push_back({"intro", kBigFont, pszIntroOpeningLine, 0, 320});
    for (const char* page : apszCreditPages)
        cases.push_back({"credits", kBigFont, page, 0, 320});
    for (const char* page : apszCreditPagesEnd)
        cases.push_back({"credits", kBigFont, page, 0, 320});
    // The high-score board in its box: the header, a row's place and name up to the score's
    // column at 150, the score with its appended 0.
    const int box_left = SimulatorBox.left, box_right = SimulatorBox.right + 1;
    cases.push_back({"high-score header", 1, "HIGH SCORES", box_left, box_right});
    cases.push_back({"high-score title", 1, "SQUADRON: TRAINSIM", box_left, box_right});
    cases.push_back({"high-score name", 1, "6. WWWWWWWWWWWWW ", box_left + 10, box_left + 150});
    cases.push_back({"high-score score", 1, "327670", box_left + 150, box_right});
    // The subtitles, with their variables filled by long values, across the strip.
    for (int k = 0; k < kSampleSceneTextCount; ++k) {
        SceneScriptBytes bytes;
        std::string error;
        if (!sample_scene_script(kSampleSceneTexts[k].name, &bytes, &error)) {
            ADD_FAILURE() << error;
            continue;
        }
        const SceneScript script{bytes.records.data(), bytes.records.size(), bytes.strings.data(),
                                 bytes.strings.size()};
        for (int r = 0; r < SceneRecordCount(script); ++r) {
            const uint8_t* record = script.records + r * SCENE_RECORD_BYTES;
            if (record[0] == SCENE_COMMAND_END) break;
            const char* line = ExpandTextVariables(SceneString(script, read_le16s(record + 7)));
            cases.push_back({std::string("subtitle of ") + kSampleSceneTexts[k].name, kSceneFont,
                             line, 0, 320});
        }
    }
    return cases;
}

// A fixture with long names in the roster and the longest system name, for the subtitles.
class SampleTextFit : public GameStateTest {
  protected:
    void SetUp() override {
        GameStateTest::SetUp();
        ResetPilotRoster();
        std::strcpy(pPlayerPilot->szSurname, "WWWWWWWWWWWWW");
        std::strcpy(pPlayerPilot->szCallSign, "WWWWWWWWWWWWW");
        pPlayerPilot->sRank = 4; // "LT. COL."
        std::strcpy(szSystemName, "Ozira Expanse");
        nCurrentMedal = 4; // "Union Medal of Valor"
    }
};

TEST_F(SampleTextFit, EveryTextFitsItsBox) {
    Bytes fonts[FONT_COUNT];
    for (int n = 0; n < FONT_COUNT; ++n)
        fonts[n] = SampleFontBytes(n);
    const ShapeBlock big(SampleBigFontShape());
    const Shape* const previous_big = pBigFont;
    pBigFont = big;
    TextWindow* const previous = pCurrentTextWindow;
    int checked = 0;
    for (const FitCase& c : FitCases()) {
        TextWindow window = {};
        if (c.font != kBigFont) window.font = fonts[c.font].data();
        SetTextWindow(&window);
        int lines = 0;
        for (size_t from = 0; from <= c.text.size(); ++lines) {
            size_t to = c.text.find('\n', from);
            if (to == std::string::npos) to = c.text.size();
            const std::string line = c.text.substr(from, to - from);
            from = to + 1;
            int left = c.left, width = 0;
            if (c.font == kBigFont) {
                width = BigTextWidth(line.c_str());
                left = (FRAME_WIDTH - width) / 2;
            } else {
                width = MeasureTextWidth(line.c_str());
            }
            ++checked;
            EXPECT_TRUE(left >= c.left && left + width <= c.right)
                << c.where << ": \"" << line << "\" is " << width << " pixels wide in font "
                << c.font << " from column " << left << ", its box " << c.left << ".."
                << c.right - 1;
        }
        if (c.bottom > 0) {
            const int height = lines * GetFontHeight(window.font);
            // The last line's gap row may fall outside.
            EXPECT_LE(c.top + height - 1, c.bottom + 1)
                << c.where << ": " << lines << " lines of " << GetFontHeight(window.font)
                << " rows from row " << c.top << " end below row " << c.bottom << ":\n"
                << c.text;
        }
    }
    EXPECT_GT(checked, 100);
    SetTextWindow(previous);
    pBigFont = previous_big;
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
            for (size_t at = line.find('$'); at != std::string::npos; at = line.find('$', at + 1)) {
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
