// Co-op's start and lock-step: agreeing the seed of each flight through the lobby or the
// sortie's launch, and the exchange of every frame, in which the host bundles its own input of
// three steps ago with the commands the other pilots sent for the step into the shared step that
// every PC runs. Game thread only; the network layer's threads only fill its receive ring.
#include "coop/coop_services.h"
#include "flight/coop.h"
#include "flight/campaign_record.h"
#include "flight/flight_keys.h"
#include "flight/objects.h"
#include "flight/pilot_controls.h"
#include "platform/clock_state.h"
#include "platform/console.h"
#include "platform/events.h"
#include "platform/startup.h"
#include "platform/win32.h"
#include "platform/xt_keys.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// The byte counts must match what the encoders below write at fixed offsets, so a changed field
// breaks the build rather than the messages between PCs.
static_assert(COOP_STEP_INPUT_BYTES == STEP_INPUT_SIZE_BYTES);
static_assert(COOP_CAMPAIGN_STATE_BYTES == sizeof(CoopLaunch{}.campaign));
// The recorded input comes first, then one command for each of four pilots, then one byte for the
// mask of pilots whose commands count.
static_assert(COOP_SHARED_STEP_BYTES == COOP_STEP_INPUT_BYTES + 4 * PILOT_COMMAND_BYTES + 1);
// Six bytes lead the message: the kind, the count and the four-byte number of the first step.
static_assert(COOP_SHARED_STEPS_BYTES == 6 + COOP_MESSAGE_STEPS * COOP_SHARED_STEP_BYTES);
// The last eight bytes are the digest's step and the digest.
static_assert(COOP_PILOT_STEPS_BYTES == 6 + COOP_MESSAGE_STEPS * PILOT_COMMAND_BYTES + 8);
static_assert(COOP_LAUNCH_BYTES == 10 + COOP_CAMPAIGN_STATE_BYTES);

