// The music front end: the track table steering the three stream files, the sound modes that
// play no music, the skipped repeats, the mission stream's intensity and triggers, and the
// flight's choice of cruise, battle and sting music.
#include "tests/audio/music_front_fixture.h"

#include "tests/support/test_support.h"

#include <string>
#include <vector>

namespace {

using Calls = std::vector<std::string>;

struct TrackRow {
    int track;
    const char* file; // null: the track closes the stream file
    int packet;       // the branch character of the track outside the mission stream
};

// Every track's stream file and packet.
const TrackRow kTracks[] = {
    {0, "mission.str", 5},   {1, "mission.str", 7},    {2, "mission.str", 7},
    {3, "mission.str", 8},   {4, "mission.str", 9},    {5, "mission.str", 6},
    {6, "mission.str", 15},  {7, "mission.str", 13},   {8, "mission.str", 16},
    {9, "mission.str", 14},  {10, "mission.str", 17},  {11, "mission.str", 18},
    {12, "mission.str", 10}, {13, "mission.str", 12},  {14, "mission.str", 11},
    {15, "mission.str", 4},  {16, "mission.str", 3},   {17, "mission.str", 1},
    {18, "mission.str", 2},  {19, nullptr, -1},        {20, "preflite.str", 1},
    {21, "preflite.str", 4}, {22, "preflite.str", 3},  {23, "preflite.str", -1},
    {24, "preflite.str", 5}, {25, "preflite.str", 6},  {26, "preflite.str", 7},
    {27, "mission.str", -1}, {28, "posflite.str", -1}, {29, "posflite.str", 0},
    {30, "preflite.str", 0}, {31, "mission.str", 19},  {32, "mission.str", 20},
    {33, "posflite.str", 2}, {34, "posflite.str", 1},  {35, "preflite.str", 2},
    {36, "posflite.str", 3}, {37, "posflite.str", 4},  {38, "posflite.str", 5},
    {39, "posflite.str", 7}, {40, "posflite.str", 6},
};
const int kIntensityTracks[] = {0, 1, 2, 3, 4, 5, 12, 13, 14, 15, 16, 17, 18};

bool IsIntensity(int track) {
    for (int t : kIntensityTracks)
        if (t == track) return true;
    return false;
}

// A track of the same file that is not the one under test, to open and start the file first.
int PrimerFor(const char* file, int track) {
    for (const TrackRow& row : kTracks)
        if (row.file && std::string(row.file) == file && row.track != track && row.track != 25 &&
            row.track < 38)
            return row.track;
    return -1;
}

using MusicTriggers = MusicFrontTest;

TEST_F(MusicTriggers, EveryTrackOpensItsFileAndSteersItByKind) {
    for (const TrackRow& row : kTracks) {
        if (!row.file) continue;
        const bool mission = std::string(row.file) == "mission.str";
        for (int kind : {QUEUE_START, QUEUE_BREAK, QUEUE_SWITCH, QUEUE_INTERRUPT}) {
            SCOPED_TRACE("track " + std::to_string(row.track) + " kind " + std::to_string(kind));
            ResetMusicTriggerState();
            playing = 0;
            // From nothing open: the file opens and the first request starts it.
            Take();
            EXPECT_EQ(QueueMusic(row.track, kind), 1);
            Calls first = Take();
            ASSERT_GE(first.size(), 2u);
            EXPECT_EQ(first[0], "song " + std::to_string(row.track));
            const size_t open_at = mission ? 2 : 1;
            if (mission) {
                EXPECT_EQ(first[1], "trigger 255"); // a stale trigger is cleared first
            }
            ASSERT_GT(first.size(), open_at);
            EXPECT_EQ(first[open_at], std::string("open streams/") + row.file);
            EXPECT_EQ(first.back(), "play");
            EXPECT_EQ(nMusicTrack, row.track);

            // With the file open and playing, a request of the track steers it without a
            // restart.
            ResetMusicTriggerState();
            QueueMusic(PrimerFor(row.file, row.track), QUEUE_BREAK);
            ASSERT_EQ(playing, 1);
            Take();
            EXPECT_EQ(QueueMusic(row.track, kind), 1);
            Calls expected = {"song " + std::to_string(row.track)};
            if (mission) {
                expected.push_back((IsIntensity(row.track) ? "intensity " : "trigger ") +
                                   std::to_string(row.track));
            } else if (row.packet >= 0) {
                const bool at_once = kind == QUEUE_BREAK || kind == QUEUE_INTERRUPT;
                expected.push_back((at_once ? "jump " : "trigger ") + std::to_string(row.packet));
            }
            EXPECT_EQ(Take(), expected);
        }
    }
}

TEST_F(MusicTriggers, SoundModesWithoutMusicAnswerOneAndDoNothing) {
    struct Mode {
        int mode;
        bool music;
    };
    for (Mode m : {Mode{0, false}, Mode{1, true}, Mode{2, true}, Mode{3, false}, Mode{4, true}}) {
        ResetMusicTriggerState();
        Take();
        nSoundMode = int16_t(m.mode);
        EXPECT_EQ(RequestMusic(30, QUEUE_SWITCH, 0), 1) << m.mode;
        EXPECT_EQ(!Take().empty(), m.music) << m.mode;
        EXPECT_EQ(nMusicTrack, m.music ? 30 : -1) << m.mode;
        sMusicDone = 1;
        EXPECT_EQ(IsMusicDone(), m.music ? 1 : 0) << m.mode;
        RequestMusicStop();
        EXPECT_EQ(!Take().empty(), m.music) << m.mode;
    }
}

TEST_F(MusicTriggers, RepeatsOfTheBriefingAndMedalTracksAreSkippedOthersReplay) {
    EXPECT_EQ(QueueMusic(25, QUEUE_SWITCH), 1);
    Take();
    EXPECT_EQ(QueueMusic(25, QUEUE_SWITCH), 0);
    EXPECT_TRUE(Take().empty());

    QueueMusic(10, QUEUE_START);
    Take();
    EXPECT_EQ(QueueMusic(10, QUEUE_START), 1);
    EXPECT_EQ(Take(), (Calls{"song 10", "trigger 10"}));
    EXPECT_EQ(QueueMusic(10, QUEUE_START), 1);
    EXPECT_EQ(Take(), (Calls{"song 10", "trigger 10"}));
}

TEST_F(MusicTriggers, MissionStreamIntensityStartsAStoppedStreamAndTriggersPassTheTrack) {
    QueueMusic(9, QUEUE_BREAK); // opens mission.str and starts it
    StopMusic(0);
    Take();
    EXPECT_EQ(QueueMusic(4, QUEUE_BREAK), 1);
    EXPECT_EQ(Take(), (Calls{"song 4", "intensity 4", "play"}));
    EXPECT_EQ(QueueMusic(9, QUEUE_BREAK), 1);
    EXPECT_EQ(Take(), (Calls{"song 9", "trigger 9"}));
}

TEST_F(MusicTriggers, TheFmIntroAndTracksPastTheTableCloseTheFile) {
    QueueMusic(20, QUEUE_BREAK);
    Take();
    QueueMusic(19, QUEUE_BREAK);
    EXPECT_EQ(Take(), (Calls{"song 19", "close"}));
    EXPECT_EQ(nStreamMusicKind, STREAM_NONE);
    QueueMusic(21, QUEUE_START);
    Calls reopened = Take();
    ASSERT_GE(reopened.size(), 2u);
    EXPECT_EQ(reopened[1], "open streams/preflite.str");
    QueueMusic(41, QUEUE_START);
    EXPECT_EQ(Take(), (Calls{"song 41", "close"}));
    QueueMusic(41, QUEUE_START); // nothing open: nothing to close
    EXPECT_EQ(Take(), (Calls{"song 41"}));
}

TEST_F(MusicTriggers, StopAndTheNoTrackRequest) {
    QueueMusic(30, QUEUE_BREAK);
    Take();
    EXPECT_EQ(QueueMusic(-1, QUEUE_BREAK), 0);
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(QueueMusic(30, QUEUE_STOP), 0);
    EXPECT_EQ(Take(), (Calls{"song_stop", "stop"}));
    EXPECT_EQ(nMusicTrack, -1);
    StopStreamMusic(); // already stopped
    EXPECT_TRUE(Take().empty());
}

TEST_F(MusicTriggers, WithoutTheSoundLibraryOnlyTheSongsHear) {
    nWin95SoundLibrary = 0;
    EXPECT_EQ(QueueMusic(30, QUEUE_BREAK), 1);
    EXPECT_EQ(Take(), (Calls{"song 30"}));
    StartStreamMusic(nullptr);
    SetMusicVolume(500);
    playing = 1;
    sMusicDone = 1;
    PollStreamMusic();
    EXPECT_EQ(sMusicDone, 1);
    EXPECT_EQ(GetMusicVolume(), 0);
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(bStreamerStarted, 0);
}

TEST_F(MusicTriggers, StreamerStartVolumePollAndShutdown) {
    StartStreamMusic(nullptr);
    EXPECT_EQ(Take(), (Calls{"option 3 1", "option 0 0", "init", "intensity 25"}));
    EXPECT_EQ(bStreamerStarted, 1);
    SetMusicVolume(61000);
    EXPECT_EQ(Take(), (Calls{"volume 61000"}));
    EXPECT_EQ(GetMusicVolume(), 1234);
    EXPECT_EQ(GetStreamMusicTrigger(), 7);
    playing = 1;
    PollStreamMusic();
    EXPECT_EQ(sMusicDone, 0);
    playing = 0;
    PollStreamMusic();
    EXPECT_EQ(sMusicDone, 1);
    DestroyStreamMusic();
    DestroyStreamMusic(); // the teardown may come twice
    EXPECT_EQ(Take(), (Calls{"destroy"}));
    EXPECT_EQ(bStreamerStarted, 0);
}

TEST_F(MusicTriggers, WaitsEndWhenTheMusicHasEndedAndStopIt) {
    QueueMusic(30, QUEUE_BREAK);
    playing = 0; // the stream has played out
    sMusicDone = 0;
    Take();
    WaitMusicBreakpoint(nullptr, nullptr);
    EXPECT_EQ(sMusicDone, 1);
    EXPECT_EQ(Take(), (Calls{"song_stop", "stop"}));
    EXPECT_EQ(nMusicTrack, -1);

    MusicOff(); // with the music off the key wait only stops it
    EXPECT_EQ(nMusicOn, 0);
    Take();
    WaitMusicKey();
    EXPECT_EQ(Take(), (Calls{"song_stop"}));
    MusicOn();
    EXPECT_EQ(nMusicOn, 1);
}

// A missing streams folder is a failure: the program ends with status 1 and says why.
TEST(MusicTriggersDeath, MissingStreamsFolderEndsWithStatusOne) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempDir dir;
    EXPECT_EXIT(
        {
            ScopedChdir here(dir.path());
            music_set_back_ends(nullptr);
            nWin95SoundLibrary = 1;
            nSoundMode = 4;
            RequestMusic(30, QUEUE_BREAK, 0);
        },
        testing::ExitedWithCode(1), "Unable to locate streamed music.");
}

