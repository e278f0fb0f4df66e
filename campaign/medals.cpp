// The medal ceremony, the medal case (the jacket with its rank, ribbons and medals) and the
// service record screen.
#include "audio/audio_services.h"
#include "campaign/campaign.h"
#include "campaign/cinematics.h"
#include "campaign/conversations.h"
#include "campaign/pilot_roster.h"
#include "campaign/scene_player.h"
#include "campaign/scene_shots.h"
#include "engine/colors.h"
#include "engine/memory.h"
#include "engine/packet.h"
#include "engine/shape.h"
#include "engine/text.h"
#include "engine/viewport.h"
#include "flight/mission.h"
#include "platform/console.h"
#include "platform/dib.h"
#include "platform/event_queue.h"
#include "platform/events.h"
#include "render/render_services.h"

namespace {

// Ranks 0 to 4 each have an insignia frame, 33 to 37. PlayerRank keeps the rank inside this range
// before it is added to MEDAL_FIRST_INSIGNIA.
constexpr int kRanks = 5;
constexpr int kFirstCeremonyTrack = 37;
constexpr int kLastCeremonyTrack = 40;
constexpr int kMusicBreak = 1;

// Frames of the medal art.
constexpr int MEDAL_JACKET = 11;
constexpr int MEDAL_FIRST_RIBBON_FRAME = 13;
constexpr int MEDAL_FIRST_STAR = 25;
constexpr int MEDAL_FIRST_STAR_BAR = 28;
constexpr int MEDAL_COMET = 31;
constexpr int MEDAL_VALOR = 32;
constexpr int MEDAL_FIRST_INSIGNIA = 33;
constexpr int CEREMONY_JACKET_BACKDROP = 1;

// The ribbons' rows: from (188, 78), 11 pixels apart, a new row 3 pixels lower.
constexpr int kRibbonLeft = 188;
constexpr int kRibbonTop = 78;
constexpr int kRibbonStep = 11;
constexpr int kRibbonRowStep = 3;
constexpr int kRibbonRowEnd = 232;
// A ribbon with an index below this never starts a new row, however far right the row has grown;
// from this index on, a ribbon wraps once x has reached kRibbonRowEnd.
constexpr int kFirstWrappingRibbon = 9;
constexpr int kMedalLineGap = 5;
constexpr int kStarStep = 2;

const char* const kServiceRecordText = "$R $N, aka $C.\n$S system, dateline $D.";

const Shape* MedalArt() {
    return reinterpret_cast<const Shape*>(pSceneMedalArt);
}

void Present() {
    PresentCinemaBuffer();
    DIBslamReal();
}

// The result is added to a frame number, so a missing pilot or a rank outside 0 to 4 falls back to
// rank 0 rather than picking a frame that belongs to something else.
int PlayerRank() {
    if (!pPlayerPilot) return 0;
    const int rank = pPlayerPilot->sRank;
    return rank >= 0 && rank < kRanks ? rank : 0;
}

// The jacket and everything on it, handed to the HD medal case as well; not presented.
void ComposeMedalCase() {
    // With the HD case open, the jacket and insignia are not drawn here. The service record
    // composes on every pass of its loop, so the medals of the last pass are cleared before they
    // are placed again.
    if (medal_case_is_open()) {
        FillViewport(&sceneViewport, cBackgroundColour);
        medal_case_clear_medals();
    } else {
        DrawShape(&sceneViewport, 0, 0, reinterpret_cast<const Shape*>(pSceneBackground),
                  CEREMONY_JACKET_BACKDROP);
        DrawShape(&sceneViewport, 0, 0, MedalArt(), MEDAL_JACKET);
        const int insignia = MEDAL_FIRST_INSIGNIA + PlayerRank();
        DrawShape(&sceneViewport, 253, 38, MedalArt(), insignia);
        // The same insignia frame serves the other side of the jacket, mirrored in x.
        DrawShapeScaled(&sceneViewport, 67, 38, MedalArt(), insignia, 0, 255, SHAPE_FLIP_X);
    }
    // Ribbons not held leave no gap, because x moves on only after one is placed. Four ribbons
    // stand at x 188, 199, 210 and 221 and leave x at 232, the row end; the next one, if its index
    // is 9 or more, goes to x 188, y 81.
    int x = kRibbonLeft, y = kRibbonTop;
    for (int ribbon = MEDAL_FIRST_RIBBON; ribbon < DECORATION_COUNT; ++ribbon) {
        if (!acDecorations[ribbon]) continue;
        if (ribbon >= kFirstWrappingRibbon && x >= kRibbonRowEnd) {
            x = kRibbonLeft;
            y += kRibbonRowStep;
        }
        PlaceDecoration(x, y, MEDAL_FIRST_RIBBON_FRAME + ribbon - MEDAL_FIRST_RIBBON);
        x += kRibbonStep;
    }
    // The medals hang below the last ribbon row, so y must be final here: one row gives 78 + 5 =
    // 83, a second row 86.
    const int line = y + kMedalLineGap;
    for (int star = 0; star < MEDAL_GOLDEN_COMET; ++star) {
        const int awards = acDecorations[star];
        if (!awards) continue;
        // Repeated awards of a star are stacked 2 pixels apart and the bar goes on after them. Two
        // awards with the line at 83 put stars at 83 and 85 and the bar at 87.
        for (int k = 0; k < awards; ++k)
            PlaceDecoration(kMedalColumnX[star], line + kStarStep * k, MEDAL_FIRST_STAR + star);
        PlaceDecoration(kMedalColumnX[star], line + kStarStep * awards,
                        MEDAL_FIRST_STAR_BAR + star);
    }
    // The last two medals are drawn once whatever their count; unlike the stars they have no stack
    // and no bar.
    if (acDecorations[MEDAL_GOLDEN_COMET])
        PlaceDecoration(kMedalColumnX[MEDAL_GOLDEN_COMET], line, MEDAL_COMET);
    if (acDecorations[MEDAL_GOLDEN_COMET + 1])
        PlaceDecoration(kMedalColumnX[MEDAL_GOLDEN_COMET + 1], line, MEDAL_VALOR);
    medal_case_compose();
}

bool InputQueued() {
    return IsEventQueued(GAME_EVENT_BUTTON_DOWN) || IsEventQueued(GAME_EVENT_KEY_DOWN);
}

} // namespace

