/*
 * Steps non-fighter objects, tends every ship's fuel, shields and gun energy, answers two player
 * keys and draws engine flares, all through global arrays indexed by object slot. Capital ships
 * are sent first by goal, then by type; mines and missiles look for their own victims. Flares take
 * two passes per drawn frame: PlaceEngineFlares creates flare objects holding offsets from their
 * ship, then PositionEngineFlares turns those offsets into screen positions, so the order matters.
 * The offsets come from per-class lists that LoadClassFlares must have filled beforehand; those
 * lists are owned here and published through apShipClassFlareList.
 */
#include "flight/ship_upkeep.h"

#include "audio/audio_services.h"
#include "coop/coop_services.h"
#include "flight/ai_maneuver.h"
#include "flight/ai_orders.h"
#include "flight/ai_ship_state.h"
#include "flight/cockpit.h"
#include "flight/collisions.h"
#include "flight/mission.h"
#include "flight/objects.h"
#include "flight/random.h"
#include "flight/weapons.h"
#include "platform/byte_order.h"
#include "platform/console.h"
#include "platform/presenter.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <utility>

const int16_t* const* apShipClassFlareList[SHIP_CLASS_ROWS];
int16_t asShipClassFlareFrames[SHIP_CLASS_ROWS];
int16_t nAfterburnSoundFrame;

namespace {

constexpr int32_t TACTIC_ENGAGE = 16;
constexpr int32_t TYPE_OUTPOST = 21;
constexpr int SOUND_ENGINE_FAULT = 3;
constexpr int SOUND_AFTERBURNER = 12;
// Both missile searches reject only gaps above this, so a ship at exactly 8999 still counts.
constexpr int16_t HOMING_RANGE = 8999;
constexpr int8_t ENGINE_HEAT_AFTERBURNER = 3;

// Null for a type without a row, such as dust at 59 in a table of 58, so the caller must test the
// result.
const ShipClass* ClassRow(int slot) {
    int32_t type = aeObjectType[slot];
    if (type < 0 || type >= SHIP_CLASS_ROWS) return nullptr;
    return &aShipClass[type];
}

// Frame counters are read unsigned so the modulo keeps its rhythm past 32767.
uint16_t Frame() {
    return uint16_t(nSpaceFrame);
}

// Both homing kinds steer straight at the target the flight step has just measured.
void HomeOnTarget(int slot) {
    TurnTowardVector(slot, 0, vEngageDelta);
    // Set speed is held in 1/256 units: a top speed of 40 gives (40 + 10) * 256 = 12800, so the
    // missile flies 10 units above its class's top speed.
    anShipSpeed[slot] = (int32_t(GetShipTopSpeed(slot)) + 10) * 256;
}

} // namespace

// ---- Capital ships ----

void RunCapitalShipAi(int slot) {
    if (!IsShipSlot(slot)) return;
    // A result of 1 ends this slot's step before its goal or type is looked at.
    if (AiThinkTick(slot) == 1) return;
    // Goals 5, 6, 7 and 10 replace the type's own behaviour for this step; other values drop
    // through to the choice by type below.
    switch (aeShipGoal[slot]) {
    case 5:
        LeaveGoal(slot);
        return;
    case 6:
        RouteStopGoal(slot);
        return;
    case 7:
        JumpInGoal(slot);
        return;
    case 10:
        RouteGoal(slot);
        return;
    case -1:
        // With no goal an outpost only spins and fires. With some other unlisted goal it reaches
        // the type choice instead, where type 21 runs as a Transport.
        if (aeObjectType[slot] == TYPE_OUTPOST) {
            anObjectYawRotation[slot] = 4;
            FireTurrets(slot);
            return;
        }
        break;
    default:
        break;
    }
    int32_t type = aeObjectType[slot];
    if (type == 15 || type == 16)
        EscortCapital(slot);
    else if (type == 14 || (type >= 17 && type <= 21))
        Transport(slot);
    else
        Gunship(slot);
}

