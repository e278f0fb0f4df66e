// The opening logo, the flown intro with its credits, and the title menu.
#include "campaign/title.h"

#include "audio/audio_services.h"
#include "campaign/saved_games.h"
#include "campaign/scene_effects.h"
#include "campaign/scene_records.h"
#include "engine/memory.h"
#include "engine/packet.h"
#include "engine/palette.h"
#include "engine/pointer.h"
#include "engine/popup.h"
#include "engine/shape.h"
#include "engine/text.h"
#include "engine/view_window.h"
#include "engine/viewport.h"
#include "flight/ai_ship_state.h"
#include "flight/autopilot.h"
#include "flight/fields.h"
#include "flight/fixed_math.h"
#include "flight/flight_loop.h"
#include "flight/mission.h"
#include "flight/objects.h"
#include "flight/random.h"
#include "flight/ship_class.h"
#include "flight/space_scene.h"
#include "flight/views.h"
#include "platform/autoscript.h"
#include "platform/console.h"
#include "platform/dib.h"
#include "platform/dos.h"
#include "platform/event_queue.h"
#include "platform/events.h"
#include "platform/joystick_calibration.h"
#include "platform/presenter.h"
#include "platform/startup.h"
#include "platform/win32.h"
#include "platform/xt_keys.h"
#include "render/render_services.h"

