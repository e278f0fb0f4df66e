// The drawn cinematics around a sortie: the scramble, the hangar departure and arrival in the
// cinema buffer, the funeral's launch deck, and in the space view the launch tube, the landing
// approach, the ejection and the stranded ending. Each first offers its HD movie and draws its
// own frames only when there is none.
#include "campaign/cinematics.h"

#include "audio/audio_services.h"
#include "campaign/conversations.h"
#include "campaign/funeral.h"
#include "campaign/scene_actors.h"
#include "campaign/scene_effects.h"
#include "campaign/scene_player.h"
#include "engine/colors.h"
#include "engine/memory.h"
#include "engine/packet.h"
#include "engine/palette.h"
#include "engine/shape.h"
#include "engine/text.h"
#include "engine/view_window.h"
#include "engine/viewport.h"
#include "flight/autopilot.h"
#include "flight/campaign_record.h"
#include "flight/cockpit.h"
#include "flight/collisions.h"
#include "flight/flight_audio.h"
#include "flight/flight_loop.h"
#include "flight/mission.h"
#include "flight/objects.h"
#include "flight/projection.h"
#include "flight/random.h"
#include "flight/ship_class.h"
#include "flight/space_scene.h"
#include "flight/views.h"
#include "platform/console.h"
#include "platform/dib.h"
#include "platform/dos.h"
#include "platform/event_queue.h"
#include "platform/events.h"
#include "platform/joystick_calibration.h"
#include "platform/presenter.h"
#include "render/render_services.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace {

// The funeral's deck where the procession starts.
constexpr FuneralScene kFuneralStart = {180, 70, 30, 112, 16, 2, 4, 0, 0, {}, {}, 0};

// Indexed by fighter type, these complete the movie names, as in "scramble-" or "launch-exit-"
// plus the entry.
constexpr const char* kFighterNames[FIGHTER_TYPES] = {"vuzeda", "viveda", "zazezuri", "voraze"};

// Music and sound effects of the scenes.
constexpr int kScrambleMusic = 27, kLandingMusic = 28, kArrivalMusic = 29, kEjectionMusic = 31;
constexpr int kSoundScramble = 14, kSoundRollOut = 15, kSoundLaunchReady = 16;
constexpr int kSoundHangar = 17, kSoundLanding = 18, kSoundDeckStop = 19, kSoundBrakes = 11;
constexpr int kSoundLaunch = 20, kSoundEject = 33, kSoundPodAway = 34, kSoundExplosion = 4;

constexpr int kSubtitleY = 160;
constexpr int kFrameBytes = FRAME_WIDTH * FRAME_HEIGHT;

// The hangar: the counter sprite's rise over the fighter, the second part's place.
constexpr int16_t kCounterRise[FIGHTER_TYPES] = {25, 16, 15, 11};
// Offsets of the fighter art's frame 2 from the fighter's position. Row 0 is not drawn from,
// because type 0 shows a scaled frame 1 instead.
constexpr int16_t kPartTwo[FIGHTER_TYPES][2] = {{0, 0}, {153, 5}, {148, 0}, {158, 6}};
struct HangarStart {
    int16_t fighter_x, fighter_y, part_x, part_y;
};
// Starting places by fighter type. The rollout adds 4 to x over 10 + 27 steps and takes 2 from y
// over the first 10, so type 0 goes from (-40, 96) to (108, 76).
constexpr HangarStart kDepartureStart[FIGHTER_TYPES] = {
    {-40, 96, -95, 71}, {-30, 80, -15, 76}, {-40, 86, 4, 83}, {-40, 80, -22, 67}};
// The lift takes 2 from y in each of 30 steps, so type 0 rises from 140 to 80. The part starts at
// its own place and moves by the same amount, which keeps the two together.
constexpr HangarStart kArrivalStart[FIGHTER_TYPES] = {
    {124, 140, 69, 115}, {124, 130, 94, 125}, {124, 134, 124, 132}, {124, 126, 96, 113}};
// The scale is drawn for type 0 alone. It grows by 2 over 23 departure steps, 316 to 362, and
// shrinks by 2 over 30 arrival steps, 360 to 300.
constexpr int16_t kDeparturePartScale = 316, kArrivalPartScale = 360;

constexpr const char* kArrivalCaption[4] = {
    "You got away pretty clean, sir!",
    "Looks like it got a little hot out there, sir!",
    "You sure got yourself shot up, sir!",
    "Glad to see you made it back alive, sir.",
};
// Ends each arrival sequence. It is a marker and not a frame: the player looks one entry ahead and
// holds the last frame when it meets this value.
constexpr int16_t kSequenceEnd = 64;
constexpr int16_t kArrivalClean[] = {0,  1,  2,  3,  11, 12, 13, 14, 14, 14, 14,
                                     14, 14, 14, 13, 12, 11, 3,  2,  1,  0,  kSequenceEnd};
constexpr int16_t kArrivalHot[] = {0, 15, 16, 17, 18, 19, 19, 18, 17, 16, 15, 0, kSequenceEnd};
constexpr int16_t kArrivalShotUp[] = {0,  1,  2, 3, 4, 5, 6, 7, 8, 9, 10, 10,
                                      10, 10, 8, 7, 6, 5, 4, 3, 2, 1, 0,  kSequenceEnd};
// Indexed by the clamped damage level; levels 2 and 3 share one sequence and differ in their
// captions.
constexpr const int16_t* kArrivalSequence[4] = {kArrivalClean, kArrivalHot, kArrivalShotUp,
                                                kArrivalShotUp};

// The landing approach: the fighter's frame and vertical step for steps 0..23; steps 24..47
// mirror them.
constexpr int kApproachHalf = 24;
constexpr int16_t kApproachFrame[kApproachHalf] = {36, 32, 32, 32, 32, 32, 32, 32, 25, 25, 25, 25,
                                                   25, 25, 25, 25, 18, 18, 18, 18, 18, 18, 18, 18};
// The steps add up to -39, so a fighter drawn at every step climbs from y 64 to 25 in the first
// half and comes back to 64 in the mirrored half.
constexpr int16_t kApproachStep[kApproachHalf] = {-1, -1, -1, -2, -2, -2, -2, -3, -3, -3, -3, -3,
                                                  -2, -2, -2, -2, -1, -1, -1, -1, -1, 0,  0,  0};
constexpr int kApproachSteps = 100, kHangarEntrySteps = 35, kDeckStopSteps = 50;
// The stop moves the fighter by -7 and +4 in eight steps, and the braking below adds 25 to y in
// fourteen, so from (130, 67) it comes to rest at (123, 96).
constexpr int16_t kStopDx[8] = {-1, -1, -1, -1, -1, -1, -1, 0};
constexpr int16_t kStopDy[8] = {1, 1, 0, 1, 0, 1, 0, 0};
constexpr int16_t kBrakeDy[14] = {3, 3, 3, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1};

// The ejection seat's frames by step (index min (k, 4)); -1 none.
constexpr int16_t kSeatFirst[5] = {0, 1, 1, 3, 3};
constexpr int16_t kSeatSecond[5] = {-1, -1, 2, -1, 4};
constexpr int16_t kSeatBase = 5;
constexpr int kSeatSteps = 10, kPodSteps = 201, kPodExplosionStep = 10;

