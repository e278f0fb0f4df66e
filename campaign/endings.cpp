// The endings: the player's death in the cockpit, the "Meanwhile..." interludes, the victory with
// the planet's explosion, the retreat and the final titles.
#include "campaign/endings.h"

#include "audio/audio_services.h"
#include "campaign/cinematics.h"
#include "campaign/scene_effects.h"
#include "campaign/scene_player.h"
#include "campaign/scene_records.h"
#include "campaign/scene_shots.h"
#include "campaign/story_actors.h"
#include "engine/colors.h"
#include "engine/memory.h"
#include "engine/packet.h"
#include "engine/palette.h"
#include "engine/shape.h"
#include "engine/text.h"
#include "engine/view_window.h"
#include "engine/viewport.h"
#include "flight/ai_ship_state.h"
#include "flight/autopilot.h"
#include "flight/campaign_record.h"
#include "flight/collisions.h"
#include "flight/explosion_bursts.h"
#include "flight/flight_loop.h"
#include "flight/mission.h"
#include "flight/objects.h"
#include "flight/random.h"
#include "flight/ship_class.h"
#include "flight/space_scene.h"
#include "flight/views.h"
#include "platform/dib.h"
#include "platform/event_queue.h"
#include "platform/events.h"
#include "render/render_services.h"

