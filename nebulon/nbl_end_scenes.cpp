/*
 * Flies the title, the funeral, the ejection and the autopilot's fly-by over the live simulation,
 * so their ships are real objects in the game's global tables. For the first three,
 * nbl_run_end_scene loads the art, then calls nbl_end_scene_begin, ScenePasses and
 * nbl_end_scene_end in that order; begin keeps the global records that end puts back. A pass takes
 * the waiting events, runs at most one step, draws if something changed, and waits until the next
 * step is due or an event comes. The fly-by has a similar loop of its own, whose steps go through
 * the flight's recording, and it returns to the flight's view afterwards.
 */
#include "nebulon/nbl_end_scenes.h"
#include "nebulon/nbl_flight_events.h"

#include "flight/ai_ship_state.h"
#include "flight/autopilot.h"
#include "flight/collisions.h"
#include "flight/comms.h"
#include "flight/demo_flight.h"
#include "flight/flight_loop.h"
#include "flight/mission.h"
#include "flight/nav_computer.h"
#include "flight/objects.h"
#include "flight/random.h"
#include "flight/ship_class.h"
#include "flight/space_scene.h"
#include "flight/views.h"
#include "nebulon/nbl_demo.h"
#include "nebulon/nbl_flight.h"
#include "nebulon/nbl_music.h"
#include "nebulon/nbl_renderer.h"
#include "nebulon/nbl_sound.h"
#include "nebulon/nbl_space.h"
#include "platform/demo_window.h"
#include "platform/dib.h"
#include "platform/event_queue.h"
#include "platform/events.h"
#include "platform/standin_log.h"
#include "platform/startup.h"
#include "platform/win32.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

constexpr int kPlayer = 0;
constexpr int kCamera = CAMERA_SLOT;
// Positions are fixed point with 256 to the whole unit, so a title offset of 3000 is stored as
// 768000.
constexpr int32_t kUnit = 256;
constexpr int32_t kFlyByView = VIEW_FLY_BY;
constexpr int8_t kSceneCockpit = 4;
constexpr int kFlyBySound = 17;
constexpr int kTitleKeySound = 30;
constexpr int kStartSound = 31;
constexpr int kLoud = 255;
constexpr int kSongLevel = 50;
constexpr uint32_t kBlockedWaitMs = 100; // bounded, so that each pass's own checks still run
constexpr int kMouseLeft = 1;
constexpr int kFontSize = 10;
constexpr int kTextColour = 129;
constexpr int kContinueY = 200;
constexpr int kBlinkPeriod = 6, kBlinkShown = 4; // the title's second picture, in steps
constexpr int32_t kTitleRange = 100001 * kUnit;  // a fighter this far from the origin explodes
constexpr int16_t kCalmRange = 14000;
constexpr int32_t kWingmanHome = GOAL_ROUTE;
constexpr int kSpecialDying = 9;
constexpr int16_t kPilotCounter = 32000;
constexpr int32_t kPilotDrop = -5;                     // the ejected pilot drifts down its up axis
constexpr int kFirstBusySlot = 34, kLastBusySlot = 48; // dust and backdrop objects
constexpr int kFirstSpareSlot = 49;
// Indexed by scene mode, so the order must stay title, funeral, ejection.
const char* const kSongs[3] = {"VICTORY.MooV", "FUNERAL.MooV", "EJECT-IM.MooV"};

// The title's four ships: class row, side and offset from nav point 16 in whole units; the
// second of each pair follows the first.
struct TitleShip {
    int32_t type, side;
    int32_t x, z;
    int8_t leader;
};
// The leader is a mission ship index, not an object slot. TitleStep relies on the order too: it
// brings back the first two rows when side 1 is wiped out and the last two when side 0 is.
constexpr TitleShip kTitleShips[NBL_TITLE_SHIPS] = {
    {10, 1, 0, 0, -1},
    {10, 1, 1000, 0, NBL_TITLE_FIRST_SHIP},
    {0, 0, 3000, 2000, -1},
    {0, 0, 4000, 2000, NBL_TITLE_FIRST_SHIP + 2},
};

// Packs a palette entry with its first byte lowest: bytes 0x12, 0x34, 0x56 give 0x563412. The
// fourth byte is dropped.
uint32_t Bgr(const NblPalette& palette, int index) {
    const uint8_t* c = &palette.rgba[4 * index];
    return uint32_t(c[0]) | uint32_t(c[1]) << 8 | uint32_t(c[2]) << 16;
}