namespace {

constexpr int LOGO_TOP_ROW = 24; // the logo's 320 x 128 view lies on screen rows 24..151
constexpr int LOGO_ROWS = 128;
constexpr int LOGO_TRACK = 19;  // the DOS music the logo follows
constexpr int TITLE_TRACK = 23; // the intro's music
constexpr int INTRO_ART_BUDGET_BYTES = 4096000;
constexpr int INTRO_BUILT_IN_SHIPS_FIRST = 32;
constexpr int INTRO_BUILT_IN_SHIPS = 14;
constexpr int32_t INTRO_FIELD_SPEED = 0x9600;
constexpr int ROW_SHARED_ART = 44; // shares row 43's art during the intro

// Which frame a block shows at a letter.
int LetterFrame(char letter) {
    // Works by subtraction with no range check, so frame tables may hold only letters from 'a' up:
    // 'a' is frame 0, 'k' is 10 and 't' is 19.
    return letter - 'a';
}

const Shape* AsShape(const uint8_t* art) {
    return reinterpret_cast<const Shape*>(art);
}

// The returned block belongs to the caller, which releases it with FreeAndClear once nothing draws
// from it.
uint8_t* LoadTitleArt(int file, int entry) {
    return static_cast<uint8_t*>(GetPacket(file, entry, PACKET_MAY_FAIL));
}

// ---- The opening logo ----

struct Sparkle {
    // DrawSparkleFrame moves it on after drawing, and after 7 it falls back to -1, so a placed
    // sparkle lasts eight drawn frames.
    int16_t state; // -1 free, else 0..7
    // The variant picks one of three runs of eight frames in the sparkle art: state 5 of variant 2
    // is frame 5 + 8 * 2 = 21.
    int16_t x, y, variant;
};

// PlayOpeningLogo loads and frees everything here; the stages only borrow it. They share the
// synchronised flag, which is true while the music position sets the pace and false when frame
// counts do.
struct LogoArt {
    Viewport view{};
    uint8_t* backdrop = nullptr; // frame 0 backdrop, 1..3 the large logo
    uint8_t* picture = nullptr;
    uint8_t* blocks[LOGO_BLOCKS] = {}; // 0..8 the blocks, 9 the emblem
    uint8_t* sparkle = nullptr;
    // These have no start values. PlaySparkles must mark them all free before DrawSparkleFrame or
    // FirstFiveFree reads a state.
    Sparkle sparkles[LOGO_SPARKLES];
    bool synchronised = false;
};

// The logo's view onto screen rows 24..151, presented; true when a key or click ends the logo.
bool PresentLogo(LogoArt& art) {
    // The screen viewport is narrowed just for the copy, which puts the 128-row view at its place
    // on the screen. Its own rows go back before anything else uses it, or later full-screen
    // drawing would be cut to the band.
    const int16_t top = dibViewport.top, bottom = dibViewport.bottom;
    dibViewport.top = LOGO_TOP_ROW;
    dibViewport.bottom = LOGO_TOP_ROW + LOGO_ROWS - 1;
    CopyViewport(&art.view, &dibViewport);
    dibViewport.top = top;
    dibViewport.bottom = bottom;
    DIBmarkDirty();
    DIBslamReal();
    // Asked once per presented frame. The stages pass a true result straight up, so a key ends the
    // logo within one frame of drawing.
    return KeyHit() != 0;
}

void ClearLogoView(LogoArt& art) {
    FillViewport(&art.view, 0);
    DrawShape(&art.view, 0, 0, AsShape(art.backdrop), 0);
}

// The last of the block's phase letters. The first block's string ends in 'l', so it rests at
// frame 11 through the glint and the burst.
int FinalFrame(int block) {
    return LetterFrame(aLogoBlock[block].frames[LOGO_LETTER_PHASES - 1]);
}

// The blocks at letter phase n.
bool DrawLetterPhase(LogoArt& art, int phase) {
    // Draws back to front: backdrop, then picture, then blocks. The emblem is the last block and
    // so lies on top of the others.
    ClearLogoView(art);
    DrawShape(&art.view, 160, 24, AsShape(art.picture), 0);
    for (int b = 0; b < LOGO_BLOCKS; ++b)
        DrawShape(&art.view, aLogoBlock[b].x, aLogoBlock[b].y, AsShape(art.blocks[b]),
                  LetterFrame(aLogoBlock[b].frames[phase]));
    return PresentLogo(art);
}

// The blocks in their final frames and the emblem at glint letter n.
bool DrawGlintPhase(LogoArt& art, int phase) {
    ClearLogoView(art);
    DrawShape(&art.view, 160, 24, AsShape(art.picture), 0);
    for (int b = 0; b < LOGO_BLOCKS - 1; ++b)
        DrawShape(&art.view, aLogoBlock[b].x, aLogoBlock[b].y, AsShape(art.blocks[b]),
                  FinalFrame(b));
    // The glint letters run from 'o' (14) to 't' (19), past the emblem's highest phase letter 'n'
    // (13), so the glint has frames of its own in the same art.
    const LogoBlock& emblem = aLogoBlock[LOGO_BLOCKS - 1];
    DrawShape(&art.view, emblem.x, emblem.y, AsShape(art.blocks[LOGO_BLOCKS - 1]),
              LetterFrame(szLogoGlint[phase]));
    return PresentLogo(art);
}

// Free pacing: 0 to 31, 31 down to 12, 12 up to 31.
bool PlayFreeLetterPhases(LogoArt& art) {
    // Both turning points are drawn twice, since each loop includes its end: 32 + 20 + 20 = 72
    // frames. The run must finish on phase 31, because the glint goes on from the final frames.
    for (int phase = 0; phase < LOGO_LETTER_PHASES; ++phase)
        if (DrawLetterPhase(art, phase)) return true;
    for (int phase = LOGO_LETTER_PHASES - 1; phase >= 12; --phase)
        if (DrawLetterPhase(art, phase)) return true;
    for (int phase = 12; phase < LOGO_LETTER_PHASES; ++phase)
        if (DrawLetterPhase(art, phase)) return true;
    return false;
}

// With a readable music position: the letters bounce until the music's first marker.
bool PlayLetterPhases(LogoArt& art, bool music_on) {
    // A negative position means that the music can't set the pace; without music that value is
    // supplied here.
    int position = music_on ? GetDosMusicPosition() : -1;
    if (position < 0) return PlayFreeLetterPhases(art);
    if (DrawLetterPhase(art, 0)) return true;
    // The phase climbs to 31, then falls to a random turning point of at least 9, then climbs
    // again. With a turn at 15 it shows 31, 30 ... 16, 15, 16 and so on. The turn is drawn before
    // the step flips, so it isn't shown twice.
    int phase = 0, step = 1, turn = LOGO_LETTER_PHASES - 1;
    while ((position = GetDosMusicPosition()) == 0) {
        if (DrawLetterPhase(art, phase)) return true;
        if (phase == turn) {
            step = -step;
            turn = step < 0 ? RandomBetween(0, 13) + 9 : LOGO_LETTER_PHASES - 1;
        }
        phase += step;
    }
    // The loop ends on any position other than 0. Above 0 is the marker; below 0 the position was
    // lost, and the free sequence then plays from its beginning.
    if (position < 0) return PlayFreeLetterPhases(art);
    art.synchronised = true;
    return false;
}

// Waits (a key ends the logo) until the music reaches the marker; a lost position ends the
// synchronisation.
bool WaitForMarker(LogoArt& art, int marker) {
    // Returns at once when the logo isn't synchronised, so callers needn't test the flag first.
    // They must test it afterwards, though, since the wait itself can clear it.
    while (art.synchronised) {
        const int position = GetDosMusicPosition();
        if (position < 0) {
            art.synchronised = false;
            break;
        }
        // Tested before the key, so a marker already reached lets the logo go on without asking
        // KeyHit here.
        if (position >= marker) break;
        if (KeyHit()) return true;
        win32_sleep(1);
    }
    return false;
}

bool PlayGlint(LogoArt& art) {
    for (int phase = 0; phase < 20; ++phase)
        if (DrawGlintPhase(art, phase)) return true;
    // Free pacing ends after phase 19. With the music, that frame stays on screen until marker 2
    // and is followed by phase 20.
    if (!art.synchronised) return false;
    if (WaitForMarker(art, 2)) return true;
    // The wait may have lost the music. In that case the last phase is left out and the result is
    // false, meaning that no key came.
    return art.synchronised && DrawGlintPhase(art, 20);
}

// The blocks fly out and down, growing; the emblem drops.
bool PlayBurstApart(LogoArt& art) {
    // The distance grows by about a quarter per frame: 1, 2, 3, 4, 6, 8, 11 ... 93, 117, which
    // makes 17 frames. The + 1 is needed because a / 4 is 0 below 4 and the loop would stand
    // still.
    for (int a = 1; a < 120; a = a + a / 4 + 1) {
        ClearLogoView(art);
        DrawShape(&art.view, 160, 24, AsShape(art.picture), 0);
        for (int b = 0; b < LOGO_BLOCKS - 1; ++b) {
            const LogoBlock& block = aLogoBlock[b];
            // The nine blocks lie in three rows of three, so the index gives the direction. Lower
            // rows fly faster: at a = 8 block 8 (row 3, column 2) is at x 278 + 5 * 8 = 318 and y
            // 110 + 3 * 8 = 134, with scale 256 + 96 = 352.
            const int row = b / 3 + 1, column = b % 3;
            int x = block.x;
            if (column == 0) x -= (2 * row - 1) * a;
            if (column == 2) x += (2 * row - 1) * a;
            DrawShapeScaled(&art.view, x, block.y + row * a, AsShape(art.blocks[b]), FinalFrame(b),
                            0, 256 + 4 * row * a, 0);
        }
        DrawShapeScaled(&art.view, 158, 74 + 4 * a, AsShape(art.blocks[LOGO_BLOCKS - 1]), 16, 0,
                        256 + 16 * a, 0);
        if (PresentLogo(art)) return true;
    }
    return false;
}

// A scale of 256 is full size. The outer parts' distance from the middle shrinks with the scale,
// so the three stay joined: they lie at x 104, 162 and 223 at 256, and at 133, 162 and 192 at 128.
void DrawLargeLogo(LogoArt& art, int row, int scale) {
    const Shape* logo = AsShape(art.backdrop);
    DrawShapeScaled(&art.view, 161 - (57 * scale / 256), row, logo, 1, 0, scale, 0);
    DrawShapeScaled(&art.view, 162, row, logo, 2, 0, scale, 0);
    DrawShapeScaled(&art.view, 162 + (61 * scale / 256), row, logo, 3, 0, scale, 0);
}

// The large logo flies in from the distance, dipping and rising; the picture passes it.
bool PlayFlyIn(LogoArt& art, int* row) {
    // Over 40 frames the row falls from 59 to 19 while n is above 3000, then climbs back to 59.
    // The 2-pixel steps and the halfway point at 3000 belong together: changing one moves the
    // resting row.
    int m = 59;
    for (int n = 5000; n >= 1100; n -= 100) {
        m += n > 3000 ? -2 : 2;
        // n acts as a distance, so size and picture row are both divided by it. The scale goes
        // from 51 to 232, and the picture from row 24, where the earlier stages drew it, down to
        // row 109.
        const int s = 256000 / n;
        const int picture_y = 120000 / n;
        ClearLogoView(art);
        // Decides which of the two is drawn last and so lies on top. At n = 5000 the logo's line
        // is 57 + 6 = 63 against picture row 24, so the picture covers the logo. At n = 1100 it is
        // 59 + 30 = 89 against 109, and the logo covers the picture.
        const bool behind = m + (34 * s / 256) < picture_y;
        if (behind) DrawShape(&art.view, 160, picture_y, AsShape(art.picture), 0);
        DrawLargeLogo(art, m, s);
        if (!behind) DrawShape(&art.view, 160, picture_y, AsShape(art.picture), 0);
        if (PresentLogo(art)) return true;
    }
    *row = m;
    return false;
}

void PlaceSparkle(Sparkle& sparkle) {
    sparkle.state = 0;
    sparkle.x = RandomBetween(0, FRAME_WIDTH - 1);
    sparkle.y = RandomBetween(0, LOGO_ROWS - 1);
    sparkle.variant = RandomBetween(0, 2);
}

bool DrawSparkleFrame(LogoArt& art, int row) {
    ClearLogoView(art);
    DrawLargeLogo(art, row, 256);
    // Drawing a frame also moves the sparkles' clock on, so the number of calls sets how long a
    // sparkle lives. Free ones are skipped.
    for (Sparkle& sparkle : art.sparkles) {
        if (sparkle.state < 0) continue;
        DrawShape(&art.view, sparkle.x, sparkle.y, AsShape(art.sparkle),
                  sparkle.state + 8 * sparkle.variant);
        sparkle.state = sparkle.state < 7 ? int16_t(sparkle.state + 1) : int16_t(-1);
    }
    return PresentLogo(art);
}

// The spawning loop uses just the first five slots, so these are the ones to wait for.
bool FirstFiveFree(const LogoArt& art) {
    for (int i = 0; i < 5; ++i)
        if (art.sparkles[i].state >= 0) return false;
    return true;
}

bool PlaySparkles(LogoArt& art, int row) {
    for (Sparkle& sparkle : art.sparkles)
        sparkle = {-1, 0, 0, 0};
    for (int frame = 1;; ++frame) {
        // Read once per frame, so that the spawn test and the end test below work on the same
        // position.
        const int position = art.synchronised ? GetDosMusicPosition() : -1;
        bool spawn = true;
        // Until marker 4 a sparkle appears only when the random draw is 0. From marker 4 on, or
        // with no music to follow, one is tried in each frame.
        if (art.synchronised && position < 4) spawn = RandomBetween(0, 5) == 0;
        if (spawn) {
            for (int i = 0; i < 5; ++i) {
                if (art.sparkles[i].state >= 0) continue;
                PlaceSparkle(art.sparkles[i]);
                // One sparkle per frame at most. When all five slots are busy, none is added.
                break;
            }
        }
        if (DrawSparkleFrame(art, row)) return true;
        // With the music the twinkling runs until the position is past 4; without it, for 11
        // frames.
        if (art.synchronised ? position > 4 : frame >= 11) break;
    }
    // The sparkles still burning are drawn out first, so that the burst below starts from an empty
    // sky.
    while (!FirstFiveFree(art))
        if (DrawSparkleFrame(art, row)) return true;
    // The closing burst lights all the slots in one frame, and the eight frames that follow show
    // states 0 to 7 exactly once.
    for (Sparkle& sparkle : art.sparkles)
        PlaceSparkle(sparkle);
    for (int frame = 0; frame < 8; ++frame)
        if (DrawSparkleFrame(art, row)) return true;
    return false;
}

// The stages in order; true when a key ended the logo.
bool PlayLogoStages(LogoArt& art, bool music_on) {
    if (PlayLetterPhases(art, music_on)) return true;
    if (PlayGlint(art)) return true;
    if (PlayBurstApart(art)) return true;
    // PlayFlyIn stores the row only when it runs to its end. A key returns before PlaySparkles
    // could use the value.
    int row = 59;
    if (PlayFlyIn(art, &row)) return true;
    // The last fly-in frame stays on screen until marker 3; without synchronisation the sparkles
    // start at once.
    if (WaitForMarker(art, 3)) return true;
    return PlaySparkles(art, row);
}

// ---- The intro ----

uint8_t* pTitleLogo = nullptr;
// ZoomTitleLogo takes this before the loaded logo. The block is borrowed and isn't freed here.
const uint8_t* pTestTitleLogo = nullptr;
bool bTitleHookDone = false;

// The title menu's pointer art and buttons.
uint8_t* pTitlePointer = nullptr;
// The usable buttons are packed at the front, and the entry after them has id -1 as the end mark.
// The extra element keeps room for that mark when all the buttons are in use.
HotSpot aTitleButton[TITLE_BUTTONS + 1];

// Called after the zoom in each pass, and again from TearDownIntro, because a key during the
// opening line or the zoom leaves the logo loaded.
void FreeTitleLogo() {
    FreeAndClear(&pTitleLogo);
}

// One frame of the flown scene: the overlay (when any) drawn on the view, then presented. True
// when a key or click came; a quit request or the end of all input leaves the program.
bool IntroFrame(const char* text, int zoom_size) {
    // Asked before the pump. If the pump delivers the last input there will ever be, KeyHit still
    // sees it in this frame before the program gives up.
    const bool input_can_come = InputCanCome();
    if (!PumpEvents()) QuitProgram();
    SimulateSpaceStep();
    if (text || zoom_size) {
        // An overlay must go in between rendering the view and copying it to the screen, so these
        // steps replace DrawFlightFrame. When the view isn't rendered, neither overlay nor copy is
        // made.
        if (RenderSpaceView()) {
            if (text) DrawBigTextCentered(&frameViewport, text);
            if (zoom_size) ZoomTitleLogo(zoom_size, sViewCentreY - 6);
            CopySpaceToScreen();
            ClearSpaceBuffer();
        }
    } else {
        DrawFlightFrame();
    }
    DIBslamReal();
    if (KeyHit()) return true;
    if (!input_can_come) QuitForNoInput("Title menu");
    return false;
}

bool IntroFrames(int count, const char* text, int zoom_size = 0) {
    for (int i = 0; i < count; ++i)
        if (IntroFrame(text, zoom_size)) return true;
    return false;
}

void SetUpIntro() {
    LoadSceneMusic(TITLE_TRACK);
    SetIdleCallback(JoystickButtonCallback);
    bExternalFramePicture = 0;
    OpenSpaceScene(0);
    nAutopilotState = 2;
    pBigFont = AsShape(LoadTitleArt(TITLE_ART_FILE, TITLE_ENTRY_BIG_FONT));
    nArtMemoryLeft =
        LoadResourceGroupWithin(aFlightArtGroup, PACKET_MAY_FAIL, INTRO_ART_BUDGET_BYTES);
    // Must follow the loading of the group, since it copies the pointer row 43 has just received.
    // Both rows then point at one block.
    apShipClassArt[ROW_SHARED_ART] = apShipClassArt[ROW_SHARED_ART - 1];
    ClearKeysKeepModifiers();
    FlushEvents();
    cEscapePressed = 0;
    space3d_set_menu_scene(1);
    InstallSceneRecords();
}

void TearDownIntro() {
    FreeTitleLogo();
    space3d_set_menu_scene(0);
    RequestMusicStop();
    ResetSoundEffects();
    // The shared pointer is cleared before the block is freed, so it doesn't point at released
    // memory. The cast drops const because FreeAndClear needs a writable pointer.
    uint8_t* font = reinterpret_cast<uint8_t*>(const_cast<Shape*>(pBigFont));
    pBigFont = nullptr;
    FreeAndClear(&font);
    FreeResourceGroup(aFlightArtGroup, 0);
    // Row 44 has no art of its own in the intro, so it takes over whatever row 43 holds after the
    // group is freed, and it must do so before FreeAllShipArt runs.
    apShipClassArt[ROW_SHARED_ART] = apShipClassArt[ROW_SHARED_ART - 1];
    FreeAllShipArt();
    CloseSpaceScene();
    bIntroFieldFlight = 0;
    nAutopilotState = 0;
    bCameraScriptRunning = 0;
    bExternalFramePicture = 1;
    FreeSceneMusic(TITLE_TRACK);
}

// The credits; true when a key ends the intro.
bool PlayCredits() {
    // The two lists are read as one: page nCreditPages is entry 0 of the second list. A page takes
    // 110 frames, 70 with its text and 40 without.
    const int pages = nCreditPages + CREDIT_PAGES_SECOND;
    for (int i = 0; i < pages; ++i) {
        const char* page =
            i < nCreditPages ? apszCreditPages[i] : apszCreditPagesEnd[i - nCreditPages];
        if (IntroFrames(70, page)) return true;
        // A key in the pause shows the next page out before the intro ends.
        if (IntroFrames(40, nullptr)) {
            // After the last page there is no next one to show, so the intro ends at once.
            if (i + 1 == pages) return true;
            const int next = i + 1;
            page = next < nCreditPages ? apszCreditPages[next]
                                       : apszCreditPagesEnd[next - nCreditPages];
            // The result isn't needed: a second key merely cuts this page short, and the intro
            // ends either way.
            IntroFrames(70, page);
            return true;
        }
    }
    return false;
}

// One pass of the intro from the opening line; true when a key ended it.
bool PlayIntroPass() {
    // Ships 32 to 45 are cleared at the start of a pass, because a repeated pass would otherwise
    // begin with those the pass before left.
    for (int i = 0; i < INTRO_BUILT_IN_SHIPS; ++i)
        aMissionShip[INTRO_BUILT_IN_SHIPS_FIRST + i].state = 0;
    ClearField();
    bIntroFieldFlight = 0;
    EnterMissionNavPoint(SCENE_NAV_INTRO);
    // Loaded anew in each pass, as the pass frees it once the zoom is over.
    pTitleLogo = LoadTitleArt(TITLE_ART_FILE, TITLE_ENTRY_LOGO);
    RequestMusic(TITLE_TRACK, 2, 1);
    StartCameraScript(aIntroCameraScript);
    LogPrintf("Title intro: the opening line.\n");

    if (IntroFrames(25, pszIntroOpeningLine)) return true;
    if (IntroFrames(110, nullptr)) return true;
    // A smaller size means a larger logo. The size drops by 4 a frame from 200 and reaches 16 at
    // frame 46, where ZoomTitleLogo's scale is 4096 / 16 = 256; the logo then holds for the
    // remaining frames.
    for (int frame = 0, size = 200; frame < 100; ++frame) {
        if (IntroFrame(nullptr, size)) return true;
        if (size > 16) size -= 4;
    }

    FreeTitleLogo();
    // The camera's speed is taken from the direction it faces at the end of the zoom, so the
    // flight through the field goes straight ahead from there.
    VecScale(aShipForwardVector[CAMERA_SLOT], INTRO_FIELD_SPEED, aShipVelocity[CAMERA_SLOT]);
    EnterMissionNavPoint(SCENE_NAV_INTRO_FIELD);
    bIntroFieldFlight = 1;
    anObjectPitchRotation[0] = anObjectYawRotation[0] = anObjectRollRotation[0] = 0;
    EnterField(0);

    if (PlayCredits()) return true;
    return IntroFrames(150, nullptr);
}

void PlayIntro() {
    SetUpIntro();
    // A pass that runs to its end returns false and the intro starts over, so a key or click is
    // what leaves the loop. The art and music set up once serve all the passes.
    while (!PlayIntroPass()) {
    }
    TearDownIntro();
}

// ---- The menu ----

constexpr int16_t kButtonTop[TITLE_BUTTONS] = {48, 91, 134, 177};
constexpr int16_t BUTTON_LEFT = 49;

// Numbers the buttons and lays out their rectangles from the button frames.
void LayOutButtons(const Shape* buttons) {
    // Without a saved game just the new campaign button is laid out, and "continue" can be neither
    // seen nor hit.
    const int saved = AnySavedGame();
    int count = 0;
    for (int n = 0; n < TITLE_BUTTONS; ++n) {
        const bool on = n == TITLE_BUTTON_NEW || (n == TITLE_BUTTON_CONTINUE && saved);
        if (!on) continue;
        ScreenRect rect = {BUTTON_LEFT, kButtonTop[n], BUTTON_LEFT, kButtonTop[n]};
        GetShapeFrameRect(&rect, BUTTON_LEFT, kButtonTop[n], buttons, n);
        // The position in the array and the button's id can differ. The id goes with the
        // rectangle, since it selects both the row in kButtonTop and the frame in the art.
        aTitleButton[count++] = {int16_t(n), rect.left, rect.top, rect.right, rect.bottom};
    }
    // Clears the rest, up to and including the extra element, so that old entries from an earlier
    // menu don't stay clickable.
    for (int i = count; i <= TITLE_BUTTONS; ++i)
        aTitleButton[i] = {-1, 0, 0, 0, 0};
}

void DrawButtons(const Shape* buttons) {
    FillViewport(&dibViewport, 0);
    for (const HotSpot& spot : aTitleButton) {
        if (spot.id < 0) break;
        DrawShape(&dibViewport, BUTTON_LEFT, kButtonTop[spot.id], buttons, spot.id);
    }
    DIBmarkDirty();
    DIBslamReal();
}

int ButtonAt(int x, int y) {
    const int index = FindHotSpot(x, y, aTitleButton);
    // Turns the array position into the button's id. Hovering and clicking both come through here,
    // so they agree on what counts as a button.
    return index < 0 ? -1 : aTitleButton[index].id;
}

int RunButtons() {
    uint8_t* buttons = LoadTitleArt(TITLE_ART_FILE, TITLE_ENTRY_BUTTONS);
    pTitlePointer = LoadTitleArt(TITLE_POINTER_FILE, 0);
    const Shape* button_art = AsShape(buttons);
    LayOutButtons(button_art);
    DrawButtons(button_art);

    // The game's own pointer comes back afterwards: the title pointer's block is freed.
    const Shape* saved_shape = mouseCursor.shape;
    const int16_t saved_frame = mouseCursor.frame;
    Viewport* saved_viewport = mouseCursor.viewport;
    mouseCursor.viewport = &dibViewport;
    SetIdleCallback(JoystickMouseCallback);
    SetPointerPos(160, 100);
    ShowMouse();
    bVirtualKeyMode = 0;
    LogPrintf("Title menu: the buttons are up (%s).\n", aTitleButton[1].id == TITLE_BUTTON_CONTINUE
                                                            ? "new campaign, continue"
                                                            : "new campaign");

    int choice = -1;
    while (choice < 0) {
        // Taken before the pump for the same reason as in IntroFrame: input that arrives in this
        // pass is handled before the program can quit.
        const bool input_can_come = InputCanCome();
        if (!PumpEvents()) QuitProgram();
        UpdateTitleHover();
        EventRecord event = {};
        int type = PollEvent(&event);
        if (type == GAME_EVENT_KEY_DOWN) {
            ClearKeysKeepModifiers();
            const int code = event.data & 0xFF;
            if (code == XT_S) {
                choice = TITLE_BUTTON_NEW;
            } else if (code == XT_RETURN || code == XT_SPACE || code == XT_C) {
                // Return, Space and C are turned into a click at the pointer, which the test below
                // handles in the same pass. Away from the buttons ButtonAt gives -1 and the menu
                // stays; S alone chooses without regard to the pointer.
                type = GAME_EVENT_BUTTON_DOWN;
                event.x = mouseCursor.x;
                event.y = mouseCursor.y;
            } else if (code == XT_J) {
                CalibrateJoystick();
            } else {
                MovePointerByKey(&event);
            }
        }
        if (type == GAME_EVENT_BUTTON_DOWN) choice = ButtonAt(event.x, event.y);
        DIBslamReal();
        // Quits only when this pass brought no event, so the last scripted key or click still
        // counts.
        if (choice < 0 && type == 0 && !input_can_come) QuitForNoInput("Title menu");
    }

    bVirtualKeyMode = 1;
    ClearLastKey();
    SetIdleCallback(nullptr);
    SetMouseMoveHandler(nullptr);
    HideMouse();
    // The old shape has to be back before pTitlePointer is freed below, or the cursor would keep
    // pointing at released art.
    SetMouseShape(saved_shape, saved_frame);
    mouseCursor.viewport = saved_viewport;
    FreeAndClear(&buttons);
    FreeAndClear(&pTitlePointer);
    // The palette comes back only after the cleared screen has been presented, so the faded menu
    // doesn't light up again.
    FadePictureToColor(&dibViewport, 0);
    FillViewport(&dibViewport, 0);
    DIBslamReal();
    RestorePalette();
    return choice;
}

} // namespace