namespace {

// The packet file that holds the pictures of the endings; the enum below gives entry numbers
// within it.
constexpr int ENDING_FILE = 9;
enum : int {
    ENDING_BIG_FONT = 1,
    ENDING_SPRITES = 2, // frame 0 the jump flash, frame 1 the shot
    ENDING_SHIP = 3,
    ENDING_PLANET = 5,
    ENDING_BURSTS = 17,
};
constexpr int BLOW_UP_FILE = 2; // entry 0, frames 0..6
constexpr int COCKPIT_REAR_PICTURE = 3;
constexpr int BLOW_UP_FRAMES = 7;
constexpr int MUSIC_SWITCH = 2;
// Used both as the row of apShipClassArt and as the class handed to InitObjectSlot, so the art has
// to sit in this row before the retreat creates its explosion.
constexpr int EXPLOSION_ROW = 57;
constexpr int SUBTITLE_Y = 160;

// Counts down only in frames where the carrier is drawn and launches are still allowed. From 0 the
// first such frame takes it to -1 and launches at once; it is then set to 8, which gives a pair of
// shots every eighth such frame.
int16_t nVictoryLaunchCountdown = 0;

// The load is allowed to fail, so a missing picture doesn't stop the ending here. The caller owns
// the result and gives it back with FreeAndClear, after clearing any global or object slot that
// still points at it.
uint8_t* LoadArt(int file, int entry) {
    return static_cast<uint8_t*>(GetPacket(file, entry, PACKET_MAY_FAIL));
}
const Shape* AsShape(const uint8_t* art) {
    return reinterpret_cast<const Shape*>(art);
}

// Clears the window first so that a new line replaces the one before instead of printing over it.
// The scenes call SetCinemaTextWindow beforehand, because this writes to whatever window is
// current.
void Subtitle(const char* text) {
    ClearTextWindow(pCurrentTextWindow);
    PrintBuffered("%X%Y%s%P", 0, SUBTITLE_Y, text);
}

// Fade to the background colour, clear, present, restore the palette.
void FadeOutScreen() {
    FadePictureToColor(&dibViewport, cBackgroundColour);
    FillViewport(&dibViewport, cBackgroundColour);
    RestorePalette();
}

// pBigFont only borrows the font, so it is dropped before the memory goes. The comparison leaves
// it alone when another font has been put in place since.
void FreeBigFont(uint8_t** font) {
    if (pBigFont == AsShape(*font)) pBigFont = nullptr;
    FreeAndClear(font);
}

// A drawn space frame onto the screen, and the space buffer cleared for the next.
void ShowSpaceFrame() {
    CopySpaceToScreen();
    ClearSpaceBuffer();
    DIBslamReal();
}

// ---- The victory's shots ----

struct VictoryShot {
    // x and y are kept multiplied by depth: DrawShots divides them by z to get the offset in
    // pixels from the view centre, so a shot with a constant x drifts towards the centre as z
    // grows.
    int32_t x, y, z;
    int16_t screen_x, screen_y;
    int16_t flip;
    int32_t scale; // -1 free
};
VictoryShot aVictoryShot[VICTORY_SHOTS];

// Offsets in pixels from the carrier picture's centre at scale 256. LaunchShots scales them to the
// carrier's current size.
struct LaunchPoint {
    int16_t x, y, flip;
};
constexpr LaunchPoint kLaunchPoints[4] = {{-55, 42, 0}, {-68, 46, 0}, {60, 42, 16}, {73, 46, 16}};

// Has to run before the first launch: a zeroed entry has scale 0, which doesn't count as free, and
// LaunchShots would find no room.
void FreeShots() {
    for (VictoryShot& shot : aVictoryShot)
        shot = VictoryShot{0, 0, 0, 0, 0, 0, -1};
}

// Projects, draws and then advances each shot, so a shot is shown at its launch position first. A
// shot no deeper than near_clip is neither drawn nor moved and keeps its entry. With z growing by
// 100 a frame, z 4040 gives scale 16 and is still drawn; the next z, 4140, gives 15 and frees the
// entry.
void DrawShots(const Shape* sprites, int32_t near_clip) {
    for (VictoryShot& shot : aVictoryShot) {
        if (shot.scale == -1 || shot.z <= near_clip) continue;
        shot.screen_x = int16_t(sViewCentreX + shot.x / shot.z);
        shot.screen_y = int16_t(sViewCentreY + shot.y / shot.z);
        shot.scale = 65536 / shot.z;
        if (shot.scale > 15) {
            DrawShapeScaled(&frameViewport, shot.screen_x, shot.screen_y, sprites, 1, 0, shot.scale,
                            shot.flip);
            shot.y += 4000;
            shot.z += 100;
        } else {
            shot.scale = -1;
        }
    }
}

// Starts two shots side by side from one launch point. The point's offset is scaled by s / 256 and
// multiplied by a, which undoes the division by depth in DrawShots; b is added to y because the
// carrier itself is drawn b / a below the centre. With s 256 and a 1024, an offset of -55 becomes
// x -56320, and at depth 1064 the shot appears 52 pixels left of the centre.
void LaunchShots(int32_t a, int32_t b, int32_t s) {
    int first = -1, second = -1;
    for (int i = 0; i < VICTORY_SHOTS && second == -1; ++i) {
        if (aVictoryShot[i].scale != -1) continue;
        if (first == -1)
            first = i;
        else
            second = i;
    }
    // Shots leave in pairs only: with fewer than two free entries nothing is launched and the pool
    // stays as it was.
    if (second == -1) return;
    const LaunchPoint& p = kLaunchPoints[RandomUpTo(3)];
    const int32_t y = ((p.y * s) >> 8) * a + b;
    aVictoryShot[first] = {((p.x * s) >> 8) * a, y, a + 40, 0, 0, p.flip, 256};
    aVictoryShot[second] = {(((p.x - 4) * s) >> 8) * a, y, a + 40, 0, 0, p.flip, 256};
}

// The planet's explosion on the whole screen: frame 0, then 1..17 and 12..17 over and over.
void PlayPlanetExplosion() {
    uint8_t* planet = LoadArt(ENDING_FILE, ENDING_PLANET);
    const Shape* art = AsShape(planet);
    FillViewport(&dibViewport, cBackgroundColour);
    DrawShape(&dibViewport, FRAME_WIDTH / 2, FRAME_HEIGHT / 2, art, 0);
    DIBslamReal();
    WaitTicksOrKey(14);
    bool stopped = false;
    for (int step = 0; step < 40 && !stopped; ++step) {
        StartTimer(8);
        // Step 16 shows frame 17, step 17 goes back to frame 12, step 22 reaches 17 again and step
        // 23 starts the next round.
        const int frame = step < 17 ? step + 1 : 12 + (step - 17) % 6;
        DrawShape(&dibViewport, FRAME_WIDTH / 2, FRAME_HEIGHT / 2, art, frame);
        DIBslamReal();
        // Events are pumped while the timer runs, so a key ends the explosion in the middle of a
        // step and not just between steps.
        while (!TimerDone()) {
            PumpEvents();
            if (KeyHit() || cEscapePressed) {
                stopped = true;
                break;
            }
        }
    }
    FreeAndClear(&planet);
    FadeOutScreen();
}

} // namespace

