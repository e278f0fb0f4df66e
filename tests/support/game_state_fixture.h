// The game's globals as a fresh process has them, before and after every test, so that each test
// stands alone whether the program runs whole, shuffled or one test per process. A program resets
// the layers it links (tests/support/test_layer.h).
#pragma once

#include "tests/support/test_layer.h"

#if PRISM_TEST_LAYER >= PRISM_LAYER_PLATFORM
#include "platform/autoscript.h"
#include "platform/bindings.h"
#include "platform/clock_state.h"
#include "platform/console.h"
#include "platform/controls_menu.h"
#include "platform/dib.h"
#include "platform/dos.h"
#include "platform/dumps.h"
#include "platform/event_queue.h"
#include "platform/events.h"
#include "platform/joystick.h"
#include "platform/joystick_calibration.h"
#include "platform/presenter.h"
#include "platform/standin_log.h"
#include "platform/startup.h"
#include "platform/win32.h"
#endif
#if PRISM_TEST_LAYER >= PRISM_LAYER_ENGINE
#include "engine/colors.h"
#include "engine/file_table.h"
#include "engine/memory.h"
#include "engine/packet.h"
#include "engine/popup.h"
#include "engine/shape.h"
#include "engine/text.h"
#include "engine/view_window.h"
#include "engine/viewport.h"
#include "engine/palette.h"
#include "engine/pointer.h"
#endif
#if PRISM_TEST_LAYER >= PRISM_LAYER_SERVICES
#include "render/render_services.h"
#endif
#if PRISM_TEST_LAYER >= PRISM_LAYER_FLIGHT
#include "flight/ai_maneuver.h"
#include "flight/ai_orders.h"
#include "flight/ai_ship_state.h"
#include "flight/collisions.h"
#include "flight/flight_audio.h"
#include "flight/flight_pad.h"
#include "flight/coop.h"
#include "flight/flight_loop.h"
#include "flight/mission.h"
#include "flight/objects.h"
#include "flight/autopilot.h"
#include "flight/campaign_record.h"
#include "flight/cockpit.h"
#include "flight/comms.h"
#include "flight/nav_computer.h"
#include "flight/fields.h"
#include "flight/flight_keys.h"
#include "flight/nav_map.h"
#include "flight/explosion_bursts.h"
#include "flight/simulator.h"
#include "flight/target_display.h"
#include "flight/pilot_controls.h"
#include "flight/projection.h"
#include "flight/random.h"
#include "flight/ship_class.h"
#include "flight/ship_upkeep.h"
#include "flight/space3d_scene.h"
#include "flight/space_scene.h"
#include "flight/views.h"
#endif
#if PRISM_TEST_LAYER >= PRISM_LAYER_CAMPAIGN
#include "campaign/bar.h"
#include "campaign/barracks.h"
#include "campaign/campaign.h"
#include "campaign/game_main.h"
#include "campaign/pilot_roster.h"
#include "campaign/saved_games.h"
#include "campaign/cinematics.h"
#include "campaign/conversations.h"
#include "campaign/coop_sortie.h"
#include "campaign/endings.h"
#include "campaign/funeral.h"
#include "campaign/title.h"
#include "campaign/scene_effects.h"
#include "campaign/scene_player.h"
#include "campaign/scene_shots.h"
#include "campaign/story_actors.h"
#endif

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

// Every module's globals back to their start values, lowest layer first. What SDL keeps for the
// process (whether it is initialised, its hints) is not the game's and stays; the fixtures that
// open windows take them down again themselves.
inline void ResetGameState() {
#if PRISM_TEST_LAYER >= PRISM_LAYER_PLATFORM
    // Timers first: none may fire into state that is being reset.
    autoscript_reset_state();
    ResetEventsState();
    ResetClockState();
    win32_reset_state();
    ResetEventQueueState();
    ResetDibState();
    present_reset_state();
    dump_reset_state();
    ResetJoystickState();
    ResetJoystickCalibrationState();
    ResetControlsMenuState();
    ResetBindingsState();
    ResetConsoleState();
    ResetDosState();
    standin_log_reset_state();
    ResetStartupState();
#endif

#if PRISM_TEST_LAYER >= PRISM_LAYER_ENGINE
    ResetMemoryState();
    ResetFileTableState();
    ResetPacketState();
    ResetColorsState();
    ResetViewportState();
    ResetShapeState();
    ResetTextState();
    ResetPopupState();
    ResetPaletteState();
    ResetPointerState();
    ResetViewWindowState();
#endif

#if PRISM_TEST_LAYER >= PRISM_LAYER_SERVICES
    space3d_reset_state();
#endif

#if PRISM_TEST_LAYER >= PRISM_LAYER_FLIGHT
    ResetRandomState();
    ResetObjectsState();
    ResetShipClassState();
    ResetAiManeuverState();
    ResetAiOrdersState();
    ResetAiShipState();
    ResetCollisionsState();
    ResetMissionState();
    ResetAutopilotState();
    ResetCockpitState();
    ResetGaugesState();
    ResetCommsState();
    ResetNavComputerState();
    ResetTargetDisplayState();
    ResetFieldsState();
    ResetFlightKeysState();
    ResetNavMapState();
    ResetSimulatorState();
    ResetExplosionBurstsState();
    ResetPilotControlsState();
    ResetProjectionState();
    ResetShipUpkeepState();
    ResetSpaceSceneState();
    ResetSpace3dSceneState();
    ResetViewsState();
    ResetFlightLoopState();
    ResetFlightAudioState();
    ResetFlightPadState();
    ResetCoopState();
    ResetCampaignRecordState();
#endif

#if PRISM_TEST_LAYER >= PRISM_LAYER_CAMPAIGN
    ResetGameMainState();
    ResetInitializeState();
    ResetPilotRosterState();
    ResetCampaignState();
    ResetBarState();
    ResetScenePlayerState();
    ResetSceneShotsState();
    ResetCinemaBufferState();
    ResetCinematicsState();
    ResetFuneralState();
    ResetConversationsState();
    ResetStoryActorsState();
    ResetSceneEffectsState();
    ResetEndingsState();
    ResetTitleState();
    ResetSavedGamesState();
    ResetBarracksState();
    ResetCoopSortieState();
#endif
}

// The base of every fixture over the game's globals. A fixture that has its own SetUp calls
// this one's first, and its TearDown calls this one's last.
class GameStateTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetGameState();
        cwd_ = CurrentFolder();
    }
    void TearDown() override {
        // A test that leaves another working folder behind moves every later relative path.
        EXPECT_EQ(CurrentFolder(), cwd_) << "the test left the working folder changed";
        ResetGameState();
    }

  private:
    static std::string CurrentFolder() {
        char path[4096];
        return getcwd(path, sizeof path) ? std::string(path) : std::string();
    }
    std::string cwd_;
};
