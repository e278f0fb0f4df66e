// The music and effect front end with recording fakes of the Streamer, the songs, the WAV
// player and the FM effects, and a scripted flight answering its questions.
#pragma once

#include "audio/audio_services.h"
#include "audio/music_triggers.h"
#include "audio/sound_effects.h"
#include "platform/startup.h"
#include "tests/support/audio_recorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

struct FakeFlight {
    int simulator = 0, frame = 0;
    int missile = 0, tailed = 0, tailing = 0, damage = 0;
    int enemies_left = 1; // CheckEnemyPresence (1)
    int enemies_near = 0; // CheckEnemyPresence (2)
    int goal = 0, goal_ship = -1, goal_met = 0, home = 0;
    int side[64] = {};
    int pilot[64] = {};
    int mission_ship[64] = {};
    int wingman = -1;
    int draw = 1;  // what RandomBetween (0, 3) gives
    int draws = 0; // how many were taken
    int object_class[64] = {};
    int distance[64] = {}, last_distance[64] = {}, screen_x[64] = {};
    int32_t fly_by_dot[64] = {};
    int32_t place_distance[64] = {}, place_right_dot[64] = {};
};

class MusicFrontTest : public testing::Test {
  public:
    static FakeFlight flight;
    static std::vector<std::string> calls;
    static int playing;
    static int dos_data;  // the DOS edition's data: FM effects
    static int fm_result; // what the FM effect start answers
    static void Note(const std::string& call) { calls.push_back(call); }

  protected:
    void SetUp() override {
        ResetMusicTriggerState();
        ResetSoundEffectState();
        flight = FakeFlight{};
        for (int& x : flight.screen_x)
            x = -32767;
        for (int& p : flight.pilot)
            p = 255;
        calls.clear();
        playing = 0;
        dos_data = 0;
        fm_result = 1;
        saved_library_ = nWin95SoundLibrary;
        nWin95SoundLibrary = 1;
        saved_hooks_ = audio_flight_hooks();
        music_set_back_ends(&kMusic);
        effects_set_back_ends(&kEffects);
        audio_set_flight_hooks(Hooks());
    }
    void TearDown() override {
        audio_set_flight_hooks(saved_hooks_);
        audio_recorder_install();
        nWin95SoundLibrary = saved_library_;
        ResetMusicTriggerState();
        ResetSoundEffectState();
    }
    std::vector<std::string> Take() {
        std::vector<std::string> out;
        out.swap(calls);
        return out;
    }

    static FlightAudioHooks Hooks() {
        FlightAudioHooks h;
        h.simulator_mode = [] { return flight.simulator; };
        h.space_frame = [] { return flight.frame; };
        h.is_target_of_missile = [](int) { return flight.missile; };
        h.find_enemy_on_tail = [](int) { return flight.tailed; };
        h.is_on_player_target_tail = [](int) { return flight.tailing; };
        h.rate_player_damage = [] { return flight.damage; };
        h.check_enemy_presence = [](int kind) {
            return kind == 1 ? flight.enemies_left : flight.enemies_near;
        };
        h.ship_goal = [](int) { return flight.goal; };
        h.ship_goal_ship = [](int) { return flight.goal_ship; };
        h.is_ship_goal_met = [](int) { return flight.goal_met; };
        h.heading_home = [] { return flight.home; };
        h.ship_side = [](int s) { return s >= 0 && s < 64 ? flight.side[s] : -1; };
        h.ship_pilot = [](int s) { return flight.pilot[s]; };
        h.ship_mission_ship = [](int s) { return flight.mission_ship[s]; };
        h.wingman_slot = [] { return flight.wingman; };
        h.random_between = [](int, int) {
            ++flight.draws;
            return flight.draw;
        };
        h.object_class = [](int s) { return flight.object_class[s]; };
        h.object_distance = [](int s) { return flight.distance[s]; };
        h.object_last_distance = [](int s) { return flight.last_distance[s]; };
        h.object_screen_x = [](int s) { return flight.screen_x[s]; };
        h.fly_by_dot = [](int s) { return flight.fly_by_dot[s]; };
        h.sound_placement = [](int s, int32_t* dot) {
            *dot = flight.place_right_dot[s];
            return flight.place_distance[s];
        };
        return h;
    }

    static constexpr MusicBackEnds kMusic = {
        [] { return "streams/"; },
        [] {
            Note("init");
            return 0;
        },
        [] { Note("destroy"); },
        [](const char* path) {
            Note(std::string("open ") + path);
            return 0;
        },
        [] { Note("close"); },
        [] {
            Note("play");
            playing = 1;
        },
        [] {
            Note("stop");
            playing = 0;
        },
        [](int c) { Note("trigger " + std::to_string(c)); },
        [](int c) { Note("jump " + std::to_string(c)); },
        [](int v) { Note("intensity " + std::to_string(v)); },
        [](uint16_t v) { Note("volume " + std::to_string(v)); },
        [] { return 7; },
        [] { return 1234; },
        [](int option, uintptr_t value) {
            Note("option " + std::to_string(option) + " " + std::to_string(value));
        },
        [] { return playing; },
        [](int track) { Note("song " + std::to_string(track)); },
        [] { Note("song_stop"); },
    };
    static constexpr EffectBackEnds kEffects = {
        [](const char* name, int loop, int level, int pan) {
            Note(std::string("wave ") + name + " " + std::to_string(loop) + " " +
                 std::to_string(level) + " " + std::to_string(pan));
        },
        [](int effect, int volume, int pan, int owner, int loop) {
            Note("fm " + std::to_string(effect) + " " + std::to_string(volume) + " " +
                 std::to_string(pan) + " " + std::to_string(owner) + " " + std::to_string(loop));
            return fm_result;
        },
        [] { return dos_data; },
        [] { Note("vdu"); },
    };

  private:
    int32_t saved_library_ = 1;
    FlightAudioHooks saved_hooks_;
};

inline FakeFlight MusicFrontTest::flight;
inline std::vector<std::string> MusicFrontTest::calls;
inline int MusicFrontTest::playing = 0;
inline int MusicFrontTest::dos_data = 0;
inline int MusicFrontTest::fm_result = 1;
