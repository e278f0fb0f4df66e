// A data folder holding a mission file (and whatever else a test adds) under a file table, in
// which the mission loader runs as in the game.
#pragma once

#include "campaign/game_main.h"
#include "campaign/pilot_roster.h"
#include "engine/file_table.h"
#include "engine/memory.h"
#include "engine/packet.h"
#include "engine/viewport.h"
#include "flight/mission.h"
#include "flight/objects.h"
#include "flight/random.h"
#include "flight/ship_class.h"
#include "flight/simulator.h"
#include "flight/space_scene.h"
#include "tests/support/game_state_fixture.h"
#include "tests/support/test_support.h"
#include "tools/writers/install_writer.h"
#include "tools/writers/mission_writer.h"
#include "tools/writers/packet_writer.h"
#include "tools/writers/sample_boot.h"
#include "tools/writers/sample_flight_art.h"
#include "tools/writers/sample_missions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

// The game state a mission start expects, as the game's initialisation leaves it.
inline void PrepareMissionStart() {
    nCampaignModule = 0;
    nStartNavPoint = -1;
    bExpandedMemory = 1;
    nMemoryMode = 2;
    std::fill(std::begin(anPilotDeath), std::end(anPilotDeath), 0);
    ClearAllObjectSlots();
}

// Frees what started missions hold (scene, cockpit, speech, scenes, ship art) and forgets the
// file table.
inline void ReleaseStartedMissions() {
    FreeCockpit(); // a started mission opened the scene and loaded the cockpit
    CloseSpaceScene();
    ReleaseAllPilotSpeech();
    FreeMissionScenes();
    for (int s = 0; s < SHIP_ART_SLOTS; ++s) {
        FreeShipArt(s);
        aShipArtSlot[s].type = -1;
    }
    ClearAllObjectSlots();
    ResetSimRandomForTest();
    pFileTable = nullptr;
}

class MissionFolder : public GameStateTest {
  protected:
    void SetUp() override {
        GameStateTest::SetUp();
        cd_ = std::make_unique<ScopedChdir>(dir_.path());
        pFileTable = nullptr;
        bInstalledToDisk = 1; // every disk present: an unlisted art file is simply missing
        nCampaignModule = 0;
        bSimulatorMode = 0;
        nArcadeState = 0;
        ClearAllObjectSlots();
        ResetSimRandomForTest();
        StartSimRandom(1);
        ASSERT_TRUE(WriteFile(dir_ / disk_marker_name(1), "DISK.001"));
    }
    void TearDown() override {
        ReleaseStartedMissions();
        cd_.reset();
        GameStateTest::TearDown();
    }

    // A container at a game file index.
    void PutContainer(int file, const std::string& name, const PacketWriter& packet) {
        Bytes bytes;
        ASSERT_TRUE(packet_build(packet, &bytes));
        ASSERT_TRUE(WriteFile(dir_ / name, std::string(bytes.begin(), bytes.end())));
        List(file, name);
    }
    void PutMissions(const MissionFile& file, bool stored = false, int index = 15) {
        PacketWriter packet;
        std::string error;
        ASSERT_TRUE(mission_file_packets(file, &packet, &error, stored)) << error;
        PutContainer(index, "MODULE.000", packet);
    }
    void PutPlain(int file, const std::string& name, const Bytes& bytes) {
        ASSERT_TRUE(WriteFile(dir_ / name, std::string(bytes.begin(), bytes.end())));
        List(file, name);
    }
    // A mission start's state beside its file: the flight's scene art, no pilot dead, every ace
    // alive, the start nav point the mission's own, expanded memory.
    void PrepareStartState() {
        PutFlightSceneArt();
        std::fill(std::begin(anPilotDeath), std::end(anPilotDeath), 0);
        std::fill(std::begin(acEnemyAceStatus), std::end(acEnemyAceStatus), uint8_t(1));
        nStartNavPoint = -1;
        bExpandedMemory = 1;
        nMemoryMode = 2;
    }
    // The sample's art that the space scene and the cockpit load at mission start: fonts, the
    // space and flight art, the sprites and backdrops, the cockpits. Composed once per run.
    void PutFlightSceneArt() {
        display_mode = DISPLAY_MODE_MCGA; // the cockpit's hand viewports are buffers
        static const SampleData* art = [] {
            auto* set = new SampleData();
            std::string error;
            bool ok = sample_add_fonts(*set, &error) && sample_add_flight_art(*set, &error) &&
                      sample_add_flight_scene(*set, &error);
            EXPECT_TRUE(ok) << error;
            return set;
        }();
        for (const InstallRecord& record : art->install) {
            const Bytes& bytes = art->files.at(std::string(SAMPLE_DATA_FOLDER) + "/" + record.name);
            ASSERT_TRUE(WriteFile(dir_ / record.name, std::string(bytes.begin(), bytes.end())));
            List(record.slot - 1, record.name);
        }
        Bytes speech; // the pilots' radio texts, which the cockpit loads
        ASSERT_TRUE(pilot_speech_file(sample_pilot_speech(), &speech, nullptr, true));
        PutPlain(SAMPLE_SPEECH_FILE, SAMPLE_SPEECH_NAME, speech);
    }
    // Lists a file in INSTALL.DAT's table (also one that does not exist).
    void List(int file, const std::string& name) {
        records_.push_back(install_record_for_file(file, name));
        Bytes install;
        ASSERT_TRUE(install_dat_bytes(records_, &install));
        pFileTable = BuildFileTable(install.data(), install.size(), table_);
        ASSERT_NE(pFileTable, nullptr);
    }

