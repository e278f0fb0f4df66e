#include "flight/autopilot.h"

#include "audio/audio_services.h"
#include "engine/colors.h"
#include "engine/view_window.h"
#include "engine/viewport.h"
#include "flight/ai_maneuver.h"
#include "flight/ai_orders.h"
#include "flight/ai_ship_state.h"
#include "flight/cockpit.h"
#include "flight/demo_flight.h"
#include "flight/fields.h"
#include "flight/flight_loop.h"
#include "flight/mission.h"
#include "flight/objects.h"
#include "flight/ship_class.h"
#include "flight/views.h"
#include "platform/console.h"
#include "platform/dib.h"
#include "platform/events.h"
#include "platform/startup.h"
#include "platform/win32.h"

#include <cstdlib>

int32_t nAutopilotState = 0;
int16_t sAutopilotShipCount = 0;

const char kAutopilotAlreadyNear[] = "Already Near";
const char kAutopilotEnemyNear[] = "Enemy Near";
const char kAutopilotHazardNear[] = "Hazard Near";

namespace {

constexpr int16_t ALREADY_NEAR_RANGE = 8000;
constexpr int16_t ENEMY_NEAR_RANGE = 16000;
constexpr int16_t WING_ENEMY_RANGE = 10000; // a wing ship with an enemy this near stays
constexpr int16_t FAR_WING_GAP = 20000;
constexpr int32_t MISSION_NAV_MARGIN = 25;
constexpr int16_t FLY_BY_SPEED = 60;
constexpr int FLY_BY_FRAMES = 120;
constexpr int32_t JUMP_STEP_UNITS = 400;
constexpr int32_t JUMP_STEP = JUMP_STEP_UNITS * 256; // 8.8
constexpr int32_t MIN_STEP_UNITS = JUMP_STEP_UNITS - 3;
constexpr int16_t ARRIVAL_RANGE = 1000;
constexpr int16_t STRANGER_GAP = 4000; // a ship that did not come along this near stops the jump
constexpr int16_t ROW_SIDEWAYS = 650;
constexpr int16_t ROW_BEHIND = 1800;
constexpr int16_t ROW_LIFT = 500;
constexpr int COLOUR_VDU_MESSAGE = 2; // entry of acColorIndex
constexpr int REFUSAL_BLINKS = 3;
constexpr int16_t NO_SHIP_NEAR = 32767;

// Each ship's part in one jump.
enum Role : uint8_t {
    ROLE_NONE = 0,       // not concerned: stays where it is, stopped
    ROLE_ALONG = 1,      // flies along in formation
    ROLE_JOINS = 2,      // joins the formation at the end
    ROLE_OWN_COURSE = 3, // keeps to its own course
    ROLE_CANDIDATE = 255,
};

bool IsListedNavIndex(int index) {
    return index >= 0 && index < cNavPointCount && index < NAV_POINT_ENTRIES;
}

// The nav point the jump flies to (the one at the nav order position), null when the order
// names none of the list's points.
const NavPoint* JumpTarget() {
    if (cNavOrderPos < 0 || cNavOrderPos >= NAV_POINT_ENTRIES) return nullptr;
    const int index = acNavOrder[int(cNavOrderPos)];
    return IsListedNavIndex(index) ? &aNavPoint[index] : nullptr;
}

// The ship's cruise speed by its type's class row (0 for a type outside the table).
int16_t CruiseSpeedOf(int slot) {
    const int32_t type = aeObjectType[slot];
    if (type < 0 || type >= SHIP_CLASS_ROWS) return 0;
    return aShipClass[type].cruise_speed;
}

void Refuse(const char* reason, int show_reason) {
    if (!show_reason) return;
    LogPrintf("Autopilot: \"%s\"\n", reason);
    ShowRightVduMessage(reason, acColorIndex[COLOUR_VDU_MESSAGE], REFUSAL_BLINKS);
}

// Takes the candidates along, or leaves them to their own course, by their gap and leader.
void AssignRoles(uint8_t (&role)[SHIP_SLOTS], const FixedVector& target) {
    int16_t row = 0;
    for (int k = 1; k < SHIP_SLOTS; ++k) {
        if (role[k] != ROLE_CANDIDATE) continue;
        const int16_t gap = DistanceBetween(k, 0);
        const bool led = IsLedByPlayer(k) != 0;
        const bool same = VecEqual(aShipDestination[k], target) != 0;
        if (gap <= FAR_WING_GAP)
            role[k] = (led || same) ? ROLE_ALONG : ROLE_OWN_COURSE;
        else
            role[k] = led ? ROLE_ALONG : same ? ROLE_JOINS : ROLE_OWN_COURSE;
        if (role[k] == ROLE_ALONG) {
            PlaceInAutopilotFormation(k, row);
            CopyShipOrientation(0, k);
            anShipSpeed[k] = anShipSpeed[0];
            aShipVelocity[k] = aShipVelocity[0];
        }
    }
}

// The nearest ship of slots 1-9 that did not come along.
int16_t NearestStranger(const uint8_t (&role)[SHIP_SLOTS]) {
    int16_t near = NO_SHIP_NEAR;
    for (int k = 1; k < SHIP_SLOTS; ++k) {
        if (aeObjectClass[k] < CLASS_FIGHTER || role[k] != ROLE_NONE) continue;
        const int16_t gap = DistanceBetween(0, k);
        if (gap < near) near = gap;
    }
    return near;
}

// The jump itself: 400-unit steps toward the target until something needs the pilot; the step
// that noticed it is taken back. Counts the steps flown and names what ended them.
const char* FlyJump(const FixedVector& target, const uint8_t (&role)[SHIP_SLOTS], int32_t saved,
                    int* steps) {
    // Each step comes nearly 400 units nearer (the unit vector's rounding takes at most 3 off),
    // so this many passes always arrive; the bound only keeps a jump that makes no headway
    // from looping for ever. The distance is taken unsaturated: a far point is still reached.
    FixedVector start_delta;
    VecDelta(aShipPosition[0], target, start_delta);
    const int max_passes = int(VecLength(start_delta) / 256 / MIN_STEP_UNITS) + 2;
    FixedVector v{0, 0, 0};
    const char* reason = "";
    int passes = 0;
    while (nAutopilotState == 4) {
        VecDelta(aShipPosition[0], target, v);
        VecNormalize(v);
        VecScale(v, JUMP_STEP, v);
        VecAdd(aShipPosition[0], v, aShipPosition[0]);
        ++passes;
        UpdateCurrentMissionNavPoint();
        CheckFieldEntry();
        const int16_t d = DistanceToPoint(0, target);
        const int16_t near = NearestStranger(role);
        if (d < ARRIVAL_RANGE)
            reason = "arrival";
        else if (pCurrentField != nullptr)
            reason = "a field";
        else if (near < STRANGER_GAP)
            reason = "a ship near";
        else if (CheckEnemyPresence(1) != 0)
            reason = "an enemy";
        else if (passes >= max_passes)
            reason = "the step bound";
        else
            continue;
        nAutopilotState = saved;
    }
    const FixedVector reached = aShipPosition[0];
    VecSub(aShipPosition[0], v, aShipPosition[0]);
    if (nbl_demo_running() && FindMissionNavPointAt(0) != sCurrentMissionNav)
        aShipPosition[0] = reached;
    *steps = passes;
    return reason;
}

// Sets the space view up again after the jump, and the pointer at its centre.
void RestoreFlightView() {
    if (nCockpitArtOff != 0) {
        FreeSpaceBuffer();
        SetViewportClip(&frameViewport, 0, 0, nViewWidth - 1, nViewHeight - 1);
        AllocSpaceBuffer();
        nCockpitArtOff = 1;
        ResetView(VIEW_FRONT, 0);
        nCockpitArtOff = 1;
        FreeSpaceBuffer();
        SetViewportClip(&frameViewport, 0, 0, 319, 199);
        AllocSpaceBuffer();
        WarpMouse((frameViewport.right - frameViewport.left) / 2, sViewCentreY);
    } else {
        ResetView(VIEW_FRONT, 0);
        WarpMouse((frameViewport.right - frameViewport.left) / 2 + 1,
                  (frameViewport.bottom - frameViewport.top) / 2);
    }
}

} // namespace

