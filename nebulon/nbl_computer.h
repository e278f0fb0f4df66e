// The demo's in-flight computer: a modal screen over the demo window with five pages on tabs
// (the nav map, VID-COM radio orders, the guns, the weapons and the ejection handle). While it
// is open the flight does not step and the demo's sound is paused. Its input rules are a small
// state machine (nbl_computer_event) run from the program's clock, so that they can be driven
// without a window; nbl_computer_run is the modal loop over the window.
#pragma once

#include "nebulon/nbl_cmf.h"
#include "nebulon/nbl_mac.h"
#include "nebulon/nbl_navmap.h"
#include "nebulon/nbl_renderer.h"

#include <cstdint>

struct DemoEvent;

enum : int {
    NBL_PAGE_NAV = 0,
    NBL_PAGE_VIDCOM = 1,
    NBL_PAGE_GUNS = 2,
    NBL_PAGE_WEAPONS = 3,
    NBL_PAGE_EJECT = 4,
    NBL_COMPUTER_PAGES = 5,
};
// nbl_computer_event's answer while the computer stays open (0 closed, 2 quit).
constexpr int NBL_COMPUTER_OPEN = 1;
constexpr int NBL_COMM_ROWS = 10;
constexpr int NBL_COMM_NAME_BYTES = 32;
constexpr int NBL_HARD_POINTS = 40;
constexpr int NBL_EJECT_FRAMES = 15;
constexpr int NBL_EJECT_SOUND = 25;           // the ejector jams
constexpr uint32_t NBL_COMPUTER_TICK_MS = 50; // one animation tick
constexpr uint32_t NBL_COMPUTER_PASS_CAP_MS = 250;
constexpr uint32_t NBL_COMPUTER_PASS_MS = 16;

// The text of a radio order (0..12; "" for 5, 6 and others) and of a mission order (0..10).
const char* nbl_radio_order_text(int order);
const char* nbl_mission_order_text(int32_t order);

// Where a hard point's weapon picture sits on the silhouette: x, y and scale (256 full size).
struct NblHardPoint {
    int16_t x, y, scale;
};
extern const NblHardPoint kNblHardPoints[NBL_HARD_POINTS];

// The VID-COM rows for a recipient (-1: the recipients to choose from): their count, with each
// row's value (a slot, or an order) and name.
int nbl_list_comm_rows(int recipient, int32_t values[NBL_COMM_ROWS],
                       char names[NBL_COMM_ROWS][NBL_COMM_NAME_BYTES]);
// Moves the current nav point along the nav order by `step` (nav < 0), or to nav point `nav`.
void nbl_select_nav(int step, int nav);
// The ejection: the pilot ejects (the flight ends with the ejection) unless the ejector is
// wrecked (damage 4 or more: nothing) or, damaged, jams (its sound plays). 1 when it ejected.
int nbl_eject_pilot();

// One opening of the computer.
struct NblComputer {
    int page = 0;
    int recipient = -1; // -1 while choosing whom to call
    int row = 0;        // -1 when the list is empty
    int32_t values[NBL_COMM_ROWS] = {};
    char names[NBL_COMM_ROWS][NBL_COMM_NAME_BYTES] = {};
    int count = 0;
    int tick = 0;
    int eject_frame = 0;
    uint32_t clock_ms = 0; // toward the next tick
    uint32_t last_ms = 0;
    int focus = 0;
    int key = 0; // the pressed key its release acts on; 0 none
    int pressed = 0;
    int press_x = 0, press_y = 0, press_page = 0, press_recipient = -1;
    uint32_t mount_warned = 0;           // mounts whose picture was skipped, told once
    const NblFont* label_font = nullptr; // the font the nav labels were measured with
    NavMapLayout nav;
};

// The page the computer opens on: the one it was left on.
int nbl_computer_last_page();
void nbl_computer_set_last_page(int page);
// An opening at `now_ms` with the window's focus: the last page, the nav map laid out with
// the player (`font` measures the labels), the VID-COM rows.
void nbl_computer_begin(NblComputer* c, uint32_t now_ms, int focus, const NblFont* font);
// The animation clock of one pass.
void nbl_computer_clock(NblComputer* c, uint32_t now_ms);
// The VID-COM rows of the recipient state, rebuilt, and the selected row kept in the list.
void nbl_computer_refresh(NblComputer* c);
// One event: NBL_COMPUTER_OPEN, 0 when the pilot closed the computer, 2 to quit.
int nbl_computer_event(NblComputer* c, const DemoEvent& event);
// Leaves the computer: the page is remembered.
void nbl_computer_end(NblComputer* c);

// One frame of a "CKPT" chunk as a texture with its rectangle; an empty frame gives no texture.
struct NblPiece {
    NblTexture* texture = nullptr;
    NblRect rect;
};
int nbl_computer_piece(NblRenderer* renderer, const CmfArchive* archive, const NblPalette& palette,
                       uint32_t chunk, uint32_t frame, NblPiece* out);

// The computer's art, fonts and colours.
struct NblComputerArt {
    CmfArchive archive;
    NblPalette palette;
    NblFont large, small;
    NblPiece background;
    NblPiece silhouette;
    NblPiece titles[6];
    NblPiece tabs[NBL_COMPUTER_PAGES];
    NblPiece icons[NBL_NAV_ICON_KINDS];
    NblPiece eject[NBL_EJECT_FRAMES];
    NblImage weapons[10]; // weapon classes 24..33
    NblTexture* sprite_layer = nullptr;
};
// 0 with the art loaded for ship type `ship_type`; -1 with the error text set (nothing kept).
int nbl_computer_load(NblRenderer* renderer, const char* fork_path, int ship_type,
                      NblComputerArt* art);
void nbl_computer_free(NblComputerArt* art);

// The pages' drawing: 0, or -1 with the error text set.
int nbl_draw_nav_info(NblRenderer* renderer, NblComputerArt* art, const NblComputer& c);
int nbl_draw_vidcom(NblRenderer* renderer, NblComputerArt* art, const NblComputer& c);
int nbl_draw_loadout(NblRenderer* renderer, NblComputerArt* art, NblComputer* c);
// A computer of a test's own in place of the modal loop (null: the real one), for tests of the
// flight loop that only see that the computer was opened.
void nbl_computer_set_run_for_test(int (*run)());

// One whole frame of the computer (not presented).
int nbl_computer_draw(NblRenderer* renderer, NblComputerArt* art, NblComputer* c);
