/*
 * Runs the barracks room from setup to teardown and acts on presses of its hot spots. RunBarracks
 * loads the art, tries to open the room video and gives RunRoomLoop callbacks that animate, take
 * keys and handle presses. bBarracksVideo selects the picture's source: with the video open the
 * bunks are its layers and DrawArt draws nothing, otherwise shapes come from the art.
 * BarracksState carries slot use and animation counters from frame to frame. The hint table
 * borrows the slot labels, so SetBarracksHints must run again after the labels are refreshed or
 * freed.
 */
#include "campaign/barracks.h"

#include "audio/audio_services.h"
#include "campaign/game_main.h"
#include "campaign/room_loop.h"
#include "campaign/scene_shots.h"
#include "engine/colors.h"
#include "engine/memory.h"
#include "engine/packet.h"
#include "engine/pointer.h"
#include "engine/popup.h"
#include "engine/shape.h"
#include "engine/viewport.h"
#include "flight/mission.h"
#include "flight/pilot_controls.h"
#include "flight/random.h"
#include "platform/dib.h"
#include "platform/dos.h"
#include "platform/event_queue.h"
#include "platform/events.h"
#include "platform/joystick_calibration.h"
#include "platform/xt_keys.h"
#include "render/render_services.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>

int32_t bBarracksVideo = 0;
const char* apszBarracksHint[BARRACKS_HOT_SPOTS];

