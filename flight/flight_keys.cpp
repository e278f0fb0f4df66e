#include "flight/flight_keys.h"

#include "audio/audio_services.h"
#include "coop/coop_services.h"
#include "engine/view_window.h"
#include "engine/viewport.h"
#include "flight/cockpit.h"
#include "flight/flight_loop.h"
#include "flight/objects.h"
#include "flight/pilot_controls.h"
#include "flight/random.h"
#include "flight/ship_class.h"
#include "flight/ship_upkeep.h"
#include "engine/view_window.h"
#include "flight/simulator.h"
#include "flight/views.h"
#include "flight/weapons.h"
#include "platform/event_queue.h"
#include "platform/events.h"
#include "platform/win32.h"
#include "platform/xt_keys.h"

// The rest of the command keys (comms, wingman orders, autopilot, VDU pages, pause, volumes,
// message speed, missile camera, version box) come later; their keys do nothing here yet.

int32_t bMissileCamera = 0;

namespace {

constexpr int TYPE_MINE_ROW = 33;
constexpr int EJECTOR = 7;
constexpr int16_t EJECTOR_DESTROYED = 4;
constexpr int VDU_LEFT = 0;
constexpr int32_t VDU_WEAPONS = 1;

// Sets a view for the window while the space buffer covers the whole screen.
template <class F> void WithBufferSwitch(F&& view_call) {
    if (!nCockpitArtOff) {
        view_call();
        return;
    }
    FreeSpaceBuffer();
    SetViewportClip(&frameViewport, 0, 0, nViewWidth - 1, nViewHeight - 1);
    AllocSpaceBuffer();
    view_call();
    FreeSpaceBuffer();
    SetViewportClip(&frameViewport, 0, 0, 319, 199);
    AllocSpaceBuffer();
}

void ResetPointerAfterSwitch() {
    FlushEvents();
    ClearLastKey();
    bMouseFlight = 0;
    bSkipNextPointerMotion = 1;
}

void SwitchCockpitArt() {
    nCockpitArtOff = !nCockpitArtOff;
    FreeSpaceBuffer();
    if (nCockpitArtOff)
        SetViewportClip(&frameViewport, 0, 0, 319, 199);
    else
        SetViewportClip(&frameViewport, 0, 0, nViewWidth - 1, nViewHeight - 1);
    cViewWindowIndex = VIEW_WINDOW_REBUILD;
    SetCockpitView(0);
    const int x = (frameViewport.right - frameViewport.left) / 2 + 1;
    WarpMouse(x, nCockpitArtOff ? sViewCentreY : (frameViewport.bottom - frameViewport.top) / 2);
}

void SetViewKey(int32_t type, int8_t object) {
    bMouseFlight = 0;
    WithBufferSwitch([&] { SetView(type, object); });
}

void FireMissileKey() {
    if (nSelectedMissile < 0 || nSelectedMissile >= aShipWeapons[0].count ||
        nSelectedMissile >= LOADOUT_MOUNTS)
        return;
    if (aShipWeapons[0].mounts[nSelectedMissile].type == TYPE_MINE_ROW) {
        DropMine(0);
        return;
    }
    if (nPlayerMissileSlot != -1) return;
    nPlayerMissileSlot = FireMissile(0);
    if (bMissileCamera == 1 && nPlayerMissileSlot != -1)
        SetView(VIEW_MISSILE, int8_t(nPlayerMissileSlot));
}

void WeaponKey(bool next_gun) {
    if (GetVduMode(VDU_LEFT) != VDU_WEAPONS) {
        SelectVduMode(VDU_LEFT, VDU_WEAPONS);
        return;
    }
    if (next_gun)
        SelectNextGun();
    else
        SelectNextMissile(-1);
}

// The flight table; 1 when the key has an entry there.
bool FlightKey(int key, bool fresh, bool ctrl) {
    switch (key) {
    case 18: // E: ejection, with Ctrl
        if (!fresh) return true;
        if ((ctrl || (nFlightEventModifiers & GAME_MOD_CTRL)) &&
            acPlayerComponentDamage[EJECTOR] < EJECTOR_DESTROYED) {
            if (RandomBetween(0, acPlayerComponentDamage[EJECTOR]) == 0)
                nArcadeState = ARCADE_EJECTED;
            else
                PlaySoundEffect(31, -1, 0);
        }
        return true;
    case 59: // F1
        if (!IsF1Down()) return true;
        bMouseFlight = 0;
        if (cViewWindowIndex != 0)
            WithBufferSwitch([] { SetView(VIEW_FRONT, 0); });
        else
            SwitchCockpitArt();
        ResetPointerAfterSwitch();
        return true;
    case 60:
        SetViewKey(VIEW_LEFT, 0);
        return false;
    case 61:
        SetViewKey(VIEW_RIGHT, 0);
        return false;
    case 62:
        SetViewKey(VIEW_REAR, 0);
        return false;
    case 63:
        SetViewKey(VIEW_CHASE, 0);
        return false;
    case 64:
        SetViewKey(VIEW_OVERVIEW, 0);
        return false;
    case 65:
        if (acShipTarget[0] != -1) SetViewKey(VIEW_TARGET, 0);
        return false;
    case 67: // F9: the next ship from outside
        if (!fresh) return true;
        bMouseFlight = 0;
        NextViewObject();
        WithBufferSwitch([] { ResetView(VIEW_CHASE, cViewObject); });
        return false;
    default:
        return false;
    }
}

// The common table; -1 when Escape leaves the simulator.
int32_t CommonKey(int key, bool fresh, bool ctrl) {
    switch (key) {
    case 1: // Escape
        cEscapePressed = 0;
        if (bSimulatorMode) return -1;
        return 0;
    case 12:
    case 74:
        if (ctrl)
            ChangeFrameSkip(-1);
        else
            ThrottlePlayer(-1);
        return 0;
    case 13:
    case 78:
        if (ctrl)
            ChangeFrameSkip(1);
        else
            ThrottlePlayer(1);
        return 0;
    case 14:
        anShipSpeed[0] = 0;
        return 0;
    case 15:
    case 55:
        AfterburnPlayer();
        return 0;
    case 17:
        if (fresh) WeaponKey(false);
        return 0;
    case 34:
        if (fresh) WeaponKey(true);
        return 0;
    case 28:
        if (fresh) FireMissileKey();
        return 0;
    case 43:
        ThrottlePlayer(9000);
        return 0;
    case 57:
        FirePlayerGuns();
        return 0;
    default:
        return 0;
    }
}

} // namespace

