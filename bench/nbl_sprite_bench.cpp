// The Nebulon demo's sprite drawing on SDL's software renderer over a 320 x 240 surface: a frame
// of 20 turned and scaled sprites (software rasteriser, sprite layer upload and copy), against
// the same 20 sprites unturned, the two timed in alternating rounds on this thread's CPU clock.
// BM_NblSpriteRaster20 times the rasteriser alone (no renderer) the same way.
#include "bench/balanced.h"
#include "nebulon/nbl_renderer.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

constexpr int kSprites = 20;
constexpr int kRounds = 100;
constexpr double kHalfSeconds = 0.002;

// A ship-like 48 x 32 picture: a body with a clear border and holes.
struct ShipImage {
    std::vector<uint8_t> pixels;
    NblImage image;
    NblPalette palette;
    ShipImage() {
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 48; ++x) {
                const int dx = x - 24, dy = (y - 16) * 3 / 2;
                const bool body = dx * dx + dy * dy < 22 * 22 && (x + y) % 9 != 0;
                pixels.push_back(body ? uint8_t(16 + (x + 2 * y) % 200) : 0);
            }
        image.pixels = pixels.data();
        image.width = 48;
        image.height = 32;
        for (int k = 0; k < 256; ++k) {
            palette.rgba[4 * k] = uint8_t(k);
            palette.rgba[4 * k + 1] = uint8_t(k * 3);
            palette.rgba[4 * k + 2] = uint8_t(255 - k);
            palette.rgba[4 * k + 3] = 255;
        }
    }
};

struct Target {
    SDL_Surface* surface = nullptr;
    SDL_Renderer* sdl = nullptr;
    NblRenderer* renderer = nullptr;
    NblTexture* layer = nullptr;
    Target() {
        surface = SDL_CreateRGBSurfaceWithFormat(0, NBL_SCREEN_WIDTH, NBL_SCREEN_HEIGHT, 32,
                                                 SDL_PIXELFORMAT_ARGB8888);
        if (surface) sdl = SDL_CreateSoftwareRenderer(surface);
        renderer = reinterpret_cast<NblRenderer*>(sdl);
        if (sdl) layer = nbl_create_sprite_layer(renderer);
    }
    ~Target() {
        if (layer) nbl_texture_destroy(layer);
        if (sdl) SDL_DestroyRenderer(sdl);
        if (surface) SDL_FreeSurface(surface);
    }
};

// Sprite k of a frame: spread over the screen, at the sizes the projection gives near ships.
void Place(int k, int* x, int* y, int* scale) {
    *x = 30 + (k * 67) % 260;
    *y = 30 + (k * 41) % 180;
    *scale = 192 + (k % 5) * 96;
}

void BM_NblRotatedSprites20(benchmark::State& state) {
    ShipImage ship;
    Target target;
    if (!target.layer) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    auto frame = [&](bool turned, int i) {
        for (int k = 0; k < kSprites; ++k) {
            int x, y, scale;
            Place(k, &x, &y, &scale);
            const int angle = turned ? (i * 7 + k * 37) % 360 : 0;
            nbl_draw_rotated_sprite(target.renderer, target.layer, &ship.image, ship.palette, x,
                                    y, angle, scale, 0, nullptr);
        }
        benchmark::DoNotOptimize(target.surface->pixels);
    };
    const InterleavedTimes t = RunBalanced(
        state, [&](int i) { frame(true, i); }, [&](int i) { frame(false, i); }, kRounds,
        kHalfSeconds, BenchClock::ThreadCpu, "rotated", "the same 20 sprites unrotated");
    state.counters["sprites_per_s"] = t.measured_s > 0 ? kSprites / t.measured_s : 0;
}
BENCHMARK(BM_NblRotatedSprites20)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_NblSpriteRaster20(benchmark::State& state) {
    ShipImage ship;
    std::vector<uint32_t> buffer(size_t(NBL_SCREEN_WIDTH) * NBL_SCREEN_HEIGHT);
    uint32_t texels[256];
    nbl_palette_texels(ship.palette, false, texels);
    auto frame = [&](bool turned, int i) {
        for (int k = 0; k < kSprites; ++k) {
            int x, y, scale;
            Place(k, &x, &y, &scale);
            NblQuadVertex quad[4];
            nbl_sprite_corners(ship.image, x, y, turned ? (i * 7 + k * 37) % 360 : 0, scale, 0,
                               quad);
            nbl_raster_quad(buffer.data(), ship.image, texels, quad);
        }
        benchmark::DoNotOptimize(buffer.data());
    };
    RunBalanced(
        state, [&](int i) { frame(true, i); }, [&](int i) { frame(false, i); }, kRounds,
        kHalfSeconds, BenchClock::ThreadCpu, "rotated", "the same 20 sprites unrotated");
}
BENCHMARK(BM_NblSpriteRaster20)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
