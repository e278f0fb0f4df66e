// The talking heads: the subtitle and its text variables, the cue lists of the mouth and the
// eyes, the face sets and the shots that speak a line, and the debriefing and office rooms.
#include "campaign/conversations.h"

#include "audio/audio_services.h"
#include "campaign/campaign.h"
#include "campaign/cinematics.h"
#include "campaign/funeral.h"
#include "campaign/pilot_roster.h"
#include "campaign/scene_effects.h"
#include "campaign/scene_player.h"
#include "campaign/scene_shots.h"
#include "engine/colors.h"
#include "engine/memory.h"
#include "engine/packet.h"
#include "engine/shape.h"
#include "engine/text.h"
#include "engine/viewport.h"
#include "flight/collisions.h"
#include "flight/flight_loop.h"
#include "flight/mission.h"
#include "flight/nav_map.h"
#include "flight/space_scene.h"
#include "platform/byte_order.h"
#include "platform/dib.h"
#include "platform/event_queue.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Turns a scene's line and its two cue strings into a speaking face. The parsers pack each cue
// string into 4-byte records, a CuePlayer steps through such a list, and the speaking loops draw
// the shape it yields over the face art or hangar picture that the loaders fetched. The subtitle
// is expanded into this one shared buffer and printed from it. LoadFaceSet has to run before
// SpeakLine, because the art, the background frame and the feature positions are state kept
// between calls. The debriefing and office rooms open the cinema buffer, play their script and
// release what they loaded.
char szSceneLine[SCENE_LINE_BYTES];
// -1 matches no set, so the first LoadFaceSet fetches its art even for set 0.
int16_t nLoadedFaceSet = -1;
uint8_t* pFaceArt = nullptr;
uint8_t* pFaceOverlayArt = nullptr;
int16_t nFaceBackgroundFrame = -1;
// The speaking loops ask about the recording through this table alone, so replacing its three
// functions changes when a line ends; ResetConversationsState puts these back.
TalkVoice talkVoice = {voice_is_queued, voice_is_playing, voice_is_done};

