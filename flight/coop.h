// Co-op flight: up to four PCs fly one mission, every PC running the whole simulation in
// lock-step and each pilot flying a fighter of their own. The flight, cockpit and AI ask it
// whether co-op is on and who flies which ship; the flight loop brackets its steps, its input and
// its drawing with it. It works on the flight's state directly, so it lives beside it; the
// network under it is coop/coopnet.h. Game thread only.
#pragma once

#include <cstdint>

struct StepRecord;

// Seats and commands. The settings come from the environment (SR1_PRISM_COOP, _HOST, _JOIN,
// _PILOTS, _PILOT, _AI_WINGS), each read once; a sortie or the lobby start may set them.
int coop_is_on();
int coop_net_role();                // 0 none, 1 host, 2 guest
int coop_pilot_count();             // 1..4; 1 with co-op off
int coop_local_pilot();             // 0..3: the pilot this PC flies
int16_t coop_pilot_ship(int pilot); // its object slot; -1 none
int coop_pilot_of_ship(int slot);   // pilot 1 up; 0 for slot 0; -1 none
int coop_ai_wings_enabled();        // 1: the computer flies the other pilots' fighters
void coop_assign_mission_slots();   // at mission start, before the mission's ships are made
void coop_bind_pilot_ships();       // once they exist
// What the lobby start and the sorties decide: co-op on or off for the flights to come, the
// network role (0 after a failed lobby start), and this PC's lobby seat with the pilot count.
void coop_set_on(int on);
void coop_set_net_role(int role);
void coop_set_lobby_seat(int seat, int pilot_count);
// A pilot's fighter (1..3): -1 once it is gone.
void coop_set_pilot_ship(int pilot, int16_t slot);
// The aMissionShip entry a pilot's fighter was placed as (0..3); -1 none.
int16_t coop_pilot_mission_ship(int pilot);

// One step of a pilot's control of their fighter, 8 bytes on the wire in this order.
struct PilotCommand {
    int8_t yaw, pitch, roll;
    int8_t speed; // whole speed units added to the set speed, -100..100; 127 stops; 0 none
    uint8_t guns, afterburner, missile, target; // 0 or 1; target: the next target
};
constexpr int PILOT_COMMAND_BYTES = 8;
constexpr int8_t PILOT_COMMAND_STOP = 127;
constexpr int PILOT_COMMAND_AXIS_LIMIT = 9;
constexpr int PILOT_COMMAND_SPEED_LIMIT = 100;
constexpr int COOP_MAX_PILOTS = 4;
void EncodePilotCommand(const PilotCommand& command, uint8_t* out);
void DecodePilotCommand(const uint8_t* in, PilotCommand* out);
// A received command made safe before it is stored; every PC applies the same rule, so the
// shared steps stay alike. Axes are held to -9..9, a speed outside -100..100 that is not the
// stop code becomes 0, flags become 0 or 1.
void SanitizePilotCommand(PilotCommand* command);
// This PC's command from the current step record, and the same from its parts.
void coop_command_from_step();
void CommandFromStep(const StepRecord& step);
void coop_make_pilot_command(int yaw, int pitch, int roll, int key, int previous_key,
                             int speed_change, int afterburner, int guns);
// A pilot's entry of the command table (0..3); the lock-step writes the others' entries.
PilotCommand& coop_pilot_command(int pilot);

// Around every simulation step: each PC runs it from the same view, whatever its pilot sees.
void coop_sim_step_begin();
void coop_sim_step_end();
int coop_in_sim_step();
int coop_step_camera(); // 0: co-op is off and the caller runs its own camera

// The lock-step.
uint32_t coop_start(uint32_t seed);     // the seed every PC flies, agreed at mission start
int coop_input_pass();                  // 0 none, 1 keys only, 2 inside the step bracket
int coop_lockstep_frame();              // one frame's input in place of the flight's; -1 ends it
int coop_filter_key(int key, int ctrl); // the key, or 255 for no key

// The other pilots' fighters, steered after the shared-step pass of every co-op frame from
// the pilot command table (or, in the local test mode, by the test bots).
void coop_fly_other_pilots();
int coop_bots_enabled(); // SR1_PRISM_COOP_BOTS, read once; always 0 with a network role
void coop_bot_command(int pilot, int frame, PilotCommand* out);
void coop_apply_pilot_command(int slot, const PilotCommand& command);
void coop_next_target(int slot);

// The host's campaign state as the launch message carries it. Unpacking takes it over only
// when it is at the sortie's series, mission and campaign set: 1 taken, 0 kept (another
// mission, logged), -1 refused (a field out of range, logged; the sortie is refused).
constexpr int COOP_CAMPAIGN_STATE_BYTES = 372;
void coop_pack_campaign_state(uint8_t* out);
int coop_unpack_campaign_state(const uint8_t* in, int series, int mission, int campaign_set);

// The pilots' fighters: a kill in a lobby sortie counts for the pilot whose ship made it (the
// campaign credits the tally after the sortie).
void coop_count_kill(int slot);

// Another pilot's view: the drawing runs with the viewed pilot's fighter in slot 0 and leaves
// the simulation's state as it found it. Only the outermost pair acts.
void coop_draw_begin(int kind); // 1 the space view, 0 the cockpit; nested calls only count
void coop_draw_end();
// The pilot whose view this PC draws: SR1_PRISM_COOP_VIEW (read once), this PC's own pilot when
// it is absent or -2; one that is not a pilot of the flight is drawn as the host's view.
int coop_view_pilot();
// Slot 0 and slot b exchanged in every per-slot array of the flight's state table, and every
// slot number it holds renumbered (0 and b trade places): twice is no change.
void coop_swap_slot(int b);
// A slot's entries back as the drawing pass found them.
void coop_restore_slot(int slot);
// At each flight or sortie start, with the lock-step: the drawing's own camera and the pilots'
// cockpits are forgotten.
void coop_reset_view_state();

// What one pilot's cockpit keeps of its own between frames: the VDU pages, the target lock,
// the current nav point and the stick. The flight has one live set (the player's); drawing a
// pilot's view exchanges that pilot's record with it for the pass.
struct CoopPilotCockpit {
    int32_t vdu_mode_stack[2][4];
    int8_t vdu_top[2];
    int16_t target_locked;
    int16_t lock_timer;
    int8_t current_nav_point;
    int8_t nav_order_pos;
    int16_t pilot_input[3];
    int16_t pilot_input_extra[3];
};
void coop_exchange_cockpit(CoopPilotCockpit* record);
// Pilot 1..3's record (null for any other); a pilot not seen yet starts from the live cockpit.
CoopPilotCockpit* coop_pilot_cockpit(int pilot);

// Every global of co-op's flight back to its start value, the settings unread (for tests).
void ResetCoopState();
void ResetCoopViewState(); // the drawing's part of it
void ResetCoopPilotsState(); // the other pilots' fighters' part
