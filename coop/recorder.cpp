/*
 * Records flights to a file and plays them back, so that a flight can be run again and compared
 * step by step. A recorded flight is a header with its seed and starting checksums, then one
 * record per step. The seed is chosen first, the flight start takes or writes the header, and each
 * step runs from an input hook to replay_end_step, which checksums the game state and then writes
 * or compares it. All state sits in one Recorder, including the file position, so blocks must be
 * read in the order they were written. An unusable block ends the replay and the flight continues
 * live.
 */
#include "coop/recorder.h"

#include "coop/coop_services.h"
#include "platform/byte_order.h"
#include "platform/console.h"
#include "platform/event_queue.h"
#include "platform/events.h"
#include "platform/win32.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The length of the ring that replay_dump_recent prints from. With 64 entries, the 65th step added
// takes the place of the first.
constexpr int HISTORY_STEPS = 64;
constexpr int MAX_STEP_CALLERS = 16;
// Once the state has drifted, later steps tend to differ too, so the first three differing steps
// are spelled out and the rest are counted only.
constexpr int MAX_DESCRIBED_DIFFERENCES = 3;
constexpr int DIFFERENCE_TEXT_BYTES = 512;
// The loops in replay_dump_recent stop adding words at 950 characters and objects at 944. Those
// two limits go with this size, so change them together.
constexpr int RECENT_LINE_BYTES = 960;
constexpr int RANDOM_CALLERS = 64;

// One step's checksums with a hash per object slot, kept for the dump of recent steps. Class and
// type are cut to their low byte to keep the ring small.
struct HistoryEntry {
    uint32_t step;
    StepSums sums;
    uint32_t object_hash[OBJECT_SLOT_COUNT];
    uint8_t object_class[OBJECT_SLOT_COUNT];
    uint8_t object_type[OBJECT_SLOT_COUNT];
};

struct StepCaller {
    const char* caller;
    uint32_t count;
};

// The default values here are the start state: replay_reset_state assigns a fresh Recorder. The
// FILE pointers are owned but not closed by a destructor, so they have to be closed before such an
// assignment.
struct Recorder {
    FILE* replay = nullptr;
    FILE* record = nullptr;
    std::string replay_path, record_path;
    bool files_opened = false;
    // Stays true after the replay file is closed or failed to open, so that a later flight is
    // marked as having no recording left.
    bool replay_wanted = false; // SR1_PRISM_FLIGHT_REPLAY named a file
    bool replay_views = true;
    uint32_t seed = 0;
    bool seed_chosen = false;
    // The seed is needed before the flight begins, so ChooseSeed reads the header ahead and leaves
    // it here. replay_begin_flight takes it and clears the flag; until then, asking for the header
    // again gives the same one.
    bool header_pending = false;
    RecordingHeader pending{};
    CoopFlightBlock pending_coop{}; // with a pending header of a co-op flight
    bool flight_active = false;

    // Counts from 0 in each flight and goes up at the end of replay_end_step. A recorded step must
    // carry this same number.
    uint32_t step = 0;
    uint32_t differed = 0, matched = 0, first_differing = 0;
    // Ends the replay for this flight only. The file may stay open, and the next flight clears the
    // flag and looks for a header of its own.
    bool replay_over = false;
    bool start_differed = false; // the recorded start (header) is not this flight's

    // The step in work: read from the recording, loaded by replay_load_step_inputs, or built live
    // from noted actions and then the input. replay_end_step writes it out or compares against its
    // sums.
    StepRecord current{};
    // The last input the local player gave, kept apart because current can be cleared or replaced
    // by another step afterwards.
    StepRecord live{};
    // True from the moment a step was read until replay_end_step, which uses it to choose between
    // comparing the sums and writing them.
    bool from_recording = false;
    // A co-op flight's pilots' commands: those the replayed flight's steps carry, and those the
    // recorded flight noted for the step now run.
    bool replay_coop = false, record_coop = false;
    StepCommands replayed_commands{};
    StepCommands noted_commands{};
    // A flight whose step hands over its own input (version 6): whether the flight now flown is
    // one, whether the replayed one was, and the step's input block written or read.
    bool input_flight = false, replay_input = false;
    uint8_t live_input[STEP_INPUT_BLOCK_PAYLOAD_BYTES] = {};
    uint8_t replayed_input[STEP_INPUT_BLOCK_PAYLOAD_BYTES] = {};
    // noting is open from the start of a live step until its input arrives; applying is set while
    // recorded actions are carried out, so that they are not noted a second time.
    bool noting = false, throttle_noted = false, applying = false;
    // A flight that notes its events between steps (version 7): whether the flight now flown is
    // one, whether it is recorded or replayed as one, the events noted since the last step, and
    // the live step's kind and events (written before it).
    bool event_flight = false, record_events = false, replay_events = false;
    StepEventFlight event_calls{};
    StepEvent pending_events[STEP_EVENTS_MAX] = {};
    int pending_count = 0;
    bool pending_overflow_told = false;
    uint8_t step_kind = STEP_KIND_FLIGHT;
    bool in_live_step = false; // events noted now are the step's own
    StepEvent step_events[STEP_EVENTS_MAX] = {};
    int step_event_count = 0;
    // Replaying one: the events block read ahead of its step, whether its events were applied,
    // and whether the flight's closing events were read (no step follows them).
    bool held = false, held_applied = false;
    StepEventsHeader held_header{};
    StepEvent held_events[STEP_EVENTS_MAX] = {};
    bool recording_done = false;

    // Set at the end of each step, before the step number goes up, so the digest and its number
    // belong together.
    uint32_t last_digest = 0, last_digest_step = 0;

    HistoryEntry history[HISTORY_STEPS];
    // Counts all the entries ever added, not those held. It is not reset between flights, so a
    // dump early in a flight also shows the end of the one before.
    uint32_t history_count = 0;

    int sums_limit = -1; // -1: not read yet
    int trace_read = 0;
    bool trace = false;
    bool trace_steps = false;
    uint32_t trace_first = 0, trace_last = 0;
    // Who ran simulation steps while no flight was active. The caller pointers are stored as they
    // are, not copied, so the names must stay valid.
    StepCaller step_callers[MAX_STEP_CALLERS];
    int step_caller_count = 0;
};

Recorder s;

const ReplayFlight* Flight() {
    return replay_flight();
}

// The lock-step's answers; without a registered flight there is no co-op.
int NetRole() {
    const ReplayFlight* flight = Flight();
    return flight && flight->coop_net_role ? flight->coop_net_role() : 0;
}
// Three answers matter to the hooks. 0 is an ordinary step, 1 is the pass in which pilot actions
// are noted and held back, and 2 is the pass that applies the shared step already in the current
// record.
int InputPass() {
    const ReplayFlight* flight = Flight();
    return flight && flight->coop_input_pass ? flight->coop_input_pass() : 0;
}

// The values of the flight's array of that name when it holds at least `count` of them.
template <typename T> const T* Values(const char* name, int count) {
    const FlightStateArray* array = replay_flight_array(name);
    // Only the size of a value and the count are checked, not whether it is signed. A null result
    // means that the flight has no fitting array, and callers must handle it.
    if (!array || array->value_bytes != sizeof(T) || array->count < count) return nullptr;
    return static_cast<const T*>(array->values);
}

