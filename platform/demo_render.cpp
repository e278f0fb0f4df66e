/*
 * Turns the demo's rectangles, vertices and ARGB pixels into SDL's own types, hands them to SDL's
 * 2D renderer and passes its result back. Nothing is stored here: the caller owns the renderer and
 * the textures, and makes the renderer first because textures are created from it. Blending, tint,
 * alpha, clip and target are kept by SDL's objects, so a setting carries over to later draws until
 * it is changed.
 */
#include "platform/demo_render.h"

#include <SDL.h>

#include <cstring>

namespace {

SDL_Rect Sdl(const DemoRect& r) {
    return SDL_Rect{r.x, r.y, r.w, r.h};
}

} // namespace

SDL_Renderer* demo_render_create(SDL_Window* window, int opengl) {
    if (!opengl) return SDL_CreateRenderer(window, -1, 0);
    const int count = SDL_GetNumRenderDrivers();
    for (int i = 0; i < count; ++i) {
        SDL_RendererInfo info;
        if (SDL_GetRenderDriverInfo(i, &info) != 0 || !info.name ||
            std::strcmp(info.name, "opengl") != 0)
            continue;
        // The loop index is SDL's own driver index, so this starts exactly the driver just
        // matched, where -1 would leave the choice to SDL.
        SDL_Renderer* renderer =
            SDL_CreateRenderer(window, i, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
        if (renderer) return renderer;
        // A matched driver that fails to start ends the search, and the text below replaces SDL's
        // own reason.
        break;
    }
    SDL_SetError("The SDL OpenGL renderer is unavailable");
    return nullptr;
}

SDL_Texture* demo_texture_from_argb(SDL_Renderer* renderer, int width, int height,
                                    const uint32_t* argb) {
    if (!renderer) {
        SDL_SetError("No NBL demo renderer");
        return nullptr;
    }
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!surface) return nullptr;
    // Copied row by row because the surface's pitch is SDL's to choose, while the source rows are
    // packed: at width 100 they start 400 bytes apart.
    for (int y = 0; y < height; ++y)
        std::memcpy(static_cast<uint8_t*>(surface->pixels) + size_t(y) * size_t(surface->pitch),
                    argb + size_t(y) * size_t(width), size_t(width) * 4);
    SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer, surface);
    // The texture has its own copy of the pixels, so the surface goes whether or not the texture
    // was made.
    SDL_FreeSurface(surface);
    return texture;
}

SDL_Texture* demo_texture_streaming(SDL_Renderer* renderer, int width, int height) {
    if (!renderer) {
        SDL_SetError("No NBL demo renderer");
        return nullptr;
    }
    SDL_Texture* texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                             SDL_TEXTUREACCESS_STREAMING, width, height);
    // A texture that cannot blend is destroyed here, so the caller gets either a ready one or null
    // with nothing to free.
    if (texture && SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND) != 0) {
        SDL_DestroyTexture(texture);
        return nullptr;
    }
    return texture;
}

// The pitch is the distance between source rows, not the rectangle's width: a 16-pixel-wide piece
// of a 320-pixel-wide ARGB image needs 1280.
int demo_texture_update(SDL_Texture* texture, const DemoRect& rect, const void* pixels,
                        int pitch_bytes) {
    const SDL_Rect r = Sdl(rect);
    return SDL_UpdateTexture(texture, &r, pixels, pitch_bytes);
}

int demo_texture_set_blend(SDL_Texture* texture) {
    return SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
}

int demo_texture_set_nearest(SDL_Texture* texture) {
    return SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
}

int demo_texture_set_colour(SDL_Texture* texture, uint8_t red, uint8_t green, uint8_t blue) {
    return SDL_SetTextureColorMod(texture, red, green, blue);
}

void demo_texture_destroy(SDL_Texture* texture) {
    if (texture) SDL_DestroyTexture(texture);
}

int demo_render_clear(SDL_Renderer* renderer) {
    // SDL clears with the current draw colour, which demo_render_fill also changes, so black is
    // set each time.
    if (SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255) != 0) return -1;
    return SDL_RenderClear(renderer);
}

int demo_render_copy(SDL_Renderer* renderer, SDL_Texture* texture, const DemoRect* source,
                     const DemoRect* destination) {
    SDL_Rect s, d;
    if (source) s = Sdl(*source);
    if (destination) d = Sdl(*destination);
    return SDL_RenderCopy(renderer, texture, source ? &s : nullptr, destination ? &d : nullptr);
}

int demo_render_fill(SDL_Renderer* renderer, const DemoRect& rect, uint8_t red, uint8_t green,
                     uint8_t blue) {
    const SDL_Rect r = Sdl(rect);
    // Without blending the colour replaces what is there. The draw blend mode stays off
    // afterwards.
    if (SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE) != 0 ||
        SDL_SetRenderDrawColor(renderer, red, green, blue, 255) != 0)
        return -1;
    return SDL_RenderFillRect(renderer, &r);
}

int demo_render_geometry(SDL_Renderer* renderer, SDL_Texture* texture, const DemoVertex* vertices,
                         int vertex_count, const int* indices, int index_count) {
    constexpr int kMost = 64;
    // The bound protects the fixed array below: 64 vertices pass, 65 are refused before any is
    // copied. SDL_SetError itself returns -1.
    if (vertex_count < 0 || vertex_count > kMost) return SDL_SetError("Too many NBL vertices");
    SDL_Vertex v[kMost];
    for (int i = 0; i < vertex_count; ++i) {
        const DemoVertex& d = vertices[i];
        v[i].position = SDL_FPoint{d.x, d.y};
        v[i].color = SDL_Color{d.r, d.g, d.b, d.a};
        v[i].tex_coord = SDL_FPoint{d.u, d.v};
    }
    return SDL_RenderGeometry(renderer, texture, v, vertex_count, indices, index_count);
}

int demo_render_set_clip(SDL_Renderer* renderer, const DemoRect* rect) {
    if (!rect) return SDL_RenderSetClipRect(renderer, nullptr);
    const SDL_Rect r = Sdl(*rect);
    return SDL_RenderSetClipRect(renderer, &r);
}

int demo_render_get_clip(SDL_Renderer* renderer, DemoRect* rect) {
    // Asked first because an unset clip would read as an empty rectangle. On 0 the caller's
    // rectangle is left untouched.
    if (!SDL_RenderIsClipEnabled(renderer)) return 0;
    SDL_Rect r;
    SDL_RenderGetClipRect(renderer, &r);
    *rect = DemoRect{r.x, r.y, r.w, r.h};
    return 1;
}

SDL_Texture* demo_texture_target(SDL_Renderer* renderer, int width, int height) {
    if (!renderer) {
        SDL_SetError("No NBL demo renderer");
        return nullptr;
    }
    // Only a texture with target access can go to demo_render_set_target. Its contents are
    // undefined until drawn, so clear it first.
    return SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, width,
                             height);
}

int demo_texture_set_alpha(SDL_Texture* texture, uint8_t alpha) {
    return SDL_SetTextureAlphaMod(texture, alpha);
}

int demo_render_set_target(SDL_Renderer* renderer, SDL_Texture* texture) {
    return SDL_SetRenderTarget(renderer, texture);
}

// Rows are written without gaps, so the buffer must hold width * height pixels: 76800 for 320 x
// 240. Read before presenting, since the back buffer is not dependable afterwards.
int demo_render_read_argb(SDL_Renderer* renderer, int width, int height, uint32_t* argb) {
    const SDL_Rect r{0, 0, width, height};
    return SDL_RenderReadPixels(renderer, &r, SDL_PIXELFORMAT_ARGB8888, argb, width * 4);
}
