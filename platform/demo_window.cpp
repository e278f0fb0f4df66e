#include "platform/demo_window.h"

#include "platform/autoscript.h"
#include "platform/clock.h"
#include "platform/demo_render.h"
#include "platform/dib.h"
#include "platform/dumps.h"
#include "platform/events.h"
#include "platform/presenter.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>

namespace {

SDL_Window* s_window = nullptr;
SDL_Renderer* s_renderer = nullptr;
SDL_Texture* s_texture = nullptr;
int s_focus_for_test = -1;
int s_ctrl_held = 0; // Control as the events say, scripted ones included (they carry no modifiers)

// The picture and palette on screen, so that a pass that changed nothing costs no expansion,
// upload or present. Cleared when the window may have lost what it showed.
uint8_t s_shown[DEMO_WINDOW_WIDTH * DEMO_WINDOW_HEIGHT];
uint8_t s_shown_palette[1024];
bool s_shown_valid = false;
DemoWindowCounts s_counts;

// The window shown, exposed, resized, restored or its renderer reset: what it showed may be gone,
// so the next picture is drawn even when it is the same.
void NoteLostContents(const SDL_Event& event) {
    if (event.type == SDL_RENDER_TARGETS_RESET || event.type == SDL_RENDER_DEVICE_RESET) {
        s_shown_valid = false;
        return;
    }
    if (event.type != SDL_WINDOWEVENT) return;
    switch (event.window.event) {
    case SDL_WINDOWEVENT_FOCUS_GAINED:
    case SDL_WINDOWEVENT_FOCUS_LOST:
    case SDL_WINDOWEVENT_ENTER:
    case SDL_WINDOWEVENT_LEAVE:
    case SDL_WINDOWEVENT_TAKE_FOCUS:
    case SDL_WINDOWEVENT_HIT_TEST:
        return;
    default:
        s_shown_valid = false;
    }
}

bool Shown(const uint8_t* pixels, const uint8_t* rgba) {
    return s_shown_valid && std::memcmp(s_shown, pixels, sizeof s_shown) == 0 &&
           std::memcmp(s_shown_palette, rgba, sizeof s_shown_palette) == 0;
}

// The next event off SDL's queue. SDL_PollEvent marks the end of each poll with an event of its
// own, pushed past the event watches, and the clock's watch takes every event as a reason to end
// its wait: a loop that polls and then waits would never sleep. Pumping and taking pushes none.
bool TakeEvent(SDL_Event* event) {
    SDL_PumpEvents();
    for (;;) {
        if (SDL_PeepEvents(event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) != 1)
            return false;
        if (event->type != SDL_POLLSENTINEL) return true;
    }
}

void DumpIfDue(const uint8_t* pixels, const uint8_t* rgba) {
    if (!dump_enabled()) return;
    uint8_t bgrx[1024];
    for (int k = 0; k < 256; ++k) {
        bgrx[4 * k] = rgba[4 * k + 2];
        bgrx[4 * k + 1] = rgba[4 * k + 1];
        bgrx[4 * k + 2] = rgba[4 * k];
        bgrx[4 * k + 3] = 0;
    }
    dump_frame_if_due(pixels, bgrx, DEMO_WINDOW_WIDTH, DEMO_WINDOW_HEIGHT);
}

} // namespace

int demo_window_open(const char* title) {
    SDL_SetMainReady();
    if (SDL_Init(SDL_INIT_TIMER | SDL_INIT_VIDEO | SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER |
                 SDL_INIT_EVENTS) != 0)
        return -1;
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    if (!s_window)
        s_window =
            SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 960, 720,
                             SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN);
    if (!s_window) return -1;
    // The OpenGL presenter's users get SDL's OpenGL renderer here too, and sprites drawn as
    // textured triangles on it.
    s_renderer = demo_render_create(s_window, display_renderer_is_gl());
    if (!s_renderer) return -1;
    if (SDL_RenderSetLogicalSize(s_renderer, DEMO_WINDOW_WIDTH, DEMO_WINDOW_HEIGHT) != 0) return -1;
    s_texture = SDL_CreateTexture(s_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                  DEMO_WINDOW_WIDTH, DEMO_WINDOW_HEIGHT);
    if (!s_texture) return -1;
    s_shown_valid = false;
    s_counts = DemoWindowCounts{};
    SDL_ShowWindow(s_window);
    SDL_RaiseWindow(s_window);
    // Unattended runs drive the demo's window as they drive the game's.
    autoscript_start(SDL_GetWindowID(s_window));
    return 0;
}

