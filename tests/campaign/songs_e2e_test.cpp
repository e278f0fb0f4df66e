// End to end: the real sr1-prism flies the sample convoy fight with the sample HD pack's songs,
// under SDL's disk audio driver, each device writing its own file (the songs' through
// SR1_PRISM_SONGS_DISKAUDIOFILE). The songs' capture is read back by the songs' keynotes: the
// cruise, then the battle song through its four sections and round again, the kill's sting, and
// the battle song back where it was; the game's mixer meanwhile plays no stream music. The
// flight takes no input, so its steps are the same on the real clock the capture needs.
#include "tests/campaign/direct_flight.h"
#include "tests/support/sample_set.h"
#include "tests/support/test_support.h"
#include "tests/tools/stream_pitch.h"
#include "tools/writers/sample_hd.h"
#include "tools/writers/sample_hd_songs.h"
#include "tools/writers/sample_missions.h"
#include "tools/writers/sample_streams.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kSongsRate = 48000;

struct Part {
    int song, section;
    bool operator==(const Part& o) const { return song == o.song && section == o.section; }
};

// The song sections heard in order: a section counts once it rules two windows of 0.1 s in a
// row (every 0.05 s), and once per stretch.
std::vector<Part> PartsHeard(const std::string& raw, std::vector<size_t>* at_frames) {
    std::vector<int16_t> left(raw.size() / 8);
    for (size_t i = 0; i < left.size(); ++i) {
        float v;
        std::memcpy(&v, raw.data() + 8 * i, sizeof v);
        left[i] = int16_t(std::lround(std::max(-1.0f, std::min(1.0f, v)) * 32767));
    }
    const size_t window = kSongsRate / 10, hop = window / 2;
    std::vector<Part> order;
    Part last{-1, -1};
    int run = 0;
    for (size_t at = 0; at + window <= left.size(); at += hop) {
        Part best{-1, -1};
        double best_power = 0, second = 0;
        for (int song = 0; song < SAMPLE_SONG_COUNT; ++song)
            for (int s = 0; s < sample_song_sections(song); ++s) {
                const double p =
                    GoertzelPower(left, at, window, sample_song_keynote_hz(song, s), kSongsRate);
                if (p > best_power) {
                    second = best_power;
                    best_power = p;
                    best = {song, s};
                } else if (p > second) {
                    second = p;
                }
            }
        const double floor = 2000.0 * double(window) / 4;
        if (best_power < floor * floor || best_power < 4 * second) best = {-1, -1};
        run = best == last ? run + 1 : 1;
        last = best;
        if (best.song >= 0 && run == 2 && (order.empty() || !(order.back() == best))) {
            order.push_back(best);
            at_frames->push_back(at);
        }
    }
    return order;
}

std::vector<int16_t> GameLeft(const std::string& raw) {
    std::vector<int16_t> left(raw.size() / 4);
    for (size_t i = 0; i < left.size(); ++i)
        left[i] = int16_t(uint8_t(raw[4 * i]) | (uint8_t(raw[4 * i + 1]) << 8));
    return left;
}

size_t LineAt(const std::string& log, const std::string& line) {
    return log.find(line);
}

