#include "engine/pointer.h"

#include "engine/shape.h"
#include "engine/viewport.h"
#include "platform/dib.h"
#include "platform/event_queue.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

constexpr int POINTER_DIRTY_MARGIN = 16;
// What the pointer covers; no frame covers more pixels than the screen has.
uint8_t s_save_under[FRAME_SIZE_BYTES];
int s_saved = 0;
int16_t s_saved_x = 0, s_saved_y = 0;
struct {
    int left, top, right, bottom;
} s_dirty = {FRAME_WIDTH - 1, FRAME_HEIGHT - 1, 0, 0};
int s_shape_set = 0;

int PointerDrawable() {
    return nMouseVisible != 0 && mouseCursor.viewport && mouseCursor.shape && s_shape_set;
}

void GrowDirty(int x, int y) {
    s_dirty.left = std::min(s_dirty.left, x - POINTER_DIRTY_MARGIN);
    s_dirty.top = std::min(s_dirty.top, y - POINTER_DIRTY_MARGIN);
    s_dirty.right = std::max(s_dirty.right, x + POINTER_DIRTY_MARGIN);
    s_dirty.bottom = std::max(s_dirty.bottom, y + POINTER_DIRTY_MARGIN);
}

} // namespace

void SetMouseShape(const Shape* shape, int frame) {
    s_shape_set = 1;
    mouseCursor.shape = shape;
    mouseCursor.frame = int16_t(frame);
}

void SaveUnderPointer() {
    if (!PointerDrawable()) return;
    if (SaveUnderShape(mouseCursor.viewport, s_save_under, sizeof s_save_under, mouseCursor.x,
                       mouseCursor.y, mouseCursor.shape, mouseCursor.frame) < 0)
        return;
    s_saved_x = mouseCursor.x;
    s_saved_y = mouseCursor.y;
    s_saved = 1;
    GrowDirty(mouseCursor.x, mouseCursor.y);
}

void DrawPointer() {
    if (!PointerDrawable()) return;
    DrawShape(mouseCursor.viewport, mouseCursor.x, mouseCursor.y, mouseCursor.shape,
              mouseCursor.frame);
    GrowDirty(mouseCursor.x, mouseCursor.y);
}

void RestoreUnderPointer() {
    if (!PointerDrawable() || !s_saved) return;
    RestoreUnderShape(mouseCursor.viewport, s_save_under, sizeof s_save_under, s_saved_x, s_saved_y,
                      mouseCursor.shape, mouseCursor.frame);
    GrowDirty(s_saved_x, s_saved_y);
    s_saved = 0;
}

void RefreshPointer() {
    // The frame ends as it began, so the pointer's draw and restore leave its dirty mark alone.
    uint8_t was_dirty = cDIBDirty;
    s_dirty = {FRAME_WIDTH - 1, FRAME_HEIGHT - 1, 0, 0};
    s_saved = 0;
    SaveUnderPointer();
    DrawPointer();
    DIBupdate(s_dirty.left, s_dirty.top, s_dirty.right, s_dirty.bottom);
    RestoreUnderPointer();
    cDIBDirty = was_dirty;
}

int PointerDrawsOnFrameBuffer() {
    const Viewport* view = mouseCursor.viewport;
    return view && view->pixels && view->pixels == DIBgetBits();
}

int CopyFrameWithoutPointer(const uint8_t* frame, uint8_t* frame_copy) {
    if (!frame || !frame_copy || frame != DIBgetBits() || !PointerDrawable() || !s_saved ||
        !PointerDrawsOnFrameBuffer())
        return 0;
    // The shape code draws only on the screen's own viewports: the pointer comes off the frame
    // for the copy and goes back on, leaving the frame and its dirty mark as they were.
    static uint8_t drawn[FRAME_SIZE_BYTES];
    const uint8_t was_dirty = cDIBDirty;
    const Viewport* view = mouseCursor.viewport;
    int done = 0;
    if (SaveUnderShape(view, drawn, sizeof drawn, s_saved_x, s_saved_y, mouseCursor.shape,
                       mouseCursor.frame) >= 0) {
        RestoreUnderShape(view, s_save_under, sizeof s_save_under, s_saved_x, s_saved_y,
                          mouseCursor.shape, mouseCursor.frame);
        std::memcpy(frame_copy, frame, FRAME_SIZE_BYTES);
        RestoreUnderShape(view, drawn, sizeof drawn, s_saved_x, s_saved_y, mouseCursor.shape,
                          mouseCursor.frame);
        done = 1;
    }
    cDIBDirty = was_dirty;
    return done;
}

int PointerClipBounds(int* left, int* top, int* right, int* bottom) {
    const Viewport* view = mouseCursor.viewport;
    if (!view) return 0;
    *left = view->left;
    *top = view->top;
    *right = view->right;
    *bottom = view->bottom;
    return 1;
}

// Every global of this module back to its start value, so that one test cannot leave state
// for the next.
void ResetPointerState() {
    std::fill(std::begin(s_save_under), std::end(s_save_under), uint8_t{});
    s_saved = 0;
    s_saved_x = s_saved_y = 0;
    s_dirty = {FRAME_WIDTH - 1, FRAME_HEIGHT - 1, 0, 0};
    s_shape_set = 0;
}
