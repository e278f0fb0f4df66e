// The flight recorder, co-op, lobby and voice-chat services the platform, flight and campaign
// code call.
#pragma once

#include "coop/flight_recording.h"

union SDL_Event;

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

// The flight registers its state table and operations for the recorder at start-up
// (replay_set_flight, coop/flight_recording.h). Unset, nothing is seeded, applied or hashed.

// Co-op flight.
int coop_is_on();
int coop_net_role(); // 0 none, 1 host, 2 guest
int coop_in_sim_step();
void coop_sim_step_begin();
void coop_sim_step_end();
int coop_step_camera(); // 0: co-op is off and the caller runs its own camera
int coop_input_pass();  // 0 none, 1 keys only, 2 inside the step bracket
int coop_lockstep_frame();
int coop_filter_key(int key, int ctrl); // the key, or 255 for no key
void coop_draw_begin(int nesting_level);
void coop_draw_end();
int coop_pilot_of_ship(int slot); // pilot 1 up; 0 for slot 0; -1 none
int coop_ai_wings_enabled();
void coop_count_kill(int slot);
void coop_assign_mission_slots();
void coop_bind_pilot_ships();

// Co-op campaign sorties and the lobby.
int coop_poll_sortie_start();
int coop_lobby_poll();
int coop_sortie_in_campaign();
void coop_begin_sortie();
int coop_fly_sortie();
void coop_leave_lobby_game();
void coop_end_sortie(int flight_result);
int coop_sortie_under_way();
void coop_campaign_over();
int lobby_handle_open_key(const SDL_Event* event); // 1 when the event was F9's and consumed

// Registers co-op's share of the event pump and the recorder's Ctrl state with the platform;
// the game's start-up calls it once.
void coop_register_hooks();

// Voice chat.
void vchat_update();                                   // at the start of every event pump
int vchat_handle_push_to_talk(const SDL_Event* event); // 1 when consumed
