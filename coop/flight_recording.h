// The flight recorder's shared formats: the per-step checksums of the simulation state
// (StepSums), the step record of the player's input (StepRecord) and the recording file, a
// RecordingHeader per flight followed by its step records. Every multi-byte field is
// little-endian and goes through explicit field helpers; co-op uses the same step record and
// digests.
//
// The simulation's arrays and co-op's lock-step belong to the flight, which sits above this
// service: the flight hands the recorder its arrays, operations and the lock-step's answers once
// at start-up (replay_set_flight).
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t FNV_BASIS = 0x811C9DC5u;
constexpr uint32_t FNV_PRIME = 16777619u;
// FNV-1a over `size` bytes, continuing from `hash` (chaining).
uint32_t fnv1a(const void* data, size_t size, uint32_t hash = FNV_BASIS);

constexpr int SUMS_WORDS = 32;
constexpr int SUMS_ROWS = 28;        // words 0..27 hash the rows of the checksum table
constexpr int SUMS_RANDOM_WORD = 28; // the raw state of the recorded generator
constexpr int SUMS_NAMED_WORDS = 29; // words 29..31 stay 0
constexpr int SUMS_SIZE_BYTES = 128;
constexpr int OBJECT_SLOT_COUNT = 64;

struct StepSums {
    uint32_t word[SUMS_WORDS];
};

// One row of the checksum table: the byte range of one game array. A per-object row hashes
// bytes/64 per live slot; the others hash the whole range.
struct ChecksumArrayEntry {
    const char* name;
    uint16_t size_bytes;
    uint8_t element_bytes; // width of the array's values (1, 2 or 4), for the byte order
    uint8_t per_object;
};
extern const ChecksumArrayEntry kChecksumTable[SUMS_ROWS];

// One array of the flight's state as the flight lists it: the recorder hashes the arrays its
// checksum table names from these (found by name), and co-op's view swap exchanges a slot's
// entries through them.
struct FlightStateArray {
    const char* name;      // the game's name of the array
    void* values;          // its first value
    uint16_t value_bytes;  // width of one value: 1, 2 or 4; pointers 8; a record's size
    uint16_t count;        // values in the whole array (three a slot for a vector)
    uint8_t slots;         // the object slots it has an entry for (64, 16, 12 or 10); 0: none
    uint8_t holds_slots;   // SLOTS_*: whether its values are object slot numbers (-1 none)
    uint8_t signed_values; // 1: read its values with their sign
};

// What a FlightStateArray's values are: slot numbers that a view swap renumbers, or slot numbers
// in the numbering of the PC's own view (where to look from), which it leaves.
constexpr uint8_t SLOTS_NONE = 0;
constexpr uint8_t SLOTS_RENUMBERED = 1;
constexpr uint8_t SLOTS_OF_THE_VIEWER = 2;

// Step sums of the state now; all zero without a registered flight.
void ComputeStepSums(StepSums* out);
uint32_t StepDigest(const StepSums& sums);
const char* StepSumsWordName(int word); // "?" outside 0..28
// Appends " name" for each of words 0..28 that differ; stops when fewer than 3 bytes remain.
void StepSumsDifference(const StepSums& a, const StepSums& b, char* out, size_t size);
// Chained over position, velocity, forward, right and counter of a live slot; else the basis.
uint32_t ObjectStateHash(int slot);
bool SlotIsLive(int32_t object_class);

void DecodeStepSums(const uint8_t* in, StepSums* out);

// ---- The step record ----

constexpr int STEP_RECORD_SIZE_BYTES = 220;
constexpr int STEP_INPUT_OFFSET = 8;
constexpr int STEP_INPUT_SIZE_BYTES = 84; // what co-op sends from the host
constexpr int STEP_MAX_ACTIONS = 8;
constexpr int STEP_AXIS_LIMIT = 32;
constexpr int32_t STEP_ACTION_VALUE_LIMIT = 32767;

enum PilotActionKind : uint32_t {
    ACTION_NONE = 0,
    ACTION_THROTTLE = 1,
    ACTION_SET_SPEED = 2,
    ACTION_AFTERBURNER = 3,
    ACTION_GUNS = 4,
};

struct PilotAction {
    uint32_t kind;
    int32_t value;
};

struct StepRecord {
    uint32_t step;
    int16_t yaw, pitch, roll;
    int16_t last_yaw, last_pitch, last_roll;
    uint8_t key, last_key;
    uint8_t ctrl;
    uint8_t action_count;
    int16_t modifiers;
    uint8_t f1;
    uint8_t spare; // stays 0
    PilotAction actions[STEP_MAX_ACTIONS];
    StepSums sums;
};

