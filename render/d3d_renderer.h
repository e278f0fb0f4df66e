// The HD renderer's state and the pieces of it that need no GPU: the one renderer record, the
// CPU-updated textures, the descriptor slots, the presenter's settings, the explosion slots, the
// HUD text queue, the frame rectangle and its mapping, picture placement, the camera motion
// estimate and the cockpit bob. The calls the presenter makes are in render/render_services.h.
#pragma once

#include "render/d3d_sprites.h"
#include "render/space_scene.h"

#include <cstdint>
#include <vector>

// Descriptor slots of the shader-visible table. The title logo has a slot of its own: at
// 14 + 15 it would be drawn wherever sky backdrop 15 is.
constexpr int D3D_SLOT_FRAME = 0;
constexpr int D3D_SLOT_PICTURE = 1;
constexpr int D3D_SLOT_SPRITE_ATLAS = 2;
constexpr int D3D_SLOT_PALETTE = 3;
constexpr int D3D_SLOT_WHITE = 4;
constexpr int D3D_SLOT_PLATE = 5;
constexpr int D3D_SLOT_HAND = 6;
constexpr int D3D_SLOT_OVERLAY = 7;
constexpr int D3D_SLOT_SCENE = 8;
constexpr int D3D_SLOT_BLOOM_A = 9;
constexpr int D3D_SLOT_BLOOM_B = 10;
constexpr int D3D_SLOT_DEPTH = 11;
constexpr int D3D_SLOT_HUD_ATLAS = 12;
constexpr int D3D_SLOT_NEBULA = 13;
constexpr int D3D_SLOT_BACKDROP_BASE = 14; // + n, n = 1..15
constexpr int D3D_BACKDROP_COUNT = 15;
constexpr int D3D_SLOT_TITLE_LOGO = 30;
constexpr int D3D_SLOT_MODEL_BASE = 31; // + n, n = 0..1023
constexpr int D3D_MODEL_TEXTURE_COUNT = 1024;
constexpr int D3D_SLOT_COUNT = D3D_SLOT_MODEL_BASE + D3D_MODEL_TEXTURE_COUNT;

inline int d3d_backdrop_slot(int n) {
    return D3D_SLOT_BACKDROP_BASE + n;
}
inline int d3d_model_slot(int n) {
    return D3D_SLOT_MODEL_BASE + n;
}

constexpr uint32_t D3D_DEFAULT_MODEL_IMAGE_LIMIT = 8192;
// Where video memory cannot be asked.
constexpr uint32_t D3D_UNKNOWN_MEMORY_IMAGE_LIMIT = 2048;
constexpr double D3D_DEFAULT_FOV = 90.0;
constexpr double D3D_DEFAULT_FRAME_INTERVAL_MS = 62.0;
// The refresh period assumed when the display's is unknown or below 30 Hz.
constexpr double D3D_DEFAULT_REFRESH_MS = 1000.0 / 60.0;
constexpr int D3D_EXPLOSION_SLOTS = 32;
constexpr int D3D_HUD_QUEUE_SIZE = 2048;
// The GPU wait warns after 5 s and gives the device up as lost after 15 s.
constexpr uint32_t D3D_GPU_WARN_MS = 5000;
constexpr uint32_t D3D_GPU_LOST_MS = 15000;
// d3d_record_frame's answer for a frame it could not draw (a minimised window, a failed resize):
// nothing failed for good, nothing was shown.
constexpr int D3D_FRAME_NOT_DRAWN = 2;
// d3d_is_lost's answer when the device itself was lost (1: a frame failed for good otherwise).
constexpr int D3D_DEVICE_REMOVED = 2;

struct GpuTexture; // the GPU layer's
struct GpuBuffer;
struct D3dPipeline;
enum class GpuFault : int;

// One CPU-updated BGRA texture: the pixels wait in `upload` until the frame copies them.
struct DynamicTexture {
    GpuTexture* texture = nullptr;
    std::vector<uint8_t> upload; // width x 4 bytes a row
    uint32_t width = 0, height = 0;
    uint8_t copied = 0; // filled on the GPU at least once
    uint8_t dirty = 0;  // `upload` holds pixels not yet copied
    uint8_t filled = 0; // the record holds a picture
    // Every texel's alpha is 1: in `upload`, and in the texture as last copied.
    uint8_t upload_opaque = 0, opaque = 0;
};

struct ExplosionSlot {
    uint8_t active = 0;
    int32_t object = 0;
    uint32_t start = 0;
    uint32_t duration = 0;
    float position[3] = {0, 0, 0}; // world position
    float radius = 0;
    float seed = 0;
};