namespace {

// The rectangles used where the room video gives none, in hot spot order: a load and a save spot
// for each bunk, then hangar, bar, airlock and locker.
constexpr HotSpot kDrawnSpots[BARRACKS_HOT_SPOTS] = {
    {1, 137, 88, 149, 94},   {1, 110, 88, 136, 94},   {1, 172, 88, 184, 94},
    {1, 185, 88, 210, 94},   {1, 133, 98, 146, 107},  {1, 100, 98, 132, 107},
    {1, 174, 98, 189, 107},  {1, 190, 98, 220, 107},  {1, 124, 114, 142, 128},
    {1, 81, 114, 123, 128},  {1, 178, 114, 197, 128}, {1, 198, 114, 238, 128},
    {1, 109, 141, 135, 164}, {1, 50, 141, 108, 164},  {1, 185, 141, 213, 164},
    {1, 214, 141, 268, 164}, {1, 288, 39, 311, 85},   {1, 9, 33, 39, 95},
    {1, 218, 37, 248, 78},   {1, 86, 44, 181, 78},
};
constexpr const char* kDoorHints[4] = {"Mission Hangar", "Return to the Bar", "Quit Skyreach",
                                       "View your medals"};

// Where each bunk's sleeping pilot stands.
constexpr int kPilotX[SAVE_SLOTS] = {109, 170, 98, 173, 78, 176, 42, 183};
constexpr int kPilotY[SAVE_SLOTS] = {86, 86, 95, 95, 110, 110, 136, 136};
constexpr int kLightY[SAVE_SLOTS / 2] = {167, 172, 177, 182};

// Frames of the art.
constexpr int FRAME_ROOM = 0;
constexpr int FRAME_FIRST_PILOT = 1;
constexpr int FRAME_LIGHT_USED = 9;
constexpr int FRAME_LIGHT_EMPTY = 10;
constexpr int FRAME_BLINK_EMPTY = 11;
// An occupied bunk's light counts down from here: phase 0 shows frame 24, phase 12 frame 12, and
// later phases rest on 24 again.
constexpr int FRAME_BLINK_LAST = 24;
constexpr int FRAME_DETAIL_LIGHTS = 25;
constexpr int FRAME_LAMP_OFF = 26;
constexpr int FRAME_FIRST_DROP = 27;
constexpr int FRAME_TAP = 35;
constexpr int FRAME_DETAIL_PIPE = 36;
constexpr int FRAME_FIRST_SPLASH = 37;
constexpr int FRAME_LAMP_ON = 49;
constexpr int FRAME_HINT_STRIP = 50;

constexpr int LIGHT_PHASES = 13;
constexpr int DROP_START_HEIGHT = -5;
constexpr int DROP_START_SPEED = 3;
// Checked after each step, so the drop is last drawn above this line: the heights run -5, -2, 2, 7
// and on to 97 and 112, and the next, 128, ends the fall.
constexpr int DROP_FLOOR = 115;

// The extra entry is the terminator. While its id is still 0 the table has not been built, which
// is what BarracksHotSpots tests.
HotSpot g_spots[BARRACKS_HOT_SPOTS + 1];
char g_hint_line[POPUP_LINE_BUFFER_BYTES];
// When the service record was last closed, in game ticks.
int32_t g_record_closed = 0;
int32_t g_record_closed_at = 0;

// Starts each spot from its drawn rectangle and replaces it when the open video supplies one, so a
// video may define just some of them. The result depends on bBarracksVideo, so the table must be
// rebuilt when that changes.
void BuildHotSpots() {
    for (int i = 0; i < BARRACKS_HOT_SPOTS; ++i) {
        g_spots[i] = kDrawnSpots[i];
        int left, top, right, bottom;
        if (bBarracksVideo && room_video_hotspot(i, &left, &top, &right, &bottom))
            g_spots[i] = HotSpot{1, int16_t(left), int16_t(top), int16_t(right), int16_t(bottom)};
    }
    g_spots[BARRACKS_HOT_SPOTS] = HotSpot{-1, 0, 0, 0, 0};
}

void InstallHotSpots() {
    BuildHotSpots();
    SetHotSpots(g_spots, apszBarracksHint, &roomScreenView, g_hint_line, sizeof g_hint_line, 0);
}

// The video's bunk layers that SR1_PRISM_DEMO_BUNKS turns on (a number in any base).
uint32_t DemoBunks() {
    // One bit per bunk, bit 0 for bunk 0: "0x5" turns on bunks 0 and 2. Text that is not a number
    // gives 0.
    const char* value = std::getenv("SR1_PRISM_DEMO_BUNKS");
    return value ? uint32_t(std::strtoul(value, nullptr, 0)) : 0;
}

// The pointer's start: the screen's middle, or SR1_PRISM_DEMO_CURSOR kept on the screen.
void PlaceStartPointer() {
    int x = 160, y = 100;
    if (const char* value = std::getenv("SR1_PRISM_DEMO_CURSOR")) {
        int cx, cy;
        // Both numbers must be read, or the pointer stays at the middle.
        if (std::sscanf(value, "%d,%d", &cx, &cy) == 2) {
            x = std::clamp(cx, 0, FRAME_WIDTH - 1);
            y = std::clamp(cy, 0, FRAME_HEIGHT - 1);
        }
    }
    SetPointerPos(x, y);
}

// Draws straight to the screen. Callers need not ask about the video themselves, and their
// counters advance whether or not anything is drawn.
void DrawArt(const Shape* art, int x, int y, int frame) {
    if (!bBarracksVideo) DrawShape(&roomScreenView, x, y, art, frame);
}

// The locker: the service record, unless it was closed a moment ago.
void OpenLocker(const Shape* art, BarracksState* state) {
    LoadMissionRecord(cSeriesNumber, cMissionNumber);
    FlushEvents();
    // Swallows a press that follows the closing too soon. With nDoublePressTicks at 30 and the
    // record closed at tick 1000, presses up to tick 1030 are ignored and one at 1031 opens it.
    if (g_record_closed && nTimerTicks - g_record_closed_at <= nDoublePressTicks) return;
    HideMouse();
    FillViewport(&roomScreenView, 0);
    // The clip narrows only after the whole screen has been filled, and it is widened again before
    // the second fill, which would otherwise leave the rows outside 24..151 untouched.
    SetViewportClip(&roomScreenView, 0, 24, FRAME_WIDTH - 1, 151);
    room_video_close();
    ShowServiceRecord();
    g_record_closed = 1;
    g_record_closed_at = nTimerTicks;
    SetViewportClip(&roomScreenView, 0, 0, FRAME_WIDTH - 1, FRAME_HEIGHT - 1);
    FillViewport(&roomScreenView, 0);
    // Reopening can give a different answer than before, so the flag is set afresh and the hot
    // spots are rebuilt from it before the room is drawn.
    bBarracksVideo =
        room_video_open_plain("barracks", cBackgroundColour, BARRACKS_VIDEO_ROWS) ? 1 : 0;
    InstallHotSpots();
    DrawBarracks(art, state);
    ShowMouse();
    AnimateBarracksFrame(art, state);
}

} // namespace

const HotSpot* BarracksHotSpots() {
    if (g_spots[BARRACKS_HOT_SPOTS].id != -1) BuildHotSpots();
    return g_spots;
}

