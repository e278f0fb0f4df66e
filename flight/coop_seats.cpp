// Co-op's settings and seats: whether co-op is on and who flies which ship, the extra pilots'
// places in the mission's tables, the neutral view every PC runs a simulation step from, and
// the pilot commands by which pilots 1 to 3 steer their fighters.
#include "coop/coop_services.h"
#include "engine/colors.h"
#include "flight/ai_maneuver.h"
#include "flight/ai_ship_state.h"
#include "flight/cockpit.h"
#include "flight/coop.h"
#include "flight/fields.h"
#include "flight/mission.h"
#include "flight/objects.h"
#include "flight/projection.h"
#include "flight/space_scene.h"
#include "flight/views.h"
#include "platform/console.h"
#include "platform/xt_keys.h"

#include <cstdlib>
#include <cstring>

namespace {

// Free mission rows are looked for from the table's end downward.
constexpr int FIRST_FREE_SEARCH = MISSION_SHIPS - 1;
// 192000 / 256 = 750 whole units between neighbouring lanes.
constexpr int32_t SIDE_STEP = 192000; // 8.8: the pilots' lanes beside the player's start
constexpr int32_t PILOT_GOAL = 4;
constexpr int32_t PILOT_CODE = 4;
// A penalty, not a ban: a spot ahead can still win when nothing cheaper is free.
constexpr int32_t SPOT_AHEAD_COST = 100000;
constexpr int AUTOPILOT_MESSAGE_FRAMES = 30;
constexpr int AUTOPILOT_MESSAGE_COLOUR = 3; // entry of acColorIndex
constexpr int PLAYER = 0;
constexpr int TARGETING_SLOTS = 16; // the slots whose targets a step checks
// Shorter than TARGETING_SLOTS, so a target slot needs its own check before it indexes that array.
constexpr int MANEUVER_SLOTS = 12;  // aeSpecialManeuver's

// Settings, seats and the saved view in one place. The -1 values mark answers not yet worked out;
// restoring the defaults makes the next question read the environment again.
struct CoopState {
    int on = -1;   // -1 until first asked
    int role = -1; // -1 until first asked
    int pilots_read = 0;
    int local_pilots = 1; // SR1_PRISM_COOP_PILOTS
    int local_pilot = 0;  // SR1_PRISM_COOP_PILOT
    int ai_wings = -1;    // -1 until first asked
    int lobby_seat = -1;  // the seat the lobby start gave; -1 none
    int lobby_pilots = 1; // the pilot count it agreed
    // Flight slot by pilot, -1 for none. Pilot 0 is always in slot 0.
    int16_t ship[COOP_MAX_PILOTS] = {0, -1, -1, -1};
    // Row of aMissionShip by pilot. It is chosen before the flight slots are known and turned into
    // `ship` by coop_bind_pilot_ships.
    int16_t mission_ship[COOP_MAX_PILOTS] = {-1, -1, -1, -1};
    PilotCommand command[COOP_MAX_PILOTS] = {};
    int in_step = 0;
    int32_t saved_view_mode = 0;
    int8_t saved_view_object = 0;
    int8_t saved_cockpit_type = 0;
};
CoopState s;

// A non-zero number; anything else (unset, empty, not a number) is 0.
long EnvNumber(const char* name) {
    const char* value = std::getenv(name);
    if (!value) return 0;
    return std::strtol(value, nullptr, 10);
}

// Reads both numbers once. An unset count means 1, and a count of 0 or 9 is pulled to the nearest
// end of 1 to COOP_MAX_PILOTS. The pilot number is not compared with the count here;
// coop_flown_pilot does that.
void ReadPilotSettings() {
    if (s.pilots_read) return;
    s.pilots_read = 1;
    long pilots = std::getenv("SR1_PRISM_COOP_PILOTS") ? EnvNumber("SR1_PRISM_COOP_PILOTS") : 1;
    s.local_pilots = int(pilots < 1 ? 1 : pilots > COOP_MAX_PILOTS ? COOP_MAX_PILOTS : pilots);
    long pilot = EnvNumber("SR1_PRISM_COOP_PILOT");
    s.local_pilot = pilot >= 0 && pilot < COOP_MAX_PILOTS ? int(pilot) : 0;
}

int8_t Clamp8(int value, int low, int high) {
    return int8_t(value < low ? low : value > high ? high : value);
}

bool IsMissionShip(int m) {
    return m >= 0 && m < MISSION_SHIPS;
}

// Nothing in the mission's tables names it: no header entry, nav point, leader or goal ship.
bool MissionShipIsFree(int m) {
    // Being free is judged by references alone; what the row itself holds is not looked at.
    for (int h = HEADER_HOME_BASE; h <= HEADER_LAST_WING; ++h)
        if (asMissionHeader[h] == m) return false;
    for (int n = 0; n < MISSION_NAV_POINTS; ++n)
        for (int k = 0; k < MISSION_NAV_SHIPS; ++k)
            if (aMissionNavPoint[n].ships[k] == m) return false;
    for (int i = 0; i < MISSION_SHIPS; ++i)
        if (aMissionShip[i].leader == m || aMissionShip[i].goal_ship == m) return false;
    return true;
}

// Searches downward from `from`, inclusive, and gives -1 when each row down to 0 is named
// somewhere.
int FindFreeMissionShip(int from) {
    for (int m = from; m >= 0; --m)
        if (MissionShipIsFree(m)) return m;
    return -1;
}

int FindFreeStartEntry() {
    for (int h = HEADER_FIRST_WING; h <= HEADER_LAST_WING; ++h)
        if (asMissionHeader[h] == -1) return h;
    return -1;
}

// The free spot of the player's formation nearest beside or behind the leader; -1 none.
int ChooseFormationSpot(int player, int formation) {
    // Place 0 is never offered; the search begins at 1. On equal cost the lower spot number stays,
    // because only a strictly smaller cost replaces the best.
    int best = -1;
    int32_t best_cost = 0;
    for (int spot = 1; spot < FORMATION_PLACES; ++spot) {
        bool taken = false;
        for (int i = 0; i < MISSION_SHIPS && !taken; ++i) {
            const MissionShip& m = aMissionShip[i];
            // Besides the player's own row, rows led by the player count. That includes pilots
            // placed earlier in the same assignment, so two pilots don't get one spot.
            taken = m.type != -1 && m.formation == formation && m.spot == spot &&
                    (i == player || m.leader == player);
        }
        if (taken) continue;
        const int16_t* place = kFormationTable[formation][spot];
        const int32_t x = place[0], y = place[1], z = place[2];
        // Distance along z counts half. With x 1000, y 0, z -2000 the cost is 1000 + 0 + 1000 =
        // 2000; with z +2000 it is 102000.
        int32_t cost = std::abs(x) + std::abs(y) + std::abs(z) / 2;
        if (z > 0) cost += SPOT_AHEAD_COST;
        if (best == -1 || cost < best_cost) best = spot, best_cost = cost;
    }
    return best;
}

void TraceMissionShips() {
    // Setting the variable to anything turns the trace on, even 0, since its value isn't read.
    if (!std::getenv("SR1_PRISM_FLIGHT_TRACE")) return;
    for (int i = 0; i < MISSION_SHIPS; ++i) {
        const MissionShip& m = aMissionShip[i];
        LogPrintf("co-op: mission ship %d type %d side %d state %d nav %d leader %d formation %d "
                  "spot %d pilot %d%s\n",
                  i, int(m.type), int(m.side), int(m.state), int(m.nav), int(m.leader),
                  int(m.formation), int(m.spot), int(m.pilot),
                  MissionShipIsFree(i) ? " (unused)" : "");
    }
}

} // namespace