int16_t EnemyShipWithin(int slot, int16_t range) {
    if (!IsObjectSlot(slot)) return 0;
    for (int k = 0; k < SHIP_SLOTS; ++k)
        if (aeObjectClass[k] >= CLASS_FIGHTER && aeShipSide[k] == SIDE_ENEMY &&
            IsPointNear(&aShipPosition[slot], aShipPosition[k], range))
            return 1;
    return 0;
}

int CanEngageAutopilot(int show_reason) {
    if (nbl_demo_running()) return nbl_check_autopilot(show_reason);
    if (cNavPointCount == 0 || !IsListedNavIndex(cCurrentNavPoint)) return 0;
    if (DistanceToPoint(0, aNavPoint[int(cCurrentNavPoint)].position) < ALREADY_NEAR_RANGE) {
        Refuse(kAutopilotAlreadyNear, show_reason);
        return 0;
    }
    if (EnemyShipWithin(0, ENEMY_NEAR_RANGE)) {
        Refuse(kAutopilotEnemyNear, show_reason);
        return 0;
    }
    if (pCurrentField != nullptr) {
        Refuse(kAutopilotHazardNear, show_reason);
        return 0;
    }
    return 1;
}

int32_t IsLedByPlayer(int slot) {
    return IsShipSlot(slot) && asShipLeader[slot] == 0 ? 1 : 0;
}