namespace {

// Seven digits keep a parsed count at 9999999 or less, well inside an int.
constexpr int kCountDigits = 7;
constexpr int kSubtitleY = 160;
constexpr int kFuneralFrame = 10;
constexpr int kTalkingHeadX = 225, kTalkingHeadY = 34;
constexpr int kHangarMouthFrame = 17, kHangarMouthY = 53;

// Eyes x, y and mouth x, y of each face set.
struct FacePositions {
    int16_t eyes_x, eyes_y, mouth_x, mouth_y;
};
// Indexed by face set: set 10, the last row, has its eyes at 160, 53 and its mouth at 160, 88.
constexpr FacePositions kFacePositions[FACE_SETS] = {
    {161, 60, 161, 90}, {161, 60, 161, 87}, {160, 60, 159, 90}, {161, 60, 161, 90},
    {161, 60, 161, 90}, {161, 60, 161, 90}, {161, 60, 161, 90}, {161, 60, 161, 90},
    {161, 60, 161, 90}, {161, 60, 161, 90}, {160, 53, 160, 88},
};
// The row for the loaded set, copied by LoadFaceSet and read by DrawFace.
FacePositions facePositions = kFacePositions[0];

// The star field behind the faces of setting 2 runs on its own copy of the scene viewport.
Viewport faceStarViewport;

constexpr const char* kMedalNames[] = {"Bronze Star", "Silver Star", "Gold Star", "Golden Comet",
                                       "Union Medal of Valor"};
constexpr const char* kRankNames[] = {"2ND LT.", "1ST LT.", "CAPTAIN", "MAJOR", "LT. COL."};

// Nothing is drawn without the cinema buffer (a scene played with no screen behind it).
bool CinemaOpen() {
    return sceneViewport.pixels != nullptr;
}

const Shape* AsShape(const uint8_t* art) {
    return reinterpret_cast<const Shape*>(art);
}

// The one writer of szSceneLine: text past its 255th byte is cut.
struct LineWriter {
    size_t length = 0;
    // Stops at the NUL, after most bytes or when the buffer is full, whichever comes first. The
    // terminator is written after each call, so the buffer is a valid string between pieces.
    void Put(const char* text, size_t most = SIZE_MAX) {
        for (size_t k = 0; k < most && text[k] && length + 1 < sizeof szSceneLine; ++k)
            szSceneLine[length++] = text[k];
        szSceneLine[length] = 0;
    }
};

// A pilot's name field, which need not hold its NUL.
void PutName(LineWriter& out, const char* name) {
    out.Put(name, PILOT_NAME_BYTES);
}

// A format with a single %d leaves b unread, which printf-style calls permit.
void PutNumber(LineWriter& out, const char* format, int a, int b = 0) {
    char text[32];
    std::snprintf(text, sizeof text, format, a, b);
    out.Put(text);
}

// Record 2 fills bytes 8..11: the code in the first two, the count in the last two, both
// little-endian. Only the low 16 bits are kept and CueStep reads them back signed, so a negative
// code survives but a count above 32767 does not.
void WriteCue(uint8_t* list, int record, int code, int count) {
    write_le16(list + record * 4, uint16_t(code));
    write_le16(list + record * 4 + 2, uint16_t(count));
}

// The setting's background frame; settings 2 and 8 also start the star field behind the face.
int SettingBackground(int setting) {
    // The result is a frame of pSceneBackground. Settings without a case, such as 5, 6 and 7, give
    // -1, and DrawFaceBackground then draws no picture.
    switch (setting) {
    case 0:
        return 4;
    case 1:
        return 5;
    case 2:
    case 8:
        // The flag keeps the backdrops from being loaded again with each later face.
        if (!bSceneBackdrops) {
            LoadBackdrops(0);
            bSceneBackdrops = 1;
        }
        if (setting == 2) {
            faceStarViewport = sceneViewport;
            // The copy shares the scene's pixels, so its ownership pointer is cleared and the
            // buffer keeps a single owner.
            faceStarViewport.owned_buffer = nullptr;
            faceStarViewport.bottom = 76;
            StartStarField(&faceStarViewport, -1, 16);
            return 0;
        }
        StartStarField(&sceneViewport, -1, 16);
        return 1;
    case 3:
    case 11:
    case 13:
        return 1;
    case 4:
    case 9:
        return 2;
    case 10:
    case 12:
        return 0;
    default:
        return -1;
    }
}

// The view behind the face by the kind of scene.
void DrawFaceBackground() {
    if (nSceneKind > SCENE_MEDAL) {
        FillViewport(&sceneViewport, cBackgroundColour);
    } else if (nSceneKind == SCENE_FUNERAL) {
        FillViewport(&sceneViewport, acColorIndex[14]);
    } else {
        FillViewport(&sceneViewport, cBackgroundColour);
        // The fill above stays as the whole background when the setting has no frame or the room's
        // picture is not loaded.
        if (nFaceBackgroundFrame >= 0 && pSceneBackground)
            DrawShape(&sceneViewport, 0, 0, AsShape(pSceneBackground), nFaceBackgroundFrame);
    }
}

// A key ends a line; the keys behind it go with it.
bool KeyEndsLine() {
    if (!KeyHit()) return false;
    // Without this drain, key presses still waiting would end the following lines too.
    while (KeyHit()) {
    }
    return true;
}

// One loop pass of a spoken line: drawn when the frame-skip countdown runs out, then paced.
bool FrameDue() {
    // With sFramesPerDraw 3 and the countdown started at 1, passes 1, 4 and 7 draw and the others
    // return false. The callers step their cues before asking, so skipped frames do not slow the
    // mouth.
    if (--sFrameSkipCountdown > 0) return false;
    sFrameSkipCountdown = sFramesPerDraw;
    return true;
}

void DrawOverPicture(const uint8_t* picture, int shot, int mouth) {
    if (!CinemaOpen()) {
        DIBslamReal();
        return;
    }
    // Shot 2 uses the mouth shape directly as a frame of the talking heads. The hangar picture
    // keeps its mouths from frame 17 on, so shape 5 is frame 22 there.
    if (shot == 2) {
        if (mouth >= 0)
            DrawShape(&sceneViewport, kTalkingHeadX, kTalkingHeadY, AsShape(pSceneTalkingHeads),
                      mouth);
    } else {
        DrawHangarWingman();
        if (mouth >= 0)
            DrawShape(&sceneViewport, hangarLayers.front, kHangarMouthY, AsShape(picture),
                      mouth + kHangarMouthFrame);
    }
    PresentCinemaBuffer();
}

} // namespace

// Lowercase letters and '$' are the whole alphabet: 'a' gives 0, 'e' gives 1, '$' gives 9. The -1
// for anything else makes the parser skip the character.
int LipSyncShape(int letter) {
    static const int8_t kShapes[26] = {0, 5, 4, 4, 1, 8, 4, 7, 0, 4, 4, 7, 5,
                                       4, 2, 5, 6, 4, 4, 4, 3, 4, 6, 4, 4, 4};
    if (letter >= 'a' && letter <= 'z') return kShapes[letter - 'a'];
    if (letter == '$') return 9;
    return -1;
}

