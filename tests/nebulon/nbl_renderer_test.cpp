// The demo renderer on SDL's software renderer drawing into a surface of the test's own: frame
// textures with index 0 clear, tints and blending, the refusal of frames past any picture's
// size, decoded images, software sprites uploading only their rows, the geometry path, and the
// renderer the presenter's mode asks for.
#include "nebulon/nbl_renderer.h"
#include "tests/nebulon/nbl_software_target.h"
#include "platform/demo_window.h"
#include "platform/presenter.h"
#include "platform/byte_order.h"
#include "platform/win32.h"
#include "tools/writers/nbl_writers.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kBackground = 0xFF203040;
constexpr uint32_t kGarbage = 0xFF00FF00;

std::string Error() {
    return sdl_error_text();
}

// SDL's software renderer over a 320 x 240 ARGB surface the test reads back.
class NblRendererTest : public testing::Test {
  protected:
    void SetUp() override {
        target_.Open();
        sdl_ = target_.sdl;
        renderer_ = target_.renderer;
        if (sdl_) Fill(kBackground);
    }
    void TearDown() override {
        target_.Close();
        display_set_renderer_mode(0);
    }
    void Fill(uint32_t argb) {
        SDL_SetRenderDrawColor(sdl_, uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb), 255);
        SDL_RenderClear(sdl_);
    }
    std::vector<uint32_t> Target() { return target_.Pixels(); }
    uint32_t At(int x, int y) { return target_.At(x, y); }
    // The sprite layer filled with opaque garbage, which shows wherever more is copied than drawn.
    NblTexture* GarbageLayer() {
        NblTexture* layer = nbl_create_sprite_layer(renderer_);
        EXPECT_NE(layer, nullptr) << Error();
        const std::vector<uint32_t> garbage(size_t(NBL_SCREEN_WIDTH) * NBL_SCREEN_HEIGHT,
                                            kGarbage);
        SDL_UpdateTexture(reinterpret_cast<SDL_Texture*>(layer), nullptr, garbage.data(),
                          NBL_SCREEN_WIDTH * 4);
        return layer;
    }

    NblSoftwareTarget target_;
    SDL_Renderer* sdl_ = nullptr;
    NblRenderer* renderer_ = nullptr;
    const NblPalette palette_ = NblTestPalette();
};

// 16 x 10 with holes of index 0 on one diagonal band.
struct HoledImage {
    std::vector<uint8_t> pixels;
    NblImage image;
    HoledImage() {
        for (int v = 0; v < 10; ++v)
            for (int u = 0; u < 16; ++u)
                pixels.push_back((u + v) % 5 == 2 ? 0 : uint8_t(1 + v * 16 + u));
        image.pixels = pixels.data();
        image.width = 16;
        image.height = 10;
    }
};

TEST_F(NblRendererTest, FrameTexturesKeepIndexZeroClearAndBlend) {
    const Bytes set_bytes = frame_set_bytes({{2, -1, 3, 2, 1, {0, 1, 2, 3, 0, 5}},
                                             {0, 0, 4, 1, 2, {9, 9, 9, 0}},
                                             {0, 0, 0, 3, 1, {}}});
    NblBlob set{const_cast<uint8_t*>(set_bytes.data()), set_bytes.size(), {}};
    struct Case {
        uint32_t frame;
        int w, h;
        std::vector<uint8_t> indices;
    };
    const Case cases[] = {{0, 3, 2, {0, 1, 2, 3, 0, 5}}, {1, 4, 1, {9, 9, 9, 0}}};
    for (const Case& c : cases) {
        Fill(kBackground);
        NblTexture* texture = nbl_frame_texture(renderer_, &set, c.frame, palette_);
        ASSERT_NE(texture, nullptr) << Error();
        SDL_BlendMode mode;
        SDL_GetTextureBlendMode(reinterpret_cast<SDL_Texture*>(texture), &mode);
        EXPECT_EQ(mode, SDL_BLENDMODE_BLEND);
        ASSERT_EQ(nbl_render_copy(renderer_, texture, NblRect{0, 0, c.w, c.h},
                                  NblRect{10, 20, c.w, c.h}),
                  0);
        for (int i = 0; i < c.w * c.h; ++i) {
            const uint8_t k = c.indices[size_t(i)];
            EXPECT_EQ(At(10 + i % c.w, 20 + i / c.w), k ? NblTexel(palette_, k) : kBackground)
                << "frame " << c.frame << " pixel " << i;
        }
        nbl_texture_destroy(texture);
    }
    EXPECT_EQ(nbl_frame_texture(renderer_, &set, 2, palette_), nullptr);
    EXPECT_EQ(Error(), "Empty NBL flight image");
    EXPECT_EQ(nbl_frame_texture(renderer_, &set, 3, palette_), nullptr);
    EXPECT_EQ(Error(), "NBL frame 3 is outside set of 3");
}