// ---- Settings ----

int coop_is_on() {
    // The answer is kept after the first call, and any network role switches co-op on. A role set
    // later doesn't change a kept answer; coop_set_on does.
    if (s.on < 0) {
        s.on = EnvNumber("SR1_PRISM_COOP") != 0 || coop_net_role() != 0 ? 1 : 0;
        if (s.on) {
            const int role = coop_net_role();
            LogPrintf("co-op: on%s\n", role == 1 ? ", hosting" : role == 2 ? ", joining" : "");
        }
    }
    return s.on;
}

int coop_net_role() {
    // 1 hosts, 2 joins, 0 is neither. Hosting wins if both variables are set, and an empty join
    // value counts as unset.
    if (s.role < 0) {
        const char* join = std::getenv("SR1_PRISM_COOP_JOIN");
        s.role = EnvNumber("SR1_PRISM_COOP_HOST") != 0 ? 1 : join && *join ? 2 : 0;
    }
    return s.role;
}

int coop_pilot_count() {
    // Never below 1. With a network role the lobby's count rules and the environment's pilot
    // settings are not consulted.
    if (!coop_is_on()) return 1;
    if (coop_net_role() != 0) return s.lobby_pilots;
    ReadPilotSettings();
    return s.local_pilots;
}

int coop_local_pilot() {
    // Until the lobby has given a seat, a networked PC counts as pilot 0.
    if (coop_net_role() != 0) return s.lobby_seat < 0 ? 0 : s.lobby_seat;
    if (!coop_is_on()) return 0;
    ReadPilotSettings();
    return s.local_pilot;
}