// Each letter may be followed by a count, 1 when left out: "a3b" becomes shape 0 with count 3,
// then shape 5 with count 1. The list needs room for SCENE_CUE_MOST records and the end record
// behind them. A null string gives a list holding just the end record.
void ParseLipSyncCues(const char* cues, uint8_t* list) {
    if (!list) return;
    int records = 0;
    for (const char* p = cues ? cues : ""; *p && records < SCENE_CUE_MOST;) {
        const int shape = LipSyncShape(uint8_t(*p++));
        if (shape < 0) continue;
        int count = 0, digits = 0;
        // An eighth digit is left for the outer loop, which skips it as no known letter.
        while (digits < kCountDigits && *p >= '0' && *p <= '9') {
            count = count * 10 + (*p++ - '0');
            ++digits;
        }
        WriteCue(list, records++, shape, digits ? count : 1);
    }
    WriteCue(list, records, SCENE_CUE_END, 0);
}

// The first character is the code in hexadecimal and the rest up to the comma is its count:
// "312,A4,R" gives code 3 for 12, code 10 for 4, then a restart. Unlike in the mouth list, a
// missing count reads as 0, and CueStep passes over such a record.
void ParseExpressionCues(const char* cues, uint8_t* list) {
    if (!list) return;
    int records = 0;
    for (const char* p = cues ? cues : ""; *p && records < SCENE_CUE_MOST;) {
        const char c = *p++;
        if (c == 'R') {
            // The record's own index goes in as the count, but CueStep does not read it and goes
            // back to record 0.
            WriteCue(list, records, SCENE_CUE_RESTART, records);
            ++records;
            continue;
        }
        int code;
        if (c >= '0' && c <= '9')
            code = c - '0';
        else if (c >= 'A' && c <= 'F')
            code = c - 'A' + 10;
        else
            continue;
        // The count's text runs to the next ','; only its first characters are read.
        char text[kCountDigits + 1] = {};
        int kept = 0;
        for (; *p && *p != ','; ++p)
            if (kept < kCountDigits) text[kept++] = *p;
        if (*p == ',') ++p;
        WriteCue(list, records++, code, int(std::strtol(text, nullptr, 10)));
    }
    WriteCue(list, records, SCENE_CUE_END, 0);
}

// A null list starts out ended, so callers need no separate test for missing cues.
void CueStart(CuePlayer* player, const uint8_t* list) {
    *player = CuePlayer{};
    player->list = list;
    if (!list) player->ended = 1;
}

void CueRestart(CuePlayer* player) {
    if (!player->list) return;
    player->index = 0;
    player->steps_left = 0;
    player->ended = 0;
}

// Returns the code for one loop pass. A count lasts twice as many passes: code 5 with count 3 is
// returned six times. The end shows up on the call after the last of them, as -1 with ended set,
// so callers check ended after stepping.
int CueStep(CuePlayer* player) {
    if (player->ended) return -1;
    // A list of restarts and empty records ends rather than turning for ever.
    for (int hops = 0; player->steps_left <= 0; ++hops) {
        // The index test keeps a list without an end record from being read past its last record.
        if (hops > SCENE_CUE_RECORDS || player->index >= SCENE_CUE_RECORDS) {
            player->ended = 1;
            player->code = -1;
            return -1;
        }
        const uint8_t* record = player->list + player->index * 4;
        const int code = read_le16s(record);
        if (code == SCENE_CUE_RESTART) {
            player->index = 0;
            continue;
        }
        // The restart code is tested before this, so any other negative code ends the list.
        if (code < 0) {
            player->ended = 1;
            player->code = -1;
            return -1;
        }
        player->code = code;
        player->steps_left = read_le16s(record + 2) * 2;
        ++player->index;
    }
    --player->steps_left;
    return player->code;
}