constexpr int kStrandedSteps = 400, kStrandedTextStep = 160, kStrandedEndStep = 300;
constexpr const char* kStrandedText =
    "\nWith your carrier\ndestroyed, you drift\nendlessly through\nthe void...";

// Cockpit entries of the ejection: the rear picture, the front picture and its lower part.
constexpr int kCockpitRear = 3, kCockpitFront = 0, kCockpitLower = 5;

// The art a hangar scene holds.
struct HangarArt {
    // All eight pointers belong to this struct and are released by FreeHangarArt. A departure
    // leaves crew, damage and arrival null, an arrival leaves departure null, and the drawing
    // skips what is null.
    uint8_t* fighter;
    uint8_t* background;
    uint8_t* departure;
    uint8_t* counter;
    uint8_t* actors;
    uint8_t* crew;
    uint8_t* damage;
    uint8_t* arrival;
};
HangarArt g_hangar = {};
// The ejection's pod stays the art of its class row while the pod may still be drawn.
uint8_t* g_pod_art = nullptr;

const Shape* AsShape(const uint8_t* art) {
    return reinterpret_cast<const Shape*>(art);
}

// Art that is missing comes back as null instead of ending the game, so callers must accept null
// or check for it themselves.
uint8_t* LoadArt(int file, int entry) {
    return static_cast<uint8_t*>(GetPacket(file, entry, PACKET_MAY_FAIL));
}
uint8_t* LoadCinemaArt(int entry) {
    return LoadArt(CINEMA_ART_FILE, entry);
}

// The null check lets a scene run to its end with a picture missing. Direct calls to the scaled
// drawing do not pass through here and need their own check.
void Draw(const Viewport* viewport, const uint8_t* art, int x, int y, int frame) {
    if (art) DrawShape(viewport, x, y, AsShape(art), frame);
}
void DrawScene(const uint8_t* art, int x, int y, int frame) {
    Draw(&sceneViewport, art, x, y, frame);
}

// The scenes' shared cadence: every step moves, one in sFramesPerDraw is drawn.
bool FrameDue() {
    // Setting the countdown to 1 forces the next call to draw, which the scenes do at the start of
    // each part. With sFramesPerDraw at 3, steps 1, 4 and 7 are then drawn. Each call counts as a
    // step, so it must be made once per step.
    if (--sFrameSkipCountdown > 0) return false;
    sFrameSkipCountdown = sFramesPerDraw;
    return true;
}

// The flag is more than the key: several scenes set it themselves after an HD movie has played, so
// that their drawn loops are skipped while the clean-up below them still runs.
bool Escaped() {
    return cEscapePressed != 0;
}

void FreeHangarArt() {
    for (uint8_t** art :
         {&g_hangar.fighter, &g_hangar.background, &g_hangar.departure, &g_hangar.counter,
          &g_hangar.actors, &g_hangar.crew, &g_hangar.damage, &g_hangar.arrival})
        FreeAndClear(art);
}

// The old art is released first, so a scene cut short earlier leaves nothing behind and the
// entries not loaded here are null.
void LoadHangarArt(int type, bool arrival) {
    FreeHangarArt();
    g_hangar.fighter = LoadArt(COCKPIT_FILE_BASE + type, COCKPIT_ENTRY_HANGAR_FIGHTER);
    g_hangar.background = LoadCinemaArt(CINEMA_ART_HANGAR);
    if (!arrival) g_hangar.departure = LoadCinemaArt(CINEMA_ART_DEPARTURE);
    g_hangar.counter = LoadCinemaArt(CINEMA_ART_COUNTER);
    g_hangar.actors = LoadCinemaArt(CINEMA_ART_DECK_ACTORS);
    if (arrival) {
        g_hangar.crew = LoadCinemaArt(CINEMA_ART_CREW);
        g_hangar.damage = LoadCinemaArt(CINEMA_ART_DAMAGE);
        g_hangar.arrival = LoadCinemaArt(CINEMA_ART_ARRIVAL);
    }
}

// This does not touch the fighter's and part's places, the part's scale or the arrival flag; each
// scene must set those before its first frame is drawn.
void ResetHangarScene() {
    hangarScene.sprite_frame = 0;
    hangarScene.damage_x = HANGAR_DAMAGE_HIDDEN;
    hangarScene.damage_y = 0;
    hangarScene.counter_frame = 0;
    hangarScene.crew_count = 0;
}

// Memory mode 1 cues a track that is already resident, other modes load it. Either way that comes
// before the request to play it.
void StartMusic(int track) {
    if (nMemoryMode == 1)
        CueResidentMusic(track);
    else
        LoadSceneMusic(track);
    RequestMusic(track, 1, -1);
}

// ---- The scramble ----

struct Pilot {
    int16_t x, frame;
};
Pilot g_pilot_a = {}, g_pilot_b = {};
int16_t g_background_x = 0;
int g_overlay = 0;
uint8_t* g_scramble_art = nullptr;

// One random index picks an entry from both rows, and in each of the four columns the two pilots
// get different overlays.
constexpr int16_t kOverlayA[4] = {3, 5, 4, 6};
constexpr int16_t kOverlayB[4] = {4, 3, 6, 3};
constexpr int16_t kRunFirst = 7, kRunLast = 18, kTurnFirst = 21, kTurnLast = 26;

void DrawStanding(const Pilot& pilot, int row, int overlay) {
    const Shape* art = AsShape(g_scramble_art);
    // The art's bottom edge, measured as if drawn at y 0, is taken from the wanted row, so frames
    // of different heights keep their feet on the same line. A bottom edge of 90 and row 127 give
    // y 37. The overlay uses the same place and so stays on the pilot.
    const int y = row - GetShapeFrameEdge(0, 0, art, pilot.frame, 3);
    DrawScene(g_scramble_art, pilot.x, y, pilot.frame);
    DrawScene(g_scramble_art, pilot.x, y, overlay);
}

// Positions move on every step but the running frames advance only when one is drawn, so skipped
// drawing does not slow the movement. The background position carries over between the runs.
void RunPilotsRunning(int frames) {
    for (int n = 0; n < frames && !Escaped(); ++n) {
        PumpEvents();
        if (FrameDue()) {
            // Panels stand 320 apart and scroll by 12 a step. By the last of the scene's 72 steps
            // the first one stands at -852, which puts the third at -212 and the fourth at 108, so
            // the fourth is needed to fill the right side.
            for (int k = 0; k < 4; ++k)
                DrawScene(g_scramble_art, g_background_x + 320 * k, 0, k % 2);
            DrawStanding(g_pilot_a, 127, kOverlayA[g_overlay]);
            DrawStanding(g_pilot_b, 137, kOverlayB[g_overlay]);
            PresentCinemaBuffer();
            for (Pilot* p : {&g_pilot_a, &g_pilot_b})
                if (++p->frame > kRunLast) p->frame = kRunFirst;
        }
        g_background_x = int16_t(g_background_x - 12);
        g_pilot_b.x = int16_t(g_pilot_b.x + 3);
        g_pilot_a.x = int16_t(g_pilot_a.x + 2);
    }
}

