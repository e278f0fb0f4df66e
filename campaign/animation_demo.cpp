// The animation demo: one scene of the game with the campaign state the other switches set,
// then the end of the program.
#include "campaign/funeral.h"

#include "campaign/bar.h"
#include "campaign/barracks.h"
#include "campaign/cinematics.h"
#include "campaign/conversations.h"
#include "campaign/endings.h"
#include "campaign/game_main.h"
#include "campaign/pilot_roster.h"
#include "campaign/scene_shots.h"
#include "campaign/campaign.h"
#include "campaign/title.h"
#include "engine/popup.h"
#include "flight/flight_loop.h"
#include "flight/mission.h"
#include "flight/space_scene.h"
#include "platform/autoscript.h"
#include "platform/event_queue.h"
#include "platform/startup.h"
#include "platform/win32.h"
#include "platform/xt_keys.h"

#include <cstdlib>

namespace {

constexpr int MEDALS = 5;
constexpr int FIRST_RIBBON = 5;
constexpr int RANKS = 5;

// Whether the demo is to run without waiting for keys: asked, or where no key can come.
bool DemoNoWait() {
    if (std::getenv("SR1_PRISM_DEMO_NOWAIT")) return true;
    return sdl_video_is_headless() && !autoscript_is_running();
}

// "Then a key": skipped when the demo runs without waiting.
void DemoKey() {
    if (!DemoNoWait()) WaitForKey();
}

// The space scene of the current series with the Vuzeda's cockpit.
void OpenDemoSpace() {
    OpenSpaceScene(cSeriesNumber);
    LoadCockpit(0);
}

// In a campaign a story follows the debriefing, which loaded the mission flown: its lines name
// that mission's star system. The demo loads the current one for them.
void PlayDemoInterlude(int code, int lost) {
    LoadMissionRecord(cSeriesNumber, cMissionNumber);
    PlayInterlude(code, lost);
    DemoKey();
}

void PlayInterludeWonAndLost(int code) {
    PlayDemoInterlude(code, 0);
    PlayDemoInterlude(code, 1);
}

void ServiceRecordDemo() {
    ResetPilotRoster();
    const char* medals = std::getenv("SR1_PRISM_DEMO_MEDALS");
    if (!(medals && medals[0] == '0')) {
        static const uint8_t kCounts[MEDALS] = {2, 2, 2, 1, 1};
        for (int i = 0; i < MEDALS; ++i)
            acDecorations[i] = kCounts[i];
        for (int i = FIRST_RIBBON; i < DECORATION_COUNT; ++i)
            acDecorations[i] = 1;
    } else {
        for (uint8_t& decoration : acDecorations)
            decoration = 0;
    }
    if (const char* rank = std::getenv("SR1_PRISM_DEMO_RANK")) {
        // The rank indexes five-entry tables of names and insignia.
        int value = int(uint8_t(std::strtol(rank, nullptr, 10)));
        pPlayerPilot->sRank = int16_t(value < RANKS ? value : RANKS - 1);
    }
    SetupRoomMouse();
    FlushEvents();
    // The record stays up until a press; without waiting it shows one picture and closes.
    if (DemoNoWait()) PostEvent(GAME_EVENT_KEY_DOWN, 0, 0, XT_RETURN, 0, 0);
    ShowServiceRecord();
}

// SR1_PRISM_DEMO_FRAMES_PER_DRAW 1..5: the flown scenes draw one step in that many, as the
// frame-skip keys would have left it.
void SetDemoFramesPerDraw() {
    const char* value = std::getenv("SR1_PRISM_DEMO_FRAMES_PER_DRAW");
    if (!value) return;
    const long frames = std::strtol(value, nullptr, 10);
    if (frames >= 1 && frames <= 5) sFramesPerDraw = int16_t(frames);
}

} // namespace

void AnimationDemo(int n) {
    SetDemoFramesPerDraw();
    switch (n) {
    case 0:
        OpenDemoSpace();
        PlayPlayerDeath();
        DemoKey();
        break;
    case 1:
        OpenDemoSpace();
        PlayLaunchScene();
        DemoKey();
        break;
    case 2:
        RunMissionBriefing(cSeriesNumber, cMissionNumber);
        break;
    case 3:
        PlayScrambleScene();
        break;
    case 4:
        PlayHangarDeparture();
        DemoKey();
        break;
    case 5:
        OpenSpaceScene(cSeriesNumber);
        PlayLandingApproach(1);
        FreeBackdrops();
        CloseSpaceScene();
        DemoKey();
        break;
    case 6:
        PlayHangarArrival(3);
        DemoKey();
        break;
    case 7:
        TitleMenu();
        break;
    case 8:
        ResetPilotRoster();
        RunBar();
        break;
    case 10:
        RunDebriefing(cSeriesNumber, cMissionNumber);
        break;
    case 11:
        Funeral(1);
        break;
    case 12:
        MedalCeremony(nCurrentMedal);
        break;
    case 13:
        RunBarracks();
        break;
    case 14:
        PlayHangarArrival(0);
        DemoKey();
        break;
    case 15:
        RunOffice();
        break;
    case 16:
        PlayVictoryEnding();
        break;
    case 17:
        PlayRetreatEnding();
        break;
    case 18:
    case 19:
    case 20:
    case 21:
        PlayInterludeWonAndLost(n - 18);
        break;
    case 22:
        Funeral(0);
        break;
    case 23:
        PlayDemoInterlude(4, 1);
        break;
    case 24:
        PlayInterludeWonAndLost(5);
        break;
    case 25:
        PlayDemoInterlude(6, 0);
        break;
    case 26:
        OpenDemoSpace();
        PlayEjectionScene();
        DemoKey();
        break;
    case 27:
        OpenDemoSpace();
        PlayStrandedScene();
        DemoKey();
        break;
    case 28:
        ServiceRecordDemo();
        break;
    default: // 9 and above 28 play nothing
        break;
    }
    Exit_squadron("Animation demo over.", EXIT_STATUS_OK);
}
