// The Nebulon demo's cockpit over the first game's flight: its frame sets, the message line and
// its queue, the radio chatter with its recorded replies, the target upkeep and missile-lock
// tones, the warning lights, VDU static, sparks and flash, and the drawing of the instruments,
// radar, VDUs, markers and texts in the demo's 320 x 240 space.
//
// Game thread only.
#pragma once

#include "nebulon/nbl_cmf.h"
#include "nebulon/nbl_font.h"
#include "nebulon/nbl_mac.h"
#include "nebulon/nbl_sprite.h"

#include <cstdint>
#include <string>

struct NblDemoContext;

// One frame of a cockpit set: its texture (null for an empty frame), where the frame header
// places it, and its decoded indices (the VDU pictures draw from those).
struct NblCockpitFrame {
    NblTexture* texture = nullptr;
    NblRect rect;
    NblImage image;
};
struct NblFrameSet {
    NblCockpitFrame* frames = nullptr; // null: not loaded
    uint32_t count = 0;
};

// The cockpit's frame sets by number.
enum : int {
    NBL_SET_DAMAGE_VDU = 0,
    NBL_SET_GUN_BAR = 1,
    NBL_SET_FUEL_BAR = 2,
    NBL_SET_SPEED_BAR = 3,
    NBL_SET_RADAR = 4,
    NBL_SET_BLIPS = 5,
    NBL_SET_TARGET_SHIELDS = 6,
    NBL_SET_MARKERS = 7,
    NBL_SET_AUTOPILOT_LIGHT = 8,
    NBL_SET_DAMAGE_LIGHT = 9,
    NBL_SET_MISSILE_LIGHT = 10,
    NBL_SET_BROKEN_GLASS = 11,
    NBL_SET_SPARKS = 12,
    NBL_SET_HAND = 13,
    NBL_SET_FLASH = 14,
    NBL_SET_BRACKETS = 15,
    NBL_SET_LOCK_BOX = 16,
    NBL_SET_SILHOUETTES = 17, // + object type 0..57
    NBL_SET_LEFT_STATIC = 75,
    NBL_SET_RIGHT_STATIC = 76,
    NBL_SET_FACES = 77, // + voice row 0..13
    NBL_COCKPIT_SETS = 91,
};
constexpr int NBL_INSTRUMENT_SETS = 17;
constexpr int NBL_SILHOUETTE_TYPES = 58;
constexpr int NBL_FACE_ROWS = 14;

// Where each instrument set comes from and how many frames it must have.
struct NblInstrumentSet {
    const char* type; // chunk type
    uint32_t id;
    uint32_t frames;
    bool from_space; // the space-flight archive, else the cockpit archive
};
extern const NblInstrumentSet kNblInstrumentSets[NBL_INSTRUMENT_SETS];

constexpr int NBL_MESSAGE_TEXT = 34;
constexpr int NBL_MESSAGE_QUEUE = 16;
constexpr uint8_t NBL_COLOUR_HIDDEN = 253; // a message in this colour is not drawn
struct NblMessage {
    char text[NBL_MESSAGE_TEXT + 1] = {};
    uint8_t colour = 0;
    int32_t blink = 0;
    int32_t key = -1; // -1 none, else its speech is sound 79 + key
};

constexpr int NBL_REPLY_ROWS = 25;
constexpr int NBL_REPLY_INDICES = 11;
extern const int16_t kNblReplySound[NBL_REPLY_ROWS][NBL_REPLY_INDICES];

constexpr int16_t NBL_NO_PIP = 0x7FFF;
constexpr int NBL_WINGMAN_SLOTS = 9;

struct NblCockpit {
    NblRenderer* renderer = nullptr;
    NblTexture* sprite_layer = nullptr;
    const CmfArchive* ship = nullptr;  // the cockpit archive
    const CmfArchive* space = nullptr; // the space-flight archive
    NblPalette palette;
    NblFont font;
    NblFrameSet sets[NBL_COCKPIT_SETS];