// The fonts' textures: alpha blended over the target, tinted by a 0x00BBGGRR colour; fills in
// the same colour order.
TEST_F(NblRendererTest, ArgbTexturesBlendAndTakeTheirTint) {
    struct Case {
        const char* what;
        uint32_t argb, tint, want;
    };
    const Case cases[] = {
        {"opaque white, no tint", 0xFFFFFFFF, 0xFFFFFF, 0xFFFFFFFF},
        {"opaque white tinted red", 0xFFFFFFFF, 0x0000FF, 0xFFFF0000},
        {"opaque white tinted blue-green", 0xFFFFFFFF, 0xFF8000, 0xFF0080FF},
        {"clear", 0x00FFFFFF, 0xFFFFFF, kBackground},
        {"half white over the background", 0x80FFFFFF, 0xFFFFFF, 0xFF8F979F},
    };
    for (const Case& c : cases) {
        Fill(kBackground);
        NblTexture* texture = nbl_texture_from_argb(renderer_, 1, 1, &c.argb);
        ASSERT_NE(texture, nullptr) << Error();
        ASSERT_EQ(nbl_texture_set_blend(texture), 0);
        ASSERT_EQ(nbl_texture_set_colour(texture, c.tint), 0);
        ASSERT_EQ(nbl_render_copy(renderer_, texture, NblRect{0, 0, 1, 1}, NblRect{5, 5, 1, 1}),
                  0);
        const uint32_t got = At(5, 5);
        for (int shift : {0, 8, 16})
            EXPECT_NEAR(int((got >> shift) & 0xFF), int((c.want >> shift) & 0xFF), 1)
                << c.what << " channel " << shift;
        nbl_texture_destroy(texture);
    }
    ASSERT_EQ(nbl_render_fill(renderer_, NblRect{1, 2, 3, 4}, 0x00332211), 0);
    EXPECT_EQ(At(3, 5), 0xFF112233u);
    EXPECT_EQ(At(4, 5), kBackground);
}