// Without an attacker within 3000 the ship cruises around the nav point. With one it shoots on
// each step, but picks a new turn only once the last one is done, so a manoeuvre is flown out
// before the next draw.
void EscortCapital(int slot) {
    if (!FindAttackerWithin(slot, 3000)) {
        FlyAtCruise(slot);
        CircleNavPoint(slot);
        return;
    }
    // FindAttackerWithin only answers yes or no here; the slot it found is taken from nThreatSlot.
    int attacker = nThreatSlot;
    FlyAtMaxSpeed(slot);
    acShipTarget[slot] = int8_t(attacker);
    AiShootAt(slot, attacker);
    if (!IsTurnDone(slot)) return;
    // A draw of zero gives a random yaw and roll instead of turning away, which keeps the ship's
    // path from being fully predictable.
    if (RandomUpTo(4) != 0) {
        TurnAwayFromShip(slot, attacker);
    } else {
        asShipYawToTurn[slot] = RandomPlusMinus(90);
        asShipRollToTurn[slot] = RandomPlusMinus(90);
    }
}

void Transport(int slot) {
    // Firing costs speed: a step in which the turrets report a shot drops the target and halves
    // the cruise speed. The circling goes on either way.
    if (FireTurrets(slot)) {
        acShipTarget[slot] = -1;
        FlyAtHalfCruise(slot);
    } else {
        FlyAtCruise(slot);
    }
    CircleNavPoint(slot);
}

void CircleNavPoint(int slot) {
    int nav = sCurrentMissionNav;
    if (nav >= 0 && nav < MISSION_NAV_POINTS) {
        const MissionNavPoint& point = aMissionNavPoint[nav];
        int32_t d = DistanceToPoint(slot, point.position);
        int32_t half = point.radius / 2;
        // For a radius of 4000, half is 2000: up to 1250 from the point no new turn is set, from
        // 1251 to 2000 the ship turns across it, and beyond 2000 back toward it. A radius under
        // 1500 makes the lower mark negative, so every distance qualifies.
        if (IsTurnDone(slot) && d > half - 750) {
            if (d > half)
                TurnTowardPoint(slot, point.position);
            else
                TurnAcrossPoint(slot, point.position);
        }
    }
    // Runs even when there is no valid nav point, so turns set elsewhere are limited too.
    ClampTurn(slot, 10);
}

void Gunship(int slot) {
    int target = acShipTarget[slot];
    nThreatSlot = int16_t(target);
    // The search's answer is the threat: it leaves nThreatSlot at -1 itself.
    if (IsShipOutOfAction(target)) nThreatSlot = int16_t(FindNearestHostile(slot, 15000));
    if (aeShipTactic[slot] == TACTIC_ENGAGE) {
        FlyAtMaxSpeed(slot);
        if (IsShipOutOfAction(target)) {
            ChooseEnemyTarget(slot);
            // ChooseEnemyTarget may have changed acShipTarget, so it is read again; the local copy
            // still names the old target. If the new one is no better, the engage tactic is
            // dropped and a later step searches afresh.
            if (IsShipOutOfAction(acShipTarget[slot])) SetShipTactic(slot, -1);
            return;
        }
    } else {
        if (nThreatSlot == -1) {
            FlyAtCruise(slot);
            return;
        }
        FlyAtMaxSpeed(slot);
        // The turrets fire in the same step that the ship engages, since this path runs on to
        // FireTurrets.
        aeShipTactic[slot] = TACTIC_ENGAGE;
        acShipTarget[slot] = int8_t(nThreatSlot);
    }
    FireTurrets(slot);
}

// ---- Mines, missiles, dormant ships ----

int16_t MineTriggerDistance(int type) {
    // The class row has no field of its own for it: the mine's radius is its trigger gap.
    if (type < 0 || type >= SHIP_CLASS_ROWS) return 0;
    return aShipClass[type].radius;
}

void RunMineStep(int slot) {
    // Only a counter of -1 lets the mine act; with any other value it ignores ships.
    if (slot < 0 || slot >= OBJECT_SLOTS || asObjectCounter[slot] != -1) return;
    int16_t trigger = MineTriggerDistance(aeObjectType[slot]);
    for (int i = 0; i < SHIP_SLOTS; ++i) {
        if (aeObjectClass[i] < CLASS_FIGHTER) continue;
        int16_t gap = DistanceBetween(slot, i);
        // The chance draw is made only for a ship inside 50 but outside the trigger gap.
        if (gap < trigger || (gap < 50 && RandomUpTo(7) == 0)) {
            LogPrintf("Mine in slot %d goes off beside slot %d\n", slot, i);
            // The scan must end here, as the mine is gone and a second ship in reach must not kill
            // it again.
            KillObject(slot, slot);
            return;
        }
    }
}

