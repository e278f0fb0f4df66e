// The conversations of the carrier's rooms: the talking heads, their lip-sync and expression
// cues, the subtitles with their text variables, and the debriefing after a sortie and the
// office around the scene player.
#pragma once

#include <cstddef>
#include <cstdint>

// A cue buffer: 80 records of {int16 code, int16 count}, ended by code -1.
constexpr int SCENE_CUE_BUFFER_BYTES = 320;
constexpr int SCENE_CUE_RECORDS = SCENE_CUE_BUFFER_BYTES / 4;
constexpr int SCENE_CUE_MOST = SCENE_CUE_RECORDS - 1; // cues a parser writes before the end
constexpr int16_t SCENE_CUE_END = -1;
constexpr int16_t SCENE_CUE_RESTART = -2;
constexpr int SCENE_EYES_NONE = 10; // the eye code that shows no eye overlay
constexpr int SCENE_LINE_BYTES = 256;

// Face sets: entries 0..10 of file 6, one per set (frame 0 the face, frames 1..10 the mouth
// shapes 0..9, 11 and up the eye codes); entry 11 the overlay art.
constexpr int FACE_SET_FILE = 6;
constexpr int FACE_SETS = 11;
constexpr int FACE_OVERLAY_ENTRY = 11;
constexpr int FACE_FIRST_MOUTH_FRAME = 1;
constexpr int FACE_FIRST_EYE_FRAME = 11;

// The expanded line every shot prints.
extern char szSceneLine[SCENE_LINE_BYTES];

// Fill a cue buffer from a mouth or eye cue string.
void ParseLipSyncCues(const char* cues, uint8_t* list);
void ParseExpressionCues(const char* cues, uint8_t* list);
// The mouth shape of a lip-sync letter: a..z by the shape table, '$' 9, anything else -1.
int LipSyncShape(int letter);

// Plays a cue list: the first pass starts at its second record, each record lasts count x 2
// steps, a restart record goes back to the first record, the end record ends the list.
struct CuePlayer {
    const uint8_t* list = nullptr;
    int index = 1;      // the record to take next
    int steps_left = 0; // of the record taken
    int code = -1;      // the record's code while it lasts
    int ended = 0;
};
void CueStart(CuePlayer* player, const uint8_t* list);
// Back to the list's first record.
void CueRestart(CuePlayer* player);
// One step: the code shown in it, or -1 once the list has ended.
int CueStep(CuePlayer* player);

// The line with its text variables filled in; returns szSceneLine, cut to 255 bytes.
const char* ExpandTextVariables(const char* line);
// The line as the subtitle, and the subtitle strip cleared.
void ShowSubtitle(const char* line);
void ClearSubtitleStrip();

// The face set loaded (-1 none), its art and the overlay art.
extern int16_t nLoadedFaceSet;
extern uint8_t* pFaceArt;
extern uint8_t* pFaceOverlayArt;
// The background frame of the setting the face set was loaded for; -1 a cleared view.
extern int16_t nFaceBackgroundFrame;
// The face sets of the talking heads (file 6); FreeFaceSet frees the face and overlay art.
void LoadFaceSet(int set);
void FreeFaceSet();
// The face with its mouth shape and eye code (-1: no overlay), on the setting's background,
// presented.
void DrawFace(int face, int mouth, int eyes);

// The voice answers the talking heads follow: the audio service's by default.
struct TalkVoice {
    int (*is_queued)();
    int (*is_playing)();
    int (*is_done)();
};
extern TalkVoice talkVoice;

// The shots: the default talking head, a head over a picture (shots 1, 2 and 11), the nav map
// line (shot 4) and the story speakers (shot 50, campaign/story_actors.h).
void SpeakLine(int face, const char* line, const uint8_t* mouth_cues, const uint8_t* eye_cues,
               int ticks);
void SpeakOverPicture(const uint8_t* picture, int shot, const uint8_t* mouth_cues, const char* line,
                      int ticks, int flag);
void ShowNavMapLine(const char* line, int ticks);
void SpeakersShot(const char* line, int speaker, int ticks);

// The debriefing of the mission flown (series from 1, mission from 0).
void RunDebriefing(int series, int mission);
// The call to the commander's office.
void RunOffice();

// Every global of this module back to its start value (for tests that run one after another).
void ResetConversationsState();
