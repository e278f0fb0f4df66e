// The game's option words and switch scan.
#include "campaign/game_main.h"
#include "audio/audio_services.h"
#include "campaign/pilot_roster.h"
#include "flight/mission.h"
#include "platform/startup.h"
#include "tests/support/game_state_fixture.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// The process-wide values the scan sets start at their start-up values (the base fixture).
class GameSwitchesTest : public GameStateTest {
  protected:
    // Splits the line at white space and scans the words as they would follow the program's name.
    // The result holds part of the outcome; the rest lands in process-wide values, which a second
    // Scan in the same test inherits.
    static GameSwitches Scan(const std::string& line) {
        std::istringstream in(line);
        std::vector<std::string> words;
        for (std::string word; in >> word;)
            words.push_back(word);
        // Filled only once words is complete: a growing vector moves its strings, and a short
        // string's characters move with it, which would leave earlier pointers dangling.
        std::vector<const char*> pointers;
        for (const std::string& word : words)
            pointers.push_back(word.c_str());
        return ScanGameSwitches(int(pointers.size()), pointers.data());
    }
};

// One row: direct to demo are compared with the returned GameSwitches, sound to cheat with the
// process-wide values. A demo or start_nav of -1 means that no word chose one.
struct SwitchCase {
    const char* words;
    int direct, series, mission, demo;
    int sound, video, start_nav, cheat;
};

TEST_F(GameSwitchesTest, TheGamesOwnCases) {
    // P sets the sound mode to 3 and R to 1, so "P R" ends at 1 and "r p" at 3. These words work
    // in either case, but the developer's l, s and m do not: "L S2 M3" changes nothing even when
    // unlocked.
    const SwitchCase cases[] = {
        // words                  direct series mission demo  sound video nav  cheat
        {"", 0, 1, 0, -1, 4, 0, -1, 0},
        {"Kzfguc l s2 m3", 1, 2, 3, -1, 4, 0, -1, 1},
        {"l s2 m3", 0, 1, 0, -1, 4, 0, -1, 0},
        // The developer word unlocks only the words after it.
        {"l s2 Kzfguc m3", 0, 1, 3, -1, 4, 0, -1, 1},
        // Compared exactly: any other spelling unlocks nothing.
        {"kzfguc l m3", 0, 1, 0, -1, 4, 0, -1, 0},
        {"Kzfguc L S2 M3", 0, 1, 0, -1, 4, 0, -1, 1},
        {"AS3", 0, 1, 0, -1, 4, 0, 3, 0},
        {"as12", 0, 1, 0, -1, 4, 0, 12, 0},
        {"A220", 0, 1, 0, -1, 2, 0, -1, 0},
        {"E", 0, 1, 0, -1, 4, 1, -1, 0},
        {"t", 0, 1, 0, -1, 4, 3, -1, 0},
        // Every word is applied in order, the last one included.
        {"E V", 0, 1, 0, -1, 4, 0, -1, 0},
        {"V E", 0, 1, 0, -1, 4, 1, -1, 0},
        {"P R", 0, 1, 0, -1, 1, 0, -1, 0},
        {"r p", 0, 1, 0, -1, 3, 0, -1, 0},
        {"Kzfguc w3", 0, 1, 0, 3, 4, 0, -1, 1},
        {"Kzfguc w", 0, 1, 0, 0, 4, 0, -1, 1},
        {"w3", 0, 1, 0, -1, 4, 0, -1, 0},
        // No digits read as 0.
        {"Kzfguc mx sy", 0, 0, 0, -1, 4, 0, -1, 1},
        {"ASx", 0, 1, 0, -1, 4, 0, 0, 0},
        // Words starting with anything else change nothing here.
        {"Xyz 5 bogus $#CHRONICLE.EXE", 0, 1, 0, -1, 4, 0, -1, 0},
    };
    for (const SwitchCase& c : cases) {
        // The framework calls SetUp once a test, not once a row. Without this call the sound mode
        // 2 left by "A220" would still be there for "E", which expects 4.
        SetUp();
        GameSwitches chosen = Scan(c.words);
        SCOPED_TRACE(c.words);
        EXPECT_EQ(chosen.direct_flight, c.direct);
        EXPECT_EQ(chosen.series, c.series);
        EXPECT_EQ(chosen.mission, c.mission);
        EXPECT_EQ(chosen.animation_demo, c.demo);
        EXPECT_EQ(nSoundMode, c.sound);
        EXPECT_EQ(nVideoKind, c.video);
        EXPECT_EQ(nStartNavPoint, c.start_nav);
        EXPECT_EQ(nCheatMode, c.cheat);
    }
}

TEST_F(GameSwitchesTest, SeriesSwitchMarksTheCampaignActive) {
    Scan("s2");
    EXPECT_EQ(bCampaignActive, 0);
    // The flag is still 0 from the locked scan, so no reset is needed before this one.
    Scan("Kzfguc s2");
    EXPECT_EQ(bCampaignActive, 1);
}