void GuideHeatSeeker(int slot) {
    if (!IsShipSlot(slot)) return;
    // Reads the facing left by the flight step's measurement, so this test has to come before the
    // search, whose MeasureEngagement calls overwrite it. A facing of 0 keeps a lock, but a new
    // target needs more than 0.
    if (acShipTarget[slot] != -1 && nEngageFacing >= 0) {
        HomeOnTarget(slot);
        return;
    }
    acShipTarget[slot] = -1;
    cCandidateCount = 0;
    // At most 16 candidates are taken, in slot order; once the list is full, later slots are not
    // weighed.
    for (int i = 0; i < SHIP_SLOTS && cCandidateCount < CANDIDATE_LIST_SIZE; ++i) {
        if (i == slot || aeObjectClass[i] < CLASS_FIGHTER) continue;
        MeasureEngagement(slot, i);
        if (nEngageGap > HOMING_RANGE || nEngageFacing <= 0 || nEngageTargetFacing >= 0) continue;
        acCandidateSlot[cCandidateCount] = int8_t(i);
        asCandidateKey[cCandidateCount] = nEngageGap;
        ++cCandidateCount;
    }
    SortCandidateList();
    // Capital ships and ships on afterburner first, then warm engines, then idling ones.
    for (int heat = 3; heat >= 1; --heat) {
        for (int k = 0; k < cCandidateCount; ++k) {
            int c = acCandidateSlot[k];
            if ((heat == 3 && aeObjectClass[c] == CLASS_CAPITAL) || acShipEngineHeat[c] == heat) {
                // This step only picks the target; steering toward it starts on the next call.
                acShipTarget[slot] = int8_t(c);
                return;
            }
        }
    }
    // A heat seeker that finds nothing warm destroys itself rather than flying on to search again.
    KillObject(slot, slot);
}

void GuideFriendOrFoe(int slot) {
    if (!IsShipSlot(slot) || aeShipTactic[slot] != 4) return;
    // A target once set is kept without a new check here.
    if (acShipTarget[slot] != -1) {
        HomeOnTarget(slot);
        return;
    }
    int owner = acObjectOwner[slot];
    int best = -1;
    int16_t best_gap = 0;
    for (int i = 0; i < SHIP_SLOTS; ++i) {
        if (i == slot || aeObjectClass[i] < CLASS_FIGHTER) continue;
        int16_t gap = DistanceBetween(slot, i);
        if (gap > HOMING_RANGE) continue;
        // An owner outside 0 to 11 has no side to compare, so every ship then counts as a foe.
        bool foe = owner < 0 || owner >= 12 || aeShipSide[i] != aeShipSide[owner];
        if (!foe && acShipSystemOut[i] != -1) continue;
        // The strict comparison gives equal gaps to the lower slot.
        if (best == -1 || gap < best_gap) {
            best = i;
            best_gap = gap;
        }
    }
    // With nothing in range the target stays -1 and the next call searches again, unlike the heat
    // seeker, which ends itself.
    if (best != -1) acShipTarget[slot] = int8_t(best);
}

void WakeDormantShip(int slot) {
    if (!IsShipSlot(slot)) return;
    // Measures from the player's slot 0 and fills the gap and facing used below.
    MeasureEngagement(0, slot);
    // The count stops at its top: a ship kept waiting that long has passed both marks.
    if (asShipScriptWait[slot] < INT16_MAX) ++asShipScriptWait[slot];
    int16_t count = asShipScriptWait[slot];
    // Neither condition holds at a gap of 1000 or less, so a ship never appears right beside the
    // player, however long it has waited.
    bool far_wait = count > 1000 && nEngageGap > 1000;
    bool seen = count > 200 && nEngageGap >= 1001 && nEngageGap <= 3999 && nEngageFacing > 80;
    // While a ship is dormant its real class is kept in asObjectCounter; copying it back is what
    // wakes it.
    if (far_wait || seen) aeObjectClass[slot] = asObjectCounter[slot];
}