int SpaceFrame() {
    // Takes the low 16 bits as a signed number: a stored 65535 reads as -1.
    return int(int16_t(replay_flight_value("nSpaceFrame")));
}

// Reads the environment once and keeps the answers until replay_reset_state, so each trace
// function can call it first without cost.
void ReadTraceSettings() {
    if (s.trace_read) return;
    s.trace_read = 1;
    s.trace = std::getenv("SR1_PRISM_FLIGHT_TRACE") != nullptr;
    const char* sums = std::getenv("SR1_PRISM_FLIGHT_SUMS");
    s.sums_limit = sums ? std::atoi(sums) : 0;
    // PrintSums casts the limit to unsigned, where a negative number would become a huge one and
    // print every step.
    if (s.sums_limit < 0) s.sums_limit = 0;
    s.trace_steps = false;
    if (const char* range = std::getenv("SR1_PRISM_FLIGHT_TRACE_STEPS")) {
        unsigned first = 0, last = 0;
        int used = 0;
        // The %n gives the length that was parsed, and the character there must be the end of the
        // text. So 100-200 is taken, while 100-200x or a lone 100 leaves the step trace off.
        if (std::sscanf(range, "%u-%u%n", &first, &last, &used) == 2 && range[used] == 0) {
            s.trace_steps = true;
            s.trace_first = first;
            s.trace_last = last;
        }
    }
}

// Clearing the pointer makes WriteRecord return at once from then on, so the failure is told once
// and the flight itself goes on.
void StopRecording() {
    LogPrintf("replay: can't write %s\n", s.record_path.c_str());
    std::fclose(s.record);
    s.record = nullptr;
}

// Every write and flush is checked: a full disk ends the recording with a message, rather
// than leaving a cut file that looks whole.
void WriteRecord(const uint8_t* bytes, size_t size) {
    if (!s.record) return;
    // The flush after each block hands it to the system at once, so steps already written are
    // still in the file if the program ends abruptly.
    if (std::fwrite(bytes, 1, size, s.record) != size || std::fflush(s.record) != 0)
        StopRecording();
}

void OpenFiles() {
    // Runs once. Opening the recording a second time with "wb" would empty the file and lose the
    // flights recorded so far.
    if (s.files_opened) return;
    s.files_opened = true;
    const char* replay = std::getenv("SR1_PRISM_FLIGHT_REPLAY");
    const char* record = std::getenv("SR1_PRISM_FLIGHT_RECORD");
    // Replay wins when both variables are set: no recording is opened then, not even for the steps
    // flown live after the replay ends.
    if (replay && *replay) {
        s.replay_wanted = true;
        s.replay_path = replay;
        s.replay = std::fopen(replay, "rb");
        LogPrintf("replay: %s %s\n", s.replay ? "playing" : "can't open", replay);
    } else if (record && *record) {
        s.record_path = record;
        s.record = std::fopen(record, "wb");
        LogPrintf("replay: %s %s\n", s.record ? "recording to" : "can't write", record);
    }
    const char* views = std::getenv("SR1_PRISM_FLIGHT_REPLAY_VIEWS");
    // Unset keeps the recorded view keys. Text that strtol reads as 0, such as 0, 0x0 or a word,
    // turns them off.
    s.replay_views = !(views && std::strtol(views, nullptr, 0) == 0);
}

void CloseReplay() {
    if (s.replay) std::fclose(s.replay);
    s.replay = nullptr;
}

// The next flight's header, read ahead when none is pending. False when the recording holds no
// further flight; the replay file is closed then and later flights fly live.
bool TakeHeader(RecordingHeader* out) {
    if (s.header_pending) {
        *out = s.pending;
        return true;
    }
    if (!s.replay) return false;
    // The header is expected exactly where the last read stopped; nothing searches ahead for the
    // next mark. The position is noted only for the messages.
    const long at = std::ftell(s.replay);
    uint8_t bytes[RECORDING_HEADER_SIZE_BYTES];
    const size_t got = std::fread(bytes, 1, sizeof bytes, s.replay);
    RecordingHeader header{};
    bool usable = false;
    if (got == sizeof bytes && DecodeRecordingHeader(bytes, &header)) {
        usable = RecordingHeaderUsable(header);
        // A header that decoded but isn't usable is blamed on its version when that is out of
        // range, and otherwise on its count of earlier steps.
        if (!usable &&
            (header.version < RECORDING_VERSION || header.version > RECORDING_VERSION_STEP_EVENTS))
            LogPrintf("replay: %s: the flight header at byte %ld is version %u, not %u to %u\n",
                      s.replay_path.c_str(), at, header.version, RECORDING_VERSION,
                      RECORDING_VERSION_STEP_EVENTS);
        else if (!usable)
            LogPrintf("replay: %s: the flight starts after %d sim steps, outside 0..%d\n",
                      s.replay_path.c_str(), int(header.steps_before),
                      int(RECORDING_MAX_STEPS_BEFORE));
    } else if (got == sizeof bytes) {
        LogPrintf("replay: %s: no flight header at byte %ld (no SRRP mark)\n",
                  s.replay_path.c_str(), at);
    } else if (got > 0) {
        LogPrintf("replay: %s: a flight header cut short at %zu of %d bytes\n",
                  s.replay_path.c_str(), got, RECORDING_HEADER_SIZE_BYTES);
    }
    CoopFlightBlock coop{};
    // Only a co-op header is followed by this block. It has to be read here, or the first step's
    // read would start in the middle of it.
    if (usable && header.version == RECORDING_VERSION_COOP) {
        uint8_t block[COOP_FLIGHT_BLOCK_BYTES];
        usable = std::fread(block, 1, sizeof block, s.replay) == sizeof block &&
                 DecodeCoopFlightBlock(block, &coop);
        if (!usable)
            LogPrintf("replay: %s: the co-op flight at byte %ld has no usable co-op block\n",
                      s.replay_path.c_str(), at);
    }
    if (!usable) {
        LogPrintf("replay: no flight left in the recording; flying live\n");
        // Closing the file turns every later call into a plain false, so this message appears once
        // and the flights after it choose their own seeds.
        CloseReplay();
        return false;
    }
    s.pending = header;
    s.pending_coop = coop;
    s.header_pending = true;
    *out = header;
    return true;
}

int DrainRandom(char (*names)[96], uint32_t* counts);

