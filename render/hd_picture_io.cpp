/*
 * Binds the HdPictureIo table to the presenter's picture layer and the tick clock through
 * captureless lambdas, whose order must match the fields of the struct.
 */
#include "render/hd_picture_io.h"

#include "platform/presenter.h"
#include "platform/win32.h"

namespace {

const HdPictureIo kGameIo = {
    [] { return win32_get_tick_count(); },
    [] { return present_can_show_picture(); },
    [](const uint8_t* pixels, int w, int h) { return present_show_picture(pixels, w, h); },
    [] { present_hide_picture(); },
    [](int key, int rows) { present_set_picture_key(key, rows); },
    [] { present_idle(); },
};

} // namespace

const HdPictureIo* hd_picture_game_io() {
    return &kGameIo;
}
