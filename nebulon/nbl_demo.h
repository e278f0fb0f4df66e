// The Nebulon demo's spine: its context while it runs, its flight loop over the first game's
// flight (which it calls directly), its films, and the scenes it strings together.
#pragma once

#include "nebulon/nbl_cmf.h"
#include "nebulon/nbl_font.h"
#include "nebulon/nbl_mac.h"

#include <cstdint>

struct DemoEvent;

// The flight input requests shared with the flight step; nbl_reset_flight_input clears them.
struct NblFlightInput {
    uint8_t gun = 0;
    uint8_t missile = 0;
    int32_t double_click = 0;
    uint32_t last_press_ms = 0;
    uint8_t press_seen = 0;
    uint8_t joystick_steering = 0;
};

struct NblDemoContext {
    CmfArchive ship;  // CMFs/PCShipV00.CMF
    CmfArchive space; // CMFs/Spaceflight.CMF
    NblPalette palette;
    std::string fork_path; // the resource fork the palette came from
    std::string data_path; // the mission archive (its missions, scene scripts and campaign)
    NblFont font;
    NblBlob cockpit; // the cockpit picture, 320 x 240 indices
    NblRenderer* renderer = nullptr;        // the window's
    NblTexture* cockpit_picture = nullptr;  // the cockpit picture as a texture
    NblTexture* sprite_layer = nullptr;     // 320 x 240 streaming ARGB, blended
    int32_t end_request = 0;
    int cockpit_hidden = 0;
    int ships_placed = 0;
    NblFlightInput input;
};
// 1 from the moment the demo's window, archives, palette, cockpit and font are ready until its
// teardown; the game's code asks it through nbl_demo_running.
int nbl_demo_is_running();
// The context while the demo runs; null otherwise.
NblDemoContext* nbl_demo_context();
// Publishes a context of the test's own (null withdraws it), for the flight loop run in process.
void nbl_demo_set_context_for_test(NblDemoContext* context);
// Clears the game's flight input (keys, stick, pointer steering) and the demo's requests and
// button states (the remembered press times stay), and the joystick's flight state.
void nbl_reset_flight_input();

// The flight loop's own state.
struct NblFlight {
    int paused = 0;
    int input_active = 0; // the window has focus (and the pointer is grabbed)
    int quit = 0;
    uint32_t accumulator_ms = 0;
    uint32_t last_pass_ms = 0;
    uint32_t step_ms = 50;
    int grabbed = 0;
    long steps = 0;
};
// Blocked: paused, or input not active; flight keys and pointer events are ignored then.
int nbl_flight_blocked(const NblFlight& flight);
// The flight's set-up at `now_ms`, with the window's focus.
void nbl_flight_begin(NblFlight* flight, uint32_t now_ms, int has_focus);
// One event of the flight loop: 0 go on, 2 end the demo, -1 failure with the error text set.
int nbl_flight_event(NblFlight* flight, const DemoEvent& event, uint32_t now_ms, int has_focus);
// One pass's steps at `now_ms` (elapsed capped at 250 ms; blocked passes discard the time):
// the number of steps run.
int nbl_flight_run_steps(NblFlight* flight, uint32_t now_ms);
// When the next pass is due after one that began at `now_ms`: the next step's time in a free
// flight, at most a bounded wait's end; while blocked only that.
uint32_t nbl_flight_next_pass_ms(const NblFlight& flight, uint32_t now_ms);
// The flight loop: passes of the window's events, the steps due and the frame (drawn only when
// it can have changed), each followed by a wait for an event up to the next pass. 0 when the
// flight ended, 2 to end the demo, -1 failure with the error text set.
int nbl_flight_loop(NblDemoContext* context);
// One frame of the flight (the space view, and the pause panel when blocked), drawn apart from
// the flight's recorded random numbers: 0, or -1 with the error text set.
int nbl_flight_draw(const NblDemoContext& context, int blocked, int paused);
// What follows a flight, by how it ended (ejected, killed, the carrier lost, or landed): the
// scenes, the stranded ending and the first game's bookkeeping. 0 go on, 2 quit, -1 failure.
int nbl_after_flight();
// Whether the flight is over: the game's arcade state 1..4 or the player killed.
int nbl_flight_over();

// The state kept around the demo and put back at its teardown.
void nbl_save_game_state();
void nbl_restore_game_state();

// The pilots the demo flies with: the game's roster, the player renamed.
void nbl_reset_pilots();
// The demo's ship classes in force, and the game's back.
void nbl_swap_ship_classes();
void nbl_restore_ship_classes();