TEST_F(GameSwitchesTest, DashSwitchesNeedTheDeveloperWordExceptMemory) {
    // The first two flags start at 1 and are cleared by their switches; the frame rate starts at 0
    // and is set. Untouched values therefore show that -k, -b and -f were refused.
    Scan("-k -b -f -m");
    EXPECT_EQ(nPlayerVulnerable, 1);
    EXPECT_EQ(nPlayerCollisions, 1);
    EXPECT_EQ(nShowFrameRate, 0);
    EXPECT_EQ(bShowMemoryStats, 1);

    // Puts back the memory flag that -m has just set; otherwise the last check below would find 1.
    SetUp();
    Scan("Kzfguc -k -b -f");
    EXPECT_EQ(nPlayerVulnerable, 0);
    EXPECT_EQ(nPlayerCollisions, 0);
    EXPECT_EQ(nShowFrameRate, 1);
    EXPECT_EQ(bShowMemoryStats, 0);
}

TEST_F(GameSwitchesTest, QuestionMarkLogsTheVersionThenReadsAsDash) {
    testing::internal::CaptureStderr();
    Scan("?m");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Version 1.03F-95.\n");
    EXPECT_EQ(bShowMemoryStats, 1);
}

// The option file's words come first, so the command line's win.
TEST_F(GameSwitchesTest, OptionFileWordsComeBeforeTheCommandLine) {
    TempDir dir;
    const std::string long_word(600, 'x');
    ASSERT_TRUE(WriteFile(dir / "skyreach.cfg", "P\n  -m\tAS4 " + long_word + "\n"));
    // The option file is looked up in the current folder. Declared after dir, cd is destroyed
    // before it.
    ScopedChdir cd(dir.path());
    char program[] = "sr1-prism", r[] = "R";
    char* argv[] = {program, r, nullptr};
    // The count leaves out the program's name: four words from the file and one from the command
    // line make 5.
    ASSERT_EQ(ReadOptionWords(1, argv), 5);
    ASSERT_EQ(apszOptionWord.size(), 5u);
    EXPECT_STREQ(apszOptionWord[0], "P");
    EXPECT_STREQ(apszOptionWord[1], "-m");
    EXPECT_STREQ(apszOptionWord[2], "AS4");
    EXPECT_EQ(std::string(apszOptionWord[3]), long_word); // a word of any length stays whole
    EXPECT_STREQ(apszOptionWord[4], "R");

    // P from the file sets the sound mode to 3, then R from the command line sets it to 1. The
    // opposite order would end at 3.
    ScanGameSwitches(int(apszOptionWord.size()), apszOptionWord.data());
    EXPECT_EQ(nSoundMode, 1);
    EXPECT_EQ(bShowMemoryStats, 1);
    EXPECT_EQ(nStartNavPoint, 4);
}

TEST_F(GameSwitchesTest, WithoutAnOptionFileOnlyTheCommandLineCounts) {
    TempDir dir;
    ScopedChdir cd(dir.path());
    char program[] = "sr1-prism", e[] = "E", p[] = "P";
    char* argv[] = {program, e, p, nullptr};
    ASSERT_EQ(ReadOptionWords(2, argv), 2);
    EXPECT_STREQ(apszOptionWord[0], "E");
    EXPECT_STREQ(apszOptionWord[1], "P");
    // The count decides how much is read, not the closing null: argv still holds two words here.
    // The earlier two are not counted again.
    EXPECT_EQ(ReadOptionWords(0, argv), 0);
}

using PilotRoster = GameStateTest;

TEST_F(PilotRoster, ResetRestoresTheDefaultsAndLinksThePointers) {
    // The first reset gives a known start. One value of several kinds is then spoilt, so that the
    // second reset has to restore them and not merely leave them alone.
    ResetPilotRoster();
    aPilotRoster[8].sKills = 99;
    std::snprintf(aPilotRoster[1].szCallSign, PILOT_NAME_BYTES, "CHANGED");
    cSeriesNumber = -1;
    cMissionNumber = 3;
    anPilotDeath[2] = 7;
    acDecorations[5] = 0;
    pPlayerPilot = nullptr;

    ResetPilotRoster();
    EXPECT_STREQ(aPilotRoster[1].szSurname, "ZE.VARE");
    EXPECT_STREQ(aPilotRoster[1].szCallSign, "VODARI");
    EXPECT_EQ(aPilotRoster[1].sRank, 2);
    EXPECT_EQ(aPilotRoster[1].sKills, 32);
    EXPECT_STREQ(aPilotRoster[8].szSurname, "Rered");
    EXPECT_EQ(aPilotRoster[8].sKills, 0);
    EXPECT_EQ(cSeriesNumber, 1);
    EXPECT_EQ(cMissionNumber, 0);
    EXPECT_EQ(anPilotDeath[2], 0);
    // The defaults are not all zero: entries 5 and 6 are 1 and entry 7 is 0, so clearing the array
    // would not pass.
    EXPECT_EQ(acDecorations[5], 1);
    EXPECT_EQ(acDecorations[6], 1);
    EXPECT_EQ(acDecorations[7], 0);
    EXPECT_EQ(acEnemyAceStatus[3], 1);
    EXPECT_EQ(asCampaignDate[0], 110);
    EXPECT_EQ(asCampaignDate[1], 2654);
    // The player is roster entry 8, and the pointers lead into the roster itself, so a change made
    // through one shows in the other.
    EXPECT_EQ(pPlayerPilot, &aPilotRoster[8]);
    for (int i = 0; i < SQUADRON_PILOTS; ++i)
        EXPECT_EQ(apPilotRecord[i], &aPilotRoster[i]);
    // The saved date and time pointers are likewise linked to the live arrays, not to copies.
    EXPECT_EQ(pSavedCampaignDate, asCampaignDate);
    EXPECT_EQ(pSavedMissionTime, acMissionTime);
}

} // namespace
