// Animated room backgrounds: a room's looping MP4 video shown behind the game frame where the
// game's pixels in its top rows are of the key colour, with PNG layers laid over it and the
// room's hot spots moved to match, from the room file "room-<name>.txt". The video advances
// while the game waits for its next frame. One room video is open at a time.
#pragma once

#include "render/hd_picture_io.h"
#include "render/render_services.h"

#include <cstddef>
#include <cstdint>

inline constexpr int kRoomHotSpots = 24, kRoomLayers = 16;
inline constexpr int kRoomNameMax = 31;
inline constexpr int kRoomIdleMinMs = 20; // less left before the next game frame: no decoding

// The room file: "layer <index> <x> <y>" defines a layer at x, y of the video; any other line
// not beginning "#" is "<index> <left> <top> <right> <bottom>", a hot spot in 320x200
// coordinates. Lines of more than 255 characters, lines that do not read completely and
// indexes out of range are skipped.
struct RoomHotSpot {
    uint8_t defined;
    int16_t left, top, right, bottom;
};
struct RoomLayerPlace {
    uint8_t defined;
    int32_t x, y;
};
struct RoomFile {
    RoomHotSpot hot_spots[kRoomHotSpots];
    RoomLayerPlace layers[kRoomLayers];
};
void room_file_parse(const char* text, size_t size, RoomFile* room);

// A layer of width x height BGRA at x, y over a frame: each layer pixel of alpha A above 0
// inside the frame turns the frame's blue, green and red d into d + A x (s - d) / 255; the
// frame's alpha stays.
void room_video_blend_layer(uint8_t* frame, int frame_width, int frame_height, const uint8_t* layer,
                            int width, int height, int x, int y);

int room_video_is_open();

// What the open video did: the loops it finished, whether layer `index` is defined, shown and
// loaded, and the picture's pixels last shown (null when none).
uint32_t room_video_loops();
int room_video_layer_state(int index, int* defined, int* shown, int* loaded);
const char* room_video_name(); // "" when none is open

// For tests: the calls the video shows through (null: the presenter's), and every global back
// to its start value.
void room_video_set_io(const HdPictureIo* io);
void room_video_reset_state();
