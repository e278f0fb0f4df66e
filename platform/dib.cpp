/*
 * Keeps the picture as palette indices in one heap buffer beside a 256-entry palette, hands both
 * to the presenter and holds the caller to a frame period. DIBslamReal is the paced path: it draws
 * the pointer into a changed frame, presents it, takes the pointer out again and waits. DIBupdate
 * and the whole-palette setters present at once, with no pointer and no wait. These paths share
 * present_or_die, which counts presents and ends the program when one fails. DIBinstall starts the
 * presenter and allocates the frame; DIBremove undoes both.
 */
#include "platform/dib.h"

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/event_queue.h"
#include "platform/paths.h"
#include "platform/presenter.h"
#include "platform/startup.h"
#include "platform/win32.h"

#include <SDL.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <iterator>

int16_t display_mode = -1;
uint8_t DIBpalette[PALETTE_BYTES];
int16_t asSavedPalette[PALETTE_ENTRIES][3];
uint8_t cDIBDirty = 0;
std::atomic<int32_t> nFrameMilliseconds{SCENE_FRAME_MS};
float fFlightMaxFps = FLIGHT_MAX_FPS_DEFAULT;

namespace {

uint8_t* s_frame = nullptr;
void (*s_before_present)() = nullptr;
void (*s_after_present)() = nullptr;
void (*s_wait_hook)(int ms_left) = nullptr;
void (*s_frame_hook)(uint8_t* pixels) = nullptr;
int (*s_present_hook)(const uint8_t* pixels, const uint8_t* palette) = nullptr;
// Carries the picture across a free and a re-creation of the frame.
uint8_t s_saved_frame[FRAME_SIZE_BYTES];
SDL_Window* s_window = nullptr;

uint32_t s_next_frame_ms = 0; // 0: no wait
// 1 while the flight's period is in force, so that a new rate cap takes effect at once; otherwise
// AdjustFlightMaxFps only stores the cap.
uint8_t s_flight_pacing = 0;
uint32_t s_last_wait_end_ms = 0;
bool s_have_wait_end = false;
uint32_t s_present_count = 0;

uint32_t default_now() {
    return win32_get_tick_count();
}
void default_sleep(uint32_t ms) {
    win32_sleep(ms);
    // A quit signal during the wait takes the path of a quit event.
    if (clock_quit_requested()) QuitProgram();
}
uint32_t (*s_now_ms)() = default_now;
void (*s_sleep_ms)(uint32_t) = default_sleep;

// The pointer as the screen last showed it, with the frame pixels around it. The frame wait
// redraws it only when it moved or changed, when what lies under it changed, or when the
// screen was presented without it since.
constexpr int POINTER_REACH = 16; // the pointer's extent around its position
constexpr int POINTER_AREA = 2 * POINTER_REACH + 1;
// The pointer's drawing when its viewport is the frame buffer, else null.
const PointerDrawing* pointer_on_frame() {
    const PointerDrawing* drawing = event_queue_pointer_drawing();
    return drawing && drawing->on_frame_buffer() ? drawing : nullptr;
}

struct PointerShown {
    bool shown = false;
    int16_t x = 0, y = 0;
    const Shape* shape = nullptr;
    int16_t frame = 0;
    // Zero where the area lies outside the frame, so two copies taken at the same place can be
    // compared byte for byte.
    uint8_t under[POINTER_AREA * POINTER_AREA] = {};
};
PointerShown s_pointer_shown;

// Copies the frame around (x, y) into `out`, clipped to the frame, rows of POINTER_AREA.
void copy_under_pointer(int x, int y, uint8_t* out) {
    std::memset(out, 0, POINTER_AREA * POINTER_AREA);
    if (!s_frame) return;
    // Near an edge only the visible part is copied, to its own place in the row: x = 5 gives left
    // 0 and right 21, so 22 bytes go to columns 11 to 32 of `out`.
    const int left = x - POINTER_REACH < 0 ? 0 : x - POINTER_REACH;
    const int right = x + POINTER_REACH > FRAME_WIDTH - 1 ? FRAME_WIDTH - 1 : x + POINTER_REACH;
    // The area is wholly beside the frame: x = 340 gives left 324 and right 319, and the copy
    // length below would not be positive.
    if (right < left) return;
    for (int row = y - POINTER_REACH; row <= y + POINTER_REACH; ++row) {
        if (row < 0 || row >= FRAME_HEIGHT) continue;
        std::memcpy(out + (row - (y - POINTER_REACH)) * POINTER_AREA + (left - (x - POINTER_REACH)),
                    s_frame + row * FRAME_WIDTH + left, size_t(right - left + 1));
    }
}

// Reads the frame as it is now, so callers use it only while the pointer is not drawn in the
// frame; otherwise `under` would hold the pointer's own pixels. A hidden pointer keeps the default
// fields.
PointerShown current_pointer() {
    PointerShown now;
    now.shown = nMouseVisible != 0 && mouseCursor.shape && mouseCursor.viewport;
    if (now.shown) {
        now.x = mouseCursor.x;
        now.y = mouseCursor.y;
        now.shape = mouseCursor.shape;
        now.frame = mouseCursor.frame;
        copy_under_pointer(now.x, now.y, now.under);
    }
    return now;
}

// Two hidden pointers are equal whatever their other fields hold.
bool same_pointer(const PointerShown& a, const PointerShown& b) {
    if (a.shown != b.shown) return false;
    return !a.shown || (a.x == b.x && a.y == b.y && a.shape == b.shape && a.frame == b.frame &&
                        std::memcmp(a.under, b.under, sizeof a.under) == 0);
}

void present_or_die(const char* name) {
    const int shown =
        s_present_hook ? s_present_hook(s_frame, DIBpalette) : present_frame(s_frame, DIBpalette);
    if (!shown) DIBvideoError(name);
    ++s_present_count;
    // The record is dropped because the picture may have gone out without the pointer. The next
    // frame wait then redraws it, unless DIBslamReal records it again first.
    s_pointer_shown = PointerShown{};
}

// Stores blue first, the reverse of the argument order, and keeps the low 8 bits of each colour:
// 256 becomes 0.
void set_entry(int n, int red, int green, int blue, uint8_t flag) {
    uint8_t* e = DIBpalette + 4 * n;
    e[0] = uint8_t(blue);
    e[1] = uint8_t(green);
    e[2] = uint8_t(red);
    e[3] = flag;
}

// Waits for the deadline, then sets the next one a period after the wait ended, not after the old
// deadline. A late frame therefore moves the later ones back instead of causing a burst: with a
// period of 62 and a deadline of 1000, a call at 1010 returns at once and the next deadline is
// 1072.
void frame_wait() {
    uint32_t now = s_now_ms();
    // By the signed difference, so that the wait holds when the 32-bit clock wraps.
    while (s_next_frame_ms != 0 && int32_t(s_next_frame_ms - now) > 0) {
        const uint32_t left_ms = s_next_frame_ms - now;
        if (const PointerDrawing* drawing = pointer_on_frame()) {
            const PointerShown pointer = current_pointer();
            if (!same_pointer(pointer, s_pointer_shown)) {
                // Drawing and restoring the pointer leaves the frame as it was, though the
                // screen drawing marks it dirty.
                const uint8_t dirty = cDIBDirty;
                drawing->refresh();
                cDIBDirty = dirty;
                // Remembered so that later turns of this loop redraw only after another change.
                s_pointer_shown = pointer;
            }
        }
        if (s_wait_hook) s_wait_hook(int(left_ms));
        // In-between frames come as often as the renderer takes them; otherwise one sleep to
        // when it asks to be offered one again, or to the deadline.
        const int extra = present_interpolated_frame(int(left_ms));
        // A positive `extra` sleeps 1 ms and tries again, a negative one sleeps that many ms but
        // not past the deadline (-5 with 3 ms left sleeps 3), and 0 sleeps out the rest.
        s_sleep_ms(extra > 0 ? 1 : extra < 0 ? std::min(uint32_t(-extra), left_ms) : left_ms);
        now = s_now_ms();
    }
    if (nShowFrameRate) {
        // Two waits ending in the same millisecond show no rate, which would divide by zero. Ends
        // 50 ms apart show 20.000000.
        if (s_have_wait_end && now != s_last_wait_end_ms) {
            char text[64];
            const int n =
                std::snprintf(text, sizeof text, "%f", 1000.0f / float(now - s_last_wait_end_ms));
            win32_text_out(nullptr, 0, 0, text, n);
        }
        s_last_wait_end_ms = now;
        s_have_wait_end = true;
    }
    s_next_frame_ms = now + uint32_t(nFrameMilliseconds.load());
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Frame buffer

void DIBinstall(SDL_Window* window) {
    s_window = window;
    if (!present_init(window)) DIBvideoError("DIBinstall");
    std::memset(DIBpalette, 0, sizeof DIBpalette);
    // DIBmakeDIB fills the new frame from this copy, so when no frame exists yet the picture
    // starts with every pixel at index 0.
    std::memset(s_saved_frame, 0, sizeof s_saved_frame);
    DIBmakeDIB();
    cDIBDirty = 1;
}

void DIBmakeDIB() {
    // Freeing saves the old picture first, and the copy below brings it back into the new buffer.
    if (s_frame) DIBfreeDIB();
    s_frame = static_cast<uint8_t*>(std::malloc(FRAME_SIZE_BYTES));
    if (!s_frame) DIBvideoError("DIBmakeDIB");
    // The hook gets the address before the picture is copied in, so anything it drew there would
    // be overwritten.
    if (s_frame_hook) s_frame_hook(s_frame);
    std::memcpy(s_frame, s_saved_frame, FRAME_SIZE_BYTES);
}

void DIBfreeDIB() {
    if (s_frame) {
        std::memcpy(s_saved_frame, s_frame, FRAME_SIZE_BYTES);
        std::free(s_frame);
    }
    s_frame = nullptr;
    // Called after s_frame is cleared, so DIBgetBits already gives null inside the hook, and
    // called even when there was no frame to free.
    if (s_frame_hook) s_frame_hook(nullptr);
}

void DIBremove() {
    DIBfreeDIB();
    present_shutdown();
    s_window = nullptr;
}

uint8_t* DIBgetBits() {
    // The address holds only until the next DIBmakeDIB or DIBfreeDIB; null while there is no
    // frame.
    return s_frame;
}

void DIBmarkDirty() {
    cDIBDirty = 1;
}

// The hooks and the wait run on every call, so an unchanged picture still keeps the sound work and
// the pace going; only the present depends on the dirty flag.
void DIBslamReal() {
    if (s_before_present) s_before_present();
    if (cDIBDirty == 1) {
        const PointerDrawing* pointer = pointer_on_frame();
        if (pointer) {
            pointer->save_under();
            pointer->draw();
        }
        present_or_die("DIBslamReal");
        // The frame in memory never keeps the pointer.
        if (pointer) {
            pointer->restore_under();
            // present_or_die has just cleared this record. Filling it in here, after the pixels
            // are restored, keeps the wait from drawing the same pointer again.
            s_pointer_shown = current_pointer();
        }
        cDIBDirty = 0;
    }
    if (s_after_present) s_after_present();
    frame_wait();
}

// The rectangle only decides whether to present; the whole frame goes out. (-10, -5, 20, 30) is
// clipped to start at 0, 0 and presents, while a left edge of 320 does nothing. cDIBDirty stays as
// it was, so a pending DIBslamReal still presents.
void DIBupdate(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    if (left < 0) {
        if (right < 0) return;
        left = 0;
    }
    if (left >= FRAME_WIDTH || right < 0) return;
    right = right < FRAME_WIDTH - 1 ? right : FRAME_WIDTH - 1;
    if (top < 0) {
        if (bottom < 0 || right < left) return;
        top = 0;
    } else if (right < left || bottom < 0 || top > FRAME_HEIGHT - 1) {
        return;
    }
    bottom = bottom < FRAME_HEIGHT - 1 ? bottom : FRAME_HEIGHT - 1;
    if (bottom < top) return;
    present_or_die("DIBupdate");
}

void DIBramPalette() {
    // Without a frame the new colours just wait in DIBpalette for a later present.
    if (s_frame) present_or_die("DIBramPalette");
}

void DIBleaveForMessage() {
    present_shutdown();
    if (s_window) SDL_SetWindowSize(s_window, FRAME_WIDTH, FRAME_HEIGHT);
}

void DIBvideoError(const char* name) {
    char text[1024];
    // SDL's error text is read before the shutdown and resize below, whose own SDL calls could
    // replace it.
    std::snprintf(text, sizeof text, "ERROR: %s - (%s)", name, SDL_GetError());
    present_shutdown();
    win32_output_debug_string(text);
    win32_output_debug_string("\n");
    if (s_window) SDL_SetWindowSize(s_window, FRAME_WIDTH, FRAME_HEIGHT);
    win32_message_box(s_window, text, "SDL Video Error", WIN32_MB_ICONERROR);
    ExitProgram(EXIT_STATUS_FATAL);
}

void dib_set_present_hook(int (*present)(const uint8_t* pixels, const uint8_t* palette)) {
    s_present_hook = present;
}

uint32_t dib_present_count() {
    return s_present_count;
}

// ---------------------------------------------------------------------------------------------
// Palette

void DIBsetPaletteEntry(int n, const int16_t rgb[3]) {
    // Neither presents nor marks the frame dirty: the colour appears with the next present made
    // for another reason.
    if (n < 0 || n >= PALETTE_ENTRIES || !rgb) return;
    set_entry(n, rgb[0], rgb[1], rgb[2], PALETTE_FLAG_SINGLE);
    for (int c = 0; c < 3; ++c)
        asSavedPalette[n][c] = rgb[c];
}

void DIBchangePaletteEntry(int n, const int16_t rgb[3]) {
    if (n < 0 || n >= PALETTE_ENTRIES || !rgb) return;
    const uint8_t* e = DIBpalette + 4 * n;
    // An unchanged colour leaves the entry's flag and its saved copy alone too.
    if (e[2] == uint8_t(rgb[0]) && e[1] == uint8_t(rgb[1]) && e[0] == uint8_t(rgb[2])) return;
    DIBsetPaletteEntry(n, rgb);
}

void DIBgetPaletteEntry(int n, int16_t rgb[3]) {
    if (n < 0 || n >= PALETTE_ENTRIES || !rgb) return;
    const uint8_t* e = DIBpalette + 4 * n;
    rgb[0] = e[2];
    rgb[1] = e[1];
    rgb[2] = e[0];
}

void DIBsetPaletteRGB(const uint8_t rgb[768]) {
    present_idle();
    // All entries are set before the one present, so no half-changed palette is shown.
    for (int n = 0; n < PALETTE_ENTRIES; ++n)
        set_entry(n, rgb[3 * n], rgb[3 * n + 1], rgb[3 * n + 2], PALETTE_FLAG_WHOLE);
    DIBramPalette();
}

void DIBsetPaletteRGB16(const int16_t rgb[768]) {
    present_idle();
    for (int n = 0; n < PALETTE_ENTRIES; ++n)
        set_entry(n, rgb[3 * n], rgb[3 * n + 1], rgb[3 * n + 2], PALETTE_FLAG_WHOLE);
    DIBramPalette();
}

void SavePalette() {
    for (int n = 0; n < PALETTE_ENTRIES; ++n)
        GetPaletteColor(n, asSavedPalette[n]);
}

// Brings back the colours of SavePalette, except that entries set singly since then keep their
// newer colour, because DIBsetPaletteEntry writes asSavedPalette as well.
void RestorePalette() {
    present_idle();
    DIBsetPaletteRGB16(&asSavedPalette[0][0]);
}

// ---------------------------------------------------------------------------------------------
// Display mode and pacing

int GetDisplayMode() {
    return display_mode == -1 ? DISPLAY_MODE_VGA : display_mode;
}

void DisplayModeFatal(const char* text) {
    LogPrintf("display_mode == '%s'\n", text ? text : "");
    ClearLastKey();
    ConsoleGetKey();
    ExitProgram(EXIT_STATUS_FATAL);
}

void SetFlightFramePeriod() {
    s_flight_pacing = 1;
    // Whole milliseconds, rounded down: 20 frames a second give 50, 32 give 31 and 8 give 125.
    nFrameMilliseconds = int32_t(1000.0 / fFlightMaxFps);
    // Drops the deadline set under the old period, so the next frame wait returns at once and
    // starts the new pace.
    s_next_frame_ms = 0;
}

void SetDefaultFramePeriod() {
    s_flight_pacing = 0;
    nFrameMilliseconds = SCENE_FRAME_MS;
    s_next_frame_ms = 0;
}

void AdjustFlightMaxFps(float delta) {
    fFlightMaxFps += delta;
    if (fFlightMaxFps < FLIGHT_MAX_FPS_LOW) fFlightMaxFps = FLIGHT_MAX_FPS_LOW;
    if (fFlightMaxFps > FLIGHT_MAX_FPS_HIGH) fFlightMaxFps = FLIGHT_MAX_FPS_HIGH;
    // Recomputes the period from the clamped cap, which also drops the current deadline.
    if (s_flight_pacing) SetFlightFramePeriod();
}

void dib_set_audio_hooks(void (*before_present)(), void (*after_present)()) {
    s_before_present = before_present;
    s_after_present = after_present;
}

void dib_set_wait_hook(void (*idle)(int ms_left)) {
    s_wait_hook = idle;
}

void dib_set_frame_hook(void (*frame_moved)(uint8_t* pixels)) {
    s_frame_hook = frame_moved;
}

void dib_set_clock(uint32_t (*now_ms)(), void (*sleep_ms)(uint32_t)) {
    s_now_ms = now_ms ? now_ms : default_now;
    s_sleep_ms = sleep_ms ? sleep_ms : default_sleep;
}

// Every global of this module back to its start value, so that one test cannot leave state
// for the next.
void ResetDibState() {
    DIBremove(); // frees the frame and the presenter's renderer
    display_mode = -1;
    std::fill(std::begin(DIBpalette), std::end(DIBpalette), uint8_t{});
    for (auto& entry : asSavedPalette)
        std::fill(std::begin(entry), std::end(entry), int16_t{});
    cDIBDirty = 0;
    nFrameMilliseconds = SCENE_FRAME_MS;
    fFlightMaxFps = FLIGHT_MAX_FPS_DEFAULT;
    // Has to follow DIBremove, which copies the last picture into this buffer as it frees the
    // frame.
    std::fill(std::begin(s_saved_frame), std::end(s_saved_frame), uint8_t{});
    s_next_frame_ms = 0;
    s_flight_pacing = 0;
    s_last_wait_end_ms = 0;
    s_have_wait_end = false;
    s_present_count = 0;
    s_present_hook = nullptr;
    s_now_ms = default_now;
    s_sleep_ms = default_sleep;
    s_pointer_shown = {};
}