namespace {

constexpr uint32_t LOBBY_WAIT_MS = 15000;
constexpr uint32_t PLAYERS_WAIT_MS = 600000;
constexpr uint32_t HOST_LINK_WAIT_MS = 20000;
// Longer than QUIET_MS on purpose of order: the host writes a silent pilot off after 15 s and goes
// on, well before its own or a joiner's step wait ends at 60 s.
constexpr uint32_t STEP_WAIT_MS = 60000;
constexpr uint32_t QUIET_MS = 15000;
constexpr uint32_t PAUSE_MS = 2000;
constexpr uint32_t WAITING_LINE_MS = 1500;
constexpr uint32_t SORTIE_HOST_WAIT_MS = 119999;
// Thirty seconds beyond the host's bound, so a joiner is still listening when the host gives up on
// the missing pilots and launches.
constexpr uint32_t SORTIE_JOINER_WAIT_MS = 149999;
constexpr uint32_t READY_EVERY_MS = 200;
constexpr uint32_t RESEND_EVERY_MS = 100;
constexpr uint32_t FLIGHT_END_WAIT_MS = 1000;
constexpr uint32_t PANEL_EVERY_MS = 50;
constexpr uint32_t SORTIE_SLEEP_MS = 2;
// Digests are compared only at steps divisible by this; the joiner sends by it and the host
// refuses to compare any other.
constexpr uint32_t DIGEST_EVERY = 20;
constexpr uint32_t CHECKSUM_LINE_EVERY = 100;
constexpr int DEFAULT_WANTED_PILOTS = 2;
constexpr int SEED_RECORD_BYTES = 256;
constexpr int IDLE_SLOT_FIRST = 1, IDLE_SLOT_LAST = 60;
constexpr int AFTERBURNER_SHIPS = 16;

// A ring slot for one step's command. The step number tells which step the slot now holds, and
// valid keeps a zeroed slot from passing as step 0.
struct CommandEntry {
    uint32_t step;
    uint32_t valid;
    PilotCommand command;
};
struct SharedEntry {
    uint32_t step;
    uint32_t valid;
    SharedStep shared;
};
// The host's own input, filed under the step it will be flown in, not the step it was read in.
struct InputEntry {
    uint32_t step;
    uint32_t valid;
    uint8_t input[COOP_STEP_INPUT_BYTES];
};
struct SumsEntry {
    uint32_t step;
    uint32_t valid;
    uint32_t digest;
};
// Holds one digest per pilot: a newer one replaces an older one that is still unchecked.
struct ReceivedSums {
    uint32_t step; // 0: none
    uint32_t digest;
};

// This PC's last step message, sent again while it waits for the others: each message repeats
// the steps before it, but the others send only when they step, so a run of lost datagrams
// would otherwise hold every PC until the step wait gives up.
struct KeptMessage {
    uint8_t bytes[COOP_SHARED_STEPS_BYTES > COOP_PILOT_STEPS_BYTES ? COOP_SHARED_STEPS_BYTES
                                                                   : COOP_PILOT_STEPS_BYTES];
    // Zero means there is nothing to send again.
    int length;
    int waiting;      // a step wait is under way: the message goes again every RESEND_EVERY_MS
    uint32_t awaited; // the step that wait is for
};

// All state of the lock-step, with three lifetimes. ClearFlight empties what belongs to one
// flight, coop_reset_lockstep also the launch and the ready mask, and only ResetCoopLockstepState
// the rest, such as the result text, the refused count and the number of environment flights.
struct Lockstep {
    // Which keys coop_filter_key lets through: 0 all, 1 those local to this PC, 2 those shared by
    // every PC.
    int pass = 0;
    // Once set, coop_exchange runs no further step and coop_wait_until gives up, until
    // ClearFlight.
    int stop = 0;
    char result[COOP_RESULT_TEXT_SIZE] = {};
    uint32_t last_heard[COOP_MAX_PILOTS] = {};
    uint32_t last_exchange = 0;
    int exchanged = 0; // an exchange's time is noted
    // Set when a joiner has been silent too long, and kept for the flight: the host no longer
    // waits for that pilot or sends to them, though commands that still arrive in time are used.
    int quiet[COOP_MAX_PILOTS] = {};
    // One bit per seat: seats 0 and 2 give 5. A seat below the pilot count may be empty, so the
    // count alone doesn't tell who flies.
    uint32_t present = 1;
    InputEntry host_input[COOP_RING_STEPS] = {};
    CommandEntry commands[COOP_MAX_PILOTS][COOP_RING_STEPS] = {};
    SharedEntry shared[COOP_RING_STEPS] = {};
    SumsEntry sums[COOP_RING_STEPS] = {};
    ReceivedSums received[COOP_MAX_PILOTS] = {};
    KeptMessage kept = {};
    // A launch: a sortie's, or the next flight of a game the environment started.
    uint8_t launch[COOP_LAUNCH_BYTES] = {};
    int launch_built = 0, launch_received = 0;
    // Joiners whose ready carried the current launch number, one bit per seat.
    uint32_t ready_mask = 0;
    uint32_t refused = 0;
    // The sortie under way, and the flights of the environment's game agreed in this run.
    int sortie_on = 0;
    CoopSortie sortie{};
    // Zero means no launch is being agreed, and ready and launch messages are then ignored.
    uint32_t launch_number = 0; // the sortie's number, or the environment game's flight
    // Above zero, coop_start agrees the next flight by ready and launch instead of going through
    // the lobby again.
    uint32_t env_flights = 0;
    // The test switches, read once: -1 until read, 0 off, else the step they act from.
    long drift_from = -1, silent_from = -1;
};
Lockstep L;

// ---- The port ----

// The waits are on other processes: under the virtual clock they run on real time while the
// game's clock stands still, so each PC's timeline (and its scripted input) is the same however
// fast its peers are, and a wait still ends on its bound.
uint32_t PlatformNow() {
    // The value wraps at 32 bits. Waits compare unsigned differences, which stay right across one
    // wrap, so never compare two of these times directly.
    return clock_is_virtual() ? uint32_t(clock_real_ms64()) : win32_get_tick_count();
}
void PlatformSleep(uint32_t ms) {
    if (clock_is_virtual())
        clock_real_sleep_ms(ms);
    else
        win32_sleep(ms);
}
int PlatformPump() {
    // The hold must be released on every way out, or the virtual clock would stay held after the
    // wait.
    clock_hold_virtual(1);
    const int running = PumpEvents();
    clock_hold_virtual(0);
    return running;
}

// The network layer's threads must be joined before the program's end, whichever way it ends
// (a quit, the last flight's end, a failure): a start lays the stop in the program's teardown.
int StartNetwork(const char* name) {
    // Laid before the start, so the teardown is in place even when the start fails.
    startup_set_network_teardown(coopnet_stop);
    return coopnet_start(name);
}

// Filled by position: the order must follow the members of CoopNetPort, since two functions of the
// same signature could be swapped without a compile error.
const CoopNetPort kNetworkPort = {
    StartNetwork,        coopnet_stop,         coopnet_lobby_state, coopnet_status_text,
    coopnet_own_seat,    coopnet_game_code,    coopnet_host_listed_game,
    coopnet_join_game,   coopnet_set_ready,    coopnet_ready_mask,  coopnet_seat_names,
    coopnet_link_state,  coopnet_launch,       coopnet_get_launch,  coopnet_send,
    coopnet_receive,     PlatformNow,          PlatformSleep,       PlatformPump,
};
const CoopNetPort* g_port = &kNetworkPort;

const CoopNetPort& Net() {
    return *g_port;
}
uint32_t Now() {
    return Net().now_ms();
}

// When a message was heard: the clock is read once per poll that brings any, not per message
// (every read of it is a system call on some machines, and a frame polls several times).
uint32_t g_heard_now = 0;
// coop_poll_messages clears this at its start; without that, messages would be stamped with the
// time of an earlier poll and their pilots would seem silent.
bool g_heard_now_read = false;
uint32_t HeardNow() {
    if (!g_heard_now_read) {
        g_heard_now = Now();
        g_heard_now_read = true;
    }
    return g_heard_now;
}

// ---- Byte helpers ----

void Put32(uint8_t* out, uint32_t value) {
    // Least significant byte first, whatever the machine's own order: 0x12345678 goes out as 78 56
    // 34 12.
    out[0] = uint8_t(value);
    out[1] = uint8_t(value >> 8);
    out[2] = uint8_t(value >> 16);
    out[3] = uint8_t(value >> 24);
}
uint32_t Get32(const uint8_t* in) {
    // Each byte is widened to unsigned before the shift; as a plain int, a top byte of 0x80 or
    // more would be shifted into the sign.
    return uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24;
}

// Tests the distance in both directions with unsigned subtraction. For step 5 at step 8 the first
// difference wraps to a huge number, but the second is 3 and decides.
bool Acceptable(uint32_t step, uint32_t now_step) {
    return step - now_step <= COOP_STEP_WINDOW || now_step - step <= COOP_STEP_WINDOW;
}

// Steps that lie COOP_RING_STEPS apart share a slot, so a reader must also compare the step stored
// in the entry.
uint32_t Slot(uint32_t step) {
    return step % COOP_RING_STEPS;
}

// The pilot must already be within the array: nothing here checks it.
bool CommandHeld(int pilot, uint32_t step) {
    const CommandEntry& e = L.commands[pilot][Slot(step)];
    return e.valid && e.step == step;
}
bool SharedHeld(uint32_t step) {
    const SharedEntry& e = L.shared[Slot(step)];
    return e.valid && e.step == step;
}

void Send(int seat, const uint8_t* bytes, int length) {
    Net().send(seat, bytes, length);
}

int LobbyState() {
    return Net().lobby_state();
}

bool IsHost() {
    return coop_local_pilot() == 0;
}

int PilotCount() {
    return coop_pilot_count();
}

// A joiner in the flight that has not yet sent its commands for `step`.
bool Owes(int pilot, uint32_t step) {
    // A pilot who is absent or quiet owes nothing, which is what lets the step go on without them.
    return (L.present >> pilot & 1) && !L.quiet[pilot] && !CommandHeld(pilot, step);
}

// Keeps a step message just sent for sending again while this PC waits.
void KeepForResend(const uint8_t* bytes, int length) {
    // A length that doesn't fit leaves the message kept before in place.
    if (length <= 0 || size_t(length) > sizeof L.kept.bytes) return;
    std::memcpy(L.kept.bytes, bytes, size_t(length));
    L.kept.length = length;
}

// The host's goes to the joiners still owing the awaited step: one that sent it had the message.
void Resend() {
    // Lobby and launch waits pass through coop_wait_until too; the waiting flag keeps an old step
    // message from going out during them.
    if (!L.kept.waiting || L.kept.length == 0) return;
    if (!IsHost()) {
        Send(0, L.kept.bytes, L.kept.length);
        return;
    }
    for (int p = 1; p < PilotCount(); ++p)
        if (Owes(p, L.kept.awaited)) Send(p, L.kept.bytes, L.kept.length);
}

// The wait of a step for the others' messages, this PC's own sent again meanwhile.
int AwaitStep(int (*predicate)(void*), uint32_t* step, const char* what,
              uint32_t timeout_ms = STEP_WAIT_MS) {
    // coop_wait_until calls Resend at intervals, and these two fields tell it that a step is
    // awaited and which one, so that the host can pick the joiners still owing it.
    L.kept.waiting = 1;
    L.kept.awaited = *step;
    const int heard = coop_wait_until(predicate, step, timeout_ms, what);
    L.kept.waiting = 0;
    return heard;
}

// The reason shown to the player is set apart, by coop_set_result_text, where the cause is known.
void SetStop() {
    L.stop = 1;
}

void Refuse() {
    ++L.refused;
}

// Restarts the silence timer of every pilot, so that time spent in a lobby, a launch or a pause
// doesn't count against them.
void SetAllHeard() {
    const uint32_t now = Now();
    for (uint32_t& t : L.last_heard)
        t = now;
}

// Clears what one flight's exchange holds; the launch and the ready mask stay.
void ClearFlight() {
    // The stop goes too: a caller that has just set one must save it across this call, as
    // coop_start_sortie does.
    L.stop = 0;
    L.exchanged = 0;
    L.last_exchange = 0;
    std::memset(L.quiet, 0, sizeof L.quiet);
    std::memset(L.host_input, 0, sizeof L.host_input);
    std::memset(L.commands, 0, sizeof L.commands);
    std::memset(L.shared, 0, sizeof L.shared);
    std::memset(L.sums, 0, sizeof L.sums);
    std::memset(L.received, 0, sizeof L.received);
    // Otherwise the first wait of the next flight could send a step message of the last one.
    L.kept = KeptMessage{};
    // The commands live outside L, so they need clearing by themselves, or the other ships would
    // begin with the last flight's controls.
    for (int p = 0; p < COOP_MAX_PILOTS; ++p)
        coop_pilot_command(p) = PilotCommand{};
}

// A ready or launch dropped here isn't lost for good: a joiner repeats its ready until it has the
// launch, and the host answers each ready with the launch once that is built.
void DropPending() {
    uint8_t buffer[COOPNET_MAX_PAYLOAD];
    int seat = 0;
    // Bounded: the network's ring holds fewer entries than this.
    for (int i = 0; i < 4096 && Net().receive(&seat, buffer, sizeof buffer) > 0; ++i) {
    }
}

// ---- Settling ----

void SettleIdleObjects() {
    for (int i = 0; i < AFTERBURNER_SHIPS; ++i)
        asShipAfterburnerTimer[i] = 0;
    for (int slot = IDLE_SLOT_FIRST; slot <= IDLE_SLOT_LAST; ++slot) {
        // Only free slots and backdrops are levelled; an object of another class keeps its state.
        if (aeObjectClass[slot] != CLASS_FREE && aeObjectClass[slot] != CLASS_BACKDROP) continue;
        // What the scenes before the flight left in the slot (their draws are each PC's own):
        // a backdrop keeps the counter a scene's object had, and the sums count it.
        asObjectCounter[slot] = 0;
        // Velocity and rotation are levelled with the counter, so that every PC enters the first
        // step with the same leftovers.
        aShipVelocity[slot] = {0, 0, 0};
        ResetShipOrientation(slot);
        anObjectYawRotation[slot] = 0;
        anObjectPitchRotation[slot] = 0;
        anObjectRollRotation[slot] = 0;
    }
}

// ---- Sums ----

void CheckPilotSums(int pilot) {
    // Runs when a digest arrives and again in each host exchange, because a joiner may be ahead:
    // its digest then waits here until the host has recorded the same step.
    ReceivedSums& r = L.received[pilot];
    if (r.step == 0) return;
    const SumsEntry& own = L.sums[Slot(r.step)];
    if (!own.valid || own.step != r.step) return; // not reached yet: checked on a later frame
    if (own.digest != r.digest) {
        LogPrintf("co-op: pilot %d's mission differs from the host's at step %u: stopping the "
                  "flight\n",
                  pilot, r.step);
        coop_set_result_text("The PCs' missions drifted apart, so the flight stopped.");
        uint8_t message[COOP_DIFFER_BYTES];
        EncodeCoopWordMessage(COOP_MISSIONS_DIFFER, r.step, message);
        // Every joiner is told, not just the one that differs, since the flight ends for the whole
        // wing.
        for (int p = 1; p < PilotCount(); ++p)
            Send(p, message, sizeof message);
        // A stop already set means the recent steps were dumped or the flight is ending anyway, so
        // a second pilot's mismatch adds no dump.
        if (!L.stop) replay_dump_recent("the host: a player's mission differs");
        SetStop();
    }
    // Step 0 marks the digest as used, so one mismatch isn't reported again on later frames.
    r.step = 0;
    r.digest = 0;
}

// ---- Receiving ----

bool FromJoiner(int seat, int pilots) {
    // Seat 0 is the host, which never counts as a joiner. The handlers rely on this range check
    // before they index arrays by seat.
    return seat >= 1 && seat < pilots;
}

void HandlePilotSteps(int seat, const uint8_t* bytes, int length) {
    CoopPilotSteps m;
    // Role and seat are tested before anything is stored; a refused message doesn't refresh the
    // sender's silence timer either.
    if (!IsHost() || !FromJoiner(seat, PilotCount()) ||
        !DecodeCoopPilotSteps(bytes, length, &m)) {
        Refuse();
        return;
    }
    L.last_heard[seat] = HeardNow();
    const uint32_t s = replay_step_number();
    for (int i = 0; i < m.count; ++i) {
        const uint32_t step = m.first + uint32_t(i);
        // Steps far from the current one are skipped one by one, as they would overwrite ring
        // slots still in use; the rest of the message counts.
        if (!Acceptable(step, s)) continue;
        // A repeat simply overwrites the entry. Messages overlap by three steps, so most commands
        // arrive several times.
        CommandEntry& e = L.commands[seat][Slot(step)];
        e.step = step;
        e.valid = 1;
        e.command = m.command[i];
        // The command came over the network, so it is sanitized here, before HostExchange can put
        // it into a shared step.
        SanitizePilotCommand(&e.command);
    }
    // Digest step 0 means the message carries no digest, as in every message sent again.
    if (m.digest_step != 0 && m.digest_step % DIGEST_EVERY == 0 && Acceptable(m.digest_step, s)) {
        L.received[seat] = {m.digest_step, m.digest};
        CheckPilotSums(seat);
    }
}

void HandleSharedSteps(int seat, const uint8_t* bytes, int length) {
    CoopSharedSteps m;
    if (IsHost() || seat != 0 || !DecodeCoopSharedSteps(bytes, length, &m)) {
        Refuse();
        return;
    }
    L.last_heard[0] = HeardNow();
    const uint32_t s = replay_step_number();
    for (int i = 0; i < m.count; ++i) {
        const uint32_t step = m.first + uint32_t(i);
        // The first copy of a shared step stands, unlike a pilot's command: this PC may already
        // have run it, and a step must not change afterwards.
        if (!Acceptable(step, s) || SharedHeld(step)) continue;
        SharedEntry& e = L.shared[Slot(step)];
        e.step = step;
        e.valid = 1;
        e.shared = m.step[i];
        for (PilotCommand& c : e.shared.command)
            SanitizePilotCommand(&c);
        // The host's ship is flown by the step's shared input, so slot 0 carries no command and is
        // kept neutral.
        e.shared.command[0] = PilotCommand{};
    }
}

void HandleMissionsDiffer(int seat, const uint8_t* bytes, int length) {
    uint32_t step = 0;
    if (IsHost() || seat != 0 ||
        !DecodeCoopWordMessage(bytes, length, COOP_MISSIONS_DIFFER, &step)) {
        Refuse();
        return;
    }
    LogPrintf("co-op: the host says our missions differ: stopping the flight\n");
    coop_set_result_text("The PCs' missions drifted apart, so the flight stopped.");
    // Only the first reason to stop dumps the recent steps.
    if (!L.stop) replay_dump_recent("a player: the host says the missions differ");
    SetStop();
}

// The pilots a launch is for: the sortie's, or the environment game's.
int LaunchPilotCount() {
    return L.sortie_on ? L.sortie.pilot_count : PilotCount();
}

void HandleReady(int seat, const uint8_t* bytes, int length) {
    uint32_t number = 0;
    if (!IsHost() || !FromJoiner(seat, LaunchPilotCount()) ||
        !DecodeCoopWordMessage(bytes, length, COOP_READY, &number)) {
        Refuse();
        return;
    }
    L.last_heard[seat] = HeardNow();
    // A ready left over from another flight carries another number and must not count for this
    // one.
    if (number != L.launch_number || L.launch_number == 0) return;
    // The mask only gains bits here; coop_reset_lockstep clears it before each new agreement.
    L.ready_mask |= 1u << seat;
    // Also to one the launch left out: it learns so at once rather than at its time-out.
    if (L.launch_built) Send(seat, L.launch, COOP_LAUNCH_BYTES);
}

void HandleLaunch(int seat, const uint8_t* bytes, int length) {
    CoopLaunch m;
    if (IsHost() || seat != 0 || !DecodeCoopLaunch(bytes, length, &m)) {
        Refuse();
        return;
    }
    L.last_heard[0] = HeardNow();
    // The first matching launch stands, and the host's repeats are ignored, so seed and mask can't
    // change once this PC acts on them.
    if (L.launch_received || L.launch_number == 0) return;
    std::memcpy(L.launch, bytes, COOP_LAUNCH_BYTES);
    // Bytes of a launch with another number are copied but not marked as received, so the right
    // one can still replace them.
    L.launch_received = m.sortie == L.launch_number ? 1 : 0;
}

void HandleMessage(int seat, const uint8_t* bytes, int length) {
    // An empty message has no kind to look at and is dropped without counting as refused.
    if (length < 1) return;
    // The first byte is the kind. Each handler checks the sender, the role and the exact length
    // for itself.
    switch (bytes[0]) {
    case COOP_PILOT_STEPS:
        HandlePilotSteps(seat, bytes, length);
        break;
    case COOP_SHARED_STEPS:
        HandleSharedSteps(seat, bytes, length);
        break;
    case COOP_MISSIONS_DIFFER:
        HandleMissionsDiffer(seat, bytes, length);
        break;
    case COOP_READY:
        HandleReady(seat, bytes, length);
        break;
    case COOP_LAUNCH:
        HandleLaunch(seat, bytes, length);
        break;
    default:
        Refuse();
        break;
    }
}

// ---- Waits ----

int LobbyGone() {
    // COOPNET_OFF doesn't count as gone here; coop_start_sortie tests for it in its own loops.
    const int state = LobbyState();
    return state == COOPNET_CLOSED || state == COOPNET_FAILED;
}

struct LobbyStateWait {
    int not_state; // done when the state is no longer this
};
int LobbyLeft(void* argument) {
    return LobbyState() != static_cast<LobbyStateWait*>(argument)->not_state;
}
int Seated(void*) {
    const int state = LobbyState();
    // A launched game counts as seated, or a launch that came between two polls would leave the
    // wait running to its bound.
    return state == COOPNET_IN_GAME || state == COOPNET_LAUNCHED;
}
int Launched(void*) {
    return LobbyState() == COOPNET_LAUNCHED;
}
int HostLinked(void*) {
    return Net().link_state(0) != 0;
}

struct PlayersWait {
    int wanted;
};
// Needs enough occupied seats and every joiner linked and ready. With 2 wanted and seats 0, 1 and
// 2 taken, a seat 2 that isn't ready still holds the start.
int PlayersCame(void* argument) {
    const uint32_t occupied = Net().seat_names(nullptr);
    const uint32_t ready = Net().ready_mask();
    int seats = 0;
    for (int seat = 0; seat < COOPNET_SEATS; ++seat) {
        if (!(occupied >> seat & 1)) continue;
        ++seats;
        // The host counts as a seat, but it has no link to itself and needs no ready.
        if (seat == 0) continue;
        if (Net().link_state(seat) == 0 || !(ready >> seat & 1)) return 0;
    }
    return seats >= static_cast<PlayersWait*>(argument)->wanted;
}

// The argument points to the awaited step. The loop doesn't end at the first pilot still owing, so
// the silence of all of them is timed in the same pass.
int OtherPilotsSent(void* argument) {
    const uint32_t s = *static_cast<uint32_t*>(argument);
    int done = 1;
    for (int p = 1; p < PilotCount(); ++p) {
        if (!Owes(p, s)) continue;
        if (Now() - L.last_heard[p] > QUIET_MS) {
            // Marking the pilot quiet lets this very call succeed if nobody else owes the step.
            L.quiet[p] = 1;
            LogPrintf("co-op: pilot %d has gone quiet: their fighter flies on alone\n", p);
            continue;
        }
        done = 0;
    }
    return done;
}

int HostSent(void* argument) {
    return SharedHeld(*static_cast<uint32_t*>(argument)) ? 1 : 0;
}

// ---- Flying alone ----

uint32_t FlyAlone(uint32_t seed, bool stop_network) {
    if (stop_network) Net().stop();
    // Role 0 makes coop_lockstep_frame skip the exchange altogether, so a flight alone never
    // waits.
    coop_set_net_role(0);
    coop_set_lobby_seat(-1, 1);
    L.present = 1;
    // The caller's own seed comes back unchanged, as there is nobody to agree it with.
    return seed;
}

uint32_t Started(uint32_t seed) {
    SettleIdleObjects();
    // Last before the flight, so the time spent waiting for players doesn't make them look silent
    // in the first step.
    SetAllHeard();
    LogPrintf("co-op: started: %d pilots, this PC flies pilot %d, seed %08x\n", PilotCount(),
              coop_local_pilot(), seed);
    return seed;
}

// ---- The environment's game ----

uint32_t StartEnvironmentGame(uint32_t seed) {
    const char* name = std::getenv("SR1_PRISM_COOP_NAME");
    Net().start(name ? name : "Pilot");
    LobbyStateWait connecting{COOPNET_CONNECTING};
    // Leaving the connecting state may also mean that the connection failed, so the state itself
    // is tested after the wait.
    if (!coop_wait_until(LobbyLeft, &connecting, LOBBY_WAIT_MS, "the lobby") ||
        LobbyState() != COOPNET_IN_LOBBY) {
        LogPrintf("co-op: no lobby (%s): flying alone\n", Net().status_text());
        return FlyAlone(seed, false);
    }
    const int series = cSeriesNumber, mission = cMissionNumber;
    if (coop_net_role() == 1) {
        const char* players = std::getenv("SR1_PRISM_COOP_PLAYERS");
        const long wanted_value = players ? std::strtol(players, nullptr, 10) : 0;
        // A missing setting, text that isn't a number, or a number out of range gives the default
        // of 2.
        const int wanted = wanted_value >= 1 && wanted_value <= COOP_MAX_PILOTS
                               ? int(wanted_value)
                               : DEFAULT_WANTED_PILOTS;
        char game[COOPNET_MISSION_SIZE];
        std::snprintf(game, sizeof game, "Series %d, mission %d", series, mission);
        Net().host_listed_game(game);
        coop_wait_until(Seated, nullptr, LOBBY_WAIT_MS, "the lobby to seat us");
        LogPrintf("co-op: hosting game %s; waiting for %d pilots\n", Net().game_code(), wanted);
        PlayersWait players_wait{wanted};
        if (!coop_wait_until(PlayersCame, &players_wait, PLAYERS_WAIT_MS, "the players")) {
            LogPrintf("co-op: not enough players came: flying alone\n");
            return FlyAlone(seed, true);
        }
        const uint32_t occupied = Net().seat_names(nullptr) & 0xFu;
        // The pilot count is the highest seat plus one, not the number of players: seats 0 and 2
        // give a count of 3 and a present mask of 5, with seat 1 left empty. Loops over pilots
        // must therefore test the mask.
        int highest = 0;
        for (int seat = 0; seat < COOPNET_SEATS; ++seat)
            if (occupied >> seat & 1) highest = seat;
        L.present = occupied | 1u;
        coop_set_lobby_seat(0, highest + 1);
        CoopSeedRecord record{seed, highest + 1, L.present, series, mission};
        char text[SEED_RECORD_BYTES];
        FormatCoopSeedRecord(record, text, sizeof text);
        Net().launch(text);
    } else {
        const char* code = std::getenv("SR1_PRISM_COOP_JOIN");
        Net().join_game(code ? code : "");
        // Ready is only set once seated, as the host's PlayersCame reads it by seat.
        if (coop_wait_until(Seated, nullptr, LOBBY_WAIT_MS, "a seat")) Net().set_ready(1);
        char text[SEED_RECORD_BYTES] = {};
        CoopSeedRecord record{};
        // Taken after the wait for a seat; the checks below turn down a seat of 0 or one outside
        // the record's pilots.
        const int own = Net().own_seat();
        const bool started = coop_wait_until(Launched, nullptr, PLAYERS_WAIT_MS,
                                             "the host to start") &&
                             Net().get_launch(text, sizeof text) &&
                             ParseCoopSeedRecord(text, &record) && record.pilots >= 2 &&
                             record.pilots <= COOP_MAX_PILOTS && own > 0 && own < record.pilots;
        if (!started) {
            LogPrintf("co-op: no game started (%s): flying alone\n", Net().status_text());
            return FlyAlone(seed, true);
        }
        if (record.series != series || record.mission != mission)
            LogPrintf("co-op: the host flies series %d mission %d, this PC %d %d: the missions "
                      "will differ\n",
                      record.series, record.mission, series, mission);
        seed = record.seed;
        // Keeps the bits of seats that exist and adds the host and this PC. For 3 pilots the kept
        // range is (1 << 3) - 1 = 7, so a stray bit 5 is dropped.
        L.present = (record.present & ((1u << record.pilots) - 1)) | 1u | (1u << own);
        coop_set_lobby_seat(own, record.pilots);
        // The result isn't needed: without a link the flight starts all the same, and the first
        // step wait ends it at its own bound.
        coop_wait_until(HostLinked, nullptr, HOST_LINK_WAIT_MS, "the way to the host");
    }
    // The next coop_start takes the ready and launch path with flight number 2.
    L.env_flights = 1;
    return Started(seed);
}

struct ReadyWait {
    uint32_t wanted; // joiners whose ready is waited for
};
int JoinersReady(void* argument) {
    const uint32_t wanted = static_cast<ReadyWait*>(argument)->wanted;
    // A pilot who left the game is not waited for.
    const uint32_t occupied = Net().seat_names(nullptr);
    // With wanted 6, occupied 3 and ready 2, seat 2 has left and seat 1 is ready: 6 & 3 & ~2 is 0,
    // so the wait is over.
    return (wanted & occupied & ~L.ready_mask) == 0;
}

void SendReadyEvery(uint32_t* last_ready) {
    const uint32_t now = Now();
    // Zero means nothing was sent yet, so the first ready goes at once; a clock that reads exactly
    // 0 is stored as 1 to keep that meaning.
    if (*last_ready != 0 && now - *last_ready < READY_EVERY_MS) return;
    *last_ready = now ? now : 1;
    uint8_t ready[COOP_READY_BYTES];
    EncodeCoopWordMessage(COOP_READY, L.launch_number, ready);
    Send(0, ready, sizeof ready);
}

struct JoinerLaunchWait {
    uint32_t last_ready;
};
// Besides testing, this sends the ready: coop_wait_until calls it on each turn, and SendReadyEvery
// limits the rate.
int JoinerLaunched(void* argument) {
    if (L.launch_received) return 1;
    SendReadyEvery(&static_cast<JoinerLaunchWait*>(argument)->last_ready);
    return 0;
}

// Builds the launch for the joiners of `mask` and sends it to each.
void BuildAndSendLaunch(uint32_t seed, uint32_t mask, int pilots, bool with_campaign) {
    // Without the campaign its bytes stay zero; the message has the same length either way.
    CoopLaunch launch{};
    launch.sortie = L.launch_number;
    launch.seed = seed;
    launch.mask = uint8_t(mask);
    if (with_campaign) coop_pack_campaign_state(launch.campaign);
    EncodeCoopLaunch(launch, L.launch);
    // From here on HandleReady answers each ready with this launch, which makes up for a copy lost
    // on the way.
    L.launch_built = 1;
    for (int p = 1; p < pilots; ++p)
        if (mask >> p & 1) Send(p, L.launch, COOP_LAUNCH_BYTES);
}

// Each later flight of the environment's game is agreed as a sortie's is, by the joiners' ready
// and the host's launch numbered with the flight: both PCs then start it from the same seed and
// from empty rings, which no message of the flight before can fill.
uint32_t StartNextEnvironmentFlight(uint32_t seed) {
    coop_reset_lockstep();
    // Host and joiner each count for themselves, so the numbers agree only while both fly the same
    // series of flights.
    L.launch_number = ++L.env_flights;
    if (IsHost()) {
        ReadyWait wait{L.present & ~1u};
        // A time-out isn't a failure: the flight then starts with those who are ready.
        coop_wait_until(JoinersReady, &wait, PLAYERS_WAIT_MS, "the wing");
        if (L.stop || LobbyGone()) {
            LogPrintf("co-op: no lobby (%s): flying alone\n", Net().status_text());
            return FlyAlone(seed, true);
        }
        const uint32_t mask = (L.present & L.ready_mask) | 1u;
        // Empties the rings of whatever came in during the wait. The ready mask survives, so late
        // joiners are still recognised.
        ClearFlight();
        BuildAndSendLaunch(seed, mask, PilotCount(), false);
        if (mask != L.present)
            LogPrintf("co-op: launching without the pilots who didn't come (%x of %x)\n", mask,
                      L.present);
        L.present = mask;
    } else {
        JoinerLaunchWait wait{0};
        const bool launched =
            coop_wait_until(JoinerLaunched, &wait, PLAYERS_WAIT_MS, "the host to start");
        CoopLaunch launch{};
        if (!launched || !DecodeCoopLaunch(L.launch, COOP_LAUNCH_BYTES, &launch)) {
            LogPrintf("co-op: %s: flying alone\n", "no go from the host");
            return FlyAlone(seed, true);
        }
        // The host answers a late ready with the launch too, so receiving one doesn't mean this PC
        // is part of it.
        if (!(launch.mask >> coop_local_pilot() & 1)) {
            LogPrintf("co-op: %s: flying alone\n", "the wing launched without this PC");
            return FlyAlone(seed, true);
        }
        // What arrived before the launch belongs to the flight before.
        ClearFlight();
        seed = launch.seed;
        L.present = launch.mask;
    }
    return Started(seed);
}

// ---- The test switches ----

long StepSetting(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value) return 0;
    char* end = nullptr;
    const long step = std::strtol(value, &end, 10);
    // The whole text must be a positive number: "40" acts from step 40, while "40x" and "-3" turn
    // the switch off.
    return *end == 0 && step > 0 ? step : 0;
}