int32_t HandleFlightKeys() {
    if (coop_is_on() && coop_input_pass() == 0) return coop_lockstep_frame();
    replay_step_input();
    if (coop_input_pass() != 1) ApplyPlayerTurnInput();
    const bool fresh = cFlightKey != cLastFlightKey;
    const bool ctrl = IsCtrlDown() != 0;
    if (coop_input_pass() != 2) HandleCameraKeys();
    const int key = coop_filter_key(cFlightKey, ctrl);
    if (!bSimulatorMode && key >= 2 && key <= 67 && FlightKey(key, fresh, ctrl)) return 0;
    return CommonKey(key, fresh, ctrl);
}

void HandleCameraKeys() {
    if (eViewMode != VIEW_CAPITAL) return;
    const uint8_t key = cFlightKey;
    cFlightKey = 0;
    switch (key) {
    case 28:
        // The viewed ship steps back, never below slot 0.
        if (cViewObject > 0) --cViewObject;
        cFlightKey = 41;
        break;
    case 71:
        nCapitalViewDistance -= 12800;
        break;
    case 79:
        nCapitalViewDistance += 12800;
        break;
    case 72:
        PitchAxes(-7, aShipUpVector[CAMERA_SLOT], aShipForwardVector[CAMERA_SLOT]);
        break;
    case 80:
        PitchAxes(7, aShipUpVector[CAMERA_SLOT], aShipForwardVector[CAMERA_SLOT]);
        break;
    case 75:
        YawAxes(7, aShipRightVector[CAMERA_SLOT], aShipForwardVector[CAMERA_SLOT]);
        break;
    case 77:
        YawAxes(-7, aShipRightVector[CAMERA_SLOT], aShipForwardVector[CAMERA_SLOT]);
        break;
    case 82:
        aShipRightVector[CAMERA_SLOT] = {256, 0, 0};
        aShipUpVector[CAMERA_SLOT] = {0, 0, -256};
        aShipForwardVector[CAMERA_SLOT] = {0, 256, 0};
        break;
    default:
        cFlightKey = key;
        break;
    }
}

void NextViewObject() {
    // At most one lap: slot 0 ends the search even when it holds no ship.
    int slot = cViewObject;
    do {
        slot = (slot >= 9 || slot < 0) ? 0 : slot + 1;
    } while (slot != 0 && aeObjectClass[slot] < CLASS_FIGHTER);
    cViewObject = int8_t(slot);
}

void ChangeFrameSkip(int delta) {
    int frames = sFramesPerDraw + delta;
    if (frames < 1) frames = 1;
    if (frames > 5) frames = 5;
    sFramesPerDraw = int16_t(frames);
    ShowFlightMessage(0, 0, "%d FRAMES SKIPPED.", sFramesPerDraw - 1);
}

// Every global of this module back to its start value, so that one test cannot leave state
// for the next.
void ResetFlightKeysState() { bMissileCamera = 0; }
