// The other pilots' fighters: after the shared-step pass of every co-op frame each PC steers
// pilots 1 to 3's fighters from the pilot command table alike, drops a fighter that is gone, and
// in the local test mode lets scripted bots fly the pilots nobody sits at.
#include "flight/ai_maneuver.h"
#include "flight/coop.h"
#include "flight/objects.h"
#include "flight/ship_class.h"
#include "flight/weapons.h"
#include "platform/console.h"

#include <cstdlib>

// A recording carries the commands in the lock-step's own form.
static_assert(COOP_PILOTS_MAX == COOP_MAX_PILOTS && COOP_COMMAND_BYTES == PILOT_COMMAND_BYTES);

namespace {

constexpr int FIRST_CANDIDATE = 1; // the ship slots a next target is chosen from, in a ring
constexpr int LAST_CANDIDATE = SHIP_SLOTS - 1;
constexpr int TURN_SCALE = 8;          // a full stick (8) turns at the class's rate
constexpr int32_t SPEED_UNIT = 256;    // 8.8: one whole speed unit
constexpr int16_t BURN_TOP_UP = 2;     // held afterburner: steps added near the burn's end
constexpr int16_t BURN_TOP_UP_BELOW = 3;
constexpr int16_t BURN_START = 8;

struct PilotsState {
    int bots = -1; // SR1_PRISM_COOP_BOTS as read; -1 until first asked
};
PilotsState p;

// Could slot `c` be ship `s`'s next target: another ship of another side.
bool IsEnemyCandidate(int s, int c) {
    return c >= FIRST_CANDIDATE && c <= LAST_CANDIDATE && c != s &&
           aeObjectClass[c] >= CLASS_FIGHTER && aeShipSide[c] != aeShipSide[s];
}

// The pilot still flies the fighter the mission placed for them, not whatever took its slot.
bool FliesOwnFighter(int pilot, int slot) {
    return IsShipSlot(slot) && aeObjectClass[slot] == CLASS_FIGHTER &&
           asShipMissionShip[slot] == coop_pilot_mission_ship(pilot);
}

} // namespace

void coop_fly_other_pilots() {
    const int count = coop_pilot_count();
    for (int pilot = 1; pilot < count; ++pilot) {
        const int slot = coop_pilot_ship(pilot);
        if (slot < 0 || FliesOwnFighter(pilot, slot)) continue;
        LogPrintf("co-op: pilot %d's ship %d is gone (frame %d)\n", pilot, slot, int(nSpaceFrame));
        coop_set_pilot_ship(pilot, -1);
    }
    // What steered each fighter goes into the recording with the step; a replayed step steers
    // them with what it recorded.
    StepCommands applied{};
    const StepCommands* recorded = replay_recorded_commands();
    if (!coop_ai_wings_enabled()) { // else the computer flies them (SimulateObjects)
        for (int pilot = 1; pilot < count; ++pilot) {
            const int slot = coop_pilot_ship(pilot);
            if (slot < 0) continue;
            PilotCommand command{};
            if (recorded) {
                if (!(recorded->mask >> pilot & 1)) continue;
                DecodePilotCommand(recorded->command[pilot], &command);
            } else if (coop_bots_enabled() && pilot != coop_local_pilot()) {
                coop_bot_command(pilot, nSpaceFrame, &command);
            } else {
                command = coop_pilot_command(pilot);
            }
            // The rule every received command meets, so a PC's own (or a file's) steers alike.
            SanitizePilotCommand(&command);
            coop_apply_pilot_command(slot, command);
            EncodePilotCommand(command, applied.command[pilot]);
            applied.mask |= uint8_t(1u << pilot);
        }
    }
    replay_note_step_commands(applied);
}

int coop_bots_enabled() {
    if (p.bots < 0) {
        const char* value = std::getenv("SR1_PRISM_COOP_BOTS");
        p.bots = value && std::strtol(value, nullptr, 10) != 0 ? 1 : 0;
    }
    return p.bots && coop_net_role() == 0 ? 1 : 0;
}

// Every PC computes the same script from the pilot and the frame alone.
void coop_bot_command(int a, int b, PilotCommand* out) {
    PilotCommand c{};
    c.yaw = int8_t((a + b / 40) % 3 * 4 - 4);
    c.pitch = int8_t((b / 55 + 2 * a) % 3 * 3 - 3);
    c.roll = int8_t((a + b / 90) % 4 == 0 ? 3 : 0);
    c.speed = int8_t(b % 20 == 0 ? 2 : 0);
    c.guns = b % 12 < 3 ? 1 : 0;
    c.afterburner = b % 200 == 20 * a + 50 ? 1 : 0;
    c.target = b % 100 == 7 * a ? 1 : 0;
    c.missile = b % 300 == 30 * a + 150 ? 1 : 0;
    *out = c;
}

void coop_apply_pilot_command(int slot, const PilotCommand& c) {
    if (!IsShipSlot(slot) || aeSpecialManeuver[slot] == SPECIAL_TUMBLE) return;
    const int32_t type = aeObjectType[slot];
    if (type < 0 || type >= SHIP_CLASS_ROWS) return;
    const ShipClass& row = aShipClass[type];
    // As the player's own stick turns: C++'s division truncates toward zero, as the rule asks.
    anObjectPitchRotation[slot] = int16_t(row.max_pitch * c.pitch / TURN_SCALE);
    anObjectYawRotation[slot] = int16_t(-(row.max_yaw * c.yaw / TURN_SCALE));
    anObjectRollRotation[slot] = int16_t(-(row.max_roll * c.roll / TURN_SCALE));

    if (c.speed == PILOT_COMMAND_STOP)
        anShipSpeed[slot] = 0;
    else if (c.speed != 0)
        ChangeShipSpeed(slot, int32_t(c.speed) * SPEED_UNIT);

    if (c.afterburner && anShipFuel[slot] > 0) {
        if (aeSpecialManeuver[slot] == SPECIAL_AFTERBURNER && asShipAfterburnerTimer[slot] != 0) {
            if (asShipAfterburnerTimer[slot] < BURN_TOP_UP_BELOW) EngageAfterburner(slot, BURN_TOP_UP);
        } else {
            EngageAfterburner(slot, BURN_START);
        }
    }
    if (c.guns && asObjectCounter[slot] < 1 && asShipWeaponEnergy[slot] > 0) FireGuns(slot);
    if (c.target) coop_next_target(slot);
    if (c.missile && acShipTarget[slot] != -1) FireMissile(slot);
}

void coop_next_target(int s) {
    if (!IsShipSlot(s)) return;
    const int a = acShipTarget[s];
    // A target outside the ring (none, or no ship slot) starts the search at its beginning.
    const int start = a >= FIRST_CANDIDATE && a <= LAST_CANDIDATE ? a : 0;
    for (int k = 1; k < LAST_CANDIDATE; ++k) {
        int c = start + k;
        if (c > LAST_CANDIDATE) c -= LAST_CANDIDATE;
        if (IsEnemyCandidate(s, c)) {
            acShipTarget[s] = int8_t(c);
            return;
        }
    }
    const int c = a > 0 ? a : LAST_CANDIDATE;
    acShipTarget[s] = int8_t(IsEnemyCandidate(s, c) ? c : -1);
}

void ResetCoopPilotsState() {
    p = PilotsState{};
}