// Settles the seed in order of strength: the recorded one if there is a header, else a fresh one,
// and then the lock-step's answer on top when there is a network role. The random generator is
// started again whenever the seed is replaced.
void ChooseSeed() {
    const ReplayFlight* flight = Flight();
    RecordingHeader header{};
    if (TakeHeader(&header)) {
        s.seed = header.seed;
        if (flight && flight->start_random) flight->start_random(s.seed);
        // The recorded seats place the same fighters as the recorded flight had.
        if (header.version == RECORDING_VERSION_COOP && flight && flight->coop_replay_seats) {
            const CoopFlightBlock& coop = s.pending_coop;
            LogPrintf("replay: a co-op flight of %d pilots, recorded by pilot %d%s\n",
                      int(coop.pilots), int(coop.pilot),
                      coop.ai_wings ? ", the computer flying the others" : "");
            flight->coop_replay_seats(coop);
        }
    } else if (flight && flight->seed_fresh) {
        ReadTraceSettings();
        flight->seed_fresh(s.trace ? 1 : 0);
        // The fresh seed is read back from the generator, since seed_fresh returns none. Without
        // random_state the header would record 0.
        s.seed = flight->random_state ? flight->random_state() : 0;
    }
    // With a network role every PC flies the seed the lock-step agrees on.
    if (NetRole() != 0 && flight) {
        // The local seed goes in as a proposal and the agreed one comes back, so the generator
        // must be started after this call and not before it.
        if (flight->coop_start) s.seed = flight->coop_start(s.seed);
        if (flight->start_random) flight->start_random(s.seed);
    } else if (flight && flight->coop_start_offline) {
        flight->coop_start_offline();
    }
    s.seed_chosen = true;
    // The trace counts the draws from the seed on.
    ReadTraceSettings();
    if (s.trace) {
        static char names[RANDOM_CALLERS][96];
        static uint32_t counts[RANDOM_CALLERS];
        // The result is thrown away on purpose: emptying the counters here keeps draws made before
        // the seed out of the flight's trace.
        DrainRandom(names, counts);
    }
}

// The pilots' commands that follow a co-op flight's step record; false (said why) when they are
// missing, damaged or of another step.
bool ReadRecordedCommands(uint32_t step) {
    uint8_t bytes[STEP_COMMANDS_SIZE_BYTES];
    StepCommands commands{};
    const size_t got = std::fread(bytes, 1, sizeof bytes, s.replay);
    // The number in the block must match the step record just read. This catches a block that
    // decodes well but belongs to another place in the file.
    if (got != sizeof bytes || !DecodeStepCommands(bytes, &commands) || commands.step != step) {
        LogPrintf("replay: %s: step %u has no usable pilots' commands after it; flying live\n",
                  s.replay_path.c_str(), step);
        return false;
    }
    s.replayed_commands = commands;
    return true;
}

// The flight's own input block that follows a version 6 flight's step record; false (said why)
// when it is missing, damaged or of another step.
bool ReadRecordedInput(uint32_t step) {
    uint8_t bytes[STEP_INPUT_BLOCK_SIZE_BYTES];
    uint32_t numbered = 0;
    const size_t got = std::fread(bytes, 1, sizeof bytes, s.replay);
    // The payload is decoded straight into replayed_input, so after a failure its content must not
    // be used. The caller ends the replay in that case.
    if (got != sizeof bytes || !DecodeStepInputBlock(bytes, &numbered, s.replayed_input) ||
        numbered != step) {
        LogPrintf("replay: %s: step %u has no usable step input after it; flying live\n",
                  s.replay_path.c_str(), step);
        return false;
    }
    return true;
}

void EndOfRecordedFlight(const uint8_t* mark, size_t got, const char* expected);

// The next step of the recording into the current record; false when the flight's steps are
// over (the file is left where the next flight's header starts) or the step is unusable.
bool ReadRecordedStep() {
    if (!s.replay || s.replay_over) return false;
    uint8_t bytes[STEP_RECORD_SIZE_BYTES];
    // Only the 4-byte mark is read first, because at the end of a flight these bytes belong to the
    // next header and have to be given back.
    const size_t got = std::fread(bytes, 1, 4, s.replay);
    if (got == 4 && std::memcmp(bytes, "STEP", 4) == 0) {
        const size_t rest = std::fread(bytes + 4, 1, sizeof bytes - 4, s.replay);
        if (rest != sizeof bytes - 4) {
            LogPrintf("replay: %s: step %u cut short at %zu of %d bytes; flying live\n",
                      s.replay_path.c_str(), s.step, 4 + rest, STEP_RECORD_SIZE_BYTES);
            s.replay_over = true;
            return false;
        }
        StepRecord record{};
        DecodeStepRecord(bytes, &record);
        // A damaged file must not feed the simulation what no live input could.
        char fault[96];
        if (DescribeStepInputFault(record, fault, sizeof fault)) {
            LogPrintf("replay: %s: step %u holds input out of range (%s); flying live\n",
                      s.replay_path.c_str(), s.step, fault);
            s.replay_over = true;
            return false;
        }
        // Steps are written in order from 0: another number is a damaged or spliced file.
        if (record.step != s.step) {
            LogPrintf("replay: %s: step %u is numbered %u; flying live\n", s.replay_path.c_str(),
                      s.step, record.step);
            s.replay_over = true;
            return false;
        }
        // The extra block comes directly after its step record, in the order replay_end_step
        // writes them. The record becomes current only once its block is good too, so a half-read
        // step is never flown.
        if (s.replay_coop && !ReadRecordedCommands(record.step)) {
            s.replay_over = true;
            return false;
        }
        if (s.replay_input && !ReadRecordedInput(record.step)) {
            s.replay_over = true;
            return false;
        }
        s.current = record;
        return true;
    }
    // What follows a flight's steps is the next flight's header or the end of the file.
    EndOfRecordedFlight(bytes, got, "STEP");
    return false;
}

// The end of a flight's steps found where a step's first block was due: the file is left
// where the next flight's header starts; `got` bytes of `mark` were read.
void EndOfRecordedFlight(const uint8_t* mark, size_t got, const char* expected) {
    // (Its place is asked of the file only here: asking on every step costs a system call.)
    const long read_to = std::ftell(s.replay);
    // Stepping back over the bytes already read puts the file on the next header. With 4 bytes
    // read up to position 1004, the file returns to 1000, where TakeHeader finds the SRRP mark.
    const long at = read_to >= 0 ? read_to - long(got) : -1;
    // Four bytes that are no flight mark mean damage and are reported. Fewer than four are the end
    // of the file, and an SRRP mark is simply the next flight.
    if (got == 4 && std::memcmp(mark, "SRRP", 4) != 0)
        LogPrintf("replay: %s: step %u at byte %ld has no %s mark\n", s.replay_path.c_str(), s.step,
                  at, expected);
    if (at >= 0) std::fseek(s.replay, at, SEEK_SET);
    LogPrintf("replay: the recording's flight ended at step %u (%u steps matched, %u "
              "differed); flying live\n",
              s.step, s.matched, s.differed);
    s.replay_over = true;
}

// Returns false so that a caller can report and leave in a single statement. The replay is over
// for this flight from here.
bool RefuseEvents(const char* why) {
    LogPrintf("replay: %s: the events before step %u %s; flying live\n", s.replay_path.c_str(),
              s.step, why);
    s.replay_over = true;
    return false;
}