    int sway_x = 0, sway_y = 0;
    int flash_sway_x = 0, flash_sway_y = 0; // the sway before this step's move
    int draw_x = 0, draw_y = 0;
    int error = 0;
    int readout = 0;
    int16_t fail_counter[9] = {};
    int vdu_static[2] = {};
    int static_frame[2] = {};
    int32_t blip_frame[10] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    int32_t autopilot_light = 0, missile_light = 0, damage_light = 0;
    int32_t report_timer = 0, report_component = 0;
    int16_t pip_x = NBL_NO_PIP, pip_y = 0;
    int pip_active = 0;
    int radar_highlight = -1;
    int arrow = -1;
    int hand_frame = -1;
    int spark_frame = -1, spark_spot = 0, spark_x = 0, spark_y = 0;
    int16_t spark_stamp = 0;
    int flash_colour = 0;
    int32_t display_broken[3] = {}; // radar, left VDU, right VDU

    NblMessage queue[NBL_MESSAGE_QUEUE];
    int queue_head = 0, queue_count = 0;
    NblMessage shown;
    int showing = 0, visible = 0, blink_timer = 0, hold_timer = 0, speech_started = 0;

    int player_line = -1, player_line_started = 0;
    int reply_sound = -1, reply_slot = -1, reply_pilot = -1, reply_voice = -1;
    int reply_started = 0, reply_attempts = 0;
    int enemy_voice = 0, nav_stamp = -1;
    int mouth = 0;
    int last_request[NBL_WINGMAN_SLOTS] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
    int32_t last_request_tick[NBL_WINGMAN_SLOTS] = {};

    int wait_hint = 0; // nbl_reach_nav_point made the player wait
    int lock_tone_stopped = 0;
    int missile_locked = 0;
};
// The one cockpit.
NblCockpit& nbl_cockpit();

// The sound output the cockpit plays through; the demo's own unless a test puts in its own.
struct NblCockpitSound {
    int (*play)(int sound, int volume) = nullptr; // 1 playing, 0 no free voice, -1 failed
    void (*stop)(int sound) = nullptr;
    int (*playing)(int sound) = nullptr;
};
void nbl_cockpit_set_sound(const NblCockpitSound* sound); // null: the demo's own

// A set loaded from `archive` into `set` unless it is there already: 0, or -1 with the error
// text set and nothing of the set kept.
int nbl_load_frame_set(const CmfArchive* archive, const char type[4], uint32_t id,
                       uint32_t expected, int set, const NblPalette& palette);
void nbl_free_frame_set(int set);

// The player's target when it is a live ship of slots 1..9, else -1.
int nbl_current_target();
void nbl_update_target();
void nbl_update_missile_lock();
void nbl_update_message_line();
void nbl_update_radio();
// The queued message shown next, by position 0..count-1 (null past the queue).
const NblMessage* nbl_queued_message(int position);

// Per step, from the cockpit's update.
void nbl_update_radar();
void nbl_update_lead_pip();
// 1 when a selected gun of the player's reaches `distance` whole units.
int nbl_in_gun_range(int32_t distance);
// The direction arrow 0..7 of a radar mark, or -1 inside the centre box.
int nbl_radar_arrow(int x, int y);

// The hit rectangles of slots 0..9 as the space frame drew them (w 0: not drawn).
constexpr int NBL_HIT_RECTS = 10;
// The drawing of a frame, in the order the space frame calls it (the load registers them with
// it, nebulon/nbl_space.h): 0, or -1 with the error text set (the rest of the pass is then not
// drawn).
int nbl_draw_flash();
int nbl_draw_target_markers(const NblRect slot_rects[NBL_HIT_RECTS]);
int nbl_draw_instruments();
int nbl_draw_cockpit_texts();
int nbl_draw_cockpit_overlays();
// The name the target display gives the ship in `slot`: its pilot's call sign or its class.
std::string nbl_target_name(int slot);
// One frame of a set at its rectangle moved by (x, y) and the draw offset.
int nbl_draw_instrument(int set, int frame, int x, int y);
