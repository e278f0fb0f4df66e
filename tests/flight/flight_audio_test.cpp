// The flight's music and placed sounds over the flight's own state: the cruise track by the
// player's goal, the battle track by the player's plight, when the choice is made, the stings of
// kills and losses (with their draw from the simulation's generator), and the asteroid and
// fly-by sounds.
#include "flight/flight_audio.h"

#include "flight/ai_maneuver.h"
#include "flight/ai_orders.h"
#include "flight/ai_ship_state.h"
#include "flight/mission.h"
#include "flight/objects.h"
#include "flight/random.h"
#include "flight/ship_class.h"
#include "flight/simulator.h"
#include "tests/audio/music_front_fixture.h"
#include "tests/support/game_state_fixture.h"

#include <string>
#include <vector>

namespace {

using Calls = std::vector<std::string>;

constexpr int32_t U(int32_t units) {
    return units * 256;
}

class FlightAudio : public MusicFrontTest {
  protected:
    void SetUp() override {
        ResetGameState();
        MusicFrontTest::SetUp();
        FreshFlight();
    }
    void TearDown() override {
        MusicFrontTest::TearDown();
        ResetSimRandomForTest();
        ResetGameState();
    }
    // The flight's and the music's state as at the start of a test, for each case of a table.
    static void FreshFlight() {
        const int32_t library = nWin95SoundLibrary;
        ResetGameState();
        ResetMusicTriggerState();
        nWin95SoundLibrary = library;
        place = FakePlacement{};
        calls.clear();
        ClearAllObjectSlots();
        for (int16_t& x : asObjectScreenX)
            x = -32767;
        for (int8_t& target : acShipTarget)
            target = -1;
        nWingmanSlot = -1;
        // The player: a live fighter at the origin looking along +z, undamaged.
        Ship(0, SIDE_FRIENDLY, {0, 0, 0});
        for (int f = 0; f < 4; ++f)
            aasShipArmor[0][f] = aShipClass[aeObjectType[0]].armor[f];
        acShipHullHits[0] = 0;
        asObjectDamage[0] = 0;
        StartSimRandom(1);
    }
    // A live ship at the slot, looking along +z.
    static void Ship(int slot, int side, FixedVector at) {
        aeObjectClass[slot] = CLASS_FIGHTER;
        aeSpecialManeuver[slot] = -1;
        aeShipSide[slot] = side;
        aShipPosition[slot] = at;
        aShipForwardVector[slot] = {0, 0, 256};
        aShipRightVector[slot] = {256, 0, 0};
        aShipUpVector[slot] = {0, 256, 0};
    }
};

TEST_F(FlightAudio, CruiseTrackByGoalAndOnTheWayHome) {
    const int cruise[] = {15, 18, 17, 16, 15, 15, 15, 15, 15, 16, 15};
    for (int goal = 0; goal <= 10; ++goal) {
        aeShipGoal[0] = goal;
        EXPECT_EQ(GetCruiseTrack(), cruise[goal]) << goal;
    }
    // On the way home, by whether the goal was met: a patrol always is; an attack once its
    // ship is gone.
    cCurrentNavPoint = 2;
    aNavPoint[2].kind = 1;
    asShipGoalShip[0] = 7;
    struct Home {
        int goal;
        uint8_t goal_ship_state;
        int track;
    };
    for (Home h : {Home{GOAL_PATROL, 0, 13}, Home{GOAL_ATTACK, 0, 12}, Home{GOAL_ATTACK, 3, 14}}) {
        aeShipGoal[0] = h.goal;
        aMissionShip[7].state = h.goal_ship_state;
        EXPECT_EQ(GetCruiseTrack(), h.track) << h.goal << " " << int(h.goal_ship_state);
    }
    aNavPoint[2].kind = 0; // a nav point that is not the way home: the attack's cruise
    EXPECT_EQ(GetCruiseTrack(), 17);
}

TEST_F(FlightAudio, BattleTrackByThePlayersPlight) {
    struct Plight {
        bool missile, tailed, tailing;
        int16_t damage; // asObjectDamage of the player: 5 points each
        int track;
    };
    const Plight plights[] = {
        {true, true, true, 14, 3},    {false, true, true, 14, 1},  {false, false, true, 14, 2},
        {false, false, false, 14, 4}, {false, false, false, 8, 4}, {false, false, false, 7, 5},
        {false, false, false, 1, 5},  {false, false, false, 0, 0},
    };
    for (const Plight& p : plights) {
        FreshFlight();
        nFlightMusicControl = 1;
        nBattleMusic = 1;
        Ship(6, SIDE_ENEMY, {U(3000), 0, 0}); // an enemy near: the battle goes on
        if (p.missile) {
            aeObjectClass[5] = CLASS_MISSILE;
            acShipTarget[5] = 0;
        }
        if (p.tailed) { // behind the player, nose on it
            Ship(2, SIDE_ENEMY, {0, 0, -U(1000)});
            acShipTarget[2] = 0;
        }
        if (p.tailing) { // the player's target ahead, its tail to the player
            Ship(3, SIDE_ENEMY, {0, 0, U(1000)});
            acShipTarget[0] = 3;
        }
        asObjectDamage[0] = p.damage;
        UpdateFlightAudio();
        EXPECT_EQ(nMusicTrack, p.track) << p.missile << p.tailed << p.tailing << p.damage;
        EXPECT_EQ(nBattleMusic, 1);
    }
}

TEST_F(FlightAudio, ChoiceEverySixteenFramesOrWhenDoneAndBetweenCruiseAndBattle) {
    nFlightMusicControl = 1;
    nFlightMusicFirstChoice = 1;
    sMusicDone = 0;
    nSpaceFrame = 5;
    aeShipGoal[0] = GOAL_ESCORT;
    UpdateFlightAudio(); // the flight's first step chooses at once
    EXPECT_EQ(nMusicTrack, 18);
    EXPECT_EQ(nFlightMusicFirstChoice, 0);

    Ship(6, SIDE_ENEMY, {U(3000), 0, 0});
    aeShipObjective[6] = 4; // an enemy attacking
    nSpaceFrame = 6;
    UpdateFlightAudio(); // not now
    EXPECT_EQ(nBattleMusic, 0);
    nSpaceFrame = 16;
    UpdateFlightAudio(); // the cruise track once more, and battle from now on
    EXPECT_EQ(nMusicTrack, 18);
    EXPECT_EQ(nBattleMusic, 1);
    nSpaceFrame = 17;
    sMusicDone = 1;
    UpdateFlightAudio();
    EXPECT_EQ(nMusicTrack, 0);
    aShipPosition[6] = {U(20000), 0, 0}; // no enemy near any more
    nSpaceFrame = 32;
    sMusicDone = 0;
    UpdateFlightAudio(); // the battle track, and cruise next time
    EXPECT_EQ(nBattleMusic, 0);
}

// The choice the schedule makes is part of the step: its questions (who sits on whose tail)
// leave their measures for the AI, as recorded flights fly with them. A choice made only because
// the music ended comes from the audio's timing: it leaves the AI's measures and the battle
// state as they were.
TEST_F(FlightAudio, AChoiceBecauseTheMusicEndedLeavesTheFlightAsItWas) {
    struct Case {
        int16_t frame, music_done;
        int32_t battle;   // before the choice
        int track;        // tailed in battle, the patrol's cruise out of it
        bool measured;    // the measures are the questions' own
        int32_t battle_after;
    };
    const Case cases[] = {
        {32, 0, 1, 1, true, 1},
        {33, 1, 1, 1, false, 1},
        {32, 0, 0, 15, false, 1}, // the attacking enemy starts the battle music
        {33, 1, 0, 15, false, 0},
    };
    for (const Case& c : cases) {
        FreshFlight();
        nFlightMusicControl = 1;
        nBattleMusic = c.battle;
        Ship(2, SIDE_ENEMY, {0, 0, -U(1000)}); // on the player's tail, nose on it, attacking
        acShipTarget[2] = 0;
        aeShipObjective[2] = 4;
        nSpaceFrame = c.frame;
        sMusicDone = c.music_done;
        const EngagementMeasures before = {{1, 2, 3}, {4, 5, 6}, 7, 8, 9, 5};
        RestoreEngagementMeasures(before);
        UpdateFlightAudio();
        SCOPED_TRACE(testing::Message() << "frame " << c.frame << ", battle " << c.battle);
        EXPECT_EQ(nMusicTrack, c.track);
        const EngagementMeasures after = SaveEngagementMeasures();
        const bool kept = after.gap == before.gap && after.facing == before.facing &&
                          after.target_facing == before.target_facing &&
                          after.threat_slot == before.threat_slot &&
                          after.delta.x == before.delta.x && after.direction.z == before.direction.z;
        EXPECT_EQ(kept, !c.measured);
        if (c.measured) {
            EXPECT_EQ(after.threat_slot, 2);
        }
        EXPECT_EQ(nBattleMusic, c.battle_after);
    }
}

TEST_F(FlightAudio, SimulatorPlaysItsOwnTrackOnce) {
    nFlightMusicControl = 1;
    bSimulatorMode = 1;
    UpdateFlightAudio();
    EXPECT_EQ(nMusicTrack, 20);
    Take();
    nSpaceFrame = 16;
    UpdateFlightAudio();
    EXPECT_TRUE(Take().empty());
}

// A seed whose first RandomBetween (0, 3) is 0 (or is not).
uint32_t SeedDrawing(bool zero) {
    for (uint32_t seed = 1;; ++seed) {
        StartSimRandom(seed);
        if ((RandomBetween(0, 3) == 0) == zero) return seed;
    }
}

TEST_F(FlightAudio, KillStings) {
    struct Sting {
        const char* name;
        int side;
        bool quiet;
        int8_t pilot; // -1: no named pilot
        bool draw_zero, enemy_left;
        int goal;
        bool goal_ship, wingman;
        int track;  // -1: no sting
        bool draws; // from the simulation's generator
    };
    const Sting stings[] = {
        {"last enemy: all clear", 1, false, -1, false, false, 0, false, false, 10, false},
        {"last enemy, quiet: all clear too", 1, true, -1, false, false, 0, false, false, 10, false},
        {"enemy, quiet", 1, true, -1, false, true, 0, false, false, -1, false},
        {"enemy without a named pilot, lucky draw: ace", 1, false, -1, false, true, 0, false, false,
         6, true},
        {"enemy without a named pilot, draw 0: kill", 1, false, -1, true, true, 0, false, false, 9,
         true},
        {"enemy with a pilot: kill, no draw", 1, false, 3, false, true, 0, false, false, 9, false},
        {"wingman", 0, false, 3, false, true, 0, false, true, 8, false},
        {"neutral", 2, false, 3, false, true, 0, false, false, -1, false},
        {"friend", 0, false, 3, false, true, 2, true, false, 7, false},
        {"escorted ship, goal 1", 0, false, 3, false, true, 1, true, false, 11, false},
        {"escorted ship, goal 3", 0, false, 3, false, true, 3, true, false, 11, false},
        {"another friend, goal 1", 0, false, 3, false, true, 1, false, false, 7, false},
    };
    const int slot = 4;
    for (const Sting& s : stings) {
        FreshFlight();
        nFlightMusicControl = 1;
        // The victim is out of the fight; another enemy may be left near the player.
        aeShipSide[slot] = s.side;
        acShipPilot[slot] = s.pilot;
        if (s.enemy_left) Ship(6, SIDE_ENEMY, {U(3000), 0, 0});
        aeShipGoal[0] = s.goal;
        asShipGoalShip[0] = 6;
        asShipMissionShip[slot] = s.goal_ship ? 6 : 2;
        nWingmanSlot = s.wingman ? slot : 1;
        const uint32_t seed = SeedDrawing(s.draw_zero);
        StartSimRandom(seed);
        PlayKillSting(s.quiet, slot);
        EXPECT_EQ(nMusicTrack, s.track) << s.name;
        EXPECT_EQ(GetSimRandomState() != seed, s.draws) << s.name;
    }
    // Nothing in the simulator or without the flight's music.
    for (int simulator : {0, 1}) {
        FreshFlight();
        nFlightMusicControl = simulator;
        bSimulatorMode = uint8_t(simulator);
        aeShipSide[slot] = SIDE_FRIENDLY;
        PlayKillSting(0, slot);
        EXPECT_EQ(nMusicTrack, -1) << simulator;
    }
}

TEST_F(FlightAudio, AsteroidLeavingTheViewCloseByPlaysOnce) {
    const int near_rock = 20, far_rock = 21;
    aeObjectClass[near_rock] = aeObjectClass[far_rock] = CLASS_ASTEROID;
    anObjectLastDistance[near_rock] = 49;
    anObjectLastDistance[far_rock] = 50;
    place.distance[near_rock] = place.distance[far_rock] = 4000;
    UpdateFlightAudio();
    UpdateFlightAudio();
    EXPECT_EQ(Take(), (Calls{"wave sfx05.wav 0 32000 64"}));
    EXPECT_EQ(anSlotSoundPlaying[near_rock], 1);
    bSoundEffectsOn = 0;
    anSlotSoundPlaying[near_rock] = 0;
    UpdateFlightAudio();
    EXPECT_TRUE(Take().empty());
}

TEST_F(FlightAudio, FlyByPicksTheFirstPassingShipAndSoundsAtMostOnceInSevenSteps) {
    // The camera at the origin; ships ahead that pass it within 20 steps, one of them too far.
    aShipPosition[CAMERA_SLOT] = {0, 0, 0};
    for (int slot : {3, 7, 9}) {
        Ship(slot, SIDE_ENEMY, {0, 0, U(200)});
        aShipVelocity[slot] = {0, 0, -U(20)};
        asObjectScreenX[slot] = 100;
        anObjectDistance[slot] = 1369;
        place.distance[slot] = 3000;
    }
    aeObjectClass[7] = CLASS_CAPITAL;
    anObjectDistance[9] = 1370;
    int sounds = 0;
    for (int step = 1; step <= 14; ++step) {
        nSpaceFrame = int16_t(step);
        UpdateFlightAudio();
        for (const std::string& call : Take()) {
            EXPECT_EQ(call, "wave sfx01.wav 0 32000 64") << step;
            ++sounds;
        }
        EXPECT_EQ(nFlyBySlot, 3) << step;
    }
    EXPECT_EQ(sounds, 2); // steps 1 and 8
    // Once the first ship no longer passes, the next one above it is taken.
    aShipVelocity[3] = {};
    nSpaceFrame = 15;
    UpdateFlightAudio();
    EXPECT_EQ(nFlyBySlot, 7);
    EXPECT_EQ(Take(), (Calls{"wave sfx01.wav 0 32000 64"}));
}

} // namespace
