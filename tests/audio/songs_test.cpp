// The remastered songs' table, folder search, requests, decks, fades and stings, on the test's
// clock with each decoder pass and callback buffer run by hand.
#include "tests/audio/songs_fixture.h"

#include "audio/audio_services.h"
#include "render/hd_assets.h"

#include <set>

namespace {

// Over the 100 ms windows used for most pitch checks these tones make 30, 50, 70 and 90 whole
// cycles, so one tone adds next to nothing to the power measured at another.
constexpr double kBattleA = 300, kBattleB = 500, kCruise = 700, kSting = 900;

// Each case fills a folder of its own, runs the search and asks for one track. The order of the
// files in a case does not matter, only which names exist.
TEST_F(SongsTest, TheFirstFoundNameOfATrackWins) {
    struct Case {
        std::vector<const char*> files;
        int track;
        const char* expected; // "" for no song
    };
    const Case cases[] = {
        {{"battle.wav", "battle-damaged.wav"}, 4, "battle-damaged.wav"},
        {{"battle.wav", "battle-damaged.wav", "battle-badly-damaged.flac"},
         4,
         "battle-badly-damaged.flac"},
        {{"battle.wav"}, 4, "battle.wav"},
        {{"battle.flac", "battle.wav", "battle.mp3"}, 0, "battle.mp3"}, // extension order
        {{"battle.flac", "battle.wav"}, 0, "battle.wav"},
        {{"sting-kill.wav"}, 6, "sting-kill.wav"}, // the ace's sting falls back to the kill's
        {{"sting-kill.wav"}, 7, ""},
        {{"landing.wav", "return.wav"}, 29, "landing.wav"},
        {{"return.wav"}, 29, "return.wav"},
        {{"battle.wav"}, 19, ""}, // no row: never a song
        // The Golden Comet's ceremony song goes by its medal's name before the plain one.
        {{"medal-golden-comet.wav", "medal.wav"}, 38, "medal-golden-comet.wav"},
        {{"Battle.wav"}, 0, ""}, // names are exact
    };
    for (const Case& c : cases) {
        // The fixture resets only once per test, so each pass clears what the case before it
        // found.
        songs_reset_state();
        TempDir dir;
        // One byte is enough: the search goes by names alone, and no file is opened as a song
        // here.
        for (const char* file : c.files)
            ASSERT_TRUE(WriteFile(dir / file, "x"));
        setenv("SR1_PRISM_MUSIC", dir.path().c_str(), 1);
        testing::internal::CaptureStderr();
        songs_find();
        testing::internal::GetCapturedStderr();
        std::string path;
        int loops = -1;
        const int found = song_for_track(c.track, &path, &loops);
        SCOPED_TRACE(std::string(c.files[0]) + " track " + std::to_string(c.track));
        // The result is compared with a bool, so a found song must give exactly 1, not just any
        // non-zero value.
        EXPECT_EQ(found, c.expected[0] != 0);
        if (c.expected[0]) {
            EXPECT_EQ(path, dir / c.expected);
        }
        // The row is read only for a track that has a song; track 19 has no row to read.
        if (found) {
            EXPECT_EQ(loops, song_row(c.track)->loops);
        }
    }
}

TEST_F(SongsTest, AFolderHoldingCruiseOnlyServesTracks12To18) {
    ASSERT_TRUE(WriteFile(music_ + "/cruise.ogg", "x")); // not a kind the songs look for
    ASSERT_TRUE(WriteFile(music_ + "/cruise.m4a", "x"));
    testing::internal::CaptureStderr();
    // One file that serves seven tracks counts as one song, and the cruise.ogg beside it adds
    // nothing.
    EXPECT_EQ(songs_find(), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "songs: 1 in " + music_ + "\n");
    // The range runs past both ends of the tracks, so a negative or too large number must be
    // answered with no song as well.
    for (int track = -1; track <= 140; ++track) {
        std::string path;
        // Starts at 0 so that the 1 expected below can only have been written by the call.
        int loops = 0;
        const int found = song_for_track(track, &path, &loops);
        EXPECT_EQ(found, track >= 12 && track <= 18) << track;
        if (found) {
            EXPECT_EQ(path, music_ + "/cruise.m4a");
            EXPECT_EQ(loops, 1);
        }
    }
}

TEST_F(SongsTest, TheMusicFolderIsSearchedInOrder) {
    // Folders: the environment's, beside the program's folder, the developer's, in it.
    struct Case {
        const char* name;
        // env sets the variable and env_exists makes the folder it names, so the variable can
        // point at a folder that is missing. hd_installed puts a cutscene file into the pack,
        // which rules the developer's folder out.
        bool env, env_exists, beside, developer, hd_installed, inside;
        const char* expected; // which folder, "" none
    };
    const Case cases[] = {
        {"the environment's folder first", true, true, true, true, false, true, "env"},
        {"a missing environment folder is passed over", true, false, true, true, false, true,
         "beside"},
        {"beside the program before the developer's", false, false, true, true, false, true,
         "beside"},
        {"the developer's before the program's own", false, false, false, true, false, true,
         "developer"},
        {"no developer's folder beside an installed pack", false, false, false, true, true, true,
         "inside"},
        {"the program's own folder last", false, false, false, false, false, true, "inside"},
        {"no folder, no songs", false, false, false, false, false, false, ""},
    };
    for (const Case& c : cases) {
        songs_reset_state();
        // The search also depends on whether the HD pack is installed, so that state has to start
        // afresh together with the songs'.
        hd_assets_reset_state();
        TempDir dir;
        const std::string base = dir / "pack/bin/";
        // This also makes pack/bin exist. The folder beside it is reached as pack/bin/../music, a
        // path that cannot be resolved while pack/bin is missing.
        ASSERT_TRUE(WriteFile(base + "sr1-prism", "x"));
        const std::string folders[] = {dir / "env", dir / "pack/music", dir / "developer",
                                       base + "music"};
        const char* names[] = {"env", "beside", "developer", "inside"};
        const bool made[] = {c.env_exists, c.beside, c.developer, c.inside};
        // Each folder made holds the same single song, so the count is 1 whichever folder wins and
        // only the folder's name tells them apart.
        for (int i = 0; i < 4; ++i)
            if (made[i]) {
                ASSERT_TRUE(WriteFile(folders[i] + "/battle.wav", "x"));
            }
        if (c.hd_installed) {
            ASSERT_TRUE(WriteFile(dir / "pack/cutscenes/room-bar.txt", "x"));
        }
        if (c.env)
            setenv("SR1_PRISM_MUSIC", folders[0].c_str(), 1);
        else
            unsetenv("SR1_PRISM_MUSIC");
        // Both modules must be given the same base before the search runs, or the pack's cutscene
        // file would not be seen beside the songs' folders.
        hd_assets_set_folders(base.c_str(), nullptr);
        const std::string developer = folders[2];
        songs_set_folders_for_test(base.c_str(), developer.c_str());
        testing::internal::CaptureStderr();
        const int count = songs_find();
        const std::string log = testing::internal::GetCapturedStderr();
        std::string expected;
        // A case that names no folder leaves this empty, and the checks below then ask for an
        // empty folder name, a count of 0 and no log line.
        for (int i = 0; i < 4; ++i)
            if (c.expected == std::string(names[i])) expected = folders[i];
        // Folders beside or in the program's are named through the base folder.
        if (expected == folders[1]) expected = base + "../music";
        EXPECT_EQ(songs_folder(), expected) << c.name;
        EXPECT_EQ(count, expected.empty() ? 0 : 1) << c.name;
        EXPECT_EQ(log, expected.empty() ? "" : "songs: 1 in " + expected + "\n") << c.name;
        // TearDown puts back only the songs' folders, so the HD folders are undone here; they
        // would otherwise still point into this pass's temporary folder.
        hd_assets_set_folders(nullptr, nullptr);
        hd_assets_reset_state();
    }
}

TEST_F(SongsTest, ASongMutesTheGameMusicAndFadesInWhileTheOldOneFadesOut) {
    WriteTones("battle.wav", {{kBattleA, 4}});
    WriteTones("cruise.wav", {{kCruise, 4}});
    Start();
    Request(15);
    // The mute comes with the request itself, before any decoder pass. Nothing has been pumped
    // yet, so the clock still stands at SetUp's 1000 ms, the time in the log line.
    EXPECT_NE(song_mutes_game_music(), 0);
    EXPECT_NE(log_.find("song: the game's own music muted at 1000 ms\n"), std::string::npos);
    LoggedPump(1000);
    EXPECT_NE(log_.find("song: " + Song("cruise.wav") + "\n"), std::string::npos) << log_;
    EXPECT_NE(
        log_.find("song: " + Song("cruise.wav") + " is playing (8000 Hz, 1 channels; gain 0.80)\n"),
        std::string::npos)
        << log_;
    EXPECT_EQ(ToneOfLast(100, {kBattleA, kCruise}), kCruise);
    EXPECT_FLOAT_EQ(song_deck_view(DeckOf("cruise.wav")).gain, 1.0f);

    Request(0);
    // Halfway through the 1.2 s fade-out cruise is at 1 - 0.6/1.2 = 0.5, and battle is at 0.6/0.8
    // = 0.75 of its fade-in. The tolerance of 0.03 leaves room for two 10 ms buffers.
    LoggedPump(600);
    const SongDeckView cruise = song_deck_view(DeckOf("cruise.wav"));
    const SongDeckView battle = song_deck_view(DeckOf("battle.wav"));
    // 1.2 s out and 0.8 s in, per output frame.
    EXPECT_FLOAT_EQ(cruise.step, float(1.0 / (kRate * 1.2)));
    EXPECT_FLOAT_EQ(battle.step, float(1.0 / (kRate * 0.8)));
    EXPECT_NEAR(cruise.gain, 0.5f, 0.03f);
    EXPECT_NEAR(battle.gain, 0.75f, 0.03f);
    // 1300 ms since the request outlasts the 1.2 s fade-out, so the last 100 ms heard hold battle
    // alone.
    LoggedPump(700);
    EXPECT_NE(song_deck_view(DeckOf("cruise.wav")).silent, 0);
    EXPECT_EQ(ToneOfLast(100, {kBattleA, kCruise}), kBattleA);

    // A track without a song gives the game's music back.
    Request(23);
    EXPECT_EQ(song_mutes_game_music(), 0);
    EXPECT_NE(log_.find("song: the game's own music heard again at "), std::string::npos);
    // Long enough for the fade-out to end, so ToneOfLast finds no power above its floor and gives
    // 0.
    LoggedPump(1300);
    EXPECT_EQ(ToneOfLast(100, {kBattleA, kCruise}), 0);
    // A song is requested first so that song_stop has a mute to lift; it must do so at once, with
    // no pass in between.
    Request(0);
    Logged(song_stop);
    EXPECT_EQ(song_mutes_game_music(), 0);
}

TEST_F(SongsTest, AStingHoldsOffBattleRequestsThenTheSongBeforeItReturns) {
    WriteTones("battle.wav", {{kBattleA, 4}});
    WriteTones("sting-kill.wav", {{kSting, 1}});
    Start();
    Request(0);
    LoggedPump(2000);
    const int battle_deck = DeckOf("battle.wav");
    Request(9);
    EXPECT_NE(log_.find("song: sting for track 9\n"), std::string::npos);
    // The kill sting lasts one second. These 300 ms and the three times 50 ms below end at 450 ms,
    // so the requests in the loop all fall while it plays.
    LoggedPump(300);
    EXPECT_EQ(ToneOfLast(100, {kBattleA, kSting}), kSting);

    // Battle and cruise requests during the sting change nothing.
    const uint32_t assignments = songs_deck_assignments();
    const size_t logged = log_.size();
    // No cruise song exists here, so outside a sting track 15 would give the game's music back.
    // During it, the request must not even write a log line.
    for (int track : {0, 3, 15}) {
        Request(track);
        LoggedPump(50);
    }
    EXPECT_EQ(songs_deck_assignments(), assignments);
    EXPECT_EQ(log_.substr(logged), "");
    EXPECT_EQ(song_deck_view(battle_deck).target, 0.0f);

    ASSERT_TRUE(PumpUntil("song: back to " + Song("battle.wav") + " after the sting\n", 3000))
        << log_;
    EXPECT_NE(song_deck_view(DeckOf("sting-kill.wav")).finished, 0);
    // One more decoder pass and buffer, so that the deck has taken the song up and its new fade
    // has begun.
    LoggedPump(10);
    EXPECT_NE(log_.find("song: " + Song("battle.wav") + " carries on\n"), std::string::npos)
        << log_;
    EXPECT_EQ(DeckOf("battle.wav"), battle_deck);
    // Back in over half a second.
    const SongDeckView back = song_deck_view(battle_deck);
    EXPECT_FLOAT_EQ(back.step, float(1.0 / (kRate * 0.5)));
    // With the 10 ms above this makes 250 ms of a 500 ms fade, hence a gain near 0.5; the 300 ms
    // after it run past the fade's end.
    LoggedPump(240);
    EXPECT_NEAR(song_deck_view(battle_deck).gain, 0.5f, 0.04f);
    LoggedPump(300);
    EXPECT_FLOAT_EQ(song_deck_view(battle_deck).gain, 1.0f);
    EXPECT_EQ(ToneOfLast(100, {kBattleA, kSting}), kBattleA);
    EXPECT_NE(song_mutes_game_music(), 0);

    // The sting is over: battle requests are heard again.
    WriteTones("cruise.wav", {{kCruise, 1}});
    Request(15); // no cruise was found at the start: the game's music comes back
    EXPECT_EQ(song_mutes_game_music(), 0);
}

TEST_F(SongsTest, WithoutAStingSongTheGameStingPlaysAndBattleWaitsFiveSeconds) {
    WriteTones("battle.wav", {{kBattleA, 2}});
    Start();
    Request(0);
    LoggedPump(500);
    // Request does not move the clock, so this is the very time the sting is asked for and the
    // five seconds are counted from it.
    const uint32_t sting = now_ms;
    Request(9);
    EXPECT_NE(log_.find("song: paused for the game's sting (track 9)\n"), std::string::npos);
    EXPECT_EQ(song_mutes_game_music(), 0);
    LoggedPump(300);
    EXPECT_EQ(song_deck_view(DeckOf("battle.wav")).target, 0.0f);
    // Just under 5 s after the sting battle is still held off; at 5 s it is taken.
    now_ms = sting + 4990;
    Request(0);
    EXPECT_EQ(song_mutes_game_music(), 0);
    // The clock is set by hand, without pumping, to land exactly on the limit: 4990 ms is still
    // held off, 5000 ms is not.
    now_ms = sting + 5000;
    Request(0);
    EXPECT_NE(song_mutes_game_music(), 0);
    // A sting while the game's music plays anyway is the game's own, and holds nothing off.
    Logged(song_stop);
    // After song_stop there is no song to pause, so the line for a paused song must not appear for
    // this track.
    Request(10);
    EXPECT_EQ(log_.find("paused for the game's sting (track 10)"), std::string::npos);
}

TEST_F(SongsTest, ASongBackWithinAMinuteCarriesOnAndLaterStartsAgain) {
    // Battle: 4 s of one tone, then 4 s of another; it stops in the second.
    WriteTones("battle.wav", {{kBattleA, 4}, {kBattleB, 4}});
    WriteTones("cruise.wav", {{kCruise, 2}});
    Start();
    Request(0);
    // Stops half a second into the second tone, so the 200 ms window below lies wholly within it.
    LoggedPump(4500);
    EXPECT_EQ(ToneOfLast(200, {kBattleA, kBattleB}), kBattleB);
    Request(15);
    // A battle that silently played on would be at about 4.5 + 30 = 34.5 s, which is 2.5 s into
    // its fifth time through and on the first tone. Hearing the second tone afterwards shows that
    // its place was kept.
    LoggedPump(30000);
    Request(0);
    LoggedPump(400);
    EXPECT_NE(log_.find("song: " + Song("battle.wav") + " carries on\n"), std::string::npos)
        << log_;
    // Cruise is still fading out here and is left out of the candidates: the question is only
    // which half of battle is playing.
    EXPECT_EQ(ToneOfLast(200, {kBattleA, kBattleB}), kBattleB);

    Request(15);
    // More than a minute this time, so battle must begin again, and its first tone tells that
    // apart from a song that carried on.
    LoggedPump(61000);
    Request(0);
    LoggedPump(400);
    EXPECT_NE(log_.find("song: " + Song("battle.wav") + " again from the start\n"),
              std::string::npos)
        << log_;
    EXPECT_EQ(ToneOfLast(200, {kBattleA, kBattleB}), kBattleA);
    // Both times the battle kept its deck.
    EXPECT_EQ(songs_deck_assignments(), 2u);
}

TEST_F(SongsTest, DeckAssignment) {
    for (const char* file : {"battle.wav", "cruise.wav", "intro.wav", "bar.wav", "briefing.wav"})
        WriteTones(file, {{kBattleA, 1}});
    Start();
    // Twice before the thread looks: one assignment.
    Request(0);
    Request(0);
    Logged(songs_decoder_pass);
    Logged(songs_decoder_pass);
    EXPECT_EQ(songs_deck_assignments(), 1u);
    // Four songs fill the four decks, none silent (no buffer was mixed); the fifth takes deck 0.
    for (int track : {15, 23, 30}) {
        // The passes run without songs_mix, so the decks fill in order: battle on 0, then tracks
        // 15, 23 and 30 on 1, 2 and 3.
        Request(track);
        Logged(songs_decoder_pass);
    }
    for (int deck = 0; deck < SONG_DECKS; ++deck)
        EXPECT_EQ(song_deck_view(deck).silent, 0) << deck;
    Request(25);
    Logged(songs_decoder_pass);
    EXPECT_EQ(song_deck_view(0).path, Song("briefing.wav"));
    // One for battle, three from the loop and one for the briefing that took deck 0 over.
    EXPECT_EQ(songs_deck_assignments(), 5u);
    // A request of a song already on a deck takes that deck again.
    Request(30);
    Logged(songs_decoder_pass);
    EXPECT_EQ(songs_deck_assignments(), 5u);
    EXPECT_EQ(song_deck_view(3).target, 1.0f);
    // Counts the lines that announce battle. The newline straight after the name keeps out longer
    // lines such as the one saying it is playing, and the two requests must have given one line.
    size_t lines = 0;
    for (size_t at = log_.find("song: " + Song("battle.wav") + "\n"); at != std::string::npos;
         at = log_.find("song: " + Song("battle.wav") + "\n", at + 1))
        ++lines;
    EXPECT_EQ(lines, 1u);
}

TEST_F(SongsTest, DeathModePlaysTheDeathSongForTheNextFuneralOnly) {
    struct Case {
        std::vector<const char*> files;
        const char* first;
        const char* second;
    };
    const Case cases[] = {
        {{"death.wav", "funeral.wav"}, "death.wav", "funeral.wav"},
        {{"funeral.wav"}, "funeral.wav", "funeral.wav"},
    };
    for (const Case& c : cases) {
        songs_reset_state();
        TempDir dir;
        setenv("SR1_PRISM_MUSIC", dir.path().c_str(), 1);
        // These must be real WAV files, since the decks open them: 800 zero bytes are 400 frames,
        // or 50 ms of silence.
        for (const char* file : c.files)
            ASSERT_TRUE(WriteFile(dir / file, ToString(wav_file(kRate, 16, 1, Bytes(800, 0)))));
        ASSERT_EQ(songs_start_for_test(kRate, Clock), 1);
        song_set_death_mode(1);
        Request(32);
        LoggedPump(10);
        EXPECT_EQ(song_deck_view(0).path, dir / c.first);
        // Track 23 has no song in this folder, so the funeral request after it is a new one and
        // not a repeat of the song already asked for.
        Request(23);
        Request(32);
        LoggedPump(10);
        // In the first case the funeral song goes to deck 1, beside the death song. In the second
        // the same file is asked for twice and takes deck 0 again, so deck 1 stays unused and deck
        // 0 tells what played.
        const std::string second = song_deck_view(1).in_use ? song_deck_view(1).path : "";
        EXPECT_EQ(second.empty() ? song_deck_view(0).path : second, dir / c.second);
    }
}

TEST_F(SongsTest, ASongThatCannotPlayGivesTheGameMusicBack) {
    // The name is enough for the search to find it, so the request mutes the game's music; only
    // the decoder learns that it is not a song.
    ASSERT_TRUE(WriteFile(music_ + "/battle.mp3", "This is not a song.\n"));
    Start();
    Request(0);
    EXPECT_NE(song_mutes_game_music(), 0);
    LoggedPump(100);
    EXPECT_NE(log_.find("song: couldn't play " + Song("battle.mp3") + "\n"), std::string::npos)
        << log_;
    EXPECT_EQ(song_deck_view(0).in_use, 0);
    // Pump does not call song_poll, so the test does, and the mute is checked only after it.
    Logged(song_poll);
    EXPECT_EQ(song_mutes_game_music(), 0);
    EXPECT_NE(log_.find("song: the game's own music heard again"), std::string::npos);
    // The 100 ms pumped above left 800 samples here, and a song that failed to open must not have
    // put a sound into any of them.
    for (int16_t v : heard_)
        ASSERT_EQ(v, 0);
}

TEST_F(SongsTest, LoopsRepeatAndPlayAtTheSongGain) {
    // A quarter-second loop of a constant level, so that every frame shows the gain.
    std::vector<int16_t> loud(kRate / 4, 32767);
    ASSERT_TRUE(
        WriteFile(music_ + "/battle.wav", ToString(wav_file(kRate, 16, 1, pcm16_le(loud)))));
    WriteTones("game-over.wav", {{kSting, 0.25}});
    Start();
    // The game-over song lasts a quarter of a second, so after one second it must be finished
    // instead of starting over.
    Request(22); // no loop
    LoggedPump(1000);
    EXPECT_NE(song_deck_view(0).finished, 0);
    Request(0);
    // 2000 ms over a 250 ms song is eight times through, and also past the fade-in, so the deck's
    // gain has reached 1 before the level is measured.
    LoggedPump(2000); // eight times through
    EXPECT_EQ(song_deck_view(1).ended, 0);
    EXPECT_EQ(song_deck_view(1).finished, 0);
    EXPECT_FLOAT_EQ(song_deck_view(1).gain, 1.0f);
    float buffer[kBufferFrames * 2];
    // Mixed directly and not through Pump, because the check needs the float samples of both
    // channels, while Pump keeps only the left one as 16-bit.
    songs_mix(buffer, kBufferFrames);
    for (float v : buffer) {
        EXPECT_LE(v, 1.0f);
        EXPECT_GE(v, -1.0f);
        // The song is at full scale and its deck's gain is 1, so what remains is 1.0 x 0.8. A gap
        // at the loop or a rest of the finished song would move a sample off that level.
        EXPECT_NEAR(std::abs(v), 0.8f, 0.01f); // the song gain
    }
}

} // namespace
