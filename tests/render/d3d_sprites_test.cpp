// The sprite atlas and the billboards, on the renderer in a small hidden OpenGL window: where the
// shelf packer puts frames, which frames share an entry, when the atlas is rebuilt, which sprites
// wait for a later frame, and what a drawn billboard shows in the back buffer.
#include "render/d3d_renderer.h"
#include "render/d3d_sprites.h"
#include "render/render_services.h"

#include "engine/memory.h"
#include "engine/shape.h"
#include "platform/presenter.h"
#include "render/d3d_pipelines.h"
#include "render/gpu.h"
#include "tests/render/hd_test_assets.h"
#include "tests/render/renderer_window.h"
#include "tools/writers/shape_writer.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// `count` frames of one size; frame f is filled with index f + 1.
std::vector<ShapePicture> Frames(int count, int width, int height) {
    std::vector<ShapePicture> frames;
    for (int f = 0; f < count; ++f)
        frames.push_back(MakeShapePicture(width, height, width / 2, height / 2, uint8_t(f + 1)));
    return frames;
}

// The billboard the space hooks make of a frame, over a rectangle of the 320x200 frame.
SceneBillboard Billboard(const Shape* shape, int frame, float left = 0, float top = 0,
                         float right = 10, float bottom = 10, float depth = 10) {
    SceneBillboard b = {};
    int w = 0, h = 0, hx = 0, hy = 0;
    EXPECT_EQ(GetShapeFrameSize(shape, frame, &w, &h, &hx, &hy), 1);
    int32_t offset = 0;
    int16_t word = 0;
    EXPECT_EQ(GetShapeFrameOffsets(shape, frame, &offset, &word), 1);
    b.shape = shape;
    b.frame = int16_t(frame);
    b.width = int16_t(w);
    b.height = int16_t(h);
    b.hot_x = int16_t(hx);
    b.hot_y = int16_t(hy);
    b.frame_offset = uint32_t(offset);
    b.shape_word = word;
    const float corners[4][2] = {{left, top}, {left, bottom}, {right, top}, {right, bottom}};
    std::memcpy(b.corners, corners, sizeof corners);
    b.depth = depth;
    return b;
}

class D3dSprites : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("SR1_PRISM_PIXEL_FILTER", "0", 1);
        setenv("SR1_PRISM_COCKPIT_BOB", "0", 1);
        window_ = OpenRendererWindow("sprite test", 640, 480);
        ASSERT_NE(window_, nullptr);
        testing::internal::CaptureStderr();
        const int started = d3d_start(window_);
        const std::string log = testing::internal::GetCapturedStderr();
        if (!started && log.find("unsupported") != std::string::npos) GTEST_SKIP() << log;
        ASSERT_EQ(started, 1) << log;
        scene_ = std::make_unique<SpaceScene>();
        scene_->near_plane = 0.5f;
    }
    void TearDown() override {
        d3d_stop();
        if (window_) SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        unsetenv("SR1_PRISM_PIXEL_FILTER");
        unsetenv("SR1_PRISM_COCKPIT_BOB");
    }
    void Add(const SceneBillboard& b) { scene_->billboards[scene_->billboard_count++] = b; }
    // The scene handed over as the presenter does, and a frame recorded with it.
    int Present(const uint8_t* palette = nullptr, uint32_t key = 0x102040) {
        d3d_submit_space_scene(scene_.get(), key, palette);
        return d3d_present_frame(reinterpret_cast<const uint8_t*>(frame_.data()), 160, 100);
    }
    // One placement of a new scene's sprite, with fresh staging.
    int Place(const SceneBillboard& b, int* overflow) {
        g_d3d.scene_new = 1;
        uint64_t offset = D3D_SPRITE_STAGING_START;
        int opened = 0;
        *overflow = 0;
        return d3d_atlas_place(b, &offset, &opened, overflow);
    }
    SDL_Window* window_ = nullptr;
    std::unique_ptr<SpaceScene> scene_;
    std::vector<uint32_t> frame_ = std::vector<uint32_t>(64000, 0); // see-through
};