// The title treats Escape as its pause key before this is asked, and does not skip on Backspace.
bool IsSkipKey(int key) {
    return key == DEMO_KEY_ESCAPE || key == DEMO_KEY_BACKSPACE;
}
bool IsContinueKey(int key) {
    return key == DEMO_KEY_RETURN || key == DEMO_KEY_KP_ENTER || key == DEMO_KEY_SPACE;
}
bool IsTitleKey(int key) {
    return key == DEMO_KEY_LEFT || key == DEMO_KEY_RIGHT || key == DEMO_KEY_UP ||
           key == DEMO_KEY_DOWN || key == DEMO_KEY_TAB;
}
// The right and bottom edges are outside: a rectangle at x 5 and 10 wide takes 5 to 14, and one of
// no width takes nothing.
bool Inside(const NblRect& r, int x, int y) {
    return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
}

// The camera of the fly-by and the scenes: the object's axes, 500 units right of it and 2000
// ahead, still, looking back at it.
void PlaceCameraOn(int object) {
    asObjectRadius[kCamera] = std::max<int16_t>(10, asObjectRadius[object]);
    CopyShipOrientation(object, kCamera);
    ShipPointToWorld(aShipPosition[kCamera], object, 500, 0, 2000);
    VecZero(aShipVelocity[kCamera]);
    // Aiming comes last because the direction depends on the camera position set above.
    AimCameraAtShip(object);
}

void TimerTicks() {
    // 60 ticks a second, so 500 ms gives 30. The product is made in 64 bits because in 32 it would
    // overflow after about 19.9 hours of milliseconds.
    nTimerTicks = int32_t(uint64_t(demo_window_ticks_ms()) * 60 / 1000);
}

// The space frame, drawn apart from the simulation's recorded random numbers.
int DrawSpace(const NblDemoContext& d) {
    BeginUnrecordedRandom();
    const int result = nbl_draw_space_frame(d);
    EndUnrecordedRandom();
    return result;
}

// The pass's time toward the next step: none while blocked, at most the cap a pass.
void CountTime(uint32_t* accumulator, uint32_t* last_ms, uint32_t now_ms, int blocked) {
    // Unsigned subtraction stays right when the millisecond clock wraps. The last time moves on
    // even while blocked, so a pause is dropped and not paid back as steps afterwards.
    const uint32_t elapsed = now_ms - *last_ms;
    *last_ms = now_ms;
    if (!blocked) *accumulator += std::min(elapsed, NBL_SCENE_PASS_CAP_MS);
}

// When the next pass is due: the next step, or the bounded wait while standing still.
uint32_t NextPass(uint32_t accumulator, uint32_t last_ms, uint32_t period, int blocked,
                  uint32_t now_ms) {
    if (blocked) return now_ms + kBlockedWaitMs;
    // With a period of 50, 20 ms gathered and a last time of 1000, the next pass is due at 1030.
    // If a full period is already gathered, it is due at once.
    return last_ms + (accumulator < period ? period - accumulator : 0);
}

// ---- The title's records ----

void WriteTitleTemplate() {
    // This and the loop below overwrite the mission's own records, so nbl_end_scene_begin must
    // have copied them first.
    aMissionNavPoint[NBL_TITLE_NAV] = MissionNavPoint{};
    aMissionNavPoint[NBL_TITLE_NAV].type = NAV_TYPE_AREA;
    for (int i = 0; i < NBL_TITLE_SHIPS; ++i) {
        const TitleShip& t = kTitleShips[i];
        MissionShip s{};
        s.type = t.type;
        s.side = t.side;
        s.file_byte4 = 0xFF;
        s.file_byte5 = 0xFF;
        s.goal = 0;
        s.nav = NBL_TITLE_NAV;
        s.offset = {t.x * kUnit, 0, t.z * kUnit};
        s.yaw = -155;
        s.speed = 40;
        s.file_word30 = 4;
        s.pilot = 4;
        s.formation = 0;
        s.goal_ship = 0;
        s.leader = t.leader;
        aMissionShip[NBL_TITLE_FIRST_SHIP + i] = s;
    }
}

