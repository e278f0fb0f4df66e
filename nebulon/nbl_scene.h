// The carrier scenes' shared machinery: one context per scene loop that loads the scene pictures
// lazily from fourteen archives (each with one or two colour tables of the demo's fork), draws
// their frames on a 320 x 240 render target, turns the window's events into a small input record,
// pauses with the window's focus and the P key, and fades between pictures through a dimmed copy
// of the current frame. Drawing failures collect in the context's sticky error: the first one
// stops every later drawing call and the scene loop ends with -1 and the error text.
#pragma once

#include "nebulon/nbl_aiff.h"
#include "nebulon/nbl_cmf.h"
#include "nebulon/nbl_font.h"
#include "nebulon/nbl_mac.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct DemoEvent;
struct NavMapLayout;

constexpr int NBL_SCENE_ASSETS = 14;
constexpr int NBL_SCENE_SHAPES = 16;      // per asset
constexpr int NBL_SCENE_MAX_FRAMES = 128; // per shape
constexpr int NBL_SCENE_MAX_FRAME_WIDTH = 640;
constexpr int NBL_SCENE_MAX_FRAME_HEIGHT = 480;
constexpr int NBL_SCENE_WIDTH = 320;
constexpr int NBL_SCENE_HEIGHT = 240;
constexpr uint32_t NBL_SCENE_FADE_MS = 167;
constexpr uint32_t NBL_SCENE_FADE_PASS_MS = 8;

// An asset's archive (under "CMFs/") and its first colour table; the second is the first + 10
// and only assets 0..11 have one.
struct NblSceneAssetInfo {
    const char* archive;
    int16_t clut;
};
extern const NblSceneAssetInfo kNblSceneAssets[NBL_SCENE_ASSETS];
constexpr int NBL_SCENE_SECOND_CLUT_ASSETS = 12;
constexpr int16_t NBL_SCENE_SECOND_CLUT_STEP = 10;

// One shape of an asset: its frame set, a texture slot per frame (made on first draw) and the
// frames' rectangles from their headers.
struct NblSceneShape {
    char type[4] = {};
    uint32_t id = 0;
    NblBlob chunk;
    uint32_t frame_count = 0;
    std::vector<NblTexture*> textures;
    std::vector<NblRect> rects;
};

struct NblSceneAsset {
    int loaded = 0; // the archive and its colour tables are in
    CmfArchive archive;
    NblPalette palette1;
    NblPalette palette2; // all zero for the assets without a second table
    NblSceneShape shapes[NBL_SCENE_SHAPES];
    int shape_count = 0;
};

struct NblSceneInput {
    int32_t quit = 0;
    int32_t back = 0;
    int32_t confirm = 0;
    int32_t click = 0;
    int32_t moved = 0;
    int32_t step = 0; // -1, 0 or +1
    int32_t at_key = 0;
};

struct NblSceneContext {
    NblRenderer* renderer = nullptr; // not owned
    NblTexture* builtin_font = nullptr;
    NblFont font;       // the 14-point scene font
    NblFont small_font; // the 10-point font, made on first use
    int small_font_made = 0;
    std::unique_ptr<NavMapLayout> nav; // the briefing map's layout, rebuilt on use
    NblTexture* target = nullptr;      // 320 x 240 ARGB, render target
    NblTexture* dim = nullptr;         // 320 x 240 ARGB streaming, blended
    int32_t last_asset = -1;
    int32_t screen_shown = 0; // the last present used an alpha above 0
    NblSceneInput pending;
    std::vector<NblMouthMarker> markers; // of the current speech
    int32_t markers_present = 0;
    std::string fork_path;      // the demo's resource fork
    std::string demo_dir = "."; // the folder every asset and speech file is found in
    NblSceneAsset assets[NBL_SCENE_ASSETS];
    const uint8_t* script = nullptr; // the "BRF0" chunk of the scene (not owned)
    uint64_t script_length = 0;
    int32_t held_key = 0; // the demo key code of the last Backspace/Return/Escape/Space/Enter
    int32_t mouse_held = 0;
    int32_t pointer_x = 0, pointer_y = 0;
    int32_t focused = 0;
    int32_t paused = 0;
    int32_t sticky_error = 0;
    int32_t visit_type = 0;       // 0..3
    int32_t debriefed_pilot = -1; // the squadron pilot a debriefing's shots 10 and 11 show, -1 none