// The slot keeps the art pointer without taking it over: the caller must clear apObjectArt for the
// slot before freeing the picture. slot_out may be null; otherwise it is written even when no slot
// is free.
void PlaceBackdropSprite(int16_t* slot_out, int yaw, int distance, uint8_t* art, int frame,
                         int roll, int scale) {
    const int slot = AllocObjectSlot();
    if (slot_out) *slot_out = int16_t(slot);
    if (slot == -1) return;
    aeObjectClass[slot] = CLASS_BACKDROP;
    // The scratch slot serves only to turn the yaw into a direction; whatever orientation it held
    // is lost. The position is that direction times the distance in 1/256 units, measured from the
    // origin of space and not from the camera.
    ResetShipOrientation(SCRATCH_SLOT);
    YawShip(int16_t(yaw), SCRATCH_SLOT);
    VecScale(aShipForwardVector[SCRATCH_SLOT], distance * 256, aShipPosition[slot]);
    asObjectSpriteFrame[slot] = int16_t(frame);
    asObjectScreenRoll[slot] = int16_t(roll);
    aeObjectType[slot] = roll;
    asObjectScreenScale[slot] = uint16_t(scale);
    apObjectArt[slot] = art;
}

void PlayPlayerDeath() {
    nAutopilotState = 1;
    // Read before FreeCockpit, so that loading the rear picture below doesn't depend on what that
    // call leaves in cCockpitFile.
    const int cockpit_file = cCockpitFile;
    FreeAllShipArt();
    FreeCockpit();
    StopMusic(0);
    CueResidentMusic(32);
    song_set_death_mode(1);
    RequestMusic(32, MUSIC_SWITCH, 0);

    uint8_t* blow_up = LoadArt(BLOW_UP_FILE, 0);
    uint8_t* cockpit = LoadArt(cockpit_file, COCKPIT_REAR_PICTURE);
    PlaySoundEffect(4, -1, 0);
    SetView(VIEW_REAR_FULL, 0);
    cEscapePressed = 0;

    // A nonzero result counts as an escape: both the cockpit's break-up and the outside view are
    // skipped, and only the clean-up at the end runs.
    bool escaped = cutscene_play_death() != 0;
    for (int i = 0; i < BLOW_UP_FRAMES + 1 && !escaped; ++i) {
        PumpEvents();
        if (i < BLOW_UP_FRAMES) {
            RunSpaceFrame();
            DrawShape(&frameViewport, 0, 0, AsShape(cockpit), 0);
        } else {
            FillViewport(&frameViewport, acColorIndex[0]);
        }
        // The last of the eight frames has no picture of its own: the cockpit is gone.
        if (i < BLOW_UP_FRAMES) DrawShape(&frameViewport, 160, 199, AsShape(blow_up), i);
        CopySpaceToScreen();
        DIBslamReal();
        if (cEscapePressed) escaped = true;
    }

    FreeSpaceBuffer();
    FreeAndClear(&blow_up);
    FreeAndClear(&cockpit);

    if (!escaped) {
        // The ship art was freed at the start, and the chase view needs it again. Three frames
        // show object 0 whole before it explodes, then up to 57 follow the explosion.
        ReloadAllShipArt();
        SetView(VIEW_CHASE, 0);
        for (int i = 0; i < 3; ++i)
            if (RunSpaceFrame()) ShowSpaceFrame();
        ExplodeObject(0);
        for (int i = 0; i < 57; ++i) {
            PumpEvents();
            if (cEscapePressed) break;
            if (RunSpaceFrame()) ShowSpaceFrame();
        }
    }

    // Cleared so that an Escape pressed here doesn't also cut short the scene that comes next.
    cEscapePressed = 0;
    FreeAllShipArt();
    // Freeing the ship art made the space buffer again; the scenes after the death draw on
    // the whole screen and want none.
    FreeSpaceBuffer();
    nSpaceBufferWanted = 0;
    SetViewportClip(&dibViewport, 0, 0, FRAME_WIDTH - 1, FRAME_HEIGHT - 1);
    FadeOutScreen();
}

