// What the demo renderer's tests draw on: SDL's software renderer over a 320 x 240 ARGB surface
// of the test's own, read back whole, and a palette whose every index has its own colour.
#pragma once

#include "nebulon/nbl_renderer.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

// Index k is (k, 255 - k, k / 2): every index its own colour.
inline NblPalette NblTestPalette() {
    NblPalette p;
    for (int k = 0; k < 256; ++k) {
        p.rgba[4 * k] = uint8_t(k);
        p.rgba[4 * k + 1] = uint8_t(255 - k);
        p.rgba[4 * k + 2] = uint8_t(k / 2);
        p.rgba[4 * k + 3] = 255;
    }
    return p;
}

// Palette index k as the renderer's ARGB pixel.
inline uint32_t NblTexel(const NblPalette& p, int k) {
    return 0xFF000000u | uint32_t(p.rgba[4 * k]) << 16 | uint32_t(p.rgba[4 * k + 1]) << 8 |
           p.rgba[4 * k + 2];
}

struct NblSoftwareTarget {
    SDL_Surface* surface = nullptr;
    SDL_Renderer* sdl = nullptr;
    NblRenderer* renderer = nullptr;
    // Fails the test (with SDL's text) when the surface or the renderer cannot be made.
    void Open() {
        surface = SDL_CreateRGBSurfaceWithFormat(0, NBL_SCREEN_WIDTH, NBL_SCREEN_HEIGHT, 32,
                                                 SDL_PIXELFORMAT_ARGB8888);
        ASSERT_NE(surface, nullptr) << SDL_GetError();
        sdl = SDL_CreateSoftwareRenderer(surface);
        ASSERT_NE(sdl, nullptr) << SDL_GetError();
        renderer = reinterpret_cast<NblRenderer*>(sdl);
    }
    void Close() {
        if (sdl) SDL_DestroyRenderer(sdl);
        if (surface) SDL_FreeSurface(surface);
        sdl = nullptr;
        surface = nullptr;
        renderer = nullptr;
    }
    // The whole target, row after row.
    std::vector<uint32_t> Pixels() const {
        std::vector<uint32_t> out(size_t(NBL_SCREEN_WIDTH) * NBL_SCREEN_HEIGHT);
        EXPECT_EQ(SDL_RenderReadPixels(sdl, nullptr, SDL_PIXELFORMAT_ARGB8888, out.data(),
                                       NBL_SCREEN_WIDTH * 4),
                  0)
            << SDL_GetError();
        return out;
    }
    uint32_t At(int x, int y) const {
        return Pixels()[size_t(y) * NBL_SCREEN_WIDTH + size_t(x)];
    }
};