// The result is szSceneLine itself, overwritten by the next call. The buffer is emptied before the
// line is read, so passing szSceneLine back in would give an empty string. Unknown codes and
// out-of-range medals or ranks expand to nothing.
const char* ExpandTextVariables(const char* line) {
    LineWriter out;
    szSceneLine[0] = 0;
    const PilotRecord* player = pPlayerPilot ? pPlayerPilot : &aPilotRoster[PLAYER_PILOT];
    for (const char* p = line ? line : ""; *p;) {
        if (*p != '$') {
            out.Put(p, 1);
            ++p;
            continue;
        }
        const char code = p[1];
        // A '$' at the very end moves on by one, so the loop still meets the NUL instead of
        // stepping over it.
        p += code ? 2 : 1;
        switch (code) {
        case 'A':
            if (nCurrentMedal >= 0 && nCurrentMedal < 5) out.Put(kMedalNames[nCurrentMedal]);
            break;
        case 'C':
            PutName(out, player->szCallSign);
            break;
        case 'D':
            // The second element is printed first: 45 and 7 in elements 0 and 1 give "007.045".
            PutNumber(out, "%03d.%03d", asCampaignDate[1], asCampaignDate[0]);
            break;
        case 'E':
            PutNumber(out, "%03d.%03d", asMedalDate[1], asMedalDate[0]);
            break;
        case 'K':
            PutNumber(out, "%d", nPlayerKills);
            break;
        case 'L':
            PutNumber(out, "%d", nWingmanKills);
            break;
        case 'N':
        case 'P':
            PutName(out, player->szSurname);
            break;
        case 'R':
            if (player->sRank >= 0 && player->sRank < 5) {
                const char* rank = kRankNames[player->sRank];
                size_t length = std::strlen(rank);
                // "$R." keeps one period after a rank that ends in one.
                if (rank[length - 1] == '.' && *p == '.') --length;
                out.Put(rank, length);
            }
            break;
        case 'S':
            out.Put(szSystemName, sizeof szSystemName);
            break;
        case 'T':
            PutNumber(out, "%02d:%02d", acMissionTime[0], acMissionTime[1]);
            break;
        case 'W':
            // The squadron has pilots 0..7; any other character names none.
            if (*p) {
                const int pilot = *p++ - '0';
                if (pilot >= 0 && pilot < SQUADRON_PILOTS && apPilotRecord[pilot])
                    PutName(out, apPilotRecord[pilot]->szSurname);
            }
            break;
        default:
            break;
        }
    }
    return szSceneLine;
}

void ClearSubtitleStrip() {
    // The scenes' text window is current while a scene plays; its viewport is the strip.
    const TextWindow* window = pCurrentTextWindow;
    // A window lying directly on dibViewport is left alone, since filling it would wipe the screen
    // rather than the strip.
    if (window && window->viewport && window->viewport->pixels && window->viewport != &dibViewport)
        FillViewport(window->viewport, cBackgroundColour);
}

// The expansion comes before the window checks, so szSceneLine holds the current line even when
// nothing can be printed.
void ShowSubtitle(const char* line) {
    ExpandTextVariables(line);
    ClearSubtitleStrip();
    const TextWindow* window = pCurrentTextWindow;
    if (!window || !window->viewport || !window->viewport->pixels || !window->font) return;
    // The line is passed as an argument, not as the format, so a percent sign in it is not taken
    // for a directive.
    PrintBuffered("%X%Y%F%s%P", 0, kSubtitleY, cSubtitleColour, szSceneLine);
}

void LoadFaceSet(int set) {
    if (set < 0 || set >= FACE_SETS) return;
    // Worked out on each call, even when the face set is unchanged, because the setting may differ
    // from the last shot's.
    nFaceBackgroundFrame = int16_t(SettingBackground(nSceneSetting));
    if (set != nLoadedFaceSet) {
        FreeAndClear(&pFaceArt);
        pFaceArt = static_cast<uint8_t*>(GetPacket(FACE_SET_FILE, set, PACKET_MAY_FAIL));
        // The number is recorded whether or not the packet arrived, so asking for the same set
        // again does not fetch it until another set is loaded or FreeFaceSet runs.
        nLoadedFaceSet = int16_t(set);
    }
    if (!pFaceOverlayArt)
        pFaceOverlayArt =
            static_cast<uint8_t*>(GetPacket(FACE_SET_FILE, FACE_OVERLAY_ENTRY, PACKET_MAY_FAIL));
    facePositions = kFacePositions[set];
    DrawFace(set, -1, -1);
}

void FreeFaceSet() {
    FreeAndClear(&pFaceArt);
    FreeAndClear(&pFaceOverlayArt);
    // Needed along with freeing: with the old number left in place, LoadFaceSet would take the set
    // as present and keep the null art.
    nLoadedFaceSet = -1;
}

