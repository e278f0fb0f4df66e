/*
 * Turns the current view window's span list into a byte mask of the frame and gives the offset at
 * which the 3D view sits in that frame. The mask is built from the globals that the view set-up
 * writes, while the offset depends on its arguments alone. Spans reaching outside the frame are
 * cut to it.
 */
#include "engine/view_window.h"

#include "platform/dib.h"

#include <cstring>

const ViewWindow* pViewWindow = nullptr;
uint8_t cViewWindowIndex = 0;
int16_t sViewCentreX = 0;
int16_t sViewCentreY = 0;
int32_t nAutopilotView = 0;

void BuildViewWindowMask(uint8_t* mask) {
    if (!mask) return;
    if (nAutopilotView > 0 || cViewWindowIndex == VIEW_WINDOW_FULL_SCREEN || !pViewWindow) {
        std::memset(mask, 1, FRAME_SIZE_BYTES);
        return;
    }
    std::memset(mask, 0, FRAME_SIZE_BYTES);
    const ViewWindow& window = *pViewWindow;
    if (!window.spans) return;
    // A list without its -1 end mark still stops, after 2048 spans at the latest.
    const int32_t count = window.span_count < 2048 ? window.span_count : 2048;
    for (int32_t i = 0; i < count; ++i) {
        const ViewSpan& span = window.spans[i];
        if (span.x == -1) break;
        int64_t start = int64_t(span.y) * FRAME_WIDTH + span.x;
        int64_t length = span.length;
        if (start > FRAME_SIZE_BYTES - 1) continue;
        // A span that begins before the frame loses that part: start -5 with length 20 becomes
        // start 0 with length 15.
        if (start < 0) {
            length += start;
            start = 0;
        }
        if (length > FRAME_SIZE_BYTES - start) length = FRAME_SIZE_BYTES - start;
        if (length > 0) std::memset(mask + start, 1, size_t(length));
    }
}

void ViewWindowOffset(const ViewWindow* window, int view_index, int external, int* x, int* y) {
    const bool corner = window && view_index != VIEW_WINDOW_FULL_SCREEN && !external;
    if (x) *x = corner ? window->left : 0;
    if (y) *y = corner ? window->top : 0;
}

// Every global of this module back to its start value, so that one test cannot leave state
// for the next.
void ResetViewWindowState() {
    pViewWindow = nullptr;
    cViewWindowIndex = 0;
    sViewCentreX = 0;
    sViewCentreY = 0;
    nAutopilotView = 0;
}