// The events block that leads a version 7 flight's step, read ahead and checked whole before
// anything of it is used; false at the flight's end or (said why) when it is unusable.
bool ReadEventsBlock() {
    uint8_t head[STEP_EVENTS_HEADER_BYTES];
    const size_t got = std::fread(head, 1, 4, s.replay);
    if (got != 4 || std::memcmp(head, "SEVT", 4) != 0) {
        EndOfRecordedFlight(head, got, "SEVT");
        return false;
    }
    char why[160];
    if (std::fread(head + 4, 1, sizeof head - 4, s.replay) != sizeof head - 4)
        return RefuseEvents("are cut short");
    StepEventsHeader h{};
    // The header didn't decode, so the raw bytes are looked at again only to say why: the kind at
    // byte 8, the zero byte at 9 and the count at 10 and 11.
    if (!DecodeStepEventsHeader(head, &h)) {
        const unsigned count = read_le16(head + 10);
        if (head[8] > STEP_KIND_END)
            std::snprintf(why, sizeof why, "name a step of kind %u", unsigned(head[8]));
        else if (count > STEP_EVENTS_MAX)
            std::snprintf(why, sizeof why, "count %u events, more than %d", count, STEP_EVENTS_MAX);
        else
            std::snprintf(why, sizeof why, "have zero byte %u", unsigned(head[9]));
        return RefuseEvents(why);
    }
    if (h.step != s.step) {
        std::snprintf(why, sizeof why, "are numbered %u", h.step);
        return RefuseEvents(why);
    }
    static uint8_t bytes[STEP_EVENTS_MAX * STEP_EVENT_BYTES];
    const size_t size = size_t(h.count) * STEP_EVENT_BYTES;
    // A step without events has a size of 0; fread then returns 0 and the test passes. The buffer
    // holds STEP_EVENTS_MAX events, so a larger count must have been refused above.
    if (std::fread(bytes, 1, size, s.replay) != size) return RefuseEvents("are cut short");
    for (int i = 0; i < h.count; ++i)
        DecodeStepEvent(bytes + i * STEP_EVENT_BYTES, &s.held_events[i]);
    char fault[96] = "";
    // The flight checks the whole list before any of it is applied, so a bad event late in the
    // block can't leave the earlier ones half done.
    if (s.event_calls.check && s.event_calls.check(s.held_events, h.count, fault, sizeof fault)) {
        std::snprintf(why, sizeof why, "hold what the flight can't apply (%s)", fault);
        return RefuseEvents(why);
    }
    // The block is now held until a step of its kind takes it. Several calls may look at it before
    // that, and held_applied makes sure that its events run only once.
    s.held = true;
    s.held_applied = false;
    s.held_header = h;
    return true;
}

// The next recorded step of `kind` of a version 7 flight, the events recorded before it applied
// first (they may take steps of their own from the recording): 1 read, 0 none (the flight flies
// live from here), -1 none of this kind here.
int TakeRecordedStep(int kind) {
    // Goes round again after applying events, because they may have taken steps themselves and
    // moved the file on. The held block has to be looked at afresh each time.
    for (;;) {
        if (!s.replay || s.replay_over) return 0;
        if (s.recording_done) {
            // The closing block was consumed already and the file stands behind it, so no bytes
            // are given back and no mark is checked.
            EndOfRecordedFlight(nullptr, 0, "");
            return 0;
        }
        if (!s.held && !ReadEventsBlock()) return 0;
        // A scene takes steps while the recorded scene did; the events before another step are
        // that step's.
        if (kind == STEP_KIND_SCENE && s.held_header.kind != STEP_KIND_SCENE) return -1;
        if (!s.held_applied) {
            // Set before the events are applied: a step taken from inside apply comes back into
            // this function and would otherwise apply the same events again.
            s.held_applied = true;
            // Applied from a copy: a step they take reads the next block over the held one.
            StepEvent events[STEP_EVENTS_MAX];
            const int count = s.held_header.count;
            std::memcpy(events, s.held_events, sizeof(StepEvent) * size_t(count));
            if (count > 0 && s.event_calls.apply) s.event_calls.apply(events, count);
            continue;
        }
        const StepEventsHeader h = s.held_header;
        // Let go before the step is read, so that the next call reads the block that follows it.
        s.held = false;
        // The closing events were applied above and no step record follows. The caller gets -1
        // now; a further call ends the replay and gets 0.
        if (h.kind == STEP_KIND_END) {
            s.recording_done = true;
            return -1;
        }
        // Steps of different kinds can't stand in for each other. A mismatch means that the flight
        // has taken another course than the recorded one, so the replay stops.
        if (h.kind != kind) {
            LogPrintf("replay: %s: step %u is %s step in the recording, here %s step; "
                      "flying live\n",
                      s.replay_path.c_str(), s.step, StepKindName(h.kind), StepKindName(kind));
            s.replay_over = true;
            return 0;
        }
        return ReadRecordedStep() ? 1 : 0;
    }
}

// Returns the bytes written: the header plus count times STEP_EVENT_BYTES. The buffer must have
// room for that, and callers size theirs for STEP_EVENTS_MAX events.
size_t EncodeEvents(uint32_t step, uint8_t kind, const StepEvent* events, int count, uint8_t* out) {
    EncodeStepEventsHeader({step, kind, uint16_t(count)}, out);
    for (int i = 0; i < count; ++i)
        EncodeStepEvent(events[i], out + STEP_EVENTS_HEADER_BYTES + i * STEP_EVENT_BYTES);
    return STEP_EVENTS_HEADER_BYTES + size_t(count) * STEP_EVENT_BYTES;
}

// Only words 29..31, always 0, differ: a damaged file, said so.
void NameSpareWords(char* text, size_t size) {
    if (!text[0]) std::snprintf(text, size, " words 29 to 31, which are always 0");
}

bool IsViewKey(uint8_t key) {
    // Bit 7 is ignored, so 59 and 187 both count as the same view key.
    const int code = key & 0x7F;
    return code >= 59 && code <= 68;
}

void AddHistory(const StepSums& sums) {
    // The count modulo 64 is the place in the ring: the 71st entry, with the count at 70, goes to
    // place 6.
    HistoryEntry& entry = s.history[s.history_count % HISTORY_STEPS];
    entry.step = s.step;
    entry.sums = sums;
    const auto* classes = Values<int32_t>("aeObjectClass", OBJECT_SLOT_COUNT);
    const auto* types = Values<int32_t>("aeObjectType", OBJECT_SLOT_COUNT);
    for (int slot = 0; slot < OBJECT_SLOT_COUNT; ++slot) {
        entry.object_hash[slot] = ObjectStateHash(slot);
        entry.object_class[slot] = classes ? uint8_t(classes[slot]) : 0;
        entry.object_type[slot] = types ? uint8_t(types[slot]) : 0;
    }
    ++s.history_count;
}

int DrainRandom(char (*names)[96], uint32_t* counts) {
    const ReplayFlight* flight = Flight();
    // Gives 0 when the flight can't name its callers, and the traces then list none. The arrays
    // must hold RANDOM_CALLERS entries.
    if (!flight || !flight->drain_random_callers) return 0;
    return flight->drain_random_callers(names, counts, RANDOM_CALLERS);
}

