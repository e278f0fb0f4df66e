// Another pilot's view. Every PC simulates the mission with the host's fighter in slot 0, and
// the drawing code always draws from slot 0. So each drawing pass is bracketed: the simulation's
// state is saved, the viewed pilot's fighter is swapped into slot 0 (every slot number between
// the two renumbered), the game draws, the swap is undone, and what the drawing changed is put
// back, so the steps that follow are the same on every PC. The drawing's own camera and
// projection carry over from one drawn frame to the next apart from the simulation's.
#include "flight/coop.h"

#include "flight/cockpit.h"
#include "flight/comms.h"
#include "flight/flight_state.h"
#include "flight/mission.h"
#include "flight/nav_computer.h"
#include "flight/objects.h"
#include "flight/pilot_controls.h"
#include "flight/projection.h"
#include "flight/random.h"
#include "flight/views.h"
#include "platform/console.h"
#include "platform/xt_keys.h"

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <utility>

namespace {

constexpr int SNAPSHOT_BLOCK_BYTES = 1024;
constexpr int MAX_ELEMENT_BYTES = 128;
constexpr int MAX_STATE_ROWS = 256;
constexpr int VIEW_SLOTS_FROM = CAMERA_SLOT; // the camera and the two scratch slots after it
constexpr int VIEW_SLOTS = OBJECT_SLOTS - VIEW_SLOTS_FROM;
constexpr int REPAIR_LOG_LIMIT = 3;
constexpr int DRAW_SPACE = 1;

static_assert(sizeof(CoopPilotCockpit::vdu_mode_stack) == sizeof(aaeVduModeStack));
static_assert(sizeof(CoopPilotCockpit::vdu_top) == sizeof(acVduTop));
static_assert(sizeof(CoopPilotCockpit::pilot_input) == sizeof(asPilotInput));
static_assert(sizeof(CoopPilotCockpit::pilot_input_extra) == sizeof(asPilotInputExtra));
static_assert(std::size(CoopPilotCockpit{}.comms_item) == COMMS_MENU_ITEMS);
static_assert(sizeof(CoopPilotCockpit::comms_title_text) == sizeof(szCommsTitle));

// What the drawing changes that belongs to the view, not to the simulation: the projection,
// the draw list, the camera's turn and the camera and scratch slots' places and rates.
struct ViewPiece {
    void* at;
    size_t bytes;
};
template <typename T, size_t N> ViewPiece Whole(T (&array)[N]) {
    return {array, sizeof array};
}
template <typename T, size_t N> ViewPiece ViewSlots(T (&array)[N]) {
    static_assert(N == OBJECT_SLOTS);
    return {&array[VIEW_SLOTS_FROM], sizeof(T) * VIEW_SLOTS};
}
template <typename T> ViewPiece One(T& value) {
    return {&value, sizeof value};
}

const ViewPiece kViewPieces[] = {
    Whole(aObjectViewPosition),
    Whole(anObjectDistance),
    Whole(anObjectLastDistance),
    Whole(asObjectScreenX),
    Whole(asObjectScreenY),
    Whole(asObjectScreenScale),
    Whole(asObjectSpriteFrame),
    Whole(asObjectSpriteFlip),
    Whole(asObjectScreenRoll),
    Whole(asObjectDrawnX),
    Whole(asObjectDrawnY),
    Whole(asShipArtIndex),
    Whole(anDrawOrder),
    ViewSlots(aShipPosition),
    ViewSlots(aShipVelocity),
    ViewSlots(aShipRightVector),
    ViewSlots(aShipUpVector),
    ViewSlots(aShipForwardVector),
    ViewSlots(anObjectYawRotation),
    ViewSlots(anObjectPitchRotation),
    ViewSlots(anObjectRollRotation),
    One(sCameraPitchToTurn),
    One(sCameraYawToTurn),
    One(sCameraRollToTurn),
    One(sCameraMaxPitch),
    One(sCameraMaxYaw),
    One(sCameraMaxRoll),
    One(sMissileGoneSteps),
};

constexpr size_t ViewStateBytes() {
    return sizeof aObjectViewPosition + sizeof anObjectDistance + sizeof anObjectLastDistance +
           sizeof asObjectScreenX + sizeof asObjectScreenY + sizeof asObjectScreenScale +
           sizeof asObjectSpriteFrame + sizeof asObjectSpriteFlip + sizeof asObjectScreenRoll +
           sizeof asObjectDrawnX + sizeof asObjectDrawnY + sizeof asShipArtIndex +
           sizeof anDrawOrder + VIEW_SLOTS * (5 * sizeof(FixedVector) + 3 * sizeof(int16_t)) +
           7 * sizeof(int16_t);
}

struct ViewStateRecord {
    uint8_t bytes[ViewStateBytes()];
};

// The pieces fill the record exactly; one that would not fit is left out rather than written
// past it.
void SaveViewState(ViewStateRecord& record) {
    size_t at = 0;
    for (const ViewPiece& piece : kViewPieces) {
        if (at + piece.bytes > sizeof record.bytes) break;
        std::memcpy(record.bytes + at, piece.at, piece.bytes);
        at += piece.bytes;
    }
}

void PutViewState(const ViewStateRecord& record) {
    size_t at = 0;
    for (const ViewPiece& piece : kViewPieces) {
        if (at + piece.bytes > sizeof record.bytes) break;
        std::memcpy(piece.at, record.bytes + at, piece.bytes);
        at += piece.bytes;
    }
}

// Where each per-slot row's copy lies in the snapshot; worked out once. The rows are copied
// whole (one copy per array is far quicker than one per slot's element), each slot's element
// at its place within its row's copy.
struct SlotLayout {
    int ready = 0; // 1 laid out, -1 the flight's slot state does not fit the snapshot
    int rows = 0;
    int16_t row[MAX_STATE_ROWS] = {};     // the kFlightState row
    uint32_t offset[MAX_STATE_ROWS] = {}; // of the row's copy in the snapshot
    uint16_t bytes[MAX_STATE_ROWS] = {};  // of one slot's element
};
SlotLayout s_layout;

struct Settings {
    int read = 0;
    int view = -2;        // SR1_PRISM_COOP_VIEW; -2 this PC's own pilot
    int camera_mode = -1; // SR1_PRISM_COOP_CAMERA; below 0 nothing forced
    int camera_object = 0;
};
Settings s_settings;

struct DrawState {
    int depth = 0;
    int kind = 0;
    int swapped = 0; // the slot swapped into slot 0; 0 none
    int pilot = -1;  // whose cockpit record is in place
    int32_t objective = 0;
    int8_t component_damage[sizeof acPlayerComponentDamage] = {};
    int repairs_logged = 0;
    int own_view_valid = 0;
    CoopPilotCockpit cockpit[COOP_MAX_PILOTS] = {};
    int cockpit_valid[COOP_MAX_PILOTS] = {};
};
DrawState s_draw;

// The fixed buffers: taken once per drawn pass, so nothing is allocated.
uint8_t s_snapshot[OBJECT_SLOTS * SNAPSHOT_BLOCK_BYTES];
int32_t s_saved_class[OBJECT_SLOTS];
int32_t s_saved_type[OBJECT_SLOTS];
int8_t s_saved_target[sizeof acShipTarget];
ViewStateRecord s_sim_view;
ViewStateRecord s_own_view;

void LayOutSlots() {
    if (s_layout.ready) return;
    int at = 0, slot_bytes = 0;
    for (int i = 0; i < kFlightStateArrays; ++i) {
        const FlightStateArray& a = kFlightState[i];
        if (!a.slots) continue;
        const int bytes = a.value_bytes * (a.count / a.slots);
        // A block of 1024 bytes a slot: what the swap of one slot may hold.
        slot_bytes += bytes;
        if (s_layout.rows == MAX_STATE_ROWS || bytes > MAX_ELEMENT_BYTES ||
            slot_bytes > SNAPSHOT_BLOCK_BYTES) {
            LogPrintf("co-op: the flight's state of a slot (%s) outgrows the view swap's snapshot; "
                      "other pilots' views are drawn from the host's\n",
                      a.name);
            s_layout.ready = -1;
            s_layout.rows = 0;
            return;
        }
        s_layout.row[s_layout.rows] = int16_t(i);
        s_layout.offset[s_layout.rows] = uint32_t(at);
        s_layout.bytes[s_layout.rows] = uint16_t(bytes);
        ++s_layout.rows;
        at += bytes * a.slots;
    }
    s_layout.ready = 1;
}

uint8_t* Element(const FlightStateArray& a, int bytes, int slot) {
    return static_cast<uint8_t*>(a.values) + size_t(bytes) * size_t(slot);
}

void TakeSnapshot() {
    for (int r = 0; r < s_layout.rows; ++r) {
        const FlightStateArray& a = kFlightState[s_layout.row[r]];
        std::memcpy(&s_snapshot[s_layout.offset[r]], a.values, size_t(s_layout.bytes[r]) * a.slots);
    }
}

// 0 becomes b and b becomes 0, in each value as its width and sign read it.
template <typename T> void RenumberValues(void* values, int count, int b) {
    T* v = static_cast<T*>(values);
    for (int i = 0; i < count; ++i) {
        if (v[i] == T(0))
            v[i] = T(b);
        else if (v[i] == T(b))
            v[i] = T(0);
    }
}

void Renumber(void* values, int value_bytes, int count, int b) {
    switch (value_bytes) {
    case 1:
        RenumberValues<uint8_t>(values, count, b);
        break;
    case 2:
        RenumberValues<uint16_t>(values, count, b);
        break;
    case 4:
        RenumberValues<uint32_t>(values, count, b);
        break;
    }
}

// Read once; a text that is not a number counts as unset.
void ReadSettings() {
    if (s_settings.read) return;
    s_settings.read = 1;
    if (const char* view = std::getenv("SR1_PRISM_COOP_VIEW")) {
        char* end = nullptr;
        const long v = std::strtol(view, &end, 10);
        // Any number but -2 names a pilot; one that is none draws without a swap.
        if (end != view) s_settings.view = v == -2 ? -2 : (v < 0 || v > 3) ? -1 : int(v);
    }
    if (const char* camera = std::getenv("SR1_PRISM_COOP_CAMERA")) {
        char* end = nullptr;
        const long mode = std::strtol(camera, &end, 10);
        long object = 0;
        bool good = end != camera;
        if (good && *end == ',') {
            const char* from = end + 1;
            object = std::strtol(from, &end, 10);
            good = end != from;
        }
        good = good && *end == '\0';
        // A view type the views know and a slot or none: anything else would leave the camera
        // code on a view it has no case for.
        if (good && mode >= 0 && mode < VIEW_TYPES && object >= -1 && object < OBJECT_SLOTS) {
            s_settings.camera_mode = int(mode);
            s_settings.camera_object = int(object);
        } else if (!(good && mode < 0)) {
            LogPrintf("co-op: SR1_PRISM_COOP_CAMERA \"%s\" is not a view type and a slot; no "
                      "view is forced\n",
                      camera);
        }
    }
}

bool Trace() {
    return std::getenv("SR1_PRISM_FLIGHT_TRACE") != nullptr;
}

void GatherCockpit(CoopPilotCockpit& out) {
    std::memcpy(out.vdu_mode_stack, aaeVduModeStack, sizeof aaeVduModeStack);
    std::memcpy(out.vdu_top, acVduTop, sizeof acVduTop);
    out.target_locked = bTargetLocked;
    out.lock_timer = nLockTimer;
    out.current_nav_point = cCurrentNavPoint;
    out.nav_order_pos = cNavOrderPos;
    std::memcpy(out.pilot_input, asPilotInput, sizeof asPilotInput);
    std::memcpy(out.pilot_input_extra, asPilotInputExtra, sizeof asPilotInputExtra);
    for (int i = 0; i < COMMS_MENU_ITEMS; ++i)
        out.comms_item[i] = {aCommsMenuItem[i].text, aCommsMenuItem[i].value};
    out.comms_items = nCommsMenuItems;
    out.comms_drawn = bCommsMenuDrawn;
    out.comms_stage = cCommsMenuStage;
    out.comms_recipient = cCommsRecipient;
    std::memcpy(out.comms_title_text, szCommsTitle, sizeof szCommsTitle);
    // The title in the record's own copy when it is the "To:" title's buffer.
    out.comms_title_in_buffer = pCommsMenuTitle == szCommsTitle ? 1 : 0;
    out.comms_title = out.comms_title_in_buffer ? nullptr : pCommsMenuTitle;
}

void PutCockpit(const CoopPilotCockpit& in) {
    std::memcpy(aaeVduModeStack, in.vdu_mode_stack, sizeof aaeVduModeStack);
    std::memcpy(acVduTop, in.vdu_top, sizeof acVduTop);
    bTargetLocked = in.target_locked;
    nLockTimer = in.lock_timer;
    cCurrentNavPoint = in.current_nav_point;
    cNavOrderPos = in.nav_order_pos;
    std::memcpy(asPilotInput, in.pilot_input, sizeof asPilotInput);
    std::memcpy(asPilotInputExtra, in.pilot_input_extra, sizeof asPilotInputExtra);
    for (int i = 0; i < COMMS_MENU_ITEMS; ++i)
        aCommsMenuItem[i] = {in.comms_item[i].text, in.comms_item[i].value};
    nCommsMenuItems = in.comms_items;
    bCommsMenuDrawn = in.comms_drawn;
    cCommsMenuStage = in.comms_stage;
    cCommsRecipient = in.comms_recipient;
    std::memcpy(szCommsTitle, in.comms_title_text, sizeof szCommsTitle);
    pCommsMenuTitle = in.comms_title_in_buffer ? szCommsTitle : in.comms_title;
}

// The next point of the flying order after the record's, as the nav computer's key walks it,
// without what selecting it in the flight does (the player's objective): that is the host's.
void NextNavPointOf(CoopPilotCockpit& record) {
    int order = record.nav_order_pos;
    for (int tries = 0; tries < NAV_POINT_ENTRIES; ++tries) {
        // Past the order's end the walk goes round to its start.
        if (++order >= NAV_POINT_ENTRIES || order > cNavPointCount ||
            acNavOrder[order] == NAV_ORDER_END)
            order = 0;
        const int index = acNavOrder[order];
        if (index < cNavPointCount && index < NAV_POINT_ENTRIES && !IsNavPointSkipped(index)) {
            record.nav_order_pos = int8_t(order);
            record.current_nav_point = int8_t(index);
            return;
        }
    }
}

void RepairObjects() {
    for (int slot = FIRST_OTHER_SLOT; slot <= LAST_OBJECT_SLOT; ++slot) {
        const int32_t was = s_saved_class[slot];
        const int32_t now = aeObjectClass[slot];
        if (was == CLASS_BACKDROP && now == CLASS_BACKDROP) {
            coop_restore_slot(slot);
        } else if (was == CLASS_FREE && now != CLASS_FREE) {
            // Clear what names the new object, then the slot as the simulation left it.
            RemoveObject(slot);
            coop_restore_slot(slot);
        } else if (was == CLASS_FREE || (was == now && aeObjectType[slot] == s_saved_type[slot])) {
            // untouched
        } else {
            if (s_draw.repairs_logged < REPAIR_LOG_LIMIT) {
                ++s_draw.repairs_logged;
                LogPrintf("co-op: drawing took object %d (class %d, now %d): the sim's put back\n",
                          slot, int(was), int(now));
            }
            coop_restore_slot(slot);
        }
    }
}

} // namespace

