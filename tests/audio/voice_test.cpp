// The voice recordings: the lines' normalised text, the index's rows and both lookup passes,
// the names by place and rank, the line state's second after the drain, the voice device kept
// or reopened by format (heard through SDL's disk driver), and the voiced scenes' timing on a
// clock and film of the test's own.
#include "audio/voice.h"
#include "platform/clock_state.h"
#include "platform/standin_log.h"
#include "render/hd_assets.h"
#include "tests/audio/audio_fixture.h"
#include "tools/writers/sound_writer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Makes a 16-bit WAV holding a square wave: 20 samples at level, then 20 at -level, counted over
// the interleaved samples of all channels. With a level other than zero no sample is zero, and the
// disk driver test relies on that when it tells the line's samples from silence in the device's
// output.
std::string Wav(uint32_t rate_hz, int channels, int ms, int16_t level = 8000) {
    Bytes pcm;
    // The division drops a partial frame: 30 ms at 22050 Hz is 661.5, so 661 frames are written.
    // That is why the video line test expects a log of "29 ms long" for a 30 ms request.
    const size_t frames = size_t(rate_hz) * size_t(ms) / 1000;
    for (size_t i = 0; i < frames * size_t(channels); ++i)
        put_le16(pcm, uint16_t(i % 40 < 20 ? level : int16_t(-level)));
    const Bytes file = wav_file(rate_hz, 16, channels, pcm);
    return std::string(file.begin(), file.end());
}

// Parses a literal as if it were an index file. "text.tsv" is just the name the parser puts in its
// messages, which the tests search for. The length goes along with the text, so the last line
// needs no newline.
VoiceIndex Parse(const std::string& text) {
    VoiceIndex index;
    voice_index_parse(text.data(), text.size(), "text.tsv", &index);
    return index;
}

// ---- The normalised text ----

