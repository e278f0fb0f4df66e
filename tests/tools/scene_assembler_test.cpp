// The scene-script assembler: the bytes of each field, its refusals, the round trip through the
// disassembler, and the sample scene file read back through the game's scene loading.
#include "tools/writers/scene_assembler.h"

#include "campaign/scene_player.h"
#include "engine/memory.h"
#include "engine/packet.h"
#include "flight/mission.h"
#include "tests/support/game_state_fixture.h"
#include "tests/support/sample_fixture.h"
#include "tools/writers/sample_scenes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Values are cut to their low eight bits, so -1 becomes 0xFF and -2 becomes 0xFE; two-byte fields
// must be spelled out low byte first.
Bytes Record(std::initializer_list<int> values) {
    Bytes out;
    for (int v : values)
        out.push_back(uint8_t(v));
    return out;
}

TEST(SceneAssembler, EveryFieldLandsInItsPlaceOfTheRecord) {
    SceneScriptBytes s;
    std::string error;
    ASSERT_TRUE(scene_assemble("# a comment\n\n"
                               "top: face3 +overlay colour 7 setting -3 ticks 300 "
                               "if score-below(50,@top) goto(2) \"Hi $C\" mouth \"ab2\" "
                               "eyes \"1,2R\"\n"
                               "keep \"Hi $C\"   # the same line again\n"
                               "end\n",
                               &s, &error))
        << error;
    // The block holds NULs, so the expected text needs its explicit length of 26. The literal is
    // split after \x02 and \x01 because a hex escape would swallow the digits that follow. @top
    // has become 0, the number of its record.
    const std::string strings(s.strings.begin(), s.strings.end());
    // Offset 0 is the empty string; then each string once, in the order first met.
    EXPECT_EQ(strings, std::string("\0\x02"
                                   "50,0)\x01"
                                   "2)\0Hi $C\0ab2\0"
                                   "1,2R\0",
                                   26));
    // Each record is 13 bytes: command, colour and setting take one each, then ticks, branch,
    // text, mouth and eyes take two each. Ticks 300 is 0x012C, stored as 0x2C, 0x01, and +overlay
    // sets bit 0x40 over command 23. Fields left out become colour -1, setting -2 and zero
    // elsewhere. Both text fields hold 11, since the repeated string is stored once.
    EXPECT_EQ(s.records, (Record({0x40 | 23, 7,    0xFD, 0x2C, 0x01, 1, 0, 11, 0, 17, 0, 21, 0,
                                  0xFF,      0xFF, 0xFE, 0,    0,    0, 0, 11, 0, 0,  0, 0,  0,
                                  0xFE,      0xFF, 0xFE, 0,    0,    0, 0, 0,  0, 0,  0, 0,  0})));
}

TEST(SceneAssembler, RefusesWhatItCannotWriteNamingTheLine) {
    // The whole message is compared, so rewording an error fails here. Some limits follow from the
    // record: 70000 does not fit the two bytes of ticks, and a command stops at 63 because 0x40 is
    // the overlay flag.
    const struct {
        const char* text;
        const char* reason;
    } cases[] = {
        {"room\nwalk \"x\"\n", "line 2: unknown command 'walk'"},
        {"room if goto(@nowhere)\n", "line 1: no label 'nowhere'"},
        {"room if fly(1)\n", "line 1: unknown branch test 'fly'"},
        {"room if dead(1)\n", "line 1: dead takes 2 arguments"},
        {"room if goto(12345678)\n", "line 1: argument 12345678 has more than 7 characters"},
        {"room colour 200\n", "line 1: colour 200 is out of range"},
        {"room ticks 70000\n", "line 1: ticks 70000 is out of range"},
        {"room \"open\n", "line 1: the string is not closed"},
        {"room \"a\\x00b\"\n", "line 1: a string holds a NUL"},
        {"cmd 64\n", "line 1: cmd takes a command 0..63"},
        {"a: room\na: keep\n", "line 2: label 'a' is empty or given twice"},
        {"end +overlay\n", "line 1: +overlay needs a command"},
    };
    for (const auto& c : cases) {
        SceneScriptBytes s;
        std::string error;
        EXPECT_FALSE(scene_assemble(c.text, &s, &error)) << c.text;
        EXPECT_EQ(error, c.reason) << c.text;
    }
}

TEST(SceneAssembler, EverySampleScriptComesBackThroughTheDisassembler) {
    // With an empty table the loop below would pass without checking anything.
    ASSERT_GT(kSampleSceneTextCount, 0);
    for (int k = 0; k < kSampleSceneTextCount; ++k) {
        SceneScriptBytes first, second;
        std::string error;
        ASSERT_TRUE(scene_assemble(kSampleSceneTexts[k].text, &first, &error))
            << kSampleSceneTexts[k].name << ": " << error;
        const std::string text = scene_disassemble(first);
        ASSERT_TRUE(scene_assemble(text, &second, &error)) << error << "\n" << text;
        // Bytes are compared rather than text, because label names and comments do not reach them.
        // The strings must keep their order too, since records refer to them by offset.
        EXPECT_EQ(second.records, first.records) << kSampleSceneTexts[k].name << "\n" << text;
        EXPECT_EQ(second.strings, first.strings) << kSampleSceneTexts[k].name << "\n" << text;
    }
}

