// Stand-ins for the conversations: no face, subtitle or picture is drawn and no shot waits.
// The debriefing and the office still play their scripts through the scene player, so the
// campaign's rooms walk and trace them.
#include "campaign/conversations.h"

#include "audio/audio_services.h"
#include "campaign/scene_player.h"
#include "engine/memory.h"
#include "engine/packet.h"
#include "flight/mission.h"
#include "platform/event_queue.h"
#include "platform/standin_log.h"

#include <cstdio>

char szSceneLine[SCENE_LINE_BYTES];

namespace {

// An empty list: the end record only.
void EndCueList(uint8_t* list) {
    if (!list) return;
    // Two 0xFF bytes are the int16 code -1, SCENE_CUE_END, followed by a count of 0. Only these
    // four bytes of the caller's buffer are written.
    list[0] = 0xFF;
    list[1] = 0xFF;
    list[2] = 0;
    list[3] = 0;
}

} // namespace

void ParseLipSyncCues(const char*, uint8_t* list) {
    standin_note("ParseLipSyncCues");
    EndCueList(list);
}
void ParseExpressionCues(const char*, uint8_t* list) {
    standin_note("ParseExpressionCues");
    EndCueList(list);
}
const char* ExpandTextVariables(const char* line) {
    standin_note("ExpandTextVariables");
    // A null line gives an empty string, and longer text is cut so that the terminator still fits.
    std::snprintf(szSceneLine, sizeof szSceneLine, "%s", line ? line : "");
    return szSceneLine;
}
void ShowSubtitle(const char*) {
    standin_note("ShowSubtitle");
}
void ClearSubtitleStrip() {
    standin_note("ClearSubtitleStrip");
}
void LoadFaceSet(int) {
    standin_note("LoadFaceSet");
}
void FreeFaceSet() {
    standin_note("FreeFaceSet");
}
void SpeakLine(int, const char*, const uint8_t*, const uint8_t*, int) {
    standin_note("SpeakLine");
}
void SpeakOverPicture(const uint8_t*, int, const uint8_t*, const char*, int, int) {
    standin_note("SpeakOverPicture");
}
void ShowNavMapLine(const char*, int) {
    standin_note("ShowNavMapLine");
}
void SpeakersShot(const char*, int, int) {
    standin_note("SpeakersShot");
}

void RunDebriefing(int series, int mission) {
    standin_note("RunDebriefing");
    // Zeroed on both sides of the scene, so an earlier press doesn't reach it and one made during
    // it doesn't reach the caller.
    cEscapePressed = 0;
    LoadMissionRecord(series, mission);
    LoadMissionScenes(series, mission);
    voice_set_scene("debriefing");
    PlayScene(SCENE_DEBRIEFING,
              SceneScriptInBlock(pMissionSceneBlock, size_t(nMissionSceneBlockBytes),
                                 apMissionScene[SCENE_DEBRIEFING_RECORDS],
                                 apMissionScene[SCENE_DEBRIEFING_STRINGS]));
    voice_end_scene();
    cEscapePressed = 0;
    // Released only once PlayScene has returned, because the script was built from this block.
    FreeMissionScenes();
}

void RunOffice() {
    standin_note("RunOffice");
    cEscapePressed = 0;
    uint8_t* block = nullptr;
    int file = SceneFileOfModule(nCampaignModule);
    // With a negative file number nothing is read, and the script is then made from a null block.
    if (file >= 0)
        block = static_cast<uint8_t*>(GetPacket(file, SCENE_ENTRY_OFFICE, PACKET_MAY_FAIL));
    PlayScene(SCENE_OFFICE, SceneScriptOfEntry(block, file, SCENE_ENTRY_OFFICE));
    cEscapePressed = 0;
    FreeAndClear(&block);
}