// The films (nebulon/nbl_films.cpp, nebulon/nbl_lmov.h): the start-up sequence (mode 1 when
// it runs again after the title) and the cutscenes around a flight. 0 go on (1 where the player
// skipped), 2 quit, -1 failure with the error text set.
int nbl_run_intro(int mode);
int nbl_play_opening_films();
int nbl_play_launch_films();
int nbl_play_landing_film(int condition_percent);

// The carrier visit of a kind (nebulon/nbl_carrier.h) over the demo's window and mission
// archive: 0 go on, 1 back ended a funeral scene, 2 quit, -1 failure with the error text set.
// SR1_PRISM_NBL_NO_VISITS=1 leaves every visit out (a line says so), for unattended runs that
// check other parts of the demo.
int nbl_run_carrier_visit(int mode);
// The scenes flown in space (nebulon/nbl_end_scenes.h): 0 title, 1 funeral, 2 ejection; 0 go on,
// 1 skipped or the title timed out, 2 quit, -1 failure with the error text set.
int nbl_run_end_scene(int mode);
// The scenes that frame the demo (nebulon/nbl_intro.h): 0 go on, 2 quit, -1 failure with the
// error text set. The ending (flag 1: the carrier lost, its film first; 0: the end screen after
// the player's funeral) ends with 0 on any key.
int nbl_run_stranded_ending(int flag);
int nbl_play_splash();                 // 1 when skipped
int nbl_play_intro_dialogue(int part); // part 0 or 1; 1 when skipped
// The in-flight computer's modal loop (nebulon/nbl_computer.h), over the context's renderer.
int nbl_computer_run();
// A screen that could only wait for input that cannot come (an unattended run whose script is
// over): one line naming it ("NBL %s: no input can come; quitting."), and 2, the quit.
int nbl_quit_for_no_input(const char* screen);
int nbl_music_open();
void nbl_music_stop();
void nbl_choose_flight_song();
int nbl_cockpit_load(NblDemoContext* context);
void nbl_cockpit_reset();
void nbl_cockpit_update();
void nbl_cockpit_clear_wait_hint();
// 1 while the pilot was told to wait at the current nav point (the wait hint is up).
int nbl_cockpit_waiting();
void nbl_post_message(const char* text, int colour, int blink, int key); // key -1: no speech
void nbl_play_player_comm_line(int code);
void nbl_reset_missile_lock();
void nbl_flight_input_step(const uint8_t* keys, int key_count, uint32_t buttons);
void nbl_set_view(int view);
int nbl_current_view();
void nbl_centre_pointer();
void nbl_project_objects();
void nbl_place_space_dust();
int nbl_load_object_sprites(int object_type);
void nbl_free_object_sprites();
int nbl_draw_space_frame(const NblDemoContext& context);
int nbl_draw_pause_overlay(const NblDemoContext& context, int escape_hint, int paused);
// The demo's sides of the game's hand-overs (flight/demo_flight.h, audio/audio_services.h):
// the cockpit's (nbl_cockpit.cpp), the autopilot's check, which is the computer's
// (nbl_computer.cpp), and the rest of the demo's own.
void nbl_demo_sim_step();
void nbl_demo_print_speed(int field, const char* text);
int nbl_demo_component_fails(int component);
void nbl_demo_cockpit_damage_effect(int spot);
void nbl_demo_send_comm_message(int slot, int code);
int nbl_demo_comm_in_progress();
void nbl_demo_reach_nav_point(int index, int no_wait);
int nbl_demo_check_autopilot(int show_reason);
int nbl_demo_run_autopilot_camera(int view, int object, int frames);

// The demo's sound output (nebulon/nbl_sound.cpp; its other calls are in nebulon/nbl_sound.h).
// Loads the sound table from "CMFs/Sounds.CMF" and the fork, then opens the device: -1 with the
// error text set when the sounds do not load; a device that will not open leaves the demo silent.
int nbl_audio_open(const char* fork_path);
void nbl_audio_close();
void nbl_audio_pause(int paused);
void nbl_stop_effects();
// -1 outside 1..500, for an empty slot or without a device; 1 when it plays (or already did);
// 0 when the four voices are busy.
int nbl_play_sound(int sound, int volume);
void nbl_end_afterburner_sound(); // the afterburner's loop gives way to its end, sound 500
// The game's PlaySoundEffect while the demo runs: the sound at an object slot's distance from
// the camera (-1 unplaced), 1 without playing when it is too far to hear, 0 for no slot.
int nbl_demo_play_sound_at_ship(int effect, int slot);