void RunPilotsTurning(int frames) {
    constexpr int16_t kTurnY = -14;
    // The turn has six frames, 21..26, and the second pilot starts three later, so the two are
    // half a cycle apart.
    int16_t frame_a = kTurnFirst, frame_b = kTurnFirst + 3;
    for (int n = 0; n < frames && !Escaped(); ++n) {
        PumpEvents();
        if (FrameDue()) {
            // Three panels are enough here: the turn begins at -288 after the first run and its
            // last step is at -564, where the third panel starts at 76.
            for (int k = 0; k < 3; ++k)
                DrawScene(g_scramble_art, g_background_x + 320 * k, 0, 2);
            DrawScene(g_scramble_art, g_pilot_a.x, kTurnY, frame_a);
            DrawScene(g_scramble_art, g_pilot_b.x, kTurnY, frame_b);
            PresentCinemaBuffer();
            if (++frame_a > kTurnLast) frame_a = kTurnFirst;
            if (++frame_b > kTurnLast) frame_b = kTurnFirst;
        }
        g_background_x = int16_t(g_background_x - 12);
        g_pilot_a.x = int16_t(g_pilot_a.x + 2);
        g_pilot_b.x = int16_t(g_pilot_b.x + 3);
    }
}

int PlayScrambleMovie() {
    char name[48];
    std::snprintf(name, sizeof name, "scramble-%s", kFighterNames[SceneFighterType()]);
    return cutscene_play(name) ? 1 : 0;
}

// ---- The hangar ----

void StepDepartureLaunchPosition(int type, int frame, int frames) {
    HangarScene& h = hangarScene;
    if (type == 0) {
        h.part_scale = int16_t(h.part_scale + 2);
    } else if (type == 2 && frame == frames - 2) {
        h.part_y = int16_t(h.part_y + 1);
    } else {
        h.part_x = int16_t(h.part_x - 2);
    }
    if (h.counter_frame <= 34) ++h.counter_frame;
}

// ---- The launch ----

uint8_t* g_launch_art = nullptr;

// The movie draws over the screen, so the picture is copied before and put back after it. When
// there is no screen or no memory for the copy the movie still plays and nothing is restored.
void PlayLaunchExitMovie() {
    if (Escaped()) return;
    char name[48];
    std::snprintf(name, sizeof name, "launch-exit-%s", kFighterNames[SceneFighterType()]);
    uint8_t* frame = DIBgetBits();
    uint8_t* saved = frame ? static_cast<uint8_t*>(AllocMem(kFrameBytes, 0)) : nullptr;
    if (saved) std::memcpy(saved, frame, kFrameBytes);
    cutscene_play(name);
    if (saved) {
        // The screen's address is asked for again rather than kept across the movie, so a picture
        // that has been replaced or is gone is not written through an old pointer.
        if (uint8_t* now = DIBgetBits()) std::memcpy(now, saved, kFrameBytes);
        FreeMem(saved);
    }
}

// ---- The landing approach ----

uint8_t* g_landing_art = nullptr;
uint8_t* g_deck_actors = nullptr;

struct DeckFighter {
    int16_t x, y, scale;
};

// The hangar over the space picture: the deck, the crew, the fighter; `lift` the height of the
// marshal (actor art frame 16) and `cart_x` where the cart (frame 2) stands.
void DrawHangarEntry(const uint8_t* fighter_art, const DeckFighter& f, int marshal_dx, int lift,
                     int cart_x) {
    // The order of the calls is the depth: the deck and actor 0 lie behind the fighter, while
    // actors 3, 4 and 1, the marshal, the front piece of the deck and the cart cover it.
    const Viewport* v = &frameViewport;
    Draw(v, g_landing_art, sceneOffset.x + 239, sceneOffset.y, 0);
    Draw(v, g_landing_art, sceneOffset.x + 240, sceneOffset.y, 1);
    DrawSceneActor(0);
    // This drawing bypasses Draw, so the missing art is tested here.
    if (fighter_art) DrawShapeScaled(v, f.x, f.y, AsShape(fighter_art), 16, 0, f.scale, 0);
    DrawSceneActor(3);
    DrawSceneActor(4);
    DrawSceneActor(1);
    Draw(v, g_deck_actors, sceneOffset.x + 60 + marshal_dx, sceneOffset.y + lift, 16);
    Draw(v, g_landing_art, sceneOffset.x + 80, sceneOffset.y + 134, 8);
    Draw(v, g_deck_actors, cart_x, sceneOffset.y + 96, 2);
    SyncDisplay();
    CopySpaceToScreen();
}

// Slot 0 and the carrier's slot count as free while a step simulates and projects the objects. The
// approach marks them as fighters again just before sorting and drawing, so they appear at the
// places it writes by hand.
void ClearSceneClasses(int carrier) {
    aeObjectClass[0] = CLASS_FREE;
    aeObjectClass[carrier] = CLASS_FREE;
}

} // namespace

HangarScene hangarScene = {};
int32_t bSceneMovieShown = 0;
FuneralScene funeralScene = kFuneralStart;

// Edges are 0 left, 1 top, 2 right, and any other value gives the bottom. A null shape or a frame
// without a rectangle yields 0, which callers use as a plain offset.
int16_t GetShapeFrameEdge(int x, int y, const Shape* shape, int frame, int edge) {
    ScreenRect rect = {};
    if (!shape || !GetShapeFrameRect(&rect, x, y, shape, frame)) return 0;
    switch (edge) {
    case 0:
        return rect.left;
    case 1:
        return rect.top;
    case 2:
        return rect.right;
    default:
        return rect.bottom;
    }
}

// The movie flag and the escape flag are both left as they are at the end. PlayHangarDeparture
// tests them and skips its own frames after either a movie or an escape.
void PlayScrambleScene() {
    StartMusic(kScrambleMusic);
    OpenCinemaBuffer();
    g_pilot_a = {70, kRunFirst};
    g_pilot_b = {170, kRunFirst + 3};
    g_background_x = 0;
    g_scramble_art = LoadCinemaArt(CINEMA_ART_SCRAMBLE);
    // The mask keeps the index in 0..3 whatever the generator returns; a raw 0 becomes -1 and then
    // 3.
    g_overlay = (RandomRaw() - 1) & 3;
    PlaySoundEffect(kSoundScramble, -1, 0);
    cEscapePressed = 0;
    sFrameSkipCountdown = 1;

    bSceneMovieShown = PlayScrambleMovie();
    if (!bSceneMovieShown) {
        RunPilotsRunning(24);
        if (!Escaped()) {
            // The first run ends with the pilots at 118 and 242, and the turn starts them again at
            // 90 and 200. The second run goes on from where the turn leaves them, 138 and 272,
            // with just the running frames set back.
            g_pilot_a.x = 90;
            g_pilot_b.x = 200;
            sFrameSkipCountdown = 1;
            RunPilotsTurning(24);
            g_pilot_a.frame = kRunFirst;
            g_pilot_b.frame = kRunFirst + 3;
            RunPilotsRunning(24);
        }
    }
    StopSoundEffect(0, 10);
    FreeAndClear(&g_scramble_art);
    CloseCinemaBuffer();
}

