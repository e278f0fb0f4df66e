// Stand-ins for code still to come; each goes when the code it stands for lands.
#include "campaign/pending_campaign.h"

#include "campaign/game_main.h"
#include "campaign/pilot_roster.h"
#include "engine/colors.h"
#include "engine/packet.h"
#include "engine/viewport.h"
#include "flight/objects.h"
#include "platform/autoscript.h"
#include "platform/console.h"
#include "platform/dib.h"
#include "platform/event_queue.h"
#include "platform/events.h"
#include "platform/startup.h"
#include "platform/win32.h"
#include "platform/xt_keys.h"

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

void PlayLaunchScene() {}
void SeedHighScores() {}

// ---- Flight loop ----

int16_t sFramesPerDraw = 1;

int32_t FlySpace(int32_t) {
    int ships = 0;
    for (int slot = 0; slot < 10; ++slot)
        if (aeObjectClass[slot] >= 11) ++ships;
    LogPrintf("flight: series %d mission %d: %d ships placed; the flight itself is not part of "
              "this build yet.\n",
              int(cSeriesNumber), int(cMissionNumber), ships);
    return 5;
}

// ---- Resource groups ----

int LoadResourceGroup(const ResourceGroupEntry* table, uint32_t flags, int default_file) {
    for (const ResourceGroupEntry* entry = table; entry && entry->slot; ++entry) {
        if (*entry->slot) continue;
        int file = entry->file == -1 ? default_file : entry->file;
        *entry->slot = static_cast<uint8_t*>(GetPacket(file, entry->entry, flags));
        if (!*entry->slot) return 0;
    }
    return 1;
}

void ResetFlightPalette() {
    const int16_t black[3] = {0, 0, 0};
    for (int n = 185; n <= 190; ++n)
        SetPaletteColor(n, black);
    const int16_t space[3] = {0, 0, 32};
    SetPaletteColor(acColorIndex[COLOR_SPACE_CLEAR], space);
}

// ---- Space view ----

void BuildSpriteViewTable() {}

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
void FlightJoystickHandler() {}
int16_t sJoystickDoublePressScale = 1;
