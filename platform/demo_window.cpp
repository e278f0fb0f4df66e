#include "platform/demo_window.h"

#include "platform/autoscript.h"
#include "platform/dumps.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>

namespace {

SDL_Window* s_window = nullptr;
SDL_Renderer* s_renderer = nullptr;
SDL_Texture* s_texture = nullptr;
int s_focus_for_test = -1;

} // namespace

int demo_window_open(const char* title) {
    SDL_SetMainReady();
    if (SDL_Init(SDL_INIT_TIMER | SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return -1;
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    if (!s_window)
        s_window =
            SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 960, 720,
                             SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN);
    if (!s_window) return -1;
    s_renderer = SDL_CreateRenderer(s_window, -1, 0);
    if (!s_renderer) return -1;
    if (SDL_RenderSetLogicalSize(s_renderer, DEMO_WINDOW_WIDTH, DEMO_WINDOW_HEIGHT) != 0) return -1;
    s_texture = SDL_CreateTexture(s_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                  DEMO_WINDOW_WIDTH, DEMO_WINDOW_HEIGHT);
    if (!s_texture) return -1;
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
}

int demo_window_present(const uint8_t* pixels, const uint8_t* rgba) {
    if (!s_renderer) {
        SDL_SetError("the NBL demo window is not open");
        return -1;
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
    if (SDL_RenderClear(s_renderer) != 0 ||
        SDL_RenderCopy(s_renderer, s_texture, nullptr, nullptr) != 0)
        return -1;
    SDL_RenderPresent(s_renderer);
    if (dump_enabled()) {
        uint8_t bgrx[1024];
        for (int k = 0; k < 256; ++k) {
            bgrx[4 * k] = rgba[4 * k + 2];
            bgrx[4 * k + 1] = rgba[4 * k + 1];
            bgrx[4 * k + 2] = rgba[4 * k];
            bgrx[4 * k + 3] = 0;
        }
        dump_frame_if_due(pixels, bgrx, DEMO_WINDOW_WIDTH, DEMO_WINDOW_HEIGHT);
    }
    return 0;
}

int demo_window_pump() {
    SDL_Event event;
    int result = 0;
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_QUIT) result = 2;
        if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE)
            result = 2;
    }
    return result;
}

int demo_window_has_focus() {
    if (s_focus_for_test >= 0) return s_focus_for_test;
    const char* forced = std::getenv("SR1_PRISM_DEMO_FOCUS");
    if (forced && std::strcmp(forced, "1") == 0) return 1;
    return s_window && (SDL_GetWindowFlags(s_window) & SDL_WINDOW_INPUT_FOCUS) ? 1 : 0;
}

void demo_window_set_focus_for_test(int focus) {
    s_focus_for_test = focus;
}

uint32_t demo_window_ticks_ms() {
    return SDL_GetTicks();
}

void demo_window_delay_ms(uint32_t ms) {
    SDL_Delay(ms);
}
