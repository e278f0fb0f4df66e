/*
 * Hands the layers below the flight the functions and data through which they reach it: memory,
 * recorder, joystick, bindings, cutscenes, sound placement and cockpit plates. Small adapters read
 * the flight's globals when called, so a layer sees the state of that moment and not of
 * registration. Where a hook has no slot argument, the adapters fix it to slot 0, the player's
 * ship. flight_register_hooks installs the whole set.
 */
#include "flight/flight_hooks.h"

#include "audio/audio_services.h"
#include "coop/coop_services.h"
#include "engine/memory.h"
#include "flight/ai_maneuver.h"
#include "flight/campaign_record.h"
#include "flight/cockpit.h"
#include "flight/comms.h"
#include "flight/coop.h"
#include "flight/flight_audio.h"
#include "flight/flight_loop.h"
#include "flight/flight_pad.h"
#include "flight/flight_state.h"
#include "flight/mission.h"
#include "flight/objects.h"
#include "flight/pilot_controls.h"
#include "flight/player_ship.h"
#include "flight/random.h"
#include "flight/ship_class.h"
#include "flight/ship_upkeep.h"
#include "flight/simulator.h"
#include "flight/space3d_scene.h"
#include "flight/space_scene.h"
#include "flight/views.h"
#include "platform/bindings.h"
#include "platform/byte_order.h"
#include "platform/joystick.h"
#include "render/render_services.h"

#include <cstdio>