void DrawHangarFrame() {
    const HangarScene& h = hangarScene;
    // The type indexes the counter, part and crew tables, so it is clamped before any of them is
    // read.
    const int type = ClampFighterType(h.fighter_type);
    DrawScene(g_hangar.background, sceneOffset.x - 1, sceneOffset.y, 0);
    DrawScene(g_hangar.background, sceneOffset.x, sceneOffset.y, 1);
    // Pictures are laid from back to front: background, actors, counter, fighter, its parts, then
    // the crew and the arrival figures over them.
    for (int actor : {0, 3, 4, 2})
        DrawSceneActor(actor);
    if (!h.arrival)
        DrawScene(g_hangar.departure, h.fighter_x + 40, h.fighter_y - 40, h.sprite_frame);
    DrawScene(g_hangar.counter, h.fighter_x + 10, h.fighter_y - kCounterRise[type],
              h.counter_frame);
    DrawScene(g_hangar.fighter, h.fighter_x, h.fighter_y, 0);
    if (type == 0) {
        // The scaled drawing is called directly and has no null check of its own here, unlike
        // DrawScene.
        if (g_hangar.fighter)
            DrawShapeScaled(&sceneViewport, h.part_x, h.part_y, AsShape(g_hangar.fighter), 1, 0,
                            h.part_scale, 0);
    } else {
        DrawScene(g_hangar.fighter, h.fighter_x + kPartTwo[type][0],
                  h.fighter_y + kPartTwo[type][1], 2);
        DrawScene(g_hangar.fighter, h.part_x, h.part_y, 1);
    }
    // Both the count and each spot number are bounded, so a bad value in the scene state cannot
    // read past the crew table.
    for (int n = 0; n < h.crew_count && n < CREW_SPOTS; ++n) {
        const int spot = std::clamp<int>(h.crew_spot[n], 0, CREW_SPOTS - 1);
        const CrewSpot& s = kCrewSpots[type][spot];
        DrawScene(g_hangar.crew, h.fighter_x + s.dx, h.fighter_y + s.dy, s.frame);
    }
    if (h.arrival) {
        if (h.damage_x != HANGAR_DAMAGE_HIDDEN)
            DrawScene(g_hangar.damage, h.damage_x, h.damage_y, 0);
        DrawScene(g_hangar.arrival, 100, 127, h.sprite_frame);
    }
    PresentCinemaBuffer();
}

// An escape or a movie in the scramble skips the whole drawn part, but the music is still stopped
// and the movie flag still cleared. An earlier escape stays set for PlayLaunchScene, while one
// pressed during this scene's own frames is cleared and does not skip the launch.
void PlayHangarDeparture() {
    ResetHangarScene();
    if (!Escaped() && !bSceneMovieShown) {
        OpenCinemaBuffer();
        HangarScene& h = hangarScene;
        const int type = SceneFighterType();
        h.fighter_type = int16_t(type);
        LoadHangarArt(type, false);
        h.arrival = 0;
        sceneOffset = {64, 0};
        pSceneActorViewport = &sceneViewport;
        SetSceneActor(130, 94, 1, 0, g_hangar.actors, SHAPE_SCALE_ONE, 0, 0, 0);
        SetSceneActor(160, 120, 0, 0, g_hangar.actors, SHAPE_SCALE_ONE, 0, 0, 2);
        SetSceneActor(260, 100, -3, 0, g_hangar.actors, 255, 0, SHAPE_FLIP_X, 3);
        SetSceneActor(260, 100, -3, 0, g_hangar.actors, 255, 0, SHAPE_FLIP_X, 4);
        PlaySoundEffect(kSoundHangar, -1, 0);
        const HangarStart& start = kDepartureStart[type];
        h.fighter_x = start.fighter_x;
        h.fighter_y = start.fighter_y;
        h.part_x = start.part_x;
        h.part_y = start.part_y;
        h.part_scale = kDeparturePartScale;
        sFrameSkipCountdown = 1;

        // Rolled out of the bay, up the ramp.
        for (int n = 0; n < 10 && !Escaped(); ++n) {
            PumpEvents();
            if (FrameDue()) DrawHangarFrame();
            // The scene slides left by 1 while the fighter goes right by 4, here and along the
            // deck, so the offset falls from 64 to 27 over the 37 steps.
            sceneOffset.x = int16_t(sceneOffset.x - 1);
            h.fighter_x = int16_t(h.fighter_x + 4);
            h.fighter_y = int16_t(h.fighter_y - 2);
            h.part_x = int16_t(h.part_x + 4);
            h.part_y = int16_t(h.part_y - 2);
        }
        // Pushed along the deck.
        for (int n = 0; n < 27 && !Escaped(); ++n) {
            PumpEvents();
            if (FrameDue()) DrawHangarFrame();
            ++h.sprite_frame;
            h.fighter_x = int16_t(h.fighter_x + 4);
            h.part_x = int16_t(h.part_x + 4);
            sceneOffset.x = int16_t(sceneOffset.x - 1);
            if (h.counter_frame <= 24) ++h.counter_frame;
        }
        // In the launch position, the canopy closing.
        if (!Escaped()) {
            StopSoundEffect(0, 0);
            // The push increments the frame after drawing, so it ends at 27 with 26 as the last
            // one that could be drawn. Stepping back holds that frame.
            --h.sprite_frame;
            PlaySoundEffect(kSoundRollOut, -1, 0);
            constexpr int kFrames = 23;
            for (int n = 0; n < kFrames && !Escaped(); ++n) {
                PumpEvents();
                // Forces the last step to be drawn whatever sFramesPerDraw is, so the wait below
                // does not hold an older picture.
                if (n == kFrames - 1) sFrameSkipCountdown = 1;
                if (FrameDue()) DrawHangarFrame();
                StepDepartureLaunchPosition(type, n, kFrames);
            }
            StopSoundEffect(0, 0);
            PlaySoundEffect(kSoundLaunchReady, -1, 0);
            if (!Escaped()) WaitTicksOrKey(60);
        }
        cEscapePressed = 0;
        FreeHangarArt();
        FlushSoundEffects();
        CloseCinemaBuffer();
    }
    // StartMusic loaded the scramble track in this mode, so it is stopped and then freed. A
    // resident track of mode 1 must stay in memory.
    if (nMemoryMode == 0) {
        RequestMusicStop();
        FreeSceneMusic(kScrambleMusic);
    }
    bSceneMovieShown = 0;
}