void SetUpTitle() {
    WriteTitleTemplate();
    // Frees the whole object table, the player's slot included, so that the title's ships start in
    // empty space. The links below get -1 for none, since 0 is a valid index.
    std::fill(std::begin(aeObjectClass), std::end(aeObjectClass), CLASS_FREE);
    std::fill(std::begin(asShipMissionShip), std::end(asShipMissionShip), int16_t(-1));
    std::fill(std::begin(acShipTarget), std::end(acShipTarget), int8_t(-1));
    VecZero(aShipPosition[kPlayer]);
    VecZero(aShipVelocity[kPlayer]);
    sCurrentMissionNav = NBL_TITLE_NAV;
    sWaveSet = -1;
    cNavPointCount = 0;
    nWingmanSlot = -1;
    nAutopilotState = 1;
    bPlayerDied = 0;
    nPlayerVulnerable = 0;
    nArcadeState = 0;
    // Raised just for the four set-ups below and lowered again before the first step runs.
    bSpawningFlight = 1;
    for (int i = 0; i < NBL_TITLE_SHIPS; ++i) {
        // Slot 0 is the player's, so row 0 goes into slot 1 and row 3 into slot 4.
        const int slot = 1 + i;
        InitObjectSlot(slot, kTitleShips[i].type, 0xFFFF);
        SetupShipFromMission(slot, NBL_TITLE_FIRST_SHIP + i, NBL_TITLE_NAV);
        SeedAiThinkTimer(slot);
    }
    bSpawningFlight = 0;
    // The camera follows the first title ship; nbl_end_scene_begin reads this when it places the
    // camera.
    cViewObject = 1;
}

// The title's step: fighters that strayed too far explode, and a side wiped out comes back.
void TitleStep() {
    int own = 0, other = 0;
    for (int slot = 1; slot < SHIP_SLOTS; ++slot) {
        if (aeObjectClass[slot] < CLASS_FIGHTER) continue;
        // Ships are counted before they may explode below, so a side whose last fighter strays off
        // still counts as present in this step and can come back in a later one at the earliest.
        ++(aeShipSide[slot] == 0 ? own : other);
        if (aeObjectClass[slot] == CLASS_FIGHTER && aeSpecialManeuver[slot] != kSpecialDying &&
            VecLength(aShipPosition[slot]) >= kTitleRange)
            ExplodeObject(slot);
    }
    // Clears each record's state before spawning it again, and takes the leader's record before
    // that of the ship which follows it.
    auto again = [](int first) {
        for (int ms = first; ms < first + 2; ++ms) {
            aMissionShip[ms].state = 0;
            SpawnMissionShip(ms, NBL_TITLE_NAV);
        }
    };
    if (other == 0) again(NBL_TITLE_FIRST_SHIP);
    if (own == 0) again(NBL_TITLE_FIRST_SHIP + 2);
}

// The funeral's and the ejection's step: the ship explodes, then the wingman heads home once
// nothing hostile is near.
void AftermathStep(uint32_t steps) {
    // The count passed in is the one before this step is added. It rises by one a step, so the
    // equality is met once and the ship explodes a single time.
    if (steps == NBL_SCENE_EXPLODE_STEP) ExplodeObject(kPlayer);
    // The wingman test must come first, because the slot is used as an index on the next lines and
    // can be -1.
    if (steps > NBL_SCENE_EXPLODE_STEP && !HasNoWingman() &&
        !FindHostileWithin(nWingmanSlot, kCalmRange))
        aeShipGoal[nWingmanSlot] = kWingmanHome;
}

int SetUpEjection(NblEndScene* s) {
    const int slot = nbl_ejection_slot();
    // Leaves before any game state has changed, so a failed set-up needs no undoing.
    if (slot < 0) return -1;
    InitObjectSlot(slot, NBL_EJECTED_PILOT_TYPE, 0xFFFF);
    asObjectCounter[slot] = kPilotCounter;
    CopyShipOrientation(kPlayer, slot);
    aShipPosition[slot] = aShipPosition[kPlayer];
    // Read after the orientation was copied, so this is the ship's up axis. The pilot keeps the
    // ship's velocity and loses five times that axis: an up.y of 256 takes 1280 off the y
    // velocity, which slowly parts the two.
    const FixedVector& up = aShipUpVector[slot];
    const FixedVector& v = aShipVelocity[kPlayer];
    aShipVelocity[slot] = {v.x + up.x * kPilotDrop, v.y + up.y * kPilotDrop,
                           v.z + up.z * kPilotDrop};
    // The scene's camera is placed on this object, so it looks at the pilot and not at the ship.
    cViewObject = int8_t(slot);
    nPlayerVulnerable = 0;
    s->pilot_slot = slot;
    return 0;
}

} // namespace