// The HD medal case is offered the piece first; a result of 0 means it did not take it, and the
// piece is drawn into the scene's viewport instead. Callers need not know which of the two is
// showing.
void PlaceDecoration(int x, int y, int frame) {
    if (medal_case_place_medal(MedalArt(), frame, x, y) == 0)
        DrawShape(&sceneViewport, x, y, MedalArt(), frame);
}

void DrawMedalCase() {
    ComposeMedalCase();
    Present();
}

// What is loaded here is also released here: the four tracks, the script, both art packets and the
// cinema buffer. The early returns come before the first load, so they have nothing to release.
void MedalCeremony(int medal) {
    // The code comes from the series table; it indexes the decorations and the medal tables.
    if (medal < 0 || medal >= MEDAL_KINDS) {
        LogPrintf("Medal ceremony: %d is no medal code (0..%d); no ceremony\n", medal,
                  MEDAL_KINDS - 1);
        return;
    }
    // The Golden Comet is given once. A second award leaves before the music starts and before the
    // count changes.
    if (medal == MEDAL_GOLDEN_COMET && acDecorations[MEDAL_GOLDEN_COMET] > 0) return;
    for (int track = kFirstCeremonyTrack; track <= kLastCeremonyTrack; ++track)
        LoadSceneMusic(track);
    RequestMusic(kMedalMusic[medal], kMusicBreak, 0);

    // A negative file number means no packet is asked for; the script then stays null and is
    // handed on like that, as it is when the packet fails to load.
    const int file = SceneFileOfModule(nCampaignModule);
    uint8_t* script = nullptr;
    if (file >= 0)
        script = static_cast<uint8_t*>(GetPacket(file, SCENE_ENTRY_MEDAL, PACKET_MAY_FAIL));
    OpenCinemaBuffer();
    SetCinemaTextWindow();
    pSceneMedalArt =
        static_cast<uint8_t*>(GetPacket(SCENE_ART_FILE, SCENE_ART_MEDALS, PACKET_MAY_FAIL));
    pSceneBackground =
        static_cast<uint8_t*>(GetPacket(SCENE_ART_FILE, SCENE_ART_CEREMONY, PACKET_MAY_FAIL));

    // The award counts before the scene plays, so a medal case composed during the scene already
    // shows it.
    ++acDecorations[medal];
    nCurrentMedal = int16_t(medal);
    PlayScene(SCENE_MEDAL, SceneScriptOfEntry(script, file, SCENE_ENTRY_MEDAL));

    // An Escape pressed during the ceremony ends here and is not taken as a request by the code
    // that runs next.
    cEscapePressed = 0;
    // The pointer must be null again afterwards: ShowServiceRecord loads the medal art only when
    // it finds it null.
    FreeAndClear(&pSceneMedalArt);
    FreeAndClear(&pSceneBackground);
    FreeAndClear(&script);
    StopMusic(0);
    FreeSceneFont();
    CloseCinemaBuffer();
    for (int track = kFirstCeremonyTrack; track <= kLastCeremonyTrack; ++track)
        FreeSceneMusic(track);
}

