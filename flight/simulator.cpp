#include "flight/simulator.h"

#include "audio/audio_services.h"
#include "engine/colors.h"
#include "engine/memory.h"
#include "engine/packet.h"
#include "engine/popup.h"
#include "engine/shape.h"
#include "engine/text.h"
#include "engine/view_window.h"
#include "engine/viewport.h"
#include "flight/autopilot.h"
#include "flight/campaign_record.h"
#include "flight/cockpit.h"
#include "flight/collisions.h"
#include "flight/explosion_bursts.h"
#include "flight/flight_loop.h"
#include "flight/mission.h"
#include "flight/objects.h"
#include "flight/random.h"
#include "flight/ship_class.h"
#include "flight/space_scene.h"
#include "flight/text_entry.h"
#include "flight/views.h"
#include "platform/byte_order.h"
#include "platform/console.h"
#include "platform/dib.h"
#include "platform/dos.h"
#include "platform/event_queue.h"
#include "platform/events.h"
#include "platform/joystick_calibration.h"
#include "platform/startup.h"
#include "platform/win32.h"
#include "platform/xt_keys.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>

int32_t bSimulatorMode = 0;
TextWindow scoreTextWindow = {&frameViewport, 0, 0, nullptr, 0, 255, nullptr, nullptr, 0, 0};
TextWindow scoreTableWindow = {&dibViewport, 0, 0, nullptr, 0, 255, nullptr, nullptr, 0, 0};
const ScreenRect SimulatorBox = {48, 29, 272, 109};
HotSpot EnemyChoiceSpots[5] = {
    {1, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {-1, 0, 0, 0, 0}};
uint8_t aHighScore[HIGH_SCORE_ENTRIES * HIGH_SCORE_ENTRY_BYTES];
const char* const kHighScoreDefaultName[6] = {"VORTEX", "KESTREL", "NOMAD",
                                              "SABLE",  "HARROW",  "WARDEN"};
SimulatorCampaign simulatorCampaign = {};

namespace {

constexpr int BIG_FONT_FILE = 9;
constexpr int BIG_FONT_ENTRY = 1;
constexpr int BURST_ART_ENTRY = 17;
constexpr int ENEMY_PICTURE_ENTRY = 1;
constexpr int SCORE_FONT = 1;
constexpr int SCORE_COLOUR = 11;
constexpr int SCORE_TEXT_BYTES = 256;
constexpr int BOARD_TICKS = 720;
constexpr int TITLE_SLIDE_TICKS = 3;
constexpr int NEW_PILOT_STAGE = 2;
constexpr int32_t NEW_PILOT_SCORE = 4000;
constexpr int MUSIC_GAME_OVER = 22;
constexpr int8_t SHIELD_GENERATOR_DESTROYED = 4;
constexpr int GAME_OVER_CAMERA_DISTANCE = 300; // units behind the exploded object
constexpr int16_t GAME_OVER_NEAR_CLIP = 100;

char s_score_text[SCORE_TEXT_BYTES];
char s_table_text[SCORE_TEXT_BYTES];
char s_title_text[64];
Viewport s_score_viewport;
Viewport s_table_viewport;
Viewport s_title_viewport;

uint8_t* Entry(int i) {
    return aHighScore + i * HIGH_SCORE_ENTRY_BYTES;
}

bool IsEntry(int i) {
    return i >= 0 && i < HIGH_SCORE_ENTRIES;
}

bool IsSquadronPilot(int pilot) {
    return pilot >= 0 && pilot < SQUADRON_PILOTS;
}

int NewPilotRun() {
    return simulatorCampaign.is_new_pilot ? simulatorCampaign.is_new_pilot() : 0;
}

char* PilotText(int pilot, bool call_sign) {
    char* (*get)(int) =
        call_sign ? simulatorCampaign.pilot_call_sign : simulatorCampaign.pilot_surname;
    return get ? get(pilot) : nullptr;
}

void PresentFrame() {
    DIBmarkDirty();
    DIBslamReal();
}

Shape* LoadBigFont() {
    Shape* font = static_cast<Shape*>(GetPacket(BIG_FONT_FILE, BIG_FONT_ENTRY, PACKET_MAY_FAIL));
    if (!font)
        LogPrintf("Data file %d has no big font (entry %d)\n", BIG_FONT_FILE, BIG_FONT_ENTRY);
    pBigFont = font;
    return font;
}

void FreeBigFont(Shape* font) {
    pBigFont = nullptr;
    FreeAndClear(&font);
}

// What a stage screen adds to its frames.
struct StageScreen {
    int frames;
    int z_start;
    const char* word;
    int word_from_frame;
    bool bursts;
};

// The word grows from 51200 / z_start to twice its size while space keeps moving behind it.
void RunStageScreen(const StageScreen& screen) {
    Shape* font = LoadBigFont();
    cEscapePressed = 0;
    sFrameSkipCountdown = 1;
    int z = screen.z_start;
    int free_bursts = EXPLOSION_BURSTS;
    for (int frame = 0; frame < screen.frames; ++frame) {
        if (screen.bursts && RandomUpTo(7) == 0 && free_bursts > 0) {
            for (ExplosionBurst& burst : aExplosionBurst) {
                if (burst.frame >= 0) continue;
                burst.x = RandomBetween(0, frameViewport.right);
                burst.y = RandomBetween(0, frameViewport.bottom);
                burst.kind = RandomBetween(0, 2);
                burst.frame = 0;
                break;
            }
        }
        if (RunSpaceFrame()) {
            if (screen.bursts) free_bursts = DrawExplosionBursts(&frameViewport, EXPLOSION_BURSTS);
            if (font && frame >= screen.word_from_frame)
                DrawBigTextScaled(screen.word, sViewCentreX, sViewCentreY, 51200 / z);
            CopySpaceToScreen();
        }
        if (cEscapePressed) break;
        PresentFrame();
        z = std::max(z - 10, 100);
    }
    cEscapePressed = 0;
    FreeBigFont(font);
}

// Pilots in the board's draws: 0..14 less the player.
int16_t DrawBoardPilot() {
    int16_t p = RandomBetween(0, HIGH_SCORE_LAST_PILOT);
    while (p == HIGH_SCORE_PLAYER)
        p = RandomBetween(0, HIGH_SCORE_LAST_PILOT);
    return p;
}

int TextWidth(const char* text) {
    int width = 0;
    for (const char* p = text; *p; ++p)
        width += GlyphWidth(uint8_t(*p));
    return width;
}

void SetScoreWindowColours(TextWindow* window) {
    SetWindowFont(window, SCORE_FONT, acColorIndex[SCORE_COLOUR], 0);
}

Shape* LoadCockpitPicture() {
    return static_cast<Shape*>(GetPacket(cCockpitFile, 0, PACKET_MAY_FAIL));
}

// The title's own window at row `top`, filled and printed; it stays inside the box, whose
// clearing would leave any part of it below.
void DrawBoardTitle(int top) {
    static const char kTitle[] = "SQUADRON: TRAINSIM";
    static TextWindow title = {};
    title = TextWindow{&s_title_viewport, 0, 0, nullptr, 0, 0, nullptr, nullptr, 0, 0};
    s_title_viewport = dibViewport;
    SetWindowBuffer(&title, s_title_text, sizeof s_title_text);
    SetScoreWindowColours(&title);
    const int width = TextWidth(kTitle) / 8 * 8 + 8;
    const int height = GetFontHeight(title.font) + 2;
    top = std::min(top, SimulatorBox.bottom - height + 1);
    const int left = (FRAME_WIDTH - width) / 2;
    SetViewportClip(&s_title_viewport, left, top, left + width - 1, top + height - 1);
    FillViewport(&s_title_viewport, 0);
    title.justification = TEXT_CENTRED;
    SetTextPosition(left, top + 1);
    PrintBuffered("%s%P", kTitle);
}

void DrawBoardTable() {
    s_table_viewport = dibViewport;
    SetViewportClip(&s_table_viewport, SimulatorBox.left, SimulatorBox.top, SimulatorBox.right,
                    SimulatorBox.bottom);
    scoreTableWindow = TextWindow{&s_table_viewport, 0, 0, nullptr, 0, 0, nullptr, nullptr, 0, 0};
    SetWindowBuffer(&scoreTableWindow, s_table_text, sizeof s_table_text);
    SetScoreWindowColours(&scoreTableWindow);
    SetTextPosition(SimulatorBox.left, SimulatorBox.top + 1);
    PrintBuffered("%JHIGH SCORES%P", TEXT_CENTRED);
    const int line = GetFontHeight(scoreTableWindow.font) + 3;
    for (int i = 0; i < HIGH_SCORE_ENTRIES; ++i) {
        if (!HighScoreHasEntry(i)) continue;
        char score[24];
        FormatHighScore(score, sizeof score, HighScoreValue(i));
        PrintText("%X%Y%d. %s%X%s", SimulatorBox.left + 10, SimulatorBox.top + 1 + (i + 1) * line,
                  i + 1, HighScoreName(i), SimulatorBox.left + 150,
                  static_cast<const char*>(score));
    }
}

// A key or a button ends the board's phases.
bool BoardKeyPressed() {
    EventRecord event = {};
    for (;;) {
        const int type = PollEvent(&event);
        if (type == 0) return false;
        if (type == GAME_EVENT_BUTTON_DOWN) return true;
        if (type == GAME_EVENT_KEY_DOWN && (event.data & 0xFF) != XT_CTRL &&
            (event.data & 0xFF) != 0)
            return true;
    }
}

// Presents until `ticks` have gone by or a key came: true for the key.
bool ShowForTicks(uint32_t ticks) {
    const uint32_t start = GetGameTicks();
    while (GetGameTicks() - start < ticks) {
        PresentFrame();
        if (BoardKeyPressed()) return true;
    }
    return false;
}

} // namespace

// ---- The score window ----

void ResetWaveScoreDisplay() {
    TextWindow* const current = pCurrentTextWindow;
    scoreTextWindow.viewport = &frameViewport;
    SetWindowBuffer(&scoreTextWindow, s_score_text, sizeof s_score_text);
    SetScoreWindowColours(&scoreTextWindow);
    scoreTextWindow.justification = 0;
    ResetWindowText(&scoreTextWindow);
    if (current) SetTextWindow(current);
}

void OpenScoreWindow() {
    s_score_viewport = dibViewport;
    SetViewportClip(&s_score_viewport, SimulatorBox.left, SimulatorBox.top, SimulatorBox.right,
                    SimulatorBox.bottom);
    FillViewport(&s_score_viewport, 0);
    scoreTextWindow.viewport = &s_score_viewport;
    SetWindowBuffer(&scoreTextWindow, s_score_text, sizeof s_score_text);
    SetScoreWindowColours(&scoreTextWindow);
    ClearTextWindow(&scoreTextWindow);
}

void ShowScoreMessage(const char* text) {
    SetTextWindow(&scoreTextWindow);
    SetTextPosition(SimulatorBox.left, SimulatorBox.top + 2);
    scoreTextWindow.justification = TEXT_CENTRED;
    PrintBuffered("%s", text);
    PrintBuffered("%P");
    PresentFrame();
}

Shape* LoadEnemyPicture(int n) {
    return static_cast<Shape*>(
        GetPacket(SHIP_ART_FILE_BASE + n, ENEMY_PICTURE_ENTRY, PACKET_MAY_FAIL));
}

void FormatHighScore(char* out, size_t size_bytes, int32_t score) {
    // long is 64 bits here: the value is widened, never read as a wider argument than it is.
    std::snprintf(out, size_bytes, "%ld0", long(score));
}

// ---- The board ----

void SetHighScoreEntry(int entry, int pilot, int32_t score) {
    if (!IsEntry(entry)) return;
    uint8_t* e = Entry(entry);
    e[0] = uint8_t(pilot);
    write_le32(e + 1, uint32_t(score));
}

int HighScoreHasEntry(int entry) {
    return IsEntry(entry) && Entry(entry)[0] != HIGH_SCORE_EMPTY ? 1 : 0;
}

int HighScorePilot(int entry) {
    return IsEntry(entry) ? Entry(entry)[0] : HIGH_SCORE_EMPTY;
}

int32_t HighScoreValue(int entry) {
    return IsEntry(entry) ? read_le32s(Entry(entry) + 1) : 0;
}

const char* HighScoreName(int entry) {
    const int pilot = HighScorePilot(entry);
    if (pilot < HIGH_SCORE_FIRST_NAME) {
        const char* name = PilotText(pilot, true);
        return name ? name : "";
    }
    if (pilot <= HIGH_SCORE_LAST_PILOT) return kHighScoreDefaultName[pilot - HIGH_SCORE_FIRST_NAME];
    return "";
}

int FindHighScoreEntry(int pilot) {
    for (int i = HIGH_SCORE_ENTRIES - 1; i >= 0; --i)
        if (Entry(i)[0] == pilot) return i;
    return -1;
}

void SortHighScores() {
    for (int i = 0; i < HIGH_SCORE_ENTRIES - 1; ++i)
        for (int j = i + 1; j < HIGH_SCORE_ENTRIES; ++j)
            if (HighScoreValue(i) < HighScoreValue(j))
                std::swap_ranges(Entry(i), Entry(i) + HIGH_SCORE_ENTRY_BYTES, Entry(j));
}

int SubmitHighScore(int pilot, int32_t score) {
    int e = FindHighScoreEntry(pilot);
    if (e == -1) e = HIGH_SCORE_ENTRIES - 1;
    SetHighScoreEntry(e, pilot, score);
    SortHighScores();
    return FindHighScoreEntry(pilot);
}

void SeedHighScores() {
    const int16_t a = RandomUpTo(2000);
    const int16_t p0 = DrawBoardPilot();
    const int16_t b = RandomUpTo(1500);
    int32_t s = 9900 + a - b;
    SetHighScoreEntry(0, p0, s);
    for (int i = 1; i < HIGH_SCORE_ENTRIES - 1; ++i) {
        int16_t p = 0;
        for (;;) {
            p = DrawBoardPilot();
            bool taken = false;
            for (int k = 0; k < i; ++k)
                taken |= HighScorePilot(k) == p;
            if (!taken) break;
        }
        s = s - RandomUpTo(1500) - 100;
        SetHighScoreEntry(i, p, s);
    }
    SetHighScoreEntry(HIGH_SCORE_ENTRIES - 1, HIGH_SCORE_PLAYER, 0);
}

void RaiseRivalScores() {
    int32_t d = 1;
    for (int pass = 0; pass < 3; ++pass) {
        const int32_t top = HighScoreValue(0);
        int16_t p = 0;
        int on_board = -1;
        for (;;) {
            p = RandomBetween(0, HIGH_SCORE_LAST_PILOT);
            if (p == HIGH_SCORE_PLAYER) continue;
            // Only the squadron's pilots can have died; the built-in names never do.
            if (IsSquadronPilot(p) && anPilotDeath[p] != 0) continue;
            on_board = FindHighScoreEntry(p);
            if (on_board == -1 && !(RandomBelow(100) <= 20)) continue;
            break;
        }
        const int32_t base = on_board != -1
                                 ? HighScoreValue(on_board)
                                 : HighScoreValue(RandomBetween(0, HIGH_SCORE_ENTRIES - 1));
        while ((top - base + 2000) / d > 30000)
            d *= 2;
        const int32_t span = (top - base + 2000) / d;
        const int32_t score = base + d * RandomUpTo(int16_t(span)) + 50;
        SubmitHighScore(p, score);
    }
}

// ---- The screens ----

void ShowHighScores() {
    LogPrintf("High scores:");
    for (int i = 0; i < HIGH_SCORE_ENTRIES; ++i) {
        if (!HighScoreHasEntry(i)) continue;
        char score[24];
        FormatHighScore(score, sizeof score, HighScoreValue(i));
        LogPrintf(" %d. %s %s", i + 1, HighScoreName(i), score);
    }
    LogPrintf("\n");
    Shape* picture = LoadCockpitPicture();
    HideMouse();
    // The picture leaves its screen area open: nothing of the screen before may show there.
    FillViewport(&dibViewport, 0);
    if (picture) DrawShape(&dibViewport, 0, 0, picture, 0);
    const int title_top = SimulatorBox.top + RandomBetween(0, 78);
    DrawBoardTitle(title_top);
    DrawBoardTable();
    for (;;) {
        const bool input_can_come = InputCanCome();
        if (ShowForTicks(BOARD_TICKS)) break;
        if (!input_can_come) QuitForNoInput("High-score board");
        // The title slides up through the cleared box, then the board comes back.
        const int height = GetFontHeight(scoreTableWindow.font) + 2;
        bool key = false;
        for (int top = SimulatorBox.bottom - height + 1; top >= SimulatorBox.top && !key; --top) {
            FillViewport(&s_table_viewport, 0);
            DrawBoardTitle(top);
            key = ShowForTicks(TITLE_SLIDE_TICKS);
        }
        if (key) break;
        // The title has slid through the box; the board comes back alone, so its header is not
        // printed over the title on the box's top row.
        FillViewport(&s_table_viewport, 0);
        DrawBoardTable();
    }
    // The keys still held stay held: the room that follows may read them.
    FlushEvents();
    if (picture) FreeAndClear(&picture);
    ShowMouse();
    SetTextWindow(&screenTextWindow);
}

int SelectEnemy(int16_t* out) {
    OpenScoreWindow();
    SetTextPosition(SimulatorBox.left, SimulatorBox.top + 30);
    scoreTextWindow.justification = TEXT_CENTRED;
    PrintBuffered("SELECT\nENEMY%P");

    static constexpr int kCorner[4] = {0, 2, 1, 3}; // 9 top-left, 10 bottom-left, 11 top-right
    Shape* pictures[4] = {};
    for (int k = 0; k < 4; ++k) {
        pictures[k] = LoadEnemyPicture(SIMULATOR_ENEMY_PICTURE_FIRST + k);
        HotSpot& spot = EnemyChoiceSpots[k];
        spot = HotSpot{1, -1, -1, -1, -1};
        if (!pictures[k]) continue;
        int x = 0, y = 0;
        PlaceFrameAtCorner(&SimulatorBox, &x, &y, kCorner[k], pictures[k], 0);
        ScreenRect rect = {};
        if (GetShapeFrameRect(&rect, x, y, pictures[k], 0))
            spot = HotSpot{1, rect.left, rect.top, rect.right, rect.bottom};
        DrawShape(&dibViewport, x, y, pictures[k], 0);
    }
    EnemyChoiceSpots[4] = HotSpot{-1, 0, 0, 0, 0};

    SetMousePosition(160, 100);
    ShowMouse();
    int choice = -1;
    int left_with_escape = 0;
    while (choice == -1) {
        EventRecord event = {};
        const bool input_can_come = InputCanCome();
        int type = PollEvent(&event);
        if (type == 0 && !input_can_come) QuitForNoInput("Enemy choice");
        if (type == GAME_EVENT_KEY_DOWN) {
            ClearKeysKeepModifiers();
            const int code = event.data & 0xFF;
            if (code == XT_ESCAPE) {
                left_with_escape = 1;
                break;
            }
            if (code == XT_RETURN || code == XT_SPACE) {
                type = GAME_EVENT_BUTTON_DOWN;
                event.x = mouseCursor.x;
                event.y = mouseCursor.y;
            } else {
                MovePointerByKey(&event);
            }
        }
        if (type == GAME_EVENT_BUTTON_DOWN) {
            const int hit = FindHotSpot(event.x, event.y, EnemyChoiceSpots);
            if (hit >= 0 && hit < 4) choice = hit;
        } else if (type == GAME_EVENT_POINTER_MOTION) {
            ShowHotSpotPointer();
        }
        PresentFrame();
    }
    for (Shape*& picture : pictures)
        if (picture) FreeAndClear(&picture);
    HideMouse();
    cEscapePressed = 0;
    if (out) *out = int16_t(choice);
    return left_with_escape ? 0 : 1;
}

void ShowGetReady() {
    nAutopilotState = 1;
    ResetView(VIEW_FRONT, 0);
    RunStageScreen(StageScreen{40, 400, "Get Ready", 0, false});
    ClearSpaceBuffer();
    nAutopilotState = 0;
    ResetSoundEffects();
}

void ShowVictory() {
    ClearExplosionBursts();
    pBurstArt = static_cast<Shape*>(GetPacket(BIG_FONT_FILE, BURST_ART_ENTRY, PACKET_MAY_FAIL));
    RunStageScreen(StageScreen{80, 500, "Victory", 0, true});
    if (pBurstArt) FreeAndClear(&pBurstArt);
}

int16_t GameOverViewObject(int16_t exploded) {
    return exploded >= 0 && exploded < OBJECT_SLOTS && exploded != CAMERA_SLOT ? exploded : 0;
}

void ShowGameOver() {
    const int16_t seen = GameOverViewObject(ExplodeObject(0));
    cViewObject = int8_t(seen);
    eViewMode = VIEW_CHASE;
    asObjectRadius[CAMERA_SLOT] = GAME_OVER_NEAR_CLIP;
    const FixedVector& forward = aShipForwardVector[seen];
    aShipPosition[CAMERA_SLOT] =
        FixedVector{aShipPosition[seen].x - forward.x * GAME_OVER_CAMERA_DISTANCE,
                    aShipPosition[seen].y - forward.y * GAME_OVER_CAMERA_DISTANCE,
                    aShipPosition[seen].z - forward.z * GAME_OVER_CAMERA_DISTANCE};
    aShipUpVector[CAMERA_SLOT] = aShipUpVector[seen];
    aShipForwardVector[CAMERA_SLOT] = forward;
    OrthonormalizeShipAxes(CAMERA_SLOT);
    VecZero(aShipVelocity[CAMERA_SLOT]);
    UpdateCamera();
    RequestMusic(MUSIC_GAME_OVER, QUEUE_SWITCH, 0);
    RunStageScreen(StageScreen{80, 700, "Game Over", 21, false});
    RequestMusicStop();
}

void PromptText(int x, int y, const char* label, char* buffer, int max_length,
                const char* default_text) {
    SetTextWindow(&scoreTextWindow);
    scoreTextWindow.justification = 0;
    SetTextPosition(scoreTextWindow.viewport->left + x, y);
    PrintText("%s", label);
    for (;;) {
        std::snprintf(buffer, size_t(max_length) + 1, "%s", default_text);
        if (EditTextLine(buffer, max_length, EDIT_TEXT_MIXED_CASE) == 1) break;
    }
}

void EnterPilotName() {
    FillViewport(&dibViewport, 0);
    Shape* picture = LoadCockpitPicture();
    if (picture) DrawShape(&dibViewport, 0, 0, picture, 0);
    OpenScoreWindow();
    char* surname = PilotText(HIGH_SCORE_PLAYER, false);
    char* call_sign = PilotText(HIGH_SCORE_PLAYER, true);
    char spare_surname[SIMULATOR_PILOT_NAME_LENGTH + 1];
    char spare_call_sign[SIMULATOR_PILOT_NAME_LENGTH + 1];
    if (!surname) surname = spare_surname;
    if (!call_sign) call_sign = spare_call_sign;
    const char* free_call_sign = std::getenv("SR1_PRISM_FREE_CALLSIGN");
    if (free_call_sign && free_call_sign[0] != '\0' && free_call_sign[0] != '0') {
        ShowScoreMessage("CONGRATULATIONS!\nYOU HAVE A TOP SCORE!\nPLEASE ENTER YOUR\nNAME AND "
                         "CALLSIGN:\n");
        const int row = scoreTextWindow.y;
        PromptText(10, row + 2, "LAST NAME: ", surname, SIMULATOR_PILOT_NAME_LENGTH, "Rered");
        PromptText(10, row + 10, "CALLSIGN : ", call_sign, SIMULATOR_PILOT_NAME_LENGTH, "Ridoziru");
    } else {
        std::snprintf(surname, SIMULATOR_PILOT_NAME_LENGTH + 1, "%s", "Rered");
        std::snprintf(call_sign, SIMULATOR_PILOT_NAME_LENGTH + 1, "%s", "Vizozor");
    }
    if (nCheatMode) std::snprintf(call_sign, SIMULATOR_PILOT_NAME_LENGTH + 1, "%s", "CHEATER");
    LogPrintf("New pilot: %s, call sign %s.\n", surname, call_sign);
    if (picture) FreeAndClear(&picture);
}

int EnterPlayerScore(int32_t score) {
    const int e = FindHighScoreEntry(HIGH_SCORE_PLAYER);
    if (HighScoreValue(e == -1 ? HIGH_SCORE_ENTRIES - 1 : e) < score)
        return SubmitHighScore(HIGH_SCORE_PLAYER, score);
    return -1;
}

void CheckTopScore(int32_t score) {
    const int place = EnterPlayerScore(score);
    if (NewPilotRun()) {
        EnterPilotName();
        return;
    }
    OpenScoreWindow();
    char message[160];
    if (place == -1)
        std::snprintf(message, sizeof message,
                      "> SORRY <\n\nYOUR SCORE IS ONLY\n%ld0\n\nPLEASE PLAY AGAIN!", long(score));
    else
        std::snprintf(message, sizeof message,
                      "*******\nCONGRATULATIONS!\nYOU HAVE SCORE NUMBER\n>>>> %d <<<<\n*******",
                      place + 1);
    ShowScoreMessage(message);
    SetIdleCallback(JoystickButtonCallback);
    WaitForKey();
    SetIdleCallback(JoystickMouseCallback);
}

// ---- The run ----

namespace {

// The new pilot flies without shields and with the hull past its limit: the first hit through
// the armour ends the run.
void StripNewPilotShip() {
    aasShipShield[0][0] = aasShipShield[0][1] = 0;
    aasShipShieldMax[0][0] = aasShipShieldMax[0][1] = 0;
    acPlayerComponentDamage[COMPONENT_SHIELD_GENERATOR] = SHIELD_GENERATOR_DESTROYED;
    sArcadeTime = 100;
    sWaveSet = 2;
    acShipHullHits[0] = int8_t(aShipClass[aeObjectType[0]].strength + 1);
    StartNextWave();
    sArcadeTime = 25;
}

} // namespace

void RunSimulator() {
    sArcadeWave = 0;
    sArcadeLevel = 0;
    bEventManagerOn = 1;
    SetIdleCallback(JoystickMouseCallback);
    nArcadeScore = 0;
    sWaveEndTimer = 0;
    cCockpitType = SIMULATOR_COCKPIT_TYPE;
    cCockpitFile = SIMULATOR_COCKPIT_FILE;

    const int new_pilot = NewPilotRun();
    if (new_pilot) {
        nArcadeScore = NEW_PILOT_SCORE;
        sArcadeLevel = NEW_PILOT_STAGE;
    } else {
        ShowHighScores();
        if (!SelectEnemy(&sArcadeLevel)) {
            bSimulatorMode = 0;
            return;
        }
    }

    nAutopilotState = 0;
    bSimulatorMode = 1;
    // The score window showed the enemy choice; the flight's score line prints through it.
    ResetWaveScoreDisplay();
    const int16_t saved_module = nCampaignModule;
    nCampaignModule = 0;
    const int16_t saved_set =
        simulatorCampaign.swap_campaign_set ? simulatorCampaign.swap_campaign_set(0) : 0;

    while (sArcadeLevel >= 0 && sArcadeLevel < SIMULATOR_STAGES) {
        bSimulatorMode = 1;
        ResetWaveTime();
        if (StartMission(SIMULATOR_SERIES, sArcadeLevel) != 0) {
            // A simulator mission the file does not hold is never flown.
            LogPrintf("Simulator mission %d of series %d is absent or invalid.\n",
                      int(sArcadeLevel), SIMULATOR_SERIES);
            break;
        }
        LogPrintf("Simulator stage %d, score %ld.\n", int(sArcadeLevel), long(nArcadeScore));
        ShowGetReady();
        if (new_pilot) StripNewPilotShip();
        InvalidateVdu(VDU_LEFT);
        InvalidateVdu(VDU_RIGHT);
        PresentFrame();
        const int32_t virtual_keys = bVirtualKeyMode;
        bVirtualKeyMode = 1;
        const int32_t r = FlySpace(sArcadeWave);
        bVirtualKeyMode = virtual_keys;
        if (r == ARCADE_LANDED) {
            if (sArcadeLevel > 2)
                ShowVictory();
            else
                sArcadeWave = 0;
            ++sArcadeLevel;
        } else {
            nArcadeState = ARCADE_DEAD;
            ShowGameOver();
            sArcadeLevel = SIMULATOR_STAGES;
        }
    }

    if (simulatorCampaign.swap_campaign_set) simulatorCampaign.swap_campaign_set(saved_set);
    nCampaignModule = saved_module;
    FreeAllShipArt();
    FreeCockpit();
    CloseSpaceScene();
    CheckTopScore(nArcadeScore);
    ShowHighScores();
    bSimulatorMode = 0;
}

// Every global of this module back to its start value, so that one test cannot leave state
// for the next.
void ResetSimulatorState() {
    bSimulatorMode = 0;
    scoreTextWindow = TextWindow{&frameViewport, 0, 0, nullptr, 0, 255, nullptr, nullptr, 0, 0};
    scoreTableWindow = TextWindow{&dibViewport, 0, 0, nullptr, 0, 255, nullptr, nullptr, 0, 0};
    for (int k = 0; k < 4; ++k)
        EnemyChoiceSpots[k] = HotSpot{1, 0, 0, 0, 0};
    EnemyChoiceSpots[4] = HotSpot{-1, 0, 0, 0, 0};
    std::memset(aHighScore, 0, sizeof aHighScore);
    std::memset(s_score_text, 0, sizeof s_score_text);
    std::memset(s_table_text, 0, sizeof s_table_text);
    std::memset(s_title_text, 0, sizeof s_title_text);
    s_score_viewport = Viewport{};
    s_table_viewport = Viewport{};
    s_title_viewport = Viewport{};
}
