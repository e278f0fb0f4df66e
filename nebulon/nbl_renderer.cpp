/*
 * Turns frames of palette indices into ARGB textures and draws them through the platform's
 * demo_render and demo_texture calls, which the short functions near the end wrap thinly. A sprite
 * stays as indices in an NblImage, so nbl_decode_image has to fill it before it can be drawn.
 * nbl_draw_rotated_sprite works out four corners and nbl_draw_sprite_quad draws them: with the
 * OpenGL presenter from a texture cached in the image, otherwise by a software raster into one
 * static buffer that goes through the sprite layer. That buffer is shared by every sprite and has
 * no lock, so software draws must not overlap.
 */
#include "nebulon/nbl_renderer.h"

#include "platform/demo_render.h"
#include "platform/demo_window.h"
#include "platform/presenter.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

// The demo's renderer and textures are the platform's SDL ones under the demo's own names.
namespace {

SDL_Renderer* Sdl(NblRenderer* renderer) {
    return reinterpret_cast<SDL_Renderer*>(renderer);
}
SDL_Texture* Sdl(NblTexture* texture) {
    return reinterpret_cast<SDL_Texture*>(texture);
}
NblTexture* Nbl(SDL_Texture* texture) {
    return reinterpret_cast<NblTexture*>(texture);
}
DemoRect Rect(const NblRect& r) {
    return DemoRect{r.x, r.y, r.w, r.h};
}

// Blocks come from malloc, so they need std::free and not delete; nbl_free_image relies on the
// same pairing for pixels released into an image.
struct FreeBlock {
    void operator()(void* p) const { std::free(p); }
};
template <typename T> using Block = std::unique_ptr<T[], FreeBlock>;

// A count of 0 still asks for one element, so a null block means only that memory ran out. The
// contents are uninitialised.
template <typename T> Block<T> Allocate(uint64_t count) {
    return Block<T>(static_cast<T*>(std::malloc(size_t(count ? count : 1) * sizeof(T))));
}

// `count` indices through the texels into a new ARGB block.
Block<uint32_t> Expand(const uint8_t* indices, uint64_t count, const uint32_t texels[256]) {
    Block<uint32_t> argb = Allocate<uint32_t>(count);
    if (!argb) return argb;
    // An index is one byte, so it cannot reach past the 256 texels.
    for (uint64_t i = 0; i < count; ++i)
        argb[i] = texels[indices[i]];
    return argb;
}

// The text goes through "%s" so that a percent sign in it is not read as a format.
NblTexture* Fail(const char* text) {
    nbl_fail("%s", text);
    return nullptr;
}

} // namespace

// nbl_draw_sprite_quad asks the same display_renderer_is_gl at each draw, so renderer and sprite
// path agree only while its answer stays the same.
NblRenderer* nbl_create_renderer(SDL_Window* window) {
    return reinterpret_cast<NblRenderer*>(demo_render_create(window, display_renderer_is_gl()));
}

NblRenderer* nbl_window_renderer() {
    return reinterpret_cast<NblRenderer*>(demo_window_renderer());
}

// The layer is as large as the logical screen, which lets a sprite's band use the same rectangle
// in the layer and on the target.
NblTexture* nbl_create_sprite_layer(NblRenderer* renderer) {
    return Nbl(demo_texture_streaming(Sdl(renderer), NBL_SCREEN_WIDTH, NBL_SCREEN_HEIGHT));
}

NblTexture* nbl_frame_texture(NblRenderer* renderer, const NblBlob* set, uint32_t index,
                              const NblPalette& palette) {
    NblFrame frame;
    if (nbl_frame_get(set, index, &frame) != 0) return nullptr;
    // An empty frame is an error here, whereas nbl_decode_image accepts one; callers that may meet
    // empty frames test the size first, as nbl_scene_draw does.
    if (frame.width == 0 || frame.height == 0) return Fail("Empty NBL flight image");
    const uint64_t count = uint64_t(frame.width) * frame.height;
    Block<uint8_t> indices = Allocate<uint8_t>(count);
    if (!indices) return Fail("Out of memory");
    if (nbl_frame_decode(&frame, indices.get(), count) != 0) return nullptr;
    uint32_t texels[256];
    nbl_palette_texels(palette, true, texels);
    const Block<uint32_t> argb = Expand(indices.get(), count, texels);
    if (!argb) return Fail("Out of memory");
    // The indices are spent once expanded. Dropping them before the texture is made lowers the
    // peak: a 320 x 240 frame has 76,800 bytes of indices beside 307,200 of ARGB.
    indices.reset();
    NblTexture* texture = nbl_texture_from_argb(renderer, frame.width, frame.height, argb.get());
    // A texture that cannot be blended is destroyed, so the caller gets either a finished texture
    // or null.
    if (texture && nbl_texture_set_blend(texture) != 0) {
        nbl_texture_destroy(texture);
        return nullptr;
    }
    return texture;
}

