#include "campaign/campaign_hooks.h"

#include "audio/audio_services.h"
#include "campaign/conversations.h"
#include "campaign/coop_sortie.h"
#include "campaign/cinematics.h"
#include "campaign/game_main.h"
#include "campaign/pilot_roster.h"
#include "campaign/scene_effects.h"
#include "campaign/scene_player.h"
#include "engine/colors.h"
#include "engine/game_exit.h"
#include "flight/campaign_record.h"
#include "flight/comms.h"
#include "flight/mission.h"
#include "flight/simulator.h"
#include "flight/views.h"
#include "render/render_services.h"

namespace {

// The radio's speaker names and the player's name and rank come from the roster.
bool RosterPilotForComms(int pilot, CommsPilot* out) {
    if (pilot < 0 || pilot >= ROSTER_PILOTS || !out) return false;
    const PilotRecord& record = aPilotRoster[pilot];
    out->call_sign = record.szCallSign;
    out->name = record.szSurname;
    out->rank = record.sRank;
    return true;
}

// The simulator's new pilot run, the roster's names it shows and edits, and the campaign set
// it clears for its run.
int IsNewPilotRun() {
    return bFromTitle != 0 ? 1 : 0;
}
char* RosterSurname(int pilot) {
    return pilot >= 0 && pilot < ROSTER_PILOTS ? aPilotRoster[pilot].szSurname : nullptr;
}
char* RosterCallSign(int pilot) {
    return pilot >= 0 && pilot < ROSTER_PILOTS ? aPilotRoster[pilot].szCallSign : nullptr;
}
int16_t SwapCampaignSet(int16_t set) {
    const int16_t old = nCampaignSet;
    nCampaignSet = set;
    return old;
}

// The voiced lines' names carry the campaign position; rank variants follow the player's rank.
void VoicePosition(int* module, int* series, int* mission) {
    *module = nCampaignModule;
    *series = cSeriesNumber;
    *mission = cMissionNumber;
}
int VoicePlayerRank() {
    return pPlayerPilot ? pPlayerPilot->sRank : -1;
}

} // namespace

void campaign_register_hooks() {
    engine_set_game_exit(ExitCleanup, static_cast<void (*)(const char*, int)>(Exit_squadron));
    // The flight's briefing and scripted cameras are the scenes'.
    pfnRunBriefing = RunBriefing;
    pfnStepCameraScript = StepCameraScript;
    pfnGetCommsPilot = RosterPilotForComms;
    coop_register_sortie_calls();
    simulatorCampaign = SimulatorCampaign{IsNewPilotRun, RosterSurname, RosterCallSign,
                                          SwapCampaignSet};
    VoiceGameHooks voice;
    voice.position = VoicePosition;
    voice.player_rank = VoicePlayerRank;
    voice.expand_text = ExpandTextVariables;
    voice.subtitle_colour = [] { return int(cSubtitleColour); };
    voice.key_colour = [] { return int(cBackgroundColour); };
    voice_set_game_hooks(voice);
    // The movies' captions and titles are drawn in the scenes' text window and big font.
    cutscene_player_set_text(ShowMovieCaption, ShowMovieTitle);
}
