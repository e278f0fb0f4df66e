#include "flight/pending_flight.h"

#include "audio/audio_services.h"
#include "campaign/pilot_roster.h"
#include "flight/mission.h"
#include "flight/objects.h"
#include "flight/random.h"
#include "flight/ship_class.h"
#include "platform/standin_log.h"

void StepAnimation(int slot) {
    const int32_t* script = aShipClass[aeObjectType[slot]].sequence;
    if (!script) return;
    if (--asObjectFrameTimer[slot] > 0) return;
    asObjectFrameTimer[slot] = aShipClass[aeObjectType[slot]].max_pitch;
    int32_t w = script[asObjectAnimStep[slot]] & 0xFFFF;
    if ((w & 0xF000) == SEQUENCE_END) {
        RemoveObject(slot);
        return;
    }
    if ((w & 0xF000) == SEQUENCE_LOOP) {
        asObjectAnimStep[slot] = int16_t(w & 0xFFF);
        w = script[w & 0xFFF] & 0xFFFF;
        int type = aeObjectType[slot];
        if ((type == 43 || type == 44) && asObjectScreenX[slot] != OFF_SCREEN)
            PlaySoundEffect(13, slot, 0);
    }
    int n = w & 0x3F;
    uint16_t size = asObjectDrawSize[slot];
    if ((w & 0xC00) == SEQUENCE_SHRINK) {
        asObjectDrawSize[slot] = uint16_t(size - n * (size >> 6));
    } else if ((w & 0xC00) == SEQUENCE_GROW) {
        asObjectDrawSize[slot] = uint16_t(size + n * (size >> 6));
    } else {
        asObjectSpriteFrame[slot] = int16_t(n);
        w = n;  // a frame command clears the flip
    }
    asObjectSpriteFlip[slot] = int16_t((w >> 2) & 0x30);
    ++asObjectAnimStep[slot];
}

// The player's weapon selection arrives with the pilot controls.
void SelectNextGun() {}
void SelectNextMissile(int32_t) {}
void RedrawWeaponsPageIfShown() {}

void SetSpecialManeuver(int slot, int32_t kind) {
    int32_t current = aeSpecialManeuver[slot];
    if (current >= 7 && current >= kind) return;
    aeSpecialManeuver[slot] = kind;
    if (kind == 8 && (anShipAiFlags[slot] & 1)) aeSpecialManeuver[slot] = -1;
}

int PilotSkill(int slot) {
    int level = anShipAiLevel[slot];
    if (level <= 4) return level < 2 ? 2 : level;
    if (level <= 12) return (level - 5) / 2 + 4;
    if (level == 13) return 5;
    return level - 10;
}

int PassesSkillCheck(int slot, int n) {
    return RandomUpTo(int16_t(n < 8 ? n : 8)) < PilotSkill(slot);
}

// ---- Used by the mission set-up ----

#define PENDING_WEAK __attribute__((weak))

// Campaign state the campaign loop and the kill bookkeeping define when they land.
PENDING_WEAK int16_t nCampaignModule = 0;
PENDING_WEAK int16_t nMedalScore = 0;
PENDING_WEAK int16_t nPlayerKills = 0;
PENDING_WEAK int16_t nWingmanKills = 0;
PENDING_WEAK int32_t bWingmanKilled = 0;
PENDING_WEAK int32_t bPlayerDied = 0;

int16_t sWaveEndTimer = 0;
int32_t bSimulatorMode = 0;
int16_t bTargetLocked = 0;
int32_t bMapScaled = 0;
int32_t nAutopilotState = 0;
int16_t nFoundMissionShipSlot = -1;
MissionField aMissionField[MISSION_FIELDS];
int16_t sMissionFieldCount = 0;

void FreeSpaceBuffer() {}
int AllocSpaceBuffer() {
    return 1;
}

void ClearPlayerTarget() {
    acShipTarget[0] = -1;
    bTargetLocked = 0;
    if (nWingmanSlot != -1) acShipTarget[nWingmanSlot] = -1;
}

void KillObject(int, int slot) {
    standin_note("KillObject");
    RemoveObject(slot);
}

void AddMissionField(int32_t type, const FixedVector& centre, int16_t radius, int16_t count) {
    if (sMissionFieldCount > MISSION_FIELDS - 1) return;
    MissionField& field = aMissionField[sMissionFieldCount++];
    field.type = type;
    field.centre = centre;
    field.radius = radius;
    field.radius_copy = radius;
    field.count = count;
}

void ClearField() {
    for (uint8_t& entry : acFieldObjectSlot) {
        if (entry != 255) RemoveObject(entry);
        entry = 255;
    }
}

void SetShipGoal(int slot, int32_t goal) {
    ClearTurns(slot);
    aeShipManeuver[slot] = -1;
    aeShipTactic[slot] = -1;
    acShipTarget[slot] = -1;
    aeShipObjective[slot] = -1;
    aeShipGoal[slot] = goal;
}