// ---- The flight's music ----

using FlightMusic = MusicFrontTest;

TEST_F(FlightMusic, CruiseTrackByGoalAndOnTheWayHome) {
    const int cruise[] = {15, 18, 17, 16, 15, 15, 15, 15, 15, 16, 15};
    for (int goal = 0; goal <= 10; ++goal) {
        flight.goal = goal;
        EXPECT_EQ(GetCruiseTrack(), cruise[goal]) << goal;
    }
    flight.home = 1;
    struct Home {
        int goal, met, track;
    };
    for (Home h : {Home{0, 0, 12}, Home{3, 0, 12}, Home{0, 1, 13}, Home{3, 1, 14}}) {
        flight.goal = h.goal;
        flight.goal_met = h.met;
        EXPECT_EQ(GetCruiseTrack(), h.track) << h.goal << " " << h.met;
    }
}

TEST_F(FlightMusic, KillStings) {
    struct Sting {
        const char* name;
        int side, quiet, pilot, draw, enemies_left, goal, same_goal_ship, wingman;
        int track; // -1: no sting
        int draws; // from the simulation's generator
    };
    const Sting stings[] = {
        {"last enemy: all clear", 1, 0, 255, 1, 0, 0, 0, 0, 10, 0},
        {"last enemy, quiet: all clear too", 1, 1, 255, 1, 0, 0, 0, 0, 10, 0},
        {"enemy, quiet", 1, 1, 255, 1, 1, 0, 0, 0, -1, 0},
        {"enemy without a named pilot, lucky draw: ace", 1, 0, 255, 2, 1, 0, 0, 0, 6, 1},
        {"enemy without a named pilot, draw 0: kill", 1, 0, 255, 0, 1, 0, 0, 0, 9, 1},
        {"enemy with a pilot: kill, no draw", 1, 0, 3, 2, 1, 0, 0, 0, 9, 0},
        {"wingman", 0, 0, 3, 1, 1, 0, 0, 1, 8, 0},
        {"neutral", 2, 0, 3, 1, 1, 0, 0, 0, -1, 0},
        {"friend", 0, 0, 3, 1, 1, 2, 1, 0, 7, 0},
        {"escorted ship, goal 1", 0, 0, 3, 1, 1, 1, 1, 0, 11, 0},
        {"escorted ship, goal 3", 0, 0, 3, 1, 1, 3, 1, 0, 11, 0},
        {"another friend, goal 1", 0, 0, 3, 1, 1, 1, 0, 0, 7, 0},
    };
    const int slot = 4;
    for (const Sting& s : stings) {
        ResetMusicTriggerState();
        nFlightMusicControl = 1;
        flight.side[slot] = s.side;
        flight.pilot[slot] = s.pilot;
        flight.draw = s.draw;
        flight.draws = 0;
        flight.enemies_left = s.enemies_left;
        flight.goal = s.goal;
        flight.goal_ship = 6;
        flight.mission_ship[slot] = s.same_goal_ship ? 6 : 2;
        flight.wingman = s.wingman ? slot : 1;
        PlayKillSting(s.quiet, slot);
        EXPECT_EQ(nMusicTrack, s.track) << s.name;
        EXPECT_EQ(flight.draws, s.draws) << s.name;
    }
    // Nothing in the simulator or without the flight's music.
    for (int simulator : {0, 1}) {
        ResetMusicTriggerState();
        nFlightMusicControl = simulator;
        flight.simulator = simulator;
        flight.side[slot] = 0;
        PlayKillSting(0, slot);
        EXPECT_EQ(nMusicTrack, -1) << simulator;
    }
}

