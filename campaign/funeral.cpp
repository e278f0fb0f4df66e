// The funeral: the eulogy, then the honour guard, three volleys and the casket launched into
// space, drawn on the launch deck or shown as three HD movies when they are there.
#include "campaign/funeral.h"

#include "audio/audio_services.h"
#include "campaign/cinematics.h"
#include "campaign/conversations.h"
#include "campaign/scene_effects.h"
#include "campaign/scene_player.h"
#include "campaign/scene_shots.h"
#include "engine/colors.h"
#include "engine/memory.h"
#include "engine/packet.h"
#include "engine/palette.h"
#include "engine/shape.h"
#include "engine/text.h"
#include "engine/viewport.h"
#include "flight/campaign_record.h"
#include "flight/mission.h"
#include "flight/space_scene.h"
#include "platform/byte_order.h"
#include "platform/console.h"
#include "platform/dib.h"
#include "platform/event_queue.h"
#include "platform/events.h"
#include "render/render_services.h"

#include <algorithm>

uint8_t* pFuneralArt = nullptr;

namespace {

constexpr int kMusicBreak = 1;
constexpr int kBigFontFile = 9, kBigFontEntry = 1;
constexpr int kSubtitleY = 160;
constexpr int kSoundAttention = 36, kSoundPresentArms = 31, kSoundVolley = 30, kSoundShot = 29;
constexpr int kVolleys = 3, kVolleyFrames = 10, kSmokeFrames = 24;
// Seven pairs of two 4-byte offsets make 56 bytes. A block shorter than that cannot hold the table
// FuneralScript reads from.
constexpr int kScriptHeaderBytes = FUNERAL_SCRIPT_PAIRS * 2 * 4;

// The eulogy pair after pair 1 for series 1..13.
constexpr int8_t kEulogyOfSeries[13] = {0, 1, 1, 1, 1, 1, 2, 3, 2, 3, 3, 2, 3};

// Where the six puffs of a volley start, from the procession.
constexpr int16_t kSmokeDx[FUNERAL_SMOKE_PUFFS] = {-52, -34, -16, 2, 20, 38};
constexpr int16_t kSmokeDy[FUNERAL_SMOKE_PUFFS] = {-18, -22, -18, -22, -18, -22};

// Script pair `pair` of the loaded entry; none, with the reason logged, when it does not fit.
SceneScript FuneralScript(const uint8_t* block, int file, int pair) {
    // Funeral passes null when the scripts could not be loaded; the empty script lets the ceremony
    // go on without words.
    if (!block) return {};
    const int64_t bytes = MemBytesAvailable(block);
    // This keeps the two offset reads below inside the block. A negative count fails here too and
    // is logged as 0.
    if (bytes < kScriptHeaderBytes) {
        LogPrintf("Scene file %d, entry %d: %d bytes, too few for the funeral's %d offsets\n",
                  file, FUNERAL_SCRIPT_ENTRY, int(bytes < 0 ? 0 : bytes),
                  FUNERAL_SCRIPT_PAIRS * 2);
        return {};
    }
    // A pair takes 8 bytes, records offset first: pair 5 has its records offset at byte 40 and its
    // strings offset at byte 44. The pair must be 0 to 6, which is what Funeral passes.
    const int32_t records = read_le32s(block + 8 * pair);
    const int32_t strings = read_le32s(block + 8 * pair + 4);
    for (int32_t offset : {records, strings})
        if (offset < 0 || offset > bytes) {
            LogPrintf("Scene file %d, entry %d: funeral script %d's offset %d is outside its %d "
                      "bytes\n",
                      file, FUNERAL_SCRIPT_ENTRY, pair, int(offset), int(bytes));
            return {};
        }
    return SceneScriptInBlock(block, size_t(bytes), block + records, block + strings);
}

// One frame of the drawn ceremony; false once Escape has ended it.
bool CeremonyFrame() {
    PumpEvents();
    DrawFuneralFrame();
    return cEscapePressed == 0;
}

// Stops at the first frame that reports Escape, so a caller that gets false must leave the
// ceremony at once and draw nothing more.
bool CeremonyFrames(int frames) {
    for (int n = 0; n < frames; ++n)
        if (!CeremonyFrame()) return false;
    return true;
}

void Subtitle(const char* text) {
    // The arguments must stand in the order of the format's codes: x 0, y 160, then the text.
    // ColouredSubtitle has the extra %F and so one more argument before its text.
    PrintBuffered("%X%Y%s%P", 0, kSubtitleY, text);
}
void ColouredSubtitle(const char* text) {
    PrintBuffered("%X%Y%F%s%P", 0, kSubtitleY, int(acColorIndex[1]), text);
}

void ClearView() {
    FillViewport(&sceneViewport, acColorIndex[14]);
}

// The procession during the second and third volleys.
void StepVolley(FuneralScene& f) {
    // Two volleys of 10 steps move the procession 20 to the left and 10 up, since y changes on
    // every second step. The parity is tested after x has moved.
    --f.x;
    if (f.x % 2 == 0) --f.y;
    ++f.casket;
    // The counter and the sideways offset start to change once x has come down to 159; until then
    // the procession alone moves.
    if (f.x <= 159) {
        f.counter = int16_t(f.counter + 2);
        ++f.offset_x;
    }
}

// The procession while the casket flies.
void StepCasket(FuneralScene& f) {
    // The parity is tested before x moves, unlike in StepVolley, yet the rhythm is the same: from
    // x 101 both lower y and end at x 100, so the join between them shows no jerk.
    if (f.x % 2 != 0) --f.y;
    --f.x;
    ++f.casket;
    ++f.offset_x;
    f.counter = int16_t(f.counter + 2);
    // The casket steps keep the smoke counter running, so it goes on from where the last volley's
    // frames left it.
    ++f.smoke_counter;
}

// Puffs take the procession's position at the moment of the shot. With f.x at 40 the first puff
// would start at 40 - 52 = -12 and is held at 1, because 0 would switch it off.
void PlaceSmoke(FuneralScene& f) {
    for (int p = 0; p < FUNERAL_SMOKE_PUFFS; ++p) {
        // x 0 means no puff.
        f.smoke_x[p] = int16_t(std::max(1, f.x + kSmokeDx[p]));
        f.smoke_y[p] = int16_t(f.y + kSmokeDy[p]);
    }
}

// Tells DrawnCeremony whether the end of the music can time the casket's flight. In sound modes 0
// and 3 it counts frames instead.
bool MusicPlaysHere() {
    return nSoundMode != 0 && nSoundMode != 3;
}

// The guard, the volleys and the casket on the launch deck; false when Escape ended them.
bool DrawnCeremony(int player, const SceneScript& closing) {
    // The ceremony is told by changing this shared scene state between frames; CeremonyFrame draws
    // after each change. Every wait can end in Escape, so each result is checked before the next
    // step.
    FuneralScene& f = funeralScene;
    ClearView();
    ClearSubtitleStrip();
    if (!CeremonyFrames(10)) return false;

    ColouredSubtitle("Company...");
    if (!CeremonyFrames(15)) return false;
    ClearSubtitleStrip();

    Subtitle("Atten-SHUN!");
    // One frame passes between the caption and the sound, then nine more, so the caption stands
    // for ten frames before the guard changes pose.
    if (!CeremonyFrames(1)) return false;
    PlaySoundEffect(kSoundAttention, -1, 0);
    if (!CeremonyFrames(9)) return false;
    f.guard_pose = 3;
    if (!CeremonyFrames(10)) return false;
    ClearSubtitleStrip();

    Subtitle("Prepare arms!");
    if (!CeremonyFrames(10)) return false;
    f.rifle_pose = 5;
    if (!CeremonyFrames(1)) return false;
    PlaySoundEffect(kSoundPresentArms, -1, 0);
    if (!CeremonyFrames(9)) return false;

    // The closing words come between the rifles being raised and the first volley. The view is
    // cleared afterwards, and Escape is read from the flag because a scene's end looks the same
    // either way here.
    PlayScene(SCENE_FUNERAL, closing);
    ClearView();
    if (cEscapePressed) return false;

    for (int volley = 0; volley < kVolleys; ++volley) {
        ClearSubtitleStrip();
        ColouredSubtitle("Fire!");
        if (volley == 1) PlaySoundEffect(kSoundVolley, -1, 0);
        for (int n = 0; n < kVolleyFrames; ++n) {
            // The procession stands still for the first volley and moves during the 10 frames
            // before the second and third shots. A volley lasts 10 + 24 = 34 frames, all three
            // 102.
            if (volley > 0) StepVolley(f);
            if (!CeremonyFrame()) return false;
        }
        ClearSubtitleStrip();
        // Placed after the steps, so that the smoke starts from where the procession has arrived.
        PlaceSmoke(f);
        PlaySoundEffect(kSoundShot, -1, 0);
        for (int n = 0; n < kSmokeFrames; ++n) {
            if (!CeremonyFrame()) return false;
            ++f.smoke_counter;
        }
    }

    SetMusBreakpt(nullptr, nullptr);
    const bool until_music = MusicPlaysHere();
    // Frames count from 1. Without music the flight ends after frame 161; with music it ends when
    // the music does, or after frame 644 at the latest, so a tune that never finishes cannot hang
    // the game.
    for (int frame = 1;; ++frame) {
        StepCasket(f);
        // Set before the frame is drawn, so frame 110 already shows the plate. Music that ends
        // sooner ends the flight without it.
        if (player && frame == FUNERAL_NAME_PLATE_FRAME) f.name_plate = 1;
        if (!CeremonyFrame()) return false;
        if (until_music ? IsMusicDone() != 0 : frame >= FUNERAL_CASKET_FRAMES) break;
        if (frame >= FUNERAL_CASKET_MOST_FRAMES) {
            LogPrintf("Funeral: the music had not finished after %d casket frames; the casket "
                      "stops there\n",
                      frame);
            break;
        }
    }
    return true;
}

} // namespace

