// The hidden window the HD renderer's tests draw in, made as the program makes it: SDL's video
// started and the window given the GL attributes the renderer asks for.
#pragma once

#include "platform/presenter.h"

#include <gtest/gtest.h>

#include <SDL.h>

// Null (with the failure added to the test) when SDL's video or the window cannot be made.
inline SDL_Window* OpenRendererWindow(const char* title, int width, int height) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        ADD_FAILURE() << "SDL video: " << SDL_GetError();
        return nullptr;
    }
    display_set_renderer_mode(RENDERER_D3D12);
    uint32_t flags = SDL_WINDOW_HIDDEN;
    const int attributes = display_set_gl_attributes(&flags);
    display_set_renderer_mode(RENDERER_SDL);
    if (attributes != 1) {
        ADD_FAILURE() << "the renderer's GL attributes were refused";
        return nullptr;
    }
    SDL_Window* window = SDL_CreateWindow(title, 0, 0, width, height, flags);
    if (!window) ADD_FAILURE() << "window: " << SDL_GetError();
    return window;
}
