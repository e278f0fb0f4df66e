// One frame's 3D space scene: what the space hooks collect while the game draws its space view
// and the renderer draws in its place. World units are the game's 8.8 units divided by 256; every
// position is relative to the camera.
#pragma once

#include <cstdint>

struct Shape;

constexpr int SCENE_MAX_SHIPS = 64;
constexpr int SCENE_MAX_BILLBOARDS = 160;
constexpr int SCENE_MAX_EXPLOSIONS = 24;

struct SceneShip {
    float position[3];
    float right[3], up[3], forward[3];
    float radius;
    float sprite_span; // how wide the game's sprite would be, world units
    int32_t type;
    int32_t capital;
    int32_t type_group;
    int32_t slot;
};

struct SceneExplosion {
    float position[3];
    float size;
    uint32_t start; // ms of the game's ticks when it began
    int32_t duration_ms;
    float seed; // 0.00 .. 9.99
    int32_t slot;
};

struct SceneBillboard {
    float corners[4][2]; // (left, top), (left, bottom), (right, top), (right, bottom)
    float depth;
    int32_t far;
    const Shape* shape;
    int16_t frame;
    int16_t width, height;
    int16_t hot_x, hot_y;
    uint32_t frame_offset;
    int16_t shape_word;
    int32_t art_number;
    int32_t slot;
};

struct SpaceScene {
    float camera_right[3];
    float camera_up[3];
    float camera_forward[3];
    float camera_position[3];
    float view_centre_x, view_centre_y;
    float near_plane;
    int32_t ship_count;
    SceneShip ships[SCENE_MAX_SHIPS];
    int32_t billboard_count;
    SceneBillboard billboards[SCENE_MAX_BILLBOARDS];
    int32_t explosion_count;
    SceneExplosion explosions[SCENE_MAX_EXPLOSIONS];
};
