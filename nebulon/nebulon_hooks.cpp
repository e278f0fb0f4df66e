/*
 * Fills the table of calls through which the flight, the audio and the event pump reach the demo,
 * and registers it with each of them.
 */
#include "audio/audio_services.h"
#include "flight/demo_flight.h"
#include "nebulon/nbl_demo.h"
#include "nebulon/nbl_flight_events.h"
#include "nebulon/nebulon_services.h"
#include "platform/events.h"

DemoFlightHooks nebulon_flight_hooks() {
    DemoFlightHooks flight;
    flight.sim_step = nbl_demo_hook_sim_step;
    flight.print_speed = nbl_demo_print_speed;
    flight.component_fails = nbl_demo_component_fails;
    flight.cockpit_damage_effect = nbl_demo_cockpit_damage_effect;
    flight.send_comm_message = nbl_demo_send_comm_message;
    flight.comm_in_progress = nbl_demo_comm_in_progress;
    flight.reach_nav_point = nbl_demo_reach_nav_point;
    flight.check_autopilot = nbl_demo_check_autopilot;
    flight.run_autopilot_camera = nbl_demo_run_autopilot_camera;
    return flight;
}

void nebulon_register_hooks() {
    // The table is built afresh here, so a test that alters its own copy from nebulon_flight_hooks
    // does not change this one.
    demo_flight_register_hooks(nebulon_flight_hooks());
    audio_set_demo_effects(nbl_demo_play_sound_at_ship);
    events_set_demo_hook(nbl_demo_is_running);
}