// The layers go from back to front: background, head, eyes, mouth, overlay, funeral art. The head
// comes from whichever set is loaded; face itself just picks the overlay, frame 0 for face 0 and
// frame 1 for higher ones. A negative mouth or eyes leaves that part out.
void DrawFace(int face, int mouth, int eyes) {
    if (bSceneBackdrops) DrawStarField();
    if (!CinemaOpen()) {
        DIBslamReal();
        return;
    }
    DrawFaceBackground();
    const Shape* art = AsShape(pFaceArt);
    DrawShape(&sceneViewport, 0, 0, art, 0);
    if (eyes >= 0)
        DrawShape(&sceneViewport, facePositions.eyes_x, facePositions.eyes_y, art,
                  eyes + FACE_FIRST_EYE_FRAME);
    if (mouth >= 0)
        DrawShape(&sceneViewport, facePositions.mouth_x, facePositions.mouth_y, art,
                  mouth + FACE_FIRST_MOUTH_FRAME);
    if (bSceneOverlay && pFaceOverlayArt)
        DrawShape(&sceneViewport, 0, 0, AsShape(pFaceOverlayArt), face < 1 ? face : 1);
    // The funeral's own art is there only while the funeral runs.
    if (pFuneralArt && (nSceneSetting == 5 || nSceneSetting == 6)) {
        DrawShape(&sceneViewport, 0, 0, AsShape(pFuneralArt), kFuneralFrame);
        if (nSceneSetting == 6)
            DrawShape(&sceneViewport, 0, 0, AsShape(pFuneralArt), kFuneralFrame + 1);
    }
    PresentCinemaBuffer();
}

// Each pass steps both cue lists once, then draws or just paces. The line ends when the recording
// is done, a key is hit, the timer runs out or both lists have ended. An eye list that restarts
// keeps the loop going, so the timer started at the mouth's end is what stops a line without a
// recording.
void SpeakLine(int face, const char* line, const uint8_t* mouth_cues, const uint8_t* eye_cues,
               int ticks) {
    ShowSubtitle(line);
    sFrameSkipCountdown = 1;
    CuePlayer mouth_cue, eye_cue;
    CueStart(&mouth_cue, mouth_cues);
    CueStart(&eye_cue, eye_cues);
    int mouth = -1, eyes = -1;
    bool timer_started = false;
    while (!mouth_cue.ended || !eye_cue.ended) {
        if (!mouth_cue.ended) {
            mouth = CueStep(&mouth_cue);
            if (mouth_cue.ended && talkVoice.is_queued()) {
                // The recording outlasts the cues: the mouth goes on moving.
                CueRestart(&mouth_cue);
                mouth = CueStep(&mouth_cue);
            }
            if (mouth_cue.ended) {
                mouth = -1;
                if (!timer_started) {
                    // A recording still playing needs just a one-tick timer; otherwise the line
                    // stays up for its full ticks.
                    StartTimer(talkVoice.is_playing() ? 1 : ticks);
                    timer_started = true;
                }
            }
        }
        if (!eye_cue.ended) {
            eyes = CueStep(&eye_cue);
            if (eyes == SCENE_EYES_NONE) eyes = -1;
        }
        if (FrameDue())
            DrawFace(face, mouth, eyes);
        else
            DIBslamReal();
        if (talkVoice.is_done()) {
            DrawFace(face, -1, eyes);
            return;
        }
        if (KeyEndsLine()) return;
        if (timer_started && TimerDone()) return;
    }
    // Reaching this with no timer started means the mouth list was null, so the full ticks are
    // still to be waited.
    DrawFace(face, -1, -1);
    // Both lists ended: the line stands for the rest of its time.
    WaitTicksOrKey(timer_started ? -1 : ticks);
}

// Shots other than 2 and 11 have no moving mouth and simply hold the subtitle for its ticks. In
// those two the mouth is not restarted for a long recording as in SpeakLine: once its cues end,
// the picture is held for ticks.
void SpeakOverPicture(const uint8_t* picture, int shot, const uint8_t* mouth_cues, const char* line,
                      int ticks, int) {
    ShowSubtitle(line);
    if (shot != 2 && shot != 11) {
        DIBslamReal();
        WaitTicksOrKey(ticks);
        return;
    }
    sFrameSkipCountdown = 1;
    CuePlayer cue;
    CueStart(&cue, mouth_cues);
    for (;;) {
        const int mouth = CueStep(&cue);
        if (cue.ended) break;
        if (FrameDue())
            DrawOverPicture(picture, shot, mouth);
        else
            DIBslamReal();
        if (KeyEndsLine() || talkVoice.is_done()) return;
    }
    DrawOverPicture(picture, shot, -1);
    WaitTicksOrKey(ticks);
}

