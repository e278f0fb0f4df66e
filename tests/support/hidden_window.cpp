/*
 * Brings up SDL video with a hidden, software-drawn window, and copies the pixels its renderer has
 * drawn back into memory for comparison.
 */
#include "tests/support/hidden_window.h"

#include <SDL.h>

HiddenWindow::HiddenWindow(int width, int height) {
    // Both hints must be set before the window and its renderer exist, since SDL reads them when
    // it creates those.
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    ok_ = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    if (ok_) window_ = SDL_CreateWindow("frame test", 0, 0, width, height, SDL_WINDOW_HIDDEN);
}

HiddenWindow::~HiddenWindow() {
    if (window_) SDL_DestroyWindow(window_);
    // Balances only an initialisation that succeeded, as SDL counts them per subsystem.
    if (ok_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

const char* TestVideoError() {
    return SDL_GetError();
}

std::vector<uint32_t> ReadRendererOutput(SDL_Window* window, int* width, int* height) {
    std::vector<uint32_t> pixels;
    SDL_Renderer* renderer = SDL_GetRenderer(window);
    if (!renderer || SDL_GetRendererOutputSize(renderer, width, height) != 0) return pixels;
    pixels.resize(size_t(*width) * size_t(*height));
    if (SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(),
                             *width * 4) != 0)
        pixels.clear();
    return pixels;
}
