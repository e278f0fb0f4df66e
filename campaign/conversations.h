// The conversations of the carrier's rooms: the talking heads, their lip-sync and expression
// cues, the subtitles with their text variables, and the debriefing after a sortie and the
// office around the scene player.
#pragma once

#include <cstdint>

// A cue buffer: 80 records of {int16 code, int16 count}, ended by code -1.
constexpr int SCENE_CUE_BUFFER_BYTES = 320;
constexpr int SCENE_LINE_BYTES = 256;

// The expanded line every shot prints.
extern char szSceneLine[SCENE_LINE_BYTES];

// Fill a cue buffer from a mouth or eye cue string.
void ParseLipSyncCues(const char* cues, uint8_t* list);
void ParseExpressionCues(const char* cues, uint8_t* list);
// The line with its text variables filled in; returns szSceneLine.
const char* ExpandTextVariables(const char* line);
// The line as the subtitle, and the subtitle strip cleared.
void ShowSubtitle(const char* line);
void ClearSubtitleStrip();

// The face sets of the talking heads (file 6); FreeFaceSet frees the face and overlay art.
void LoadFaceSet(int set);
void FreeFaceSet();

// The shots: the default talking head, a head over a picture (shots 1, 2 and 11), the nav map
// line (shot 4) and the story speakers (shot 50).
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