void PlayInterlude(int code, int lost) {
    // 33 after a won series and 34 after a lost one, the same tracks the victory and retreat
    // endings use. The number is kept because FreeSceneMusic needs it at the end.
    const int track = 33 + (lost ? 1 : 0);
    RequestMusic(track, MUSIC_SWITCH, 0);
    OpenCinemaBuffer();
    SetCinemaTextWindow();
    LoadStorySet(code, lost);
    ClearTextWindow(pCurrentTextWindow);

    uint8_t* font = LoadArt(ENDING_FILE, ENDING_BIG_FONT);
    pBigFont = AsShape(font);
    DrawBigTextCentered(&sceneViewport, "Meanwhile...");
    FadeInViewport(&sceneViewport, &dibViewport);
    FreeBigFont(&font);
    WaitTicksOrKey(100);

    FillViewport(&sceneViewport, cBackgroundColour);
    PresentCinemaBuffer();
    PlayScene(SCENE_STORY, StoryScript());

    // FadeOutScreen finishes with RestorePalette, so the palette the story ended with is saved
    // first.
    SavePalette();
    StopMusic(0);
    FadeOutScreen();
    DIBslamReal();
    FreeSceneFont();
    CloseCinemaBuffer();
    FreeStorySet();
    StopMusic(0);
    FreeSceneMusic(track);
}

// Without the movie file it returns 0 before touching music, text window or screen, so
// PlayVictoryEnding can go on with the flown scene as if nothing had been tried.
int PlayVictoryMovie() {
    char path[512];
    if (!cutscene_find_mp4("ending-victory", path, sizeof path)) return 0;
    StopMusic(0);
    SetCinemaTextWindow();
    cutscene_play("ending-victory");
    FreeSceneFont();
    cEscapePressed = 0;
    FadeOutScreen();
    return 1;
}

void PlayVictoryEnding() {
    if (PlayVictoryMovie() == 1) return;
    RequestMusic(33, MUSIC_SWITCH, 0);
    SetCinemaTextWindow();
    OpenSpaceScene(0);
    nAutopilotState = 2;
    bExternalFramePicture = 0;
    InstallSceneRecords();
    EnterMissionNavPoint(SCENE_NAV_VICTORY);
    uint8_t* ship = LoadArt(ENDING_FILE, ENDING_SHIP);
    uint8_t* sprites = LoadArt(ENDING_FILE, ENDING_SPRITES);
    int16_t backdrop = -1;
    PlaceBackdropSprite(&backdrop, -4, 30000, ship, 0, 0, 80);
    // The script's aim and chase view follow the carrier; focus it before the script's first
    // words run, rather than counting on the script's own search.
    sCameraFocusSlot = int16_t(FindSlotOfMissionShip(SCENE_SHIP_VICTORY_CARRIER));
    StartCameraScript(aEndingCameraScript);
    FreeShots();
    cEscapePressed = 0;

    static const char* const kSubtitles[3] = {
        "Destroying the remains of the Zhorani naval power in the sector...",
        "The Revev'i Ziva closes in for the kill...",
        "And the last Zhorani planet in the sector falls!",
    };
    // a is the carrier's depth and b its height times depth: it is drawn b / a from the view
    // centre at scale 262144 / a. a gains 15 every frame, drawn or not, and is 0 at frame 100, so
    // the carrier can't appear before frame 101, where a is 15. At frame 169 a is 1035 and the
    // scale 253.
    int32_t a = -1500, b = -70000;
    // Launches wait for their first countdown; before the ship's first scale the shots start
    // from the scale this frame's a gives.
    nVictoryLaunchCountdown = 0;
    int32_t s = 0;
    bool have_scale = false;
    for (int frame = 0; frame < 250; ++frame) {
        PumpEvents();
        if (cEscapePressed) break;
        if (frame == 0) Subtitle(kSubtitles[0]);
        if (frame == 100) Subtitle(kSubtitles[1]);
        if (frame == 180) Subtitle(kSubtitles[2]);
        SimulateSpaceStep();
        if (RenderSpaceView()) {
            if (frame >= 91 && IsObjectSlot(backdrop)) ++asObjectScreenScale[backdrop];
            const int32_t near_clip = asObjectRadius[CAMERA_SLOT];
            if (a > near_clip) {
                // Older shots are drawn before the carrier so that it covers them, and before the
                // launch, so a new pair first shows in the next drawn frame.
                DrawShots(AsShape(sprites), near_clip);
                if (frame <= 169 && --nVictoryLaunchCountdown <= 0) {
                    if (!have_scale) s = 262144 / a;
                    LaunchShots(a, b, s);
                    nVictoryLaunchCountdown = 8;
                }
                s = 262144 / a;
                have_scale = true;
                DrawShapeScaled(&frameViewport, sViewCentreX, sViewCentreY + b / a, AsShape(ship),
                                0, 0, s, 0);
                b += 200;
            }
            ShowSpaceFrame();
        }
        a += 15;
    }
    // Remembered here because the flag is cleared below. When it is false the flag is still 0, so
    // the planet's explosion doesn't stop on an old key press.
    const bool escaped = cEscapePressed != 0;

    // The backdrop object shares the carrier's picture. Its pointer is cleared before the picture
    // is freed, unless the slot holds other art by now.
    if (IsObjectSlot(backdrop) && apObjectArt[backdrop] == ship) apObjectArt[backdrop] = nullptr;
    FreeAndClear(&sprites);
    FreeAndClear(&ship);
    FreeAllShipArt();
    FreeSceneFont();
    CloseSpaceScene();

    if (!escaped) PlayPlanetExplosion();

    cEscapePressed = 0;
    StopMusic(0);
    FreeSceneMusic(33);
    bCameraScriptRunning = 0;
    bExternalFramePicture = 1;
    nAutopilotState = 0;
    FadeOutScreen();
}

