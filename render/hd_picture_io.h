// What the HD medal case and the room videos show their pictures through: by default the
// presenter's picture layer and the game's tick clock; tests record the calls on a clock of
// their own.
#pragma once

#include <cstdint>

struct HdPictureIo {
    uint32_t (*now_ms)();
    int (*can_show)(); // a picture can be shown
    int (*show)(const uint8_t* pixels, int width, int height);
    void (*hide)();
    void (*set_key)(int key, int rows);
    void (*idle)(); // the last frame again, with the new picture
};

// The presenter's calls.
const HdPictureIo* hd_picture_game_io();