void demo_window_close() {
    autoscript_stop();
    if (s_texture) SDL_DestroyTexture(s_texture);
    if (s_renderer) SDL_DestroyRenderer(s_renderer);
    // The window is hidden and kept for the next run, and SDL stays up until the process ends,
    // as it does for the game: destroying either unloads the graphics drivers while their
    // allocations are still being tracked.
    if (s_window) SDL_HideWindow(s_window);
    s_texture = nullptr;
    s_renderer = nullptr;
    s_shown_valid = false;
}

int demo_window_present(const uint8_t* pixels, const uint8_t* rgba) {
    if (!s_renderer) {
        SDL_SetError("the NBL demo window is not open");
        return -1;
    }
    if (Shown(pixels, rgba)) {
        ++s_counts.unchanged;
        DumpIfDue(pixels, rgba);
        return 0;
    }
    void* locked = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(s_texture, nullptr, &locked, &pitch) != 0) return -1;
    for (int y = 0; y < DEMO_WINDOW_HEIGHT; ++y) {
        uint32_t* row =
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked) + size_t(y) * size_t(pitch));
        for (int x = 0; x < DEMO_WINDOW_WIDTH; ++x) {
            const uint8_t* c = rgba + 4 * pixels[y * DEMO_WINDOW_WIDTH + x];
            row[x] = 0xFF000000u | (uint32_t(c[0]) << 16) | (uint32_t(c[1]) << 8) | c[2];
        }
    }
    SDL_UnlockTexture(s_texture);
    s_shown_valid = false;
    if (SDL_RenderClear(s_renderer) != 0 ||
        SDL_RenderCopy(s_renderer, s_texture, nullptr, nullptr) != 0)
        return -1;
    SDL_RenderPresent(s_renderer);
    std::memcpy(s_shown, pixels, sizeof s_shown);
    std::memcpy(s_shown_palette, rgba, sizeof s_shown_palette);
    s_shown_valid = true;
    ++s_counts.presented;
    DumpIfDue(pixels, rgba);
    return 0;
}

SDL_Renderer* demo_window_renderer() {
    return s_renderer;
}

int demo_window_present_drawn() {
    if (!s_renderer) {
        SDL_SetError("the NBL demo window is not open");
        return -1;
    }
    dump_output_if_due(s_renderer);
    SDL_RenderPresent(s_renderer);
    // The window no longer shows the last indexed picture.
    s_shown_valid = false;
    ++s_counts.presented;
    return 0;
}

DemoWindowCounts demo_window_counts() {
    return s_counts;
}

int demo_window_pump() {
    SDL_Event event;
    int result = 0;
    clock_run_due_timers();
    while (TakeEvent(&event)) {
        NoteLostContents(event);
        if (event.type == SDL_QUIT) result = 2;
        if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE)
            result = 2;
    }
    return result;
}

namespace {
int ForcedFocus() {
    if (s_focus_for_test >= 0) return s_focus_for_test;
    const char* forced = std::getenv("SR1_PRISM_DEMO_FOCUS");
    if (forced && (std::strcmp(forced, "1") == 0 || std::strcmp(forced, "0") == 0))
        return forced[0] - '0';
    return -1;
}
} // namespace