int16_t coop_pilot_ship(int pilot) {
    if (pilot == 0) return 0;
    if (pilot < 0 || pilot >= coop_pilot_count()) return -1;
    return s.ship[pilot];
}

int coop_pilot_of_ship(int slot) {
    if (slot == 0) return 0;
    // Negative slots are turned away before the search, or -1 would match a pilot who has no ship.
    if (slot < 0 || !coop_is_on()) return -1;
    for (int p = 1; p < coop_pilot_count(); ++p)
        if (s.ship[p] == slot) return p;
    return -1;
}

int coop_ai_wings_enabled() {
    if (s.ai_wings < 0) s.ai_wings = EnvNumber("SR1_PRISM_COOP_AI_WINGS") != 0 ? 1 : 0;
    return s.ai_wings;
}

void coop_set_on(int on) {
    s.on = on ? 1 : 0;
}

void coop_set_net_role(int role) {
    s.role = role >= 0 && role <= 2 ? role : 0;
}

void coop_set_lobby_seat(int seat, int pilot_count) {
    // A seat out of range is stored as none, which coop_local_pilot then reports as pilot 0.
    s.lobby_seat = seat >= 0 && seat < COOP_MAX_PILOTS ? seat : -1;
    s.lobby_pilots = pilot_count < 1                 ? 1
                     : pilot_count > COOP_MAX_PILOTS ? COOP_MAX_PILOTS
                                                     : pilot_count;
}

void coop_set_replay_seats(int pilots, int pilot, int ai_wings) {
    s.on = 1;
    // Marks the settings as read, so ReadPilotSettings can't overwrite the recorded seats. The
    // network role is left alone, and with one set the lobby's values would still win.
    s.pilots_read = 1;
    s.local_pilots = pilots < 1 ? 1 : pilots > COOP_MAX_PILOTS ? COOP_MAX_PILOTS : pilots;
    s.local_pilot = pilot >= 0 && pilot < s.local_pilots ? pilot : 0;
    s.ai_wings = ai_wings ? 1 : 0;
}

// The local pilot number may exceed the count, for example pilot 3 of 2; such a PC flies as pilot
// 0.
int coop_flown_pilot() {
    const int pilot = coop_local_pilot();
    return pilot < coop_pilot_count() ? pilot : 0;
}

int coop_flight_block(CoopFlightBlock* out) {
    // A flight with a single pilot gets no block, and `out` is left unwritten.
    if (!coop_is_on() || coop_pilot_count() < 2) return 0;
    const int pilots = coop_pilot_count();
    out->pilots = uint8_t(pilots);
    out->pilot = uint8_t(coop_flown_pilot());
    // One bit for each pilot. Without a network all are present: 3 pilots give (1 << 3) - 1 = 7.
    out->present = uint8_t(coop_net_role() != 0 ? coop_present_mask() & 0xFu
                                                : (1u << pilots) - 1u);
    out->ai_wings = uint8_t(coop_ai_wings_enabled());
    return 1;
}