void PlayRetreatEnding() {
    RequestMusic(34, MUSIC_SWITCH, 0);
    OpenSpaceScene(cSeriesNumber);
    nAutopilotState = 2;
    bExternalFramePicture = 0;
    SetCinemaTextWindow();
    InstallSceneRecords();
    EnterMissionNavPoint(SCENE_NAV_RETREAT);
    uint8_t* flash = LoadArt(ENDING_FILE, ENDING_SPRITES);
    // Remembers whether this scene filled the explosion row. Only then does it free the row at the
    // end; art that was already there is left to its owner.
    bool loaded_explosion = false;
    if (!apShipClassArt[EXPLOSION_ROW]) {
        apShipClassArt[EXPLOSION_ROW] = LoadArt(SPACE_ART_FILE, 14);
        loaded_explosion = apShipClassArt[EXPLOSION_ROW] != nullptr;
    }
    StartCameraScript(aEndingDriftScript);

    Subtitle("Fleeing from the overwelming Zhorani forces in the sector...");
    cEscapePressed = 0;

    // When the cutscene played, the flown scene is skipped, but the clean-up below runs either way
    // because the space scene and the art are already open.
    if (!cutscene_play_escape()) {
        // a and b work as in the victory: depth, and height times depth. step is what a gains per
        // frame: 15 up to frame 171, then 10 more each frame, so the ship shrinks ever faster,
        // from scale 167 at frame 171 to 50 at frame 197, the last one that draws it.
        int32_t a = -1000, b = -70000, step = 15;
        for (int frame = 0; frame < 260; ++frame) {
            PumpEvents();
            if (cEscapePressed) break;
            SimulateSpaceStep();
            // Decided once before a and b change. It keeps the division by a from running while
            // the ship is not yet past the camera's radius, and b starts to rise only from then
            // on.
            const bool ahead = asObjectRadius[CAMERA_SLOT] < a;
            if (RenderSpaceView()) {
                if (ahead && frame < 198)
                    DrawShapeScaled(&frameViewport, sViewCentreX, sViewCentreY + b / a,
                                    AsShape(flash), 0, 0, 262144 / a, 0);
                ShowSpaceFrame();
            }
            if (frame == 150) Subtitle("The Revev'i Ziva manages to jump out. Barely.");
            // The jump's flash: an explosion at four times its draw size, standing still 10000
            // whole units ahead of the camera (0x271000 is 10000 * 256). Without a free slot the
            // scene goes on without it.
            if (frame == 190) {
                const int slot = AllocObjectSlot();
                if (slot != -1) {
                    InitObjectSlot(slot, EXPLOSION_ROW, -1);
                    asObjectDrawSize[slot] = uint16_t(asObjectDrawSize[slot] * 4);
                    VecZero(aShipVelocity[slot]);
                    FixedVector ahead_of_camera;
                    VecScale(aShipForwardVector[CAMERA_SLOT], 0x271000, ahead_of_camera);
                    VecAdd(aShipPosition[CAMERA_SLOT], ahead_of_camera, aShipPosition[slot]);
                }
            }
            if (frame == 198) FillViewport(&frameViewport, acColorIndex[0]);
            if (frame == 210) Subtitle("There'll be other sectors, other battles...");
            if (ahead) b += 400;
            a += step;
            if (frame > 170) step += 10;
        }
    }

    FreeAndClear(&flash);
    if (loaded_explosion) FreeAndClear(&apShipClassArt[EXPLOSION_ROW]);
    FreeAllShipArt();
    FreeSceneFont();
    CloseSpaceScene();
    ClearTextWindow(pCurrentTextWindow);
    StopMusic(0);
    FreeSceneMusic(34);
    bCameraScriptRunning = 0;
    nAutopilotState = 0;
    bExternalFramePicture = 1;
}

