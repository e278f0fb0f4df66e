// Co-op flight: up to four PCs fly one mission, every PC running the whole simulation in
// lock-step and each pilot flying a fighter of their own. The flight, cockpit and AI ask it
// whether co-op is on and who flies which ship; the flight loop brackets its steps, its input and
// its drawing with it. It works on the flight's state directly, so it lives beside it; the
// network under it is coop/coopnet.h. Game thread only.
#pragma once

#include "coop/coop_services.h"

#include <cstddef>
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
// The replay of a co-op flight flies with the seats it was recorded with, whatever the
// environment says: the pilot count, this PC's pilot and whether the computer flew the others.
void coop_set_replay_seats(int pilots, int pilot, int ai_wings);
// The flight's co-op block for its recording: 1 when several pilots fly it, else 0.
int coop_flight_block(CoopFlightBlock* out);
// The pilot of this flight this PC flies: coop_local_pilot when it is one of the flight's
// pilots, else 0 (the local test mode's setting may name a seat the flight does not have).
int coop_flown_pilot();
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

// The lock-step. Every PC runs step s from the shared step s: the host's input of step s - 3 and
// the commands the other pilots sent for it; the host bundles it and sends the last four each
// frame, each joiner sends the host its commands for the steps ahead and a digest every 20 steps.
uint32_t coop_start(uint32_t seed);     // the seed every PC flies, agreed at each flight's start
uint32_t coop_start_sortie(uint32_t seed); // the same for a lobby sortie's flight
// A co-op flight without a network (one PC's test mode, a replay) starts as the networked ones
// do, its idle objects settled, so that a networked flight's recording replays step for step.
void coop_start_offline();
int coop_input_pass();                  // 0 none, 1 keys only, 2 inside the step bracket
int coop_lockstep_frame();              // one frame's input in place of the flight's; -1 ends it
// Once a flight ended: a joiner says it flew the last step; the host sends that step again until
// each joiner did (at most a second).
void coop_end_flight();
int coop_filter_key(int key, int ctrl); // the key, or 255 for no key
void coop_poll_messages();              // every received message handled
// Polls until the predicate holds (1), or the stop flag or the time-out ends the wait (0); a closed
// or failed lobby ends it too, with the predicate's answer once what came before is read. After
// 1500 ms it logs once "co-op: waiting for <what>".
int coop_wait_until(int (*predicate)(void*), void* argument, uint32_t timeout_ms, const char* what);
void coop_reset_lockstep(); // every ring, sum, flag and launch forgotten; pending messages dropped
// Why the last co-op flight ended early: the first reason stored wins until it is cleared.
constexpr int COOP_RESULT_TEXT_SIZE = 160;
void coop_set_result_text(const char* text);
const char* coop_result_text(); // null when none
void coop_clear_result_text();
int coop_stopped(); // 1 once the flight must end

// The sortie the campaign flies through the lobby: set at its start, null once it is over.
struct CoopSortie {
    uint32_t number;
    int pilot_count;    // highest occupied seat + 1
    uint32_t present;   // bit i: pilot i takes part
    int series;         // the campaign's, from 1
    int mission;        // within the series, from 0
    int campaign_set;
    char series_name[48];
};
void coop_set_sortie(const CoopSortie* sortie);

// The wire forms (the first byte is the kind; little-endian; a length other than the kind's is
// no message).
constexpr int COOP_RING_STEPS = 64;
constexpr uint32_t COOP_STEP_WINDOW = 32;   // a step further from this PC's is dropped
constexpr uint32_t COOP_INPUT_DELAY = 3;    // the host's input of step s runs at s + 3
constexpr int COOP_STEP_INPUT_BYTES = 84;   // the step record's input bytes
constexpr int COOP_SHARED_STEP_BYTES = 117;
constexpr int COOP_MESSAGE_STEPS = 4;
constexpr int COOP_PILOT_STEPS_BYTES = 46;  // kind 1, joiner to host
constexpr int COOP_SHARED_STEPS_BYTES = 474; // kind 2, host to joiner
constexpr int COOP_DIFFER_BYTES = 5;        // kind 3, host to joiner
constexpr int COOP_READY_BYTES = 5;         // kind 4, joiner to host
constexpr int COOP_LAUNCH_BYTES = 382;      // kind 5, host to joiner
enum : uint8_t {
    COOP_PILOT_STEPS = 1,
    COOP_SHARED_STEPS = 2,
    COOP_MISSIONS_DIFFER = 3,
    COOP_READY = 4,
    COOP_LAUNCH = 5,
};

struct SharedStep {
    uint8_t input[COOP_STEP_INPUT_BYTES]; // the host's step input
    PilotCommand command[COOP_MAX_PILOTS]; // slot 0 always empty
    uint8_t mask; // bit 0 the host's input; bit i pilot i's command
};
void EncodeSharedStep(const SharedStep& step, uint8_t* out);
void DecodeSharedStep(const uint8_t* in, SharedStep* out);
void MakeNeutralSharedStep(SharedStep* out, uint8_t mask);