// Two forms of one listing: plain positions and speeds at the flight's start, and for each traced
// step a shorter line with hashes, made for comparing two logs line by line.
void TraceObjects(bool with_orders) {
    const int32_t* classes = Values<int32_t>("aeObjectClass", OBJECT_SLOT_COUNT);
    const int32_t* types = Values<int32_t>("aeObjectType", OBJECT_SLOT_COUNT);
    const int32_t* position = Values<int32_t>("aShipPosition", 3 * OBJECT_SLOT_COUNT);
    const int32_t* velocity = Values<int32_t>("aShipVelocity", 3 * OBJECT_SLOT_COUNT);
    if (!classes || !types || !position || !velocity) return;
    for (int slot = 0; slot < OBJECT_SLOT_COUNT; ++slot) {
        if (classes[slot] == 0) continue;
        const int32_t* p = position + 3 * slot;
        const int32_t* v = velocity + 3 * slot;
        if (!with_orders) {
            LogPrintf("flight: object %d class %d type %d at %d %d %d moving %d %d %d\n", slot,
                      int(classes[slot]), int(types[slot]), int(p[0]), int(p[1]), int(p[2]),
                      int(v[0]), int(v[1]), int(v[2]));
            continue;
        }
        const int8_t* targets = Values<int8_t>("acShipTarget", 16);
        const int32_t* objectives = Values<int32_t>("aeShipObjective", 12);
        const int32_t* speeds = Values<int32_t>("anShipSpeed", OBJECT_SLOT_COUNT);
        const int32_t* right = Values<int32_t>("aShipRightVector", 3 * OBJECT_SLOT_COUNT);
        const int32_t* forward = Values<int32_t>("aShipForwardVector", 3 * OBJECT_SLOT_COUNT);
        if (!right || !forward) return;
        // The target list has 16 entries and the objective list 12, fewer than there are object
        // slots. -2 marks a slot beyond the list or a missing array.
        const int target = slot < 16 && targets ? targets[slot] : -2;
        const int objective = slot < 12 && objectives ? int(objectives[slot]) : -2;
        // The hash of the position is the start value for the hash of the velocity, so one number
        // covers both. 12 bytes are three 32-bit values.
        const uint32_t at = fnv1a(v, 12, fnv1a(p, 12));
        const uint32_t facing = fnv1a(forward + 3 * slot, 12, fnv1a(right + 3 * slot, 12));
        LogPrintf("  object %d class %d type %d target %d objective %d at %08x facing %08x "
                  "speed %d\n",
                  slot, int(classes[slot]), int(types[slot]), target, objective, at, facing,
                  speeds ? int(speeds[slot]) : 0);
    }
}

void TraceStep() {
    ReadTraceSettings();
    if (!s.trace_steps) return;
    char names[RANDOM_CALLERS][96];
    uint32_t counts[RANDOM_CALLERS];
    // Emptied on every step, also outside the range asked for. Otherwise the first step printed
    // would show the draws of all the steps before it.
    const int callers = DrainRandom(names, counts);
    if (s.step < s.trace_first || s.step > s.trace_last) return;
    LogPrintf("step %u: key %02x view %d camera %d cockpitless %d:", s.step,
              unsigned(uint8_t(replay_flight_value("cFlightKey"))),
              int(uint8_t(replay_flight_value("cCockpitType"))),
              int(replay_flight_value("eViewMode")), int(replay_flight_value("nCockpitArtOff")));
    for (int i = 0; i < callers; ++i)
        LogPrintf(" %s x%u", names[i], counts[i]);
    LogPrintf("\n");
    TraceObjects(true);
}

void TraceFlightStart() {
    ReadTraceSettings();
    if (!s.trace) return;
    char names[RANDOM_CALLERS][96];
    uint32_t counts[RANDOM_CALLERS];
    const int callers = DrainRandom(names, counts);
    for (int i = 0; i < callers; ++i)
        LogPrintf("flight: %u random numbers before it to %s\n", counts[i], names[i]);
    for (int i = 0; i < s.step_caller_count; ++i)
        LogPrintf("flight: %u sim steps before it from %s\n", s.step_callers[i].count,
                  s.step_callers[i].caller ? s.step_callers[i].caller : "?");
    // Cleared once printed, so the next flight lists only the steps taken since this one.
    s.step_caller_count = 0;
    TraceObjects(false);
}

void PrintSums(const StepSums& sums) {
    ReadTraceSettings();
    // A limit of 3 prints steps 0, 1 and 2; the default 0 prints nothing.
    if (s.step >= uint32_t(s.sums_limit)) return;
    for (int word = 0; word < SUMS_NAMED_WORDS; ++word)
        LogPrintf("sums: step %u %s %08x\n", s.step, StepSumsWordName(word), sums.word[word]);
    const int32_t* classes = Values<int32_t>("aeObjectClass", OBJECT_SLOT_COUNT);
    char line[OBJECT_SLOT_COUNT * 3 + 1];
    // Each slot writes two hex digits and a dot. The terminating zero is overwritten by the next
    // slot, and the last one uses the extra byte of the line.
    for (int slot = 0; slot < OBJECT_SLOT_COUNT; ++slot)
        std::snprintf(line + 3 * slot, 4, "%02x.", classes ? unsigned(uint8_t(classes[slot])) : 0u);
    LogPrintf("sums: step %u classes %s\n", s.step, line);
}

} // namespace

// ---- Hooks ----

void replay_choose_flight_seed() {
    OpenFiles();
    ChooseSeed();
}

