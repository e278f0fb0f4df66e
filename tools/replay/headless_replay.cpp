#include "tools/replay/headless_replay.h"

#include "campaign/cinematics.h"
#include "campaign/game_main.h"
#include "campaign/pilot_roster.h"
#include "coop/coop_services.h"
#include "coop/flight_recording.h"
#include "coop/recorder.h"
#include "engine/memory.h"
#include "engine/viewport.h"
#include "flight/campaign_record.h"
#include "flight/cockpit.h"
#include "flight/coop.h"
#include "flight/flight_keys.h"
#include "flight/flight_loop.h"
#include "flight/mission.h"
#include "flight/objects.h"
#include "flight/simulator.h"
#include "flight/space_scene.h"
#include "flight/views.h"
#include "platform/clock_state.h"
#include "platform/dib.h"
#include "platform/event_queue.h"
#include "platform/startup.h"
#include "programs/game_hooks.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The first flight's header and its step count; false with the reason in `error`.
bool ReadHeader(const std::string& path, RecordingHeader* header, uint32_t* steps,
                std::string* error) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        *error = path + ": cannot be read";
        return false;
    }
    uint8_t bytes[RECORDING_HEADER_SIZE_BYTES];
    const bool read = std::fread(bytes, 1, sizeof bytes, file) == sizeof bytes;
    const bool decoded = read && DecodeRecordingHeader(bytes, header);
    // A co-op flight's block follows its header, and its pilots' commands each step record.
    const bool coop = decoded && header->version == RECORDING_VERSION_COOP;
    uint8_t block[COOP_FLIGHT_BLOCK_BYTES];
    CoopFlightBlock flight_block{};
    const bool coop_block = coop && std::fread(block, 1, sizeof block, file) == sizeof block &&
                            DecodeCoopFlightBlock(block, &flight_block);
    // The first flight's steps: records up to the next header or the end.
    uint32_t count = 0;
    const size_t record_bytes = STEP_RECORD_SIZE_BYTES + (coop ? STEP_COMMANDS_SIZE_BYTES : 0);
    uint8_t step[STEP_RECORD_SIZE_BYTES + STEP_COMMANDS_SIZE_BYTES];
    while (decoded && (!coop || coop_block) &&
           std::fread(step, 1, record_bytes, file) == record_bytes &&
           std::memcmp(step, "STEP", 4) == 0)
        ++count;
    std::fclose(file);
    *steps = count;
    if (!read)
        *error = path + ": no flight recording (shorter than a flight header)";
    else if (!decoded)
        *error = path + ": no flight recording (no SRRP mark)";
    else if (header->version != RECORDING_VERSION && !coop)
        *error = path + ": a flight header of version " + std::to_string(header->version) +
                 ", not " + std::to_string(RECORDING_VERSION) + " or " +
                 std::to_string(RECORDING_VERSION_COOP);
    else if (coop && !coop_block)
        *error = path + ": a co-op flight without its co-op block";
    else if (!RecordingHeaderUsable(*header))
        *error = path + ": the flight starts after " + std::to_string(header->steps_before) +
                 " sim steps, outside 0.." + std::to_string(RECORDING_MAX_STEPS_BEFORE);
    else
        return true;
    return false;
}

} // namespace

bool headless_replay_enter(const std::string& folder, SDL_Window* window, std::string* error) {
    static bool hooks = false;
    if (!hooks) {
        RegisterGameHooks();
        hooks = true;
    }
    if (chdir(folder.c_str()) != 0) {
        *error = folder + ": cannot enter the folder";
        return false;
    }
    clock_reset_for_test(1, 1000);
    if (!EnterGameDataFolder()) {
        *error = folder + ": no " + GAME_DATA_FOLDER + " folder";
        return false;
    }
    std::string problem;
    const int install = ReadInstallData(INSTALL_DATA_NAME, &problem);
    LeaveGameDataFolder();
    if (install != INSTALL_DATA_OK) {
        *error = folder + ": " + problem;
        return false;
    }
    // As the game's main sets them: the roster names the radio's speakers; with the expanded
    // memory the ships' art stays resident, and a capital ship's view change that must load its
    // picture frees the space view, which ends the message on screen, a step the flight sees.
    bExpandedMemory = 1;
    ResetPilotRoster();
    // The developer's switches a direct flight is started with.
    const char* words[] = {DEVELOPER_WORD};
    ScanGameSwitches(1, words);
    SetDefaultFramePeriod();
    display_mode = DISPLAY_MODE_VGA;
    DIBinstall(window);
    initialize();
    display_mode = DISPLAY_MODE_VGA;
    return true;
}

HeadlessReplay headless_replay_flight(const std::string& recording) {
    HeadlessReplay out;
    RecordingHeader header{};
    if (!ReadHeader(recording, &header, &out.recorded, &out.error)) return out;
    out.series = header.series;
    out.mission = header.mission;
    setenv("SR1_PRISM_FLIGHT_REPLAY", recording.c_str(), 1);
    unsetenv("SR1_PRISM_FLIGHT_RECORD");
    replay_reset_state();
    // No co-op seats of a replay before: a co-op recording sets its own at its mission start.
    ResetCoopState();

    // The switches of the direct flight that made the recording: the series switch also
    // marks a campaign as under way, which the flight reads.
    const std::string series_word = "s" + std::to_string(header.series);
    const std::string mission_word = "m" + std::to_string(header.mission);
    const char* words[] = {DEVELOPER_WORD, "l", series_word.c_str(), mission_word.c_str()};
    ScanGameSwitches(4, words);
    cSeriesNumber = int8_t(header.series);
    cMissionNumber = uint8_t(header.mission);
    if (StartMission(header.series, header.mission) != 0) {
        out.error = recording + ": its mission does not start";
        unsetenv("SR1_PRISM_FLIGHT_REPLAY");
        return out;
    }
    out.started = true;
    if (nCockpitShown) PlayLaunchScene();

    // The flight's set-up, as the flight loop makes it before its first frame. The flight's
    // music choice is part of its steps: its questions leave the AI's shared measures behind.
    nCockpitArtOff = (!nCockpitShown && !bSimulatorMode) ? 1 : 0;
    sFrameSkipCountdown = 1;
    StartFlightMusic();
    int16_t start_nav = nStartNavPoint;
    if (start_nav == -1) {
        const int player_ship = asMissionHeader[HEADER_PLAYER_SHIP];
        if (player_ship >= 0 && player_ship < MISSION_SHIPS)
            start_nav = aMissionShip[player_ship].nav;
    }
    replay_begin_flight();
    EnterMissionNavPoint(start_nav);
    CopyShipOrientation(0, 62);
    nArcadeState = ARCADE_FLYING;
    SetFlightFramePeriod();
    FlushEvents();
    ClearLastKey();

    const double cpu_start = ThreadCpuSeconds();
    while (nArcadeState == ARCADE_FLYING && out.steps < out.recorded) {
        // A drawn frame waits out the frame's period on the test clock, which the game reads.
        if (RunFlightStep(AdvanceDrawnFrameState)) {
            cDIBDirty = 0;
            DIBslamReal();
        }
        ++out.steps;
    }
    out.cpu_seconds = ThreadCpuSeconds() - cpu_start;
    out.arcade_state = nArcadeState;
    replay_match_counts(&out.matched, &out.differed);
    replay_end_flight();
    StopFlightMusic();
    SetDefaultFramePeriod();
    nCockpitArtOff = 0;
    unsetenv("SR1_PRISM_FLIGHT_REPLAY");
    return out;
}