void ShowServiceRecord() {
    if (!pSceneMedalArt)
        pSceneMedalArt =
            static_cast<uint8_t*>(GetPacket(SCENE_ART_FILE, SCENE_ART_MEDALS, PACKET_MAY_FAIL));
    // The rooms call it over their own full-screen back buffer: the record gets a cinema
    // buffer of its own for the while, and the room's buffer is handed back untouched.
    const bool own_buffer = !CinemaBufferIsOpen();
    const Viewport room_buffer = sceneViewport;
    TextWindow* const text_window = pCurrentTextWindow;
    if (own_buffer) {
        sceneViewport = Viewport{};
        OpenCinemaBuffer();
    }
    SetCinemaTextWindow();
    FillViewport(&sceneViewport, cBackgroundColour);
    if (pPlayerPilot) medal_case_open(PlayerRank());
    // The event manager is switched on for the record's loop whatever its state was, and the old
    // state is put back at the end.
    const uint8_t event_manager = bEventManagerOn;
    bEventManagerOn = 1;
    for (;;) {
        // One more picture is drawn after the press is seen.
        const bool pressed = InputQueued();
        // Asked before the events are pumped, so input that arrives with the last pump is still
        // found in the queue below and the program does not quit over it.
        const bool input_can_come = InputCanCome();
        PumpEvents();
        DrawMedalCase();
        ClearSubtitleStrip();
        // DrawMedalCase repaints the whole picture, so the text has to be printed again on every
        // pass, followed by another present.
        PrintBuffered("%X%Y%F%s%P", 0, 160, int(acColorIndex[0]),
                      ExpandTextVariables(kServiceRecordText));
        DIBslamReal();
        if (pressed) break;
        if (!input_can_come && !InputQueued()) QuitForNoInput("Medal case");
    }
    FreeAndClear(&pSceneMedalArt);
    WaitForKey();
    medal_case_close();
    // Key states and queued events are dropped so that the press which closed the record does not
    // also act in the room behind it.
    ClearKeyStates();
    bEventManagerOn = event_manager;
    FlushEvents();
    if (own_buffer) {
        // The record's buffer is closed while sceneViewport still describes it; with the room's
        // viewport put back first, the close would act on the room's buffer.
        CloseCinemaBuffer();
        sceneViewport = room_buffer;
    }
    if (text_window) SetTextWindow(text_window);
}
