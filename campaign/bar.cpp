#include "campaign/bar.h"

#include "audio/audio_services.h"
#include "campaign/campaign.h"
#include "campaign/cinematics.h"
#include "campaign/pilot_roster.h"
#include "campaign/room_loop.h"
#include "campaign/scene_effects.h"
#include "campaign/scene_player.h"
#include "campaign/scene_shots.h"
#include "engine/colors.h"
#include "engine/memory.h"
#include "engine/packet.h"
#include "engine/palette.h"
#include "engine/pointer.h"
#include "engine/shape.h"
#include "engine/text.h"
#include "engine/viewport.h"
#include "flight/mission.h"
#include "flight/pilot_controls.h"
#include "flight/random.h"
#include "flight/space_scene.h"
#include "platform/dib.h"
#include "platform/dos.h"
#include "platform/event_queue.h"
#include "platform/events.h"
#include "platform/joystick_calibration.h"
#include "platform/xt_keys.h"
#include "render/render_services.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <iterator>

int32_t bFadeInBar = 0;
HotSpot aBarHotSpots[BAR_HOT_SPOTS + 1];
const char* apszBarHint[BAR_HOT_SPOTS];
char aszBarLayer[BAR_LAYERS][BAR_LAYER_BYTES];
int16_t nBarLayers = 0;
int32_t bBarVideo = 0;
int16_t asKillboardOrder[ROSTER_PILOTS] = {0, 1, 2, 3, 4, 5, 6, 7, 8};