// Clears what belongs to one flight, matches the recording's header against this flight, then
// writes a header if recording. The recorded header has to be handled before the new sums are
// taken, because catching up may run simulation steps.
void replay_begin_flight() {
    OpenFiles();
    s.step = 0;
    s.differed = s.matched = s.first_differing = 0;
    s.replay_over = false;
    s.start_differed = false;
    s.replay_coop = s.record_coop = s.replay_input = false;
    s.record_events = s.replay_events = false;
    s.pending_count = 0;
    s.pending_overflow_told = false;
    s.held = s.held_applied = s.recording_done = s.in_live_step = false;
    s.noted_commands = StepCommands{};
    // The seed may have been chosen already through replay_choose_flight_seed. The flag is then
    // dropped, so that the next flight chooses again.
    if (!s.seed_chosen) ChooseSeed();
    s.seed_chosen = false;

    const ReplayFlight* flight = Flight();
    RecordingHeader header{};
    if (s.header_pending) {
        header = s.pending;
        s.header_pending = false;
        s.replay_coop = header.version == RECORDING_VERSION_COOP;
        s.replay_events = header.version == RECORDING_VERSION_STEP_EVENTS;
        s.replay_input = header.version == RECORDING_VERSION_STEP_INPUT || s.replay_events;
        // A step's input is either the step record's or the flight's own block: a recording of
        // the other kind of flight cannot steer this one.
        if (s.replay_input != s.input_flight) {
            LogPrintf("replay: %s: the recorded flight %s its own step input, this one %s; "
                      "flying live\n",
                      s.replay_path.c_str(), s.replay_input ? "had" : "had not",
                      s.input_flight ? "has" : "has not");
            s.replay_over = true;
        } else if (s.replay_events && !s.event_flight) {
            LogPrintf("replay: %s: the recorded flight noted its events between steps, this one "
                      "does not; flying live\n",
                      s.replay_path.c_str());
            s.replay_over = true;
        }
        if (flight) {
            const int recorded = header.steps_before;
            const int now = SpaceFrame();
            // A recording made after 40 steps, with this flight at 37, runs three steps now so
            // that both start at the same count. A flight already past the count can't be turned
            // back and is only reported.
            if (now < recorded) {
                LogPrintf("replay: %d sim steps fewer before the flight than recorded; taking "
                          "them now\n",
                          recorded - now);
                s.start_differed = true;
                // Bounded: the count is 0..32767 and the counter counts up to it.
                for (int i = 0; i < 65536 && SpaceFrame() < recorded && flight->simulate_step; ++i)
                    flight->simulate_step();
            } else if (now > recorded) {
                LogPrintf("replay: %d sim steps more before the flight than recorded\n",
                          now - recorded);
                s.start_differed = true;
            }
            StepSums sums;
            ComputeStepSums(&sums);
            // Checked after catching up, so steps that were merely missing don't show as a
            // difference unless their result differs as well. The flight is still replayed, and
            // the end report mentions the start.
            if (std::memcmp(&sums, &header.sums, sizeof sums) != 0) {
                char text[DIFFERENCE_TEXT_BYTES];
                StepSumsDifference(sums, header.sums, text, sizeof text);
                NameSpareWords(text, sizeof text);
                LogPrintf("replay: the flight starts differently:%s\n", text);
                s.start_differed = true;
            }
            const int32_t series = replay_flight_value("cSeriesNumber");
            const int32_t mission = replay_flight_value("cMissionNumber");
            const int32_t ship_type = replay_flight_value("ePlayerShipType");
            if (header.series != series || header.mission != mission ||
                header.ship_type != ship_type) {
                s.start_differed = true;
                LogPrintf("replay: recorded in series %d mission %d (ship %d), this is %d %d "
                          "(%d)\n",
                          int(header.series), int(header.mission), int(header.ship_type),
                          int(series), int(mission), int(ship_type));
            }
        }
    } else if (s.replay_wanted) {
        s.replay_over = true;
    }
    // Set only now, so the steps taken to catch up above still count as steps before the flight.
    s.flight_active = true;

    if (s.record && flight) {
        CoopFlightBlock coop{};
        // The two forms exclude each other: a flight that hands over its own input is never
        // recorded as co-op. The header's version tells the reader which block follows each step.
        s.record_coop = !s.input_flight && flight->coop_flight_block &&
                        flight->coop_flight_block(&coop);
        RecordingHeader out{};
        s.record_events = !s.record_coop && s.input_flight && s.event_flight;
        out.version = s.record_coop     ? RECORDING_VERSION_COOP
                      : s.record_events ? RECORDING_VERSION_STEP_EVENTS
                      : s.input_flight  ? RECORDING_VERSION_STEP_INPUT
                                        : RECORDING_VERSION;
        out.seed = s.seed;
        out.series = replay_flight_value("cSeriesNumber");
        out.mission = replay_flight_value("cMissionNumber");
        out.ship_type = replay_flight_value("ePlayerShipType");
        out.steps_before = SpaceFrame();
        ComputeStepSums(&out.sums);
        uint8_t bytes[RECORDING_HEADER_SIZE_BYTES];
        EncodeRecordingHeader(out, bytes);
        if (!s.record_coop) {
            WriteRecord(bytes, sizeof bytes);
        } else {
            // One write: a cut file never holds a co-op header without its block.
            uint8_t both[RECORDING_HEADER_SIZE_BYTES + COOP_FLIGHT_BLOCK_BYTES];
            std::memcpy(both, bytes, sizeof bytes);
            EncodeCoopFlightBlock(coop, both + sizeof bytes);
            WriteRecord(both, sizeof both);
        }
    }
    if (flight)
        LogPrintf("flight: series %d mission %d, seed %08x, %d steps before it\n",
                  int(replay_flight_value("cSeriesNumber")),
                  int(replay_flight_value("cMissionNumber")), s.seed, SpaceFrame());
    TraceFlightStart();
}

// Returns 1 when the step's input has been applied from a record, and 0 when the flight must read
// its own. In the second case it opens the noting that replay_live_step closes.
int replay_step_input() {
    if (!s.flight_active) return 0;
    const int pass = InputPass();
    if (pass == 2) {
        // The shared step is in the record already. One PC flying a pilot other than 0 without
        // a network flies its own fighter with its input; the host's fighter gets none.
        const ReplayFlight* flight = Flight();
        if (!s.from_recording && NetRole() == 0 && flight && flight->coop_local_pilot &&
            flight->coop_local_pilot() != 0) {
            // The order matters: the input is saved and handed on as the pilot's command while the
            // record still holds it, and only then is the record cleared for the host's fighter.
            s.live = s.current;
            if (flight->coop_command_from_step) flight->coop_command_from_step();
            ClearStepRecord(&s.current);
        }
        replay_apply_step_inputs();
        replay_apply_actions();
        return 1;
    }
    if (ReadRecordedStep()) {
        s.from_recording = true;
        replay_apply_step_inputs();
        // In pass 1 the actions wait in the record, because pass 2 applies them. Doing them here
        // as well would fire or change speed twice.
        if (pass == 0) replay_apply_actions();
        // Live events must not act on a replayed step.
        FlushEvents();
        return 1;
    }
    // Live: the actions the flight takes while it reads its input are noted in the record
    // until the input arrives.
    s.from_recording = false;
    // A blank record, so that no action of the step before is left in it when noting starts.
    s.current = StepRecord{};
    s.noting = true;
    s.throttle_noted = false;
    return 0;
}

// For flights that hand over their own input. 1 means block was overwritten with the recorded
// input, 0 that the step is live and block was copied for the recording, and -1 that the recording
// has no step of this kind here. The block must hold STEP_INPUT_BLOCK_PAYLOAD_BYTES.
int replay_begin_step(int kind, uint8_t* block) {
    if (!s.flight_active) return 0;
    const int read = s.replay_events ? TakeRecordedStep(kind) : ReadRecordedStep() ? 1 : 0;
    if (read < 0) return -1;
    if (read > 0) {
        s.from_recording = true;
        std::memcpy(block, s.replayed_input, sizeof s.replayed_input);
        return 1;
    }
    s.from_recording = false;
    s.current = StepRecord{};
    s.noting = true;
    s.throttle_noted = false;
    std::memcpy(s.live_input, block, sizeof s.live_input);
    // The events noted since the last step lead this one.
    s.step_kind = uint8_t(kind);
    // The waiting events move into the step's own list and the waiting list starts empty, so each
    // event is written once, ahead of the step it preceded.
    s.step_event_count = s.pending_count;
    std::memcpy(s.step_events, s.pending_events, sizeof(StepEvent) * size_t(s.pending_count));
    s.pending_count = 0;
    s.pending_overflow_told = false;
    s.in_live_step = true;
    return 0;
}

int replay_step_input_block(uint8_t* block) {
    return replay_begin_step(STEP_KIND_FLIGHT, block) > 0 ? 1 : 0;
}

void replay_set_step_event_flight(const StepEventFlight* flight) {
    s.event_flight = flight != nullptr;
    // The calls are copied, so the caller's structure needn't outlive this call. Null turns events
    // off and leaves the calls empty.
    s.event_calls = flight ? *flight : StepEventFlight{};
}