// A frame header may not claim more than its payload can make, nor more than 2048 pixels a
// side: it is refused before a block is sized by it, the text naming its chunk and archive.
TEST_F(NblRendererTest, OversizedFramesAreRefusedNamingTheirChunk) {
    const std::string in = " (CMF chunk OBJT/5 in test.CMF)";
    // The first frame's header rewritten: its encoding and its claimed size.
    auto edited = [](Bytes set, uint16_t encoding, uint16_t w, uint16_t h) {
        write_be16(set.data() + 4, encoding);
        write_be16(set.data() + 4 + 6, w);
        write_be16(set.data() + 4 + 8, h);
        return set;
    };
    const Bytes wide_row(2049, 7), tall_column(2049, 7), most(2048, 7);
    struct Case {
        const char* what;
        Bytes set;
        std::string error; // empty: taken
    };
    const Case cases[] = {
        {"packed, 32767 x 32767 from 4 bytes",
         edited(frame_set_bytes({{0, 0, 2, 2, 1, {1, 2, 3, 4}}}), 2, 32767, 32767),
         "NBL frame 0 claims 32767 x 32767 pixels, more than its 4-byte packed payload can "
         "hold" + in},
        {"packed, 2049 wide", frame_set_bytes({{0, 0, 2049, 1, 2, wide_row}}),
         "NBL frame 0 claims 2049 x 1 pixels, more than the 2048 x 2048 a demo picture may have" +
             in},
        {"raw, 2049 high", frame_set_bytes({{0, 0, 1, 2049, 1, tall_column}}),
         "NBL frame 0 claims 1 x 2049 pixels, more than the 2048 x 2048 a demo picture may have" +
             in},
        {"packed, 2048 wide", frame_set_bytes({{0, 0, 2048, 1, 2, most}}), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CmfArchive archive;
        const Bytes file = cmf_archive_bytes({{"OBJT", 5, c.set, true}});
        ASSERT_EQ(cmf_open_bytes(file.data(), file.size(), "test.CMF", &archive), 0) << Error();
        NblBlob set;
        ASSERT_EQ(cmf_load_chunk(&archive, "OBJT", 5, &set), 0) << Error();
        NblTexture* texture = nbl_frame_texture(renderer_, &set, 0, palette_);
        NblImage image;
        const int decoded = nbl_decode_image(&set, 0, &image);
        if (c.error.empty()) {
            EXPECT_NE(texture, nullptr) << Error();
            EXPECT_EQ(decoded, 0) << Error();
        } else {
            EXPECT_EQ(texture, nullptr);
            EXPECT_EQ(decoded, -1);
            EXPECT_EQ(Error(), c.error);
            EXPECT_EQ(image.pixels, nullptr);
        }
        if (texture) nbl_texture_destroy(texture);
        nbl_free_image(&image);
        nbl_blob_free(&set);
        cmf_close(&archive);
    }
}

TEST_F(NblRendererTest, DecodedImagesAndTheirRelease) {
    const Bytes set_bytes = frame_set_bytes({{0, 0, 3, 2, 2, {4, 4, 4, 0, 5, 6}},
                                             {0, 0, 0, 7, 1, {}},
                                             {0, 0, 2, 2, 1, {1, 2, 3, 4}}});
    NblBlob set{const_cast<uint8_t*>(set_bytes.data()), set_bytes.size(), {}};
    NblImage image;
    ASSERT_EQ(nbl_decode_image(&set, 0, &image), 0) << Error();
    ASSERT_NE(image.pixels, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(image.pixels, image.pixels + 6),
              (std::vector<uint8_t>{4, 4, 4, 0, 5, 6}));
    EXPECT_EQ(image.width, 3u);
    EXPECT_EQ(image.height, 2u);
    // A texture the geometry path made goes with the image.
    const NblQuadVertex quad[4] = {{0, 0, 0, 0}, {768, 0, 0, 0}, {768, 512, 0, 0}, {0, 512, 0, 0}};
    ASSERT_EQ(nbl_draw_sprite_quad_gl(renderer_, &image, palette_, quad), 0) << Error();
    EXPECT_NE(image.texture, nullptr);
    nbl_free_image(&image);
    EXPECT_EQ(image.pixels, nullptr);
    EXPECT_EQ(image.texture, nullptr);
    EXPECT_EQ(image.width, 0u);

    ASSERT_EQ(nbl_decode_image(&set, 1, &image), 0) << Error();
    EXPECT_EQ(image.pixels, nullptr) << "an empty frame has no pixels";
    EXPECT_EQ(image.height, 7u);

    const Bytes two_raw = frame_set_bytes({{0, 0, 2, 2, 1, {1, 2, 3, 4}}});
    Bytes packed_garbage = two_raw;
    packed_garbage[5] = 2; // the raw frame read as packed: its bytes are no stream
    NblBlob bad{packed_garbage.data(), packed_garbage.size(), {}};
    EXPECT_EQ(nbl_decode_image(&bad, 0, &image), -1);
    EXPECT_EQ(Error(), "NBL RLE run exceeds output size");
    EXPECT_EQ(image.pixels, nullptr);
    EXPECT_EQ(image.width, 0u);
}

// The software path puts exactly the rasteriser's pixels on the target, over what was there,
// and copies no row it did not draw: the garbage left in the sprite layer never shows.
TEST_F(NblRendererTest, SoftwareSpritesCopyOnlyTheRowsTheyDrew) {
    HoledImage holed;
    NblTexture* layer = GarbageLayer();
    ASSERT_NE(layer, nullptr);
    struct Case {
        const char* what;
        int x, y, angle, scale;
        uint32_t flags;
    };
    const Case cases[] = {
        {"turned and scaled", 150, 100, 30, 600, 0},
        {"mirrored at the left edge", 3, 60, 75, 256, NBL_SPRITE_MIRROR},
        {"below the screen", 160, 300, 0, 256, 0},
        {"over the last row", 160, 236, 0, 512, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fill(kBackground);
        NblRect box;
        ASSERT_EQ(nbl_draw_rotated_sprite(renderer_, layer, &holed.image, palette_, c.x, c.y,
                                          c.angle, c.scale, c.flags, &box),
                  0)
            << Error();
        const NblRect want_box = nbl_sprite_bounds(holed.image, c.x, c.y, c.angle, c.scale);
        EXPECT_EQ(box.x, want_box.x);
        EXPECT_EQ(box.y, want_box.y);
        EXPECT_EQ(box.w, want_box.w);
        EXPECT_EQ(box.h, want_box.h);
        std::vector<uint32_t> want(size_t(NBL_SCREEN_WIDTH) * NBL_SCREEN_HEIGHT, 0);
        uint32_t texels[256];
        nbl_palette_texels(palette_, false, texels);
        NblQuadVertex quad[4];
        nbl_sprite_corners(holed.image, c.x, c.y, c.angle, c.scale, c.flags, quad);
        nbl_raster_quad(want.data(), holed.image, texels, quad);
        for (uint32_t& p : want)
            if (p == 0) p = kBackground;
        EXPECT_EQ(Target(), want);
    }
    // An image without pixels draws nothing and succeeds.
    Fill(kBackground);
    NblImage empty;
    EXPECT_EQ(nbl_draw_rotated_sprite(renderer_, layer, &empty, palette_, 160, 120, 0, 256, 0,
                                      nullptr),
              0);
    EXPECT_EQ(nbl_draw_rotated_sprite(renderer_, layer, nullptr, palette_, 160, 120, 0, 256, 0,
                                      nullptr),
              0);
    EXPECT_EQ(Target(), std::vector<uint32_t>(size_t(NBL_SCREEN_WIDTH) * NBL_SCREEN_HEIGHT,
                                              Target()[0]));
    nbl_texture_destroy(layer);
}

// The geometry path at 1:1 on whole pixels shows the picture texel for pixel, its holes
// showing the target; its texture is made once; under the OpenGL presenter the quad drawing
// takes this path and leaves the sprite layer alone.
TEST_F(NblRendererTest, GeometrySpritesShowThePictureAndItsHoles) {
    HoledImage holed;
    const NblQuadVertex quad[4] = {{40 * 256, 30 * 256, 0, 0},
                                   {56 * 256, 30 * 256, 0, 0},
                                   {56 * 256, 40 * 256, 0, 0},
                                   {40 * 256, 40 * 256, 0, 0}};
    auto check = [&](const char* what) {
        const std::vector<uint32_t> got = Target();
        int wrong = 0;
        for (int y = 0; y < NBL_SCREEN_HEIGHT; ++y)
            for (int x = 0; x < NBL_SCREEN_WIDTH; ++x) {
                uint32_t want = kBackground;
                if (x >= 40 && x < 56 && y >= 30 && y < 40) {
                    const uint8_t k = holed.pixels[size_t((y - 30) * 16 + (x - 40))];
                    if (k) want = NblTexel(palette_, k);
                }
                wrong += got[size_t(y) * NBL_SCREEN_WIDTH + size_t(x)] != want;
            }
        EXPECT_EQ(wrong, 0) << what;
    };
    ASSERT_EQ(nbl_draw_sprite_quad_gl(renderer_, &holed.image, palette_, quad), 0) << Error();
    check("first draw");
    NblTexture* made = holed.image.texture;
    ASSERT_NE(made, nullptr);
    Fill(kBackground);
    ASSERT_EQ(nbl_draw_sprite_quad_gl(renderer_, &holed.image, palette_, quad), 0) << Error();
    check("second draw");
    EXPECT_EQ(holed.image.texture, made) << "made once";

    display_set_renderer_mode(RENDERER_GL);
    NblTexture* layer = GarbageLayer();
    Fill(kBackground);
    ASSERT_EQ(nbl_draw_sprite_quad(renderer_, layer, &holed.image, palette_, quad), 0) << Error();
    check("through the quad drawing");
    nbl_texture_destroy(layer);
    nbl_texture_destroy(holed.image.texture); // the pixels are the test's own
}

// A table's missing image is skipped with one line, the first time only.
TEST(NblImageTable, AnIndexPastTheTableIsSkippedWithOneLine) {
    NblImage images[2];
    EXPECT_EQ(nbl_image_at(images, 2, 1, "OBJT/9"), &images[1]);
    testing::internal::CaptureStderr();
    EXPECT_EQ(nbl_image_at(images, 2, 2, "OBJT/9"), nullptr);
    EXPECT_EQ(nbl_image_at(images, 2, 2, "OBJT/9"), nullptr);
    EXPECT_EQ(nbl_image_at(images, 2, -1, "OBJT/9"), nullptr);
    EXPECT_EQ(nbl_image_at(nullptr, 0, 0, "ST/3"), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "NBL OBJT/9 has no image 2 (it holds 2); it is not drawn\n"
              "NBL OBJT/9 has no image -1 (it holds 2); it is not drawn\n"
              "NBL ST/3 has no image 0 (it holds 0); it is not drawn\n");
}

// The renderer the presenter's mode asks for: SDL's default (the software one here), or SDL's
// OpenGL one (Mesa's software rasteriser on the offscreen driver). The demo's window keeps SDL
// up when it closes, so the drivers it loaded stay loaded.
TEST(NblRendererChoice, ThePresentersModeChoosesTheRenderer) {
    struct Case {
        int mode;
        const char* name;
    };
    for (const Case& c : {Case{0, "software"}, Case{RENDERER_GL, "opengl"}}) {
        display_set_renderer_mode(c.mode);
        const int opened = demo_window_open("renderer choice");
        display_set_renderer_mode(0);
        ASSERT_EQ(opened, 0) << Error();
        SDL_RendererInfo info;
        SDL_GetRendererInfo(reinterpret_cast<SDL_Renderer*>(nbl_window_renderer()), &info);
        EXPECT_STREQ(info.name, c.name);
        demo_window_close();
    }
}

// What the demo draws on its window's renderer is presented and counted; the indexed picture
// presented after it is drawn again, not passed over as still shown.
TEST(NblRendererWindow, DrawnPicturesArePresentedAndCounted) {
    ASSERT_EQ(demo_window_open("renderer test"), 0) << Error();
    NblRenderer* renderer = nbl_window_renderer();
    ASSERT_NE(renderer, nullptr);
    std::vector<uint8_t> picture(size_t(DEMO_WINDOW_WIDTH) * DEMO_WINDOW_HEIGHT, 3);
    const NblPalette palette = NblTestPalette();
    ASSERT_EQ(demo_window_present(picture.data(), palette.rgba), 0) << Error();
    const DemoWindowCounts before = demo_window_counts();
    ASSERT_EQ(nbl_render_clear(renderer), 0) << Error();
    ASSERT_EQ(nbl_render_fill(renderer, NblRect{0, 0, 10, 10}, 0xFFFFFF), 0) << Error();
    ASSERT_EQ(nbl_present(), 0) << Error();
    ASSERT_EQ(demo_window_present(picture.data(), palette.rgba), 0) << Error();
    const DemoWindowCounts after = demo_window_counts();
    EXPECT_EQ(after.presented - before.presented, 2);
    EXPECT_EQ(after.unchanged, before.unchanged);
    demo_window_close();
    EXPECT_EQ(nbl_window_renderer(), nullptr);
    EXPECT_EQ(nbl_present(), -1);
}

} // namespace
