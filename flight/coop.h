// Co-op flight: up to four PCs fly one mission, every PC running the whole simulation in
// lock-step and each pilot flying a fighter of their own. The flight, cockpit and AI ask it
// whether co-op is on and who flies which ship; the flight loop brackets its steps, its input and
// its drawing with it. It works on the flight's state directly, so it lives beside it; the
// network under it is coop/coopnet.h. Game thread only.
#pragma once

#include <cstdint>

// Seats and commands.
int coop_is_on();
int coop_net_role();              // 0 none, 1 host, 2 guest
int coop_pilot_of_ship(int slot); // pilot 1 up; 0 for slot 0; -1 none
int coop_ai_wings_enabled();      // 1: the computer flies the other pilots' fighters
void coop_assign_mission_slots(); // at mission start, before the mission's ships are made
void coop_bind_pilot_ships();     // once they exist
// Around every simulation step: each PC runs it from the same view, whatever its pilot sees.
void coop_sim_step_begin();
void coop_sim_step_end();
int coop_in_sim_step();
int coop_step_camera(); // 0: co-op is off and the caller runs its own camera

// The lock-step.
uint32_t coop_start(uint32_t seed); // the seed every PC flies, agreed at mission start
int coop_input_pass();              // 0 none, 1 keys only, 2 inside the step bracket
int coop_lockstep_frame();          // one frame's input in place of the flight's; -1 ends it
int coop_filter_key(int key, int ctrl); // the key, or 255 for no key

// The pilots' fighters: a kill in a lobby sortie counts for the pilot whose ship made it (the
// campaign credits the tally after the sortie).
void coop_count_kill(int slot);

// Another pilot's view: the drawing runs with the viewed pilot's fighter in slot 0 and leaves
// the simulation's state as it found it.
void coop_draw_begin(int kind); // 1 the space view, 0 the cockpit; nested calls only count
void coop_draw_end();