TEST(SceneAssembler, BrokenRecordsDisassembleRawAndAssembleToTheSameBytes) {
    SceneScriptBytes s;
    // Offset 1 is "hi", offset 4 is a branch test without its closing bracket, and offset 7 runs
    // to the end of the block.
    s.strings = {0, 'h', 'i', 0, 0x01, '9', 0, 'c', 'u', 't'};
    // A bad command byte, an offset outside the block, a test not in the written form, a string
    // without its NUL; an end record with fields; a record after the end.
    s.records =
        Record({0x93, 16,   0x80, 1,  0, 0,    0, 0x88, 0x13, 0,    0,  0,  0, 0xFF, -1,  -2, 0,
                0,    4,    0,    1,  0, 7,    0, 0xFF, 0xFF, 0xFE, -1, -2, 0, 0,    0,   0,  0,
                0,    0,    0,    0,  0, 0xFE, 3, -2,   0,    0,    0,  0,  1, 0,    0,   0,  0,
                0,    0x00, -1,   -2, 0, 0,    0, 0,    0,    0,    0,  0,  0, 0,    0xAA});
    const std::string text = scene_disassemble(s);
    // What has no readable form comes out as a raw number: 0x93 as byte 147, 0x88 0x13 as text-at
    // 5000, 0xFF 0xFF as eyes-at -1.
    EXPECT_EQ(text, "byte 147 colour 16 setting -128 ticks 1 text-at 5000\n"
                    "keep branch-at 4 \"hi\" mouth-at 7 eyes-at -1\n"
                    "end\n"
                    "end colour 3 \"hi\"\n"
                    "room\n");
    SceneScriptBytes back;
    std::string error;
    ASSERT_TRUE(scene_assemble(text, &back, &error)) << error;
    // The lone 0xAA after the fifth record is too short to be one and is dropped. The strings are
    // not compared, since the text gives "cut" and the malformed test only as offsets; "hi"
    // returns to offset 1 as the first string met.
    EXPECT_EQ(back.records, Bytes(s.records.begin(), s.records.begin() + 5 * 13));
}

TEST(SceneAssembler, AModuleEntryHoldsItsTwoOffsetsThenRecordsAndStrings) {
    SceneScriptBytes s;
    ASSERT_TRUE(scene_assemble("room \"a\"\nend\n", &s, nullptr));
    Bytes entry = scene_module_entry(s);
    // Eight bytes of offsets and two 13-byte records put the strings at 34, counted from the start
    // of the entry.
    ASSERT_EQ(entry.size(), 8 + 26 + s.strings.size());
    EXPECT_EQ(entry[0], 8);
    EXPECT_EQ(entry[4], 8 + 26);
    EXPECT_EQ(Bytes(entry.begin() + 8, entry.begin() + 34), s.records);
}

class SampleSceneFile : public GameStateTest {};

TEST_F(SampleSceneFile, TheGameLoadsEachSampleMissionsScriptsAndTheOfficeAsAssembled) {
    SampleDataFolder folder;
    ASSERT_TRUE(folder.ok());
    for (int series = 1; series <= 3; ++series) {
        for (int mission = 0; mission <= 1; ++mission) {
            const std::string stem =
                "series" + std::to_string(series) + "-mission" + std::to_string(mission);
            SceneScriptBytes briefing, debriefing;
            std::string error;
            ASSERT_TRUE(sample_scene_script(stem + "-briefing", &briefing, &error)) << error;
            ASSERT_TRUE(sample_scene_script(stem + "-debriefing", &debriefing, &error)) << error;
            LoadMissionScenes(series, mission);
            ASSERT_NE(pMissionSceneBlock, nullptr) << stem;
            SceneScript b = SceneScriptInBlock(pMissionSceneBlock, size_t(nMissionSceneBlockBytes),
                                               apMissionScene[SCENE_BRIEFING_RECORDS],
                                               apMissionScene[SCENE_BRIEFING_STRINGS]);
            SceneScript d = SceneScriptInBlock(pMissionSceneBlock, size_t(nMissionSceneBlockBytes),
                                               apMissionScene[SCENE_DEBRIEFING_RECORDS],
                                               apMissionScene[SCENE_DEBRIEFING_STRINGS]);
            // The range may be longer than the script, so this is only a lower bound; it comes
            // first because the comparison reads that many bytes.
            ASSERT_GE(b.records_bytes, briefing.records.size()) << stem;
            EXPECT_EQ(Bytes(b.records, b.records + briefing.records.size()), briefing.records);
            EXPECT_EQ(Bytes(b.strings, b.strings + briefing.strings.size()), briefing.strings);
            ASSERT_GE(d.records_bytes, debriefing.records.size()) << stem;
            EXPECT_EQ(Bytes(d.records, d.records + debriefing.records.size()), debriefing.records);
            EXPECT_EQ(Bytes(d.strings, d.strings + debriefing.strings.size()), debriefing.strings);
            // Releases this mission's block before the next pass loads another into the same
            // globals.
            FreeMissionScenes();
        }
    }
    SceneScriptBytes office;
    ASSERT_TRUE(sample_scene_script("office", &office, nullptr));
    uint8_t* block = static_cast<uint8_t*>(GetPacket(SAMPLE_SCENE_FILE, SCENE_ENTRY_OFFICE, 0));
    ASSERT_NE(block, nullptr);
    SceneScript o = SceneScriptOfEntry(block, SAMPLE_SCENE_FILE, SCENE_ENTRY_OFFICE);
    ASSERT_GE(o.records_bytes, office.records.size());
    EXPECT_EQ(Bytes(o.records, o.records + office.records.size()), office.records);
    // Here the whole strings range is compared, so extra bytes after the office strings would
    // fail.
    EXPECT_EQ(Bytes(o.strings, o.strings + o.strings_bytes), office.strings);
    FreeAndClear(&block);
}

} // namespace
