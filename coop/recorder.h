// The flight recorder and replayer: writes every simulation step of every flight to a recording
// (SR1_PRISM_FLIGHT_RECORD) or feeds a recording's steps back in place of live input
// (SR1_PRISM_FLIGHT_REPLAY), comparing the state after each step with the recorded sums. The
// flight loop calls its hooks (coop/coop_services.h); these are its queries and the step
// services co-op moves its shared steps through. Everything runs on the game thread.
#pragma once

#include "coop/flight_recording.h"

#include <cstddef>
#include <cstdint>

uint32_t replay_step_number();
int replay_flight_active();
// The digest of the last finished step, and that step's number through out_step when given.
uint32_t replay_last_step_digest(uint32_t* out_step);
// The "recent:" dump of the last 64 steps to standard error.
void replay_dump_recent(const char* reason);
void replay_clear_step();
void replay_copy_step_inputs(uint8_t* out);      // STEP_INPUT_SIZE_BYTES
void replay_load_step_inputs(const uint8_t* in); // sanitised, as a step from the co-op host
void replay_apply_step_inputs();
void replay_apply_actions();
const StepRecord& replay_current_step();
// This frame's live input as the flight read it, and 1 when the step came from the recording
// instead (co-op puts the live stick and keys back after the shared step).
const StepRecord& replay_live_input();
int replay_step_from_recording();
// A co-op flight's other pilots' commands: the flight notes the ones that steered their fighters
// in the step (recorded with it), and a replayed step hands back the recorded ones (null when
// the step is live or the recording holds none).
void replay_note_step_commands(const StepCommands& commands);
const StepCommands* replay_recorded_commands();
// A flight whose step reads more input than the step record holds hands the whole of it over
// as a block of STEP_INPUT_BLOCK_PAYLOAD_BYTES (its own layout), set on before the flight
// begins: such a flight is recorded as version 6, each step record followed by its block.
void replay_set_step_input_flight(int on);
// Called by such a flight at the start of each step in place of replay_step_input, with the
// step's live input in `block`: 1 when the step is replayed, its recorded block then in `block`
// (the flight runs its step on it; the step record's inputs and actions are not applied), else
// 0, and the live block is kept for the recording. The step's input then goes to
// replay_live_step as usual.
int replay_step_input_block(uint8_t* block);
// A flight of its own step input that also notes what it changes between its steps (the
// events it handled, and the steps a scene run inside one of them takes): recorded as version 7,
// each step preceded by the events noted before it. Set before the flight begins; null: off.
struct StepEventFlight {
    // 0 when events read back can be applied; else 1, with why in `why` ("event 2 code 40").
    int (*check)(const StepEvent* events, int count, char* why, size_t size);
    // Applies a replayed step's events, in order; they may run steps of their own.
    void (*apply)(const StepEvent* events, int count);
};
void replay_set_step_event_flight(const StepEventFlight* flight);
// An event the flight applied between its steps, recorded before the next step (or at the
// flight's end), or inside a live step, recorded with it; nothing while no such flight is
// recorded.
void replay_note_step_event(const StepEvent& event);
// 1 while a version 7 recording drives the flight: only its events may change the flight
// between steps then (the flight ignores its live ones).
int replay_events_replayed();
// replay_step_input_block for a step of `kind` (StepKind): 1 replayed (the events recorded
// before it applied first, its input block in `block`), 0 live (the block kept for the
// recording), -1 when the replay holds no step of this kind here: a scene's step that the
// recorded scene did not take (the scene ends), or none after the flight's closing events.
int replay_begin_step(int kind, uint8_t* block);
// 1 while the flight on records (or replays) the steps scenes run inside its events as steps of
// its own; 0 otherwise, and while it replays a version 6 recording, which holds none: such
// steps then run outside the recorder.
int replay_records_inner_steps();
// The replayed steps of this flight so far whose sums matched the recording's, and those that
// did not.
void replay_match_counts(uint32_t* matched, uint32_t* differed);

// Closes the recorder's files and forgets everything, so that the next hook reads the
// environment again (for tests that run one after another).
void replay_reset_state();