void ReadTestSwitches() {
    // After the first read the value is 0 or more, so the environment is not asked again every
    // step.
    if (L.drift_from >= 0) return;
    L.drift_from = StepSetting("SR1_PRISM_COOP_TEST_DRIFT");
    L.silent_from = StepSetting("SR1_PRISM_COOP_TEST_SILENT");
}

// ---- The exchange ----

void NeutralInput(uint8_t* out) {
    StepRecord neutral;
    // Neutral input is an encoded cleared record, not simply zero bytes, so it follows the
    // record's own format.
    ClearStepRecord(&neutral);
    EncodeStepInputs(neutral, out);
}

int HostExchange(uint32_t s) {
    // At step 10 the input just read is filed for step 13, and step 10 flies what was read at step
    // 7. That delay gives the joiners' commands time to arrive.
    const uint32_t t = s + COOP_INPUT_DELAY;
    InputEntry& input = L.host_input[Slot(t)];
    // Must be copied before coop_exchange loads the shared input of step s.
    replay_copy_step_inputs(input.input);
    input.step = t;
    input.valid = 1;
    const int pilots = PilotCount();
    // Digests that arrived before the host reached their step can be compared now, since
    // coop_exchange has just recorded the host's own.
    for (int p = 1; p < pilots; ++p)
        CheckPilotSums(p);

    SharedStep shared;
    MakeNeutralSharedStep(&shared, 1);
    // Steps 0 to 2 have no input from three steps before, so they go out neutral and without a
    // wait.
    if (s >= COOP_INPUT_DELAY) {
        uint32_t step = s;
        if (!AwaitStep(OtherPilotsSent, &step, "the other pilots")) return 0;
        const InputEntry& held = L.host_input[Slot(s)];
        if (held.valid && held.step == s) std::memcpy(shared.input, held.input, sizeof held.input);
        for (int p = 1; p < pilots; ++p) {
            // A pilot without a command gets no mask bit, and every PC then flies that ship with a
            // neutral command, which keeps them alike.
            if (!CommandHeld(p, s)) continue;
            shared.command[p] = L.commands[p][Slot(s)].command;
            shared.mask |= uint8_t(1u << p);
        }
    }
    // Stored before sending: coop_exchange reads the step back from here, and the next three
    // messages repeat it.
    SharedEntry& entry = L.shared[Slot(s)];
    entry.step = s;
    entry.valid = 1;
    entry.shared = shared;

    CoopSharedSteps message{};
    // Step 10 sends steps 7 to 10, step 1 sends 0 and 1. A lost message is thus covered by any of
    // the three after it.
    message.first = s >= COOP_INPUT_DELAY ? s - COOP_INPUT_DELAY : 0;
    message.count = uint8_t(s - message.first + 1);
    for (int i = 0; i < message.count; ++i) {
        const uint32_t step = message.first + uint32_t(i);
        if (SharedHeld(step)) message.step[i] = L.shared[Slot(step)].shared;
    }
    uint8_t bytes[COOP_SHARED_STEPS_BYTES];
    const int length = EncodeCoopSharedSteps(message, bytes);
    // Empty seats and quiet pilots are passed over.
    for (int p = 1; p < pilots; ++p)
        if ((L.present >> p & 1) && !L.quiet[p]) Send(p, bytes, length);
    KeepForResend(bytes, length);
    return 1;
}