void replay_note_step_event(const StepEvent& event) {
    if (!s.flight_active || !s.record_events) return;
    // An event noted inside a live step joins that step's list, which is written ahead of the step
    // record. One noted between steps waits for the next step or the end of the flight.
    StepEvent* list = s.in_live_step ? s.step_events : s.pending_events;
    int& count = s.in_live_step ? s.step_event_count : s.pending_count;
    if (count < STEP_EVENTS_MAX) {
        list[count++] = event;
    } else if (!s.pending_overflow_told) {
        LogPrintf("replay: more than %d events at step %u; the rest aren't recorded\n",
                  STEP_EVENTS_MAX, s.step);
        s.pending_overflow_told = true;
    }
}

int replay_events_replayed() {
    return s.flight_active && s.replay_events && s.replay && !s.replay_over ? 1 : 0;
}

int replay_records_inner_steps() {
    // A version 6 recording holds no blocks for steps taken inside scenes. While one was loaded
    // for this flight the answer is 0, so those steps don't use up the recorded flight steps.
    return s.flight_active && s.event_flight && !(s.replay_input && !s.replay_events) ? 1 : 0;
}

void replay_set_step_input_flight(int on) {
    s.input_flight = on != 0;
}

// Closes the noting opened by replay_step_input. The fields are copied one by one so that the
// actions noted so far stay in the record; assigning the whole input would lose them.
void replay_live_step(const StepRecord& input) {
    if (!s.flight_active || !s.noting) return;
    s.noting = false;
    StepRecord& r = s.current;
    r.yaw = input.yaw;
    r.pitch = input.pitch;
    r.roll = input.roll;
    r.last_yaw = input.last_yaw;
    r.last_pitch = input.last_pitch;
    r.last_roll = input.last_roll;
    r.key = input.key;
    r.last_key = input.last_key;
    r.modifiers = input.modifiers;
    r.ctrl = input.ctrl;
    r.f1 = input.f1;
    s.live = r;
}

// Returns 1 in pass 1 and otherwise 0, also when nothing is being noted. Actions carried out from
// a record are ignored here, so they are not recorded again.
int replay_note_pilot_action(int kind, int value) {
    if (!s.noting || s.applying) return 0;
    const int pass = InputPass();
    // Outside pass 1, the speed change that comes after a noted throttle is left out of the
    // record, and the throttle entry stands for both. Recording the two would apply both on
    // replay.
    if (kind == ACTION_SET_SPEED && s.throttle_noted) {
        s.throttle_noted = false;
        return pass == 1;
    }
    if (kind == ACTION_THROTTLE && pass != 1) s.throttle_noted = true;
    if (s.current.action_count < STEP_MAX_ACTIONS) {
        PilotAction& action = s.current.actions[s.current.action_count++];
        action.kind = uint32_t(kind);
        action.value = value;
    } else {
        LogPrintf("replay: more than %d pilot actions in step %u; the rest aren't recorded\n",
                  STEP_MAX_ACTIONS, s.step);
    }
    return pass == 1;
}

int replay_control_key_state() {
    if (!s.flight_active) return -1;
    const int pass = InputPass();
    // 0x8000 is the bit that Win32 key state calls set for a key held down. -1 means that the
    // record has no say, as in a live step or in pass 1.
    if (pass == 2 || (pass != 1 && s.from_recording)) return s.current.ctrl ? 0x8000 : 0;
    return -1;
}

// Must run once after every step, live or replayed: it takes the sums, writes or compares, and
// clears the marks of the step before the number goes up.
void replay_end_step() {
    TraceStep();
    StepSums sums;
    ComputeStepSums(&sums);
    AddHistory(sums);
    if (!s.from_recording) {
        if (s.record) {
            s.current.step = s.step;
            s.current.sums = sums;
            // One write: a cut file never holds a step without its blocks.
            static uint8_t bytes[STEP_EVENTS_HEADER_BYTES + STEP_EVENTS_MAX * STEP_EVENT_BYTES +
                                 STEP_RECORD_SIZE_BYTES + STEP_COMMANDS_SIZE_BYTES +
                                 STEP_INPUT_BLOCK_SIZE_BYTES];
            size_t size = 0;
            if (s.record_events)
                size = EncodeEvents(s.step, s.step_kind, s.step_events, s.step_event_count, bytes);
            // The parts follow each other as the reader expects them: events if any, the step
            // record, then either the commands or the input block. The buffer has room for all the
            // parts together.
            EncodeStepRecord(s.current, bytes + size);
            size += STEP_RECORD_SIZE_BYTES;
            if (s.record_coop) {
                // A step whose other pilots were not steered (the flight ending) has none.
                StepCommands commands = s.noted_commands;
                // Noted commands may be missing or carry another number, so the step's own is put
                // in. The reader refuses a block whose number is not its step's.
                commands.step = s.step;
                EncodeStepCommands(commands, bytes + size);
                size += STEP_COMMANDS_SIZE_BYTES;
            } else if (s.input_flight) {
                EncodeStepInputBlock(s.step, s.live_input, bytes + size);
                size += STEP_INPUT_BLOCK_SIZE_BYTES;
            }
            WriteRecord(bytes, size);
        }
    } else if (std::memcmp(&sums, &s.current.sums, sizeof sums) != 0) {
        // Tested before the count goes up, so that only the first difference sets it.
        if (s.differed == 0) s.first_differing = s.step;
        if (s.differed < MAX_DESCRIBED_DIFFERENCES) {
            char text[DIFFERENCE_TEXT_BYTES];
            StepSumsDifference(s.current.sums, sums, text, sizeof text);
            NameSpareWords(text, sizeof text);
            LogPrintf("replay: step %u (frame %d) differs:%s\n", s.step, SpaceFrame(), text);
        }
        ++s.differed;
    } else {
        ++s.matched;
    }
    PrintSums(sums);
    s.last_digest = StepDigest(sums);
    s.last_digest_step = s.step;
    s.from_recording = false;
    s.noting = false;
    // Cleared so that a step for which no commands are noted doesn't write those of the step
    // before.
    s.noted_commands = StepCommands{};
    s.step_event_count = 0;
    s.in_live_step = false;
    ++s.step;
}

void replay_end_flight() {
    if (!s.flight_active) return;
    // Cleared first, so a second call does nothing and simulation steps from here on count as
    // steps before the next flight.
    s.flight_active = false;
    StepSums sums;
    ComputeStepSums(&sums);
    LogPrintf("flight: %u steps, last checksums: places %08x, ships %08x, random %08x\n", s.step,
              sums.word[1], StepDigest(sums), sums.word[SUMS_RANDOM_WORD]);
    // Reached with the replay still running only when the flight ended no later than its
    // recording. A replay that was over already has had its report.
    if (s.replay && !s.replay_over) {
        // Steps that match after a start that did not are no clean replay.
        if (s.differed == 0 && s.start_differed)
            LogPrintf("replay: all %u steps matched, but the flight started differently\n",
                      s.matched);
        else if (s.differed == 0)
            LogPrintf("replay: all %u steps matched\n", s.matched);
        else
            LogPrintf("replay: %u steps matched, %u differed, the first at step %u\n", s.matched,
                      s.differed, s.first_differing);
    }
    // The events that ended the flight follow its last step.
    if (s.record && s.record_events && s.pending_count > 0) {
        static uint8_t bytes[STEP_EVENTS_HEADER_BYTES + STEP_EVENTS_MAX * STEP_EVENT_BYTES];
        // Written as a block of its own with the end kind and no step record behind it. A flight
        // without such events gets no closing block, and its end is then known by the next header
        // or the end of the file.
        WriteRecord(bytes,
                    EncodeEvents(s.step, STEP_KIND_END, s.pending_events, s.pending_count, bytes));
    }
    s.pending_count = 0;
    if (s.record && std::fflush(s.record) != 0) StopRecording();
}