void SetShipSpeed(int slot, int16_t speed) {
    anShipSpeed[slot] = int32_t(speed) * 256;
    SetVelocityFromSpeed(slot);
}

void PlaceInAutopilotFormation(int slot, int16_t& row) {
    if (IsLedByPlayer(slot)) {
        const int16_t* place = asShipFormationOffset[slot];
        ShipPointToWorld(aShipPosition[slot], 0, place[0], place[1], place[2]);
        return;
    }
    const int n = row;
    row = int16_t(n + 1);
    const int16_t forward = int16_t(-ROW_BEHIND * ((n + 1) >> 1 > 1 ? (n + 1) >> 1 : 1));
    int16_t right = (n % 2 == 0) ? ROW_SIDEWAYS : int16_t(-ROW_SIDEWAYS);
    if (n + 1 == sAutopilotShipCount) right = 0;
    int16_t up = 0;
    // Lifted clear of the wingman where the two would touch.
    if (IsShipSlot(nWingmanSlot)) {
        const int32_t radii = int32_t(asObjectRadius[slot]) + asObjectRadius[nWingmanSlot];
        if (radii > std::abs(int32_t(asShipFormationOffset[nWingmanSlot][2]) - forward))
            up = ROW_LIFT;
    }
    ShipPointToWorld(aShipPosition[slot], 0, right, up, forward);
}

int RunAutopilotCamera(int view, int object, int frames) {
    if (nbl_demo_running()) return nbl_run_autopilot_camera(view, object, frames);
    const int32_t cheat = nCheatMode, vulnerable = nPlayerVulnerable,
                  collisions = nPlayerCollisions;
    nCheatMode = 1;
    nPlayerVulnerable = 0;
    nPlayerCollisions = 0;
    ResetView(view, int8_t(object));
    for (int frame = 0; frame < frames; ++frame) {
        SimulateSpaceStep();
        DrawFlightFrame();
        DIBmarkDirty();
        DIBslamReal();
    }
    nCheatMode = cheat;
    nPlayerVulnerable = vulnerable;
    nPlayerCollisions = collisions;
    return 0;
}