// A joiner's message of step `s`: the commands it holds of that step and the three after it,
// without a sum.
CoopPilotSteps OwnPilotSteps(uint32_t s) {
    const int own = coop_local_pilot();
    CoopPilotSteps message{};
    // The count is always full, and a command not held goes out empty. At step 0 only step 3 is
    // held; the empty ones for 0 to 2 do no harm, as the host never uses them.
    message.count = COOP_MESSAGE_STEPS;
    message.first = s;
    for (int i = 0; i < COOP_MESSAGE_STEPS; ++i)
        if (CommandHeld(own, s + uint32_t(i)))
            message.command[i] = L.commands[own][Slot(s + uint32_t(i))].command;
    return message;
}

bool FallenSilent(uint32_t s) {
    ReadTestSwitches();
    return L.silent_from > 0 && s >= uint32_t(L.silent_from);
}

int JoinerExchange(uint32_t s, uint32_t d, uint32_t digest) {
    const int own = coop_local_pilot();
    const uint32_t t = s + COOP_INPUT_DELAY;
    // Comes before the own command is read below and filed for three steps ahead.
    coop_command_from_step();
    CommandEntry& mine = L.commands[own][Slot(t)];
    mine.step = t;
    mine.valid = 1;
    mine.command = coop_pilot_command(own);

    CoopPilotSteps message = OwnPilotSteps(s);
    // No step has been flown at step 0, so there is no digest yet; later, only every twentieth
    // goes out.
    if (s != 0 && d % DIGEST_EVERY == 0) {
        message.digest_step = d;
        message.digest = digest;
        ReadTestSwitches();
        // The test switch flips one bit of the digest sent, so the host sees a difference though
        // the missions agree.
        if (L.drift_from > 0 && d >= uint32_t(L.drift_from)) message.digest ^= 1;
    }
    uint8_t bytes[COOP_PILOT_STEPS_BYTES];
    if (!FallenSilent(s)) {
        // The encoder fills the buffer while the arguments are evaluated, so the bytes are ready
        // when Send reads them.
        Send(0, bytes, EncodeCoopPilotSteps(message, bytes));
        // Sent again, the steps' commands only: a sum is checked once.
        message.digest_step = 0;
        message.digest = 0;
        KeepForResend(bytes, EncodeCoopPilotSteps(message, bytes));
    } else {
        // Nothing kept means nothing sent again, or the waits would break the silence under test.
        L.kept.length = 0;
    }

    // The host makes these first steps neutral as well, so they need no message. The mask differs
    // in the host's own bit only, which coop_exchange doesn't look at.
    if (s < COOP_INPUT_DELAY) {
        SharedEntry& entry = L.shared[Slot(s)];
        entry.step = s;
        entry.valid = 1;
        MakeNeutralSharedStep(&entry.shared, 0);
        return 1;
    }
    uint32_t step = s;
    // This also fails when the host's word that the missions differ has stopped the flight; the
    // text set then stays, because the first result text wins.
    if (!AwaitStep(HostSent, &step, "the host")) {
        LogPrintf("co-op: no word from the host: the flight ends\n");
        coop_set_result_text("Lost the host, so the flight ended.");
        SetStop();
        return 0;
    }
    return 1;
}

