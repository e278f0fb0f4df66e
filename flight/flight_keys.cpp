/*
 * Turns the step's key into flight actions and shows the flight's text messages. HandleFlightKeys
 * reads the input, lets co-op and the outside camera take or change the key, then offers it to
 * FlightKey and, unless that claims it, to CommonKey. The simulator skips FlightKey, which is why
 * a few keys appear in both tables. A key counts as fresh when it differs from the last one;
 * one-shot actions test this, while actions that repeat under a held key do not. Messages either
 * run for a number of frames or block until a key.
 */
#include "flight/flight_keys.h"

#include "audio/audio_services.h"
#include "engine/colors.h"
#include "engine/popup.h"
#include "engine/view_window.h"
#include "engine/viewport.h"
#include "flight/ai_ship_state.h"
#include "flight/autopilot.h"
#include "flight/cockpit.h"
#include "flight/comms.h"
#include "flight/coop.h"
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

// 0 to 4, shown to the player as 1 to 5; a higher value keeps messages up longer.
int8_t cMessageSpeed = 2;
int32_t bMissileCamera = 0;
uint8_t bCommVideoOff = 0;
char szFlightMessage[FLIGHT_MESSAGE_BYTES] = {};

namespace {

constexpr int TYPE_MINE_ROW = 33;
constexpr int16_t EJECTOR_DESTROYED = 4;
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
    // With the cockpit art on, the buffer already has the window's size and the call runs
    // directly. Otherwise the buffer is freed, the clip changed and the buffer allocated again on
    // each side of the call, so buffer and clip change together. The test is made once on entry,
    // so the call may alter nCockpitArtOff and the full screen is still restored.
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

// Input queued during the switch is thrown away, and the next pointer motion is skipped because a
// switch may have warped the pointer, which would otherwise read as steering.
void ResetPointerAfterSwitch() {
    FlushEvents();
    ClearLastKey();
    bMouseFlight = 0;
    bSkipNextPointerMotion = 1;
}

void SwitchCockpitArt() {
    // Flipped first, so that the clip, the view and the pointer position below all follow the new
    // state.
    nCockpitArtOff = !nCockpitArtOff;
    FreeSpaceBuffer();
    if (nCockpitArtOff)
        SetViewportClip(&frameViewport, 0, 0, 319, 199);
    else
        SetViewportClip(&frameViewport, 0, 0, nViewWidth - 1, nViewHeight - 1);
    cViewWindowIndex = VIEW_WINDOW_REBUILD;
    SetCockpitView(0);
    // Puts the pointer at the view's middle: a full-screen clip of 0 to 319 gives 159 + 1 = 160.
    const int x = (frameViewport.right - frameViewport.left) / 2 + 1;
    WarpMouse(x, nCockpitArtOff ? sViewCentreY : (frameViewport.bottom - frameViewport.top) / 2);
}

void SetViewKey(int32_t type, int8_t object) {
    bMouseFlight = 0;
    WithBufferSwitch([&] { SetView(type, object); });
}

void FireMissileKey() {
    // The selection must lie within both the loaded count and the mount array before it is used as
    // an index.
    if (nSelectedMissile < 0 || nSelectedMissile >= aShipWeapons[0].count ||
        nSelectedMissile >= LOADOUT_MOUNTS)
        return;
    if (aShipWeapons[0].mounts[nSelectedMissile].type == TYPE_MINE_ROW) {
        DropMine(0);
        return;
    }
    // One missile of the player's is tracked at a time, and no other is launched until the slot is
    // -1 again. Mines have left above and are not held back by this.
    if (nPlayerMissileSlot != -1) return;
    nPlayerMissileSlot = FireMissile(0);
    if (bMissileCamera == 1 && nPlayerMissileSlot != -1)
        SetView(VIEW_MISSILE, int8_t(nPlayerMissileSlot));
}

void ToggleSfxVolume() {
    // The earlier level is not remembered: any sound goes to 0, and 0 goes to 20. Halved, that is
    // table entry 10, the number shown in the message.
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
    if (GetVduMode(VDU_RIGHT) != VDU_MODE_NAV_COMPUTER)
        SelectVduMode(VDU_RIGHT, VDU_MODE_NAV_COMPUTER);
    if (nCockpitArtOff) {
        // The scenes of the jump are drawn in the cockpit's window.
        WithBufferSwitch([] {
            // Still non-zero, so tests for the art being off hold during the jump, yet distinct
            // from the usual 1, which is put back afterwards.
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
    // The slot is checked here so that callers can index the ship arrays with any result other
    // than -1.
    return (nWingmanSlot >= 0 && nWingmanSlot < SHIP_SLOTS) ? nWingmanSlot : -1;
}

// The flight table; true when the key has an entry there and goes no further.
bool FlightKey(int key, bool fresh, bool ctrl) {
    if (key >= XT_1 && key <= XT_9) {
        const int item = key - XT_1 + 1;
        // A digit counts while the comms menu is open in the front view and has that many items.
        // The pick is zero-based, so key 3 picks item 2.
        if (fresh && GetVduMode(VDU_RIGHT) == VDU_MODE_COMMS_MENU && eViewMode == VIEW_FRONT &&
            item <= nCommsMenuItems)
            PickCommsMenuItem(item - 1);
        return false;
    }
    switch (key) {
    case XT_E: // ejection, with Ctrl
        // A held key is claimed without acting, so it does not reach the common table.
        if (!fresh) return true;
        if ((ctrl || (nFlightEventModifiers & GAME_MOD_CTRL)) &&
            acPlayerComponentDamage[COMPONENT_EJECTOR] < EJECTOR_DESTROYED) {
            // With no damage the draw is between 0 and 0, so the ejection works. Damage widens the
            // range and lets it fail with a sound; at EJECTOR_DESTROYED the key does nothing.
            if (RandomBetween(0, acPlayerComponentDamage[COMPONENT_EJECTOR]) == 0)
                nArcadeState = ARCADE_EJECTED;
            else
                PlaySoundEffect(SOUND_EJECT_FAILED, -1, 0);
        }
        return true;
    case XT_A: // autopilot
        if (fresh) EngageAutopilotKey();
        return true;
    case XT_S: // the flight's sound effects switched, with Ctrl
        if (fresh && ctrl) {
            if (bSoundEffectsOn == 1)
                SoundEffectsOff();
            else
                SoundEffectsOn();
            ToggleSfxVolume();
        }
        // Claiming the key matters: the common table also toggles the effects volume on Ctrl+S and
        // would undo this change.
        return true;
    case XT_H: { // the wingman forms on the player's wing
        const int wingman = Wingman();
        if (fresh && wingman != -1 && aeShipObjective[wingman] != OBJECTIVE_ON_WING)
            SendCommsMessage(0, wingman, ORDER_FORM_ON_WING);
        return true;
    }
    case XT_C: // comms
        if (!fresh) return true;
        // One key with three uses, in this order: end the message showing, else close the menu,
        // else open it.
        if (IsMessageShowing())
            EndCockpitMessage();
        else if (GetVduMode(VDU_RIGHT) == VDU_MODE_COMMS_MENU)
            CloseCommsMenu();
        else
            SelectVduMode(VDU_RIGHT, VDU_MODE_COMMS_MENU);
        return true;
    case XT_V: // comm videos switched; with Ctrl the version box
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
    case XT_B: { // the wingman breaks and attacks
        const int wingman = Wingman();
        // The order is sent only while the wingman is on the player's wing and a hostile is within
        // range.
        if (fresh && wingman != -1 && aeShipObjective[wingman] == OBJECTIVE_ON_WING &&
            FindHostileWithin(0, BREAK_HOSTILE_RANGE))
            SendCommsMessage(0, wingman, ORDER_BREAK_AND_ATTACK);
        return true;
    }
    case XT_N: // the nav computer; held, the pointer steering recentres
        if (fresh) SelectVduMode(VDU_RIGHT, VDU_MODE_NAV_COMPUTER);
        RecentreMouseSteering();
        return true;
    case XT_M: // message speed; with Ctrl the music volume
        if (!fresh) return true;
        if (ctrl)
            ToggleMusicVolume();
        else
            CycleMessageSpeed();
        return true;
    case XT_F1:
        // The key is claimed even when F1 is no longer down, but then changes nothing.
        if (!IsF1Down()) return true;
        bMouseFlight = 0;
        // From another view F1 returns to the front; pressed in the front view it switches the
        // cockpit art.
        if (cViewWindowIndex != 0)
            WithBufferSwitch([] { SetView(VIEW_FRONT, 0); });
        else
            SwitchCockpitArt();
        ResetPointerAfterSwitch();
        return true;
    case XT_F2:
        SetViewKey(VIEW_LEFT, 0);
        return false;
    case XT_F3:
        SetViewKey(VIEW_RIGHT, 0);
        return false;
    case XT_F4:
        SetViewKey(VIEW_REAR, 0);
        return false;
    case XT_F5:
        SetViewKey(VIEW_CHASE, 0);
        return false;
    case XT_F6:
        SetViewKey(VIEW_OVERVIEW, 0);
        return false;
    case XT_F7:
        // A target of -1 means none, so there is nothing to look at.
        if (acShipTarget[0] != -1) SetViewKey(VIEW_TARGET, 0);
        return false;
    case XT_F8: // the missile camera switched
        if (!fresh) return true;
        bMouseFlight = 0;
        bMissileCamera = 1 - bMissileCamera;
        if (bMissileCamera == 1)
            ShowCockpitMessage("MISSILE CAMERA ON", acColorIndex[3], TOGGLE_MESSAGE_FRAMES);
        else
            ShowCockpitMessage("MISSILE CAMERA OFF", acColorIndex[5], TOGGLE_MESSAGE_FRAMES);
        return true;
    case XT_F9: // the next ship from outside
        if (!fresh) return true;
        bMouseFlight = 0;
        // Chooses the slot that the view reset on the next line then reads.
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
    case XT_ESCAPE:
        cEscapePressed = 0;
        if (bSimulatorMode) return -1;
        // An open comms menu uses up Escape, so it takes another press to pause.
        if (GetVduMode(VDU_RIGHT) == VDU_MODE_COMMS_MENU) {
            CloseCommsMenu();
        } else {
            PauseFlight(1);
            StartTimer(1);
        }
        return 0;
    case XT_MINUS:
    case XT_KEYPAD_MINUS:
        // Not limited to fresh presses, so holding the key goes on changing the throttle or frame
        // skip.
        if (ctrl)
            ChangeFrameSkip(-1);
        else
            ThrottlePlayer(-1);
        return 0;
    case XT_EQUALS:
    case XT_KEYPAD_PLUS:
        if (ctrl)
            ChangeFrameSkip(1);
        else
            ThrottlePlayer(1);
        return 0;
    case XT_BACKSPACE:
        anShipSpeed[0] = 0;
        return 0;
    case FLIGHT_KEY_AFTERBURNER:
    case XT_KEYPAD_STAR:
        AfterburnPlayer();
        return 0;
    case XT_W:
    case XT_G: // the page's own action picks the missile or gun
        if (fresh) SelectVduMode(VDU_LEFT, VDU_MODE_WEAPONS);
        return 0;
    case XT_T:
        if (fresh) SelectVduMode(VDU_RIGHT, VDU_MODE_TARGET);
        return 0;
    case XT_P:
        PauseFlight(ctrl ? 0 : 1);
        StartTimer(1);
        return 0;
    case FLIGHT_KEY_MISSILE:
        // One launch attempt per press, unlike the guns, which fire on each step the key is held.
        if (fresh) FireMissileKey();
        return 0;
    case XT_S:
        // Reached in the simulator, since the flight table claims this key otherwise. Here the
        // volume changes but the effects are not switched off or on.
        if (fresh && ctrl) ToggleSfxVolume();
        return 0;
    case XT_D:
        if (fresh) SelectVduMode(VDU_LEFT, VDU_MODE_DAMAGE);
        return 0;
    case XT_J:
        if (ctrl) CalibrateJoystick();
        return 0;
    case XT_L: // the missile lock switched; held, the pointer steering recentres
        if (fresh) {
            ToggleTargetLock();
            PlaySoundEffect(SOUND_LOCK_TOGGLE, -1, 0);
            // The lock has just changed, so an open target page is marked for redrawing.
            if (GetVduMode(VDU_RIGHT) == VDU_MODE_TARGET) InvalidateVdu(VDU_RIGHT);
        } else {
            RecentreMouseSteering();
        }
        return 0;
    case XT_BACKSLASH:
        ThrottlePlayer(THROTTLE_TO_MAXIMUM);
        return 0;
    case XT_V:
        if (fresh && ctrl) ShowVersionBox();
        return 0;
    case XT_M:
        if (fresh && ctrl) ToggleMusicVolume();
        return 0;
    case FLIGHT_KEY_GUNS:
        FirePlayerGuns();
        return 0;
    default:
        return 0;
    }
}

} // namespace

int32_t HandleFlightKeys() {
    // In co-op, pass 0 hands the whole step to the lockstep code. Below, pass 1 leaves out the
    // turn input and pass 2 the camera keys.
    if (coop_is_on() && coop_input_pass() == 0) return coop_lockstep_frame();
    ReadStepInput();
    if (coop_input_pass() != 1) ApplyPlayerTurnInput();
    // Taken before the camera keys run, because they may replace cFlightKey and spoil the
    // comparison.
    const bool fresh = cFlightKey != cLastFlightKey;
    const bool ctrl = IsCtrlDown() != 0;
    // Another pilot's own cockpit keys act on that pilot's cockpit, not the host's.
    if (coop_own_cockpit_key(cFlightKey, fresh)) return 0;
    if (coop_input_pass() != 2) HandleCameraKeys();
    // Read again after the camera step: a key used there has become 0 or a key without an action.
    const int key = coop_filter_key(cFlightKey, ctrl);
    if (!bSimulatorMode && key >= XT_1 && key <= XT_F9 && FlightKey(key, fresh, ctrl)) return 0;
    return CommonKey(key, fresh, ctrl);
}

void HandleCameraKeys() {
    if (eViewMode != VIEW_CAPITAL) return;
    const uint8_t key = cFlightKey;
    // Cleared in advance, so a handled key goes no further; the default case puts an unhandled one
    // back.
    cFlightKey = 0;
    switch (key) {
    case XT_RETURN:
        // The viewed ship steps back, never below slot 0.
        if (cViewObject > 0) --cViewObject;
        cFlightKey = XT_GRAVE; // on as a key neither table acts on
        break;
    case XT_HOME:
        nCapitalViewDistance -= 12800;
        break;
    case XT_END:
        nCapitalViewDistance += 12800;
        break;
    case XT_UP:
        // Seven degrees for each step the key is held, turning the camera slot's own axes.
        PitchAxes(-7, aShipUpVector[CAMERA_SLOT], aShipForwardVector[CAMERA_SLOT]);
        break;
    case XT_DOWN:
        PitchAxes(7, aShipUpVector[CAMERA_SLOT], aShipForwardVector[CAMERA_SLOT]);
        break;
    case XT_LEFT:
        YawAxes(7, aShipRightVector[CAMERA_SLOT], aShipForwardVector[CAMERA_SLOT]);
        break;
    case XT_RIGHT:
        YawAxes(-7, aShipRightVector[CAMERA_SLOT], aShipForwardVector[CAMERA_SLOT]);
        break;
    case XT_INSERT:
        // Restores exact perpendicular axes of length 256, looking along +y, and so also removes
        // the rounding that repeated turns gather.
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
        // Slot 9 and a negative slot both lead to 0, and slots holding less than a fighter are
        // passed over.
        slot = (slot >= 9 || slot < 0) ? 0 : slot + 1;
    } while (slot != 0 && aeObjectClass[slot] < CLASS_FIGHTER);
    cViewObject = int8_t(slot);
}

void ChangeFrameSkip(int delta) {
    // Held to 1..5, so the message reports 0 to 4 frames skipped.
    int frames = sFramesPerDraw + delta;
    if (frames < 1) frames = 1;
    if (frames > 5) frames = 5;
    sFramesPerDraw = int16_t(frames);
    ShowFlightMessage(0, 0, "%d FRAMES SKIPPED.", sFramesPerDraw - 1);
}

void CycleMessageSpeed() {
    // Runs 0 to 4 and then starts again at 0.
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

// Half the text's length, at most 5, plus 5, times the speed setting plus one. At speed 2, eleven
// letters give (5 + 5) x 3 = 30 frames and two letters give (1 + 5) x 3 = 18.
int16_t MessageFrames(const char* text) {
    const size_t half = std::strlen(text) / 2;
    const int shown = (half < 5 ? int(half) : 5) + 5;
    return int16_t(shown * (cMessageSpeed + 1));
}

// Zero frames means a time worked out from the text, which is returned. FLIGHT_MESSAGE_UNTIL_KEY
// blocks until a key and returns 0, and wait matters for that kind alone.
int16_t ShowFlightMessage(int wait, int frames, const char* format, ...) {
    char text[FLIGHT_MESSAGE_BYTES];
    va_list args;
    va_start(args, format);
    // A longer text is cut to the buffer.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    LogPrintf("Flight message: %s\n", text);
    // Input from before the message is dropped, so an earlier key press cannot dismiss it.
    FlushEvents();
    if (frames == 0) {
        frames = MessageFrames(text);
    } else if (frames == FLIGHT_MESSAGE_UNTIL_KEY && ShowMessageBox(1, "%s", text)) {
        // The box was opened, so the message line is not used; if opening fails, the text falls
        // through to the line below.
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
    // The wait below holds up the normal drawing, so the text has to be brought to the screen
    // first.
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
