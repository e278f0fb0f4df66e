/*
 * Builds one table that describes the flight's global state, so that other code can walk it
 * without knowing each type. Each row gives a global's name, address, value size, total number of
 * values, slot count, slot-number marker and signedness. The macros pick the marker and the slot
 * count, and Listed works out the rest from the type through ValuesOf. Rows point at the live
 * globals and copy nothing, so a reader sees the values as they are at that moment.
 */
#include "flight/flight_state.h"

#include "flight/ai_maneuver.h"
#include "flight/ai_ship_state.h"
#include "flight/campaign_record.h"
#include "flight/cockpit.h"
#include "flight/comms.h"
#include "flight/flight_audio.h"
#include "flight/flight_loop.h"
#include "flight/objects.h"
#include "flight/pilot_controls.h"
#include "flight/projection.h"
#include "flight/ship_class.h"
#include "flight/space_scene.h"
#include "flight/target_display.h"
#include "flight/views.h"
#include "flight/weapons.h"

#include <iterator>
#include <type_traits>

namespace {

// The values an element is made of: a vector's three coordinates, an inner array's entries.
template <typename T> struct ValuesOf {
    using type = T;
    // A type with no specialisation counts as one value of its full size, and so does a struct.
    static constexpr int count = 1;
};
// Lets a vector be handled as three separate 32-bit numbers instead of one opaque block.
template <> struct ValuesOf<FixedVector> {
    using type = int32_t;
    static constexpr int count = 3;
};
// Recurses through the dimensions until it reaches a type that is not an array: int16_t[2][4]
// gives 2 * 4 = 8 values of int16_t, and FixedVector[2] gives 2 * 3 = 6 of int32_t.
template <typename T, size_t N> struct ValuesOf<T[N]> {
    using type = typename ValuesOf<T>::type;
    static constexpr int count = int(N) * ValuesOf<T>::count;
};

// The count covers the whole array, not one slot: a FixedVector array of 10 slots is listed with
// value size 4, count 30 and slots 10, so one slot has 30 / 10 = 3 values. Size and count must fit
// in 16 bits and slots in 8, as the casts would cut off anything larger.
template <typename A>
constexpr FlightStateArray Listed(const char* name, A& array, int slots, uint8_t holds_slots) {
    using Value = typename ValuesOf<std::remove_cv_t<A>>::type;
    // Stops the build if the values do not fill the object exactly, for example if FixedVector
    // gained a field or padding while its specialisation still said three int32_t.
    static_assert(sizeof(A) == sizeof(Value) * ValuesOf<std::remove_cv_t<A>>::count);
    // The signed mark comes from std::is_signed_v, which is false for pointers and for enum types,
    // even an enum with a signed underlying type.
    return {name,
            const_cast<void*>(static_cast<const void*>(&array)),
            uint16_t(sizeof(Value)),
            uint16_t(ValuesOf<std::remove_cv_t<A>>::count),
            uint8_t(slots),
            holds_slots,
            uint8_t(std::is_signed_v<Value> ? 1 : 0)};
}

} // namespace

// The slot count is the array's first dimension, and the row's name is the identifier's own
// spelling, so renaming a global renames its row.
#define PER_SLOT(array) Listed(#array, array, int(std::extent_v<decltype(array)>), 0)
// For arrays indexed by slot whose values are slot numbers too: if slots are renumbered, both the
// position and the content are affected.
#define SLOT_NUMBERS(array) Listed(#array, array, int(std::extent_v<decltype(array)>), 1)
// Zero slots means not indexed by slot. The value may still be an array, as its count comes from
// the type.
#define SCALAR(value) Listed(#value, value, 0, 0)
#define SLOT_REFERENCE(value) Listed(#value, value, 0, SLOTS_RENUMBERED)
#define VIEWER_SLOT_REFERENCE(value) Listed(#value, value, 0, SLOTS_OF_THE_VIEWER)

