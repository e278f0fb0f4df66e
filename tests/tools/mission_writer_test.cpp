// Our mission writer against the game's loader: every field of every record lands where the
// game keeps it, widened with its sign; the scene block's offsets and the speech file's texts
// come back as written.
#include "tools/writers/mission_writer.h"

#include "tests/flight/mission_fixture.h"
#include "flight/nav_computer.h"
#include "tools/writers/sample_missions.h"
#include "tools/writers/sample_patrol_mission.h"
#include "tools/writers/sample_simulator_missions.h"

#include <cstring>

namespace {

// A mission whose every field holds its own value, with 16-bit -1..-7 in the fields the game
// widens, full-length texts without their NUL, and unused records holding values no mission
// ship that flies may have.
MissionFileMission EveryField() {
    MissionFileMission m = SmallMission();
    m.header = {0, 1, 0, 2, -1, -1, -1, -1, -1, -1, -1, 0x7A5B};
    m.sector = std::string(40, 'S');
    MissionFileNavPoint& nav = m.nav[5];
    nav.name = std::string(30, 'N');
    nav.type = 0xC3;
    nav.x = -123456789;
    nav.y = 0x12345678;
    nav.z = -1;
    nav.radius = -2;
    nav.triggers = {{{7, 8}, {9, 10}, {11, 12}, {255, 200}}};
    nav.art_types = {-1, 57};
    nav.ships = {-1, 6, -1, 5, 4, 3, -1, -1, -1, 1};
    m.objectives[2] = {-7, -8, std::string(60, 'T')};
    m.objectives[3] = {};             // ends the list
    MissionFileShip& s = m.ships[31]; // names no index that the game follows
    s.type = -2;
    s.side = -3;
    s.byte4 = 0xE4;
    s.byte5 = 0xE5;
    s.goal = -4;
    s.nav = 0xEE;
    s.x = -100000;
    s.y = 0x7FFFFFFF;
    s.z = int32_t(0x80000000u);
    s.yaw = -32768;
    s.pitch = 32767;
    s.roll = -1;
    s.spot = 0xF7;
    s.speed = -9;
    s.word30 = -5;
    s.pilot = -6;
    s.word34 = -10;
    s.word36 = -7;
    s.state = 0xA3;
    s.leader = -100;
    s.formation = 120;
    s.goal_ship = -128;
    return m;
}

class MissionWriterRoundTrip : public MissionFolder {};

TEST_F(MissionWriterRoundTrip, EveryFieldLandsWidenedWithItsSign) {
    for (bool stored : {false, true}) {
        SCOPED_TRACE(stored ? "stored packets" : "LZW packets");
        records_.clear();
        MissionFile file = FileWith(EveryField(), 63);
        file.systems[15] = std::string(40, 'Y');
        PutMissions(file, stored);
        ASSERT_EQ(LoadMissionRecord(15, 3), 0);

        const int16_t header[12] = {0, 1, 0, 2, -1, -1, -1, -1, -1, -1, -1, 0x7A5B};
        EXPECT_EQ(std::memcmp(asMissionHeader, header, sizeof header), 0);
        EXPECT_EQ(std::string(szSectorName), std::string(40, 'S'));
        EXPECT_EQ(std::string(szSystemName), std::string(40, 'Y'));

        const MissionNavPoint& nav = aMissionNavPoint[5];
        EXPECT_EQ(std::string(nav.name), std::string(30, 'N'));
        EXPECT_EQ(nav.type, 0xC3);
        EXPECT_EQ(nav.position.x, -123456789);
        EXPECT_EQ(nav.position.y, 0x12345678);
        EXPECT_EQ(nav.position.z, -1);
        EXPECT_EQ(nav.radius, -2);
        const uint8_t triggers[4][2] = {{7, 8}, {9, 10}, {11, 12}, {255, 200}};
        EXPECT_EQ(std::memcmp(nav.trigger, triggers, sizeof triggers), 0);
        EXPECT_EQ(nav.art_type[0], -1);
        EXPECT_EQ(nav.art_type[1], 57);
        const int16_t ships[10] = {-1, 6, -1, 5, 4, 3, -1, -1, -1, 1};
        EXPECT_EQ(std::memcmp(nav.ships, ships, sizeof ships), 0);

        EXPECT_EQ(aObjective[2].kind, -7);
        EXPECT_EQ(aObjective[2].reference, -8);
        EXPECT_EQ(std::string(aObjective[2].text), std::string(60, 'T'));
        EXPECT_EQ(aObjective[3].kind, -1);

        const MissionShip& s = aMissionShip[31];
        EXPECT_EQ(s.type, -2);
        EXPECT_EQ(s.side, -3);
        EXPECT_EQ(s.file_byte4, 0xE4);
        EXPECT_EQ(s.file_byte5, 0xE5);
        EXPECT_EQ(s.goal, -4);
        EXPECT_EQ(s.nav, 0xEE);
        EXPECT_EQ(s.offset.x, -100000);
        EXPECT_EQ(s.offset.y, 0x7FFFFFFF);
        EXPECT_EQ(s.offset.z, int32_t(0x80000000u));
        EXPECT_EQ(s.yaw, -32768);
        EXPECT_EQ(s.pitch, 32767);
        EXPECT_EQ(s.roll, -1);
        EXPECT_EQ(s.spot, 0xF7);
        EXPECT_EQ(s.speed, -9);
        EXPECT_EQ(s.file_word30, -5);
        EXPECT_EQ(s.pilot, -6);
        EXPECT_EQ(s.file_word34, -10);
        EXPECT_EQ(s.file_word36, -7);
        EXPECT_EQ(s.state, 0xA3);
        EXPECT_EQ(s.leader, -100);
        EXPECT_EQ(s.formation, 120);
        EXPECT_EQ(s.goal_ship, -128);
        // Records of the mission before it in the file do not leak in.
        EXPECT_EQ(aMissionShip[0].type, 0);
        EXPECT_EQ(aMissionShip[6].type, 14);
    }
}

TEST_F(MissionWriterRoundTrip, RecordsHaveTheGamesSizes) {
    MissionFileMission m;
    EXPECT_EQ(mission_nav_record(m.nav[0]).size(), 77u);
    EXPECT_EQ(mission_objective_record(m.objectives[0]).size(), 64u);
    EXPECT_EQ(mission_ship_record(m.ships[0]).size(), 42u);
    MissionFile file;
    EXPECT_EQ(mission_header_packet(file).size(), 64u * 24);
    EXPECT_EQ(mission_nav_packet(file).size(), 64u * 1232);
    EXPECT_EQ(mission_objective_packet(file).size(), 64u * 1024);
    EXPECT_EQ(mission_ship_packet(file).size(), 64u * 1344);
    EXPECT_EQ(mission_sector_packet(file).size(), 64u * 40);
    EXPECT_EQ(mission_system_packet(file).size(), 16u * 40);
    // An empty slot is absent: its player-ship word is -1.
    Bytes headers = mission_header_packet(file);
    EXPECT_EQ(headers[4], 0xFF);
    EXPECT_EQ(headers[5], 0xFF);

    PacketWriter packet;
    std::string error;
    file.missions[3] = m;
    file.missions[3]->nav[2].name = std::string(31, 'x');
    EXPECT_FALSE(mission_file_packets(file, &packet, &error));
    EXPECT_NE(error.find("nav point name"), std::string::npos) << error;
}

TEST_F(MissionWriterRoundTrip, SceneBlockOffsetsPointAtTheirParts) {
    std::array<Bytes, 10> parts;
    for (size_t k = 0; k < parts.size(); ++k)
        parts[k] = Bytes(k + 1, uint8_t('a' + k));
    PacketWriter scenes;
    for (int m = 0; m < 6; ++m)
        packet_add_lzw(scenes, mission_scene_block(parts));
    Bytes broken = mission_scene_block(parts);
    broken[4 * 3] = 0xFF; // debriefing strings far past the block
    packet_add_stored(scenes, broken);
    packet_add_stored(scenes, Bytes(12, 0)); // too short for ten offsets
    PutContainer(10, "BRIEFING.000", scenes);

    LoadMissionScenes(1, 1);
    ASSERT_NE(pMissionSceneBlock, nullptr);
    EXPECT_EQ(nMissionSceneBlockBytes, 40 + 55);
    for (int k = 0; k < MISSION_SCENE_POINTERS; ++k) {
        ASSERT_NE(apMissionScene[k], nullptr) << k;
        EXPECT_EQ(Bytes(apMissionScene[k], apMissionScene[k] + k + 1), parts[size_t(k)]) << k;
    }

    LoadMissionScenes(1, 2);
    EXPECT_EQ(apMissionScene[SCENE_DEBRIEFING_STRINGS], nullptr);
    EXPECT_NE(apMissionScene[SCENE_DEBRIEFING_RECORDS], nullptr);
    LoadMissionScenes(1, 3);
    ASSERT_NE(pMissionSceneBlock, nullptr);
    for (const uint8_t* scene : apMissionScene)
        EXPECT_EQ(scene, nullptr);
    int32_t before = nGuardedCurrent;
    FreeMissionScenes();
    EXPECT_LT(nGuardedCurrent, before);
    EXPECT_EQ(pMissionSceneBlock, nullptr);
}

TEST_F(MissionWriterRoundTrip, SpeechTextsComeBackBoundedToTheirField) {
    PilotSpeechTexts texts = sample_pilot_speech();
    texts[3][4] = "Speaker three, line four.";
    texts[13][10] = std::string(80, 'z'); // fills its field: no NUL in the file
    Bytes speech;
    std::string error;
    EXPECT_FALSE(pilot_speech_file(texts, &speech, &error));
    ASSERT_TRUE(pilot_speech_file(texts, &speech, &error, true)) << error;
    ASSERT_EQ(speech.size(), 14u * 880);
    PutPlain(13, "PILOTS.DAT", speech);
    List(11, "NOFACES.PAK"); // listed, not there: no portraits

    LoadPilotSpeech(3);
    LoadPilotSpeech(13);
    ASSERT_NE(apPilotSpeech[3][4], nullptr);
    EXPECT_STREQ(apPilotSpeech[3][4], "Speaker three, line four.");
    EXPECT_STREQ(apPilotSpeech[3][0], "Roger.");
    ASSERT_NE(apPilotSpeech[13][10], nullptr);
    EXPECT_EQ(std::string(apPilotSpeech[13][10]), std::string(80, 'z'));
    EXPECT_EQ(MemBytesAvailable(apPilotSpeech[13][10]), 81);
    EXPECT_EQ(apPilotSpeech[5][0], nullptr);

    ReleasePilotSpeech(3);
    for (char* text : apPilotSpeech[3])
        EXPECT_EQ(text, nullptr);
    EXPECT_NE(apPilotSpeech[13][0], nullptr);
    ReleaseAllPilotSpeech();
    EXPECT_EQ(apPilotSpeech[13][0], nullptr);
}

// The sample data's two missions load and pass the check.
TEST_F(MissionWriterRoundTrip, SampleMissionsLoad) {
    PutMissions(sample_mission_file());
    for (int mission = 0; mission < 2; ++mission) {
        ASSERT_EQ(LoadMissionRecord(SAMPLE_MISSION_SERIES, mission), 0) << mission;
        char why[160] = "";
        EXPECT_EQ(ValidateLoadedMission(why, sizeof why), 0) << why;
        EXPECT_STREQ(szSystemName, "Zhorani Border");
    }
    EXPECT_STREQ(szSectorName, "Vaziro Reach");
    EXPECT_EQ(LoadMissionRecord(SAMPLE_MISSION_SERIES, 2), 1); // absent
}

// Every mission of the sample campaign's three series loads, passes the check and starts from
// the carrier's nav point with the player in a fighter.
TEST_F(MissionWriterRoundTrip, SampleCampaignMissionsLoad) {
    PutMissions(sample_mission_file());
    struct Case {
        int series;
        const char* sector;
        const char* system;
    };
    const Case cases[] = {
        {1, "Dezorv Sector", "Zhorani Border"}, {1, "Vaziro Reach", "Zhorani Border"},
        {2, "Ravezi Lanes", "Deep Reach"},      {2, "Dovari Drift", "Deep Reach"},
        {3, "Gunnery Range", "Ozira Expanse"},  {3, "Ozira Rim", "Ozira Expanse"}};
    for (int i = 0; i < 6; ++i) {
        const Case& c = cases[i];
        const int mission = i % 2;
        ASSERT_EQ(LoadMissionRecord(c.series, mission), 0) << c.series << "/" << mission;
        char why[160] = "";
        EXPECT_EQ(ValidateLoadedMission(why, sizeof why), 0) << why;
        EXPECT_STREQ(szSystemName, c.system);
        EXPECT_STREQ(szSectorName, c.sector);
        EXPECT_EQ(aMissionShip[asMissionHeader[HEADER_PLAYER_SHIP]].type, 0);
    }
    EXPECT_EQ(LoadMissionRecord(3, 2), 1); // absent
}

// The simulator's four stages load and pass the check; the arena (type 2) holds the first wave
// and each later wave w is the next record, of type w, of the stage's own enemy type.
TEST_F(MissionWriterRoundTrip, SimulatorStagesLoadWithTheirWaves) {
    PutMissions(sample_mission_file());
    for (int stage = 0; stage < SAMPLE_SIMULATOR_STAGES; ++stage) {
        ASSERT_EQ(LoadMissionRecord(SAMPLE_SIMULATOR_SERIES, stage), 0) << stage;
        char why[160] = "";
        EXPECT_EQ(ValidateLoadedMission(why, sizeof why), 0) << why;
        EXPECT_STREQ(szSystemName, "Simulator");
        EXPECT_EQ(asMissionHeader[HEADER_START_NAV], 0);
        const int waves = sample_simulator_waves(stage);
        for (int w = 1; w <= waves + 1; ++w) {
            const MissionNavPoint& record = aMissionNavPoint[w - 1];
            if (w > waves) {
                EXPECT_NE(record.type, w) << "stage " << stage << ": the run of waves ends";
                continue;
            }
            EXPECT_EQ(record.type, w == 1 ? 2 : w) << stage << "/" << w;
            int ships = 0;
            for (int16_t ship : record.ships) {
                if (ship == -1) continue;
                ++ships;
                EXPECT_EQ(aMissionShip[ship].type, SAMPLE_SIMULATOR_FIRST_ENEMY + stage);
                EXPECT_EQ(aMissionShip[ship].side, 1);
            }
            EXPECT_EQ(ships, w) << stage << "/" << w;
        }
    }
}

// The nav patrol loads with a point of every kind the nav computer tells apart, and its
// wingman's speech row comes back with its macros and the longest line whole.
TEST_F(MissionWriterRoundTrip, NavPatrolHoldsEveryKindOfNavPoint) {
    PutMissions(sample_mission_file());
    ASSERT_EQ(LoadMissionRecord(SAMPLE_PATROL_SERIES, 0), 0);
    char why[160] = "";
    EXPECT_EQ(ValidateLoadedMission(why, sizeof why), 0) << why;
    BuildNavPoints();
    ASSERT_EQ(cNavPointCount, 4);
    EXPECT_EQ(aNavPoint[0].kind, 0);
    EXPECT_STREQ(GetNavPointName(0), "UNKNOWN");
    EXPECT_EQ(IsNavPointSkipped(1), 1) << "the decoy";
    EXPECT_EQ(IsShipNavPoint(2), 1);
    EXPECT_STREQ(GetNavPointName(2), "Didade");
    EXPECT_EQ(cCurrentNavPoint, 0);

    Bytes speech;
    std::string error;
    ASSERT_TRUE(pilot_speech_file(sample_pilot_speech(), &speech, &error, true)) << error;
    PutPlain(13, "PILOTS.DAT", speech);
    List(11, "NOFACES.PAK");
    LoadPilotSpeech(SAMPLE_PATROL_WINGMAN_FACE);
    const char* const* row = apPilotSpeech[SAMPLE_PATROL_WINGMAN_FACE];
    ASSERT_NE(row[0], nullptr);
    EXPECT_STREQ(row[0], "Copy, $R $N. On your wing, $C.");
    ASSERT_NE(row[10], nullptr);
    EXPECT_EQ(std::string(row[10]), sample_longest_speech_line());
    EXPECT_EQ(std::strlen(row[10]), 80u);
    ReleasePilotSpeech(SAMPLE_PATROL_WINGMAN_FACE);
}

} // namespace