// The table gives a step past pair 1: series 1 has 0 and takes pair 1, series 8 has 3 and takes
// pair 4. The range check guards the table index.
int FuneralEulogyPair(int series) {
    if (series < 1 || series > 13) return FUNERAL_FIRST_EULOGY;
    return FUNERAL_FIRST_EULOGY + kEulogyOfSeries[series - 1];
}

int PlayFuneralClips(int player, const SceneScript& closing) {
    char path[512];
    // All three movies are looked for before the first one plays, so a missing one cannot leave
    // the ceremony half film and half drawing.
    for (const char* name : {"funeral-guard", "funeral-volley", "funeral-casket"})
        if (!cutscene_find_mp4(name, path, sizeof path)) return 0;
    cutscene_play("funeral-guard");
    // Escape also returns 1; with 0 Funeral would start the drawn ceremony after the movies.
    if (cEscapePressed) return 1;
    PlayScene(SCENE_FUNERAL, closing);
    ClearView();
    if (cEscapePressed) return 1;
    cutscene_play("funeral-volley");
    if (cEscapePressed) return 1;
    cutscene_play_with_cues("funeral-casket", player ? "funeral-casket-player" : "funeral-casket");
    return 1;
}

void Funeral(int player) {
    LoadSceneMusic(FUNERAL_MUSIC);
    RequestMusic(FUNERAL_MUSIC, kMusicBreak, 0);
    funeralScene.name_plate = 0;
    const int file = SceneFileOfModule(nCampaignModule);
    uint8_t* scripts = nullptr;
    if (file >= 0)
        scripts = static_cast<uint8_t*>(GetPacket(file, FUNERAL_SCRIPT_ENTRY, PACKET_MAY_FAIL));
    if (!scripts)
        LogPrintf("Funeral: scene file %d has no funeral scripts (entry %d); no words are said\n",
                  file, FUNERAL_SCRIPT_ENTRY);
    const int eulogy_pair = player ? FuneralEulogyPair(cSeriesNumber) : FUNERAL_WINGMAN_EULOGY;
    const int closing_pair = player ? FUNERAL_PLAYER_CLOSING : FUNERAL_WINGMAN_CLOSING;
    const SceneScript eulogy = FuneralScript(scripts, file, eulogy_pair);
    const SceneScript closing = FuneralScript(scripts, file, closing_pair);
    uint8_t* big_font = nullptr;
    // The big font is swapped for the player's funeral alone, and just when its packet loads; the
    // old pointer is kept to be put back at the end.
    const Shape* font_before = pBigFont;
    if (player) {
        big_font = static_cast<uint8_t*>(GetPacket(kBigFontFile, kBigFontEntry, PACKET_MAY_FAIL));
        if (big_font) pBigFont = reinterpret_cast<const Shape*>(big_font);
    }

    OpenCinemaBuffer();
    ResetFuneralScene();
    SetCinemaTextWindow();
    LoadBackdrops(0);
    pFuneralArt =
        static_cast<uint8_t*>(GetPacket(SCENE_ART_FILE, SCENE_ART_FUNERAL, PACKET_MAY_FAIL));
    ClearView();
    StartStarField(&sceneViewport, -1, 16);
    // Cleared before events are pumped, so an Escape from an earlier screen does not skip the
    // eulogy.
    cEscapePressed = 0;
    PumpEvents();

    PlayScene(SCENE_FUNERAL, eulogy);
    if (!cEscapePressed && !PlayFuneralClips(player, closing)) DrawnCeremony(player, closing);

    // The old font goes back before the loaded one is freed; otherwise pBigFont would point at
    // freed memory.
    if (big_font) pBigFont = font_before;
    FreeAndClear(&big_font);
    // Both scripts point into this block, so it has to live until the eulogy and the closing words
    // are over.
    FreeAndClear(&scripts);
    FreeAndClear(&pFuneralArt);
    FreeBackdrops();
    FreeSceneFont();
    CloseCinemaBuffer();
    FadePictureToColor(&dibViewport, cBackgroundColour);
    FillViewport(&dibViewport, cBackgroundColour);
    RestorePalette();
    // Keys and events left from the ceremony are dropped here so that they do not act on the next
    // screen.
    ClearKeysKeepModifiers();
    FlushEvents();
    StopMusic(0);
    StopFlightMusic();
    FreeSceneMusic(FUNERAL_MUSIC);
}

void ResetFuneralState() {
    pFuneralArt = nullptr;
}