void ShowNavMapLine(const char* line, int ticks) {
    // Kept because the map may leave another text window current; it is put back once the map is
    // cleared.
    TextWindow* scene_window = pCurrentTextWindow;
    // The map moves the screen's clip up over the rows above the picture; the clears take the
    // map off those rows too before the scene's clip comes back.
    const Viewport screen = dibViewport;
    FillViewport(&dibViewport, cBackgroundColour);
    if (sceneViewport.pixels) FillViewport(&sceneViewport, cBackgroundColour);
    ShowSubtitle(line);
    ShowBriefingNavMap();
    WaitTicksOrKey(ticks);
    FillViewport(&dibViewport, cBackgroundColour);
    SetTextWindow(scene_window);
    FillViewport(&dibViewport, cBackgroundColour);
    SetViewportClip(&dibViewport, screen.left, screen.top, screen.right, screen.bottom);
}

void RunDebriefing(int series, int mission) {
    cEscapePressed = 0;
    const int max_score = GetMissionMaxScore();
    // The zero test comes first to avoid dividing by zero, and picks track 33. The percentage is
    // truncated: 5 of 7 gives 71 and track 33, 12 of 17 gives 70 and track 34.
    const int music = (max_score == 0 || GetMissionScore() * 100 / max_score >= 71) ? 33 : 34;
    RequestMusic(music, 2, 0);
    LoadMissionRecord(series, mission);
    OpenCinemaBuffer();
    SetCinemaTextWindow();
    ClearTextWindow(pCurrentTextWindow);
    LoadMissionScenes(series, mission);
    pSceneBackground = static_cast<uint8_t*>(GetPacket(SCENE_ART_FILE, SCENE_ART_DEBRIEFING, 0));
    voice_set_scene("debriefing");
    PlayScene(SCENE_DEBRIEFING,
              SceneScriptInBlock(pMissionSceneBlock, size_t(nMissionSceneBlockBytes),
                                 apMissionScene[SCENE_DEBRIEFING_RECORDS],
                                 apMissionScene[SCENE_DEBRIEFING_STRINGS]));
    voice_end_scene();
    PresentCinemaBuffer();
    // Cleared again so that an Escape pressed during the scene does not carry over to whatever
    // runs next.
    cEscapePressed = 0;
    FreeAndClear(&pSceneBackground);
    // The script given to PlayScene was built from this block, so it is released after the scene
    // has ended.
    FreeMissionScenes();
    FreeSceneFont();
    CloseCinemaBuffer();
    StopMusic(0);
    // Both tracks are released, which spares remembering which one the score picked.
    FreeSceneMusic(33);
    FreeSceneMusic(34);
}

void RunOffice() {
    cEscapePressed = 0;
    RequestMusic(36, 2, 0);
    OpenCinemaBuffer();
    SetCinemaTextWindow();
    uint8_t* block = nullptr;
    // A negative file means the module has no scene file; block then stays null and is passed on
    // that way.
    const int file = SceneFileOfModule(nCampaignModule);
    if (file >= 0)
        block = static_cast<uint8_t*>(GetPacket(file, SCENE_ENTRY_OFFICE, PACKET_MAY_FAIL));
    pSceneBackground = static_cast<uint8_t*>(GetPacket(SCENE_ART_FILE, SCENE_ART_OFFICE, 0));
    PlayScene(SCENE_OFFICE, SceneScriptOfEntry(block, file, SCENE_ENTRY_OFFICE));
    PresentCinemaBuffer();
    cEscapePressed = 0;
    FreeAndClear(&pSceneBackground);
    FreeAndClear(&block);
    FreeSceneFont();
    CloseCinemaBuffer();
    StopMusic(0);
    FreeSceneMusic(36);
}

void ResetConversationsState() {
    // Game memory is reset before this module: the blocks are gone already.
    std::memset(szSceneLine, 0, sizeof szSceneLine);
    // LoadFaceSet would otherwise free a stale pointer on its next call.
    pFaceArt = nullptr;
    pFaceOverlayArt = nullptr;
    nLoadedFaceSet = -1;
    nFaceBackgroundFrame = -1;
    facePositions = kFacePositions[0];
    faceStarViewport = Viewport{};
    talkVoice = {voice_is_queued, voice_is_playing, voice_is_done};
}