// The order matters: PlayBurstApart works out row and column from the index, and the last entry is
// the emblem. Its factors match the third and fourth numbers here: entry 5 gives 2 * 2 - 1 = 3 and
// 2. Each string needs a letter for every phase, as the drawing doesn't check its length.
const LogoBlock aLogoBlock[LOGO_BLOCKS] = {
    {58, 94, -1, 1, "abcdefghijkaakkkkaaaalllllllmmll"},
    {186, 94, 0, 1, "aaaaaaaabcddeeddccffgghhgghhiiih"},
    {278, 94, 1, 1, "aaaaaaaaaabbccbbaaccccccccccaccc"},
    {58, 102, -3, 2, "aaaabbbcccddeeddccffggaaggffcaaa"},
    {186, 102, 0, 2, "aabbbaacccddddddccddeeeeeeddccca"},
    {278, 102, 3, 2, "aaaaaabbbaaabbaaaabbbbaabbbbaccc"},
    {58, 110, -5, 3, "aabbcdbbbeaaaaaaeeaaaaaaaaaabaaa"},
    {186, 110, 0, 3, "abbbaacccdeeaaeeddaaaaaaaaaadacc"},
    {278, 110, 5, 3, "aaaaaaaaabbbccbbbbccddddddccaaaa"},
    {158, 74, 0, 4, "abccdefgghiijjiihhkkllmmllkkhnnn"},
};
const char szLogoGlint[LOGO_GLINT_LETTERS + 1] = "opoqopoqopoqopoqqrstrq";

