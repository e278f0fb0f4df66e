#include "flight/flight_keys.h"

#include "audio/audio_services.h"
#include "engine/colors.h"
#include "engine/popup.h"
#include "coop/coop_services.h"
#include "engine/view_window.h"
#include "engine/viewport.h"
#include "flight/ai_ship_state.h"
#include "flight/autopilot.h"
#include "flight/cockpit.h"
#include "flight/comms.h"
#include "flight/flight_loop.h"
#include "flight/objects.h"
#include "flight/pilot_controls.h"
#include "flight/random.h"
#include "flight/ship_class.h"
#include "flight/ship_upkeep.h"
#include "flight/simulator.h"
#include "flight/views.h"
#include "flight/weapons.h"
#include "platform/console.h"
#include "platform/event_queue.h"
#include "platform/events.h"
#include "platform/joystick_calibration.h"
#include "platform/win32.h"
#include "platform/xt_keys.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

const char* const pszVersion = "1.03F-95";

int8_t cMessageSpeed = 2;
int32_t bMissileCamera = 0;
uint8_t bCommVideoOff = 0;
char szFlightMessage[FLIGHT_MESSAGE_BYTES] = {};

namespace {

constexpr int TYPE_MINE_ROW = 33;
constexpr int16_t EJECTOR_DESTROYED = 4;
constexpr int VDU_LEFT = 0;
constexpr int VDU_RIGHT = 1;
constexpr int32_t VDU_WEAPONS = 1;
constexpr int32_t VDU_DAMAGE = 2;
constexpr int32_t VDU_TARGET = 3;
constexpr int32_t VDU_COMMS_MENU = 4;
constexpr int32_t VDU_NAV = 5;
constexpr int OBJECTIVE_ON_WING = 8;
constexpr int ORDER_BREAK_AND_ATTACK = 7;
constexpr int ORDER_FORM_ON_WING = 9;
constexpr int16_t BREAK_HOSTILE_RANGE = 14000;
constexpr int SOUND_LOCK_TOGGLE = 25;
constexpr int SOUND_EJECT_FAILED = 31;
constexpr int32_t VOLUME_FULL = 20;
constexpr int TOGGLE_MESSAGE_FRAMES = 20;
constexpr int32_t THROTTLE_TO_MAXIMUM = 9000;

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

void ToggleSfxVolume() {
    nSFXVolume = nSFXVolume == 0 ? VOLUME_FULL : 0;
    SetSfxVolume(anVolumeLevel[nSFXVolume / 2]);
    ShowFlightMessage(0, 0, "SFX VOLUME: %d.", int(nSFXVolume / 2));
}

void ToggleMusicVolume() {
    nMusicVolume = nMusicVolume == 0 ? VOLUME_FULL : 0;
    SetMusicVolume(uint16_t(anVolumeLevel[nMusicVolume / 2] & 0xFFFF));
    ShowFlightMessage(0, 0, "MUSIC VOLUME: %d.", int(nMusicVolume / 2));
}

void EngageAutopilotKey() {
    bMouseFlight = 0;
    if (GetVduMode(VDU_RIGHT) != VDU_NAV) SelectVduMode(VDU_RIGHT, VDU_NAV);
    if (nCockpitArtOff) {
        // The scenes of the jump are drawn in the cockpit's window.
        WithBufferSwitch([] {
            nCockpitArtOff = -2;
            EngageAutopilot();
        });
        nCockpitArtOff = 1;
    } else {
        EngageAutopilot();
    }
    ResetPointerAfterSwitch();
}

// The wingman, or -1 when there is none.
int Wingman() {
    return (nWingmanSlot >= 0 && nWingmanSlot < SHIP_SLOTS) ? nWingmanSlot : -1;
}

// The flight table; true when the key has an entry there and goes no further.
bool FlightKey(int key, bool fresh, bool ctrl) {
    if (key >= 2 && key <= 10) {
        const int item = key - 1;
        if (fresh && GetVduMode(VDU_RIGHT) == VDU_COMMS_MENU && eViewMode == VIEW_FRONT &&
            item <= nCommsMenuItems)
            PickCommsMenuItem(item - 1);
        return false;
    }
    switch (key) {
    case 18: // E: ejection, with Ctrl
        if (!fresh) return true;
        if ((ctrl || (nFlightEventModifiers & GAME_MOD_CTRL)) &&
            acPlayerComponentDamage[COMPONENT_EJECTOR] < EJECTOR_DESTROYED) {
            if (RandomBetween(0, acPlayerComponentDamage[COMPONENT_EJECTOR]) == 0)
                nArcadeState = ARCADE_EJECTED;
            else
                PlaySoundEffect(SOUND_EJECT_FAILED, -1, 0);
        }
        return true;
    case 30: // A: autopilot
        if (fresh) EngageAutopilotKey();
        return true;
    case 31: // S: the flight's sound effects switched, with Ctrl
        if (fresh && ctrl) {
            if (bSoundEffectsOn == 1)
                SoundEffectsOff();
            else
                SoundEffectsOn();
            ToggleSfxVolume();
        }
        return true;
    case 35: { // H: the wingman forms on the player's wing
        const int wingman = Wingman();
        if (fresh && wingman != -1 && aeShipObjective[wingman] != OBJECTIVE_ON_WING)
            SendCommsMessage(0, wingman, ORDER_FORM_ON_WING);
        return true;
    }
    case 46: // C: comms
        if (!fresh) return true;
        if (IsMessageShowing())
            EndCockpitMessage();
        else if (GetVduMode(VDU_RIGHT) == VDU_COMMS_MENU)
            CloseCommsMenu();
        else
            SelectVduMode(VDU_RIGHT, VDU_COMMS_MENU);
        return true;
    case 47: // V: comm videos switched; with Ctrl the version box
        if (!fresh) return true;
        if (ctrl) {
            ShowVersionBox();
            return true;
        }
        bCommVideoOff = !bCommVideoOff;
        if (bCommVideoOff)
            ShowCockpitMessage("VIDEO IMAGES SUPRESSED", acColorIndex[3], TOGGLE_MESSAGE_FRAMES);
        else
            ShowCockpitMessage("VIDEO IMAGES ENABLED", acColorIndex[5], TOGGLE_MESSAGE_FRAMES);
        return true;
    case 48: { // B: the wingman breaks and attacks
        const int wingman = Wingman();
        if (fresh && wingman != -1 && aeShipObjective[wingman] == OBJECTIVE_ON_WING &&
            FindHostileWithin(0, BREAK_HOSTILE_RANGE))
            SendCommsMessage(0, wingman, ORDER_BREAK_AND_ATTACK);
        return true;
    }
    case 49: // N: the nav computer; held, the pointer steering recentres
        if (fresh) SelectVduMode(VDU_RIGHT, VDU_NAV);
        RecentreMouseSteering();
        return true;
    case 50: // M: message speed; with Ctrl the music volume
        if (!fresh) return true;
        if (ctrl)
            ToggleMusicVolume();
        else
            CycleMessageSpeed();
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
    case 66: // F8: the missile camera switched
        if (!fresh) return true;
        bMouseFlight = 0;
        bMissileCamera = 1 - bMissileCamera;
        if (bMissileCamera == 1)
            ShowCockpitMessage("MISSILE CAMERA ON", acColorIndex[3], TOGGLE_MESSAGE_FRAMES);
        else
            ShowCockpitMessage("MISSILE CAMERA OFF", acColorIndex[5], TOGGLE_MESSAGE_FRAMES);
        return true;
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
        if (GetVduMode(VDU_RIGHT) == VDU_COMMS_MENU) {
            CloseCommsMenu();
        } else {
            PauseFlight(1);
            StartTimer(1);
        }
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
    case 17: // W
    case 34: // G: the page's own action picks the missile or gun
        if (fresh) SelectVduMode(VDU_LEFT, VDU_WEAPONS);
        return 0;
    case 20:
        if (fresh) SelectVduMode(VDU_RIGHT, VDU_TARGET);
        return 0;
    case 25:
        PauseFlight(ctrl ? 0 : 1);
        StartTimer(1);
        return 0;
    case 28:
        if (fresh) FireMissileKey();
        return 0;
    case 31:
        if (fresh && ctrl) ToggleSfxVolume();
        return 0;
    case 32:
        if (fresh) SelectVduMode(VDU_LEFT, VDU_DAMAGE);
        return 0;
    case 36:
        if (ctrl) CalibrateJoystick();
        return 0;
    case 38: // L: the missile lock switched; held, the pointer steering recentres
        if (fresh) {
            bTargetLocked = !bTargetLocked;
            PlaySoundEffect(SOUND_LOCK_TOGGLE, -1, 0);
            if (GetVduMode(VDU_RIGHT) == VDU_TARGET) InvalidateVdu(VDU_RIGHT);
        } else {
            RecentreMouseSteering();
        }
        return 0;
    case 43:
        ThrottlePlayer(THROTTLE_TO_MAXIMUM);
        return 0;
    case 47:
        if (fresh && ctrl) ShowVersionBox();
        return 0;
    case 50:
        if (fresh && ctrl) ToggleMusicVolume();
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
    ReadStepInput();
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

void CycleMessageSpeed() {
    cMessageSpeed = int8_t((cMessageSpeed + 1) % 5);
    ShowFlightMessage(0, 0, "MESSAGES SPEED IS NOW %d.", cMessageSpeed + 1);
}

void PauseFlight(int with_message) {
    if (with_message == 0)
        WaitForFreshKey(1);
    else
        ShowFlightMessage(1, FLIGHT_MESSAGE_UNTIL_KEY, "GAME PAUSED");
}

void ShowVersionBox() {
    ShowFlightMessage(1, FLIGHT_MESSAGE_UNTIL_KEY, "SKYREACH VER. %s", pszVersion);
}

int16_t MessageFrames(const char* text) {
    const size_t half = std::strlen(text) / 2;
    const int shown = (half < 5 ? int(half) : 5) + 5;
    return int16_t(shown * (cMessageSpeed + 1));
}

int16_t ShowFlightMessage(int wait, int frames, const char* format, ...) {
    char text[FLIGHT_MESSAGE_BYTES];
    va_list args;
    va_start(args, format);
    // A longer text is cut to the buffer.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    LogPrintf("Flight message: %s\n", text);
    FlushEvents();
    if (frames == 0) {
        frames = MessageFrames(text);
    } else if (frames == FLIGHT_MESSAGE_UNTIL_KEY && ShowMessageBox(1, "%s", text)) {
        WaitForFreshKey(wait != 0);
        CloseMessageBox();
        return 0;
    }
    EraseMessageLine(1);
    // The message line keeps the pointer while it shows the text.
    std::memcpy(szFlightMessage, text, sizeof szFlightMessage);
    ShowCockpitMessage(szFlightMessage, acColorIndex[3], frames);
    if (frames != FLIGHT_MESSAGE_UNTIL_KEY) return int16_t(frames);
    // No box: the text waits on the message line.
    DrawCurrentMessage(szFlightMessage, acColorIndex[3]);
    CopySpaceToScreen();
    WaitForFreshKey(wait != 0);
    ShowCockpitMessage("", acColorIndex[3], 2);
    return 0;
}

// Every global of this module back to its start value, so that one test cannot leave state
// for the next.
void ResetFlightKeysState() {
    cMessageSpeed = 2;
    bMissileCamera = 0;
    bCommVideoOff = 0;
    std::memset(szFlightMessage, 0, sizeof szFlightMessage);
}