void PlayHangarArrival(int damage) {
    // Four damage levels have captions and sequences; eight crew per level fit the 32 spots.
    damage = ClampDamageLevel(damage);
    RequestMusic(kArrivalMusic, 2, 1);
    SetIdleCallback(JoystickMouseCallback);
    OpenCinemaBuffer();
    HangarScene& h = hangarScene;
    ResetHangarScene();
    h.crew_count = int16_t(ChooseCrewSpots(damage, h.crew_spot));

    const int type = SceneFighterType();
    h.fighter_type = int16_t(type);
    LoadHangarArt(type, true);
    h.arrival = 1;
    SetCinemaTextWindow();
    sceneOffset = {32, 0};
    pSceneActorViewport = &sceneViewport;
    SetSceneActor(140, 88, 2, 0, g_hangar.actors, 128, 0, 0, 3);
    SetSceneActor(139, 88, 2, 0, g_hangar.actors, 128, 0, 0, 4);
    SetSceneActor(240, 94, -1, 0, g_hangar.actors, SHAPE_SCALE_ONE, 0, SHAPE_FLIP_X, 0);
    SetSceneActor(160, 120, 0, 0, g_hangar.actors, SHAPE_SCALE_ONE, 0, 0, 2);
    h.sprite_frame = 0;
    h.counter_frame = 34;
    h.damage_x = HANGAR_DAMAGE_HIDDEN;
    const HangarStart& start = kArrivalStart[type];
    h.fighter_x = start.fighter_x;
    h.fighter_y = start.fighter_y;
    h.part_x = start.part_x;
    h.part_y = start.part_y;
    h.part_scale = kArrivalPartScale;
    PlaySoundEffect(kSoundHangar, -1, 0);
    sFrameSkipCountdown = 1;

    // A movie for this damage level stands in for the drawn arrival. Setting the escape flag skips
    // each loop and the caption, yet the art, buffer and music are still released at the end.
    if (cutscene_play_landing(damage)) cEscapePressed = 1;
    // The lift brings the fighter up.
    for (int n = 0; n < 30 && !Escaped(); ++n) {
        PumpEvents();
        if (FrameDue()) DrawHangarFrame();
        h.fighter_y = int16_t(h.fighter_y - 2);
        h.part_y = int16_t(h.part_y - 2);
    }
    StopSoundEffect(4 * damage, 0);
    if (!Escaped()) {
        // The damage figure is placed from where the lift left the fighter. For type 0 that is
        // (124 + 180, 80 + 50) = (304, 130), and thirty steps of -4 and -1 bring it to (184, 100).
        h.damage_x = int16_t(h.fighter_x + 180);
        h.damage_y = int16_t(h.fighter_y + 50);
        const int16_t* sequence = kArrivalSequence[damage];
        int at = 0;
        h.sprite_frame = sequence[0];
        PlaySoundEffect(kSoundRollOut, -1, 0);
        sFrameSkipCountdown = 1;
        // The frames change in the last 23 of the 30 steps, 7..29. The longest sequence has 23
        // frames and needs 22 changes, so none is cut short.
        constexpr int kFrames = 30, kSequenceFrom = kFrames - 23;
        for (int n = 0; n < kFrames && !Escaped(); ++n) {
            PumpEvents();
            if (FrameDue()) DrawHangarFrame();
            h.damage_x = int16_t(h.damage_x - 4);
            h.damage_y = int16_t(h.damage_y - 1);
            // The reverse of the departure: type 0 shrinks its part, the others slide it right,
            // and type 2 lifts it by 1 on the first step.
            if (type == 0)
                h.part_scale = int16_t(h.part_scale - 2);
            else if (type == 2 && n == 0)
                h.part_y = int16_t(h.part_y - 1);
            else
                h.part_x = int16_t(h.part_x + 2);
            // Testing the next entry before moving keeps the end marker from being used as a
            // frame. The twelve frames of the hot sequence are used up at step 17, and frame 0 is
            // then held.
            if (n >= kSequenceFrom && sequence[at + 1] != kSequenceEnd)
                h.sprite_frame = sequence[++at];
        }
    }
    StopSoundEffect(4 * damage, 0);
    if (!Escaped()) {
        ClearCinemaTextWindow();
        PrintBuffered("%X%Y%F%s%P", 0, kSubtitleY, int(acColorIndex[1]), kArrivalCaption[damage]);
        // The caption is already in the picture when it is shown, so the font can be freed before
        // the wait of 300 ticks or a key.
        DIBslamReal();
        FreeSceneFont();
        WaitTicksOrKey(300);
    }
    cEscapePressed = 0;
    FreeHangarArt();
    CloseCinemaBuffer();
    ClearCinemaTextWindow();
    // The music is stopped before its memory is freed.
    RequestMusicStop();
    FreeSceneMusic(kArrivalMusic);
}

// ---- The funeral's launch deck ----

void ResetFuneralScene() {
    funeralScene = kFuneralStart;
}

void DrawFuneralFrame() {
    FuneralScene& f = funeralScene;
    const Shape* art = AsShape(pFuneralArt);
    DrawStarField();
    // The scale falls as the casket value rises: 112 gives 256 and 224 gives 128. Raising the
    // divisor to at least 1 avoids a division by zero; the smoke scale below does the same.
    const int casket_scale = 28672 / std::max<int>(f.casket, 1);
    DrawScene(pFuneralArt, f.offset_x, f.offset_y, 0);
    if (art) DrawShapeScaled(&sceneViewport, f.x, f.y, art, 8, 0, casket_scale, 0);
    DrawScene(pFuneralArt, f.offset_x, f.offset_y, 1);
    DrawScene(pFuneralArt, f.offset_x, f.offset_y, f.guard_pose);
    DrawScene(pFuneralArt, f.offset_x, f.offset_y, f.rifle_pose);
    const int smoke_scale = 4096 / std::max<int>(f.smoke_counter, 1);
    for (int p = 0; p < FUNERAL_SMOKE_PUFFS; ++p) {
        // An x of 0 marks a puff that is not in use. Live puffs are drawn first, then move up and
        // left by 6, and one that rises above the viewport's top is freed by setting its x to 0.
        if (f.smoke_x[p] == 0) continue;
        if (art)
            DrawShapeScaled(&sceneViewport, f.smoke_x[p], f.smoke_y[p], art, 9, 0, smoke_scale, 0);
        f.smoke_x[p] = int16_t(f.smoke_x[p] - 6);
        f.smoke_y[p] = int16_t(f.smoke_y[p] - 6);
        if (f.smoke_y[p] < sceneViewport.top) f.smoke_x[p] = 0;
    }
    // Two pieces slide together with the counter, the second kept 180 to the right of the first.
    DrawScene(pFuneralArt, f.counter, 0, 7);
    DrawScene(pFuneralArt, f.counter + 180, 0, 6);
    if (f.name_plate == 1) DrawBigTextCentered(&sceneViewport, "THE END");
    PresentCinemaBuffer();
}

void ShowLaunchDeckLine(const char* line, int ticks) {
    // A null line is expanded as an empty one. The print below takes the expanded text from
    // szSceneLine, so the expansion must come first.
    ExpandTextVariables(line ? line : "");
    ClearCinemaTextWindow();
    // Without a text window or its font the line is not printed, but the deck is still animated
    // for the full time.
    if (pCurrentTextWindow && pCurrentTextWindow->font)
        PrintBuffered("%X%Y%F%s%P", 0, kSubtitleY, int(cSubtitleColour), szSceneLine);
    sFrameSkipCountdown = 1;
    StartTimer(ticks);
    // The timer, an escape or any key ends the line. The escape flag is not cleared here, so the
    // caller can still see it.
    while (!TimerDone()) {
        PumpEvents();
        if (FrameDue()) DrawFuneralFrame();
        if (Escaped() || KeyHit()) break;
    }
}

// ---- The launch tube ----