// Finds a slot for the pilot in three tries: the usual allocation, then a free slot past the dust
// and backdrop range, then one taken from a lesser object. If the allocation gives 40, which lies
// in that range, the search starts again from 49. The slot is not filled here; the caller must do
// that before anything else allocates.
int nbl_ejection_slot() {
    int slot = AllocObjectSlot();
    if (slot >= kFirstBusySlot && slot <= kLastBusySlot) {
        slot = -1;
        for (int s = kFirstSpareSlot; s <= LAST_OBJECT_SLOT && slot < 0; ++s)
            if (aeObjectClass[s] == CLASS_FREE) slot = s;
    }
    if (slot >= 0) return slot;
    for (int s = FIRST_OTHER_SLOT; s <= LAST_OBJECT_SLOT; ++s) {
        if (s >= kFirstBusySlot && s <= kLastBusySlot) continue;
        const int32_t c = aeObjectClass[s];
        // Only objects of these three classes are given up, the first one found, and it is removed
        // properly before its slot is handed over.
        if (c == 5 || c == 6 || c == CLASS_GUN_SHOT) {
            RemoveObject(s);
            return s;
        }
    }
    return nbl_fail("No free NBL object slot for the ejected pilot");
}

int nbl_end_scene_begin(NblEndScene* s, int mode, uint32_t now_ms, int has_focus) {
    *s = NblEndScene{};
    s->mode = mode;
    s->input_active = has_focus;
    s->last_ms = now_ms;
    // Kept before the mode's set-up, since the title and the ejection both set it to 0.
    s->kept_vulnerable = nPlayerVulnerable;
    nbl_reset_flight_input();
    switch (mode) {
    case NBL_SCENE_TITLE:
        for (int i = 0; i < NBL_TITLE_SHIPS; ++i)
            s->kept_ships[i] = aMissionShip[NBL_TITLE_FIRST_SHIP + i];
        s->kept_nav = aMissionNavPoint[NBL_TITLE_NAV];
        // Tells nbl_end_scene_end that the copies above are valid and must be written back.
        s->kept_title = 1;
        SetUpTitle();
        break;
    case NBL_SCENE_FUNERAL:
        cViewObject = 0;
        RemoveNavMarker();
        break;
    case NBL_SCENE_EJECTION:
        if (SetUpEjection(s) != 0) return -1;
        break;
    default:
        // Also keeps an unknown mode from reaching the song table below as an index.
        return nbl_fail("Unknown NBL end scene %d", mode);
    }
    nbl_music_play(kSongs[mode], kSongLevel);
    eViewMode = NBL_VIEW_SCENE;
    cCockpitType = kSceneCockpit;
    // Needs the view object that the mode's set-up has just chosen.
    PlaceCameraOn(cViewObject);
    nbl_follow_camera();
    nbl_place_space_dust();
    nDrawnFrames = 0;
    return 0;
}

int nbl_end_scene_blocked(const NblEndScene& s) {
    return s.paused || !s.input_active;
}

// The title may be left at once; the funeral and the ejection must first run their opening steps.
int nbl_end_scene_can_continue(const NblEndScene& s) {
    return s.mode == NBL_SCENE_TITLE || s.steps >= NBL_SCENE_CONTINUE_STEP;
}

// Returns NBL_SCENE_ON to go on, 0 for continue, 1 for skipped and 2 for quit. Keys and clicks act
// on release, and only when the scene saw the press, so letting go of a key held since the
// previous screen does nothing.
int nbl_end_scene_event(NblEndScene* s, const DemoEvent& e, uint32_t now_ms, int has_focus) {
    const bool title = s->mode == NBL_SCENE_TITLE;
    switch (e.kind) {
    case DEMO_EVENT_QUIT:
        return 2;
    case DEMO_EVENT_FOCUS_LOST:
        s->input_active = 0;
        nbl_reset_flight_input();
        return NBL_SCENE_ON;
    case DEMO_EVENT_FOCUS_GAINED:
        s->input_active = has_focus;
        // Without this, the time since the last pass, spent without focus, would count toward the
        // next step.
        s->last_ms = now_ms;
        return NBL_SCENE_ON;
    case DEMO_EVENT_KEY_DOWN:
        // Otherwise holding the pause key would flip the pause again and again.
        if (e.repeat) return NBL_SCENE_ON;
        if (e.key == 'p' || (title && e.key == DEMO_KEY_ESCAPE)) {
            s->paused = !s->paused;
            s->last_ms = now_ms;
        } else if (!title && IsSkipKey(e.key)) {
            s->skip_key = e.key;
        } else if (IsContinueKey(e.key) && !s->paused) {
            s->continue_key = e.key;
        } else if (title && IsTitleKey(e.key)) {
            nbl_play_sound(kTitleKeySound, kLoud);
        }
        return NBL_SCENE_ON;
    case DEMO_EVENT_KEY_UP:
        // Skipping works while paused and before the continue step as well.
        if (s->skip_key != 0 && e.key == s->skip_key) return 1;
        if (s->continue_key != 0 && e.key == s->continue_key) {
            s->continue_key = 0;
            // The step count is tested here and not at the press, so a key pressed a little early
            // still counts if it is let go late enough. The press is forgotten either way.
            if (!s->paused && nbl_end_scene_can_continue(*s)) return 0;
        }
        return NBL_SCENE_ON;
    case DEMO_EVENT_BUTTON_DOWN:
        // On the title both the press and the release must fall on the button; in the other scenes
        // a click anywhere will do.
        if (e.button == kMouseLeft) s->click = !title || Inside(s->button, e.x, e.y);
        return NBL_SCENE_ON;
    case DEMO_EVENT_BUTTON_UP:
        if (e.button != kMouseLeft || !s->click) return NBL_SCENE_ON;
        s->click = 0;
        if (s->paused || !nbl_end_scene_can_continue(*s)) return NBL_SCENE_ON;
        return !title || Inside(s->button, e.x, e.y) ? 0 : NBL_SCENE_ON;
    default:
        return NBL_SCENE_ON;
    }
}

