// The music front end: the track table steering the three stream files, the sound modes that
// play no music, the skipped repeats, the mission stream's intensity and triggers.
#include "tests/audio/music_front_fixture.h"

#include "tests/support/test_support.h"

#include <string>
#include <vector>

namespace {

using Calls = std::vector<std::string>;

// A packet of -1 marks a track that sends no branch call when its file outside the mission stream
// is already playing.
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
// The mission tracks that reach the stream as an intensity. The other mission tracks, such as 6 or
// 27, are expected as triggers.
const int kIntensityTracks[] = {0, 1, 2, 3, 4, 5, 12, 13, 14, 15, 16, 17, 18};

bool IsIntensity(int track) {
    for (int t : kIntensityTracks)
        if (t == track) return true;
    return false;
}

// A track of the same file that is not the one under test, to open and start the file first.
int PrimerFor(const char* file, int track) {
    // Takes the first fitting row: for mission.str that is track 0, or 1 when 0 itself is under
    // test; for preflite.str 20 or 21; for posflite.str 28 or 29. Without a match the answer is
    // -1, which QueueMusic takes as no track.
    for (const TrackRow& row : kTracks)
        if (row.file && std::string(row.file) == file && row.track != track && row.track != 25 &&
            row.track < 38)
            return row.track;
    return -1;
}

using MusicTriggers = MusicFrontTest;

// Runs every track that has a file through all four request kinds, twice each: once with nothing
// open and once with its file already playing.
TEST_F(MusicTriggers, EveryTrackOpensItsFileAndSteersItByKind) {
    for (const TrackRow& row : kTracks) {
        if (!row.file) continue;
        const bool mission = std::string(row.file) == "mission.str";
        for (int kind : {QUEUE_START, QUEUE_BREAK, QUEUE_SWITCH, QUEUE_INTERRUPT}) {
            SCOPED_TRACE("track " + std::to_string(row.track) + " kind " + std::to_string(kind));
            // The reset covers the front end's state; playing belongs to the fake and is cleared
            // by hand.
            ResetMusicTriggerState();
            playing = 0;
            // From nothing open: the file opens and the first request starts it.
            Take();
            EXPECT_EQ(QueueMusic(row.track, kind), 1);
            Calls first = Take();
            ASSERT_GE(first.size(), 2u);
            EXPECT_EQ(first[0], "song " + std::to_string(row.track));
            // The song call comes first, and a mission track puts its clearing trigger before the
            // open, so the open stands at index 2 there and at index 1 otherwise. Calls between
            // the open and the final play are left unchecked.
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
            // The mission stream gets the track number itself, whatever the kind: track 6 gives
            // "trigger 6", not its packet 15.
            if (mission) {
                expected.push_back((IsIntensity(row.track) ? "intensity " : "trigger ") +
                                   std::to_string(row.track));
            } else if (row.packet >= 0) {
                // Break and interrupt jump at once, start and switch wait for a trigger. Track 21
                // thus gives "jump 4" for QUEUE_BREAK and "trigger 4" for QUEUE_START, while track
                // 23 with packet -1 gives only its song call.
                const bool at_once = kind == QUEUE_BREAK || kind == QUEUE_INTERRUPT;
                expected.push_back((at_once ? "jump " : "trigger ") + std::to_string(row.packet));
            }
            // Comparing the whole list also proves that no second open or play was made.
            EXPECT_EQ(Take(), expected);
        }
    }
}

// The request answers 1 in the silent modes 0 and 3 as well, so the answer does not tell whether
// music started; the noted calls and nMusicTrack do.
TEST_F(MusicTriggers, SoundModesWithoutMusicAnswerOneAndDoNothing) {
    struct Mode {
        int mode;
        bool music;
    };
    for (Mode m : {Mode{0, false}, Mode{1, true}, Mode{2, true}, Mode{3, false}, Mode{4, true}}) {
        ResetMusicTriggerState();
        Take();
        // Set after the reset, so that the reset cannot replace the mode under test.
        nSoundMode = int16_t(m.mode);
        EXPECT_EQ(RequestMusic(30, QUEUE_SWITCH, 0), 1) << m.mode;
        EXPECT_EQ(!Take().empty(), m.music) << m.mode;
        EXPECT_EQ(nMusicTrack, m.music ? 30 : -1) << m.mode;
        // In a silent mode IsMusicDone answers 0 even though the flag is set, so a caller must not
        // wait there for a 1.
        sMusicDone = 1;
        EXPECT_EQ(IsMusicDone(), m.music ? 1 : 0) << m.mode;
        RequestMusicStop();
        EXPECT_EQ(!Take().empty(), m.music) << m.mode;
    }
}

TEST_F(MusicTriggers, RepeatsOfTheBriefingAndMedalTracksAreSkippedOthersReplay) {
    EXPECT_EQ(QueueMusic(25, QUEUE_SWITCH), 1);
    Take();
    // The repeat of 25 answers 0 and does not even reach the song player.
    EXPECT_EQ(QueueMusic(25, QUEUE_SWITCH), 0);
    EXPECT_TRUE(Take().empty());

    QueueMusic(10, QUEUE_START);
    // Drops the calls of the change from preflite.str to mission.str, leaving only the repeats to
    // compare.
    Take();
    EXPECT_EQ(QueueMusic(10, QUEUE_START), 1);
    EXPECT_EQ(Take(), (Calls{"song 10", "trigger 10"}));
    EXPECT_EQ(QueueMusic(10, QUEUE_START), 1);
    EXPECT_EQ(Take(), (Calls{"song 10", "trigger 10"}));
}

TEST_F(MusicTriggers, MissionStreamIntensityStartsAStoppedStreamAndTriggersPassTheTrack) {
    QueueMusic(9, QUEUE_BREAK); // opens mission.str and starts it
    // Stops the stream but leaves mission.str open, so the next request shows "play" without an
    // "open". The intensity is set before the play.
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
    // Track 19 has no stream file: the song player still hears of it, and the open file is closed.
    QueueMusic(19, QUEUE_BREAK);
    EXPECT_EQ(Take(), (Calls{"song 19", "close"}));
    EXPECT_EQ(nStreamMusicKind, STREAM_NONE);
    QueueMusic(21, QUEUE_START);
    Calls reopened = Take();
    ASSERT_GE(reopened.size(), 2u);
    EXPECT_EQ(reopened[1], "open streams/preflite.str");
    // 41 is one past the last row of the table and is handled like track 19.
    QueueMusic(41, QUEUE_START);
    EXPECT_EQ(Take(), (Calls{"song 41", "close"}));
    QueueMusic(41, QUEUE_START); // nothing open: nothing to close
    EXPECT_EQ(Take(), (Calls{"song 41"}));
}

TEST_F(MusicTriggers, StopAndTheNoTrackRequest) {
    QueueMusic(30, QUEUE_BREAK);
    Take();
    // Track -1 answers 0 and leaves the running music alone.
    EXPECT_EQ(QueueMusic(-1, QUEUE_BREAK), 0);
    EXPECT_TRUE(Take().empty());
    // With QUEUE_STOP the track number does not count: the song stops first, then the stream, and
    // nMusicTrack returns to -1.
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
    // With the library present, a poll while playing would set sMusicDone to 0. That it stays 1
    // below shows that the poll did nothing.
    playing = 1;
    sMusicDone = 1;
    PollStreamMusic();
    EXPECT_EQ(sMusicDone, 1);
    // The answer is 0 and not the fake's 1234, so the back end was not asked.
    EXPECT_EQ(GetMusicVolume(), 0);
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(bStreamerStarted, 0);
}

TEST_F(MusicTriggers, StreamerStartVolumePollAndShutdown) {
    StartStreamMusic(nullptr);
    // The order matters here: both options are set before the init, and the first intensity
    // follows it.
    EXPECT_EQ(Take(), (Calls{"option 3 1", "option 0 0", "init", "intensity 25"}));
    EXPECT_EQ(bStreamerStarted, 1);
    SetMusicVolume(61000);
    EXPECT_EQ(Take(), (Calls{"volume 61000"}));
    // The fake answers 1234 whatever was set, so this proves that the volume is asked of the back
    // end and not remembered from the 61000 above.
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
    // Must be 0 before the wait, since nothing in the fake would end the stream while it runs.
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
    // Only the song is stopped; the stream was already stopped by the wait above.
    EXPECT_EQ(Take(), (Calls{"song_stop"}));
    MusicOn();
    EXPECT_EQ(nMusicOn, 1);
}

// A missing streams folder is a failure: the program ends with status 1 and says why.
TEST(MusicTriggersDeath, MissingStreamsFolderEndsWithStatusOne) {
    // The threadsafe style runs the test binary anew for the child instead of continuing from a
    // bare fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempDir dir;
    // The folder change sits inside the statement, so only the child process moves into the empty
    // directory. The fakes are taken out because their open always succeeds, and mode 4 is one
    // that plays music; a silent mode would return without looking for the folder.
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

} // namespace