TEST(VoiceText, LinesNormaliseToTheirLowerCaseWordsWithVariablesAsStars) {
    // Each pair is a raw line and the key it must give. In "$C1 ok $C12" the variable takes one
    // digit, so "$C1" becomes a star and "$C12" a star followed by the word "2". An apostrophe
    // stays inside a word, as in "we're", but is dropped at its edges, as in "'Tis" and "pilots'".
    const struct {
        const char* line;
        const char* key;
    } cases[] = {
        {"Hello, $N! We're off.", "hello * we're off"},
        {"'Tis the pilots' day", "tis the pilots day"},
        {"$N $C, go!", "* go"}, // variables in a row are one star
        {"$R $N. On your wing, $C.", "* on your wing *"},
        {"$C1 ok $C12", "* ok * 2"},          // one digit belongs to the variable
        {"Cost: $5, $ and $$", "cost 5 and"}, // "$" without a letter is dropped
        {"''' -- !!!", ""},                   // apostrophes alone make no word
        {"Caf\xc3\xa9 NOW", "caf now"},       // bytes beyond ASCII separate words
        {"Roger.\r\n", "roger"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(voice_normalise(c.line), c.key) << c.line;
    // A null line gives the empty key, the same as a line without words.
    EXPECT_EQ(voice_normalise(nullptr), "");
}

TEST(VoiceText, LongWordsAreCutAt95AndTheTextStopsAtAWholeWordWithin509) {
    const std::string word(100, 'a');
    // What lies beyond the 95th letter is not lost: it goes on as a word of its own, so 100
    // letters become words of 95 and 5.
    EXPECT_EQ(voice_normalise(word.c_str()), std::string(95, 'a') + " " + std::string(5, 'a'));
    std::string many;
    for (int i = 0; i < 200; ++i)
        many += "word" + std::to_string(i % 10) + " ";
    const std::string key = voice_normalise(many.c_str());
    EXPECT_LE(key.size(), kVoiceTextMaxChars);
    // Words of five letters and a space between them make 6n - 1 characters for n words. With the
    // limit at 509, 84 words give 503, which this bound rejects, and 85 give exactly 509, so the
    // key must hold as many whole words as fit.
    EXPECT_GT(key.size(), kVoiceTextMaxChars - 6);
    EXPECT_EQ(key.substr(key.size() - 5, 1), "w") << "ends on a whole word: " << key;
}

// ---- The index ----

TEST(VoiceIndexRows, RowsNeedTwoTabsAndATextAndSayWhyTheyAreSkipped) {
    testing::internal::CaptureStderr();
    const VoiceIndex index = Parse("roger\troger-1\t-1\n"
                                   "only one tab\tname\n"
                                   "\tnameless\t0\n"
                                   "\r\n"
                                   "with prefix\tp\t2\tthe prefix words\textra\tfields\r\n"
                                   "no rank\tn\t\n"
                                   "bad rank\tb\tcaptain\n"
                                   "rank and more\tm\t3rd\n"
                                   "last line without a newline\tl\t3");
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_EQ(index.rows.size(), 6u);
    EXPECT_EQ(index.rows[0].text, "roger");
    EXPECT_EQ(index.rows[0].name, "roger-1");
    EXPECT_EQ(index.rows[0].rank, -1);
    EXPECT_EQ(index.rows[1].prefix, "the prefix words"); // further fields are ignored
    EXPECT_EQ(index.rows[1].rank, 2);
    EXPECT_EQ(index.rows[2].rank, -1); // an empty rank is any rank
    EXPECT_EQ(index.rows[3].rank, -1);
    EXPECT_EQ(index.rows[4].rank, -1);
    EXPECT_EQ(index.rows[5].name, "l");
    EXPECT_EQ(index.rows[5].rank, 3);
    // A rank that is no number is taken as none, and said so; an empty one is no fault.
    for (const char* line : {"voice: text.tsv line 7 has the rank \"captain\", which is no whole "
                             "number; the row is taken without a rank\n",
                             "voice: text.tsv line 8 has the rank \"3rd\", which is no whole "
                             "number; the row is taken without a rank\n"})
        EXPECT_NE(log.find(line), std::string::npos) << log;
    EXPECT_EQ(log.find("line 6"), std::string::npos) << log;
    EXPECT_NE(log.find("voice: text.tsv line 2 has fewer than two tabs"), std::string::npos) << log;
    EXPECT_NE(log.find("voice: text.tsv line 3 has an empty text"), std::string::npos) << log;
    EXPECT_EQ(log.find("line 4"), std::string::npos) << "a blank line is no row: " << log;
}

TEST(VoiceIndexRows, ALineOverAThousandCharactersIsReadWholeAndOneOverTheLimitsIsSkipped) {
    // A text and a prefix near their limit make a row of over 1023 characters.
    std::string text;
    // Stops at 84 words, 504 characters; "end" then makes 507, just within the limit of 509. Text
    // and prefix of that length, with the name, the rank, the tabs and the newline, make a row of
    // 1038 characters.
    while (text.size() < 499)
        text += "alpha ";
    text += "end";
    const std::string prefix = text;
    const std::string row = text + "\tlong-recording-name\t1\t" + prefix + "\n";
    // Guards the test itself: were the row to fit in one piece, reading a line that spans pieces
    // would go untested.
    ASSERT_GT(row.size(), kVoiceIndexPieceChars);
    testing::internal::CaptureStderr();
    // Three lines: the long row that must be kept, a text of 600 characters that must be skipped,
    // and a short row which shows that reading picks up again at the right place after the skipped
    // line.
    const VoiceIndex index = Parse(row + std::string(600, 'x') + "\tover\t1\n" + "short\ts\t0\n");
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_EQ(index.rows.size(), 2u) << log;
    EXPECT_EQ(index.rows[0].text, text);
    EXPECT_EQ(index.rows[0].prefix, prefix);
    EXPECT_EQ(index.rows[1].name, "s") << "no piece of a long line becomes a row of its own";
    EXPECT_NE(log.find("line 2 has a text or prefix over 509 characters"), std::string::npos)
        << log;
}

TEST(VoiceIndexRows, TheRowsGrowByDoublingFrom1024) {
    std::string text;
    for (int i = 0; i < 1025; ++i)
        text += "line " + std::to_string(i) + "\tr" + std::to_string(i) + "\t-1\n";
    VoiceIndex index;
    // The first 1000 characters hold 68 whole lines: ten of 13 characters and 58 of 15. That is
    // far below the first capacity, which must be there from the start and not grow row by row.
    voice_index_parse(text.data(), 1000, "text.tsv", &index);
    EXPECT_EQ(index.capacity, kVoiceIndexFirstCapacity);
    index = Parse(text);
    EXPECT_EQ(index.rows.size(), 1025u);
    // 1025 rows are one more than the first 1024 places hold, so exactly one doubling is due.
    EXPECT_EQ(index.capacity, 2 * kVoiceIndexFirstCapacity);
}

// ---- Lookups ----

TEST(VoiceLookup, AThirtyWordKeyFindsTheRowWhosePrefixIsItsFirstWords) {
    // Builds "X W1, W2, ... W29,", whose key is thirty words, "x w1 w2 ... w29". No row has that
    // whole text, so the fourth column is what can find it.
    std::string line = "X";
    for (int i = 1; i < 30; ++i)
        line += " W" + std::to_string(i) + ",";
    const std::string key = voice_normalise(line.c_str());
    const std::string prefix = key.substr(0, 25); // "x w1 w2 ... w8"
    // The 25 characters are "x" and eight times " wN". The space after them proves that the prefix
    // ends at a word's end, which the "mid" row, one character shorter, does not.
    ASSERT_EQ(key[25], ' ');
    const VoiceIndex index = Parse("other\to\t-1\n"
                                   "x\tshort\t-1\tx w1 w2 w3 w4 w5 w6\n" // 19: too short
                                   "y\tmid\t-1\t" +
                                   prefix.substr(0, 24) +
                                   "\n" // "w8" cut
                                   "z\tlong\t-1\t" +
                                   prefix + "\n");
    // The "short" row stands earlier and its prefix does begin the key, so taking the first prefix
    // that fits would give the wrong recording here.
    const int row = voice_index_find(index, key, -1);
    ASSERT_GE(row, 0);
    EXPECT_EQ(index.rows[size_t(row)].name, "long");
    // This key of 22 characters begins with the 19 characters of the "short" row's prefix and
    // still finds nothing.
    EXPECT_EQ(voice_index_find(index, "x w1 w2 w3 w4 w5 w6 w7", -1), -1);
    EXPECT_EQ(voice_index_find(index, prefix, -1), 3) << "the prefix alone is the whole key";
}

TEST(VoiceLookup, AStarStandsForOneToThreeWordsAndThePatternUsesUpTheKey) {
    // A star needs at least one word and takes at most three: "is down" leaves it none, and "alpha
    // one two three four" would need five. A word left over, such as "now", spoils the match.
    // Stars in the key itself count as plain words, so a line that still has its variables can
    // match too.
    const struct {
        const char* pattern;
        const char* key;
        bool match;
    } cases[] = {
        {"* is down", "alpha one is down", true},
        {"* is down", "alpha one two is down", true},
        {"* is down", "alpha is down", true},
        {"* is down", "alpha one two three four is down", false},
        {"* is down", "is down", false},
        {"* is down", "alpha one is down now", false},
        {"* copy * on your wing *", "vega copy * on your wing *", true},
        {"* copy * on your wing *", "vega copy captain smith on your wing the kid", true},
        {"hold * fire *", "hold your fire now", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(voice_wildcard_match(c.pattern, c.key), c.match) << c.pattern << " / " << c.key;
    // Many stars cost no more than the words they meet.
    std::string stars, words;
    // 120 stars take at least the 120 words "a", so "end" meets "x" and the match must fail.
    // Trying one, two and three words anew for every star would branch so often that the test
    // would not finish.
    for (int i = 0; i < 120; ++i) {
        stars += "* ";
        words += "a ";
    }
    EXPECT_FALSE(voice_wildcard_match(stars + "end", words + "x"));

    const VoiceIndex index = Parse("* is down\tdown\t-1\nalpha * down\tad\t-1\n");
    // Both rows fit: "* is down" with the star as "alpha one", and "alpha * down" with the star as
    // "one is". The order in the file decides.
    EXPECT_EQ(voice_index_find(index, "alpha one is down", -1), 0);
    EXPECT_EQ(voice_index_find(index, "alpha is down", -1), 0) << "the first row wins";
    // The first row lacks its "is" and the second its "alpha", so nothing is left to match.
    EXPECT_EQ(voice_index_find(index, "bravo down", -1), -1);
}

TEST(VoiceLookup, ALaterRowOfThePlayersRankReplacesTheFirstMatchInBothPasses) {
    // The first four rows are for the exact pass and the last two for the wildcard pass. Rank 2
    // has two exact rows, of which the earlier must win, and rank 0 has none, which leaves the
    // first match standing.
    const VoiceIndex index = Parse("roger\tany\t-1\n"
                                   "roger\tmajor\t3\n"
                                   "roger\tcaptain\t2\n"
                                   "roger\tcaptain-too\t2\n"
                                   "* down\twild-any\t-1\n"
                                   "* down\twild-captain\t2\n");
    const auto name = [&](const char* key, int rank) {
        const int row = voice_index_find(index, key, rank);
        return row < 0 ? std::string("-") : index.rows[size_t(row)].name;
    };
    EXPECT_EQ(name("roger", 2), "captain");
    EXPECT_EQ(name("roger", 3), "major");
    EXPECT_EQ(name("roger", 0), "any");
    EXPECT_EQ(name("roger", -1), "any") << "the first row's own -1 stands";
    EXPECT_EQ(name("alpha down", 2), "wild-captain");
    EXPECT_EQ(name("alpha down", 4), "wild-any");
    EXPECT_EQ(name("", 2), "-");
}

// ---- Playing lines from a pack ----

int g_now_ms = 0;
// What the player_rank hook answers; -1 stands for no rank. It is a global because the hooks are
// lambdas without captures.
int g_rank = -1;
// The device clock of the test clock case, moved by that test's wait function. SetUp does not
// reset it, so a test that uses it must set it first.
uint32_t g_device_ms = 0;

// Gives each test an empty pack folder, a fixed place in the game, a clock set by hand and SDL's
// disk driver in place of a real sound device. The voice code keeps global state, so it is reset
// both before and after a test.
class VoicePackTest : public testing::Test {
  protected:
    void SetUp() override {
        // Saved before the test's own hooks go in, so that TearDown can put them back for tests
        // that run later in the same process.
        saved_hooks_ = voice_game_hooks();
        voice_reset_state();
        hd_assets_set_folders((base_.path() + "/").c_str(), "");
        VoiceGameHooks hooks;
        // These three numbers become the "c1_s2m3" in the recordings' names; the file names the
        // tests write depend on them.
        hooks.position = [](int* module, int* series, int* mission) {
            *module = 1;
            *series = 2;
            *mission = 3;
        };
        hooks.player_rank = [] { return g_rank; };
        voice_set_game_hooks(hooks);
        g_now_ms = 1000;
        g_rank = -1;
        voice_set_clock([] { return uint32_t(g_now_ms); });
        clock_reset_for_test(0, 0); // the real clock's rules, unless a test says otherwise
    }
    void TearDown() override {
        voice_reset_state();
        ResetClockState();
        voice_set_game_hooks(saved_hooks_);
        hd_assets_reset_state();
    }

    // Writes a file below the pack folder. ASSERT_TRUE leaves just this function, so after a
    // failed write the test is marked as failed but still runs on.
    void Put(const std::string& file, const std::string& bytes) {
        ASSERT_TRUE(WriteFile(pack_ / file, bytes));
    }
    // Waits, on the real clock, until the device has taken all of the line.
    bool WaitForDrain() {
        // Gives up after 400 waits of 5 ms, about two seconds, so a device that stalls fails the
        // test and does not hang it.
        for (int i = 0; i < 400 && voice_is_queued(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return !voice_is_queued();
    }

    // The folders are declared ahead of the variables below because members are built in this
    // order and destroyed in reverse: the paths exist when the variables take them, and the
    // variables go before the folders do.
    TempDir pack_, base_;
    ScopedEnv cutscenes_{"SR1_PRISM_CUTSCENES", pack_.path()};
    // The disk driver writes the samples to the file named below, so the tests need no sound
    // hardware and can count what was played.
    ScopedEnv driver_{"SDL_AUDIODRIVER", "disk"};
    ScopedEnv file_{"SDL_DISKAUDIOFILE", base_ / "voice.raw"};
    // No pause between buffers, so a line drains far faster than it would sound. The test of the
    // paced device sets its own value over this one.
    ScopedEnv no_delay_{"SDL_DISKAUDIODELAY", "0"};
    VoiceGameHooks saved_hooks_;
};

TEST_F(VoicePackTest, WithoutAPackNothingPlaysAndNothingWaits) {
    voice_set_scene("bar-vozerazed");
    EXPECT_EQ(voice_play_line(0, "Ready, Lieutenant.", 1), 0);
    EXPECT_EQ(voice_play_video_line(0, "Ready."), 0);
    EXPECT_EQ(voice_line_has_video(0, "Ready."), 0);
    EXPECT_EQ(voice_play_room_line("bar", "Ready.", 0), 0);
    voice_play_radio("Vega: Roger.");
    EXPECT_EQ(voice_play_film("talk/film"), 0);
    EXPECT_EQ(voice_is_queued(), 0);
    EXPECT_EQ(voice_is_playing(), 0);
    EXPECT_EQ(voice_is_done(), 0);
    EXPECT_EQ(voice_device_opens(), 0);
    // A scene counts as active by its name alone, whether or not the pack holds anything for it.
    EXPECT_NE(voice_scene_active(), 0);
    voice_end_scene();
    EXPECT_EQ(voice_scene_active(), 0);
    voice_set_scene(nullptr);
    EXPECT_EQ(voice_scene_active(), 0);
}

TEST_F(VoicePackTest, ALineIsFoundByItsPlaceByItsRankVariantAndThenByItsText) {
    // Outside a scene the place for its name stays empty, which leaves two underscores in a row.
    EXPECT_EQ(voice_line_name(4), "talk/c1_s2m3__r4");
    voice_set_scene("briefing");
    EXPECT_EQ(voice_line_name(4), "talk/c1_s2m3_briefing_r4");
    Put("talk/c1_s2m3_briefing_r4.wav", Wav(22050, 1, 50));
    Put("talk/c1_s2m3_briefing_r4_rk2.wav", Wav(22050, 1, 50));
    Put("talk/text/by-text.wav", Wav(22050, 1, 50));
    // The row's name is looked up below talk/text, so "by-text" means talk/text/by-text.wav.
    Put("talk/text.tsv", "this is the * system\tby-text\t-1\n");
    // The rank variant is tried for lines with a rank variable in them: "Well done." plays the
    // plain recording even at rank 2. Rank 1 has no variant in the pack and falls back to the
    // plain one. Record 5 has no recording by place, so its text decides. The " at" in the
    // expected names keeps "r4" from matching "r4_rk2".
    const struct {
        int record;
        const char* line;
        int rank;
        const char* heard; // the name in the log line; null: nothing plays
    } cases[] = {
        {4, "Well done.", 2, "talk/c1_s2m3_briefing_r4 at"},
        {4, "Well done, $R.", 2, "talk/c1_s2m3_briefing_r4_rk2 at"},
        {4, "Well done, $R.", 1, "talk/c1_s2m3_briefing_r4 at"},
        {5, "This is the $S system.", 2, "talk/text/by-text at"},
        {5, "Something else.", 2, nullptr},
    };
    for (const auto& c : cases) {
        g_rank = c.rank;
        testing::internal::CaptureStderr();
        const int started = voice_play_line(c.record, c.line, 0);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(started, c.heard ? 1 : 0) << c.line;
        if (c.heard) {
            EXPECT_NE(log.find(std::string("voice: ") + c.heard), std::string::npos) << log;
        }
    }
    voice_stop();
}

TEST_F(VoicePackTest, AScenesMissingRecordingsAreLookedForOnceAndAnewInTheNextScene) {
    voice_set_scene("briefing");
    EXPECT_EQ(voice_play_line(4, "Well done.", 0), 0);
    // A looping script asks again: the recording that was not there is not looked for again.
    Put("talk/c1_s2m3_briefing_r4.wav", Wav(22050, 1, 50));
    EXPECT_EQ(voice_play_line(4, "Well done.", 0), 0);
    voice_end_scene();
    // The next scene finds what came meanwhile.
    voice_set_scene("briefing");
    testing::internal::CaptureStderr();
    EXPECT_EQ(voice_play_line(4, "Well done.", 0), 1);
    testing::internal::GetCapturedStderr();
    voice_stop();
    voice_end_scene();
    // Outside a scene nothing is remembered.
    char path[4096];
    // The missing file is asked for first, so that a remembered miss would show in the second
    // call. Its content does not matter, as the search looks for the file and does not load it.
    EXPECT_EQ(cutscene_find_asset("talk/late.wav", path, sizeof path), 0);
    Put("talk/late.wav", "x");
    EXPECT_EQ(cutscene_find_asset("talk/late.wav", path, sizeof path), 1);
}

TEST_F(VoicePackTest, AfterTheLastSampleThePlayingLineHoldsForOneSecondThenIsDone) {
    voice_set_scene("briefing");
    Put("talk/c1_s2m3_briefing_r0.wav", Wav(22050, 1, 30));
    ASSERT_EQ(voice_play_line(0, "Short.", 0), 1);
    // Nothing asks about the line until its queue ran empty: the first question notes the drain.
    ASSERT_TRUE(WaitForDrain());
    g_now_ms = 5000;
    // WaitForDrain asks voice_is_queued, which does not start the line's last second. Had it done
    // so at 1000, the line would be over by now.
    EXPECT_EQ(voice_is_playing(), 1) << "the drain is noted now";
    g_now_ms = 5999;
    EXPECT_EQ(voice_is_playing(), 1);
    EXPECT_EQ(voice_is_done(), 0);
    // The second runs from the noted drain at 5000, so 5999 is its last millisecond and 6000 is
    // past it.
    g_now_ms = 6000;
    EXPECT_EQ(voice_is_playing(), 0);
    EXPECT_EQ(voice_is_done(), 1) << "done until the next line starts";
    EXPECT_EQ(voice_is_done(), 1);
    voice_stop();
    EXPECT_EQ(voice_is_done(), 0);
}

TEST_F(VoicePackTest, OnTheTestClockALineKeepsToTheGameClockAndEndsOnlyOnceTheDeviceHasPlayedIt) {
    // The device takes a buffer every 20 ms, far slower than the game's clock, which jumps; its
    // own clock moves 5 ms a wait.
    ScopedEnv paced{"SDL_DISKAUDIODELAY", "20"};
    // The 1 switches to the test clock, under which the line's length and its last second are
    // reckoned in game time and not by the device's queue.
    clock_reset_for_test(1, 0);
    g_device_ms = 0;
    // The first function reads the device's clock and the second waits on it. The wait also sleeps
    // for 2 ms of real time, since the disk driver writes in real time and would otherwise get no
    // chance to catch up.
    voice_set_device_clock([] { return g_device_ms; },
                           [](uint32_t ms) {
                               g_device_ms += ms;
                               std::this_thread::sleep_for(std::chrono::milliseconds(2));
                           });
    voice_set_scene("briefing");
    Put("talk/c1_s2m3_briefing_r0.wav", Wav(22050, 1, 300));
    ASSERT_EQ(voice_play_line(0, "Three hundred ms.", 0), 1);
    // Whatever the device has taken by then, the line's time is the game clock's.
    const struct {
        // The line starts at 1000 and lasts 300 ms, so it is queued up to 1299 and drained at
        // 1300. Its extra second then keeps it playing up to 2299.
        int at_ms, queued, playing;
    } steps[] = {{1000, 1, 1}, {1299, 1, 1}, {1300, 0, 1}, {2299, 0, 1}};
    for (const auto& step : steps) {
        g_now_ms = step.at_ms;
        EXPECT_EQ(voice_is_queued(), step.queued) << step.at_ms;
        EXPECT_EQ(voice_is_playing(), step.playing) << step.at_ms;
        EXPECT_EQ(voice_is_done(), 0) << step.at_ms;
    }
    // Its second over, the game's clock stands until the device has played all of the line and
    // a second on its own clock has passed.
    g_now_ms = 2300;
    // This call does not return until the device has caught up, which is why the device clock must
    // have moved by at least a second afterwards.
    EXPECT_EQ(voice_is_playing(), 0);
    EXPECT_EQ(voice_is_done(), 1);
    EXPECT_GE(g_device_ms, 1000u);
    // Ending the scene closes the device, so this has to come before the file is read.
    voice_end_scene();
    const std::string raw = ReadFile(base_ / "voice.raw");
    size_t sound = 0;
    // Two bytes make one mono sample. The device also writes silence around the line, so samples
    // that are not zero are counted: 22050 * 300 / 1000 = 6615 of them.
    for (size_t i = 0; i + 1 < raw.size(); i += 2)
        sound += raw[i] != 0 || raw[i + 1] != 0;
    EXPECT_EQ(sound, 22050u * 300 / 1000) << "the whole line was heard before it ended";
}

TEST_F(VoicePackTest, TheDeviceIsKeptForTheSameFormatAndReopenedForAnother) {
    Put("same-a.wav", Wav(22050, 1, 20));
    Put("same-b.wav", Wav(22050, 1, 20));
    Put("other-rate.wav", Wav(44100, 1, 20));
    Put("other-channels.wav", Wav(44100, 2, 20));
    // The opens are a running total. Going back to the first format at the end costs a fourth
    // open, since one device is kept and not one for each format.
    const struct {
        const char* film;
        int opens;
    } steps[] = {{"same-a", 1},     {"same-b", 1},         {"other-rate", 2},
                 {"other-rate", 2}, {"other-channels", 3}, {"same-a", 4}};
    for (const auto& step : steps) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(voice_play_film(step.film), 1) << step.film;
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find(std::string("film voice: ") + step.film), std::string::npos) << log;
        EXPECT_EQ(voice_device_opens(), step.opens) << step.film;
    }
    // The films above ran outside a scene, so a scene is begun here just to be ended.
    voice_set_scene("medal");
    voice_end_scene();
    EXPECT_EQ(voice_device_is_open(), 0) << "the scene's end closes the device";
}

TEST_F(VoicePackTest, ABrokenWavOrANameLeadingOutOfThePackPlaysNothing) {
    voice_set_scene("briefing");
    // The length is given because the text holds zero bytes; without it the string would end after
    // five characters.
    Put("talk/c1_s2m3_briefing_r0.wav", std::string("RIFF\x10\0\0\0WAVEfmt garbage", 23));
    // From talk/text, "../../outside" leads to outside.wav at the pack's root, which the next line
    // creates. The silence expected below is therefore due to the name and not to a missing file.
    Put("talk/text.tsv", "escape\t../../outside\t-1\nabsolute\t/etc/passwd\t-1\n");
    Put("outside.wav", Wav(22050, 1, 20));
    testing::internal::CaptureStderr();
    EXPECT_EQ(voice_play_line(0, "A line.", 0), 0);
    voice_play_radio("Escape.");
    EXPECT_EQ(voice_play_film("../outside"), 0);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("talk/c1_s2m3_briefing_r0.wav is not a WAV that plays"), std::string::npos)
        << log;
    EXPECT_NE(log.find("\"../outside.wav\" is refused"), std::string::npos) << log;
    EXPECT_EQ(log.find("radio: "), std::string::npos) << log;
    EXPECT_EQ(voice_is_playing(), 0);
    EXPECT_EQ(voice_device_opens(), 0);
    // A WAV that loads in a format no device takes: the line says which file stays silent.
    Put("nine.wav", Wav(1, 9, 4000));
    testing::internal::CaptureStderr();
    // At 1 Hz the 4000 ms are four frames of nine samples, so the file has sound in it and it is
    // the device that turns it down.
    EXPECT_EQ(voice_play_film("nine"), 0);
    const std::string device_log = testing::internal::GetCapturedStderr();
    EXPECT_NE(device_log.find("voice: no voice device for 1 Hz, 9 channels ("), std::string::npos)
        << device_log;
    EXPECT_NE(device_log.find("nine.wav stays silent\n"), std::string::npos) << device_log;
}

TEST_F(VoicePackTest, TheRadioFindsItsLineByTextAndLeavesTheSceneLineAlone) {
    Put("talk/text.tsv", "* roger\troger\t-1\n");
    Put("talk/text/roger.wav", Wav(22050, 1, 20));
    testing::internal::CaptureStderr();
    // The key is "alpha one roger": the speaker's name stays in it, and the star in "* roger"
    // takes its two words.
    voice_play_radio("Alpha One: Roger.");
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("voice: 1 recordings by text from "), std::string::npos) << log;
    EXPECT_NE(log.find("radio: talk/text/roger\n"), std::string::npos) << log;
    EXPECT_EQ(voice_is_playing(), 0) << "a radio line is no scene line";
    EXPECT_EQ(voice_device_opens(), 1);
}

// ---- Voiced scenes ----

// A film of endless frames every 40 ms on a clock that moves 1 ms a sleep and 1 ms a present.
struct FakeScene {
    // The scene's own clock, in milliseconds. It moves when the code under test sleeps or
    // presents, so the durations in the logs do not depend on the machine.
    uint32_t now = 0;
    int events = 0; // events still to come, each a key press
    int presents = 0;
    int shown = 0;
    uint32_t film_ms = 0; // 0: endless
    // Starts at a number no film reaches, so that frame 0 counts as new.
    uint32_t frame = ~0u; // the film's frame last decoded
    std::string subtitle;
};
// Shared by all the functions in kFakeIo, which capture nothing. Tests assign a fresh FakeScene
// before a run, which also sets the clock back to 0.
FakeScene g_scene;
uint8_t g_pixels[4] = {};

// The functions are matched to the fields of VoiceSceneIo by position, so their order must follow
// that struct's.
const VoiceSceneIo kFakeIo = {
    [] { return g_scene.now; },
    [](uint32_t ms) { g_scene.now += ms; },
    [] {},
    [](int* type, int* value) {
        // Key presses are held back until 500 ms, which fixes the time a skipped scene reports.
        if (g_scene.events <= 0 || g_scene.now < 500) return 0;
        --g_scene.events;
        *type = 3;
        *value = 57;
        return 1;
    },
    [] {},
    [] { return 0; },
    [] { return 1; },
    [](const uint8_t*, int, int) {
        ++g_scene.shown;
        return 1;
    },
    [] {},
    [](int, int) {},
    [] { g_scene.now += 1; },
    [] {
        ++g_scene.presents;
        g_scene.now += 1;
    },
    [] { return uint32_t(62); },
    [](const char* text, int, int) { g_scene.subtitle = text; },
    [](const char*) { return static_cast<void*>(&g_scene); },
    [](void*) {},
    [](void*, uint32_t t) {
        // The answers are -1 for the film's end, 0 when the frame for this time is already decoded
        // and 1 for a new one. Frames change every 40 ms: 79 ms is still frame 1, 80 ms is frame
        // 2.
        if (g_scene.film_ms && t >= g_scene.film_ms) return -1;
        if (t / 40 == g_scene.frame) return 0;
        g_scene.frame = t / 40;
        return 1;
    },
    [](void*, int* w, int* h) {
        *w = *h = 1;
        return static_cast<const uint8_t*>(g_pixels);
    },
    [](void*) { return 1; },
};

TEST_F(VoicePackTest, ARoomLineWithoutARecordingLastsFortyFiveMsACharacterAndTwoSeconds) {
    Put("room-briefing.mp4", "a film the fake opens");
    voice_set_scene_io(&kFakeIo);
    voice_set_scene("briefing");
    // Twenty characters at 45 ms are 900 ms, and two seconds more make 2900. A duration given by
    // the caller replaces that sum, and a key press cuts the scene short at 500 ms.
    const struct {
        const char* line;
        int duration_ms;
        int events;
        const char* log;
    } cases[] = {
        {"Twenty characters!!!", 0, 0, "voiced: room-briefing 2900 ms\n"},
        {"Twenty characters!!!", 700, 0, "voiced: room-briefing 700 ms\n"},
        {"Twenty characters!!!", 0, 1,
         "voiced: room-briefing 500 ms (skipped by input event 3, value 57)\n"},
    };
    for (const auto& c : cases) {
        // The expected times hold for a line of exactly this length.
        ASSERT_EQ(std::strlen(c.line), 20u);
        g_scene = FakeScene{};
        g_scene.events = c.events;
        testing::internal::CaptureStderr();
        EXPECT_EQ(voice_play_room_line("briefing", c.line, c.duration_ms), 1);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find(c.log), std::string::npos) << log;
        EXPECT_EQ(g_scene.subtitle, c.line);
        EXPECT_GT(g_scene.presents, 0);
    }
    EXPECT_EQ(voice_play_room_line("bar", "No film for this room.", 0), 0);
}

TEST_F(VoicePackTest, AVideoLineRunsItsFilmOnceAndEndsASecondAfterItsWavHasPlayed) {
    voice_set_scene_io(&kFakeIo);
    // The line has to run on the scene's clock here. On the fixture's clock, which stands still
    // unless a test moves it, the second after the drain would never pass.
    voice_set_clock([] { return g_scene.now; });
    voice_set_scene("office");
    Put("talk/c1_s2m3_office_r2.mp4", "a film the fake opens");
    Put("talk/c1_s2m3_office_r2.wav", Wav(22050, 1, 30));
    g_scene = FakeScene{};
    g_scene.film_ms = 600;
    EXPECT_EQ(voice_line_has_video(2, "In my office."), 1);
    EXPECT_EQ(voice_line_has_video(3, "In my office."), 0);
    testing::internal::CaptureStderr();
    // A line that may be a film leaves it to the film when pictures can show.
    EXPECT_EQ(voice_play_line(2, "In my office.", 1), 0);
    EXPECT_EQ(voice_play_video_line(2, "In my office."), 1);
    const std::string log = testing::internal::GetCapturedStderr();
    // The 661 frames written for 30 ms last 29.98 ms, which is logged without the fraction.
    EXPECT_NE(log.find("voice: talk/c1_s2m3_office_r2 at 0 ms, 29 ms long"), std::string::npos)
        << log;
    unsigned ms = 0;
    const size_t at = log.find("voiced: talk/c1_s2m3_office_r2 ");
    ASSERT_NE(at, std::string::npos) << log;
    ASSERT_EQ(std::sscanf(log.c_str() + at, "voiced: talk/c1_s2m3_office_r2 %u ms", &ms), 1);
    // The film's end, then the line's second after its drain, which comes no sooner.
    EXPECT_GE(ms, 1600u);
    // 600 ms at 40 ms a frame are frames 0 to 14. More than 15 would mean that the film had
    // started over while the line's last second ran.
    EXPECT_EQ(g_scene.shown, 15) << "the film's frames, shown once";
    EXPECT_EQ(voice_is_playing(), 0) << "the scene's end stops the line";
}

} // namespace