int nbl_end_scene_run_steps(NblEndScene* s, uint32_t now_ms) {
    CountTime(&s->accumulator_ms, &s->last_ms, now_ms, nbl_end_scene_blocked(*s));
    if (nbl_end_scene_blocked(*s) || s->accumulator_ms < NBL_SCENE_STEP_MS) return 0;
    // With a 50 ms step and 130 ms gathered, one step runs and 30 ms are kept; the other 50 ms are
    // dropped.
    s->accumulator_ms %= NBL_SCENE_STEP_MS; // one step a pass: a stall brings no burst
    if (s->mode == NBL_SCENE_TITLE)
        TitleStep();
    else
        AftermathStep(s->steps);
    TimerTicks();
    nbl_demo_sim_step();
    nbl_follow_camera();
    nbl_update_space_dust();
    // Counts steps here, not pictures drawn, and sets the pace of the title's blinking. It wraps
    // from 65535 to 0.
    nDrawnFrames = uint16_t(nDrawnFrames + 1);
    ++s->steps;
    // The title timing out gives the same result as a skip. ScenePasses returns it after drawing
    // this last step.
    if (s->mode == NBL_SCENE_TITLE && s->steps >= NBL_TITLE_STEPS) s->result = 1;
    return 1;
}

void nbl_end_scene_end(NblEndScene* s, int result) {
    // An early skip can cut the scene off before AftermathStep has blown up the abandoned ship, so
    // that is done here.
    if (s->mode == NBL_SCENE_EJECTION && result == 1 && s->steps < NBL_SCENE_CONTINUE_STEP)
        ExplodeObject(kPlayer);
    nPlayerVulnerable = s->kept_vulnerable;
    if (s->kept_title) {
        for (int i = 0; i < NBL_TITLE_SHIPS; ++i)
            aMissionShip[NBL_TITLE_FIRST_SHIP + i] = s->kept_ships[i];
        aMissionNavPoint[NBL_TITLE_NAV] = s->kept_nav;
        // Lowered so that a second call does not write the copies back again.
        s->kept_title = 0;
        // Only the title stops its music; after a funeral or an ejection the song plays on.
        nbl_music_stop();
        nbl_stop_effects();
        // Must follow the stopping of the effects, which would cut it off.
        if (result == 0) nbl_play_sound(kStartSound, kLoud);
    } else {
        nbl_stop_effects();
    }
    s->result = result;
}

// ---- The loop over the window ----

