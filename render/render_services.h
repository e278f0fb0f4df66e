// The enhanced-presentation services the platform, flight and campaign code call: the
// Direct3D 12 renderer, the 3D space hooks, HD cockpit plates, HD text, cutscenes, room
// videos, the HD medal case and the dumps. Pixel buffers are 320 x 200 unless sized.
#pragma once

#include <cstddef>
#include <cstdint>

struct SDL_Window;
struct Shape;
struct Viewport;
struct SpaceScene; // one frame's 3D space scene; only the renderer looks inside

// Registers the renderer and the HD layers with the presenter, the room video with the frame
// wait and the HD text with the glyph blit; the game's start-up calls it once.
void render_register_hooks();

// The Direct3D 12 renderer. 32-bit pixels are BGRA.
int d3d_start(SDL_Window* window); // 0: the presenter falls back to the SDL renderer
void d3d_stop();
// Once a frame failed for good: 2 when the device was lost, else 1; the presenter then gives
// the window to the SDL renderer. 0 while it runs.
int d3d_is_lost();
int d3d_present_frame(const uint8_t* frame, int view_centre_x, int view_centre_y);
int d3d_present_again();
// Smooth flight's extra frame while the game waits ms_left: 1 presented, 0 none in this wait,
// -n none yet (too soon after the last present), offer again in n ms.
int d3d_present_interpolated(int ms_left);
int d3d_show_picture(const uint8_t* pixels, int width, int height);
void d3d_hide_picture();
void d3d_set_picture_rows(int rows);
void d3d_set_fov(double degrees);
int d3d_show_overlay(const uint8_t* pixels, int width, int height);
void d3d_hide_overlay();
// key_rgb is red << 16 | green << 8 | blue; the palette is 256 x (blue, green, red, flag).
void d3d_submit_space_scene(SpaceScene* scene, uint32_t key_rgb, const uint8_t* palette);
void d3d_show_cockpit_plate(int on);
void d3d_place_plate_hand(int on, const float rect[4], float x, float y);
// The HD ship model of an object type: 1 when it is loaded and the model vertices are on the
// GPU. Its info: the span, the model scale (SR1_PRISM_MODEL_SCALE) and up to 8 nozzle positions
// (model units), returning their number; 0 without a model.
int d3d_has_model(int type);
int d3d_model_info(int type, float* span, float* model_scale, float nozzles[][3]);

// 3D space hooks.
void space3d_begin_scene(int view_x, int view_y);
void space3d_end_scene();
void space3d_drop_scene();
SpaceScene* space3d_take_scene(); // null when no scene was finished
int space3d_compare_mode();
int space3d_menu_scene_active();
void space3d_set_menu_scene(int on);
int space3d_place_title_logo(const Shape* logo, int x, int y, float scale);
void space3d_register_object_art(int slot, int art_number, const Shape* shape);
int space3d_object_has_model(int slot);
// Nonzero when the sprite was taken over or needs no drawing; 0: the caller blits it.
int space3d_draw_sprite(int slot, Viewport* viewport, float x, float y, const Shape* shape,
                        int frame, int roll, int scale, int flip);
void space3d_debug_pose_ship();
// Every global of the 3D space hooks back to its start value (tests).
void space3d_reset_state();

// What the 3D space hooks ask of the flight, which gathers the scene from its own state; the
// flight registers it at start-up. Unset: no scene is gathered and the game draws every sprite.
constexpr int SPACE3D_OBJECT_SLOTS = 64;
constexpr int SPACE3D_MAX_NOZZLES = 8;
struct Space3dSettings {
    int volume_explosions; // explosions of the game's three explosion types become volumes
    int trace_interval_ms; // 0: no traces
};
struct Space3dFlight {
    int (*camera_script_running)();
    // Fills the camera, the ships and the explosions of a new scene (its billboards are empty),
    // and marks in `drawn` the slots the renderer draws in place of the game's sprite.
    void (*gather)(SpaceScene* scene, uint8_t drawn[SPACE3D_OBJECT_SLOTS], int view_x, int view_y,
                   uint32_t now_ms, const Space3dSettings* settings);
    // A sprite's view depth in world units, 1 in *far for a backdrop object; an engine flame may
    // move its x, y (inside the view window) onto a nozzle of its ship's model.
    void (*sprite_depth)(const SpaceScene* scene, int slot, float* x, float* y, float* depth,
                         int* far);
    void (*after_scene)(const SpaceScene* scene); // the scene finished (the demo drivers)
    void (*pose_ship)();
};
void space3d_set_flight(const Space3dFlight* flight); // null: none
// The HD model of an object type: whether there is one, and its span, the model scale and its
// engine nozzles (model units); the count of nozzles, 0 without a model.
int space3d_type_has_model(int type);
int space3d_model_info(int type, float* span, float* model_scale,
                       float nozzles[SPACE3D_MAX_NOZZLES][3]);