// ---- Seats ----

void coop_assign_mission_slots() {
    // Adds a mission row and a start entry for each extra pilot. It must run before
    // coop_bind_pilot_ships, which looks up the rows noted here. The old seats are cleared even
    // when co-op is off.
    const int player = asMissionHeader[HEADER_PLAYER_SHIP];
    s.ship[0] = 0;
    s.mission_ship[0] = int16_t(player);
    for (int p = 1; p < COOP_MAX_PILOTS; ++p)
        s.ship[p] = -1, s.mission_ship[p] = -1;
    coop_reset_view_state(); // a new flight: no drawing's camera or pilots' cockpits carry over
    if (!coop_is_on()) return;
    TraceMissionShips();
    if (!IsMissionShip(player)) return;

    int from = FIRST_FREE_SEARCH;
    for (int i = 1; i < coop_pilot_count(); ++i) {
        const int m = FindFreeMissionShip(from);
        const int entry = FindFreeStartEntry();
        if (m == -1 || entry == -1) {
            // Pilots placed so far keep their rows; this one and those after stay at -1.
            LogPrintf("co-op: no room for pilot %d in this mission\n", i);
            return;
        }
        const MissionShip& own = aMissionShip[player];
        // Starts from the player's own row, so whatever isn't changed below, the ship type
        // included, matches the player's.
        MissionShip copy = own;
        copy.side = 0;
        copy.goal_ship = -1;
        // A player outside a formation row, or a formation with no spot left, flies apart:
        // the pilots take lanes beside the player's start instead of a spot (or of the
        // player's own place).
        const bool in_formation = own.formation >= 0 && own.formation < FORMATIONS;
        // The range check comes first because the formation number indexes kFormationTable.
        const int spot = in_formation ? ChooseFormationSpot(player, own.formation) : -1;
        if (spot == -1) {
            // Lanes alternate sides and move outward: pilot 1 gets k = 1, pilot 2 gets -1, pilot 3
            // gets 2, so +750, -750 and +1500 units.
            const int32_t k = (i % 2 == 1) ? (i + 1) / 2 : -((i + 1) / 2);
            // Added as unsigned so that a start near the edge of the range wraps instead of
            // overflowing a signed value, which is undefined.
            copy.offset.x = int32_t(uint32_t(copy.offset.x) + uint32_t(k * SIDE_STEP));
            copy.leader = -1;
            copy.formation = -1;
        } else {
            copy.leader = int8_t(player);
            copy.spot = uint8_t(spot);
        }
        copy.goal = PILOT_GOAL;
        copy.pilot = PILOT_CODE;
        copy.state = 0;
        // The row and its header entry are written before the next pilot's turn, since both
        // searches read these tables to see what is taken.
        aMissionShip[m] = copy;
        asMissionHeader[entry] = int16_t(m);
        s.mission_ship[i] = int16_t(m);
        from = m - 1;
    }
}

// Needs the mission's ships to be in their flight slots already. A pilot without a row gets slot
// -1.
void coop_bind_pilot_ships() {
    for (int p = 1; p < coop_pilot_count(); ++p) {
        const int m = s.mission_ship[p];
        const int slot = m >= 0 ? FindSlotOfMissionShip(m) : -1;
        s.ship[p] = int16_t(slot);
        LogPrintf("co-op: pilot %d flies ship %d (mission ship %d)\n", p, slot, m);
    }
}

// ---- The simulation step ----

void coop_sim_step_begin() {
    // Begin and end must pair up and not nest: a second begin would save the zeros set here over
    // the real view.
    if (!coop_is_on()) return;
    s.saved_view_mode = eViewMode;
    s.saved_view_object = cViewObject;
    s.saved_cockpit_type = cCockpitType;
    eViewMode = 0;
    cViewObject = 0;
    cCockpitType = 0;
    s.in_step = 1;
}

void coop_sim_step_end() {
    if (!coop_is_on()) return;
    s.in_step = 0;
    // Puts back this PC's own view, which may differ from the other PCs'.
    eViewMode = s.saved_view_mode;
    cViewObject = s.saved_view_object;
    cCockpitType = s.saved_cockpit_type;
}