int demo_window_has_focus() {
    const int forced = ForcedFocus();
    if (forced >= 0) return forced;
    return s_window && (SDL_GetWindowFlags(s_window) & SDL_WINDOW_INPUT_FOCUS) ? 1 : 0;
}

void demo_window_set_focus_for_test(int focus) {
    s_focus_for_test = focus;
}

// The project's clock, as the scripted input and every other wait of the program run on it: on
// the test clock the demo's waits move time, so its scripted keys come and its scenes end.
uint32_t demo_window_ticks_ms() {
    return clock_now_ms();
}

void demo_window_delay_ms(uint32_t ms) {
    clock_sleep_until(clock_now_ms() + ms);
}

void demo_window_wait_event(uint32_t deadline_ms) {
    clock_wait_input(deadline_ms, 1);
}

namespace {

int DemoKey(SDL_Keycode sym) {
    if (sym >= 'a' && sym <= 'z') return int(sym);
    if (sym >= '0' && sym <= '9') return int(sym);
    switch (sym) {
    case SDLK_BACKSPACE:
        return DEMO_KEY_BACKSPACE;
    case SDLK_RETURN:
        return DEMO_KEY_RETURN;
    case SDLK_ESCAPE:
        return DEMO_KEY_ESCAPE;
    case SDLK_SPACE:
        return DEMO_KEY_SPACE;
    case SDLK_BACKSLASH:
        return DEMO_KEY_BACKSLASH;
    case SDLK_KP_ENTER:
        return DEMO_KEY_KP_ENTER;
    case SDLK_F1:
        return DEMO_KEY_F1;
    case SDLK_TAB:
        return DEMO_KEY_TAB;
    case SDLK_LEFT:
        return DEMO_KEY_LEFT;
    case SDLK_RIGHT:
        return DEMO_KEY_RIGHT;
    case SDLK_UP:
        return DEMO_KEY_UP;
    case SDLK_DOWN:
        return DEMO_KEY_DOWN;
    default:
        return DEMO_KEY_OTHER;
    }
}

// A pointer event's place in the 320 x 240 picture the renderer scales. SDL's renderer maps the
// pointer events of its own window into the picture itself, pushed ones too; an event of no
// window (a warp while no window has the pointer, as in a headless one) comes in the window's
// own coordinates.
void PicturePoint(uint32_t window_id, int wx, int wy, int* x, int* y) {
    float lx = float(wx), ly = float(wy);
    if (s_renderer && SDL_GetWindowFromID(window_id) != s_window)
        SDL_RenderWindowToLogical(s_renderer, wx, wy, &lx, &ly);
    *x = int(lx);
    *y = int(ly);
}

// The game's pump stands aside while the demo runs, so the demo's window keeps the last pointer
// place in its stead: the game's steering takes the pointer back from there. Only the place: the
// demo's flight reads the buttons itself, and the game's own reading of them would fire the
// guns a second time.
void NotePointer(int x, int y) {
    lastPointerState.x = x < 0 ? 0 : x > FRAME_WIDTH - 1 ? FRAME_WIDTH - 1 : x;
    lastPointerState.y = y < 0 ? 0 : y > FRAME_HEIGHT - 1 ? FRAME_HEIGHT - 1 : y;
}

} // namespace