void replay_count_step_before_flight(const char* caller) {
    if (s.flight_active) return;
    // A null caller matches an earlier null one. Names are compared by text too, since equal names
    // may lie at different addresses. Once 16 callers are listed, a new one is not counted.
    for (int i = 0; i < s.step_caller_count; ++i)
        if (s.step_callers[i].caller == caller ||
            (caller && s.step_callers[i].caller &&
             std::strcmp(s.step_callers[i].caller, caller) == 0)) {
            ++s.step_callers[i].count;
            return;
        }
    if (s.step_caller_count < MAX_STEP_CALLERS) s.step_callers[s.step_caller_count++] = {caller, 1};
}

// ---- Queries and step services ----

uint32_t replay_step_number() {
    return s.step;
}

int replay_flight_in_file() {
    // Before the files are opened only the environment is asked, so the question has no side
    // effect such as emptying the recording. Afterwards the answer follows what really opened.
    if (s.files_opened) return s.record || s.replay || s.header_pending ? 1 : 0;
    const char* replay = std::getenv("SR1_PRISM_FLIGHT_REPLAY");
    const char* record = std::getenv("SR1_PRISM_FLIGHT_RECORD");
    return (replay && *replay) || (record && *record) ? 1 : 0;
}

int replay_flight_active() {
    return s.flight_active ? 1 : 0;
}

// Keeps the values of the last finished step, also after the flight has ended. The step number is
// optional and may be null.
uint32_t replay_last_step_digest(uint32_t* out_step) {
    if (out_step) *out_step = s.last_digest_step;
    return s.last_digest;
}

void replay_dump_recent(const char* reason) {
    const uint32_t n = s.history_count < HISTORY_STEPS ? s.history_count : HISTORY_STEPS;
    LogPrintf("recent: %s; the last %u steps (to step %u)\n", reason ? reason : "", n, s.step);
    char line[RECENT_LINE_BYTES];
    // The oldest entry still held. After 70 steps n is 64 and first is 6, so the loop reads places
    // 6 to 63 and then 0 to 5, from old to new.
    const uint32_t first = s.history_count - n;
    for (uint32_t i = 0; i < n; ++i) {
        const HistoryEntry& e = s.history[(first + i) % HISTORY_STEPS];
        int used = std::snprintf(line, sizeof line, "recent: step %u sums", e.step);
        for (int w = 0; w < SUMS_NAMED_WORDS && used < 950; ++w)
            used += std::snprintf(line + used, sizeof line - size_t(used), " %08x", e.sums.word[w]);
        LogPrintf("%s\n", line);
        used = std::snprintf(line, sizeof line, "recent: step %u objects", e.step);
        // The limit leaves room for the usual entry, and snprintf cuts a longer one. Testing used
        // before each entry also keeps the remaining size from going below zero.
        for (int slot = 0; slot < OBJECT_SLOT_COUNT && used < 944; ++slot) {
            if (e.object_class[slot] == 0) continue;
            used += std::snprintf(line + used, sizeof line - size_t(used), " %d:%d/%d:%08x", slot,
                                  int(e.object_class[slot]), int(e.object_type[slot]),
                                  e.object_hash[slot]);
        }
        LogPrintf("%s\n", line);
    }
    std::fflush(stderr);
}

void replay_clear_step() {
    ClearStepRecord(&s.current);
}

void replay_copy_step_inputs(uint8_t* out) {
    EncodeStepInputs(s.current, out);
}

// Replaces the whole current step with inputs packed by replay_copy_step_inputs. The record is
// cleared before decoding, and the result is passed through SanitizeStepInputs because these bytes
// come from outside the recorder.
void replay_load_step_inputs(const uint8_t* in) {
    ClearStepRecord(&s.current);
    DecodeStepInputs(in, &s.current);
    SanitizeStepInputs(&s.current);
}

void replay_apply_step_inputs() {
    const ReplayFlight* flight = Flight();
    StepRecord r = s.current;
    bF1Down = r.f1;
    if (!flight || !flight->apply_input) return;
    // Changed in the copy only: a view key of 60 reaches the flight as 188, while the current
    // record keeps what was recorded.
    if (!s.replay_views && IsViewKey(r.key)) r.key |= 0x80;
    flight->apply_input(r);
}

// Carries out the actions in the order they were noted. The flight's calls are used without a
// test, so a registered flight has to provide throttle, change_speed, afterburn and fire_guns. An
// unknown kind is skipped.
void replay_apply_actions() {
    const ReplayFlight* flight = Flight();
    if (!flight) return;
    s.applying = true;
    const int count =
        s.current.action_count < STEP_MAX_ACTIONS ? s.current.action_count : STEP_MAX_ACTIONS;
    for (int i = 0; i < count; ++i) {
        const PilotAction& action = s.current.actions[i];
        switch (action.kind) {
        case ACTION_THROTTLE:
            // The throttle is the low 16 bits taken as signed, so a stored 65535 is applied as -1.
            flight->throttle(int16_t(uint16_t(uint32_t(action.value) & 0xFFFFu)));
            break;
        case ACTION_SET_SPEED:
            flight->change_speed(0, action.value);
            break;
        case ACTION_AFTERBURNER:
            flight->afterburn();
            break;
        case ACTION_GUNS:
            flight->fire_guns();
            break;
        default:
            break;
        }
    }
    s.applying = false;
}

void replay_match_counts(uint32_t* matched, uint32_t* differed) {
    if (matched) *matched = s.matched;
    if (differed) *differed = s.differed;
}

const StepRecord& replay_current_step() {
    return s.current;
}

const StepRecord& replay_live_input() {
    return s.live;
}

int replay_step_from_recording() {
    return s.from_recording ? 1 : 0;
}

void replay_note_step_commands(const StepCommands& commands) {
    s.noted_commands = commands;
    // Keeps bits 1 to 3 and drops the rest: a mask of 0x0F is stored as 0x0E.
    s.noted_commands.mask &= 0x0E;
}

const StepCommands* replay_recorded_commands() {
    // Null unless the step in work came from a co-op recording. The pointer leads into the
    // recorder's own state, and the next recorded step overwrites it.
    return s.flight_active && s.from_recording && s.replay_coop ? &s.replayed_commands : nullptr;
}

void replay_reset_state() {
    CloseReplay();
    if (s.record) std::fclose(s.record);
    s.record = nullptr;
    // This also forgets the registered event calls and the input-flight setting, so a flight that
    // uses them has to register again. The environment is read afresh on the next use.
    s = Recorder{};
}
