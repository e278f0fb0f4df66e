#include "engine/engine_hooks.h"

#include "engine/colors.h"
#include "engine/memory.h"
#include "engine/pointer.h"
#include "engine/popup.h"
#include "engine/view_window.h"
#include "engine/viewport.h"
#include "platform/dib.h"
#include "platform/event_queue.h"
#include "platform/joystick_calibration.h"
#include "platform/presenter.h"
#include "platform/startup.h"

namespace {

void ScreenMoved(uint8_t* pixels) {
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

const PresentViewSource kViewSource = {ViewCentre, BandWindow, BuildViewWindowMask,
                                       acColorIndex[COLOR_SPACE_CLEAR]};

const PointerDrawing kPointerDrawing = {PointerClipBounds,   PointerDrawsOnFrameBuffer,
                                        SaveUnderPointer,    DrawPointer,
                                        RestoreUnderPointer, RefreshPointer};

// The calibration dialogue's steps in the game's one-line message box.
void ShowCalibrationBox(const char* text) {
    ShowMessageBox(FONT_MESSAGE_BOX, "%s", text);
}
const CalibrationBoxHooks kCalibrationBox = {ShowCalibrationBox, CloseMessageBox};

} // namespace

void engine_register_hooks() {
    dib_set_frame_hook(ScreenMoved);
    present_set_view_source(&kViewSource);
    event_queue_set_pointer_drawing(&kPointerDrawing);
    SetMemoryInfoSource(HeapCounters);
    joycal_set_box_hooks(&kCalibrationBox);
}
