// The pictures behind the scene player's lines: the briefing room and its screen, the timed
// shots of the briefing, hangar and medal ceremony, the scene-wide art slots they draw, and the
// ceremonies themselves.
#pragma once

#include <cstdint>

constexpr int SCENE_ART_FILE = 4;
// Entries of the scene art file.
enum : int {
    SCENE_ART_BRIEFING_ROOM = 0, // room background and the screen halves
    SCENE_ART_SPEAKER = 1,
    SCENE_ART_BRIEFING_SCREEN = 2,
    SCENE_ART_TALKING_HEADS = 3,
    SCENE_ART_PILOT_BODIES = 4,
    SCENE_ART_PILOT_HEADS = 5,
    SCENE_ART_DEBRIEFING = 6,
    SCENE_ART_OFFICE = 7,
    SCENE_ART_MEDALS = 8,
    SCENE_ART_FUNERAL = 9,
    SCENE_ART_CEREMONY = 10,
    SCENE_ART_ENTRIES = 11,
};

// The scene-wide art slots; each is loaded on first use and freed by its owner.
extern uint8_t* pSceneBackground;
extern uint8_t* pSceneSpeaker;
extern uint8_t* pSceneTalkingHeads;
extern uint8_t* pScenePilotBodies;
extern uint8_t* pScenePilotHeads;
extern uint8_t* pSceneMedalArt;

// The medal of the ceremony under way (0..4), for its shots, the branch tests and $A.
extern int16_t nCurrentMedal;

// The eight seats of the briefing room (decoration: a seat is no roster index) and the twelve
// poses of a pilot rising.
constexpr int BRIEFING_SEATS = 8;
constexpr int RISING_POSES = 12;
constexpr int IDLE_HEAD_STEPS = 22;

// One seated pilot: the head (pilot-head art, moved and turned by the pose) and the body (the
// pose's frame of the pilot-body art).
void DrawSeatedPilot(int seat, int pose, int head);
// The briefing room at rest and the briefing screen (commands 1 and 2).
void DrawBriefingRoom();
void DrawBriefingScreen();

// The hangar's five layers where the wingman shot left them; the hangar line draws its mouth at
// the front layer's x.
struct HangarLayers {
    int16_t background, floor, front, wingman, door;
};
extern HangarLayers hangarLayers;
// The hangar picture with the series wingman (when he is alive) into the cinema buffer; not
// presented.
void DrawHangarWingman();

// The shot painters, each given the line and its ticks; 0.
int ShotBriefingRoom(const char* line, int ticks);
int ShotBriefingPan(const char* line, int ticks);
int ShotPilotsRise(const char* line, int ticks);
int ShotCommanderSpeaks(const char* line, int ticks);
int ShotMedalPinned(const char* line, int ticks);
int ShotCeremonyLoop(const char* line, int ticks);
int ShotStill(int shot, const char* line, int ticks);
int ShotWingman(const char* line, int ticks);
int ShotMedalBoxOpens(const char* line, int ticks);

// Medal codes: the three stars, the Golden Comet and the Union Medal of Valor.
constexpr int MEDAL_KINDS = 5;
constexpr int MEDAL_FIRST_RIBBON = 5; // acDecorations[5..16] are the ribbons
// Where each medal hangs in the case (and where the pinned medal starts), and its music.
constexpr int kMedalColumnX[MEDAL_KINDS] = {191, 199, 207, 216, 228};
constexpr int kMedalMusic[MEDAL_KINDS] = {39, 39, 40, 38, 40};

// The whole medal ceremony for medal code 0..4; any other code plays nothing.
void MedalCeremony(int medal);
// The service record screen: rank, ribbons and medals.
void ShowServiceRecord();
// Draws jacket, rank, ribbons and medals and presents.
void DrawMedalCase();
// One ribbon or medal: the HD medal case takes it, or the frame of the medal art is drawn.
void PlaceDecoration(int x, int y, int frame);

// For fuzz targets: the briefing room's idle loop and the medal's pinning run at most this many
// of their steps (0: all of them, as in the game).
void SetSceneAnimationBound(int most_steps);

// Every global of the scene shots back to its start value (for tests that run one after another).
void ResetSceneShotsState();