// ---- Upkeep ----

void BurnEngineFuel(int slot) {
    if (!IsShipSlot(slot)) return;
    // The cost is a flat 5 per step at any speed above zero; a halted ship burns nothing.
    if (anShipSpeed[slot] > 0) BurnShipFuel(slot, 5);
}

void RegenerateShields(int slot) {
    if (!IsShipSlot(slot)) return;
    int damage = acPlayerComponentDamage[COMPONENT_POWER_PLANT];
    // Applies to the player only, and combines with the class period below: damage 2 passes every
    // third frame, so a period of 10 then regenerates every 30 frames. A period of 6 is not
    // slowed, as its frames are multiples of 3 already.
    if (slot == 0 && damage > 0 && Frame() % uint16_t(damage + 1) != 0) return;
    const ShipClass* row = ClassRow(slot);
    int16_t period = row ? row->shield_recharge : 0;
    // A class without a period never regenerates (there is nothing to take the modulo by).
    bool regen_step = period > 0 && Frame() % uint16_t(period) == 0;
    for (int side = 0; side < 2; ++side) {
        int16_t& shield = aasShipShield[slot][side];
        int16_t max = aasShipShieldMax[slot][side];
        // Trimming an overfull shield does not wait for a regeneration step, so a lowered maximum
        // takes hold quickly.
        if (shield > max)
            shield = max;
        else if (shield < max && regen_step)
            ++shield;
    }
}

void RechargeGunEnergy(int slot) {
    if (!IsShipSlot(slot)) return;
    int damage = acPlayerComponentDamage[COMPONENT_POWER_PLANT];
    // Power plant damage makes the player's guns miss recharge steps at random; from damage 5 on
    // they never recharge.
    if (slot == 0 && damage > 0 && RandomBetween(0, 4) < damage) return;
    int16_t& energy = asShipWeaponEnergy[slot];
    if (energy >= 100) return;
    int32_t shields = aasShipShield[slot][0] + aasShipShield[slot][1];
    int32_t maxima = aasShipShieldMax[slot][0] + aasShipShieldMax[slot][1];
    // Full shields leave power for 2 points a step, otherwise 1. The cap matters at 99, where
    // adding 2 would give 101.
    energy = int16_t(MinOf(100, energy + (shields < maxima ? 1 : 2)));
}

// ---- Player keys ----

void ThrottlePlayer(int32_t delta) {
    // A nonzero answer means the key is not carried out here, so this must come before any change
    // to the ship.
    if (replay_note_pilot_action(ACTION_THROTTLE, delta)) return;
    if (ComponentFails(COMPONENT_ION_DRIVE)) {
        // A failing drive works against the key: a request of +1 becomes -1, so the ship slows.
        // The fault sound is limited to every third frame.
        delta -= 2;
        if (Frame() % 3 == 0) PlaySoundEffect(SOUND_ENGINE_FAULT, -1, 0);
    }
    ChangeShipSpeed(0, delta * 256);
}

void AfterburnPlayer() {
    if (replay_note_pilot_action(ACTION_AFTERBURNER, 0)) return;
    if (anShipFuel[0] <= 0) return;
    if (ComponentFails(COMPONENT_ION_DRIVE)) {
        PlaySoundEffect(SOUND_ENGINE_FAULT, -1, 0);
        return;
    }
    int16_t ticks = 8;
    if (aeSpecialManeuver[0] == SPECIAL_AFTERBURNER) {
        // While the burner is lit, a held key is accepted only in its last two ticks and then asks
        // for 2 more, against 8 for a fresh start. This stretches the burn without piling up time.
        int16_t left = asShipAfterburnerTimer[0];
        if (left != 1 && left != 2) return;
        ticks = 2;
    }
    EngageAfterburner(0, ticks);
    // The counter went back (a new flight): forget the old frame.
    if (nAfterburnSoundFrame > int32_t(nSpaceFrame) + 6) nAfterburnSoundFrame = 0;
    // A sound played at frame 100 sets the mark to 106, so the next can start at frame 107 at the
    // earliest.
    if (nSpaceFrame > nAfterburnSoundFrame) {
        PlaySoundEffect(SOUND_AFTERBURNER, -1, 0);
        nAfterburnSoundFrame = int16_t(nSpaceFrame + 6);
    }
}