void EngageAutopilot() {
    const int32_t saved = nAutopilotState;
    // The target is read only once the jump may start: with no nav points the order is empty.
    if (!CanEngageAutopilot(1)) return;
    const NavPoint* target_point = JumpTarget();
    if (!target_point) return;
    const FixedVector target = target_point->position;

    // Other ships of the player's side go when the destination lies outside the mission nav
    // point they are at; with no mission nav point current none is removed.
    bool remove_others = false;
    if (sCurrentMissionNav >= 0 && sCurrentMissionNav < MISSION_NAV_POINTS) {
        const MissionNavPoint& here = aMissionNavPoint[sCurrentMissionNav];
        const int32_t d0 = PointDistance(aNavPoint[int(cCurrentNavPoint)].position, here.position);
        remove_others = d0 >= int32_t(here.radius) + MISSION_NAV_MARGIN;
    }

    ClearPlayerTarget();
    ResetSoundEffects();
    sAutopilotShipCount = 0;

    uint8_t role[SHIP_SLOTS] = {};
    for (int k = 0; k < SHIP_SLOTS; ++k) {
        role[k] = ROLE_NONE;
        anShipSpeed[k] = 0;
        VecZero(aShipVelocity[k]);
        if (aeObjectClass[k] < CLASS_FIGHTER || aeSpecialManeuver[k] == SPECIAL_DYING ||
            aeShipSide[k] != SIDE_FRIENDLY)
            continue;
        if (IsPlayerWingShip(asShipMissionShip[k])) {
            if (EnemyShipWithin(k, WING_ENEMY_RANGE)) continue;
            role[k] = ROLE_CANDIDATE;
            aeSpecialManeuver[k] = SPECIAL_NONE;
            asShipRollToTurn[k] = asShipPitchToTurn[k] = asShipYawToTurn[k] = 0;
            anObjectRollRotation[k] = anObjectPitchRotation[k] = anObjectYawRotation[k] = 0;
            if (k != 0 && k != nWingmanSlot) ++sAutopilotShipCount;
            if (k == 0 && nbl_demo_running()) asObjectCounter[0] = -1;
        } else if (remove_others) {
            RemoveObject(k);
        }
    }

    const int16_t t0 = DistanceToPoint(0, target);
    AimShipAt(0, target);
    SetShipSpeed(0, FLY_BY_SPEED);
    role[0] = ROLE_ALONG;
    AssignRoles(role, target);

    nAutopilotState = 4;
    const int camera = RunAutopilotCamera(VIEW_FLY_BY, 0, FLY_BY_FRAMES);
    if (nbl_demo_running() && camera != 0) {
        nAutopilotState = saved;
        return;
    }
    int steps = 0;
    const char* reason = nullptr;
    if (nAutopilotState == 4) reason = FlyJump(target, role, saved, &steps);

    // Everyone flies on at the slowest cruise speed of those along.
    int16_t u = asShipMaxSpeed[0];
    if (CruiseSpeedOf(0) < u) u = CruiseSpeedOf(0);
    for (int k = 1; k < SHIP_SLOTS; ++k)
        if (role[k] != ROLE_NONE && CruiseSpeedOf(k) < u) u = CruiseSpeedOf(k);
    SetShipSpeed(0, u);

    int16_t row = 0;
    int formed = 0;
    for (int k = 1; k < SHIP_SLOTS; ++k) {
        if (role[k] == ROLE_NONE) continue;
        SetShipSpeed(k, u);
        if (role[k] == ROLE_ALONG || role[k] == ROLE_JOINS) {
            PlaceInAutopilotFormation(k, row);
            ++formed;
        } else if (role[k] == ROLE_OWN_COURSE && DistanceToPoint(k, aShipDestination[k]) < t0) {
            aShipPosition[k] = aShipDestination[k];
        }
    }
    if (reason)
        LogPrintf("Autopilot: %d steps, ended by %s, %d units from the nav point, %d ships in "
                  "formation, speed %d\n",
                  steps, reason, int(DistanceToPoint(0, target)), formed, int(u));

    if (nbl_demo_running()) {
        nbl_sim_step();
        return;
    }
    SimulateSpaceStep();
    RestoreFlightView();
}

// Every global of this module back to its start value, so that one test cannot leave state
// for the next.
void ResetAutopilotState() {
    nAutopilotState = 0;
    sAutopilotShipCount = 0;
}