    NblSceneContext();
    ~NblSceneContext();
    NblSceneContext(const NblSceneContext&) = delete;
    NblSceneContext& operator=(const NblSceneContext&) = delete;
};

// Frees every texture, chunk, archive, font, the target and the overlay and the markers, and
// sets the renderer's target back to the window (the destructor does the same).
void nbl_scene_release(NblSceneContext* context);
// Makes the render target and the dim overlay when they are missing: 0 or -1.
int nbl_scene_make_targets(NblSceneContext* context);

// One event into the input record (the platform's filter has seen it already).
void nbl_scene_input_event(NblSceneContext* context, const DemoEvent& event, NblSceneInput* input);
// One poll per frame: the pending input, then every waiting event; then the audio is paused
// while the window is not focused or the scene is paused.
void nbl_scene_poll_input(NblSceneInput* input, NblSceneContext* context);
// The timed pass of a scene loop: the poll, then the time since `*last_ms` added to `*elapsed_ms`
// while the window is focused and the scene not paused. 1 while time runs, else 0.
int nbl_scene_timed_poll(NblSceneContext* context, NblSceneInput* input, uint32_t* last_ms,
                         int64_t* elapsed_ms);
// Tests: where the poll takes its events from (null: the window).
void nbl_scene_set_event_source_for_test(int (*next)(DemoEvent* event));
// Whether input can still come to the poll: the platform's answer (InputCanCome), or 1 while a
// test's source stands in for the window (it plays its own script to its end).
int nbl_scene_input_can_come();

// The loaded shape (type, id) of an asset, or null with the sticky error set.
NblSceneShape* nbl_scene_shape(NblSceneContext* context, int asset, const char type[4],
                               uint32_t id);
// Loads an asset from bytes already in memory (an archive and its two tables): 0 or -1.
int nbl_scene_asset_from_bytes(NblSceneContext* context, int asset, const uint8_t* archive,
                               size_t archive_length, const NblPalette& palette1,
                               const NblPalette& palette2);
// Draws frame `frame` of the shape at its header position plus (x, y) on the current target.
void nbl_scene_draw(NblSceneContext* context, int asset, const char type[4], uint32_t id, int frame,
                    int x, int y);
// The window gets the render target, and over it the dim overlay at 255 - alpha when the alpha
// is below 255: 0 or -1.
int nbl_scene_present(NblSceneContext* context, int alpha);
// The dimmed copy of the render target into the overlay: 0 or -1.
int nbl_scene_build_dim(NblSceneContext* context);
// The dimmed copy of `count` ARGB pixels: each pixel's first equal colour in palette 1 gives
// its entry of palette 2, opaque; a colour found nowhere is scaled by palette 2's entry 0.
void nbl_scene_dim_pixels(const uint32_t* argb, size_t count, const NblPalette& palette1,
                          const NblPalette& palette2, uint32_t* out);
// Fades in (1) or out (0) over 167 ms of focused, unpaused time: 0 done, 2 quit, -1 failure.
// Input that ends a fade early is kept for the next poll.
int nbl_scene_fade(NblSceneContext* context, int fade_in);
// The alpha of a fade `elapsed_ms` in.
int nbl_scene_fade_alpha(uint32_t elapsed_ms);
// A spoken line: 0 with its samples in a new block and its mouth markers in the context
// (markers-present set when it has any), or -1 with the error text set and both empty.
int nbl_scene_read_speech(NblSceneContext* context, const char* path, NblBlob* pcm);
// The 10-point font, made on first use: 0 or -1.
int nbl_scene_small_font(NblSceneContext* context);