int coop_in_sim_step() {
    return s.in_step;
}

// Returns 0 and changes nothing when co-op is off, otherwise 1. Targets are checked before the
// projection and cockpit update, so those run with lost targets already cleared.
int coop_step_camera() {
    if (!coop_is_on()) return 0;
    for (int p = 0; p < coop_pilot_count(); ++p) {
        const int ship = coop_pilot_ship(p);
        if (ship < 0 || ship >= TARGETING_SLOTS) continue;
        const int target = acShipTarget[ship];
        if (!IsObjectSlot(target)) continue;
        // A dying ship may still have its class, so the maneuver is checked too, but just for
        // slots that array covers.
        const bool gone = aeObjectClass[target] < CLASS_FIGHTER ||
                          (target < MANEUVER_SLOTS && aeSpecialManeuver[target] == SPECIAL_DYING);
        if (gone) acShipTarget[ship] = -1;
    }
    // The camera takes slot 0's pose on every PC, whoever sits there, and must have it before the
    // objects are projected.
    CopyShipOrientation(PLAYER, CAMERA_SLOT);
    aShipVelocity[CAMERA_SLOT] = aShipVelocity[PLAYER];
    aShipPosition[CAMERA_SLOT] = aShipPosition[PLAYER];
    ProjectSpaceObjects();
    UpdateCockpit();
    TickMessageTimer();
    if (pCurrentField) UpdateField();
    return 1;
}

// ---- Pilot commands ----

void EncodePilotCommand(const PilotCommand& c, uint8_t* out) {
    // The byte order has to match DecodePilotCommand, and recordings hold it too. Signed values
    // pass through as their byte: -3 is stored as 253 and read back as -3.
    out[0] = uint8_t(c.yaw);
    out[1] = uint8_t(c.pitch);
    out[2] = uint8_t(c.roll);
    out[3] = uint8_t(c.speed);
    out[4] = c.guns;
    out[5] = c.afterburner;
    out[6] = c.missile;
    out[7] = c.target;
}

void DecodePilotCommand(const uint8_t* in, PilotCommand* out) {
    // Takes the bytes as they come, without range checks; SanitizePilotCommand is the step that
    // applies limits.
    out->yaw = int8_t(in[0]);
    out->pitch = int8_t(in[1]);
    out->roll = int8_t(in[2]);
    out->speed = int8_t(in[3]);
    out->guns = in[4];
    out->afterburner = in[5];
    out->missile = in[6];
    out->target = in[7];
}

void SanitizePilotCommand(PilotCommand* c) {
    // Held to the range rather than zeroed: a held turn key moves its axis between 9 and 10.
    c->yaw = Clamp8(c->yaw, -PILOT_COMMAND_AXIS_LIMIT, PILOT_COMMAND_AXIS_LIMIT);
    c->pitch = Clamp8(c->pitch, -PILOT_COMMAND_AXIS_LIMIT, PILOT_COMMAND_AXIS_LIMIT);
    c->roll = Clamp8(c->roll, -PILOT_COMMAND_AXIS_LIMIT, PILOT_COMMAND_AXIS_LIMIT);
    // The stop code is let through by name; any other speed beyond the limit becomes no change,
    // unlike the axes.
    if (c->speed != PILOT_COMMAND_STOP &&
        (c->speed < -PILOT_COMMAND_SPEED_LIMIT || c->speed > PILOT_COMMAND_SPEED_LIMIT))
        c->speed = 0;
    c->guns = c->guns ? 1 : 0;
    c->afterburner = c->afterburner ? 1 : 0;
    c->missile = c->missile ? 1 : 0;
    c->target = c->target ? 1 : 0;
}

PilotCommand& coop_pilot_command(int pilot) {
    // A reference into the table, so writing through it changes the stored command. An index out
    // of range lands on pilot 0's entry.
    return s.command[pilot >= 0 && pilot < COOP_MAX_PILOTS ? pilot : 0];
}