// A frame starts a new shelf when it would reach the atlas's last column; the shelf below starts
// at the tallest frame of the shelf above plus one.
TEST_F(D3dSprites, FramesArePackedOnShelvesLeavingAPixelBetween) {
    TaggedShape shape(Frames(1, 64, 64));
    const struct {
        uint32_t next_x;
        uint32_t x, y, next_after, shelf_height;
    } cases[] = {
        {1990, 0, 80, 65, 65},     // 1990 + 64 reaches 2048: a new shelf
        {1983, 1983, 0, 2048, 80}, // 1983 + 64 = 2047 still fits
    };
    for (const auto& c : cases) {
        d3d_atlas_reset();
        D3dSpriteAtlas& a = g_d3d.sprites;
        a.next_x = c.next_x;
        a.shelf_height = 80;
        int overflow = 0;
        const int entry = Place(Billboard(shape.get(), 0), &overflow);
        ASSERT_EQ(entry, 0) << c.next_x;
        EXPECT_EQ(overflow, 0);
        EXPECT_EQ(a.entries[0].x, c.x) << c.next_x;
        EXPECT_EQ(a.entries[0].y, c.y) << c.next_x;
        EXPECT_EQ(a.next_x, c.next_after) << c.next_x;
        EXPECT_EQ(a.shelf_height, c.shelf_height) << c.next_x;
    }
}

// A frame too large for the atlas is not drawn and does not rebuild it.
TEST_F(D3dSprites, AFrameOf2048PixelsOnASideIsRefused) {
    const struct {
        int width, height, entry;
    } cases[] = {{2048, 1, -1}, {1, 2048, -1}, {2047, 1, 0}, {1, 2047, 0}};
    for (const auto& c : cases) {
        d3d_atlas_reset();
        TaggedShape shape(Frames(1, c.width, c.height));
        int overflow = 0;
        EXPECT_EQ(Place(Billboard(shape.get(), 0), &overflow), c.entry)
            << c.width << "x" << c.height;
        EXPECT_EQ(overflow, 0);
        EXPECT_EQ(g_d3d.sprites.count, c.entry + 1);
    }
}

// Billboards of one frame share its entry; each billboard gets six vertices, two triangles over
// its corners, with the entry's edges in the atlas, its depth, and SKY for far objects.
TEST_F(D3dSprites, BillboardsOfOneFrameShareAnEntryAndGetTheirOwnCorners) {
    TaggedShape shape(Frames(2, 6, 4));
    Add(Billboard(shape.get(), 1, 10, 20, 40, 50, 7));
    SceneBillboard far = Billboard(shape.get(), 1, 100, 20, 130, 50, 0);
    far.far = 1;
    Add(far);
    Add(Billboard(shape.get(), 0, 200, 20, 230, 50, 9));
    ASSERT_EQ(Present(), 1);
    const D3dSpriteAtlas& a = g_d3d.sprites;
    ASSERT_EQ(a.count, 2);
    ASSERT_EQ(a.vertex_count, 18);
    EXPECT_EQ(a.entries[0].frame, 1);
    EXPECT_EQ(a.entries[1].x, 7u); // 6 wide and a pixel between
    const float l = 0, r = 6.0f / 2048, t = 0, b = 4.0f / 2048;
    const float expected[6][4] = {{10, 20, l, t}, {10, 50, l, b}, {40, 20, r, t},
                                  {40, 20, r, t}, {10, 50, l, b}, {40, 50, r, b}};
    for (int k = 0; k < 6; ++k) {
        const float* v = &a.vertices[k * 6];
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(v[i], expected[k][i]) << "vertex " << k << " value " << i;
        EXPECT_FLOAT_EQ(v[4], 7);
        EXPECT_FLOAT_EQ(v[5], 0);
        const float* shared = &a.vertices[(6 + k) * 6];
        EXPECT_FLOAT_EQ(shared[0], expected[k][0] + 90);
        EXPECT_FLOAT_EQ(shared[2], expected[k][2]);
        EXPECT_FLOAT_EQ(shared[5], 1); // far: behind everything
        EXPECT_FLOAT_EQ(a.vertices[(12 + k) * 6 + 2],
                        k == 2 || k == 3 || k == 5 ? 13.0f / 2048 : 7.0f / 2048);
    }
}