int demo_window_next_event(DemoEvent* out, int in_flight) {
    SDL_Event event;
    if (!SDL_WasInit(SDL_INIT_EVENTS)) return 0;
    // An empty queue lets the clock's due timers (the scripted input among them) post theirs; on
    // the test clock a loop that only polls sees a millisecond pass each time.
    if (!TakeEvent(&event)) {
        clock_run_due_timers();
        if (!TakeEvent(&event)) return 0;
    }
    *out = DemoEvent{};
    const bool removed = event.type == SDL_JOYDEVICEREMOVED;
    NoteLostContents(event);
    if ((event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) &&
        (event.key.keysym.sym == SDLK_LCTRL || event.key.keysym.sym == SDLK_RCTRL))
        s_ctrl_held = event.type == SDL_KEYDOWN;
    if (sdl_filter_demo_event(s_window, &event, in_flight)) {
        if (removed) out->kind = DEMO_EVENT_JOYSTICK_REMOVED;
        return 1;
    }
    switch (event.type) {
    case SDL_QUIT:
        out->kind = DEMO_EVENT_QUIT;
        break;
    case SDL_JOYDEVICEREMOVED:
        out->kind = DEMO_EVENT_JOYSTICK_REMOVED;
        break;
    case SDL_WINDOWEVENT:
        switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
            out->kind = DEMO_EVENT_QUIT;
            break;
        // While the focus seam stands in for the window's focus, the window's own changes of
        // focus are not the demo's.
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_FOCUS_LOST:
            if (ForcedFocus() < 0) out->kind = DEMO_EVENT_FOCUS_LOST;
            break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            if (ForcedFocus() < 0) out->kind = DEMO_EVENT_FOCUS_GAINED;
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_DISPLAY_CHANGED:
            out->kind = DEMO_EVENT_RESIZED;
            break;
        default:
            break;
        }
        break;
    case SDL_MOUSEMOTION:
        out->kind = DEMO_EVENT_POINTER_MOTION;
        PicturePoint(event.motion.windowID, event.motion.x, event.motion.y, &out->x, &out->y);
        NotePointer(out->x, out->y);
        break;
    case SDL_MOUSEWHEEL:
        out->kind = DEMO_EVENT_WHEEL;
        out->wheel_y =
            event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        out->kind =
            event.type == SDL_MOUSEBUTTONDOWN ? DEMO_EVENT_BUTTON_DOWN : DEMO_EVENT_BUTTON_UP;
        out->button = event.button.button;
        // SDL stamps a pushed event with its own ticks; the test clock's time is the program's.
        out->time_ms = clock_is_virtual() ? clock_now_ms() : event.button.timestamp;
        PicturePoint(event.button.windowID, event.button.x, event.button.y, &out->x, &out->y);
        NotePointer(out->x, out->y);
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        out->kind = event.type == SDL_KEYDOWN ? DEMO_EVENT_KEY_DOWN : DEMO_EVENT_KEY_UP;
        out->key = DemoKey(event.key.keysym.sym);
        out->repeat = event.key.repeat ? 1 : 0;
        out->ctrl = (event.key.keysym.mod & KMOD_CTRL) || s_ctrl_held ? 1 : 0;
        out->shift = (event.key.keysym.mod & KMOD_SHIFT) ? 1 : 0;
        break;
    default:
        break;
    }
    return 1;
}

void demo_window_set_grab(int grabbed) {
    if (s_window) SDL_SetWindowGrab(s_window, grabbed ? SDL_TRUE : SDL_FALSE);
}

int demo_window_grabbed() {
    return s_window && SDL_GetWindowGrab(s_window) ? 1 : 0;
}

int demo_window_show_pointer(int shown) {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return shown < 0 ? 1 : shown;
    return SDL_ShowCursor(shown < 0 ? SDL_QUERY : shown ? SDL_ENABLE : SDL_DISABLE);
}

SDL_Cursor* demo_window_pointer_shape() {
    return SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetCursor() : nullptr;
}

void demo_window_set_pointer_shape(SDL_Cursor* shape) {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
    if (SDL_Cursor* use = shape ? shape : SDL_GetDefaultCursor()) SDL_SetCursor(use);
}

void demo_window_raise() {
    if (!s_window) return;
    SDL_ShowWindow(s_window);
    SDL_RaiseWindow(s_window);
}

const uint8_t* demo_window_key_state(int* count) {
    if (const uint8_t* scripted = autoscript_key_state()) {
        if (count) *count = SDL_NUM_SCANCODES;
        return scripted;
    }
    return SDL_GetKeyboardState(count);
}

uint32_t demo_window_pointer_buttons() {
    return SDL_GetMouseState(nullptr, nullptr);
}