// HD cockpit plates.
void cockpit_plate_snapshot(int view);
void cockpit_plate_load(int view);
const uint8_t* cockpit_plate_mask(); // 64000 bytes, never null; 0 = the plate covers it
const uint8_t* cockpit_plate_reference(int* left, int* top, int* right, int* bottom);
int cockpit_plate_hand(float rect[4], float* x, float* y);
void cockpit_dump_if_due(const uint8_t* palette);
// What the plates ask of the flight, which owns the cockpit's state; the flight registers it at
// start-up. Unset: no cockpit, and no plate ever shows.
struct CockpitPlateFlight {
    int (*cockpit_type)(); // the cockpit drawn, 0..4 (4 the simulator's)
    int (*view_mode)();    // the flight's view type (0..3 the cockpit views, 4 the chase)
    int (*simulator)();    // 1 while the simulator runs
    int (*stick_frame)();  // the hand's frame, 0..16
    void (*set_stick_frame)(int frame);
    int (*has_hand)();   // the cockpit has a hand shape
    void (*draw_hand)(); // draws the hand for the stick frame over its background
};
void cockpit_plate_set_flight(const CockpitPlateFlight* flight); // null: none

// HD text and HUD symbols.
void hdtext_capture_char(int font, int character, int x, int y, int width, int height,
                         const uint8_t* glyph, int foreground_key, int background_key,
                         int foreground, int background, int frame_viewport);
void hdtext_capture_symbol(const Shape* shape, int frame, int kind, int x, int y, int clear_colour,
                           int add_view_offset);
void hdtext_capture_line(int x0, int y0, int x1, int y1, int colour, int clear_colour,
                         int add_view_offset);
void hdtext_capture_dot(int x, int y, int colour, int colour_under);
// Fills the 64000-entry cover with -1 (the frame's pixel stands), then covers the HD glyphs.
int hdtext_draw_frame(const uint8_t* pixels, const uint8_t* palette, int16_t* cover);

// The HD asset folders: 1 and the full path of the file in the first folder that holds it.
// A name read from a file (a cue, the voices' text index) goes through the named search, which
// refuses one that could lead outside the folders.
int cutscene_find_asset(const char* file, char* path, size_t path_size);
int cutscene_find_named_asset(const char* name, char* path, size_t path_size);
// 1: the paths that do not open are remembered and not tried again until 0 (a scene's run).
void hd_assets_remember_misses(int on);

// One MP4 movie decoded to BGRA frames on the caller's clock (render/cutscene_video.h).
struct CutsceneVideo;
CutsceneVideo* cutscene_video_open(const char* path);
void cutscene_video_close(CutsceneVideo* video);
int cutscene_video_advance(CutsceneVideo* video, uint32_t t_ms); // 1 new frame, 0, -1 ended
const uint8_t* cutscene_video_pixels(const CutsceneVideo* video, int* width, int* height);
int cutscene_video_rewind(CutsceneVideo* video);

// The video capture (SR1_PRISM_RECORD): the renderer asks once per present how many video
// frames are due (0..30) for its back-buffer size and hands the composed BGRA frame over with
// that count; the game mixer's callback hands its mix and its effects (16-bit stereo frames); the
// voice player says when a line starts and stops.
int record_requested();
int record_running();
int record_frames_due(int width, int height);
void record_write_frame(const uint8_t* pixels, int width, int height, int pitch, int repeat);
void record_game_audio(const uint8_t* samples, int frames, int rate);
void record_sfx_audio(const uint8_t* samples, int frames, int rate);
void record_voice_start(const char* path);
void record_voice_stop();
void record_stop(); // also run at exit

// Cutscenes: 0 when the movie is missing, and the caller draws its own scene. The movie's file
// is "<name>.mp4", the name cut to 251 characters so that the file name stays within 255.
int cutscene_find_mp4(const char* name, char* path, size_t path_size);
// 1 when an HD pack lies beside the program's folder; found out once and kept.
int hd_assets_installed();
int cutscene_play(const char* name);
int cutscene_play_with_cues(const char* name, const char* cues);
int cutscene_play_in_game_time(const char* name);
// The campaign's captions (the cinema text rows cleared, the text printed) and big centred
// titles for the movies' text and title cues; null: none drawn.
void cutscene_player_set_text(void (*caption)(const char* text), void (*title)(const char* text));
// The game frame a movie played in game time runs behind itself at the game's frame period:
// the flight's space frame (nonzero when it drew), its space buffer cleared and copied to the
// screen, and the cockpit. The flight registers it; unset calls do nothing.
struct CutsceneGameFrame {
    int32_t (*run_space_frame)();
    void (*clear_space_buffer)();
    void (*copy_space_to_screen)();
    void (*update_cockpit)();
};
void cutscene_set_game_frame(const CutsceneGameFrame* frame); // null: none
// The player's fighter class 0..3 for the event movies' names; the flight registers it (the
// choice reads the mission's tables). Unset: class 0.
void cutscene_set_player_ship_class(int (*ship_class)());
// The event movies: the first one missing, 0, and the caller plays the drawn scene.
int cutscene_play_landing(int damage);
int cutscene_play_landing_approach();
int cutscene_play_ejection();
int cutscene_play_stranded();
int cutscene_play_death();
int cutscene_play_escape();

// Room videos.
int room_video_open(const char* name, const char* const* variants, int count, int key_colour,
                    int rows);
int room_video_open_plain(const char* name, int key_colour, int rows);
void room_video_close();
int room_video_hotspot(int index, int* left, int* top, int* right, int* bottom);
void room_video_show_layer(int index, int on);
void room_video_idle(int ms_left);

// The HD medal case.
int medal_case_open(int rank);
int medal_case_is_open();
void medal_case_clear_medals();
int medal_case_place_medal(const Shape* art, int frame, int x, int y);
void medal_case_compose();
void medal_case_close();

// The shape and script dumps; returns at once when neither is asked for.
void script_dump_run();