namespace {

constexpr int KILLBOARD_FONT = 3;

constexpr HotSpot kStaticSpots[BAR_HOT_SPOTS + 1] = {
    {1, 94, 59, 130, 95},   {1, 161, 79, 180, 95}, {1, 210, 79, 240, 95}, {1, 180, 50, 250, 75},
    {1, 275, 50, 319, 135}, {1, 0, 100, 120, 190}, {-1, 0, 0, 0, 0},
};
constexpr const char* kBartenderHint = "Talk to VOZERAZED.";
constexpr const char* kFixedHints[3] = {"Check pilot scores", "Enter barracks",
                                        "Fly training mission"};
constexpr const char* kLayerNames[SQUADRON_PILOTS] = {"zeriva", "vodari",  "durazov", "rivaz",
                                                      "dudav",  "zozozir", "zodira",  "vedruz"};
constexpr const char* kVoiceScenes[3] = {"bar-vozerazed", "bar-seat1", "bar-seat2"};
constexpr const char* kRankNames[5] = {"2ND LT.", "1ST LT.", "CAPTAIN", "MAJOR", "LT. COL."};

// The star field's window over the bottles.
constexpr ScreenRect kStarWindow = {54, 35, 146, 72};
constexpr ScreenRect kHintRows = {0, 187, FRAME_WIDTH - 1, FRAME_HEIGHT - 1};

const uint8_t kSequence0[] = {0, 0, 0, 0, 1, 1, 2, 2, 1, 1, 2, 3, 4, 3, 3, 4, 3, 4, 3, 4, 5,   3,
                              4, 5, 3, 4, 3, 4, 3, 4, 5, 3, 2, 2, 2, 3, 2, 2, 2, 1, 1, 1, 0xFF};
const uint8_t kSequence1[] = {0, 0, 0, 1, 1, 0, 0, 1, 0, 0, 1, 0, 1, 1, 2, 2, 3,   3,
                              4, 4, 5, 3, 3, 4, 4, 5, 5, 5, 2, 2, 1, 1, 0, 0, 0xFF};
const uint8_t kSequence2[] = {3, 3, 3, 2, 3, 2, 3, 2, 3, 3, 2, 3, 1, 3, 1, 3, 0, 3, 0, 3,   0,
                              2, 1, 2, 1, 3, 3, 4, 5, 5, 4, 5, 4, 5, 1, 3, 1, 3, 1, 3, 0xFF};
const uint8_t kSequence3[] = {0, 0, 0, 0, 0, 0, 0, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4,   5,
                              4, 4, 5, 4, 4, 5, 4, 4, 5, 4, 4, 3, 3, 2, 2, 1, 0, 0, 0xFF};
const uint8_t kSequence4[] = {3, 4, 3, 3, 4, 3, 4, 4, 3, 4, 3, 4, 0, 0, 0, 2, 0, 2, 0, 1,   0,
                              2, 0, 0, 2, 0, 1, 0, 2, 3, 3, 4, 3, 4, 4, 5, 5, 5, 5, 5, 0xFF};
const uint8_t kSequence5[] = {0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 1, 2, 2, 2, 3, 2,   2,
                              3, 2, 3, 2, 3, 2, 4, 4, 2, 3, 2, 3, 2, 3, 2, 3,   2,
                              3, 4, 4, 5, 5, 4, 4, 4, 4, 5, 5, 4, 2, 2, 2, 0xFF};
const uint8_t kSequence6[] = {0, 1, 2, 0, 1, 2, 0, 3, 2, 0, 1, 1,
                              0, 4, 2, 0, 1, 2, 0, 5, 5, 5, 5, 0xFF};
const uint8_t kSequence7[] = {0, 0, 0, 0, 0, 1, 0, 1, 0, 5, 0, 0, 1, 2, 3, 4, 4, 3,
                              2, 2, 2, 3, 4, 4, 5, 5, 0, 0, 1, 0, 1, 2, 1, 0, 1, 0xFF};
const uint8_t kSequence9[] = {0, 0, 0, 0, 0, 1, 1, 0, 0, 2, 2, 0, 0, 3, 3, 3, 0xFF};
const uint8_t kSequence10[] = {3,  6,  7,  8,  8,  9,  9,  10, 10, 10, 12, 11, 10, 12, 11, 10,
                               12, 11, 10, 12, 11, 10, 13, 13, 13, 10, 9,  8,  8,  3,  3,  0xFF};
const uint8_t kSequence11[] = {3,  3,  6,  6,  7,  8,  8,  14, 15, 15, 16, 17, 18,  18, 18, 18,
                               17, 19, 19, 20, 20, 21, 20, 21, 20, 21, 20, 21, 20,  21, 20, 21,
                               22, 22, 23, 24, 24, 25, 25, 26, 26, 27, 28, 28, 28,  29, 30, 31,
                               31, 31, 31, 31, 32, 32, 31, 31, 31, 33, 33, 32, 34,  34, 35, 35,
                               36, 36, 37, 37, 37, 38, 38, 39, 40, 3,  3,  3,  0xFF};
const uint8_t kSequence12[] = {3, 4, 3, 4, 5, 3, 4, 3, 5, 6, 3, 3, 3, 3, 4, 3, 4, 3, 0xFF};

const uint8_t* const kSequences[BAR_SEQUENCES] = {
    kSequence0, kSequence1, kSequence2, kSequence3,  kSequence4,  kSequence5, kSequence6,
    kSequence7, nullptr,    kSequence9, kSequence10, kSequence11, kSequence12};

// The room's state while it is open.
struct BarRoom {
    BarSeating seating{{BAR_NO_PILOT, BAR_NO_PILOT}};
    const Shape* room = nullptr;
    const Shape* bartender = nullptr;
    const Shape* pilot[2] = {nullptr, nullptr};
    BarFigure barkeep{BAR_FIRST_BARTENDER_SEQUENCE, 0};
    BarFigure seated[2] = {{0, 0}, {0, 0}};
    int stool = 0;
    bool redraw = true; // the next pass draws the whole room
    bool shown = false; // the picture has been on the screen
    ScreenRect changed[4] = {};
    int changed_count = 0;
};

Viewport g_star_view = {};
char g_hint_line[POPUP_LINE_BUFFER_BYTES];
char g_seat_hint[2][PILOT_NAME_BYTES + 16];
// When the killboard was last closed, in game ticks.
int32_t g_killboard_closed = 0;
int32_t g_killboard_closed_at = 0;

constexpr int kSeatX[2] = {BAR_SEAT1_X, BAR_SEAT2_X};

bool ValidPilot(int pilot) {
    return pilot >= 0 && pilot < SQUADRON_PILOTS;
}

bool InputQueued() {
    return IsEventQueued(GAME_EVENT_BUTTON_DOWN) || IsEventQueued(GAME_EVENT_KEY_DOWN);
}

// The pointer's start: the screen's middle, or SR1_PRISM_DEMO_CURSOR kept on the screen.
void PlaceStartPointer() {
    int x = 160, y = 100;
    if (const char* value = std::getenv("SR1_PRISM_DEMO_CURSOR")) {
        int cx, cy;
        if (std::sscanf(value, "%d,%d", &cx, &cy) == 2) {
            x = std::clamp(cx, 0, FRAME_WIDTH - 1);
            y = std::clamp(cy, 0, FRAME_HEIGHT - 1);
        }
    }
    SetPointerPos(x, y);
}

// The frame's rectangle drawn at (x, y) as a hot spot; the spot stays when the frame has none.
void SpotFromFrame(int spot, const Shape* art, int x, int y, int frame) {
    ScreenRect r{};
    if (!art || !GetShapeFrameRect(&r, x, y, art, frame)) return;
    aBarHotSpots[spot] = HotSpot{1, r.left, r.top, r.right, r.bottom};
}

void NoteChanged(BarRoom* room, const ScreenRect& r) {
    if (room->changed_count < int(std::size(room->changed)))
        room->changed[room->changed_count++] = r;
}

ScreenRect Union(const ScreenRect& a, const ScreenRect& b) {
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

ScreenRect SpotRect(int spot) {
    const HotSpot& s = aBarHotSpots[spot];
    return {s.left, s.top, s.right, s.bottom};
}

// The rectangle of the back buffer copied to the same place on the screen.
void CopyRect(const ScreenRect& r) {
    Viewport from = sceneViewport, to = roomScreenView;
    from.owned_buffer = nullptr;
    SetViewportClip(&from, r.left, r.top, r.right, r.bottom);
    SetViewportClip(&to, r.left, r.top, r.right, r.bottom);
    if (from.left > from.right || from.top > from.bottom) return;
    CopyViewport(&from, &to);
}

void StartBarStarField() {
    g_star_view = sceneViewport;
    g_star_view.owned_buffer = nullptr;
    SetViewportClip(&g_star_view, kStarWindow.left, kStarWindow.top, kStarWindow.right,
                    kStarWindow.bottom);
    StartStarField(&g_star_view, -1, 6);
}

void InstallBarSpots() {
    SetHotSpots(aBarHotSpots, apszBarHint, &roomScreenView, g_hint_line, sizeof g_hint_line, 0);
}

void DrawRoom(BarRoom* room) {
    if (bBarVideo) {
        FillViewport(&sceneViewport, cBackgroundColour);
    } else {
        DrawShape(&sceneViewport, 0, 0, room->room, 0);
        if (room->stool)
            DrawShape(&sceneViewport, BAR_STOOL_X, BAR_STOOL_Y, room->room, room->stool);
    }
}

// One animation step: the stars, the bartender and the seated pilots, onto the back buffer;
// the spots follow the figures.
void AnimateFigures(BarRoom* room) {
    if (!bBarVideo) {
        DrawStarField();
        NoteChanged(room, kStarWindow);
    }
    const ScreenRect old_bartender = SpotRect(BAR_SPOT_BARTENDER);
    const int frame = BarFigureNextFrame(&room->barkeep, 1);
    if (bBarVideo) {
        FillBox(&sceneViewport, old_bartender.left, old_bartender.top, old_bartender.right,
                old_bartender.bottom, cBackgroundColour);
    } else {
        // The room under him first: his frames differ in size.
        Viewport under = sceneViewport;
        under.owned_buffer = nullptr;
        SetViewportClip(&under, old_bartender.left, old_bartender.top, old_bartender.right,
                        old_bartender.bottom);
        DrawShape(&under, 0, 0, room->room, 0);
        DrawShape(&sceneViewport, BAR_BARTENDER_X, BAR_BARTENDER_Y, room->bartender, frame);
    }
    if (!bBarVideo)
        SpotFromFrame(BAR_SPOT_BARTENDER, room->bartender, BAR_BARTENDER_X, BAR_BARTENDER_Y, frame);
    NoteChanged(room, Union(old_bartender, SpotRect(BAR_SPOT_BARTENDER)));

    for (int s = 0; s < 2; ++s) {
        if (!room->pilot[s]) continue;
        const int idle = BarFigureNextFrame(&room->seated[s], 0);
        if (bBarVideo) continue;
        const Shape* art = room->pilot[s];
        DrawShape(&sceneViewport, kSeatX[s], BAR_SEAT_Y, art, 0);
        DrawShape(&sceneViewport, kSeatX[s], BAR_SEAT_Y, art, idle);
        ScreenRect body{}, face{};
        if (GetShapeFrameRect(&body, kSeatX[s], BAR_SEAT_Y, art, 0) &&
            GetShapeFrameRect(&face, kSeatX[s], BAR_SEAT_Y, art, idle)) {
            const ScreenRect r = Union(body, face);
            aBarHotSpots[BAR_SPOT_SEAT1 + s] = HotSpot{1, r.left, r.top, r.right, r.bottom};
            NoteChanged(room, r);
        }
    }
}

// The room's picture to the screen: all of it the first time (faded in when asked), else the
// parts that changed.
void ShowRoom(BarRoom* room) {
    if (!room->shown || room->redraw) {
        if (!room->shown && bFadeInBar) {
            bFadeInBar = 0;
            FadeInViewport(&sceneViewport, &roomScreenView);
        } else {
            CopyViewport(&sceneViewport, &roomScreenView);
        }
        room->shown = true;
        room->redraw = false;
    } else {
        for (int i = 0; i < room->changed_count; ++i)
            CopyRect(room->changed[i]);
        CopyRect(kHintRows);
    }
    room->changed_count = 0;
}

const Shape* LoadArt(int entry) {
    return static_cast<const Shape*>(GetPacket(BAR_ART_FILE, entry, 0));
}

void FreeArt(const Shape** art) {
    if (*art) FreeMem(const_cast<Shape*>(*art));
    *art = nullptr;
}

SceneScript SeatScript(int h) {
    static const int kRecords[3] = {SCENE_BAR0_RECORDS, SCENE_BAR1_RECORDS, SCENE_BAR2_RECORDS};
    static const int kStrings[3] = {SCENE_BAR0_STRINGS, SCENE_BAR1_STRINGS, SCENE_BAR2_STRINGS};
    return SceneScriptInBlock(pMissionSceneBlock, size_t(std::max(nMissionSceneBlockBytes, 0)),
                              apMissionScene[kRecords[h]], apMissionScene[kStrings[h]]);
}

// A talk with the bartender (0) or seat 1 or 2, in the cinema rows over the talk background.
void Talk(BarRoom* room, int h) {
    const BarFigure barkeep = room->barkeep;
    HideMouse();
    room_video_close();
    bBarVideo = 0;
    FreeBackdrops();
    FreeArt(&room->room);
    OpenCinemaBuffer();
    SetCinemaTextWindow();
    ClearTextWindow(pCurrentTextWindow);
    pSceneBackground = static_cast<uint8_t*>(GetPacket(BAR_ART_FILE, BAR_ART_TALK, 0));

    voice_set_scene(kVoiceScenes[h]);
    PlayScene(SCENE_BAR, SeatScript(h));
    voice_end_scene();
    cEscapePressed = 0;

    FreeAndClear(&pSceneBackground);
    CloseCinemaBuffer();
    // The room's full-screen back buffer again, and with it the room's idle callback.
    SetupRoomMouse();
    LoadBackdrops(0);
    StartBarStarField();
    room->room = LoadArt(BAR_ART_ROOM);
    FillViewport(&sceneViewport, cBackgroundColour);
    room->barkeep = barkeep;
    bBarVideo = OpenBarVideo();
    room->redraw = true;
    ShowMouse();
}

void OpenKillboard(BarRoom* room) {
    if (g_killboard_closed && nTimerTicks - g_killboard_closed_at <= nDoublePressTicks) return;
    HideMouse();
    room_video_close();
    bBarVideo = 0;
    ShowKillboard();
    FillViewport(&sceneViewport, cBackgroundColour);
    g_killboard_closed = 1;
    g_killboard_closed_at = nTimerTicks;
    bBarVideo = OpenBarVideo();
    room->redraw = true;
    ShowMouse();
}

} // namespace

const uint8_t* BarIdleSequence(int n) {
    return n >= 0 && n < BAR_SEQUENCES ? kSequences[n] : nullptr;
}

int16_t NextBartenderSequence() {
    switch (RandomBetween(0, 3)) {
    case 0:
        return 9;
    case 1:
        return 10;
    case 2:
        return RandomBetween(0, 3) == 0 ? 11 : 10;
    default:
        return 12;
    }
}

int BarFigureNextFrame(BarFigure* figure, int bartender) {
    const uint8_t* sequence = BarIdleSequence(figure->sequence);
    if (!sequence) return 0;
    if (figure->position < 0 || sequence[figure->position] == BAR_SEQUENCE_END) {
        if (bartender) {
            figure->sequence = NextBartenderSequence();
            sequence = BarIdleSequence(figure->sequence);
        }
        figure->position = 0;
    }
    return sequence[figure->position++];
}

BarSeating ReadBarSeating(const uint8_t* table, int64_t table_bytes, int series, int mission) {
    BarSeating seating{{BAR_NO_PILOT, BAR_NO_PILOT}};
    const int64_t at = int64_t(series - 1) * 8 + int64_t(mission) * 2;
    if (!table || series < 1 || mission < 0 || mission >= MISSIONS_PER_SERIES || at < 0 ||
        at + 2 > table_bytes)
        return seating;
    const int first = int8_t(table[at]);
    if (first == BAR_NO_PILOT) return seating;
    for (int s = 0; s < 2; ++s) {
        const int pilot = int8_t(table[at + s]);
        if (ValidPilot(pilot) && anPilotDeath[pilot] == 0) seating.seat[s] = int16_t(pilot);
    }
    return seating;
}

void SetBarHints(const BarSeating& seating) {
    apszBarHint[BAR_SPOT_BARTENDER] = kBartenderHint;
    for (int s = 0; s < 2; ++s) {
        g_seat_hint[s][0] = 0;
        const int pilot = seating.seat[s];
        if (ValidPilot(pilot) && apPilotRecord[pilot])
            std::snprintf(g_seat_hint[s], sizeof g_seat_hint[s], "Talk to %.*s.", PILOT_NAME_BYTES,
                          apPilotRecord[pilot]->szCallSign);
        apszBarHint[BAR_SPOT_SEAT1 + s] = g_seat_hint[s];
    }
    for (int i = 0; i < 3; ++i)
        apszBarHint[BAR_SPOT_KILLBOARD + i] = kFixedHints[i];
}

int32_t KillboardKey(int pilot) {
    if (pilot < 0 || pilot >= ROSTER_PILOTS) return INT32_MIN;
    const PilotRecord& p = aPilotRoster[pilot];
    return int32_t(p.sKills) * 1000 - int32_t(p.sSorties);
}

void SortKillboard(int16_t order[ROSTER_PILOTS]) {
    // Stable: two pilots with the same key stay as the last visit showed them.
    std::stable_sort(order, order + ROSTER_PILOTS,
                     [](int16_t a, int16_t b) { return KillboardKey(a) > KillboardKey(b); });
}

void BuildBarLayers(int seat1, int seat2) {
    for (auto& layer : aszBarLayer)
        layer[0] = 0;
    nBarLayers = 0;
    const bool one = ValidPilot(seat1), two = ValidPilot(seat2);
    auto add = [](const char* format, const char* a, const char* b) {
        std::snprintf(aszBarLayer[nBarLayers++], BAR_LAYER_BYTES, format, a, b);
    };
    if (one && two) add("%s-%s", kLayerNames[seat1], kLayerNames[seat2]);
    if (one) add("%s", kLayerNames[seat1], nullptr);
    if (two) add("x-%s", kLayerNames[seat2], nullptr);
}

int OpenBarVideo() {
    const char* layers[BAR_LAYERS];
    for (int i = 0; i < BAR_LAYERS; ++i)
        layers[i] = aszBarLayer[i];
    return room_video_open("bar", layers, nBarLayers, cBackgroundColour, BAR_VIDEO_ROWS) ? 1 : 0;
}

void ApplyBarVideoHotspots() {
    for (int i = 0; i < BAR_HOT_SPOTS; ++i) {
        if (aBarHotSpots[i].left == BAR_EMPTY_SEAT_LEFT) continue;
        int left, top, right, bottom;
        if (room_video_hotspot(i, &left, &top, &right, &bottom))
            aBarHotSpots[i] =
                HotSpot{1, int16_t(left), int16_t(top), int16_t(right), int16_t(bottom)};
    }
}

void ShowKillboard() {
    SortKillboard(asKillboardOrder);
    const Shape* picture = LoadArt(BAR_ART_KILLBOARD);
    TextWindow* const previous = pCurrentTextWindow;
    // The rooms hand over their full-screen back buffer; without one it draws on the screen.
    Viewport board_view = sceneViewport.pixels ? sceneViewport : dibViewport;
    board_view.owned_buffer = nullptr;
    SetViewportClip(&board_view, 0, 0, FRAME_WIDTH - 1, FRAME_HEIGHT - 1);
    TextWindow window = defaultTextWindow;
    window.viewport = &board_view;
    char line[128];
    SetWindowBuffer(&window, line, sizeof line);
    SetWindowFont(&window, KILLBOARD_FONT, acColorIndex[0], TEXT_UNPAINTED);
    const uint8_t event_manager = bEventManagerOn;
    bEventManagerOn = 1;

    for (;;) {
        // One more picture is drawn after the press is seen.
        const bool pressed = InputQueued();
        PumpEvents();
        DrawShape(&board_view, 0, 0, picture, 0);
        SetTextWindow(&window);
        window.justification = TEXT_CENTRED;
        PrintBuffered("%X%YCARRIER - REVEV'I ZIVA%P", 0, 10);
        window.justification = 0;
        PrintText("%X%YPILOT", 60, 24);
        PrintText("%X%YSORTIES KILLS", 185, 24);
        for (int k = 0; k < ROSTER_PILOTS; ++k) {
            const int pilot = asKillboardOrder[k];
            if (pilot < 0 || pilot >= ROSTER_PILOTS) continue;
            const PilotRecord& p = aPilotRoster[pilot];
            const int y = 46 + 16 * k;
            char surname[PILOT_NAME_BYTES];
            int n = 0;
            for (; n < PILOT_NAME_BYTES - 1 && p.szSurname[n]; ++n)
                surname[n] = char(std::toupper(static_cast<unsigned char>(p.szSurname[n])));
            surname[n] = 0;
            const int rank = std::clamp<int>(p.sRank, 0, int(std::size(kRankNames)) - 1);
            PrintText("%X%Y%s %s", 10, y, kRankNames[rank], surname);
            if (pilot < SQUADRON_PILOTS && anPilotDeath[pilot] != 0)
                PrintText("%X%Y     %s", 230, y, "KIA");
            else
                PrintText("%X%Y%d%X%d", 230, y, int(p.sSorties), 280, int(p.sKills));
        }
        if (board_view.pixels != dibViewport.pixels) CopyViewport(&board_view, &dibViewport);
        DIBslamReal();
        if (pressed) break;
    }

    FreeMem(const_cast<Shape*>(picture));
    FreeFont(KILLBOARD_FONT);
    ClearKeysKeepModifiers();
    FlushEvents();
    bEventManagerOn = event_manager;
    if (previous) SetTextWindow(previous);
}

int16_t RunBar() {
    BarRoom room;
    apszBarHint[BAR_SPOT_BARTENDER] = kBartenderHint;
    LoadSceneMusic(BAR_MUSIC);
    RequestMusic(BAR_MUSIC, 2, 0);
    FlushEvents();
    LoadMissionScenes(cSeriesNumber, cMissionNumber);

    uint8_t* table = nullptr;
    const int campaign_file = CampaignFileOfModule(nCampaignModule);
    if (campaign_file >= 0)
        table = static_cast<uint8_t*>(GetPacket(campaign_file, BAR_SEATING_ENTRY, PACKET_MAY_FAIL));
    RandomBetween(0, 3); // drawn and not used: the draws after it keep their order

    std::copy(std::begin(kStaticSpots), std::end(kStaticSpots), std::begin(aBarHotSpots));
    room.bartender = LoadArt(BAR_ART_BARTENDER);
    SpotFromFrame(BAR_SPOT_BARTENDER, room.bartender, BAR_BARTENDER_X, BAR_BARTENDER_Y, 0);
    room.seating =
        ReadBarSeating(table, table ? MemBytesAvailable(table) : 0, cSeriesNumber, cMissionNumber);
    FreeAndClear(&table);
    for (int s = 0; s < 2; ++s) {
        const int pilot = room.seating.seat[s];
        if (pilot == BAR_NO_PILOT) {
            aBarHotSpots[BAR_SPOT_SEAT1 + s].left = BAR_EMPTY_SEAT_LEFT;
            continue;
        }
        room.pilot[s] = LoadArt(BAR_ART_FIRST_PILOT + pilot);
        room.seated[s] = BarFigure{int16_t(pilot), 0};
        SpotFromFrame(BAR_SPOT_SEAT1 + s, room.pilot[s], kSeatX[s], BAR_SEAT_Y, 0);
    }
    SetBarHints(room.seating);
    room.stool = 2 * (room.pilot[0] != nullptr) + (room.pilot[1] != nullptr);

    SetViewportClip(&sceneViewport, 0, 0, FRAME_WIDTH - 1, FRAME_HEIGHT - 1);
    SetupRoomMouse();
    room.room = LoadArt(BAR_ART_ROOM);
    LoadBackdrops(0);
    StartBarStarField();
    InstallBarSpots();

    BuildBarLayers(room.seating.seat[0], room.seating.seat[1]);
    bBarVideo = OpenBarVideo();
    if (bBarVideo) ApplyBarVideoHotspots();

    FlushEvents();
    bEventManagerOn = 1;
    PlaceStartPointer();
    const int16_t old_frame = mouseCursor.frame;
    ShowMouse();
    StartTimer(0);

    RoomLoopCalls calls = {};
    calls.room = &room;
    calls.name = "Bar";
    calls.animate = [](void* r) {
        BarRoom* room = static_cast<BarRoom*>(r);
        if (room->redraw) {
            DrawRoom(room);
            // The figures are drawn at once over a fresh room.
            StartTimer(0);
        }
        if (TimerDone()) {
            AnimateFigures(room);
            ShowRoom(room);
            ShowHint();
            StartTimer(BAR_ANIMATION_TICKS);
        }
    };
    calls.pressed = [](void* r, int spot) -> int16_t {
        BarRoom* room = static_cast<BarRoom*>(r);
        if (spot == BAR_SPOT_BARTENDER ||
            ((spot == BAR_SPOT_SEAT1 || spot == BAR_SPOT_SEAT2) && room->pilot[spot - 1])) {
            Talk(room, spot);
        } else if (spot == BAR_SPOT_KILLBOARD) {
            OpenKillboard(room);
        } else if (spot == BAR_SPOT_BARRACKS) {
            return BAR_TO_BARRACKS;
        } else if (spot == BAR_SPOT_SIMULATOR) {
            return BAR_TO_SIMULATOR;
        }
        return 0;
    };
    const int16_t result = RunRoomLoop(aBarHotSpots, BAR_TO_BARRACKS, calls);

    HideMouse();
    room_video_close();
    bBarVideo = 0;
    SetMouseShape(mouseCursor.shape, old_frame);
    ClearHint();
    FreeArt(&room.room);
    FreeArt(&room.bartender);
    FreeArt(&room.pilot[0]);
    FreeArt(&room.pilot[1]);
    FreeBackdrops();
    pStarFieldViewport = nullptr;
    FreeMissionScenes();
    free_viewport(&sceneViewport);
    cEscapePressed = 0;
    RequestMusicStop();
    FreeSceneMusic(BAR_MUSIC);
    return result;
}

void ResetBarState() {
    bFadeInBar = 0;
    std::fill(std::begin(aBarHotSpots), std::end(aBarHotSpots), HotSpot{});
    std::fill(std::begin(apszBarHint), std::end(apszBarHint), nullptr);
    for (auto& layer : aszBarLayer)
        layer[0] = 0;
    nBarLayers = 0;
    bBarVideo = 0;
    for (int i = 0; i < ROSTER_PILOTS; ++i)
        asKillboardOrder[i] = int16_t(i);
    g_star_view = {};
    std::fill(std::begin(g_hint_line), std::end(g_hint_line), char{});
    for (auto& hint : g_seat_hint)
        hint[0] = 0;
    g_killboard_closed = 0;
    g_killboard_closed_at = 0;
}