namespace {

// What a scene draws beside the space frame: the title pictures, or the font of the line.
struct SceneArt {
    NblBlob pictures;
    NblTexture* picture[2] = {};
    // The second picture's place is also the title's button, which nbl_run_end_scene copies into
    // the scene.
    NblRect rect[2];
    NblFont font;
};

// A failure may leave the art half loaded. The caller passes it to FreeArt whatever the result, so
// nothing is released here.
int LoadArt(const NblDemoContext& d, int mode, SceneArt* art) {
    if (mode != NBL_SCENE_TITLE) {
        if (nbl_font_load(d.renderer, &art->font, kFontSize, ".") != 0) return -1;
        return mode == NBL_SCENE_EJECTION ? nbl_load_object_sprites(NBL_EJECTED_PILOT_TYPE) : 0;
    }
    if (cmf_load_chunk(&d.space, "RCRM", 47, &art->pictures) != 0) return -1;
    for (uint32_t i = 0; i < 2; ++i) {
        NblFrame frame;
        if (nbl_frame_get(&art->pictures, i, &frame) != 0) return -1;
        art->rect[i] = NblRect{frame.x, frame.y, frame.width, frame.height};
        art->picture[i] = nbl_frame_texture(d.renderer, &art->pictures, i, d.palette);
        if (!art->picture[i]) return -1;
    }
    return 0;
}

// Copes with art that was partly loaded or not loaded, and clears what it frees, so a second call
// finds no textures to destroy.
void FreeArt(SceneArt* art) {
    for (NblTexture*& t : art->picture)
        if (t) nbl_texture_destroy(t);
    art->picture[0] = art->picture[1] = nullptr;
    if (art->font.texture) nbl_texture_destroy(art->font.texture);
    art->font = NblFont{};
    nbl_blob_free(&art->pictures);
}

int DrawScene(const NblDemoContext& d, const NblEndScene& s, const SceneArt& art) {
    if (DrawSpace(d) != 0) return -1;
    if (s.mode == NBL_SCENE_TITLE) {
        if (nbl_render_copy(d.renderer, art.picture[0], NblRect{0, 0, art.rect[0].w, art.rect[0].h},
                            art.rect[0]) != 0)
            return -1;
        // Shown for steps 0 to 3 of each six and hidden for 4 and 5. While the scene is blocked
        // the count stands still, and so does the blinking.
        if (nDrawnFrames % kBlinkPeriod < kBlinkShown &&
            nbl_render_copy(d.renderer, art.picture[1], NblRect{0, 0, art.rect[1].w, art.rect[1].h},
                            art.rect[1]) != 0)
            return -1;
    } else if (nbl_end_scene_can_continue(s)) {
        const int x =
            s.mode == NBL_SCENE_EJECTION
                ? 10
                : DEMO_WINDOW_WIDTH / 2 - nbl_text_width(&art.font, NBL_CONTINUE_TEXT) / 2;
        if (nbl_draw_text(d.renderer, &art.font, x, kContinueY, Bgr(d.palette, kTextColour),
                          NBL_CONTINUE_TEXT) != 0)
            return -1;
    }
    // Drawn last so that it lies over the scene and its text.
    if (nbl_end_scene_blocked(s) &&
        nbl_draw_pause_overlay(d, s.mode == NBL_SCENE_TITLE, s.paused) != 0)
        return -1;
    return nbl_present();
}

// Whether the scene stands still waiting for input: paused or unfocused, or past what it
// shows, with no key or click of its own waiting for a release.
bool WaitsForInput(const NblEndScene& s) {
    if (s.skip_key || s.continue_key || s.click) return false;
    // The title counts as waiting from its first pass, although its step limit would end it in
    // time, so an unattended run does not sit through it.
    return nbl_end_scene_blocked(s) || s.mode == NBL_SCENE_TITLE || nbl_end_scene_can_continue(s);
}

int ScenePasses(const NblDemoContext& d, NblEndScene* s, const SceneArt& art) {
    bool draw = true;
    // Neither 0 nor 1, so it differs from any real blocked state.
    int drawn_blocked = -1;
    for (;;) {
        const uint32_t pass_ms = demo_window_ticks_ms();
        // Asked before the events are taken: if this pass takes the last scripted input, the scene
        // still gets another pass to act on it before giving up.
        const int can_come = InputCanCome();
        DemoEvent e;
        while (demo_window_next_event(&e, 0)) {
            const int r =
                nbl_end_scene_event(s, e, demo_window_ticks_ms(), demo_window_has_focus());
            if (r != NBL_SCENE_ON) return r;
            draw = true;
        }
        const int blocked = nbl_end_scene_blocked(*s);
        nbl_audio_pause(blocked);
        // Reads the clock afresh. An event above may have set the last time later than pass_ms,
        // and the unsigned difference would then wrap to a huge elapsed time.
        if (nbl_end_scene_run_steps(s, demo_window_ticks_ms()) > 0) draw = true;
        if (draw || blocked != drawn_blocked) {
            if (DrawScene(d, *s, art) != 0) return -1;
            draw = false;
            drawn_blocked = blocked;
        }
        // Tested after drawing, so the step that ended the scene is still seen.
        if (s->result != NBL_SCENE_ON) return s->result;
        // Unattended, a scene waiting for a key would wait for ever.
        if (!can_come && WaitsForInput(*s)) {
            std::fprintf(stderr, "NBL scene %d: no input can come; quitting after %u steps.\n",
                         s->mode, s->steps);
            return 2;
        }
        demo_window_wait_event(
            NextPass(s->accumulator_ms, s->last_ms, NBL_SCENE_STEP_MS, blocked, pass_ms));
    }
}

} // namespace