// A global is covered only once it has a row here, and the macro chosen matters: a slot number
// listed with PER_SLOT or SCALAR would be marked as a plain value.
const FlightStateArray kFlightState[] = {
    PER_SLOT(asShipManeuverTimer),
    PER_SLOT(aShipPosition),
    PER_SLOT(aShipVelocity),
    PER_SLOT(aShipRightVector),
    PER_SLOT(aShipUpVector),
    PER_SLOT(aShipForwardVector),
    PER_SLOT(anShipSpeed),
    PER_SLOT(anObjectPitchRotation),
    PER_SLOT(anObjectYawRotation),
    PER_SLOT(anObjectRollRotation),
    PER_SLOT(aObjectViewPosition),
    PER_SLOT(anObjectDistance),
    PER_SLOT(anObjectLastDistance),
    PER_SLOT(aeObjectType),
    PER_SLOT(aeObjectClass),
    PER_SLOT(asObjectCounter),
    PER_SLOT(asObjectSpriteFlip),
    PER_SLOT(asObjectMass),
    PER_SLOT(asObjectInertia),
    PER_SLOT(asObjectScreenScale),
    PER_SLOT(asObjectScreenRoll),
    PER_SLOT(asObjectDrawnX),
    PER_SLOT(asObjectDrawnY),
    PER_SLOT(asObjectScreenX),
    PER_SLOT(asObjectScreenY),
    PER_SLOT(asObjectSpriteFrame),
    PER_SLOT(apObjectArt),
    PER_SLOT(asObjectDrawSize),
    PER_SLOT(asObjectDamage),
    PER_SLOT(asObjectFrameTimer),
    PER_SLOT(asObjectAnimStep),
    PER_SLOT(asObjectRadius),
    SLOT_NUMBERS(acObjectLastContact),
    SLOT_NUMBERS(acObjectOwner),
    PER_SLOT(anShipAiFlags),
    PER_SLOT(anShipFuel),
    PER_SLOT(asShipYawToTurn),
    PER_SLOT(asShipPitchToTurn),
    PER_SLOT(asShipRollToTurn),
    PER_SLOT(aeSpecialManeuver),
    PER_SLOT(aeShipGoal),
    PER_SLOT(asShipMaxSpeed),
    PER_SLOT(acShipHullHits),
    PER_SLOT(asShipAfterburnerTimer),
    PER_SLOT(asShipMissionShip),
    PER_SLOT(acShipSystemOut),
    SLOT_NUMBERS(acShipLastAttacker),
    PER_SLOT(asShipScriptWait),
    PER_SLOT(aShipWeapons),
    PER_SLOT(acShipPilot),
    SLOT_NUMBERS(acShipTarget),
    PER_SLOT(acShipThinkCountdown),
    PER_SLOT(acShipThinkPeriod),
    SLOT_NUMBERS(acShipAvoidSlot),
    PER_SLOT(anShipAiLevel),
    PER_SLOT(acPilotHitPoints),
    PER_SLOT(aeShipObjective),
    PER_SLOT(acShipRadioState),
    PER_SLOT(asShipAvoidTimer),
    SLOT_NUMBERS(asShipLeader),
    PER_SLOT(aasShipArmor),
    PER_SLOT(asShipWeaponEnergy),
    PER_SLOT(asShipGoalShip),
    PER_SLOT(asShipScriptCommand),
    PER_SLOT(acShipManeuverStep),
    PER_SLOT(aShipDestination),
    PER_SLOT(aeShipTactic),
    PER_SLOT(aasShipShield),
    PER_SLOT(aasShipShieldMax),
    PER_SLOT(acShipEngineHeat),
    PER_SLOT(acShipFear),
    PER_SLOT(aeShipSide),
    PER_SLOT(acShipHitAlert),
    PER_SLOT(acShipAimMode),
    PER_SLOT(acShipNavOrder),
    PER_SLOT(acShipDecisionCount),
    PER_SLOT(aeShipManeuver),
    PER_SLOT(apShipScript),
    PER_SLOT(aShipFormationPoint),
    PER_SLOT(asShipArtIndex),
    PER_SLOT(acShipSystemDamage),
    PER_SLOT(acShipEngineDamage),
    PER_SLOT(acShipNavPoint),
    SLOT_NUMBERS(asShipThreat),
    PER_SLOT(asShipThreatTime),
    PER_SLOT(asShipFormationOffset),
    PER_SLOT(anShipSituation),
    PER_SLOT(apShipViewArt),
    PER_SLOT(acObjectArmDelay),
    // Not per slot: the sums' counters and the player's components, and what the recording's
    // header and traces name.
    SCALAR(nSpaceFrame),
    SCALAR(nArcadeState),
    SCALAR(acPlayerComponentDamage),
    SCALAR(cSeriesNumber),
    SCALAR(cMissionNumber),
    SCALAR(ePlayerShipType),
    SCALAR(eViewMode),
    SCALAR(cCockpitType),
    SCALAR(nCockpitArtOff),
    SCALAR(cFlightKey),
    SLOT_REFERENCE(nWingmanSlot),
    // The slot numbers held outside the per-slot arrays.
    SLOT_REFERENCE(nThreatSlot),
    SLOT_REFERENCE(nCarrierSlot),
    SLOT_REFERENCE(nPlayerMissileSlot),
    SLOT_REFERENCE(nNavMarkerSlot),
    SLOT_REFERENCE(nLastShipSlot),
    SLOT_REFERENCE(nFoundMissionShipSlot),
    SLOT_REFERENCE(nFlyBySlot),
    SLOT_REFERENCE(cRadarTarget),
    SLOT_REFERENCE(cShownTarget),
    SLOT_REFERENCE(nCommSender),
    SLOT_REFERENCE(cCommsRecipient),
    SLOT_REFERENCE(acFieldObjectSlot),
    SLOT_REFERENCE(asBackdropSlot),
    SLOT_REFERENCE(acShipList),
    SLOT_REFERENCE(acCandidateSlot),
    // Where this PC looks from, and the draw list: the viewer's numbering, in which slot 0 is the
    // ship whose view is drawn.
    VIEWER_SLOT_REFERENCE(cViewObject),
    VIEWER_SLOT_REFERENCE(anDrawOrder),
};

// Taken from the table itself, so adding or removing a row needs no change here.
const int kFlightStateArrays = int(std::size(kFlightState));
