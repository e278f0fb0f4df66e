// The four short scenes that frame the demo: the splash, the two parts of the intro dialogue (a
// talking head over a starfield, its mouth moving with the markers of each spoken line) and the
// endings (a moving starfield under the closing text: the stranded ending when the carrier is
// lost, the end screen after the player's funeral). Their entry points are in nebulon/nbl_demo.h;
// these are the starfields and the seams their tests use. Every scene's time runs on the
// program's clock, only while the window has focus and the scene is not paused.
#pragma once

#include "flight/fixed_math.h"

#include <cstdint>
#include <string>

constexpr int NBL_STARFIELD_STARS = 63;
constexpr int NBL_STAR_FRAME_CHOICES = 15;
// The "PLNT" 1 frames a star may show.
extern const uint8_t kNblStarFrames[NBL_STAR_FRAME_CHOICES];

// The intro's stars: a screen position, x = NBL_INTRO_STAR_OFF while the star is not shown.
constexpr int32_t NBL_INTRO_STAR_OFF = INT32_MIN;
struct NblIntroStar {
    int32_t x = NBL_INTRO_STAR_OFF;
    int32_t y = 0;
    int32_t frame = 0;
};
// Places a star at a random point in front of the viewer (the game's random numbers): shown
// when it lies far enough ahead and inside the view cone, else off.
void nbl_place_intro_star(NblIntroStar* star);

// The endings' stars: world positions seen from a camera that drifts forwards and turns a
// degree of yaw a step. A star's screen x is NBL_ENDING_STAR_OFF while it is not shown; its
// screen position is relative to the centre of the picture.
constexpr int32_t NBL_ENDING_STAR_OFF = -32767;
constexpr int32_t NBL_ENDING_STAR_LIFE = 11;
constexpr int32_t NBL_ENDING_STAR_FARTHEST = 2285310; // 8.8
constexpr int32_t NBL_ENDING_REBASE_Z = 0x1FFFFFFF;
struct NblEndingStar {
    FixedVector position{0, 0, 0};
    int32_t x = NBL_ENDING_STAR_OFF;
    int32_t y = 0;
    int32_t frame = 0;
    int32_t life = 0;
};
struct NblEndingStarfield {
    FixedVector p{0, 0, 0};   // the camera
    FixedVector v{0, 0, 144}; // its velocity a step
    FixedVector a{256, 0, 0}; // right
    FixedVector b{0, 256, 0}; // up
    FixedVector c{0, 0, 256}; // forward
    NblEndingStar stars[NBL_STARFIELD_STARS];
};
// A star placed around the point the camera reaches in 20 steps.
void nbl_spawn_ending_star(NblEndingStarfield* field, NblEndingStar* star);
// One step: the camera turns and moves, stars far behind are recycled, each star projected.
void nbl_step_ending_stars(NblEndingStarfield* field);

// The speech file of intro line n ("AIFF/intro.%02d") in the demo folder: 0 with the path, or
// -1 with "Cannot resolve NBL intro speech %s" when it does not fit a path.
int nbl_intro_line_path(int line, std::string* out);

// Tests: what each intro frame showed (called after it was drawn).
struct NblIntroFrame {
    int line = 0;         // the spoken line
    int64_t line_ms = 0;  // its elapsed time
    int mouth = -1;       // the mouth shape drawn, -1 none
    int eye = 0;          // the eye frame drawn
    int stars_shown = 0;  // stars on screen
    int speech_playing = 0;
};
void nbl_intro_set_frame_observer_for_test(void (*observe)(const NblIntroFrame& frame));
// Tests: what each ending frame showed (called after it was drawn).
struct NblEndingFrame {
    int counter = 0; // steps counted up to 127
    const char* line1 = nullptr; // the texts drawn, null when none
    const char* line2 = nullptr;
};
void nbl_ending_set_frame_observer_for_test(void (*observe)(const NblEndingFrame& frame));

// An ending of a test's own in place of the real one (null: the real one), for tests of what
// runs around it; the call is noted either way.
void nbl_ending_set_run_for_test(int (*run)(int flag));