// When the atlas or its cache is full, the atlas starts again from the current frame's sprites
// alone, cached or not, and all of them are drawn.
TEST_F(D3dSprites, AFullAtlasIsRebuiltFromTheCurrentFramesSprites) {
    TaggedShape many(Frames(D3D_ATLAS_ENTRIES + 1, 1, 1));
    TaggedShape tall(Frames(2, 8, 64));
    enum Full { cache, shelves };
    for (const Full full : {cache, shelves}) {
        d3d_atlas_reset();
        D3dSpriteAtlas& a = g_d3d.sprites;
        if (full == cache) {
            // 2048 distinct frames, then a scene of two of them and the 2049th.
            for (int f = 0; f < D3D_ATLAS_ENTRIES; ++f) {
                int overflow = 0;
                ASSERT_EQ(Place(Billboard(many.get(), f), &overflow), f);
            }
            scene_->billboard_count = 0;
            Add(Billboard(many.get(), 5));
            Add(Billboard(many.get(), D3D_ATLAS_ENTRIES));
            Add(Billboard(many.get(), 2000));
        } else {
            // The shelves reach the bottom: a 64-high frame below row 1990 does not fit.
            int overflow = 0;
            ASSERT_EQ(Place(Billboard(tall.get(), 0), &overflow), 0);
            a.next_x = 2047;
            a.shelf_top = 1990;
            scene_->billboard_count = 0;
            Add(Billboard(tall.get(), 0));
            Add(Billboard(tall.get(), 1));
            Add(Billboard(many.get(), 7));
        }
        ASSERT_EQ(Present(), 1) << full;
        ASSERT_EQ(a.count, 3) << full;
        EXPECT_EQ(a.vertex_count, 18) << full;
        EXPECT_EQ(a.entries[0].x, 0u) << full;
        EXPECT_EQ(a.entries[0].y, 0u) << full;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(a.entries[i].frame, scene_->billboards[i].frame) << full;
    }
}

// A sprite that would take the staging use of a frame past 8 MiB waits for a later frame, with
// no rebuild; a frame recorded again without a new scene draws what is cached and adds nothing,
// and the next scene brings the sprite in.
TEST_F(D3dSprites, ASpriteBeyondTheStagingWaitsForTheNextScene) {
    // 1 x 2000 frames take 2000 rows of 256 bytes each: 16 fit after the palette, not 17.
    TaggedShape shape(Frames(17, 1, 2000));
    for (int f = 0; f < 17; ++f)
        Add(Billboard(shape.get(), f, float(f * 10), 0, float(f * 10 + 5), 100));
    ASSERT_EQ(Present(), 1);
    const D3dSpriteAtlas& a = g_d3d.sprites;
    EXPECT_EQ(a.count, 16);
    EXPECT_EQ(a.vertex_count, 96);
    ASSERT_EQ(d3d_present_again(), 1);
    EXPECT_EQ(a.count, 16);
    EXPECT_EQ(a.vertex_count, 96);
    ASSERT_EQ(Present(), 1);
    EXPECT_EQ(a.count, 17);
    EXPECT_EQ(a.vertex_count, 102);
    EXPECT_EQ(a.entries[16].frame, 16);
    EXPECT_EQ(a.entries[16].x, 32u);
}

