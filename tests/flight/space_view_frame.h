// A small space view for drawing tests: frameViewport becomes a fresh width x height buffer
// filled with one colour, centred, and everything it replaced comes back when the scope ends.
#pragma once

#include "engine/view_window.h"
#include "engine/viewport.h"
#include "flight/views.h"

#include <gtest/gtest.h>

class SpaceViewFrame {
  public:
    // True when the buffer could be had.
    bool Open(int width, int height, uint8_t colour) {
        saved_frame_ = frameViewport;
        saved_width_ = nViewWidth;
        saved_centre_x_ = sViewCentreX;
        saved_centre_y_ = sViewCentreY;
        Viewport vp{};
        SetViewportClip(&vp, 0, 0, int16_t(width - 1), int16_t(height - 1));
        if (alloc_viewport(&vp, colour, 0) != 1) return false;
        open_ = true;
        frameViewport = vp;
        nViewWidth = int16_t(width);
        sViewCentreX = int16_t(width / 2);
        sViewCentreY = int16_t(height / 2);
        return true;
    }
    void Close() {
        if (!open_) return;
        free_viewport(&frameViewport);
        frameViewport = saved_frame_;
        nViewWidth = saved_width_;
        sViewCentreX = saved_centre_x_;
        sViewCentreY = saved_centre_y_;
        open_ = false;
    }
    ~SpaceViewFrame() { Close(); }

  private:
    bool open_ = false;
    Viewport saved_frame_{};
    int16_t saved_width_ = 0, saved_centre_x_ = 0, saved_centre_y_ = 0;
};