// Neutral: no input, both keys 0x80 (no key, handled).
void ClearStepRecord(StepRecord* record);
void EncodeStepRecord(const StepRecord& record, uint8_t* out);
// False when the magic is not "STEP".
bool DecodeStepRecord(const uint8_t* in, StepRecord* out);
// The 84 input bytes (offsets 8..91).
void EncodeStepInputs(const StepRecord& record, uint8_t* out);
void DecodeStepInputs(const uint8_t* in, StepRecord* out);
// The host's step made safe: axes to -32..32, flags to 0/1, at most 8 actions, unknown kinds
// to 0, values to +-32767.
void SanitizeStepInputs(StepRecord* record);
// True when every input lies in the ranges live input and the host's sanitised steps keep.
bool StepInputsInRange(const StepRecord& record);
// False when it does; else true, with the first field out of range and its value in `out`
// (e.g. "yaw input 40"; out may be null).
bool DescribeStepInputFault(const StepRecord& record, char* out, size_t size);

// ---- What the recorder reads and drives in the flight ----

struct CoopFlightBlock;

struct ReplayFlight {
    // The flight's state table; the sums' rows and the header's and traces' values come from it.
    const FlightStateArray* state;
    int state_count;
    // The weapon loadouts in their packed form, as the sums hash them (kChecksumTable[21]).
    void (*pack_weapons)(uint8_t* out);
    // Puts a recorded or shared step's input in place of the live input.
    void (*apply_input)(const StepRecord& step);

    void (*seed_fresh)(int clear_draw_counts); // a fresh seed (or the one a test fixed)
    void (*start_random)(uint32_t seed);
    uint32_t (*random_state)();
    // The callers that drew recorded numbers since the last drain: names and counts.
    int (*drain_random_callers)(char (*names)[96], uint32_t* counts, int max);
    void (*simulate_step)();
    void (*throttle)(int32_t delta);
    void (*change_speed)(int slot, int32_t delta);
    void (*afterburn)();
    void (*fire_guns)();

    // What the recorder asks co-op's lock-step, which is the flight's: the network role, the
    // seed the PCs agree on for it, and the input pass (0 none, 1 keys only, 2 the shared step).
    // Unset: no role, the seed stands, pass 0.
    int (*coop_net_role)();
    uint32_t (*coop_start)(uint32_t seed);
    int (*coop_input_pass)();
    // A co-op flight without a network role (one PC's test mode, or the replay of any co-op
    // flight) starts as the network's start leaves it: called where coop_start would be.
    void (*coop_start_offline)();
    // 1 with the flight's co-op block when several pilots fly it (it is then recorded as a co-op
    // flight), else 0.
    int (*coop_flight_block)(CoopFlightBlock* out);
    // The replay of a co-op flight flies with the seats it was recorded with; called at mission
    // start, before the pilots' fighters are placed.
    void (*coop_replay_seats)(const CoopFlightBlock& block);
    // The pilot this PC flies, and its command made from the current step record (the local test
    // mode's pilot other than 0 flies its own fighter with the step's input).
    int (*coop_local_pilot)();
    void (*coop_command_from_step)();
};
void replay_set_flight(const ReplayFlight& flight);
const ReplayFlight* replay_flight();
// The flight's array of that name, null when the flight lists none.
const FlightStateArray* replay_flight_array(const char* name);
// A value of a listed array (index in values), widened by its width and sign; 0 when unlisted.
int32_t replay_flight_value(const char* name, int index = 0);

// ---- The recording header ----

constexpr int RECORDING_HEADER_SIZE_BYTES = 156;
constexpr uint32_t RECORDING_VERSION = 4;
// A flight of several co-op pilots: the header is followed by the flight's co-op block, and
// every step record by the commands that steered the other pilots' fighters in that step. A
// reader of version 4 alone takes such a flight for none (and flies live); one-pilot flights
// stay version 4, byte for byte.
constexpr uint32_t RECORDING_VERSION_COOP = 5;
// A flight whose step reads more input than the step record holds (the demo's keys, pointer,
// joystick and button requests): every step record is followed by that step's input block. A
// reader of version 4 or 5 alone takes such a flight for none.
constexpr uint32_t RECORDING_VERSION_STEP_INPUT = 6;
constexpr int32_t RECORDING_MAX_STEPS_BEFORE = 32767; // the step counter is 16-bit

struct RecordingHeader {
    uint32_t version;
    uint32_t seed;
    int32_t series;
    int32_t mission;
    int32_t ship_type;
    int32_t steps_before;
    StepSums sums;
};