int FindSlotOfMissionShip(int mission_ship) {
    nFoundMissionShipSlot = -1;
    if (mission_ship == -1) return -1;
    for (int slot = 0; slot < SHIP_SLOTS; ++slot) {
        int32_t object_class = aeObjectClass[slot];
        bool flying = object_class == CLASS_DORMANT ||
                      (object_class >= CLASS_FIGHTER && aeSpecialManeuver[slot] != 9);
        if (flying && asShipMissionShip[slot] == mission_ship) {
            nFoundMissionShipSlot = int16_t(slot);
            break;
        }
    }
    return nFoundMissionShipSlot;
}

static bool NavHoldsShip(const MissionNavPoint& nav, int mission_ship) {
    for (int16_t ship : nav.ships)
        if (ship == mission_ship) return true;
    return false;
}

int FindMissionNavPointOfShip(int mission_ship) {
    for (int i = 0; i < MISSION_NAV_POINTS; ++i)
        if (aMissionNavPoint[i].type == NAV_TYPE_AREA &&
            NavHoldsShip(aMissionNavPoint[i], mission_ship))
            return i;
    for (int i = 0; i < MISSION_NAV_POINTS; ++i) {
        if (!NavHoldsShip(aMissionNavPoint[i], mission_ship)) continue;
        for (int j = i; j >= 0; --j)
            if (aMissionNavPoint[j].type <= NAV_TYPE_AREA) return j;
        return -1;
    }
    return -1;
}

int GetMissionShipPosition(int mission_ship, FixedVector& out) {
    int slot = FindSlotOfMissionShip(mission_ship);
    if (slot != -1) {
        out = aShipPosition[slot];
        return 1;
    }
    if (mission_ship < 0 || mission_ship >= MISSION_SHIPS) return 0;
    const MissionShip& ship = aMissionShip[mission_ship];
    if (ship.state == MISSION_SHIP_GONE) return 0;
    int nav = FindMissionNavPointOfShip(mission_ship);
    if (nav == -1) {
        VecZero(out);
        return 0;
    }
    VecAdd(aMissionNavPoint[nav].position, ship.offset, out);
    return 1;
}

int TestPilotFlags(int ace, int mask) {
    if (ace < 0 || ace >= ENEMY_ACES) return 0;
    return (acEnemyAceStatus[ace] & mask) == mask ? 1 : 0;
}

void MarkAceFlying(int ace) {
    if (ace < 0 || ace >= ENEMY_ACES) return;
    acEnemyAceStatus[ace] = uint8_t((acEnemyAceStatus[ace] & ~(2 | 8 | 16)) | 32);
}

void RunShipScriptCommand(int slot) {
    const int16_t* script = apShipScript[slot];
    if (!script) return;
    int16_t code = script[0];
    asShipScriptCommand[slot] = code;
    switch (code) {
    case 0:
        asShipScriptWait[slot] = script[1];
        apShipScript[slot] = script + 2;
        break;
    case 1:
        apShipScript[slot] = script + 5;
        break;
    default:
        apShipScript[slot] = script + 1;
        break;
    }
}

int32_t LoadFlightResourceGroup(int32_t budget) {
    return budget;
}

void ResetWaveScoreDisplay() {}

int IsNavPointSkipped(int index) {
    const NavPoint& point = aNavPoint[index];
    if ((point.name && point.name[0] == '.') || (point.text && point.text[0] == '.')) return 1;
    if (point.kind >= 1 && point.kind <= 4 && point.reference >= 0 &&
        aMissionShip[point.reference].state != 0)
        return 1;
    return 0;
}

int SelectNavPoint(int order) {
    if (order < 0) {
        order = 0;
        while (order + 1 < NAV_POINT_ENTRIES && acNavOrder[order + 1] != NAV_ORDER_END)
            ++order;
    }
    if (order > cNavPointCount || order >= NAV_POINT_ENTRIES || acNavOrder[order] == NAV_ORDER_END)
        order = 0;
    cNavOrderPos = int8_t(order);
    uint8_t index = acNavOrder[order];
    if (index == NAV_ORDER_END || IsNavPointSkipped(index)) return 0;
    cCurrentNavPoint = int8_t(index);
    aeShipObjective[0] = aNavPoint[index].kind;
    RefreshNavPointPosition(index);
    return 1;
}

int RefreshNavPointPosition(int index) {
    NavPoint& point = aNavPoint[index];
    if (point.kind < 1 || point.kind > 4) return -1;
    FixedVector position;
    if (!GetMissionShipPosition(point.reference, position)) return 0;
    point.position = position;
    return 1;
}

void OpenSpaceScene(int) {
    standin_note("OpenSpaceScene");
    ClearAllObjectSlots();
}

void LoadCockpit(int) {
    standin_note("LoadCockpit");
}

void RunBriefing() {
    standin_note("RunBriefing");
}