TEST(SongsEndToEnd, BattleSongLoopsGivesWayToTheStingAndComesBackWhereItWas) {
    TempDir dir;
    std::string error;
    ASSERT_TRUE(CopySampleSet(dir.path(), &error)) << error;
    TempDir pack;
    ASSERT_TRUE(sample_hd_write_songs(pack.path(), &error)) << error;
    TempDir out;
    const std::string songs_capture = out / "songs.raw";
    const std::string game_capture = out / "game.raw";
    ScriptedRun run;
    // No input: the hunter ends the flight in about half a minute at full speed (a slower
    // machine only stretches the songs' real time between the flight's steps); the ejection
    // only bounds a run that went wrong. No dumps: on the real clock their writing would hold
    // the flight back.
    run.script = "150000 key Left_Ctrl;30 key e";
    run.dump_dir = "";
    run.timeout_s = 240;
    run.env = {"SDL_AUDIODRIVER=disk",
               "SDL_DISKAUDIOFILE=" + game_capture,
               "SR1_PRISM_SONGS_DISKAUDIOFILE=" + songs_capture,
               "SR1_PRISM_MUSIC=" + pack / "music",
               "SR1_PRISM_FLIGHT_SEED=3",
               "SR1_PRISM_WINDOW=320x200",
               "XDG_DATA_HOME=" + out.path()};
    const ProgramRun result = RunScripted(
        {BuiltProgram("sr1-prism"), "Kzfguc", "l", "s" + std::to_string(SAMPLE_AI_SERIES), "m0"},
        dir / "SR1/GAMEDAT", run);
    ASSERT_FALSE(result.timed_out) << result.errors;
    ExpectCleanExit(result);
    const std::string& log = result.errors;
    const std::string battle = pack / "music/" + sample_song_file(SAMPLE_SONG_BATTLE);
    const std::string sting = pack / "music/" + sample_song_file(SAMPLE_SONG_STING);
    EXPECT_NE(log.find("songs: 3 in " + pack / "music" + "\n"), std::string::npos) << log;
    EXPECT_NE(log.find("songs: device at 48000 Hz, open at "), std::string::npos) << log;
    // The battle song plays, the sting takes over, the battle carries on after it.
    const size_t lines[] = {
        LineAt(log, "song: the game's own music muted at "),
        LineAt(log, "song: " + battle + " is playing (44100 Hz, 2 channels; gain 0.78)\n"),
        LineAt(log, "song: " + sting + " is playing"),
        LineAt(log, "song: back to " + battle + " after the sting\n"),
        LineAt(log, "song: " + battle + " carries on\n"),
    };
    for (size_t i = 0; i < std::size(lines); ++i) {
        ASSERT_NE(lines[i], std::string::npos) << "line " << i << ":\n" << log;
        if (i > 0) {
            EXPECT_LT(lines[i - 1], lines[i]) << log;
        }
    }
    EXPECT_EQ(log.find("couldn't play"), std::string::npos) << log;

    std::vector<size_t> at;
    const std::vector<Part> heard = PartsHeard(ReadFile(songs_capture), &at);
    std::string said;
    for (const Part& p : heard)
        said += sample_song_name(p.song) + std::string(":") + std::to_string(p.section) + " ";
    size_t s = 0;
    while (s < heard.size() && heard[s].song != SAMPLE_SONG_STING)
        ++s;
    ASSERT_LT(s, heard.size()) << "no sting heard: " << said;
    ASSERT_GE(s, 1u) << said;
    ASSERT_LT(s + 1, heard.size()) << said;
    // Before the sting: the battle's sections in order, round more than once.
    size_t first_battle = 0;
    while (first_battle < s && heard[first_battle].song != SAMPLE_SONG_BATTLE)
        ++first_battle;
    ASSERT_GE(s - first_battle, 5u) << "the battle did not loop before the sting: " << said;
    EXPECT_EQ(heard[first_battle].section, 0) << said;
    for (size_t i = first_battle + 1; i < s; ++i) {
        EXPECT_EQ(heard[i].song, SAMPLE_SONG_BATTLE) << said;
        EXPECT_EQ(heard[i].section, (heard[i - 1].section + 1) % 4) << said;
    }
    // After it: the battle again, in the section it left or the next, within seconds.
    const Part before = heard[s - 1], after = heard[s + 1];
    EXPECT_EQ(after.song, SAMPLE_SONG_BATTLE) << said;
    EXPECT_TRUE(after.section == before.section || after.section == (before.section + 1) % 4)
        << said;
    EXPECT_LT(at[s + 1] - at[s], size_t(5 * kSongsRate)) << said;

    // The game's mixer meanwhile plays no stream music: no section of the mission stream.
    const std::vector<uint32_t> stream =
        SectionsHeard(GameLeft(ReadFile(game_capture)), SAMPLE_STREAM_MISSION);
    EXPECT_TRUE(stream.empty()) << stream.size() << " stream sections heard";
}

} // namespace