// ---- Engine flares ----

int16_t FlareAngle(int ship, int16_t angle) {
    int32_t a = angle;
    // Bit 16 mirrors left to right and bit 32 top to bottom. An angle of 30 with bit 16 becomes
    // 150; a roll of 250 makes it 400, which wraps to 40.
    if (asObjectSpriteFlip[ship] & 16) a = 180 - a;
    if (asObjectSpriteFlip[ship] & 32) a = -a;
    a += asObjectScreenRoll[ship];
    a %= 360;
    // The remainder keeps the sign of a negative angle, so -30 needs the extra turn to become 330.
    if (a < 0) a += 360;
    return int16_t(a);
}

namespace {

void PlaceEngineFlaresDrawn() {
    for (int ship = 0; ship < SHIP_SLOTS; ++ship) {
        if (aeObjectClass[ship] < CLASS_MISSILE || anShipSpeed[ship] == 0 ||
            aeSpecialManeuver[ship] == SPECIAL_SLIDING || asObjectScreenX[ship] == OFF_SCREEN)
            continue;
        int32_t type = aeObjectType[ship];
        if (type < 0 || type >= SHIP_CLASS_ROWS || apShipClassFlareList[type] == nullptr) continue;
        int16_t frame = asObjectSpriteFrame[ship];
        // The sprite frame indexes the class's lists, so a frame beyond the loaded count draws no
        // flares.
        if (frame < 0 || frame >= asShipClassFlareFrames[type]) continue;
        const int16_t* entry = apShipClassFlareList[type][frame];
        for (; entry != nullptr && entry[0] != FLARE_LIST_END; entry += FLARE_ENTRY_WORDS) {
            int flare = AllocObjectSlot();
            // With no free slot the whole pass ends, and later ships go without flares for this
            // drawn frame.
            if (flare == -1) return;
            InitObjectSlot(flare, TYPE_ENGINE_FLARE, ship);
            // The random cut makes the flare flicker in size; an engine at heat 0 burns 32 smaller
            // still.
            int32_t size = entry[1] - RandomBetween(0, 32);
            if (acShipEngineHeat[ship] == 0) size -= 32;
            asObjectDrawSize[flare] = uint16_t(size);
            // Depth and position are stored relative to the ship here; PositionEngineFlares adds
            // the ship's own values.
            anObjectDistance[flare] = uint16_t(entry[2]);
            asObjectScreenRoll[flare] = FlareAngle(ship, entry[3]);
            asObjectSpriteFlip[flare] = 0;
            asObjectScreenX[flare] = entry[4];
            asObjectScreenY[flare] = entry[5];
            int16_t kind = entry[0];
            // Afterburner frames come in threes from 0, normal ones in pairs from 12: kind 1
            // starts at frame 3 or at frame 14.
            if (acShipEngineHeat[ship] == ENGINE_HEAT_AFTERBURNER)
                asObjectSpriteFrame[flare] = int16_t(kind * 3 + RandomBetween(0, 2));
            else
                asObjectSpriteFrame[flare] = int16_t(kind * 2 + 12 + RandomBetween(0, 1));
        }
    }
}

} // namespace

// ---- Flare tables ----