// Stores the label pointers as they are now. Refreshing or freeing the labels makes the table
// stale until this runs again.
void SetBarracksHints() {
    for (int slot = 0; slot < SAVE_SLOTS; ++slot) {
        apszBarracksHint[2 * slot] = apszSlotLabel[slot][0];
        apszBarracksHint[2 * slot + 1] = apszSlotLabel[slot][1];
    }
    for (int i = 0; i < 4; ++i)
        apszBarracksHint[BARRACKS_SPOT_HANGAR + i] = kDoorHints[i];
}

void InitBarracksState(BarracksState* state) {
    *state = BarracksState{};
    for (int b = 0; b < SAVE_SLOTS; ++b) {
        // Phase 13 is already past the blink, so such a light begins at rest.
        state->asLightPhase[b] = RandomBetween(0, 13);
        state->asLightPeriod[b] = int16_t(RandomBetween(0, 12) + 13);
        // No step count from a running timer equals -1, so the first animated frame counts as a
        // new step.
        state->anLastTwelveTicks[b] = -1;
    }
    state->nDropHeight = BARRACKS_NO_DROP;
    state->nDropSpeed = 0;
    state->nDropCountdown = BARRACKS_DROP_STEPS;
    state->nSplashFrame = BARRACKS_NO_SPLASH;
    state->bLampOn = 1;
    state->nFlicker = 0;
    state->nLastThreeTicks = -1;
    state->pszLastHint = nullptr;
}

// Reads abSlotUsed, so RefreshSlotLabels must have filled it. The picture is composed on the back
// buffer and copied in one go, which keeps half-drawn bunks off the screen.
void DrawBarracks(const Shape* art, BarracksState* state) {
    if (bBarracksVideo) {
        const uint32_t demo = DemoBunks();
        // A layer shows for a used slot or a set demo bit; the demo bits cannot hide a sleeping
        // pilot.
        for (int b = 0; b < SAVE_SLOTS; ++b)
            room_video_show_layer(b, state->abSlotUsed[b] || ((demo >> b) & 1u) ? 1 : 0);
        FillViewport(&sceneViewport, cBackgroundColour);
    } else {
        DrawShape(&sceneViewport, 0, 0, art, FRAME_ROOM);
        // Even bunks have their light in the left column and odd ones in the right, with b / 2 as
        // the row: bunk 5 is at x 174, y 177.
        for (int b = 0; b < SAVE_SLOTS; ++b) {
            const int used = state->abSlotUsed[b];
            if (used) DrawShape(&sceneViewport, kPilotX[b], kPilotY[b], art, FRAME_FIRST_PILOT + b);
            DrawShape(&sceneViewport, (b & 1) ? 174 : 143, kLightY[b / 2], art,
                      used ? FRAME_LIGHT_USED : FRAME_LIGHT_EMPTY);
        }
    }
    CopyViewport(&sceneViewport, &roomScreenView);
}