    TempDir dir_;
    std::unique_ptr<ScopedChdir> cd_;
    std::vector<InstallRecord> records_;
    FileTableEntry table_[FILE_TABLE_RECORDS];
};

// A small valid mission: the player (ship 0, a Vuzeda) and a wingman at nav 0 beside the
// carrier, three enemy fighters in formation and a Zuriraz at nav 1, two objectives.
inline MissionFileMission SmallMission() {
    MissionFileMission m;
    m.header.fill(-1);
    m.header[0] = 0;
    m.header[1] = 1;
    m.header[2] = 0;
    m.header[3] = 2;
    m.header[11] = 0;
    m.sector = "Test Sector";
    m.nav[0].name = "Carrier";
    m.nav[0].type = 1;
    m.nav[0].ships = {1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    m.nav[0].art_types = {8, -1};
    m.nav[1].name = "Nav 1";
    m.nav[1].type = 1;
    m.nav[1].z = 20000 * 256;
    m.nav[1].ships = {3, 4, 5, 6, -1, -1, -1, -1, -1, -1};
    m.nav[1].art_types = {9, 14};
    m.objectives[0] = {0, 1, "Patrol Nav 1"};
    m.objectives[1] = {2, 6, "Destroy the Zuriraz"};

    MissionFileShip& player = m.ships[0];
    player.type = 0;
    player.side = 0;
    player.z = 3000 * 256;
    player.pilot = 13;
    player.speed = 30;
    player.formation = 0;
    MissionFileShip& carrier = m.ships[1];
    carrier.type = 8;
    carrier.side = 0;
    MissionFileShip& wing = m.ships[2];
    wing = player;
    wing.pilot = 5;
    wing.goal = 4;
    wing.leader = 0;
    wing.spot = 1;
    for (int i = 3; i <= 5; ++i) {
        MissionFileShip& raider = m.ships[size_t(i)];
        raider.type = 9;
        raider.side = 1;
        raider.goal = 2;
        raider.goal_ship = 0;
        raider.nav = 1;
        raider.z = 2000 * 256;
        raider.yaw = 180;
        raider.pilot = 1;
        raider.speed = 25;
        raider.formation = 2;
        raider.spot = uint8_t(i - 3);
        raider.leader = i == 3 ? -1 : 3;
    }
    MissionFileShip& zuriraz = m.ships[6];
    zuriraz.type = 14;
    zuriraz.side = 1;
    zuriraz.nav = 1;
    zuriraz.goal_ship = 1;
    zuriraz.x = 3000 * 256;
    zuriraz.pilot = 0;
    zuriraz.speed = 10;
    return m;
}

// The mission at series 1, mission 0 (slot 4) of an otherwise absent file.
inline MissionFile FileWith(const MissionFileMission& mission, int slot = 4) {
    MissionFile file;
    file.missions[size_t(slot)] = mission;
    file.systems[size_t(slot / 4)] = "Test System";
    return file;
}