// The image is freed before anything can fail, which is why every failure leaves it empty. It must
// therefore be initialised on entry, since its old pointers are released.
int nbl_decode_image(const NblBlob* set, uint32_t index, NblImage* image) {
    nbl_free_image(image);
    NblFrame frame;
    if (nbl_frame_get(set, index, &frame) != 0) return -1;
    const uint64_t count = uint64_t(frame.width) * frame.height;
    Block<uint8_t> pixels;
    // For an empty frame the block stays null and the decoder still runs with a count of 0. The
    // image then has null pixels, which the sprite functions take as nothing to draw.
    if (count) {
        pixels = Allocate<uint8_t>(count);
        if (!pixels) return nbl_fail("Out of memory");
    }
    if (nbl_frame_decode(&frame, pixels.get(), count) != 0) return -1;
    // Ownership moves to the image only after decoding succeeded; until then the block frees the
    // pixels on each early return.
    image->pixels = pixels.release();
    image->width = frame.width;
    image->height = frame.height;
    return 0;
}

// Resetting the image at the end drops the stale pointers, so a second call does not release them
// again.
void nbl_free_image(NblImage* image) {
    if (image->texture) nbl_texture_destroy(image->texture);
    std::free(image->pixels);
    *image = NblImage{};
}

const NblImage* nbl_image_at(const NblImage* images, uint32_t count, int index,
                             const char* set_name) {
    if (images && index >= 0 && uint32_t(index) < count) return &images[index];
    // Kept for the life of the process and keyed by name and index, so a draw repeated every frame
    // reports a missing image once. Tables sharing a name share their reports.
    static std::set<std::pair<std::string, int>> reported;
    if (reported.emplace(set_name, index).second)
        std::fprintf(stderr, "NBL %s has no image %d (it holds %u); it is not drawn\n", set_name,
                     index, unsigned(images ? count : 0));
    return nullptr;
}

int nbl_draw_rotated_sprite(NblRenderer* renderer, NblTexture* sprite_layer, NblImage* image,
                            const NblPalette& palette, int x, int y, int angle, int scale,
                            uint32_t flags, NblRect* bounds) {
    // A null image is measured as an empty one, so the bounds are written even when nothing will
    // be drawn.
    static const NblImage kNone;
    const NblImage& shape = image ? *image : kNone;
    NblQuadVertex quad[4];
    nbl_sprite_corners(shape, x, y, angle, scale, flags, quad);
    if (bounds) *bounds = nbl_sprite_bounds(shape, x, y, angle, scale);
    return nbl_draw_sprite_quad(renderer, sprite_layer, image, palette, quad);
}

int nbl_draw_sprite_quad(NblRenderer* renderer, NblTexture* sprite_layer, NblImage* image,
                         const NblPalette& palette, const NblQuadVertex quad[4]) {
    // Nothing to draw counts as success, not failure.
    if (!image || !image->pixels) return 0;
    if (display_renderer_is_gl()) return nbl_draw_sprite_quad_gl(renderer, image, palette, quad);
    // One buffer for every draw: only the rows a draw covers are cleared, drawn and uploaded.
    static std::vector<uint32_t> buffer(size_t(NBL_SCREEN_WIDTH) * NBL_SCREEN_HEIGHT);
    uint32_t texels[256];
    nbl_palette_texels(palette, false, texels);
    // The raster gets its own copy of the corners, so the column limits below still come from the
    // caller's values.
    NblQuadVertex corners[4] = {quad[0], quad[1], quad[2], quad[3]};
    const NblRowSpan rows = nbl_raster_quad(buffer.data(), *image, texels, corners);
    if (rows.count == 0) return 0;
    // Only the columns between the outline's corners hold anything; the rest of the rows is
    // clear, and a blended copy of it (three times scaled on a software renderer) would change
    // nothing on the screen at a cost like the whole width's.
    int64_t lo = quad[0].x, hi = quad[0].x;
    for (int i = 1; i < 4; ++i) {
        lo = std::min<int64_t>(lo, quad[i].x);
        hi = std::max<int64_t>(hi, quad[i].x);
    }
    // Corners are 24.8, so the shift gives whole pixels, widened by a margin. With lo 2560 (10.0)
    // and hi 7808 (30.5), left is 9 and right, which is exclusive, is 32.
    const int left = int(std::clamp<int64_t>((lo >> 8) - 1, 0, NBL_SCREEN_WIDTH));
    const int right = int(std::clamp<int64_t>((hi >> 8) + 2, 0, NBL_SCREEN_WIDTH));
    // A quad wholly beside the screen has both limits clamped to the same edge, 0 or 320.
    if (right <= left) return 0;
    const DemoRect band{left, rows.first, right - left, rows.count};
    // The source pointer starts at the band's first pixel, but the pitch stays that of a full row,
    // 1280 bytes, because the buffer is as wide as the screen.
    if (demo_texture_update(Sdl(sprite_layer), band,
                            buffer.data() + size_t(rows.first) * NBL_SCREEN_WIDTH + size_t(left),
                            NBL_SCREEN_WIDTH * 4) != 0 ||
        demo_render_copy(Sdl(renderer), Sdl(sprite_layer), &band, &band) != 0)
        return -1;
    return 0;
}