void PlayFinalTitles(int victory) {
    RequestMusic(23, MUSIC_SWITCH, 0);
    OpenCinemaBuffer();
    ShowServiceRecord();
    FreeSceneFont();
    FillViewport(&sceneViewport, cBackgroundColour);
    FillViewport(&dibViewport, cBackgroundColour);
    ClearExplosionBursts();
    uint8_t* bursts = LoadArt(ENDING_FILE, ENDING_BURSTS);
    pBurstArt = reinterpret_cast<Shape*>(bursts);
    uint8_t* font = LoadArt(ENDING_FILE, ENDING_BIG_FONT);
    pBigFont = AsShape(font);

    DrawBigTextCentered(&sceneViewport, "The End");
    FadeInViewport(&sceneViewport, &dibViewport);
    cEscapePressed = 0;

    constexpr int kFrames = 320;
    // Starts as if all bursts were free, because DrawExplosionBursts reports the number only at
    // the end of a frame. At 0 the search for a free entry is skipped.
    int16_t free_bursts = EXPLOSION_BURSTS;
    for (int frame = 0; frame < kFrames; ++frame) {
        PumpEvents();
        FillViewport(&sceneViewport, cBackgroundColour);
        // At most one burst starts per frame, and only after a victory: on a roll below 40 through
        // frame 280, then in every frame that has a free entry, for a denser finish.
        if (victory && free_bursts > 0 && (RandomUpTo(100) < 40 || frame >= 281)) {
            for (ExplosionBurst& burst : aExplosionBurst) {
                if (burst.frame != -1) continue;
                burst.frame = 0;
                burst.x = RandomBetween(0, frameViewport.right);
                burst.y = RandomBetween(0, frameViewport.bottom);
                burst.kind = RandomBetween(0, 2);
                break;
            }
        }
        free_bursts = DrawExplosionBursts(&sceneViewport, EXPLOSION_BURSTS);
        // "The End" stands through frame 159, frames 160 to 190 have no title, and "For Now..."
        // stays from 191 to the end. The loop tests no key, so all 320 frames run.
        if (frame < 160) DrawBigTextCentered(&sceneViewport, "The End");
        // Passes the number of frames left, 129, where the other calls pass 0, so the value
        // follows if kFrames changes.
        if (frame == 191) StopMusic(kFrames - frame);
        if (frame >= 191) DrawBigTextCentered(&sceneViewport, "For Now...");
        PresentCinemaBuffer();
    }

    // The burst drawing reads this global, so it is cleared before the art it points at is freed.
    pBurstArt = nullptr;
    FreeAndClear(&bursts);
    FreeBigFont(&font);
    CloseCinemaBuffer();
    StopMusic(0);
    FreeSceneMusic(23);
}

void ResetEndingsState() {
    FreeShots();
    nVictoryLaunchCountdown = 0;
}