void RestoreLiveInput() {
    // A step played from a recording has no live input to return to.
    if (replay_step_from_recording()) return;
    if (coop_local_pilot() == 0 && coop_net_role() == 0) return;
    // The stick and keys only: the modifiers stay the shared step's.
    StepRecord live = replay_live_input();
    // Taking the live modifiers would undo what the shared step set on every PC.
    live.modifiers = int16_t(nFlightEventModifiers);
    ApplyStepInput(live);
}

// Keys in this list act on this PC alone and don't travel; all others act through the shared step.
// Ctrl+S is local, plain S is shared. A key that changes the mission must not be added here, or
// the PCs drift apart.
bool IsLocalKey(int key, int ctrl) {
    switch (key) {
    case XT_ESCAPE:
    case XT_P:
    case XT_V:
        return true;
    case XT_MINUS:
    case XT_EQUALS:
    case XT_S:
    case XT_J:
    case XT_M:
    case XT_KEYPAD_MINUS:
    case XT_KEYPAD_PLUS:
        return ctrl != 0;
    default:
        return key >= XT_F1 && key <= XT_F10;
    }
}

} // namespace

// ---- The wire forms ----

void EncodeSharedStep(const SharedStep& step, uint8_t* out) {
    // The caller provides COOP_SHARED_STEP_BYTES of room; DecodeSharedStep must read the same
    // layout.
    std::memcpy(out, step.input, COOP_STEP_INPUT_BYTES);
    for (int p = 0; p < COOP_MAX_PILOTS; ++p)
        EncodePilotCommand(step.command[p], out + COOP_STEP_INPUT_BYTES + p * PILOT_COMMAND_BYTES);
    out[COOP_SHARED_STEP_BYTES - 1] = step.mask;
}

