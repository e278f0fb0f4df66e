// The 320 x 200 screen the drawing fuzz targets draw into, made once per process.
#pragma once

#include "engine/viewport.h"

inline Viewport& FuzzScreen() {
    static Viewport view = [] {
        display_mode = DISPLAY_MODE_MCGA;
        Viewport v{};
        SetViewportClip(&v, 0, 0, 319, 199);
        alloc_viewport(&v, 0, 0);
        return v;
    }();
    return view;
}