void EncodeRecordingHeader(const RecordingHeader& header, uint8_t* out);
// False when the magic is not "SRRP"; the version is left to the caller.
bool DecodeRecordingHeader(const uint8_t* in, RecordingHeader* out);
// A header the replayer takes as a flight: version 4, 5 or 6 and a steps-before count of
// 0..32767.
bool RecordingHeaderUsable(const RecordingHeader& header);

// ---- A co-op flight's blocks (version 5) ----

constexpr int COOP_PILOTS_MAX = 4;
constexpr int COOP_COMMAND_BYTES = 8; // one pilot's command, as the lock-step carries it

// After the header: "COOP", the pilot count (2..4), the pilot the recording PC flew (0..3), the
// present mask, 1 when the computer flew the other pilots' fighters, then zeros.
constexpr int COOP_FLIGHT_BLOCK_BYTES = 16;
struct CoopFlightBlock {
    uint8_t pilots;
    uint8_t pilot;
    uint8_t present;
    uint8_t ai_wings;
};
void EncodeCoopFlightBlock(const CoopFlightBlock& block, uint8_t* out);
// False for another mark, a pilot count outside 2..4, a pilot outside it, a flag that is not
// 0 or 1, or a spare byte that is not 0.
bool DecodeCoopFlightBlock(const uint8_t* in, CoopFlightBlock* out);

// After each step record: "PCMD", the step number, a mask (bit i: pilot i's fighter was steered
// by command[i] in the step; bit 0 never), three zeros and four commands (slot 0 empty).
constexpr int STEP_COMMANDS_SIZE_BYTES = 44;
struct StepCommands {
    uint32_t step;
    uint8_t mask;
    uint8_t command[COOP_PILOTS_MAX][COOP_COMMAND_BYTES];
};
void EncodeStepCommands(const StepCommands& commands, uint8_t* out);
// False for another mark, a mask with bit 0 or bits above 3, a command in a slot the mask leaves
// out, or a spare byte that is not 0.
bool DecodeStepCommands(const uint8_t* in, StepCommands* out);

// ---- A flight's own step input (version 6) ----

// After each step record: "SINP", the step number, then the flight's input of that step as it
// wrote it (the recorder stores and hands it back, the flight reads it).
constexpr int STEP_INPUT_BLOCK_PAYLOAD_BYTES = 96;
constexpr int STEP_INPUT_BLOCK_SIZE_BYTES = 8 + STEP_INPUT_BLOCK_PAYLOAD_BYTES;
void EncodeStepInputBlock(uint32_t step, const uint8_t* payload, uint8_t* out);
// False for another mark; the step number through `step`, the payload copied to `payload`.
bool DecodeStepInputBlock(const uint8_t* in, uint32_t* step, uint8_t* payload);

// ---- A flight's events between its steps (version 7) ----

// A flight whose step hands over its own input and which also changes its state between steps
// (keys handled as events, a scene that runs steps of its own): each step's units are "SEVT"
// and its events block, the step record, then the step input block; after the flight's last
// step a block of the kind STEP_KIND_END holds the events that ended it. A reader of 4..6 alone
// takes such a flight for none.
constexpr uint32_t RECORDING_VERSION_STEP_EVENTS = 7;

// What follows an events block: the flight's own step, a step of a scene run inside an event
// (ended when the recording holds no further one), the autopilot's closing step, or nothing.
enum StepKind : uint8_t {
    STEP_KIND_FLIGHT = 0,
    STEP_KIND_SCENE = 1,
    STEP_KIND_AUTOPILOT = 2,
    STEP_KIND_END = 3,
};

// One event as the flight applied it: a code, an argument and a value, in the flight's own
// meanings (it checks them when they are read back).
struct StepEvent {
    uint16_t code;
    int16_t arg;
    int32_t value;
};

// "SEVT", the number of the step that follows (or would), its kind, a zero, the event count,
// then that many 8-byte events.
constexpr int STEP_EVENTS_HEADER_BYTES = 12;
constexpr int STEP_EVENT_BYTES = 8;
constexpr int STEP_EVENTS_MAX = 256; // between two steps; more are not recorded
struct StepEventsHeader {
    uint32_t step;
    uint8_t kind;
    uint16_t count;
};
void EncodeStepEventsHeader(const StepEventsHeader& header, uint8_t* out);
// False for another mark, a kind past STEP_KIND_END, a spare byte that is not 0 or a count
// above STEP_EVENTS_MAX.
bool DecodeStepEventsHeader(const uint8_t* in, StepEventsHeader* out);
void EncodeStepEvent(const StepEvent& event, uint8_t* out);
void DecodeStepEvent(const uint8_t* in, StepEvent* out);
// As messages name it before "step": "the flight's", "a scene's"...; "?" outside the kinds.
const char* StepKindName(int kind);