struct CoopPilotSteps {
    uint8_t count; // 1..4
    uint32_t first;
    PilotCommand command[COOP_MESSAGE_STEPS];
    uint32_t digest_step; // 0: none
    uint32_t digest;
};
struct CoopSharedSteps {
    uint8_t count; // 1..4
    uint32_t first;
    SharedStep step[COOP_MESSAGE_STEPS];
};
struct CoopLaunch {
    uint32_t sortie;
    uint32_t seed;
    uint8_t mask; // bit i: pilot i flies
    uint8_t campaign[372]; // the host's campaign state (COOP_CAMPAIGN_STATE_BYTES)
};
// Each writer returns the message's length; each reader is false for another kind, another
// length or a count outside 1..4. Commands are read as they came (the receiver sanitises).
int EncodeCoopPilotSteps(const CoopPilotSteps& message, uint8_t* out);
bool DecodeCoopPilotSteps(const uint8_t* in, int length, CoopPilotSteps* out);
int EncodeCoopSharedSteps(const CoopSharedSteps& message, uint8_t* out);
bool DecodeCoopSharedSteps(const uint8_t* in, int length, CoopSharedSteps* out);
int EncodeCoopWordMessage(uint8_t kind, uint32_t value, uint8_t* out); // kinds 3 and 4
bool DecodeCoopWordMessage(const uint8_t* in, int length, uint8_t kind, uint32_t* value);
int EncodeCoopLaunch(const CoopLaunch& message, uint8_t* out);
bool DecodeCoopLaunch(const uint8_t* in, int length, CoopLaunch* out);

// The seed record the host hands the lobby with the launch of an environment co-op game.
struct CoopSeedRecord {
    uint32_t seed;
    int pilots;
    uint32_t present;
    int series;
    int mission;
};
void FormatCoopSeedRecord(const CoopSeedRecord& record, char* out, int size);
// False unless all five fields are there as numbers in their types' ranges.
bool ParseCoopSeedRecord(const char* text, CoopSeedRecord* out);

// Every lobby and network call of the lock-step and the clock and pump of its waits, as one
// table: the network layer, the platform's clock and PumpEvents unless a test puts its own in
// place (null: those again).
struct CoopNetPort {
    int (*start)(const char* name);
    void (*stop)();
    int (*lobby_state)();
    const char* (*status_text)();
    int (*own_seat)();
    const char* (*game_code)();
    void (*host_listed_game)(const char* mission);
    void (*join_game)(const char* code);
    void (*set_ready)(int ready);
    uint32_t (*ready_mask)();
    uint32_t (*seat_names)(char (*names)[COOPNET_NAME_SIZE]);
    int (*link_state)(int seat);
    void (*launch)(const char* json);
    int (*get_launch)(char* out, size_t capacity);
    void (*send)(int seat, const void* payload, int length);
    int (*receive)(int* seat, void* buffer, int capacity);
    uint32_t (*now_ms)();
    void (*sleep_ms)(uint32_t ms);
    int (*pump)();
};
void coop_set_net_port(const CoopNetPort* port);
const CoopNetPort& coop_net_port();
// What the lock-step holds, for tests: messages refused for their sender or form, and whether
// the rings hold a step.
uint32_t coop_refused_messages();
uint32_t coop_present_mask();
int coop_pilot_quiet(int pilot);
int coop_shared_step_held(uint32_t step);
int coop_pilot_command_held(int pilot, uint32_t step);
void coop_set_input_pass(int pass); // the pass a key filter test runs in
// Test switches of a joiner, read once (a step number, 0 or unset: off): from the digest of step
// SR1_PRISM_COOP_TEST_DRIFT on it reports every digest one bit off, so the host finds the
// missions apart; from step SR1_PRISM_COOP_TEST_SILENT on it sends the host nothing more.
// The exchange of one frame alone (the frame runs it between its passes): 1 done, 0 the flight
// must end.
int coop_exchange();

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
// campaign credits the tally after the sortie). Starting the tally clears the counts; they are
// kept after it stops, until the next start.
void coop_count_kill(int slot);
void coop_start_kill_tally();
void coop_stop_kill_tally();
int coop_sortie_kills(int pilot); // pilot 1..3; 0 for any other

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
    // The comms menu the right VDU shows: its items (texts and codes), stage, recipient slot
    // (in the numbering of the pilot's own view) and title.
    struct {
        const char* text;
        int8_t value;
    } comms_item[7];
    int16_t comms_items;
    int16_t comms_drawn;
    int8_t comms_stage;
    int8_t comms_recipient;
    const char* comms_title;       // when it is not the "To:" title's buffer
    int8_t comms_title_in_buffer;  // 1: the title is the buffer's text, kept below
    char comms_title_text[64];
};
void coop_exchange_cockpit(CoopPilotCockpit* record);
// Pilot 1..3's record (null for any other); a pilot not seen yet starts from the live cockpit.
CoopPilotCockpit* coop_pilot_cockpit(int pilot);
// In the keys-only pass, a cockpit key of this PC's own pilot when it is not the host's: the
// VDU pages (weapons, damage, target, nav computer) and the nav computer's next point act on
// that pilot's cockpit record, the one its view shows, and never on the live cockpit, which is
// the host's and moves with the shared step. 1 when the key was such a key.
int coop_own_cockpit_key(int key, int fresh);

// Every global of co-op's flight back to its start value, the settings unread (for tests).
void ResetCoopState();
void ResetCoopViewState(); // the drawing's part of it
void ResetCoopPilotsState(); // the other pilots' fighters' part
void ResetCoopLockstepState(); // the lock-step's part, with the network port
void ResetCoopKillsState();    // the sortie's kill tally