// Mixes two clocks: lights and drop advance by timer steps of 12 and 3 ticks, however often this
// is called, while the splash and the lamp advance once per call.
void AnimateBarracksFrame(const Shape* art, BarracksState* state) {
    DrawArt(art, 147, 167, FRAME_DETAIL_LIGHTS);
    DrawArt(art, 304, 144, FRAME_DETAIL_PIPE);

    const int32_t twelve = nTimerTicks / 12;
    for (int b = 0; b < SAVE_SLOTS; ++b) {
        int frame = FRAME_BLINK_EMPTY;
        if (state->abSlotUsed[b]) {
            if (twelve != state->anLastTwelveTicks[b]) {
                state->anLastTwelveTicks[b] = twelve;
                // Keeps the remainder below from dividing by zero if the state's period was not
                // set.
                const int period = std::max<int>(state->asLightPeriod[b], 1);
                // With period 20 the phase restarts at each multiple of 20 steps: 13 steps of
                // blinking, then 7 at rest. With period 13 there is no rest.
                if (twelve % period == 0)
                    state->asLightPhase[b] = 0;
                else
                    ++state->asLightPhase[b];
            }
            frame = state->asLightPhase[b] < LIGHT_PHASES
                        ? FRAME_BLINK_LAST - state->asLightPhase[b]
                        : FRAME_BLINK_LAST;
        }
        DrawArt(art, (b & 1) ? 162 : 148, 166 + 5 * (b / 2), frame);
    }

    const int32_t three = nTimerTicks / 3;
    if (three != state->nLastThreeTicks) {
        state->nLastThreeTicks = three;
        // Either the countdown runs or a drop falls. The speed grows by one each step, so a fall
        // takes 14 steps from its start at -5.
        if (state->nDropHeight == BARRACKS_NO_DROP) {
            if (--state->nDropCountdown <= 0) {
                state->nDropHeight = DROP_START_HEIGHT;
                state->nDropSpeed = DROP_START_SPEED;
            }
        } else {
            state->nDropHeight = int16_t(state->nDropHeight + state->nDropSpeed);
            ++state->nDropSpeed;
            if (state->nDropHeight > DROP_FLOOR) {
                state->nDropHeight = BARRACKS_NO_DROP;
                state->nSplashFrame = FRAME_FIRST_SPLASH;
                state->nDropCountdown = BARRACKS_DROP_STEPS;
                // Not tied to the art, so the drip is heard with the room video too.
                PlaySoundEffect(BARRACKS_DRIP_SOUND, -1, 0);
            }
        }
    }
    if (state->nDropHeight != BARRACKS_NO_DROP) {
        // The frame changes every 40 rows: heights -5 to 37 use frame 27, 47 to 70 frame 28, 83 to
        // 112 frame 29. The tap is drawn afterwards and covers the drop where they overlap.
        DrawArt(art, 298, state->nDropHeight, state->nDropHeight / 40 + FRAME_FIRST_DROP);
        DrawArt(art, 305, 46, FRAME_TAP);
    }

    // Plays frames 37 to 48, one per call. The count then reaches 49, which is BARRACKS_NO_SPLASH,
    // so the splash ends by itself.
    if (state->nSplashFrame != BARRACKS_NO_SPLASH) {
        DrawArt(art, 298, 139, state->nSplashFrame);
        ++state->nSplashFrame;
    }

    // The lamp toggles on each call of a flicker, then settles on about nine times in ten. A new
    // flicker of 2 to 17 calls starts roughly once in seventy calls.
    if (state->nFlicker > 0) {
        state->bLampOn = int16_t(!state->bLampOn);
        if (--state->nFlicker == 0) state->bLampOn = RandomBetween(0, 100) < 90 ? 1 : 0;
    } else if (RandomBetween(0, 70) == 0) {
        state->nFlicker = int16_t(RandomBetween(0, 15) + 2);
    }
    DrawArt(art, 45, 0, state->bLampOn ? FRAME_LAMP_ON : FRAME_LAMP_OFF);

    // Compares pointers, not text. The strip is wiped on a change, before ShowHint, so that a
    // shorter hint does not leave the end of a longer one behind.
    if (pszHotSpotHint != state->pszLastHint) {
        if (bBarracksVideo)
            FillBox(&roomScreenView, 0, BARRACKS_VIDEO_ROWS, FRAME_WIDTH - 1, FRAME_HEIGHT - 1,
                    cBackgroundColour);
        else
            DrawShape(&roomScreenView, FRAME_WIDTH - 1, FRAME_HEIGHT - 1, art, FRAME_HINT_STRIP);
        state->pszLastHint = pszHotSpotHint;
    }
    ShowHint();
}

void BunkClicked(const Shape* art, BarracksState* state, int hot_spot) {
    HideMouse();
    // Spots 6 and 7 are both bunk 3; the odd one saves over a used slot after a question. An empty
    // bunk saves from either spot without asking.
    const int slot = hot_spot / 2;
    if (slot >= 0 && slot < SAVE_SLOTS) {
        if (!state->abSlotUsed[slot]) {
            SaveGame(slot);
        } else if (hot_spot & 1) {
            if (ConfirmReplace(slot)) SaveGame(slot);
        } else if (ConfirmAwaken(slot)) {
            LoadGame(slot);
        }
    }
    // Runs even if the player declined. The order matters: new labels, then the hint table that
    // points at them, then the highlight that reads the table.
    RefreshSlotLabels(state->abSlotUsed);
    SetBarracksHints();
    // The hint shown may have been a label just freed: take it again from under the pointer.
    UpdateHotspotHighlight();
    DrawBarracks(art, state);
    ShowMouse();
}

