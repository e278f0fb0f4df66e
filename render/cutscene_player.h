// The cutscene player's seams: what it draws with, hears with and waits on. By default the
// game's own (the presenter's picture calls, the event pump, the frame, the effects and film
// voices); the campaign registers the captions and titles, which it draws in its scenes' text
// window; tests record every call on a clock of their own.
#pragma once

#include "render/render_services.h"

#include <cstdint>

struct CutscenePlayerIo {
    uint32_t (*now_ms)();
    void (*sleep_ms)(uint32_t ms);
    void (*pump)();    // the event pump
    int (*escaped)();  // Escape was pressed
    int (*can_show)(); // a picture can be shown
    int (*show)(const uint8_t* pixels, int width, int height);
    void (*hide)();
    void (*set_key)(int key, int rows);
    void (*set_fov)(double degrees);   // the 3D view's field of view, for a movie shown in it
    void (*idle)();                    // the last frame again, with the new picture
    void (*present)();                 // the 320x200 frame, at the game's frame period
    uint32_t (*frame_ms)();            // the game's frame period
    void (*clear_frame)();             // the whole frame in the picture's key colour
    void (*caption)(const char* text); // the caption rows cleared; the text, when any
    void (*title)(const char* text);   // a big centred title over a cleared frame
    void (*effect)(int effect);
    void (*voice)(const char* name);
    void (*stop_voice)();
};

// The game's calls; captions and titles do nothing until the campaign registers its own.
const CutscenePlayerIo* cutscene_player_game_io();
// Replaces the calls (null: the game's again).
void cutscene_player_set_io(const CutscenePlayerIo* io);

// 1 when Escape was pressed (through the calls in use).
int cutscene_player_escaped();

// The game frame the in-game-time player runs (the flight's registration, or none).
const CutsceneGameFrame* cutscene_player_game_frame();

// The longest a movie in game time is taken to last, whatever its file says.
inline constexpr uint32_t kCutsceneGameTimeLimitMs = 5 * 60 * 1000;

// Effects a cue may name (the effect table's range).
inline constexpr int kCutsceneFirstEffect = 1, kCutsceneLastEffect = 36;
