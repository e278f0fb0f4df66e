// Stand-ins for code still to come; each goes when the code it stands for lands.
#include "campaign/pending_campaign.h"

#include "campaign/game_main.h"
#include "campaign/pilot_roster.h"
#include "engine/colors.h"
#include "engine/packet.h"
#include "engine/viewport.h"
#include "flight/objects.h"
#include "flight/views.h"
#include "platform/autoscript.h"
#include "platform/console.h"
#include "platform/dib.h"
#include "platform/event_queue.h"
#include "platform/events.h"
#include "platform/startup.h"
#include "platform/win32.h"
#include "platform/xt_keys.h"

#include <algorithm>
#include <iterator>

// ---- Opening logo and title menu ----

void PlayOpeningLogo() {}

int TitleMenu() {
    LogPrintf("Title menu reached: the title menu and the campaign are not part of this build "
              "yet. Press Escape to quit.\n");
    FillViewport(&dibViewport, 0);
    PrintText("%X%YSkyreach Prism", 8, 8);
    PrintText("%X%YThe title menu is still to come.", 8, 24);
    PrintText("%X%YPress Escape to quit.", 8, 40);
    DIBmarkDirty();
    DIBslamReal();
    // Nobody can press a key at a headless display without scripted input.
    if (sdl_video_is_headless() && !autoscript_is_running()) {
        LogPrintf("Title menu: no input can come; quitting.\n");
        QuitProgram();
    }
    for (;;) {
        if (!PumpEvents()) QuitProgram();
        EventRecord record;
        for (int type = DequeueEvent(&record); type != 0; type = DequeueEvent(&record))
            if (type == GAME_EVENT_KEY_DOWN && (record.data & 0xFF) == XT_ESCAPE)
                cEscapePressed = 1;
        if (cEscapePressed) {
            LogPrintf("Title menu: Escape; quitting.\n");
            QuitProgram();
        }
        DIBslamReal();
    }
}

// ---- Campaign loop ----

void NewCampaign(int set) {
    bCampaignActive = 1;
    ResetPilotRoster();
    nCampaignSet = int16_t(set);
}

int16_t CampaignStep() {
    return 0;
}

// ---- Animation demo ----

void AnimationDemo(int n) {
    LogPrintf("Animation demo %d is not part of this build yet.\n", n);
    Exit_squadron("Animation demo over.", EXIT_STATUS_OK);
}

// ---- Launch cinematic, score board ----

void PlayLaunchScene() {
    ResetView(VIEW_FRONT, 0);
}
void SeedHighScores() {}

// ---- Resident art ----

uint8_t* pHudArt = nullptr;
uint8_t* pHandArt = nullptr;
uint8_t* pDamageAnimArt = nullptr;
uint8_t* pTargetArt = nullptr;
uint8_t* apCommFace[COMM_FACES] = {};
uint8_t* pCommBackground = nullptr;
uint8_t* pCommBackgroundOther = nullptr;
uint8_t* pCommStaticFrames = nullptr;
uint8_t* apFramePicture[2] = {};
TextWindow spaceTextWindow = defaultTextWindow;
uint8_t* pBackdropSets = nullptr;

// ---- Joystick ----

void LoadJoystickCalibration(int, int, int, int) {}
void JoystickButtonCallback() {}
int16_t sJoystickDoublePressScale = 1;

// Every global of this module back to its start value, so that one test cannot leave state
// for the next.
void ResetPendingCampaignState() {
    pHudArt = nullptr;
    pHandArt = nullptr;
    pDamageAnimArt = nullptr;
    pTargetArt = nullptr;
    std::fill(std::begin(apCommFace), std::end(apCommFace), nullptr);
    pCommBackground = nullptr;
    pCommBackgroundOther = nullptr;
    pCommStaticFrames = nullptr;
    std::fill(std::begin(apFramePicture), std::end(apFramePicture), nullptr);
    spaceTextWindow = defaultTextWindow;
    pBackdropSets = nullptr;
    sJoystickDoublePressScale = 1;
}