void DrawLaunchBaySection(int distance) {
    // A section at 10 or less has gone past and is not drawn, which also keeps the division below
    // from growing without bound or dividing by zero. Distances 50 and 20 give scales 133 and 332.
    if (distance <= 10 || !g_launch_art) return;
    const Shape* art = AsShape(g_launch_art);
    const int scale = 6656 / distance;
    const int cx = nViewWidth / 2, cy = nViewHeight / 2;
    ScreenRect rect = {int16_t(cx), int16_t(cy), int16_t(cx), int16_t(cy)};
    // The middle frame is measured at the current scale, and the side frames are placed at its
    // left and right edges so the three meet at every distance.
    GetTransformedShapeRect(&frameViewport, cx, cy, art, 1, 0, scale, 0, &rect);
    const int xs[3] = {rect.left - 1, cx, rect.right};
    for (int frame = 0; frame < 3; ++frame) {
        // A piece the GL presenter accepts is finished; the software drawing below is for those it
        // refuses.
        if (present_gl_queue_sprite(&frameViewport, float(xs[frame]), float(cy), art, frame, 0,
                                    scale, 0))
            continue;
        DrawShapeTransformed(&frameViewport, xs[frame], cy, art, frame, 0, scale, scale, 0, 0);
    }
}

void PlayLaunchScene() {
    // The flight after the launch starts from a drawn frame, whichever way the launch went.
    sFrameSkipCountdown = 1;
    const int cruise = GetCruiseTrack();
    RequestMusic(cruise, 1, 0);
    // An escape carried over from the earlier scenes skips the launch altogether; only the view is
    // set before the common ending.
    if (Escaped()) {
        ResetView(VIEW_FRONT, 0);
    } else {
        FreeAndClear(&g_launch_art);
        g_launch_art = LoadCinemaArt(CINEMA_ART_LAUNCH_BAY);
        nAutopilotState = 1;
        ResetView(VIEW_FRONT, 0);
        PlaySoundEffect(kSoundLaunch, -1, 0);
        sFrameSkipCountdown = 1;
        cEscapePressed = 0;
        if (cutscene_play_in_game_time("launch")) {
            PlayLaunchExitMovie();
        } else {
            // The sections are listed from far to near, so nearer ones are drawn over farther
            // ones.
            int distance[4] = {50, 40, 30, 20};
            int speed = 1;
            for (int frame = 1; frame <= 25; ++frame) {
                PumpEvents();
                if (RunSpaceFrame()) {
                    for (int d : distance)
                        DrawLaunchBaySection(d);
                    CopySpaceToScreen();
                    UpdateCockpit();
                    // The sections come closer only on drawn frames. Speed rises after frames 1,
                    // 6, 11, 16 and 21, so with every frame drawn the nearest section is last seen
                    // in frame 6 at distance 11, and the farthest in frame 15 at distance 12.
                    for (int& d : distance)
                        d -= speed;
                }
                DIBslamReal();
                if (Escaped()) break;
                if (frame % 5 == 1) ++speed;
            }
        }
        // An escape stops whatever is playing and asks for the cruise track afresh.
        if (Escaped()) {
            StopMusic(0);
            RequestMusic(cruise, 1, 0);
        }
        FreeAndClear(&g_launch_art);
    }
    // Skipped or played, the launch ends here: the space buffer is emptied, the autopilot state
    // set back to 0 and the escape flag cleared, so that a skip does not reach into the flight.
    DIBslamReal();
    ClearSpaceBuffer();
    nAutopilotState = 0;
    ResetSoundEffects();
    cEscapePressed = 0;
}

// ---- The landing approach ----