int16_t nCreditPages = CREDIT_PAGES_AT_START;

const char* const pszIntroOpeningLine =
    "In the distant future,\nmankind is locked in a deadly war...";

// The big font has letters, '.' and ',' only.
const char* const apszCreditPages[CREDIT_PAGES_FIRST] = {
    "A Lanternfish Works\nproduction",
    "Designed by\nTamsin Quillfeather",
    "Programmed by\nOskar Wendeline\nand Priya Hallowmere",
    "Space flight\nBrannoc Ellisande",
    "Ship art\nMirela Thackworth",
    "Cockpits and rooms\nJuniper Ashgrove",
    "Animation\nCaspian Veldtmoor",
    "Music composed by\nRowena Stillwater",
    "Sound effects\nDorian Fenwhistle",
    "Story and scripts\nAstrid Moonfallow",
    "Produced by\nEverard Quenby",
    "Mission design\nLiesel Brackenridge",
    "Voices\nThe Harbourside Players",
    "Quality assurance\nNell Corrigan,\nIsaac Pemberthy",
    "Testing\nThe night shift",
    "Manual written by\nFenella Orrick",
    "Box art\nGideon Larkspur",
    "Special thanks\nto our families",
    "And to every pilot\nwho flew with us",
};
// These follow the first list however many of its pages nCreditPages lets through.
const char* const apszCreditPagesEnd[CREDIT_PAGES_SECOND] = {
    "Skyreach",
    "Press a key\nto begin",
    "The carrier awaits,\npilot.",
    "Good hunting.",
};