TEST_F(FlightMusic, BattleTrackByThePlayersPlight) {
    struct Plight {
        int missile, tailed, tailing, damage, track;
    };
    const Plight plights[] = {
        {1, 1, 1, 3, 3}, {0, 1, 1, 3, 1}, {0, 0, 1, 3, 2}, {0, 0, 0, 3, 4},
        {0, 0, 0, 2, 4}, {0, 0, 0, 1, 5}, {0, 0, 0, 0, 0},
    };
    for (const Plight& p : plights) {
        ResetMusicTriggerState();
        nFlightMusicControl = 1;
        nBattleMusic = 1;
        flight = FakeFlight{};
        flight.missile = p.missile;
        flight.tailed = p.tailed;
        flight.tailing = p.tailing;
        flight.damage = p.damage;
        UpdateFlightAudio();
        EXPECT_EQ(nMusicTrack, p.track) << p.missile << p.tailed << p.tailing << p.damage;
        EXPECT_EQ(nBattleMusic, 1);
    }
}

TEST_F(FlightMusic, ChoiceEverySixteenFramesOrWhenDoneAndBetweenCruiseAndBattle) {
    nFlightMusicControl = 1;
    nFlightMusicFirstChoice = 1;
    sMusicDone = 0;
    flight.frame = 5;
    flight.goal = 1;
    UpdateFlightAudio(); // the flight's first step chooses at once
    EXPECT_EQ(nMusicTrack, 18);
    EXPECT_EQ(nFlightMusicFirstChoice, 0);

    flight.enemies_near = 1;
    flight.frame = 6;
    UpdateFlightAudio(); // not now
    EXPECT_EQ(nBattleMusic, 0);
    flight.frame = 16;
    UpdateFlightAudio(); // the cruise track once more, and battle from now on
    EXPECT_EQ(nMusicTrack, 18);
    EXPECT_EQ(nBattleMusic, 1);
    flight.frame = 17;
    sMusicDone = 1;
    UpdateFlightAudio();
    EXPECT_EQ(nMusicTrack, 0);
    flight.enemies_left = 0;
    flight.frame = 32;
    sMusicDone = 0;
    UpdateFlightAudio(); // the battle track, and cruise next time
    EXPECT_EQ(nBattleMusic, 0);
}

