// The demo's space frame: the objects the projection placed, drawn farthest first (far backdrop
// frames, dust dots and rotated sprites), the cockpit over them in the cockpit views, and the
// frame's border; the object sprites by object type, loaded from the demo archives once each;
// and the pause panel drawn over any frame while the flight is paused or the window has lost
// focus. Drawing reads the simulation's state and draws no random numbers.
//
// Game thread only.
#pragma once

#include "nebulon/nbl_cmf.h"
#include "nebulon/nbl_font.h"
#include "nebulon/nbl_sprite.h"

#include <cstdint>

struct NblDemoContext;

constexpr int NBL_OBJECT_TYPES = 58;
constexpr int NBL_SPACE_HIT_RECTS = 10; // the sprites of slots 0..9
constexpr int NBL_BACKDROP_FRAMES = 10; // "PLNT" 1 frames 32..41
constexpr int NBL_BACKDROP_FIRST_FRAME = 32;
constexpr int NBL_FAR_DOT_COLOUR = 128;
constexpr int NBL_TEXT_COLOUR = 129;
constexpr int NBL_BORDER_COLOUR = 255;

// One object type's sprites: its decoded frames (owned), or absent (the art is not in the
// demo's data: nothing is drawn).
struct NblSpriteSet {
    NblImage* images = nullptr;
    uint32_t image_count = 0;
    uint32_t absent = 0;
};

// Where one object type's art lies: chunk type and id, the archive (0 PCShipV00, 1 Spaceflight)
// and how many frames the set holds.
enum NblArchiveChoice : int {
    NBL_ARCHIVE_SHIP = 0,  // CMFs/PCShipV00.CMF
    NBL_ARCHIVE_SPACE = 1, // CMFs/Spaceflight.CMF
    NBL_ARCHIVE_EITHER = 2 // Spaceflight when it holds the chunk, else PCShipV00
};
struct NblSpriteSource {
    char chunk[5] = {};
    uint32_t id = 0;
    uint32_t frames = 0;
    int archive = NBL_ARCHIVE_SPACE;
};
// The source of `object_type`'s art by the demo's table (its class from the ship classes in
// force for the fighters and capital ships): 0, or -1 with "Unsupported NBL flight object type
// %d" set for a type the demo has no art for.
int nbl_object_sprite_source(int object_type, NblSpriteSource* source);

// Loads one set from the archives: 0 with the set filled (or marked absent when the ejected
// pilot's art is in neither archive, which says so on standard error); -1 with the error text
// set and the set left empty. A set loaded or marked absent already returns 0 at once.
int nbl_load_sprite_set(const CmfArchive& ship, const CmfArchive& space, int object_type,
                        NblSpriteSet* set);
// The same for the demo's own table of 58 sets from the running demo's archives (also
// declared in nebulon/nbl_demo.h).
int nbl_load_object_sprites(int object_type);
// The demo's set of a type (null past the table); loaded or not.
const NblSpriteSet* nbl_object_sprite_set(int object_type);
void nbl_free_sprite_set(NblSpriteSet* set);
// Frees every set of the table and the backdrop frames' textures (before the renderer goes);
// a type left out of the frames is said again after it.
void nbl_free_object_sprites();

// The cockpit's drawing over a cockpit view's frame, registered by the cockpit; each may be
// null (nothing drawn), each answers 0 or -1 with the error text set. The frame calls the flash
// first, and in the cockpit views the target markers (with the sprites' boxes), the sway of
// the cockpit picture, the instruments, the texts and the overlays.
struct NblCockpitDrawing {
    int (*flash)() = nullptr;
    int (*target_markers)(const NblRect hits[NBL_SPACE_HIT_RECTS]) = nullptr;
    void (*sway)(int* x, int* y) = nullptr; // the cockpit picture's offset
    int (*instruments)() = nullptr;
    int (*texts)() = nullptr;
    int (*overlays)() = nullptr;
};
// Registers the cockpit's drawing (copied; null: none).
void nbl_set_cockpit_drawing(const NblCockpitDrawing* drawing);

// The screen boxes of the sprites of slots 0..9 in the last frame drawn (width 0: not drawn).
const NblRect* nbl_space_hit_rects();

// One flight frame on the context's renderer: 0, or -1 with the error text set.
int nbl_draw_space_frame(const NblDemoContext& context);
// The pause panel: the hint to press Escape or P when paused (with or without Escape), or to
// return to the game when the window lost focus. 0 or -1.
int nbl_draw_pause_overlay(const NblDemoContext& context, int escape_hint, int paused);
// The line the pause panel shows at y 200.
const char* nbl_pause_hint(int escape_hint, int paused);