void DecodeSharedStep(const uint8_t* in, SharedStep* out) {
    std::memcpy(out->input, in, COOP_STEP_INPUT_BYTES);
    for (int p = 0; p < COOP_MAX_PILOTS; ++p)
        DecodePilotCommand(in + COOP_STEP_INPUT_BYTES + p * PILOT_COMMAND_BYTES, &out->command[p]);
    out->mask = in[COOP_SHARED_STEP_BYTES - 1];
}

void MakeNeutralSharedStep(SharedStep* out, uint8_t mask) {
    *out = SharedStep{};
    NeutralInput(out->input);
    out->mask = mask;
}

int EncodeCoopPilotSteps(const CoopPilotSteps& m, uint8_t* out) {
    // The length is fixed whatever the count, so the places of unused steps go out as zeros rather
    // than as leftover memory.
    std::memset(out, 0, COOP_PILOT_STEPS_BYTES);
    out[0] = COOP_PILOT_STEPS;
    out[1] = m.count;
    Put32(out + 2, m.first);
    for (int i = 0; i < COOP_MESSAGE_STEPS; ++i)
        if (i < m.count) EncodePilotCommand(m.command[i], out + 6 + i * PILOT_COMMAND_BYTES);
    // The offsets are written out: 38 is the 6-byte head plus 32 bytes of commands. A change of
    // the command size or of the steps per message must move them here and in the decoder.
    Put32(out + 38, m.digest_step);
    Put32(out + 42, m.digest);
    return COOP_PILOT_STEPS_BYTES;
}

bool DecodeCoopPilotSteps(const uint8_t* in, int length, CoopPilotSteps* out) {
    // The length comes first, so the bytes tested after it exist; the count is bounded before it
    // drives the loop that fills the array.
    if (length != COOP_PILOT_STEPS_BYTES || in[0] != COOP_PILOT_STEPS || in[1] < 1 ||
        in[1] > COOP_MESSAGE_STEPS)
        return false;
    *out = CoopPilotSteps{};
    out->count = in[1];
    out->first = Get32(in + 2);
    for (int i = 0; i < out->count; ++i)
        DecodePilotCommand(in + 6 + i * PILOT_COMMAND_BYTES, &out->command[i]);
    out->digest_step = Get32(in + 38);
    out->digest = Get32(in + 42);
    return true;
}

int EncodeCoopSharedSteps(const CoopSharedSteps& m, uint8_t* out) {
    // Same scheme as the pilots' message: fixed length, with unused steps zeroed.
    std::memset(out, 0, COOP_SHARED_STEPS_BYTES);
    out[0] = COOP_SHARED_STEPS;
    out[1] = m.count;
    Put32(out + 2, m.first);
    for (int i = 0; i < COOP_MESSAGE_STEPS; ++i)
        if (i < m.count) EncodeSharedStep(m.step[i], out + 6 + i * COOP_SHARED_STEP_BYTES);
    return COOP_SHARED_STEPS_BYTES;
}

bool DecodeCoopSharedSteps(const uint8_t* in, int length, CoopSharedSteps* out) {
    // The exact length guarantees that all the steps the count may name lie within the message.
    if (length != COOP_SHARED_STEPS_BYTES || in[0] != COOP_SHARED_STEPS || in[1] < 1 ||
        in[1] > COOP_MESSAGE_STEPS)
        return false;
    *out = CoopSharedSteps{};
    out->count = in[1];
    out->first = Get32(in + 2);
    for (int i = 0; i < out->count; ++i)
        DecodeSharedStep(in + 6 + i * COOP_SHARED_STEP_BYTES, &out->step[i]);
    return true;
}

int EncodeCoopWordMessage(uint8_t kind, uint32_t value, uint8_t* out) {
    // One byte of kind and four of value serve both the ready and the missions-differ message; the
    // assertion in the decoder keeps their lengths equal.
    out[0] = kind;
    Put32(out + 1, value);
    return COOP_DIFFER_BYTES;
}

bool DecodeCoopWordMessage(const uint8_t* in, int length, uint8_t kind, uint32_t* value) {
    static_assert(COOP_DIFFER_BYTES == COOP_READY_BYTES);
    if (length != COOP_DIFFER_BYTES || in[0] != kind) return false;
    *value = Get32(in + 1);
    return true;
}

int EncodeCoopLaunch(const CoopLaunch& m, uint8_t* out) {
    // Kind at 0, launch number at 1, seed at 5, mask at 9 and campaign from 10 on;
    // DecodeCoopLaunch reads the same places.
    out[0] = COOP_LAUNCH;
    Put32(out + 1, m.sortie);
    Put32(out + 5, m.seed);
    out[9] = m.mask;
    std::memcpy(out + 10, m.campaign, sizeof m.campaign);
    return COOP_LAUNCH_BYTES;
}