namespace {
int (*s_run_for_test)(int mode) = nullptr;
} // namespace

// While a function is set, nbl_run_end_scene calls it in place of the scene; null brings the real
// scenes back.
void nbl_end_scene_set_run_for_test(int (*run)(int mode)) {
    s_run_for_test = run;
}

int nbl_run_end_scene(int mode) {
    service_note(("nbl_run_end_scene " + std::to_string(mode)).c_str());
    if (s_run_for_test) return s_run_for_test(mode);
    NblDemoContext* d = nbl_demo_context();
    if (!d || !d->renderer) return nbl_fail("The NBL end scenes need the demo window");
    SDL_Cursor* shape = demo_window_pointer_shape();
    const int pointer_shown = demo_window_show_pointer(-1);
    nbl_reset_flight_input();
    demo_window_set_grab(0);
    demo_window_show_pointer(mode == NBL_SCENE_TITLE ? 1 : 0);
    if (mode == NBL_SCENE_TITLE) demo_window_set_pointer_shape(nullptr);
    SceneArt art;
    // Shared between calls, so one scene must end before another begins. nbl_end_scene_begin
    // clears it first.
    static NblEndScene scene; // the kept records are large
    // Loaded before the scene begins, so missing art fails while the game's records are still
    // untouched.
    int result = LoadArt(*d, mode, &art);
    if (result == 0)
        result = nbl_end_scene_begin(&scene, mode, demo_window_ticks_ms(), demo_window_has_focus());
    if (result == 0) {
        // Must come after nbl_end_scene_begin, which resets the whole scene and would wipe the
        // button.
        scene.button = art.rect[1];
        std::fprintf(stderr, "NBL demo: end scene %d\n", mode);
        result = ScenePasses(*d, &scene, art);
        char kept[512];
        // The calls that end the scene may replace the error text, so the one that explains the
        // failure is copied and set again. The same is done around the clean-up below.
        std::snprintf(kept, sizeof kept, "%s", sdl_error_text());
        nbl_end_scene_end(&scene, result);
        std::fprintf(stderr, "NBL demo: end scene %d ended with %d after %u steps\n", mode, result,
                     scene.steps);
        if (result == -1) sdl_set_error_text(kept);
    }
    char kept[512];
    std::snprintf(kept, sizeof kept, "%s", sdl_error_text());
    if (mode == NBL_SCENE_TITLE) demo_window_set_pointer_shape(shape);
    demo_window_show_pointer(pointer_shown);
    FreeArt(&art);
    nbl_reset_flight_input();
    if (result == -1) sdl_set_error_text(kept);
    return result;
}

// ---- The autopilot's fly-by ----