// A drawn billboard shows its palette colour where the frame has pixels and the scene behind it
// where it has none (index 255), which also keeps the depth there at the farthest. It draws on a
// scene whose plain key colour the renderer had learnt to clear to (black: the composite's
// vignette leaves one colour over the window only there), without bloom, whose glow would
// spread past the sprite's edge.
TEST_F(D3dSprites, ADrawnBillboardShowsItsColoursAndSeesThroughIndex255) {
    d3d_pipelines.tuning.bloom = 0;
    ASSERT_EQ(Present(nullptr, 0), 1); // no billboards: the key colour alone, twice: learnt
    ASSERT_EQ(Present(nullptr, 0), 1);
    ASSERT_EQ(Present(nullptr, 0), 1);
    ASSERT_TRUE(g_d3d.scene_fill_known);
    EXPECT_EQ(g_d3d.sprites.vertex_count, 0);

    // 20 x 20 of index 9 with a see-through 10 x 10 hole in the middle.
    ShapePicture picture = MakeShapePicture(20, 20, 0, 0, 9);
    for (int y = 5; y < 15; ++y)
        for (int x = 5; x < 15; ++x)
            picture.pixels[size_t(y) * 20 + x] = SHAPE_TRANSPARENT;
    TaggedShape shape({picture});
    // Placed away from the atlas's corner, on the second shelf: the first shelf holds a 7 x 9
    // frame, and a 5 x 5 one ends the first shelf.
    TaggedShape first(Frames(1, 7, 9)), second(Frames(1, 5, 5));
    Add(Billboard(first.get(), 0, 300, 180, 310, 190));
    ASSERT_EQ(Present(nullptr, 0), 1);
    g_d3d.sprites.next_x = 2044;
    Add(Billboard(second.get(), 0, 290, 180, 295, 185));
    // Over game pixels 100..140, 50..90 (window pixels x 2, y x 2.4).
    Add(Billboard(shape.get(), 0, 100, 50, 140, 90, 4));
    uint8_t palette[1024] = {};
    palette[9 * 4 + 2] = 255; // index 9 red (blue, green, red, flag)
    ASSERT_EQ(Present(palette, 0), 1);
    ASSERT_EQ(g_d3d.sprites.vertex_count, 18);
    ASSERT_EQ(g_d3d.sprites.entries[2].x, 6u);
    ASSERT_EQ(g_d3d.sprites.entries[2].y, 10u);

    std::vector<uint32_t> out(640 * 480);
    ASSERT_EQ(gpu_read_pixels(nullptr, 0, 0, 640, 480, out.data(), 640 * 4), GpuStatus::ok);
    auto at = [&](float gx, float gy) { return out[size_t(gy * 2.4f) * 640 + size_t(gx * 2)]; };
    const uint32_t background = at(20, 20);
    const uint32_t sprite = at(103, 53);
    EXPECT_NE(sprite, background);
    EXPECT_GT(sprite >> 16 & 0xFF, 200u) << std::hex << sprite;
    EXPECT_LT(sprite >> 8 & 0xFF, 40u) << std::hex << sprite;
    // The same red across the sprite, but for the composite's vignette.
    EXPECT_NEAR(double(at(137, 87) >> 16 & 0xFF), double(sprite >> 16 & 0xFF), 12.0);
    EXPECT_LT(at(137, 87) >> 8 & 0xFF, 40u);
    EXPECT_EQ(at(120, 70), background) << "the hole shows the scene";
    EXPECT_EQ(at(98, 70), background);
    EXPECT_EQ(at(142, 70), background);

    std::vector<float> depth(640 * 480, -1);
    ASSERT_EQ(gpu_read_pixels(g_d3d.depth, 0, 0, 640, 480, depth.data(), 640 * 4), GpuStatus::ok);
    auto depth_at = [&](float gx, float gy) {
        return depth[size_t(gy * 2.4f) * 640 + size_t(gx * 2)];
    };
    EXPECT_NEAR(depth_at(103, 53), 0.5f / 4, 1e-6); // near plane / distance
    EXPECT_EQ(depth_at(120, 70), 0.0f);
}