TEST_F(FlightMusic, SimulatorPlaysItsOwnTrackOnce) {
    nFlightMusicControl = 1;
    flight.simulator = 1;
    UpdateFlightAudio();
    EXPECT_EQ(nMusicTrack, 20);
    Take();
    flight.frame = 16;
    UpdateFlightAudio();
    EXPECT_TRUE(Take().empty());
}

// ---- The placed sounds of a flight step ----

TEST_F(FlightMusic, AsteroidLeavingTheViewCloseByPlaysOnce) {
    const int near_rock = 20, far_rock = 21;
    flight.object_class[near_rock] = flight.object_class[far_rock] = 9;
    flight.last_distance[near_rock] = 49;
    flight.last_distance[far_rock] = 50;
    flight.place_distance[near_rock] = flight.place_distance[far_rock] = 4000;
    UpdateFlightAudio();
    UpdateFlightAudio();
    EXPECT_EQ(Take(), (Calls{"wave sfx05.wav 0 32000 64"}));
    EXPECT_EQ(anSlotSoundPlaying[near_rock], 1);
    bSoundEffectsOn = 0;
    anSlotSoundPlaying[near_rock] = 0;
    UpdateFlightAudio();
    EXPECT_TRUE(Take().empty());
}

TEST_F(FlightMusic, FlyByPicksTheFirstPassingShipAndSoundsAtMostOnceInSevenSteps) {
    for (int slot : {3, 7}) {
        flight.object_class[slot] = 12;
        flight.screen_x[slot] = 100;
        flight.distance[slot] = 1369;
        flight.fly_by_dot[slot] = 220;
        flight.place_distance[slot] = 3000;
    }
    flight.object_class[9] = 13;
    flight.screen_x[9] = 100;
    flight.distance[9] = 1370; // too far
    flight.fly_by_dot[9] = 0;
    int sounds = 0;
    for (int step = 1; step <= 14; ++step) {
        flight.frame = step;
        UpdateFlightAudio();
        for (const std::string& call : Take()) {
            EXPECT_EQ(call, "wave sfx01.wav 0 32000 64") << step;
            ++sounds;
        }
        EXPECT_EQ(nFlyBySlot, 3) << step;
    }
    EXPECT_EQ(sounds, 2); // steps 1 and 8
    // Once the first ship no longer passes, the next one above it is taken.
    flight.fly_by_dot[3] = 221;
    flight.frame = 15;
    UpdateFlightAudio();
    EXPECT_EQ(nFlyBySlot, 7);
    EXPECT_EQ(Take(), (Calls{"wave sfx01.wav 0 32000 64"}));
}

} // namespace
