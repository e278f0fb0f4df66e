// The Nebulon demo's spine: its context while it runs, the first game's side of it (hooks the
// game registers), and the stand-ins of the scenes, films, flight and sound still to come.
#pragma once

#include "nebulon/nbl_cmf.h"
#include "nebulon/nbl_font.h"
#include "nebulon/nbl_mac.h"

#include <cstdint>

// What the demo needs of the first game, registered by the layer that owns its state: the
// state kept around the demo (the working viewport, the pointer's target, the idle callback,
// the full-screen view word) and the ship-class table it swaps. Unset entries do nothing.
struct NblGameHooks {
    void (*save_state)() = nullptr;
    void (*restore_state)() = nullptr;
    void (*swap_ship_classes)() = nullptr;
    void (*restore_ship_classes)() = nullptr;
    // Places the entry formation; the number of ships placed, or -1 with the error text set.
    int (*start_mission)() = nullptr;
    int (*arcade_state)() = nullptr; // nArcadeState: the flight ends when it leaves 0
};
void nbl_register_game_hooks(const NblGameHooks& hooks);

struct NblDemoContext {
    CmfArchive ship;  // CMFs/PCShipV00.CMF
    CmfArchive space; // CMFs/Spaceflight.CMF
    NblPalette palette;
    std::string fork_path; // the resource fork the palette came from
    NblFont font;
    NblBlob cockpit; // the cockpit picture, 320 x 240 indices
    int32_t end_request = 0;
    int cockpit_hidden = 0;
    bool ship_classes_swapped = false;
};
// 1 from the moment the demo's window, archives, palette, cockpit and font are ready until its
// teardown; the game's code asks it through nbl_demo_running.
int nbl_demo_is_running();
// The context while the demo runs; null otherwise.
NblDemoContext* nbl_demo_context();

// The flight's fixed step while the window has focus: passes, steps taken.
struct NblFlightPacing {
    uint32_t accumulator_ms = 0;
    uint32_t step_ms = 50;
};
// One pass's time: the steps it runs (elapsed capped at 250 ms; blocked passes discard time).
int nbl_flight_steps_due(NblFlightPacing* pacing, uint32_t elapsed_ms, int blocked);

// Later parts of the demo, stand-ins until they land (nebulon/*_stub.cpp): 0 go on, 2 quit,
// -1 failure with the error text set.
void nbl_reset_pilots();
int nbl_run_intro(int mode);
int nbl_run_end_scene(int mode);
int nbl_play_opening_films();
int nbl_run_carrier_visit(int mode);
int nbl_play_launch_films();
int nbl_audio_open(const char* fork_path);
void nbl_audio_close();
int nbl_music_open();
void nbl_flight_input_step();
int nbl_draw_space_frame(const NblDemoContext& context);
