/*
 * Joins engine functions and state to the callback slots that the platform layer offers. Small
 * adapters give engine data the signatures the platform calls for, constant tables group them, and
 * engine_register_hooks hands these over. Control then comes back from the platform through the
 * tables, and the adapters read the engine's globals at the moment of each call.
 */
#include "engine/engine_hooks.h"

#include "engine/colors.h"
#include "engine/memory.h"
#include "engine/pointer.h"
#include "engine/popup.h"
#include "engine/raster.h"
#include "engine/shape.h"
#include "engine/view_window.h"
#include "engine/viewport.h"
#include "platform/dib.h"
#include "platform/event_queue.h"
#include "platform/joystick_calibration.h"
#include "platform/presenter.h"
#include "platform/startup.h"

namespace {

void ScreenMoved(uint8_t* pixels) {
    // Both fields must follow the move, or one of them would still point at the screen's former
    // pixels.
    dibViewport.pixels = pixels;
    dibViewport.owned_buffer = pixels;
}

void ViewCentre(int* x, int* y) {
    *x = sViewCentreX;
    *y = sViewCentreY;
}

int BandWindow() {
    return cViewWindowIndex == VIEW_WINDOW_BAND;
}

void HeapCounters(int32_t* current, int32_t* max, int32_t* total) {
    *current = nGuardedCurrent;
    *max = nGuardedMax;
    *total = nGuardedTotal;
}

// The clear colour is copied here, entry 14 of acColorIndex, which is 191. That array holds
// constants, so it is ready whichever source file's statics are set up first.
const PresentViewSource kViewSource = {ViewCentre, BandWindow, BuildViewWindowMask,
                                       acColorIndex[COLOR_SPACE_CLEAR]};

const PointerDrawing kPointerDrawing = {PointerClipBounds,   PointerDrawsOnFrameBuffer,
                                        SaveUnderPointer,    DrawPointer,
                                        RestoreUnderPointer, RefreshPointer};

// What the OpenGL presenter needs to redraw sprites.
int SpriteFrame(const Shape* shape, int frame, PresentSpriteFrame* out) {
    // The offsets are asked for once the size lookup has succeeded. On 0 the struct may be partly
    // filled, so its fields count only with a nonzero result.
    return GetShapeFrameSize(shape, frame, &out->width, &out->height, &out->hot_x, &out->hot_y) &&
           GetShapeFrameOffsets(shape, frame, &out->frame_offset, &out->first_offset);
}
void DecodeSprite(const Shape* shape, int frame, uint8_t* buffer, int width, int height, int hot_x,
                  int hot_y) {
    DrawShapeToBuffer(shape, frame, buffer, width, height, hot_x, hot_y);
}
int SpriteClip(const Viewport* viewport, int* left, int* top, int* right, int* bottom) {
    // A viewport without pixels or row offsets has nothing to draw on; the four outputs are then
    // left untouched.
    if (!viewport->pixels || !viewport->row_offsets) return 0;
    *left = viewport->left;
    *top = viewport->top;
    *right = viewport->right;
    *bottom = viewport->bottom;
    return 1;
}
const PresentSpriteSource kSpriteSource = {GetShapeFrameCount, SpriteFrame,
                                           DecodeSprite,       LookupCosSin,
                                           SpriteClip,         CopyFrameWithoutPointer};

// The calibration dialogue's steps in the game's one-line message box.
void ShowCalibrationBox(const char* text) {
    // The text goes in as an argument, so a percent sign in it is not taken for a format.
    ShowMessageBox(FONT_MESSAGE_BOX, "%s", text);
}
const CalibrationBoxHooks kCalibrationBox = {ShowCalibrationBox, CloseMessageBox};

} // namespace

// The tables passed here live as long as the program, so their addresses stay valid after this
// returns.
void engine_register_hooks() {
    dib_set_frame_hook(ScreenMoved);
    present_set_view_source(&kViewSource);
    present_set_sprite_source(&kSpriteSource);
    // FreeMem makes this call while the block is still allocated, so its address cannot yet belong
    // to new art.
    mem_set_block_free_hook(present_forget_art);
    event_queue_set_pointer_drawing(&kPointerDrawing);
    SetMemoryInfoSource(HeapCounters);
    joycal_set_box_hooks(&kCalibrationBox);
}