void coop_exchange_cockpit(CoopPilotCockpit* record) {
    if (!record) return;
    CoopPilotCockpit live;
    GatherCockpit(live);
    PutCockpit(*record);
    *record = live;
}

int coop_view_pilot() {
    ReadSettings();
    return s_settings.view == -2 ? coop_local_pilot() : s_settings.view;
}

void coop_swap_slot(int b) {
    if (b <= 0 || b >= OBJECT_SLOTS) return;
    LayOutSlots();
    if (s_layout.ready != 1) return;
    uint8_t held[MAX_ELEMENT_BYTES];
    for (int r = 0; r < s_layout.rows; ++r) {
        const FlightStateArray& a = kFlightState[s_layout.row[r]];
        if (a.slots <= b) continue;
        const int bytes = s_layout.bytes[r];
        uint8_t* at0 = Element(a, bytes, 0);
        uint8_t* atb = Element(a, bytes, b);
        std::memcpy(held, at0, bytes);
        std::memcpy(at0, atb, bytes);
        std::memcpy(atb, held, bytes);
    }
    // Every slot number the flight holds, in the per-slot arrays and outside them.
    for (int i = 0; i < kFlightStateArrays; ++i) {
        const FlightStateArray& a = kFlightState[i];
        if (a.holds_slots == SLOTS_RENUMBERED) Renumber(a.values, a.value_bytes, a.count, b);
    }
}