void PlayLandingApproach(int carrier) {
    // The deck is drawn in the carrier's slot; without a carrier there is nothing to land on.
    if (!IsObjectSlot(carrier) || carrier == 0) {
        LogPrintf("The landing approach has no carrier slot (%d).\n", carrier);
        return;
    }
    const int type = SceneFighterType();
    bExternalFramePicture = 0;
    FreeShipArt(1);
    FreeShipArt(2);
    ClearShipSlots();
    ResetSoundEffects();
    RequestMusic(kLandingMusic, 2, 1);
    FreeAndClear(&g_landing_art);
    FreeAndClear(&g_deck_actors);
    g_landing_art = LoadCinemaArt(CINEMA_ART_LANDING);
    g_deck_actors = LoadCinemaArt(CINEMA_ART_DECK_ACTORS);
    pSceneActorViewport = &frameViewport;

    sCameraFocusSlot = int16_t(carrier);
    StartCameraScript(aLandingCameraScript);
    sceneOffset = {520, 64};

    // Kept in a local so the clean-up can tell whether slot 0 still points at this art.
    uint8_t* fighter_art = apShipClassArt[type];
    apObjectArt[0] = fighter_art;
    asObjectSpriteFlip[0] = 0;
    asObjectSpriteFrame[0] = 36;
    asObjectScreenRoll[0] = 180;
    // The fighter starts at 300 and gains 10 a step, reaching 1300 at most, so it stays nearer
    // than the deck at 2000 and is sorted in front of it.
    anObjectDistance[0] = 300;
    // The scale below is a product of the draw size, so a size of 0 would make the fighter vanish;
    // the class's own size is used then.
    if (asObjectDrawSize[0] == 0) asObjectDrawSize[0] = aShipClass[type].draw_size;
    apObjectArt[carrier] = g_landing_art;
    asObjectSpriteFlip[carrier] = 0;
    asObjectSpriteFrame[carrier] = 3;
    asObjectScreenRoll[carrier] = 0;
    asObjectScreenScale[carrier] = SHAPE_SCALE_ONE;
    anObjectDistance[carrier] = 2000;
    cEscapePressed = 0;
    sFrameSkipCountdown = 1;

    if (cutscene_play_landing_approach()) cEscapePressed = 1;
    int16_t x = 20, y = 64;
    for (int i = 0; i < kApproachSteps && !Escaped(); ++i) {
        PumpEvents();
        MusicIdleStub();
        // Repeated each step, because a drawn step marks both slots as fighters further down.
        ClearSceneClasses(carrier);
        UpdateCamera();
        if (FrameDue()) {
            ++nDrawnFrames;
            FadeSpaceFlash();
            ClearSpaceBuffer();
            UpdateObjectLifecycles();
            SimulateObjects();
            ProjectSpaceObjects();
            UpdateStarDust();
            if (i < 2 * kApproachHalf) {
                const bool in = i < kApproachHalf;
                // The second half reads the tables backwards, step 24 at index 23 and step 47 at
                // index 0, and subtracts the vertical step instead of adding it. From step 48 on,
                // frame and height stay as they are.
                const int at = in ? i : 2 * kApproachHalf - 1 - i;
                asObjectSpriteFrame[0] = kApproachFrame[at];
                y = int16_t(in ? y + kApproachStep[at] : y - kApproachStep[at]);
            }
            aeObjectClass[0] = CLASS_FIGHTER;
            aeObjectClass[carrier] = CLASS_FIGHTER;
            // The object positions count from the view's centre, while x, y and the scene offset
            // are screen positions, so the centre is subtracted.
            asObjectScreenX[0] = int16_t(x - sViewCentreX);
            asObjectScreenY[0] = int16_t(y - sViewCentreY);
            // The fighter shrinks as it crosses the screen: a draw size of 200 gives 160 at x 20
            // and 14 at x 218. x starts at 20 and only grows, so the division is never by zero.
            asObjectScreenScale[0] = uint16_t(asObjectDrawSize[0] * 16 / x);
            asObjectScreenX[carrier] = int16_t(sceneOffset.x - sViewCentreX);
            asObjectScreenY[carrier] = int16_t(sceneOffset.y - sViewCentreY);
            SortObjectsByDepth();
            int view_x = 0, view_y = 0;
            ViewWindowOffset(pViewWindow, cViewWindowIndex, nCockpitArtOff > 0, &view_x, &view_y);
            present_begin_space_frame(view_x, view_y, nCockpitArtOff > 0);
            DrawSpaceObjects();
            CopySpaceToScreen();
        }
        // From here on the work is done on every step, drawn or not. Adding in unsigned terms lets
        // the counter wrap from 32767 to -32768 without a signed overflow.
        nSpaceFrame = int16_t(uint16_t(nSpaceFrame) + 1);
        sceneOffset.x = int16_t(sceneOffset.x - 2);
        anObjectDistance[0] = uint16_t(anObjectDistance[0] + 10);
        VecAdd(aShipPosition[CAMERA_SLOT], aShipVelocity[CAMERA_SLOT], aShipPosition[CAMERA_SLOT]);
        // An escape noticed after drawing would otherwise leave both slots marked as fighters,
        // since the loop ends before the next clear.
        if (Escaped()) ClearSceneClasses(carrier);
        DIBslamReal();
        x = int16_t(x + 2);
    }

    DeckFighter f = {200, 32, 0};
    if (!Escaped()) {
        ClearSceneClasses(carrier);
        // The camera takes over the carrier's orientation, position and radius, so the space
        // behind the hangar is seen from the carrier itself.
        CopyShipOrientation(carrier, CAMERA_SLOT);
        aShipPosition[CAMERA_SLOT] = aShipPosition[carrier];
        asObjectRadius[CAMERA_SLOT] = asObjectRadius[carrier];
        sceneOffset = {0, 0};
        SetSceneActor(100, 80, 1, 0, g_deck_actors, SHAPE_SCALE_ONE, 0, 0, 0);
        SetSceneActor(116, 130, 0, 0, g_deck_actors, SHAPE_SCALE_ONE, 0, 0, 1);
        SetSceneActor(300, 110, -4, 0, g_deck_actors, 192, 0, SHAPE_FLIP_X, 3);
        SetSceneActor(301, 110, -4, 0, g_deck_actors, 192, 0, SHAPE_FLIP_X, 4);
        PlaySoundEffect(kSoundLanding, -1, 0);
        sFrameSkipCountdown = 1;
        for (int k = 0; k < kHangarEntrySteps && !Escaped(); ++k) {
            // The fighter closes in along a line, from (200, 32) at scale 245 to (132, 66) at
            // scale 372 on the last step. The divisor runs from 100 down to 66 and so cannot reach
            // zero.
            f = {int16_t(200 - 2 * k), int16_t(32 + k), int16_t(24576 / (100 - k))};
            PumpEvents();
            YawShip(-1, CAMERA_SLOT);
            if (RunSpaceFrame()) DrawHangarEntry(fighter_art, f, 0, 10, 180 + 4 * k);
            sceneOffset.x = int16_t(sceneOffset.x + 2);
            DIBslamReal();
        }
    }
    if (!Escaped()) {
        sFrameSkipCountdown = 1;
        // One step further along the entry's line, so the stop follows without a jump; the scale
        // stays at the entry's last value.
        f.x = 130;
        f.y = 67;
        int lift = 10;
        for (int j = 0; j < kDeckStopSteps && !Escaped(); ++j) {
            if (j < 8) {
                f.x = int16_t(f.x + kStopDx[j]);
                f.y = int16_t(f.y + kStopDy[j]);
            }
            if (j == 8) PlaySoundEffect(kSoundBrakes, -1, 0);
            // Fourteen steps, 8..21, match the fourteen entries of the braking table; a change to
            // one needs the other changed too.
            if (j >= 8 && j <= 21) f.y = int16_t(f.y + kBrakeDy[j - 8]);
            if (j == 22) {
                StopSoundEffect(carrier, 0);
                PlaySoundEffect(kSoundDeckStop, -1, 0);
            }
            PumpEvents();
            if (RunSpaceFrame()) DrawHangarEntry(fighter_art, f, j, lift, 320);
            // The height drops by 1 on every seventh step, seven times in the fifty, so it ends at
            // 3.
            if (j % 7 == 6) --lift;
            DIBslamReal();
        }
    }
    cEscapePressed = 0;
    ResetSoundEffects();
    FreeSceneMusic(kLandingMusic);
    FreeShipArt(0);
    // A slot lets go of its art only if it still points at this scene's picture; art that
    // something else has put there is left alone.
    if (apObjectArt[carrier] == g_landing_art) apObjectArt[carrier] = nullptr;
    if (apObjectArt[0] == fighter_art) apObjectArt[0] = nullptr;
    FreeAndClear(&g_landing_art);
    FreeAndClear(&g_deck_actors);
    // The shared actor viewport returns to the cinema buffer, which the other scenes' actors are
    // drawn into.
    pSceneActorViewport = &sceneViewport;
    bCameraScriptRunning = 0;
    bExternalFramePicture = 1;
}

// ---- The ejection ----