bool DecodeCoopLaunch(const uint8_t* in, int length, CoopLaunch* out) {
    if (length != COOP_LAUNCH_BYTES || in[0] != COOP_LAUNCH) return false;
    out->sortie = Get32(in + 1);
    out->seed = Get32(in + 5);
    out->mask = in[9];
    std::memcpy(out->campaign, in + 10, sizeof out->campaign);
    return true;
}

// ---- The seed record ----

void FormatCoopSeedRecord(const CoopSeedRecord& r, char* out, int size) {
    // The parser wants the colon directly after the quoted key, so no space may be put before it.
    std::snprintf(out, size_t(size),
                  "{\"seed\":%u,\"pilots\":%d,\"present\":%u,\"series\":%d,\"mission\":%d}", r.seed,
                  r.pilots, r.present, r.series, r.mission);
}

namespace {

// A whole number after "key": (digits, a leading '-' only where allowed), within low..high.
bool JsonNumber(const char* text, const char* key, long long low, long long high, long long* out) {
    char quoted[32];
    std::snprintf(quoted, sizeof quoted, "\"%s\":", key);
    // The quotes are part of the search, so a key can't match the end of a longer one; the order
    // of the keys doesn't matter.
    const char* at = std::strstr(text, quoted);
    if (!at) return false;
    at += std::strlen(quoted);
    while (*at == ' ') ++at;
    // strtoll itself would also take leading blanks and a plus sign, which are refused here.
    if (!(*at == '-' || (*at >= '0' && *at <= '9'))) return false;
    char* end = nullptr;
    // strtoll sets errno on overflow but doesn't clear it on success, so an old error would spoil
    // a good number.
    errno = 0;
    const long long value = std::strtoll(at, &end, 10);
    if (errno != 0 || end == at || value < low || value > high) return false;
    // The number must end where a value ends: 12.5 or 12x is refused, as is text cut off right
    // after the digits.
    if (*end != ',' && *end != '}' && *end != ' ') return false;
    *out = value;
    return true;
}

} // namespace

bool ParseCoopSeedRecord(const char* text, CoopSeedRecord* out) {
    if (!text) return false;
    long long seed, pilots, present, series, mission;
    // All five keys are required, and nothing is written to the result until each has passed. The
    // ranges make the casts below lossless.
    if (!JsonNumber(text, "seed", 0, 0xFFFFFFFFll, &seed) ||
        !JsonNumber(text, "pilots", -2147483648ll, 2147483647ll, &pilots) ||
        !JsonNumber(text, "present", 0, 0xFFFFFFFFll, &present) ||
        !JsonNumber(text, "series", -2147483648ll, 2147483647ll, &series) ||
        !JsonNumber(text, "mission", -2147483648ll, 2147483647ll, &mission))
        return false;
    out->seed = uint32_t(seed);
    out->pilots = int(pilots);
    out->present = uint32_t(present);
    out->series = int(series);
    out->mission = int(mission);
    return true;
}

// ---- The port ----

void coop_set_net_port(const CoopNetPort* port) {
    // The port isn't copied, so it must outlive its use; null puts the real network back.
    g_port = port ? port : &kNetworkPort;
}

const CoopNetPort& coop_net_port() {
    return Net();
}

// ---- The lock-step ----

uint32_t coop_start(uint32_t seed) {
    // A sortie set by coop_set_sortie comes before the environment's game.
    if (L.sortie_on) return coop_start_sortie(seed);
    L.pass = 0;
    if (L.env_flights > 0) return StartNextEnvironmentFlight(seed);
    coop_reset_lockstep();
    if (LobbyState() == COOPNET_LAUNCHED) {
        // Launched by something else than this run's start: there is no seed to agree on.
        LogPrintf("co-op: the game was launched without this PC's start: flying alone\n");
        return FlyAlone(seed, false);
    }
    return StartEnvironmentGame(seed);
}

void coop_start_offline() {
    if (coop_is_on()) SettleIdleObjects();
}

uint32_t coop_start_sortie(uint32_t seed) {
    // Both the time-out and the seconds shown on the panel count from here.
    const uint32_t start = Now();
    L.present = L.sortie.present | 1u;
    coop_reset_lockstep();
    // Set after the reset has dropped old messages, and before the first poll, which ignores
    // readies while no number matches.
    L.launch_number = L.sortie.number;
    char mission[COOPNET_MISSION_SIZE];
    std::snprintf(mission, sizeof mission, "%s, mission %d", L.sortie.series_name,
                  L.sortie.mission + 1);
    const int pilots = L.sortie.pilot_count;
    uint32_t last_panel = 0;
    bool panel_shown = false;
    auto panel = [&](const char* title, uint32_t arrived) {
        const uint32_t now = Now();
        // The first call draws at once, later ones at most every 50 ms, though the loops turn
        // every few milliseconds.
        if (panel_shown && now - last_panel < PANEL_EVERY_MS) return;
        panel_shown = true;
        last_panel = now;
        lobby_draw_wait_panel(title, mission, L.present, arrived, int((now - start) / 1000));
    };
    if (IsHost()) {
        const uint32_t joiners = L.present & ~1u;
        // This loop doesn't go through coop_wait_until, so it has to poll, pump and sleep by
        // itself.
        for (;;) {
            const int state = LobbyState();
            if ((joiners & ~L.ready_mask) == 0 || Now() - start > SORTIE_HOST_WAIT_MS ||
                state == COOPNET_FAILED || state == COOPNET_OFF)
                break;
            coop_poll_messages();
            panel("Waiting for your wing", L.ready_mask | 1u);
            Net().pump();
            Net().sleep_ms(SORTIE_SLEEP_MS);
        }
        // A time-out launches with whoever is ready; the others are left out by the mask.
        const uint32_t mask = (L.present & L.ready_mask) | 1u;
        BuildAndSendLaunch(seed, mask, pilots, true);
        if (mask != L.present)
            LogPrintf("co-op: launching without the pilots who didn't come (%x of %x)\n", mask,
                      L.present);
        L.present = mask;
    } else {
        uint32_t last_ready = 0;
        const uint32_t own_bit = 1u << coop_local_pilot();
        while (!L.launch_received) {
            const int state = LobbyState();
            if (Now() - start > SORTIE_JOINER_WAIT_MS || state == COOPNET_CLOSED ||
                state == COOPNET_FAILED || state == COOPNET_OFF) {
                LogPrintf("co-op: %s\n", "no go from the host");
                coop_set_result_text("The host never reached the mission.");
                // The function still returns normally: the stop makes the first coop_exchange
                // fail, and coop_lockstep_frame then reports the flight's end.
                SetStop();
                break;
            }
            SendReadyEvery(&last_ready);
            coop_poll_messages();
            panel("Waiting for the host", own_bit);
            Net().pump();
            Net().sleep_ms(SORTIE_SLEEP_MS);
        }
        CoopLaunch launch{};
        if (L.launch_received && DecodeCoopLaunch(L.launch, COOP_LAUNCH_BYTES, &launch)) {
            if (launch.mask & own_bit) {
                seed = launch.seed;
                // The host's campaign replaces the local one for the mission; a negative answer
                // means it was turned down, and the flight must not start.
                if (coop_unpack_campaign_state(launch.campaign, L.sortie.series, L.sortie.mission,
                                               L.sortie.campaign_set) < 0) {
                    LogPrintf("co-op: %s\n", "the host's campaign state doesn't add up");
                    coop_set_result_text("The host's campaign didn't add up, so the sortie "
                                         "ended.");
                    SetStop();
                }
            } else {
                LogPrintf("co-op: %s\n", "the wing launched without this PC");
                coop_set_result_text("The wing launched without you.");
                SetStop();
            }
            L.present = launch.mask;
            // What arrived before the launch belongs to no flight of this sortie.
            const int stop = L.stop;
            // ClearFlight also clears the stop, which may have been set just above, so it is saved
            // and put back; otherwise a sortie that was turned down would fly on.
            ClearFlight();
            L.stop = stop;
        }
    }
    lobby_hide_wait_panel();
    SettleIdleObjects();
    SetAllHeard();
    LogPrintf("co-op: sortie %u: go, pilots %x, this PC flies pilot %d, seed %08x\n",
              L.sortie.number, L.present, coop_local_pilot(), seed);
    return seed;
}