void coop_restore_slot(int slot) {
    if (slot < 0 || slot >= OBJECT_SLOTS || s_layout.ready != 1) return;
    for (int r = 0; r < s_layout.rows; ++r) {
        const FlightStateArray& a = kFlightState[s_layout.row[r]];
        if (a.slots <= slot) continue;
        const int bytes = s_layout.bytes[r];
        std::memcpy(Element(a, bytes, slot), &s_snapshot[s_layout.offset[r] + size_t(bytes) * slot],
                    bytes);
    }
}

void coop_draw_begin(int kind) {
    if (!coop_is_on()) return;
    if (s_draw.depth++ > 0) return;
    BeginUnrecordedRandom();
    ReadSettings();
    LayOutSlots();

    std::memcpy(s_saved_class, aeObjectClass, sizeof aeObjectClass);
    std::memcpy(s_saved_target, acShipTarget, sizeof acShipTarget);
    std::memcpy(s_saved_type, aeObjectType, sizeof aeObjectType);
    TakeSnapshot();
    SaveViewState(s_sim_view);
    s_draw.kind = kind;

    const int pilot = coop_view_pilot();
    if (pilot >= 1 && pilot < coop_pilot_count() && s_layout.ready == 1) {
        const int b = coop_pilot_ship(pilot);
        if (b > 0) {
            coop_swap_slot(b);
            s_draw.swapped = b;
            s_draw.pilot = pilot;
            s_draw.objective = aeShipObjective[0];
            std::memcpy(s_draw.component_damage, acPlayerComponentDamage,
                        sizeof acPlayerComponentDamage);
            std::memset(acPlayerComponentDamage, 0, sizeof acPlayerComponentDamage);
            coop_exchange_cockpit(coop_pilot_cockpit(pilot)); // the viewed pilot's cockpit in place
            // The stick shows the viewed pilot's own hand on it.
            const PilotCommand& command = coop_pilot_command(pilot);
            std::memcpy(asPilotInputExtra, asPilotInput, sizeof asPilotInput);
            asPilotInput[0] = command.pitch;
            asPilotInput[1] = command.yaw;
            asPilotInput[2] = command.roll;
        }
    }
    // The camera goes on from where the last drawing left it.
    if (s_draw.own_view_valid) PutViewState(s_own_view);
    if (kind == DRAW_SPACE) {
        if (s_settings.camera_mode >= 0) {
            eViewMode = s_settings.camera_mode;
            cViewObject = int8_t(s_settings.camera_object);
        }
        UpdateCamera();
        // The projection the drawing reads, from this camera.
        ProjectSpaceObjects();
        SortObjectsByDepth();
    }
}