constexpr uint32_t HUD_GLYPH = 0;
constexpr uint32_t HUD_LINE = 1;
constexpr uint32_t HUD_RING = 2;

// One HUD glyph, line or ring in 320 x 200 coordinates; fields its kind does not use are 0.
struct HudTextEntry {
    uint32_t kind = HUD_GLYPH;
    uint32_t code = 0;        // glyph: 33..126
    float x = 0, y = 0;       // glyph: centre and baseline; ring: centre
    float height = 0;         // glyph: cap height
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0; // line
    float size = 0;           // ring: radius
    float width = 0;          // line width, ring stroke
    uint32_t colour = 0;      // 0x00RRGGBB
    uint8_t tracking = 0;     // lines and rings: follows the 3D view
};

// The frame rectangle in window pixels, its top counted from the window's top edge.
struct D3dFrameRect {
    int x = 0, top = 0, w = 1, h = 1;
};

// Game frame coordinates to normalised device coordinates: ndc = g x scale + offset.
struct FrameToNdc {
    float scale_x = 0, offset_x = 0, scale_y = 0, offset_y = 0;
};

// Bob results handed to the presenter's quads.
struct BobShake {
    float offset_x = 0, offset_y = 0, sine = 0, cosine = 1;
    float centre_x = 0, centre_y = 0, aspect = 1, zoom = 0; // zoom 0: no bob
};

struct D3dTargetSizes {
    uint32_t scene_w, scene_h, bloom_w, bloom_h, nebula_w, nebula_h;
};

struct D3dRenderer {
    // Window and state.
    uint32_t width = 1, height = 1;
    uint8_t device = 0; // the GPU layer's device exists
    uint8_t ready = 0;
    uint8_t lost = 0;
    uint8_t device_removed = 0;   // lost because the device itself went away
    uint8_t targets_ready = 0;    // the depth buffer and the targets exist at width x height
    uint64_t fence = 0;           // waits asked of the GPU
    uint64_t fence_completed = 0; // the last of them the GPU is known to have finished
    uint32_t model_image_limit = D3D_DEFAULT_MODEL_IMAGE_LIMIT;
    float model_scale = 1;
    char adapter[257] = {};

    // Targets and fixed textures.
    GpuTexture* depth = nullptr;
    GpuTexture* scene_target = nullptr;
    GpuTexture* bloom_a = nullptr;
    GpuTexture* bloom_b = nullptr;
    GpuTexture* nebula_target = nullptr;
    GpuTexture* white = nullptr;
    // The pixel-art filter's edge map of the frame as last copied (320 x 200 rgba8 target).
    GpuTexture* frame_edges = nullptr;
    uint8_t frame_edges_valid = 0;
    // Per source row of that frame: no pixel of it has an edge at any corner, by its bytes; and
    // the map's row is made from the frame as it is (a map row reads the rows 2 either side).
    uint8_t frame_rows_flat[200] = {};
    uint8_t frame_edge_rows_valid[200] = {};
    std::vector<uint8_t> frame_edges_source; // the frame the map and the row flags were made of
    GpuTexture* logo = nullptr; // the HD title logo, when loaded
    std::vector<uint8_t> readback; // the back buffer of a frame a dump or the capture asked for
    uint32_t readback_pitch = 0;
    bool readback_for_dump = false; // the frame dump asked for this read-back
    int readback_repeat = 0;        // video frames the capture owes, handed over with it

    // The five CPU-updated textures.
    DynamicTexture frame, picture, plate, hand, overlay;

    // The presenter's settings.
    int32_t view_centre_x = 0, view_centre_y = 0;
    uint8_t picture_shown = 0, overlay_shown = 0;
    int32_t picture_rows = 0;
    double fov = D3D_DEFAULT_FOV;
    uint32_t key_colour = 0; // 0x00RRGGBB
    uint8_t palette[1024] = {};
    uint8_t scene_present = 0, scene_new = 0;
    SpaceScene scene = {};
    D3dSpriteAtlas sprites;
    // The scene target holds the key colour alone until the scene's passes draw into it, and
    // its composite is then one colour over the whole window: that colour, read back from a
    // composite once a key colour has held for two frames, is what the back buffer is cleared
    // to for the frames after, in place of the scene target's clear and the composite.
    uint32_t scene_key_seen = 0; // the key colour of the last composite
    uint8_t scene_key_seen_valid = 0, scene_fill_known = 0;
    uint32_t scene_fill_key = 0;
    float scene_fill_grade[3] = {1, 1, 1}; // the composite's grade the fill was made with
    float scene_fill[4] = {0, 0, 0, 1}; // r, g, b, a as cleared
    uint8_t plate_enabled = 0;
    uint8_t hand_shown = 0;
    float hand_rect[4] = {0, 0, 0, 0}; // 320 x 200 coordinates
    float stick_x = 0, stick_y = 0;