int nbl_draw_sprite_quad_gl(NblRenderer* renderer, NblImage* image, const NblPalette& palette,
                            const NblQuadVertex quad[4]) {
    if (!image || !image->pixels) return 0;
    // The palette counts only on this first draw. Later calls reuse the texture's colours whatever
    // palette they pass, until nbl_free_image drops it.
    if (!image->texture) {
        uint32_t texels[256];
        nbl_palette_texels(palette, true, texels);
        const uint64_t count = uint64_t(image->width) * image->height;
        const Block<uint32_t> argb = Expand(image->pixels, count, texels);
        if (!argb) return nbl_fail("Out of memory");
        SDL_Texture* texture =
            demo_texture_from_argb(Sdl(renderer), int(image->width), int(image->height),
                                   argb.get());
        if (!texture) return -1;
        // The texture is stored in the image only once both settings hold; after a failure the
        // image has none and the next draw tries again.
        if (demo_texture_set_blend(texture) != 0 || demo_texture_set_nearest(texture) != 0) {
            demo_texture_destroy(texture);
            return -1;
        }
        image->texture = Nbl(texture);
    }
    // The corners must come in the order top left, top right, bottom right, bottom left of the
    // image.
    static constexpr float kCornerU[4] = {0, 1, 1, 0};
    static constexpr float kCornerV[4] = {0, 0, 1, 1};
    DemoVertex vertices[4];
    for (int i = 0; i < 4; ++i) {
        // From 24.8 to pixels with the fraction kept: 2688 becomes 10.5.
        vertices[i].x = float(quad[i].x) / 256.0f;
        vertices[i].y = float(quad[i].y) / 256.0f;
        vertices[i].u = kCornerU[i];
        vertices[i].v = kCornerV[i];
    }
    // The two triangles share the diagonal from corner 0 to corner 2.
    static constexpr int kIndices[6] = {0, 1, 2, 0, 2, 3};
    return demo_render_geometry(Sdl(renderer), Sdl(image->texture), vertices, 4, kIndices, 6) != 0
               ? -1
               : 0;
}

NblTexture* nbl_texture_from_argb(NblRenderer* renderer, int width, int height,
                                  const uint32_t* argb) {
    return Nbl(demo_texture_from_argb(Sdl(renderer), width, height, argb));
}

int nbl_texture_set_blend(NblTexture* texture) {
    return demo_texture_set_blend(Sdl(texture)) != 0 ? -1 : 0;
}

void nbl_texture_destroy(NblTexture* texture) {
    demo_texture_destroy(Sdl(texture));
}

// Red is the low byte: 0x00FF8040 gives red 0x40, green 0x80 and blue 0xFF.
int nbl_texture_set_colour(NblTexture* texture, uint32_t colour_bgr) {
    return demo_texture_set_colour(Sdl(texture), uint8_t(colour_bgr), uint8_t(colour_bgr >> 8),
                                   uint8_t(colour_bgr >> 16)) != 0
               ? -1
               : 0;
}

int nbl_render_copy(NblRenderer* renderer, NblTexture* texture, const NblRect& source,
                    const NblRect& destination) {
    const DemoRect s = Rect(source), d = Rect(destination);
    return demo_render_copy(Sdl(renderer), Sdl(texture), &s, &d) != 0 ? -1 : 0;
}

int nbl_render_fill(NblRenderer* renderer, const NblRect& rect, uint32_t colour_bgr) {
    return demo_render_fill(Sdl(renderer), Rect(rect), uint8_t(colour_bgr),
                            uint8_t(colour_bgr >> 8), uint8_t(colour_bgr >> 16)) != 0
               ? -1
               : 0;
}

int nbl_render_clear(NblRenderer* renderer) {
    return demo_render_clear(Sdl(renderer)) != 0 ? -1 : 0;
}

int nbl_present() {
    return demo_window_present_drawn();
}

// Null is handled apart because converting the rectangle would dereference it.
int nbl_render_set_clip(NblRenderer* renderer, const NblRect* rect) {
    if (!rect) return demo_render_set_clip(Sdl(renderer), nullptr) != 0 ? -1 : 0;
    const DemoRect r = Rect(*rect);
    return demo_render_set_clip(Sdl(renderer), &r) != 0 ? -1 : 0;
}

// Without a clip the rectangle is left untouched, so test the result before reading it.
int nbl_render_get_clip(NblRenderer* renderer, NblRect* rect) {
    DemoRect r;
    if (!demo_render_get_clip(Sdl(renderer), &r)) return 0;
    *rect = NblRect{r.x, r.y, r.w, r.h};
    return 1;
}