void coop_draw_end() {
    if (s_draw.depth == 0) return;
    if (--s_draw.depth > 0) return;
    SaveViewState(s_own_view);
    s_draw.own_view_valid = 1;

    if (const int b = s_draw.swapped) {
        if (aeShipObjective[0] != s_draw.objective && Trace())
            LogPrintf("co-op: drawing (%s) changed the objective %d -> %d at frame %d\n",
                      s_draw.kind == DRAW_SPACE ? "space" : "cockpit", int(s_draw.objective),
                      int(aeShipObjective[0]), int(nSpaceFrame));
        coop_exchange_cockpit(coop_pilot_cockpit(s_draw.pilot));
        std::memcpy(acPlayerComponentDamage, s_draw.component_damage,
                    sizeof acPlayerComponentDamage);
        coop_swap_slot(b);
        s_draw.swapped = 0;
        s_draw.pilot = -1;
    }
    if (s_layout.ready == 1) RepairObjects();
    std::memcpy(acShipTarget, s_saved_target, sizeof acShipTarget);
    PutViewState(s_sim_view);
    EndUnrecordedRandom();
}

int coop_own_cockpit_key(int key, int fresh) {
    if (coop_input_pass() != 1 || (key & 0x80)) return 0;
    const int pilot = coop_local_pilot();
    if (pilot < 1 || pilot >= coop_pilot_count() || coop_pilot_ship(pilot) <= 0) return 0;
    int vdu = VDU_LEFT;
    int32_t mode = 0;
    switch (key) {
    case XT_W:
    case XT_G:
        mode = VDU_MODE_WEAPONS;
        break;
    case XT_D:
        mode = VDU_MODE_DAMAGE;
        break;
    case XT_T: // also the next target, which the pilot's command carries
        vdu = VDU_RIGHT, mode = VDU_MODE_TARGET;
        break;
    case XT_N:
        vdu = VDU_RIGHT, mode = VDU_MODE_NAV_COMPUTER;
        break;
    default:
        return 0;
    }
    if (!fresh) return 1;
    CoopPilotCockpit* record = coop_pilot_cockpit(pilot);
    const int top = record->vdu_top[vdu] >= 0 && record->vdu_top[vdu] < VDU_STACK_ENTRIES
                        ? record->vdu_top[vdu]
                        : 0;
    if (record->vdu_mode_stack[vdu][top] != mode) {
        // The page alone, as the flight's page key leaves its VDU.
        record->vdu_top[vdu] = 0;
        record->vdu_mode_stack[vdu][0] = mode;
        InvalidateVdu(vdu);
        PlayVduKeySound();
    } else if (mode == VDU_MODE_NAV_COMPUTER) {
        NextNavPointOf(*record);
        InvalidateVdu(vdu);
        PlayVduKeySound();
    }
    return 1;
}

CoopPilotCockpit* coop_pilot_cockpit(int pilot) {
    if (pilot < 1 || pilot >= COOP_MAX_PILOTS) return nullptr;
    if (!s_draw.cockpit_valid[pilot]) {
        GatherCockpit(s_draw.cockpit[pilot]);
        s_draw.cockpit_valid[pilot] = 1;
    }
    return &s_draw.cockpit[pilot];
}

void coop_reset_view_state() {
    // The repair messages count over the whole run.
    const int repairs_logged = s_draw.repairs_logged;
    s_draw = DrawState{};
    s_draw.repairs_logged = repairs_logged;
}

void ResetCoopViewState() {
    s_draw = DrawState{};
    s_settings = Settings{};
}