void PlayOpeningLogo() {
    if (!gamedata_is_dos_edition() && !display_renderer_is_gl()) return;
    LogoArt art;
    SetViewportClip(&art.view, 0, 0, FRAME_WIDTH - 1, LOGO_ROWS - 1);
    // Tested before any art is loaded, so this early return has nothing to release.
    if (!alloc_viewport(&art.view, 0, 0)) {
        LogPrintf("Opening logo: no memory for its view; skipped.\n");
        return;
    }
    art.backdrop = LoadTitleArt(TITLE_ART_FILE, TITLE_ENTRY_BACKDROP);
    art.picture = LoadTitleArt(TITLE_ART_FILE, TITLE_ENTRY_PICTURE);
    for (int b = 0; b < LOGO_BLOCKS; ++b)
        art.blocks[b] = LoadTitleArt(TITLE_ART_FILE, TITLE_ENTRY_FIRST_BLOCK + b);
    art.sparkle = LoadTitleArt(TITLE_ART_FILE, TITLE_ENTRY_SPARKLE);
    FillViewport(&dibViewport, 0);
    // Input from before the logo is dropped, so that an old key press doesn't end it in its first
    // frame.
    ClearKeysKeepModifiers();
    FlushEvents();

    const bool music_on = nSoundMode != 0 && nSoundMode != 3;
    // The logo borrows the music track. The earlier number goes back at the end, whether the
    // stages ran out or a key ended them.
    const int32_t saved_track = nMusicTrack;
    if (music_on) {
        nMusicTrack = LOGO_TRACK;
        UpdateDosMusic();
    }
    const bool keyed = PlayLogoStages(art, music_on);
    LogPrintf("Opening logo: %s.\n", keyed ? "ended by a key" : "over");

    if (music_on) {
        nMusicTrack = saved_track;
        UpdateDosMusic();
    }
    FillViewport(&dibViewport, 0);
    free_viewport(&art.view);
    FreeAndClear(&art.backdrop);
    FreeAndClear(&art.picture);
    for (uint8_t*& block : art.blocks)
        FreeAndClear(&block);
    FreeAndClear(&art.sparkle);
    ClearKeysKeepModifiers();
    FlushEvents();
}