// The colour the renderer clears an empty scene to is learnt from frames of the key colour alone:
// billboards over the whole window for two frames teach it nothing, and the next empty scene
// shows the key colour, not the billboards' red.
TEST_F(D3dSprites, FramesWithBillboardsTeachNoSceneFillColour) {
    TaggedShape shape(Frames(1, 4, 4)); // index 1
    Add(Billboard(shape.get(), 0, -10, -10, 330, 210));
    uint8_t palette[1024] = {};
    palette[1 * 4 + 2] = 255;
    ASSERT_EQ(Present(palette), 1);
    ASSERT_EQ(Present(palette), 1);
    std::vector<uint32_t> out(640 * 480);
    ASSERT_EQ(gpu_read_pixels(nullptr, 0, 0, 640, 480, out.data(), 640 * 4), GpuStatus::ok);
    ASSERT_GT(out[0] >> 16 & 0xFF, 200u) << std::hex << out[0];
    scene_->billboard_count = 0;
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(Present(palette), 1);
        ASSERT_EQ(gpu_read_pixels(nullptr, 0, 0, 640, 480, out.data(), 640 * 4), GpuStatus::ok);
        EXPECT_LT(out[0] >> 16 & 0xFF, 0x40u) << i << std::hex << " " << out[0];
        EXPECT_GT(out[0] & 0xFF, out[0] >> 16 & 0xFF) << i << std::hex << " " << out[0];
    }
}

// A freed shape's frames leave the cache: a shape loaded later at the same address, with frames
// of the same layout, would otherwise be drawn with the old one's pixels. Other shapes' frames
// stay, and still draw.
TEST_F(D3dSprites, AFreedShapesFramesLeaveTheCache) {
    TaggedShape kept(Frames(1, 3, 3));
    auto freed = std::make_unique<TaggedShape>(Frames(2, 4, 4));
    Add(Billboard(freed->get(), 0));
    Add(Billboard(kept.get(), 0));
    Add(Billboard(freed->get(), 1));
    ASSERT_EQ(Present(), 1);
    ASSERT_EQ(g_d3d.sprites.count, 3);
    scene_->billboard_count = 0;
    freed.reset(); // through the game's memory and the presenter to the renderer
    ASSERT_EQ(g_d3d.sprites.count, 1);
    EXPECT_EQ(g_d3d.sprites.entries[0].shape, kept.get());
    Add(Billboard(kept.get(), 0));
    ASSERT_EQ(Present(), 1);
    EXPECT_EQ(g_d3d.sprites.count, 1);
    EXPECT_EQ(g_d3d.sprites.vertex_count, 6);
}

// Without a scene no palette goes up and no billboard is drawn, whatever the last scene held.
TEST_F(D3dSprites, WithoutASceneNothingIsUploadedOrDrawn) {
    TaggedShape shape(Frames(1, 4, 4));
    Add(Billboard(shape.get(), 0));
    d3d_submit_space_scene(nullptr, 0x102040, nullptr);
    ASSERT_EQ(d3d_present_frame(reinterpret_cast<const uint8_t*>(frame_.data()), 160, 100), 1);
    EXPECT_EQ(g_d3d.sprites.palette_filled, 0);
    EXPECT_EQ(g_d3d.sprites.count, 0);
    ASSERT_EQ(Present(), 1);
    EXPECT_EQ(g_d3d.sprites.vertex_count, 6);
    d3d_submit_space_scene(nullptr, 0x102040, nullptr);
    ASSERT_EQ(d3d_present_frame(reinterpret_cast<const uint8_t*>(frame_.data()), 160, 100), 1);
    EXPECT_EQ(g_d3d.sprites.vertex_count, 0);
}

} // namespace