    // Smooth flight (render/d3d_interpolate.h), times in ms of d3d_now_ms.
    float interpolation = 1; // the title logo's place between its last two (1: the newest)
    int8_t smooth = -1;      // SR1_PRISM_SMOOTH: -1 until read, then 0 or 1
    float smooth_lead = 0;   // how far ahead of the newest scene it is shown, in game frames
    uint8_t have_last_scene = 0, interpolation_possible = 0;
    SpaceScene last_scene = {}, previous_scene = {};
    double last_scene_ms = 0;
    double frame_interval_ms = D3D_DEFAULT_FRAME_INTERVAL_MS;
    double refresh_ms = D3D_DEFAULT_REFRESH_MS, nominal_refresh_ms = D3D_DEFAULT_REFRESH_MS;
    uint8_t have_last_present = 0;
    double last_present_ms = 0;
    uint32_t present_count = 0, extra_frame_count = 0; // since the last statistics line
    double extra_frame_cost_ms = 0;                    // smoothed
    float hud_offset[2] = {0, 0}; // 320 x 200 pixels, added to the tracking HUD entries
    int8_t smooth_stats = -1;     // SR1_PRISM_SMOOTH_STATS, read once
    uint8_t have_smooth_stats_time = 0;
    double smooth_stats_ms = 0;
    float largest_eye_step = 0, largest_object_step = 0;

    ExplosionSlot explosions[D3D_EXPLOSION_SLOTS];

    // Title logo, 320 x 200 coordinates with the view offset included.
    uint8_t logo_loaded = 0;
    float logo_aspect = 0;
    uint8_t logo_placed = 0, logo_placed_last = 0, logo_drawn = 0;
    float logo_new[4] = {0, 0, 0, 0}, logo_previous[4] = {0, 0, 0, 0},
          logo_current[4] = {0, 0, 0, 0};

    // The HUD font atlas (descriptor slot 12) and what draws it (render/hud_atlas.h).
    GpuTexture* hud_atlas = nullptr;
    float hud_cap_height = 0; // atlas pixels
    D3dPipeline* hud_pipeline = nullptr;
    GpuBuffer* hud_vertices = nullptr;

    HudTextEntry hud[D3D_HUD_QUEUE_SIZE];
    int32_t hud_count = 0;
    uint8_t hud_tracking = 0; // the tracking entries move by hud_offset (smooth flight) above

    // Camera motion estimate.
    float last_right[3] = {0, 0, 0}, last_up[3] = {0, 0, 0}, last_forward[3] = {0, 0, 0},
          last_position[3] = {0, 0, 0};
    double last_camera_ms = 0;
    uint8_t have_last_camera = 0, have_last_speed = 0;
    double sample_interval_ms = 0;
    float last_speed = 0;
    float yaw_rate = 0, pitch_rate = 0, roll_rate = 0; // rad/s
    float velocity[3] = {0, 0, 0};                      // units/s
    float acceleration = 0;                             // units/s^2

    // Cockpit bob.
    float bob_strength = 1;
    float spring_x = 0, spring_y = 0, spring_vx = 0, spring_vy = 0;
    float spring_angle = 0, spring_va = 0;
    double bob_last_ms = 0;
    uint8_t have_bob_time = 0;
    uint8_t bob_active = 0, bob_quads = 0;
    BobShake shake;
    int8_t bob_stats = -1; // SR1_PRISM_BOB_STATS, read once
    double bob_stats_ms = 0;
    int8_t pixel_filter = -1; // SR1_PRISM_PIXEL_FILTER, read once
};

// The one renderer record.
extern D3dRenderer g_d3d;

// Back to the defaults of a stopped renderer (the textures must already be released).
void d3d_reset_record();

// The scene, bloom and nebula target sizes of a window.
D3dTargetSizes d3d_target_sizes(uint32_t width, uint32_t height);
// The model image limit: SR1_PRISM_MAX_TEXTURE's value when it is above 255, else `fallback`.
uint32_t d3d_model_image_limit(const char* max_texture, uint32_t fallback);
// SR1_PRISM_MODEL_SCALE's value when it is above 0, else 1.
float d3d_model_scale(const char* value);