void PlayEjectionScene() {
    FreeAllShipArt();
    FreeCockpit();
    RequestMusic(kEjectionMusic, 2, 1);
    SetView(VIEW_REAR_FULL, 0);
    // A current cockpit file outside the fighters' range has no ejection pictures to rely on, so
    // the file of the scene's fighter type is used instead.
    const int cockpit_file =
        cCockpitFile >= COCKPIT_FILE_BASE && cCockpitFile < COCKPIT_FILE_BASE + FIGHTER_TYPES
            ? cCockpitFile
            : COCKPIT_FILE_BASE + SceneFighterType();
    uint8_t* rear = LoadArt(cockpit_file, kCockpitRear);
    uint8_t* seat = LoadArt(EJECTION_ART_FILE, EJECTION_ART_SEAT);
    PlaySoundEffect(kSoundEject, -1, 0);
    cEscapePressed = 0;
    sFrameSkipCountdown = 1;

    if (cutscene_play_ejection()) cEscapePressed = 1;
    int y = 199, rise = 4;
    for (int k = 0; k < kSeatSteps && !Escaped(); ++k) {
        if (RunSpaceFrame()) {
            const int at = std::min(k, 4);
            Draw(&frameViewport, rear, 0, 0, 0);
            Draw(&frameViewport, seat, 160, y, kSeatFirst[at]);
            if (kSeatSecond[at] >= 0) Draw(&frameViewport, seat, 160, y, kSeatSecond[at]);
            Draw(&frameViewport, seat, 160, y + 1, kSeatBase);
            CopySpaceToScreen();
        }
        DIBslamReal();
        // The seat rests for two steps and then rises faster, by 4, 8, 12, 16 and from then on 20.
        // After step 9 its y has gone from 199 to 79.
        if (k >= 2) {
            y -= rise;
            rise = std::min(rise + 4, 20);
        }
    }
    FreeAndClear(&rear);
    FreeAndClear(&seat);
    FreeSpaceBuffer();

    uint8_t* templates = nullptr;
    int pod = -1;
    if (!Escaped()) {
        EnsureDiskPresent(VIEW_TEMPLATE_FILE);
        templates = LoadArt(VIEW_TEMPLATE_FILE, VIEW_TEMPLATE_ENTRY);
        // Unlike the other art, the templates are required: without them the game stops.
        if (!templates) FatalOutOfMemory("View Templates");
        // A pod of an earlier ejection may still be flying: it takes the new art before the
        // old is freed, so that no object draws freed memory.
        uint8_t* old_pod_art = g_pod_art;
        g_pod_art = LoadArt(EJECTION_ART_FILE, EJECTION_ART_POD);
        for (uint8_t*& art : apObjectArt)
            if (old_pod_art && art == old_pod_art) art = g_pod_art;
        FreeAndClear(&old_pod_art);
        apShipClassArt[POD_CLASS_ROW] = g_pod_art;

        // Every slot taken: there is no pod to follow, so the scene ends here.
        pod = AllocObjectSlot();
        if (pod < 0) {
            LogPrintf("The ejection found no free object slot for the pod.\n");
            cEscapePressed = 1;
        }
    }
    if (!Escaped()) {
        InitObjectSlot(pod, POD_CLASS_ROW, 255);
        asObjectCounter[pod] = 32000;
        CopyShipOrientation(0, pod);
        aShipPosition[pod] = aShipPosition[0];
        aShipVelocity[pod] = aShipVelocity[0];
        // The pod starts with the fighter's own velocity plus 5 units against its up vector, so
        // the two drift apart instead of flying on together.
        AddAxisOffset(aShipVelocity[pod], aShipUpVector[0], -5);
        SetView(VIEW_RIDE_ALONG, int8_t(pod));

        uint8_t* front = LoadArt(cockpit_file, kCockpitFront);
        uint8_t* lower = LoadArt(cockpit_file, kCockpitLower);
        PlaySoundEffect(kSoundPodAway, -1, 0);
        sFrameSkipCountdown = 1;
        // The step counter rises only when a frame is drawn, so all ten positions are shown, the
        // front picture sliding down from y 40 to 220.
        for (int k = 0; k < kSeatSteps && !Escaped();) {
            if (RunSpaceFrame()) {
                Draw(&frameViewport, front, 0, 20 * k + 40, 0);
                Draw(&frameViewport, lower, 0, 20 * k + 39, 0);
                CopySpaceToScreen();
                ++k;
            }
            DIBslamReal();
        }
        FreeAndClear(&front);
        FreeAndClear(&lower);
    }
    if (!Escaped()) {
        // The scene began by freeing all ship art; it is loaded again before the outside view of
        // the pod and the fighter.
        ReloadAllShipArt();
        // The camera is the fighter's orientation turned by a quarter: it looks along the
        // fighter's up vector, and its own up is the fighter's forward vector reversed. Standing
        // 600 units back along the pod's up vector, it has the pod ahead of it.
        aShipForwardVector[CAMERA_SLOT] = aShipUpVector[0];
        aShipRightVector[CAMERA_SLOT] = aShipRightVector[0];
        aShipUpVector[CAMERA_SLOT] = aShipForwardVector[0];
        VecNegate(aShipUpVector[CAMERA_SLOT]);
        aShipPosition[CAMERA_SLOT] = aShipPosition[pod];
        AddAxisOffset(aShipPosition[CAMERA_SLOT], aShipUpVector[pod], -600);
        sCameraFocusSlot = int16_t(pod);
        StartCameraScript(aEjectionCameraScript);
        sFrameSkipCountdown = 1;
        SetMusBreakpt(nullptr, nullptr);
        // The pod is pitched on every step so that it tumbles, and the abandoned fighter in slot 0
        // blows up at step 10. An escape leaves after the current step.
        for (int i = 0; i < kPodSteps; ++i) {
            PitchShip(4, pod);
            if (RunSpaceFrame()) CopySpaceToScreen();
            if (i == kPodExplosionStep) {
                ExplodeObject(0);
                PlaySoundEffect(kSoundExplosion, -1, 0);
            }
            if (Escaped()) break;
            DIBslamReal();
        }
    }
    cEscapePressed = 0;
    bCameraScriptRunning = 0;
    // The templates go, but the pod's art stays in g_pod_art, since its class row and the pod's
    // slot may still point at it.
    FreeAndClear(&templates);
    // The palette is restored only after the faded picture has been filled over and shown;
    // restoring it earlier would bring the old picture back into view.
    FadePictureToColor(&dibViewport, cBackgroundColour);
    FillViewport(&dibViewport, cBackgroundColour);
    DIBslamReal();
    RestorePalette();
    FreeAllShipArt();
    FreeSceneMusic(kEjectionMusic);
}

// ---- Stranded ----

void PlayStrandedScene() {
    nAutopilotState = 1;
    FreeCockpit();
    ResetView(VIEW_HOME_BASE, 0);
    uint8_t* big_font = LoadArt(9, 1);
    const Shape* font_before = pBigFont;
    // The big font is swapped only when the art was loaded; otherwise the text uses the font
    // already set.
    if (big_font) pBigFont = AsShape(big_font);
    sFrameSkipCountdown = 1;
    if (!cutscene_play_stranded()) {
        // The text stands from step 160 to 299 and "THE END" from step 300 to 399. An escape ends
        // it at once.
        for (int i = 0; i < kStrandedSteps; ++i) {
            if (RunSpaceFrame()) {
                if (i >= kStrandedEndStep)
                    DrawBigTextCentered(&frameViewport, "THE END");
                else if (i >= kStrandedTextStep)
                    DrawBigTextCentered(&frameViewport, kStrandedText);
                CopySpaceToScreen();
            }
            if (Escaped()) break;
            DIBslamReal();
        }
    }
    FreeAllShipArt();
    // The earlier font is set again before this one is freed, so pBigFont does not point at freed
    // memory.
    if (big_font) pBigFont = font_before;
    FreeAndClear(&big_font);
    // The clip is opened to the full frame first, so the fade and the fill reach the whole screen.
    SetViewportClip(&dibViewport, 0, 0, FRAME_WIDTH - 1, FRAME_HEIGHT - 1);
    FadePictureToColor(&dibViewport, cBackgroundColour);
    FillViewport(&dibViewport, cBackgroundColour);
    RestorePalette();
    cEscapePressed = 0;
}

void ResetCinematicsState() {
    // The game memory the art came from is reset on its own; only the pointers go.
    g_hangar = {};
    g_scramble_art = g_launch_art = g_landing_art = g_deck_actors = nullptr;
    // The class row is compared with the pod's art before that pointer is cleared, and it is
    // emptied only when it still holds that art.
    if (apShipClassArt[POD_CLASS_ROW] == g_pod_art) apShipClassArt[POD_CLASS_ROW] = nullptr;
    g_pod_art = nullptr;
    hangarScene = {};
    bSceneMovieShown = 0;
    ResetFuneralScene();
    ResetSceneActorsState();
}
