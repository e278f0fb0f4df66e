// Stand-ins for the scene shots, the ceremonies and the medal case: nothing is drawn, no shot
// waits and no key is awaited.
#include "campaign/scene_shots.h"

#include "platform/standin_log.h"

// The same globals as in scene_shots.cpp, so a program can link only one of the two. No function
// here loads art, and the slots stay null unless a caller sets them.
uint8_t* pSceneBackground = nullptr;
uint8_t* pSceneSpeaker = nullptr;
uint8_t* pSceneTalkingHeads = nullptr;
uint8_t* pScenePilotBodies = nullptr;
uint8_t* pScenePilotHeads = nullptr;
uint8_t* pSceneMedalArt = nullptr;
int16_t nCurrentMedal = 0;

void DrawBriefingRoom() {
    standin_note("DrawBriefingRoom");
}
void DrawBriefingScreen() {
    standin_note("DrawBriefingScreen");
}

// Returns 0 at once, the result the drawing shots give too, so the caller goes on to its next
// command. The line and its ticks are ignored.
int ShotBriefingRoom(const char*, int) {
    standin_note("ShotBriefingRoom");
    return 0;
}
int ShotBriefingPan(const char*, int) {
    standin_note("ShotBriefingPan");
    return 0;
}
int ShotPilotsRise(const char*, int) {
    standin_note("ShotPilotsRise");
    return 0;
}
int ShotCommanderSpeaks(const char*, int) {
    standin_note("ShotCommanderSpeaks");
    return 0;
}
int ShotMedalPinned(const char*, int) {
    standin_note("ShotMedalPinned");
    return 0;
}
int ShotCeremonyLoop(const char*, int) {
    standin_note("ShotCeremonyLoop");
    return 0;
}
int ShotStill(int, const char*, int) {
    standin_note("ShotStill");
    return 0;
}
int ShotWingman(const char*, int) {
    standin_note("ShotWingman");
    return 0;
}
int ShotMedalBoxOpens(const char*, int) {
    standin_note("ShotMedalBoxOpens");
    return 0;
}

// Leaves nCurrentMedal as it was, whatever medal is passed.
void MedalCeremony(int) {
    standin_note("MedalCeremony");
}
// Only the call is noted; nothing is presented.
void DrawMedalCase() {
    standin_note("DrawMedalCase");
}
void ShowServiceRecord() {
    standin_note("ShowServiceRecord");
}