int coop_input_pass() {
    return L.pass;
}

void coop_set_input_pass(int pass) {
    L.pass = pass >= 0 && pass <= 2 ? pass : 0;
}

int coop_filter_key(int key, int ctrl) {
    // Outside the two passes, and for codes with the 0x80 bit, nothing is filtered.
    if (L.pass == 0 || (key & 0x80)) return key;
    const bool local = IsLocalKey(key, ctrl);
    // The two passes complement each other, so a key is let through in exactly one of them: F1 in
    // the first, plain S in the second.
    if (L.pass == 1) return local ? key : 255;
    return local ? 255 : key;
}

int coop_exchange() {
    if (L.stop) return 0;
    const uint32_t now = Now();
    // A long gap between exchanges, such as a pause, means this PC wasn't listening, so the
    // others' silence timers start afresh.
    if (L.exchanged && now - L.last_exchange > PAUSE_MS) SetAllHeard();
    L.exchanged = 1;
    L.last_exchange = now;
    const uint32_t s = replay_step_number();
    uint32_t d = 0, digest = 0;
    if (s != 0) {
        // Recorded before the exchange, as CheckPilotSums compares the joiners' digests with this
        // ring during it.
        digest = replay_last_step_digest(&d);
        SumsEntry& e = L.sums[Slot(d)];
        e.step = d;
        e.valid = 1;
        e.digest = digest;
        if (d % CHECKSUM_LINE_EVERY == 0)
            LogPrintf("co-op: step %u checksum %08x at %u ms\n", d, digest, now);
    }
    const int ok = IsHost() ? HostExchange(s) : JoinerExchange(s, d, digest);
    if (!ok) return 0;
    // Host and joiner both take the step from the ring, so each loads the same input and commands.
    const SharedEntry& shared = L.shared[Slot(s)];
    replay_load_step_inputs(shared.shared.input);
    // A pilot without a mask bit gets an empty command, not the last one again, on every PC alike.
    for (int p = 1; p < COOP_MAX_PILOTS; ++p)
        coop_pilot_command(p) =
            (shared.shared.mask >> p & 1) ? shared.shared.command[p] : PilotCommand{};
    return 1;
}

void coop_end_flight() {
    // After a stop there is nothing left to see through.
    if (coop_net_role() == 0 || L.stop) return;
    // The step that will not be flown: no message repeats the last one's, so it is seen through.
    const uint32_t next = replay_step_number();
    if (!IsHost()) {
        // The message of that step tells the host this PC flew the last.
        if (FallenSilent(next)) return;
        uint8_t bytes[COOP_PILOT_STEPS_BYTES];
        Send(0, bytes, EncodeCoopPilotSteps(OwnPilotSteps(next), bytes));
        return;
    }
    // The last shared step goes again to each joiner until its message of the next step says
    // it flew it; a joiner whose word is lost costs the bound, not its flight.
    uint32_t step = next + COOP_INPUT_DELAY;
    // If step 100 won't be flown, the host waits for commands of step 103: a joiner's message for
    // step 100 carries 100 to 103, while the one for 99 ends at 102. The message sent again
    // meanwhile holds steps 96 to 99.
    AwaitStep(OtherPilotsSent, &step, "the wing to end the flight", FLIGHT_END_WAIT_MS);
}

int coop_lockstep_frame() {
    // The order matters: local keys are handled on the live input before the exchange replaces it
    // with the shared step.
    L.pass = 1;
    const int32_t local = HandleFlightKeys();
    const int exchanged = coop_net_role() != 0 ? coop_exchange() : 1;
    int32_t shared = 0;
    if (exchanged) {
        // Without an exchanged step nothing is simulated, as this PC would otherwise run ahead of
        // the others.
        coop_sim_step_begin();
        L.pass = 2;
        shared = HandleFlightKeys();
        coop_fly_other_pilots();
        coop_sim_step_end();
    }
    RestoreLiveInput();
    L.pass = 0;
    // A local -1 ends the flight only after the step has been exchanged and flown, so the others
    // still get this PC's message for it.
    return local == -1 || shared == -1 || !exchanged ? -1 : 0;
}

void coop_poll_messages() {
    uint8_t buffer[COOPNET_MAX_PAYLOAD];
    int seat = -1;
    g_heard_now_read = false;
    // Bounded by the network's ring, which the layer's threads may refill meanwhile.
    for (int i = 0; i < 4096; ++i) {
        const int length = Net().receive(&seat, buffer, sizeof buffer);
        if (length <= 0) break;
        HandleMessage(seat, buffer, length);
    }
}

int coop_wait_until(int (*predicate)(void*), void* argument, uint32_t timeout_ms,
                    const char* what) {
    // The clock is read only once the predicate first fails: most waits of a frame end at once.
    uint32_t start = 0, resent = 0;
    bool started = false, said = false;
    for (;;) {
        coop_poll_messages();
        // Tested before the stop and the time-out, so a message that arrives at the last moment
        // still counts.
        if (predicate(argument)) return 1;
        if (!started) {
            start = Now();
            started = true;
        }
        // Waits are measured from the first failed test, not from the call.
        const uint32_t waited = Now() - start;
        if (L.stop || waited > timeout_ms) return 0;
        if (LobbyGone()) {
            // The lobby's last word comes after what it carried before it: a host that left
            // once its flight ended relayed the last steps first, and they count.
            coop_poll_messages();
            return predicate(argument);
        }
        if (!said && waited > WAITING_LINE_MS) {
            said = true;
            LogPrintf("co-op: waiting for %s\n", what ? what : "");
        }
        // Measured from the last sending: the first goes out after about 100 ms. Resend itself
        // does nothing outside a step wait.
        if (waited - resent >= RESEND_EVERY_MS) {
            resent = waited;
            Resend();
        }
        Net().pump();
        Net().sleep_ms(1);
    }
}

void coop_reset_lockstep() {
    // The launch number, the present mask and the result text stay; callers set the number
    // themselves after this.
    ClearFlight();
    L.ready_mask = 0;
    L.launch_built = 0;
    L.launch_received = 0;
    std::memset(L.launch, 0, sizeof L.launch);
    DropPending();
}

void coop_set_result_text(const char* text) {
    // The first reason stays until coop_clear_result_text, so a later consequence doesn't hide the
    // cause.
    if (L.result[0] || !text) return;
    std::snprintf(L.result, sizeof L.result, "%s", text);
}

const char* coop_result_text() {
    return L.result[0] ? L.result : nullptr;
}

void coop_clear_result_text() {
    L.result[0] = 0;
}

int coop_stopped() {
    return L.stop;
}

void coop_set_sortie(const CoopSortie* sortie) {
    L.sortie_on = sortie ? 1 : 0;
    // The sortie is copied, so the caller's need not live on. Null turns sorties off and leaves
    // the present mask as it was.
    L.sortie = sortie ? *sortie : CoopSortie{};
    // Ends the name even if the caller filled the whole array, since it is printed as a string
    // later.
    L.sortie.series_name[sizeof L.sortie.series_name - 1] = 0;
    if (sortie) L.present = sortie->present | 1u;
}

uint32_t coop_refused_messages() {
    return L.refused;
}

uint32_t coop_present_mask() {
    return L.present;
}

int coop_pilot_quiet(int pilot) {
    return pilot >= 0 && pilot < COOP_MAX_PILOTS ? L.quiet[pilot] : 0;
}

int coop_shared_step_held(uint32_t step) {
    return SharedHeld(step) ? 1 : 0;
}

int coop_pilot_command_held(int pilot, uint32_t step) {
    return pilot >= 0 && pilot < COOP_MAX_PILOTS && CommandHeld(pilot, step) ? 1 : 0;
}

void ResetCoopLockstepState() {
    // The test switches return to -1 and are read from the environment again. The network isn't
    // stopped here.
    L = Lockstep{};
    g_port = &kNetworkPort;
}