int ConfirmQuit() {
    ShowMessageBox(FONT_MESSAGE_BOX, "Quit Skyreach? (Y/N)");
    const int key = GetKeyChar();
    CloseMessageBox();
    return key == 'Y' || key == 'y';
}

int16_t RunBarracks() {
    LoadSceneMusic(BARRACKS_MUSIC);
    RequestMusic(BARRACKS_MUSIC, 2, 0);
    SetupRoomMouse();
    const Shape* art =
        static_cast<const Shape*>(GetPacket(BARRACKS_ART_FILE, BARRACKS_ART_ENTRY, 0));
    bBarracksVideo =
        room_video_open_plain("barracks", cBackgroundColour, BARRACKS_VIDEO_ROWS) ? 1 : 0;
    SetBarracksHints();
    InstallHotSpots();

    EnsureSaveFile();
    BarracksState state;
    // Clears abSlotUsed, so it has to come before RefreshSlotLabels fills it, and both before the
    // first DrawBarracks.
    InitBarracksState(&state);
    RefreshSlotLabels(state.abSlotUsed);
    SetBarracksHints();
    DrawBarracks(art, &state);

    PlaceStartPointer();
    ShowMouse();
    StartTimer(0);
    FlushEvents();
    bEventManagerOn = 1;
    const int16_t old_frame = mouseCursor.frame;
    SetMouseShape(mouseCursor.shape, 2);

    struct Room {
        const Shape* art;
        BarracksState* state;
    } room = {art, &state};
    // The callbacks capture nothing and reach the art and state through this pointer. Both live on
    // this stack frame, which outlasts the loop.
    RoomLoopCalls calls = {};
    calls.room = &room;
    calls.name = "Barracks";
    calls.animate = [](void* r) {
        Room* room = static_cast<Room*>(r);
        // Limits animation to one frame per 2 ticks, however fast the loop turns.
        if (TimerDone()) {
            AnimateBarracksFrame(room->art, room->state);
            StartTimer(2);
        }
    };
    calls.key = [](void*, int code) {
        if (code != XT_J) return 0;
        CalibrateJoystick();
        return 1;
    };
    calls.pressed = [](void* r, int spot) -> int16_t {
        Room* room = static_cast<Room*>(r);
        if (spot >= 0 && spot < BARRACKS_SPOT_HANGAR) {
            BunkClicked(room->art, room->state, spot);
        } else if (spot == BARRACKS_SPOT_HANGAR || spot == BARRACKS_SPOT_BAR) {
            // Without a running campaign the doors and the locker ask for a game to be loaded, and
            // the player stays in the room.
            if (bCampaignActive)
                return spot == BARRACKS_SPOT_HANGAR ? BARRACKS_TO_HANGAR : BARRACKS_TO_BAR;
            LoadGameFirst();
        } else if (spot == BARRACKS_SPOT_AIRLOCK) {
            if (ConfirmQuit()) {
                EMShutDown();
                Exit_squadron("You step out of the airlock and into...", 0);
            }
        } else if (spot == BARRACKS_SPOT_LOCKER) {
            if (bCampaignActive)
                OpenLocker(room->art, room->state);
            else
                LoadGameFirst();
        }
        return 0;
    };
    const int16_t result = RunRoomLoop(g_spots, BARRACKS_TO_HANGAR, calls);

    HideMouse();
    room_video_close();
    bBarracksVideo = 0;
    SetMouseShape(mouseCursor.shape, old_frame);
    // Once the labels are freed the hint table is refilled and the current hint cleared, so that
    // neither keeps pointing at freed text.
    FreeSlotLabels();
    SetBarracksHints();
    ClearHint();
    FreeMem(const_cast<Shape*>(art));
    free_viewport(&sceneViewport);
    RequestMusicStop();
    FreeSceneMusic(BARRACKS_MUSIC);
    return result;
}

// Every global of this module back to its start value, so that one test cannot leave state
// for the next.
void ResetBarracksState() {
    bBarracksVideo = 0;
    std::fill(std::begin(apszBarracksHint), std::end(apszBarracksHint), nullptr);
    // Also clears the terminator's id, which makes BarracksHotSpots build the table anew.
    std::fill(std::begin(g_spots), std::end(g_spots), HotSpot{});
    std::fill(std::begin(g_hint_line), std::end(g_hint_line), char{});
    g_record_closed = 0;
    g_record_closed_at = 0;
}