namespace {

struct FlyBy {
    int paused = 0;
    int input_active = 0;
    int skip_key = 0;
    uint32_t accumulator_ms = 0;
    uint32_t last_ms = 0;
};

// The nav point checks of the flight step.
void NavChecks() {
    // The range is checked first because the current nav point can be negative or past the count.
    if (cCurrentNavPoint >= 0 && cCurrentNavPoint < cNavPointCount &&
        IsNavPointGroupGone(cCurrentNavPoint))
        SelectNextNavPoint();
    // Checks one nav point a step in turn: with three points, frames 0, 1, 2, 3 check 0, 1, 2, 0.
    // The cast keeps the index from going negative, and the count test avoids dividing by zero.
    if (cNavPointCount >= 1) CheckNavPointArrival(int(uint16_t(nSpaceFrame) % cNavPointCount));
}

// One step of the fly-by, run through the flight's seam so that a recording keeps it.
void FlyByStep(void*) {
    TimerTicks();
    nbl_demo_sim_step();
    nbl_update_space_dust();
    StartNextWaveIfCleared();
    NavChecks();
}

// Returns 0 when the frames have run out or the player skipped, 1 to quit and -1 on failure.
// Unlike the scenes above, it draws once for each step.
int FlyByPasses(const NblDemoContext& d, int frames) {
    // At least 1, because the gathered time is taken modulo this below.
    const uint32_t period = uint32_t(std::max<int32_t>(1, nFrameMilliseconds.load()));
    FlyBy f;
    f.input_active = demo_window_has_focus();
    f.last_ms = demo_window_ticks_ms();
    int drawn_blocked = -1;
    bool changed = true;
    for (;;) {
        const uint32_t pass_ms = demo_window_ticks_ms();
        const int can_come = InputCanCome();
        DemoEvent e;
        while (demo_window_next_event(&e, 0)) {
            changed = true;
            switch (e.kind) {
            case DEMO_EVENT_QUIT:
                // A quit is 1 here and not the scenes' 2, since the result goes into the demo's
                // end request.
                return 1;
            case DEMO_EVENT_FOCUS_LOST:
                f.input_active = 0;
                nbl_reset_flight_input();
                break;
            case DEMO_EVENT_FOCUS_GAINED:
                f.input_active = demo_window_has_focus();
                f.last_ms = demo_window_ticks_ms();
                break;
            case DEMO_EVENT_KEY_DOWN:
                if (e.repeat) break;
                if (e.key == 'p') {
                    f.paused = !f.paused;
                    f.last_ms = demo_window_ticks_ms();
                } else if (IsSkipKey(e.key) && !nbl_flight_replaying()) {
                    // Ignored during a replay, where the recording decides the length of the
                    // fly-by.
                    f.skip_key = e.key;
                }
                break;
            case DEMO_EVENT_KEY_UP:
                if (f.skip_key != 0 && e.key == f.skip_key) return 0;
                break;
            default:
                break;
            }
        }
        const int blocked = f.paused || !f.input_active;
        nbl_audio_pause(blocked);
        CountTime(&f.accumulator_ms, &f.last_ms, demo_window_ticks_ms(), blocked);
        if (!blocked && frames > 0 && f.accumulator_ms >= period) {
            // Runs one step however much time was gathered: with a period of 50 and 130 ms, 80 %
            // 50 leaves 30.
            f.accumulator_ms = (f.accumulator_ms - period) % period;
            // A replay flies the steps the recorded fly-by flew, and ends where it ended.
            if (!nbl_flight_scene_step(FlyByStep, nullptr)) return 0;
            if (DrawSpace(d) != 0 || nbl_present() != 0) return -1;
            nDrawnFrames = uint16_t(nDrawnFrames + 1);
            --frames;
        }
        // With a skip key still down the loop goes on past its last frame until the release, so
        // that the release is not left for the flight.
        if (frames <= 0 && !f.skip_key) return 0;
        // No steps run while blocked, so the picture is redrawn only when an event came or the
        // blocking began.
        if (blocked && (changed || blocked != drawn_blocked)) {
            if (DrawSpace(d) != 0 || nbl_draw_pause_overlay(d, 0, f.paused) != 0 ||
                nbl_present() != 0)
                return -1;
        }
        drawn_blocked = blocked;
        changed = false;
        if (!can_come && blocked && !f.skip_key) {
            nbl_quit_for_no_input("fly-by");
            return 1; // the fly-by's quit, written into the demo's end request
        }
        demo_window_wait_event(NextPass(f.accumulator_ms, f.last_ms, period, blocked, pass_ms));
    }
}

} // namespace

int nbl_demo_run_autopilot_camera(int view, int flags, int frames) {
    NblDemoContext* d = nbl_demo_context();
    if (view != kFlyByView || flags != 0 || !d || !d->renderer) {
        const int result = nbl_fail("NBL autopilot camera is unavailable");
        // The result goes into the end request as well as being returned, on failure here and
        // after a normal run below.
        if (d) d->end_request = result;
        return result;
    }
    // The flight goes on after the fly-by, so its view, view object and cockpit are kept and put
    // back.
    const int32_t kept_view = eViewMode;
    const int8_t kept_object = cViewObject, kept_cockpit = cCockpitType;
    nbl_reset_flight_input();
    eViewMode = kFlyByView;
    cViewObject = 0;
    cCockpitType = kSceneCockpit;
    PlaceCameraOn(kPlayer);
    UpdateCamera();
    nbl_place_space_dust();
    RemoveNavMarker();
    nbl_end_afterburner_sound();
    nbl_play_sound(kFlyBySound, kLoud);
    const int result = FlyByPasses(*d, frames);
    char kept[512];
    std::snprintf(kept, sizeof kept, "%s", sdl_error_text());
    nbl_stop_sound(kFlyBySound);
    // The loop can end while blocked, with the sound paused, so the sound is started again here.
    nbl_audio_pause(0);
    eViewMode = kept_view;
    cViewObject = kept_object;
    cCockpitType = kept_cockpit;
    // Comes after the view is put back, so that the camera and the dust are set for the flight's
    // own view and not the fly-by's.
    nbl_update_camera();
    nbl_place_space_dust();
    nbl_reset_flight_input();
    d->end_request = result;
    if (result == -1) sdl_set_error_text(kept);
    return result;
}
