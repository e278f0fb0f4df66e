// The sprite atlas and the billboards drawn from it: every distinct sprite frame of the scene's
// billboards is decoded once into a 2048 x 2048 atlas of palette indices (255 see-through),
// packed on shelves, and each recorded frame turns the billboards into quads of six vertices
// that the billboard pass draws depth-tested with the ships.
#pragma once

#include "render/space_scene.h"

#include <cstdint>
#include <vector>

struct D3dFrameRect;

constexpr uint32_t D3D_SPRITE_ATLAS_SIZE = 2048;
constexpr int D3D_ATLAS_ENTRIES = 2048;
// Staging bytes 0..1023 carry the palette; the frame's sprite uploads follow.
constexpr uint64_t D3D_SPRITE_STAGING_START = 1024;
constexpr uint32_t D3D_BILLBOARD_VERTEX_FLOATS = 6; // position 2, texcoord 2, depth, sky

// One decoded frame: its key, and where its pixels lie in the atlas.
struct D3dAtlasEntry {
    const Shape* shape = nullptr;
    uint32_t frame_offset = 0;
    int16_t shape_word = 0, frame = 0, width = 0, height = 0, hot_x = 0, hot_y = 0;
    uint32_t x = 0, y = 0;
};

// The atlas's bookkeeping, one member of the renderer's record (reset with it).
struct D3dSpriteAtlas {
    uint8_t atlas_filled = 0;   // the atlas texture holds sprites
    uint8_t palette_filled = 0; // the palette texture holds a palette
    int32_t count = 0;
    D3dAtlasEntry entries[D3D_ATLAS_ENTRIES];
    uint32_t next_x = 0, shelf_top = 0, shelf_height = 0;
    std::vector<uint8_t> scratch; // one frame's decoded pixels, grown as frames need
    // This frame's billboard vertices, as written into the vertex buffer.
    float vertices[SCENE_MAX_BILLBOARDS * 6 * D3D_BILLBOARD_VERTEX_FLOATS] = {};
    int32_t vertex_count = 0;
};

// The entry of the billboard's frame, found in the cache or decoded into the atlas through the
// staging buffer at *staging_offset (advanced past it); *atlas_opened says the atlas is being
// written this frame. -1 when it cannot be drawn this frame: the scene is not new, the frame is
// too large, the staging buffer is full (it waits for a later frame), or the atlas or the cache
// is full, which also sets *overflow.
int d3d_atlas_place(const SceneBillboard& billboard, uint64_t* staging_offset, int* atlas_opened,
                    int* overflow);
// Drops the cached frames of shapes within a freed block of the game's memory: another shape
// loaded at the same address could match their keys and be drawn with their pixels.
void d3d_forget_art(const void* block, int64_t size_bytes);
// Empties the cache and the packer; the atlas's pixels stay until new sprites cover them.
void d3d_atlas_reset();
// Once per recorded frame with a scene: the palette, the placements (the atlas rebuilt from this
// frame's sprites alone when they overflow it) and the vertices.
void d3d_update_sprites();
// The billboard pass into the scene target; nothing without vertices.
void d3d_draw_billboards(const D3dFrameRect& frame);