// The clock of the renderer's timing (ms); null restores the platform's.
void d3d_set_clock(double (*now_ms)());
double d3d_now_ms();

// Frame layout.
D3dFrameRect d3d_frame_rect(int window_w, int window_h);
FrameToNdc d3d_frame_to_ndc(int x, int top, int w, int h, int window_w, int window_h);
// Where the picture goes, in window pixels: left, top, right, bottom.
void d3d_picture_rect(const D3dFrameRect& frame, int picture_w, int picture_h, int rows,
                      double fov, int centre_x, int centre_y, float out[4]);

// The camera motion estimate, from each submitted scene's camera.
void d3d_update_camera_motion(const SpaceScene& scene);
// The cockpit bob, once a recorded frame.
void d3d_update_cockpit_bob(const D3dFrameRect& frame);
// The bob applied to one NDC point.
void d3d_bob_point(float* x, float* y);

// HD text queue (the HD text overlay writes it, the HUD pass draws it).
void d3d_hud_clear();
void d3d_hud_set_tracking(int flag);
void d3d_hud_add_glyph(uint32_t code, float x, float y, float height, uint32_t colour);
void d3d_hud_add_line(float x0, float y0, float x1, float y1, float width, uint32_t colour);
void d3d_hud_add_ring(float x, float y, float size, float width, uint32_t colour);

// The title logo, for the sky and the space hooks.
float d3d_title_logo_aspect();
void d3d_place_title_logo(float left, float top, float right, float bottom);

// Explosion slots: each of the scene's volumetric explosions keeps the slot of its object and
// start, else takes the first free or run-out one (`ticks_now` in the game's ms ticks, compared
// unsigned so the wrap of the tick counter is harmless); with all slots busy it is left out.
void d3d_match_explosions(const SpaceScene& scene, uint32_t ticks_now);

// CPU-updated textures. Creating one waits for the GPU first (it may still read the old one).
bool d3d_create_dynamic_texture(DynamicTexture* record, uint32_t width, uint32_t height, int slot);
void d3d_write_dynamic_texture(DynamicTexture* record, const uint8_t* pixels, uint32_t pitch);
void d3d_upload_dynamic_texture(DynamicTexture* record);
void d3d_release_dynamic_texture(DynamicTexture* record);

// Waits for the GPU: warns once after the first limit, and after the second gives the device
// up as lost (false). Tests shorten the limits; 0 restores the defaults.
bool d3d_wait_gpu();
void d3d_set_gpu_wait_limits(uint32_t warn_ms, uint32_t lost_ms);
// The fault SR1_PRISM_TEST_GPU_FAULT's value arms: none when it is empty, names none of create,
// pipeline, present, readback and lost, or the test clock is off (a line says which).
GpuFault d3d_test_gpu_fault(const char* value, int test_clock);
// 1 at the stored size (re-created when the window's changed); 0 when the window is empty or
// the re-creation failed, which the next frame tries again.
int d3d_resize_if_needed();
// Records, runs and presents one frame: 1 presented, D3D_FRAME_NOT_DRAWN when it could not be
// drawn this time, 0 when not ready or lost.
int d3d_record_frame();
// The scene target with the depth buffer, for the 3D passes; false when it cannot be drawn into.
bool d3d_set_scene_target();
// The frame's passes into the back buffer; true when the frame was read back for a dump.
bool d3d_record_passes();
// With the pixel-art filter on, the edge map of a newly copied frame, in a pass of its own before
// the back buffer's; `frame_copied` says the frame's texture changed since the last map.
void d3d_record_frame_edges(bool frame_copied);
bool d3d_read_back_if_due();
void d3d_finish_readback(); // hands the read-back pixels to the dump and the capture
// The texture at a descriptor slot (null when none).
GpuTexture* d3d_slot_texture(int slot);
// One 2D layer: a rectangle in window pixels; top_shift moves its top corners (NDC); a pixel-art
// scale above 0 runs the pixel-art filter at that many window pixels a game pixel.
void d3d_draw_quad(int slot, const float rect[4], bool linear, bool opaque, const float* top_shift,
                   float pixel_art_scale);

// The cockpit plate (slot 5) and its hand (slot 6) from a PNG or JPEG file: 1 when loaded. A
// null path, a file that does not decode, or a renderer not ready or lost leaves it empty and
// not shown; the plate's loads say what they loaded or could not read ("cockpit plate: ").
int d3d_load_cockpit_plate(const char* path);
int d3d_load_plate_hand(const char* path);

// The HD ship models (render/model_set.h): loaded at the start, from the models folder.
void model_set_load();