void ZoomTitleLogo(int size, int y) {
    // Caps the scale at 4096 / 11 = 372, and also keeps a size of 0 out of the divisions below.
    if (size < 11) return;
    const Shape* logo = AsShape(pTestTitleLogo ? pTestTitleLogo : pTitleLogo);
    if (!logo) return;
    const int x = nViewWidth / 2;
    // The 3D renderer gets the first try with the exact quotient. The integer scale below is used
    // just when it declines: size 200 gives 20.48 here and 20 there.
    if (space3d_place_title_logo(logo, x, y, 4096.0f / float(size))) return;
    const int scale = 4096 / size;
    ScreenRect middle = {int16_t(x), int16_t(y), int16_t(x), int16_t(y)};
    // The middle part is measured at this scale so that the side parts can be set against its
    // edges: frame 0 one pixel left of it, frame 2 at its right edge.
    GetTransformedShapeRect(&frameViewport, x, y, logo, 1, 0, scale, 0, &middle);
    const int place[3] = {middle.left - 1, x, middle.right};
    for (int frame = 0; frame < 3; ++frame) {
        // Tried part by part: one that can't be queued is drawn into the viewport instead.
        if (present_gl_queue_sprite(&frameViewport, float(place[frame]), float(y), logo, frame, 0,
                                    scale, 0))
            continue;
        DrawShapeScaled(&frameViewport, place[frame], y, logo, frame, 0, scale, 0);
    }
}

