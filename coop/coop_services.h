// The flight recorder, the lobby screen and voice chat: the services of co-op that need no game
// state, with the network layer (coop/coopnet.h), the lock-step's one road to the lobby and the
// other PCs, and the recorder's step services (coop/recorder.h) it moves the shared steps through.
// Co-op's game rules live beside the state they change: the flight's co-op in flight/coop.h, the
// campaign's sorties in campaign/coop_sortie.h.
#pragma once

#include "coop/coopnet.h"
#include "coop/flight_recording.h"
#include "coop/recorder.h"

union SDL_Event;
struct SDL_Window;

// Flight recorder.
void replay_choose_flight_seed(); // seeds the flight's random generator on the game thread
void replay_begin_flight();       // seeds it too, unless the seed was chosen already
void replay_end_flight();
void replay_count_step_before_flight(const char* caller);
// The step's pilot input, first thing in each input pass: 1 when the recorded or co-op's shared
// step was put in place; 0 when the flight reads its live input now and then hands it over
// with replay_live_step (the pilot actions it takes meanwhile are noted for the step).
int replay_step_input();
void replay_live_step(const StepRecord& input); // the input fields; the actions stay the noted
// Kind: a PilotActionKind (coop/flight_recording.h). 1: the caller must not act.
int replay_note_pilot_action(int kind, int value);
int replay_control_key_state(); // 0x8000 down, 0 up, -1 the live key counts
void replay_end_step();
const StepRecord& replay_current_step(); // the step being run: its input and actions
// 1 while this run writes its flights to a recording or plays them from one.
int replay_flight_in_file();
// The step being run (from 0 at each flight's start), and 1 while a flight is on
// (coop/recorder.h).
uint32_t replay_step_number();
int replay_flight_active();

// The flight registers its state table and operations for the recorder at start-up, with the
// lock-step's answers the recorder asks (replay_set_flight, coop/flight_recording.h). Unset,
// nothing is seeded, applied or hashed, and there is no co-op.

// The lobby screen: F9 in the rooms opens it (1 when the event was F9's and consumed). What it
// shows of the campaign and what it starts there come from what the campaign hands it.
int lobby_handle_open_key(const SDL_Event* event);
// Runs the lobby screen until it closes (null window: the focused one); the rooms' poll opens it
// too when a sortie has come back.
void lobby_open_screen(SDL_Window* window);
// What the screen asks of the campaign and starts there, registered by the campaign. Unset, the
// screen offers one series of one mission and launches nothing.
struct LobbyCampaignCalls {
    const char* (*pilot_name)();
    int (*series_count)();
    int (*missions_in_series)(int series); // series from 1
    const char* (*series_name)(int series);
    void (*campaign_position)(int* series, int* mission); // mission from 0
    void (*launch_sortie)(int series, int mission);
    int (*poll_sortie_start)(); // 1 when the launch was accepted
    const char* (*result_text)();
    void (*clear_result_text)();
    int (*recently_polled)(uint32_t within_ms); // a room polled the co-op logic that recently
};
void lobby_set_campaign_calls(const LobbyCampaignCalls* calls); // null: the stand-ins
// The wing wait panel over the window while a sortie's start waits for its pilots: the title,
// the mission, the pilots taking part and those at the start, the whole seconds waited.
void lobby_draw_wait_panel(const char* title, const char* subtitle, uint32_t present,
                           uint32_t arrived, int seconds);
void lobby_hide_wait_panel();
// The small overlay naming who talks (bit per seat) while neither the lobby screen nor the wait
// panel shows; an empty mask takes it away.
void lobby_draw_voice_overlay(uint32_t talking);

// Registers co-op's share of the event pump and the recorder's Ctrl state with the platform;
// the game's start-up calls it once.
void coop_register_hooks();

// Voice chat.
void vchat_update();                                   // at the start of every event pump
int vchat_handle_push_to_talk(const SDL_Event* event); // 1 when consumed
int vchat_has_microphone();
int vchat_seat_talking(int seat);
float vchat_talk_level(); // this PC's own voice, 0..1
