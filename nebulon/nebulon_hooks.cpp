#include "engine/demo_hooks.h"
#include "nebulon/nbl_demo.h"
#include "nebulon/nebulon_services.h"
#include "platform/events.h"

void nebulon_register_hooks() {
    DemoHooks hooks;
    hooks.running = nbl_demo_is_running;
    hooks.sim_step = nbl_demo_sim_step;
    hooks.print_speed = nbl_demo_print_speed;
    hooks.component_fails = nbl_demo_component_fails;
    hooks.cockpit_damage_effect = nbl_demo_cockpit_damage_effect;
    hooks.send_comm_message = nbl_demo_send_comm_message;
    hooks.comm_in_progress = nbl_demo_comm_in_progress;
    hooks.reach_nav_point = nbl_demo_reach_nav_point;
    hooks.check_autopilot = nbl_demo_check_autopilot;
    hooks.run_autopilot_camera = nbl_demo_run_autopilot_camera;
    hooks.play_sound_at_ship = nbl_demo_play_sound_at_ship;
    demo_register_hooks(hooks);
    events_set_demo_hook(nbl_demo_is_running);
}