void coop_make_pilot_command(int yaw, int pitch, int roll, int key, int previous_key,
                             int speed_change, int afterburner, int guns) {
    PilotCommand& c = coop_pilot_command(coop_local_pilot());
    // Cleared first, so a button from the previous step doesn't stay pressed.
    c = PilotCommand{};
    c.yaw = int8_t(yaw);
    c.pitch = int8_t(pitch);
    c.roll = int8_t(roll);
    // True on the step where the key changes. Targeting and missiles use it to act once for a held
    // key, while throttle, guns and afterburner keys repeat.
    const bool fresh = key != previous_key;
    switch (key) {
    case XT_MINUS:
    case XT_KEYPAD_MINUS:
        speed_change -= 1;
        break;
    case XT_EQUALS:
    case XT_KEYPAD_PLUS:
        speed_change += 1;
        break;
    case XT_BACKSPACE:
        // Leaves early because the clamp at the end would turn the stop code into an ordinary
        // speed step.
        c.speed = PILOT_COMMAND_STOP;
        c.afterburner = afterburner ? 1 : 0;
        c.guns = guns ? 1 : 0;
        return;
    case XT_TAB:
    case XT_KEYPAD_STAR:
        afterburner = 1;
        break;
    case XT_T:
        c.target = fresh ? 1 : 0;
        break;
    case XT_RETURN:
        c.missile = fresh ? 1 : 0;
        break;
    case XT_A:
        if (fresh)
            ShowCockpitMessage("AUTOPILOT: THE HOST'S CALL", acColorIndex[AUTOPILOT_MESSAGE_COLOUR],
                               AUTOPILOT_MESSAGE_FRAMES);
        break;
    case XT_BACKSLASH:
        // A full step up that ignores the throttle change passed in.
        c.speed = PILOT_COMMAND_SPEED_LIMIT;
        c.afterburner = afterburner ? 1 : 0;
        c.guns = guns ? 1 : 0;
        return;
    case XT_SPACE:
        guns = 1;
        break;
    }
    // Only Backspace stops: throttle steps that add up to the stop code are a full step up.
    c.speed = Clamp8(speed_change, -PILOT_COMMAND_SPEED_LIMIT, PILOT_COMMAND_SPEED_LIMIT);
    c.guns = guns ? 1 : 0;
    c.afterburner = afterburner ? 1 : 0;
}

void CommandFromStep(const StepRecord& step) {
    int speed_change = 0, afterburner = 0, guns = 0;
    // The recorded count is capped so that it can't read past the actions array.
    const int count = step.action_count < STEP_MAX_ACTIONS ? step.action_count : STEP_MAX_ACTIONS;
    for (int i = 0; i < count; ++i) {
        const PilotAction& a = step.actions[i];
        switch (a.kind) {
        case ACTION_THROTTLE:
            speed_change += a.value;
            break;
        case ACTION_SET_SPEED:
            // For example 640 adds 2 and -300 adds -1. Several actions in one step add up.
            speed_change += a.value / 256; // 8.8 to whole units, toward zero
            break;
        case ACTION_AFTERBURNER:
            afterburner = 1;
            break;
        case ACTION_GUNS:
            guns = 1;
            break;
        }
    }
    coop_make_pilot_command(step.yaw, step.pitch, step.roll, step.key, step.last_key, speed_change,
                            afterburner, guns);
}

void coop_command_from_step() {
    CommandFromStep(replay_current_step());
}

void coop_set_pilot_ship(int pilot, int16_t slot) {
    // Pilot 0 is refused, as that seat is fixed to slot 0. A slot of -1 drops the pilot's fighter.
    if (pilot >= 1 && pilot < COOP_MAX_PILOTS) s.ship[pilot] = slot;
}

int16_t coop_pilot_mission_ship(int pilot) {
    return pilot >= 0 && pilot < COOP_MAX_PILOTS ? s.mission_ship[pilot] : int16_t(-1);
}

void ResetCoopState() {
    // Also forgets lobby and replay seats, so those have to be set again afterwards.
    s = CoopState{};
    ResetCoopViewState();
    ResetCoopPilotsState();
    ResetCoopLockstepState();
    ResetCoopKillsState();
}