void UpdateTitleHover() {
    // The pointer art exists only while the buttons are up, so a call at another time leaves the
    // mouse shape alone.
    if (!pTitlePointer) return;
    const int over = ButtonAt(mouseCursor.x, mouseCursor.y) >= 0;
    SetMouseShape(AsShape(pTitlePointer), over ? 1 : 0);
}

int TitleMenu() {
    LogPrintf("Title menu reached.\n");
    // Nobody can end the intro at a headless display without scripted input.
    if (!InputCanCome()) QuitForNoInput("Title menu");
    nCreditPages = nStartedByLauncher ? CREDIT_PAGES_FIRST : CREDIT_PAGES_AT_START;
    // An Escape already flagged on entry skips the whole intro. The flag is cleared on both paths,
    // so the same key press isn't counted again later.
    if (cEscapePressed) {
        cEscapePressed = 0;
        LogPrintf("Title menu: the intro skipped.\n");
    } else {
        PlayIntro();
    }
    cEscapePressed = 0;
    // The hook runs the first time the menu is reached and is passed over on later visits, until
    // ResetTitleState.
    if (!bTitleHookDone) {
        DosTitleHook();
        bTitleHookDone = true;
    }
    const int choice = RunButtons();
    LogPrintf("Title menu: %s.\n", choice == TITLE_BUTTON_NEW ? "a new campaign" : "continue");
    return choice;
}

void SetTitleLogoForTest(const uint8_t* logo) {
    // The caller keeps the block and must hold it for as long as it is set; null goes back to the
    // loaded logo.
    pTestTitleLogo = logo;
}

void SetTitleInputCheckForTest(int (*can_come)()) {
    SetInputCheckForTest(can_come);
}

void ResetTitleState() {
    // The loaded art is freed, while the test logo is merely forgotten, because it belongs to the
    // test.
    FreeAndClear(&pTitleLogo);
    FreeAndClear(&pTitlePointer);
    pTestTitleLogo = nullptr;
    SetInputCheckForTest(nullptr);
    bTitleHookDone = false;
    nCreditPages = CREDIT_PAGES_AT_START;
    for (HotSpot& spot : aTitleButton)
        spot = {-1, 0, 0, 0, 0};
}