namespace {

// A class's flare lists in host order: the words of every list, and where each frame's starts.
struct ClassFlares {
    // The pointers in lists aim into words, so words must not grow or shrink once lists is filled.
    std::vector<int16_t> words;
    std::vector<const int16_t*> lists;
};
ClassFlares s_class_flares[SHIP_CLASS_ROWS];

void FlareWhy(char* why, size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
void FlareWhy(char* why, size_t size, const char* format, ...) {
    // Lets callers pass no buffer when they don't want the reason.
    if (!why || size == 0) return;
    va_list args;
    va_start(args, format);
    std::vsnprintf(why, size, format, args);
    va_end(args);
}

bool IsClassRow(int type) {
    return type >= 0 && type < SHIP_CLASS_ROWS;
}

} // namespace

int ReadFlareTable(const uint8_t* entry, size_t size, std::vector<std::vector<FlareEntry>>* frames,
                   char* why, size_t why_size) {
    // Cleared first and filled only on success, so a refused table leaves it empty, not half read.
    if (frames) frames->clear();
    if (!entry || size < 2) {
        FlareWhy(why, why_size, "%zu bytes, too short for a flare table", size);
        return 0;
    }
    const size_t table_bytes = read_le16(entry);
    if (table_bytes < 2 || table_bytes % 2 != 0 || table_bytes > size) {
        FlareWhy(why, why_size, "a table of %zu bytes in an entry of %zu", table_bytes, size);
        return 0;
    }
    // The first offset gives the frame count: 8 bytes of two-byte offsets make 4 frames.
    std::vector<std::vector<FlareEntry>> out(table_bytes / 2);
    for (size_t f = 0; f < out.size(); ++f) {
        size_t at = read_le16(entry + 2 * f);
        // A list may not start inside the offset table, on an odd byte or at the entry's end.
        if (at < table_bytes || at % 2 != 0 || at >= size) {
            FlareWhy(why, why_size, "frame %zu: list offset %zu outside the entry of %zu bytes", f,
                     at, size);
            return 0;
        }
        for (;;) {
            if (at + 2 > size) {
                FlareWhy(why, why_size, "frame %zu: the list runs past the entry unended", f);
                return 0;
            }
            // The end mark is looked for before a full 12-byte flare is demanded, because the mark
            // may be the entry's last two bytes.
            if (read_le16s(entry + at) == FLARE_LIST_END) break;
            if (at + 2 * FLARE_ENTRY_WORDS > size) {
                FlareWhy(why, why_size, "frame %zu: a flare cut off by the entry's end", f);
                return 0;
            }
            const uint8_t* p = entry + at;
            out[f].push_back({read_le16s(p), read_le16s(p + 2), read_le16s(p + 4),
                              read_le16s(p + 6), read_le16s(p + 8), read_le16s(p + 10)});
            at += 2 * FLARE_ENTRY_WORDS;
        }
    }
    if (frames) *frames = std::move(out);
    return 1;
}

int LoadClassFlares(int type, const uint8_t* entry, size_t size, char* why, size_t why_size) {
    if (!IsClassRow(type)) return 0;
    // Clearing comes before reading, so a refused table cannot leave the old flares in place.
    // Classes borrowing the old lists lose them too.
    ClearClassFlares(type);
    if (!entry) return 1;
    std::vector<std::vector<FlareEntry>> frames;
    if (!ReadFlareTable(entry, size, &frames, why, why_size)) return 0;
    ClassFlares& flares = s_class_flares[type];
    std::vector<size_t> starts;
    for (const std::vector<FlareEntry>& list : frames) {
        // Starts are kept as indexes because words may move in memory while it grows. A first
        // frame with one flare takes 6 words and an end mark, so the second starts at 7.
        starts.push_back(flares.words.size());
        for (const FlareEntry& e : list)
            flares.words.insert(flares.words.end(), {e.kind, e.size, e.depth, e.angle, e.x, e.y});
        flares.words.push_back(FLARE_LIST_END);
    }
    // Pointers are taken only now that words has its final size.
    for (size_t start : starts)
        flares.lists.push_back(flares.words.data() + start);
    apShipClassFlareList[type] = flares.lists.data();
    asShipClassFlareFrames[type] = int16_t(flares.lists.size());
    return 1;
}

void ShareClassFlares(int type, int from) {
    if (!IsClassRow(type) || !IsClassRow(from) || type == from) return;
    ClearClassFlares(type);
    // Only the pointer is borrowed; the storage stays with the class that loaded it. If that class
    // has no flares, this one gets none either.
    apShipClassFlareList[type] = apShipClassFlareList[from];
    asShipClassFlareFrames[type] = asShipClassFlareFrames[from];
}

void ClearClassFlares(int type) {
    if (!IsClassRow(type)) return;
    // Classes sharing these lists lose them with their owner.
    const int16_t* const* lists = s_class_flares[type].lists.data();
    if (lists) {
        for (int row = 0; row < SHIP_CLASS_ROWS; ++row)
            if (apShipClassFlareList[row] == lists) {
                apShipClassFlareList[row] = nullptr;
                asShipClassFlareFrames[row] = 0;
            }
    }
    // The storage is freed only after every row pointing at it has been reset, so no row is left
    // with a dangling pointer.
    s_class_flares[type] = ClassFlares{};
    apShipClassFlareList[type] = nullptr;
    asShipClassFlareFrames[type] = 0;
}

// Runs inside drawing: its draws stay off the recorded sequence, whatever the caller does.
void PlaceEngineFlares() {
    BeginUnrecordedRandom();
    // The drawing sits in its own function so that its early return, when slots run out, still
    // reaches the call that ends unrecorded mode.
    PlaceEngineFlaresDrawn();
    EndUnrecordedRandom();
}

// Must run just once on freshly placed flares: it overwrites their offsets with screen positions,
// and a second run would take those positions for offsets.
void PositionEngineFlares() {
    for (int i = FIRST_OTHER_SLOT; i <= LAST_OBJECT_SLOT; ++i) {
        if (aeObjectClass[i] != 7) continue;
        int owner = acObjectOwner[i];
        if (owner < 0 || owner >= OBJECT_SLOTS) continue;
        int32_t type = aeObjectType[i];
        if (type == TYPE_ENGINE_GLOW || type == TYPE_ENGINE_FLARE) {
            int32_t x = asObjectScreenX[i], y = asObjectScreenY[i];
            // Flips are applied before the roll, as the offsets belong to the unrotated sprite.
            if (asObjectSpriteFlip[owner] & 16) x = -x;
            if (asObjectSpriteFlip[owner] & 32) y = -y;
            int16_t roll = asObjectScreenRoll[owner];
            int32_t s = SinDeg(roll), c = CosDeg(roll);
            int32_t scale = asObjectScreenScale[owner];
            // Whole-unit offsets times 8.8 sines give whole units again.
            int32_t rx = FixedMul(x, c) - FixedMul(y, s);
            int32_t ry = FixedMul(x, s) + FixedMul(y, c);
            // With offset (10, 0), a roll of 90 and a scale of 512 (twice the size), the rotated
            // offset is (0, 10) and the flare lands 20 below the ship's centre on the y axis.
            asObjectScreenX[i] = int16_t(asObjectScreenX[owner] + FixedMul(rx, scale));
            asObjectScreenY[i] = int16_t(asObjectScreenY[owner] + FixedMul(ry, scale));
            // The cut to 16 bits makes negative depths work: -5 was stored as 65531, and adding a
            // ship distance of 1000 wraps to 995.
            anObjectDistance[i] = uint16_t(anObjectDistance[i] + anObjectDistance[owner]);
            // The same sum in floating point keeps the fractions that the whole-unit position
            // drops; glows do without it.
            if (type == TYPE_ENGINE_FLARE) {
                double fs = s / 256.0, fc = c / 256.0, fscale = scale / 256.0;
                double fx = (x * fc - y * fs) * fscale + asObjectScreenX[owner];
                double fy = (x * fs + y * fc) * fscale + asObjectScreenY[owner];
                object_set_subpixel_screen_pos(i, float(fx), float(fy));
            }
        }
        // Both factors are 8.8, so the division restores the format: 384 * 128 / 256 = 192.
        // Unsigned arithmetic is needed because two 16-bit values can exceed a signed 32-bit
        // product. Other class 7 objects with a valid owner get this scale as well.
        asObjectScreenScale[i] =
            uint16_t((uint32_t(asObjectDrawSize[i]) * asObjectScreenScale[owner]) / 256);
    }
}

// Every global of this module back to its start value, so that one test cannot leave state
// for the next.
void ResetShipUpkeepState() {
    std::fill(std::begin(apShipClassFlareList), std::end(apShipClassFlareList), nullptr);
    std::fill(std::begin(asShipClassFlareFrames), std::end(asShipClassFlareFrames), int16_t{});
    nAfterburnSoundFrame = {};
}