namespace {

// No cached view picture may outlive its block.
void ForgetShipArt(const void* block) {
    // Only addresses are compared, and the block itself is not read. The scan goes on after a
    // match, since more than one view may hold the same block.
    for (auto& row : aapShipArtCache)
        for (uint8_t*& view : row)
            if (view == block) view = nullptr;
}

void SeedFresh(int clear_draw_counts) {
    // The usual seed, or the one a test fixed for a single outcome.
    uint32_t seed = MakeSimRandomSeed();
    // The seed goes in by address so that it can be replaced, which has to happen before the
    // generator is started with it.
    FixedFlightSeed(&seed);
    StartSimRandom(seed);
    // With no output arrays and room for none, this call serves to empty the counts, so draws made
    // before the new seed are not charged to the new run.
    if (clear_draw_counts) DrainRandomCallerCounts(nullptr, nullptr, 0);
}

// The loadouts in their packed form (count, then type, mount point and ready per mount), as the
// recorder's sums hash them.
void PackWeapons(uint8_t* out) {
    for (const WeaponLoadout& loadout : aShipWeapons) {
        *out++ = uint8_t(loadout.count);
        // Mounts beyond the loadout's count are written too, which keeps each loadout the same
        // size and at a fixed offset.
        for (const WeaponMount& mount : loadout.mounts) {
            // Seven bytes per mount: four for the type, two for the mount point and one for ready.
            // They are written field by field, so struct padding and byte order cannot alter the
            // sums.
            write_le32(out, uint32_t(mount.type));
            write_le16(out + 4, uint16_t(mount.mount_point));
            out[6] = mount.ready;
            out += 7;
        }
    }
}

// Entry i of names and of counts belongs to the same caller. The limit is cut to the local table's
// size before the drain, and a name longer than its 96 bytes is cut short.
int DrainRandomCallers(char (*names)[96], uint32_t* counts, int max) {
    RandomCaller callers[RANDOM_CALLER_TABLE_SIZE];
    if (max > RANDOM_CALLER_TABLE_SIZE) max = RANDOM_CALLER_TABLE_SIZE;
    const int n = DrainRandomCallerCounts(callers, counts, max);
    for (int i = 0; i < n; ++i)
        std::snprintf(names[i], sizeof names[i], "%s:%u", callers[i].file ? callers[i].file : "?",
                      callers[i].line);
    return n;
}

void RegisterRecorder() {
    // Ties the loadout table to the packed size: changing either number so that the product is no
    // longer 710 stops the build.
    static_assert(sizeof(aShipWeapons) / sizeof(aShipWeapons[0]) * LOADOUT_FILE_SIZE_BYTES == 710);
    // Value-initialised, so a member not assigned below is null or zero.
    ReplayFlight flight{};
    flight.state = kFlightState;
    flight.state_count = kFlightStateArrays;
    flight.pack_weapons = PackWeapons;
    flight.apply_input = ApplyStepInput;
    flight.seed_fresh = SeedFresh;
    flight.start_random = StartSimRandom;
    flight.random_state = GetSimRandomState;
    flight.drain_random_callers = DrainRandomCallers;
    flight.simulate_step = [] { SimulateSpaceStep("replay_begin_flight"); };
    flight.throttle = ThrottlePlayer;
    flight.change_speed = ChangeShipSpeed;
    flight.afterburn = AfterburnPlayer;
    flight.fire_guns = FirePlayerGuns;
    flight.coop_net_role = coop_net_role;
    flight.coop_start = coop_start;
    flight.coop_input_pass = coop_input_pass;
    flight.coop_start_offline = coop_start_offline;
    flight.coop_flight_block = coop_flight_block;
    flight.coop_replay_seats = [](const CoopFlightBlock& block) {
        coop_set_replay_seats(block.pilots, block.pilot, block.ai_wings);
    };
    flight.coop_local_pilot = coop_flown_pilot;
    flight.coop_command_from_step = coop_command_from_step;
    replay_set_flight(flight);
}

void RegisterJoystick() {
    JoystickFlightHooks hooks{};
    hooks.flight_handler = FlightJoystickHandler;
    hooks.arcade_state = [] { return int(nArcadeState); };
    // The array itself is handed over, so the joystick layer works on the live stick inputs.
    hooks.pilot_input = asPilotInput;
    hooks.afterburn = AfterburnPlayer;
    hooks.throttle = ThrottlePlayer;
    hooks.change_player_speed = [](int32_t delta) { ChangeShipSpeed(0, delta); };
    hooks.player_speed = [] { return anShipSpeed[0]; };
    hooks.player_max_speed = [] { return int32_t(asShipMaxSpeed[0]); };
    // All three must hold: fuel left, time on the burner and the afterburner as the current
    // manoeuvre.
    hooks.afterburner_burning = [] {
        return int(anShipFuel[0] > 0 && asShipAfterburnerTimer[0] > 0 &&
                   aeSpecialManeuver[0] == SPECIAL_AFTERBURNER);
    };
    hooks.flight_button = FlightPadButton;
    joy_set_flight_hooks(hooks);
}
// The bound axes steer the player's stick inputs and set the player's speed.
void SetBoundStick(int axis, int value) {
    // Other axis numbers are dropped, so a binding cannot write outside the stick's entries.
    if (axis >= PILOT_PITCH && axis <= PILOT_ROLL) asPilotInput[axis] = int16_t(value);
}
int32_t PlayerMaxSpeed() {
    return asShipMaxSpeed[0];
}
// Reads the speed the player's ship is set to and changes nothing.
int32_t PlayerSetSpeed() {
    return anShipSpeed[0];
}
void ChangePlayerSpeed(int32_t delta) {
    ChangeShipSpeed(0, delta);
}
// This table and the two below are passed by address; their static storage keeps those pointers
// valid for the whole run.
const BindingsFlightHooks kBindingsFlight = {SetBoundStick, PlayerMaxSpeed, PlayerSetSpeed,
                                             ChangePlayerSpeed};

// A movie played in game time keeps the flight stepping behind it.
const CutsceneGameFrame kCutsceneGameFrame = {RunSpaceFrame, ClearSpaceBuffer, CopySpaceToScreen,
                                              UpdateCockpit};

// The HD cockpit plates read the cockpit's state and redraw the hand for the cockpit dumps.
const CockpitPlateFlight kCockpitPlateFlight = {
    [] { return int(cCockpitType); },
    [] { return int(eViewMode); },
    [] { return int(bSimulatorMode != 0); },
    [] { return int(cStickFrame); },
    [](int frame) { cStickFrame = int8_t(frame); },
    [] { return int(pHandArt != nullptr); },
    DrawCockpitHand,
};

} // namespace

void flight_register_hooks() {
    RegisterJoystick();
    mem_set_free_hook(ForgetShipArt);
    RegisterRecorder();
    audio_set_sound_placement(FlightSoundPlacement);
    bindings_set_flight_hooks(&kBindingsFlight);
    cutscene_set_game_frame(&kCutsceneGameFrame);
    cutscene_set_player_ship_class(PlayerMovieShipClass);
    space3d_set_flight(FlightSpace3dHooks());
    cockpit_plate_set_flight(&kCockpitPlateFlight);
}
