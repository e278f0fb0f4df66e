// The OpenGL presenter on Mesa's software driver: the letterboxed frame, the sprite batch of a
// flight frame and its refusals, the atlas, the overlay, and the pure pieces.
#include "platform/present_gl.h"

#include "engine/memory.h"
#include "engine/pointer.h"
#include "engine/shape.h"
#include "engine/view_window.h"
#include "engine/viewport.h"
#include "platform/dib.h"
#include "platform/event_queue.h"
#include "platform/presenter.h"
#include "tests/platform/frame_test_support.h"
#include "tests/support/game_state_fixture.h"
#include "tools/writers/sample_art.h"
#include "tools/writers/shape_writer.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr int kClear = 191;  // the space clear colour
constexpr int kSprite = 200; // the sprites' colour

// The last picture the presenter drew.
std::vector<uint32_t> g_picture;
int g_picture_w = 0, g_picture_h = 0;
int g_pictures = 0;
void TakePicture(const uint32_t* argb, int w, int h) {
    g_picture.assign(argb, argb + size_t(w) * size_t(h));
    g_picture_w = w;
    g_picture_h = h;
    ++g_pictures;
}

// A tagged block holding a shape written from frames.
struct ShapeBlock {
    void* block = nullptr;
    size_t size = 0;
    explicit ShapeBlock(const std::vector<ShapePicture>& frames) {
        const Bytes art = WriteShape(frames);
        size = art.size();
        block = AllocMem(uint32_t(size), MEM_TAGGED);
        std::memcpy(block, art.data(), size);
    }
    ~ShapeBlock() { FreeMem(block); }
    const Shape* shape() const { return static_cast<const Shape*>(block); }
};

// An off-screen 320 x 200 viewport to queue sprites on.
struct TestViewport {
    std::vector<uint8_t> pixels = std::vector<uint8_t>(64000, 0);
    uint16_t rows[202] = {};
    Viewport view{};
    TestViewport() {
        for (int y = 0; y < 202; ++y)
            rows[y] = uint16_t(y < 200 ? y * 320 : 0);
        view.pixels = pixels.data();
        view.row_offsets = rows;
        view.left = 0;
        view.top = 0;
        view.right = 319;
        view.bottom = 199;
    }
};

class GlPresenter : public GameStateTest {
  protected:
    void SetUp() override {
        GameStateTest::SetUp();
        FakeClock::Reset(1000);
        dib_set_clock(FakeClock::Now, FakeClock::Sleep);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        display_set_renderer_mode(RENDERER_GL);
        uint32_t flags = SDL_WINDOW_HIDDEN;
        ASSERT_EQ(display_set_gl_attributes(&flags), 1);
        window_ = SDL_CreateWindow("gl test", 0, 0, 1920, 1080, flags);
        ASSERT_NE(window_, nullptr) << SDL_GetError();
        DIBinstall(window_);
        gl_set_readback_hook(TakePicture);
        g_picture.clear();
        g_pictures = 0;
        palette_ = TestPalette();
        frame_.assign(64000, kClear);
    }
    void TearDown() override {
        gl_set_readback_hook(nullptr);
        DIBremove();
        if (window_) SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        dib_set_clock(nullptr, nullptr);
        pViewWindow = nullptr;
        GameStateTest::TearDown();
    }

    void Present() { ASSERT_EQ(present_frame(frame_.data(), palette_.data()), 1); }
    // The window pixel over the middle of frame pixel (x, y).
    uint32_t At(double x, double y) const {
        const int wx = int(240 + (x + 0.5) * 4.5), wy = int((y + 0.5) * 5.4);
        return g_picture[size_t(wy) * size_t(g_picture_w) + size_t(wx)];
    }
    uint32_t Colour(int index) const { return PaletteArgb(palette_, index); }
    int Queue(const Shape* shape, int frame, float x, float y, int angle = 0, int scale = 256,
              int flip = 0) {
        return present_gl_queue_sprite(&viewport_.view, x, y, shape, frame, angle, scale, flip);
    }

    SDL_Window* window_ = nullptr;
    std::vector<uint8_t> palette_;
    std::vector<uint8_t> frame_;
    TestViewport viewport_;
};

ShapePicture Solid(int w, int h, uint8_t colour) {
    return MakeShapePicture(w, h, w / 2, h / 2, colour);
}

TEST_F(GlPresenter, FrameFillsTheCentred4x3RectangleInHardEdgedBlocks) {
    frame_ = TestFrame(7);
    Present();
    ASSERT_EQ(g_picture_w, 1920);
    ASSERT_EQ(g_picture_h, 1080);
    int wrong = 0;
    for (int wy = 0; wy < 1080; ++wy) {
        for (int wx = 0; wx < 1920; ++wx) {
            const uint32_t got = g_picture[size_t(wy) * 1920 + size_t(wx)];
            if (wx < 240 || wx >= 1680) {
                wrong += got != 0xFF000000u;
                continue;
            }
            // Pixel centres on a block edge may fall either way.
            const double fx = (wx + 0.5 - 240) / 4.5, fy = (wy + 0.5) / 5.4;
            if (std::fabs(fx - std::round(fx)) < 1e-6 || std::fabs(fy - std::round(fy)) < 1e-6)
                continue;
            const int index = frame_[size_t(int(fy)) * 320 + size_t(int(fx))];
            wrong += got != Colour(index);
        }
    }
    EXPECT_EQ(wrong, 0);

    // Columns of alternating colours: blocks of 4 and 5 window pixels, 9 to every two.
    for (int i = 0; i < 64000; ++i)
        frame_[size_t(i)] = uint8_t((i % 320) % 2 ? 10 : 20);
    Present();
    std::vector<int> runs;
    int run = 1;
    for (int wx = 241; wx < 1680; ++wx) {
        const uint32_t here = g_picture[500 * 1920 + size_t(wx)];
        ASSERT_TRUE(here == Colour(10) || here == Colour(20)) << wx;
        if (here == g_picture[500 * 1920 + size_t(wx) - 1]) {
            ++run;
        } else {
            runs.push_back(run);
            run = 1;
        }
    }
    ASSERT_EQ(runs.size(), 319u);
    int fours = 0, fives = 0;
    for (size_t i = 1; i < runs.size(); ++i) {
        EXPECT_TRUE(runs[i] == 4 || runs[i] == 5) << i << ": " << runs[i];
        fours += runs[i] == 4;
        fives += runs[i] == 5;
    }
    EXPECT_LE(std::abs(fours - fives), 2) << fours << " fours, " << fives << " fives";
}

TEST_F(GlPresenter, SpriteShowsOnlyOverTheClearColourInTheViewWindow) {
    // The view window is the left half; the right half is cockpit art in the clear colour.
    std::vector<ViewSpan> rows;
    for (int y = 0; y < 200; ++y)
        rows.push_back(ViewSpan{0, int16_t(y), 160});
    rows.push_back(ViewSpan{-1, 0, 0});
    const ViewWindow window = {160, 200, 0, 0, rows.data(), int32_t(rows.size())};
    pViewWindow = &window;
    cViewWindowIndex = 0;
    frame_[60 * 320 + 80] = 50; // painted by the game over the space background
    ShapeBlock art({Solid(8, 8, kSprite)});

    present_begin_space_frame(0, 0);
    ASSERT_EQ(Queue(art.shape(), 0, 80, 100), 1);
    ASSERT_EQ(Queue(art.shape(), 0, 240, 100), 1); // over cockpit art
    ASSERT_EQ(Queue(art.shape(), 0, 80, 60), 1);   // over the painted pixel
    present_end_space_frame();
    Present();
    EXPECT_EQ(At(80, 100), Colour(kSprite));
    EXPECT_EQ(At(79, 99), Colour(kSprite));
    EXPECT_EQ(At(240, 100), Colour(kClear)) << "view mask 0";
    EXPECT_EQ(At(80, 60), Colour(50)) << "a pixel of another colour";
    EXPECT_EQ(At(81, 60), Colour(kSprite)) << "the sprite reads the frame's own indices";
    EXPECT_EQ(At(90, 100), Colour(kClear)) << "outside the sprite";
    present_leave_flight();
}

TEST_F(GlPresenter, SpriteEdgesAreSharpBilinearAtWindowResolution) {
    // A frame of two colours side by side: the blend between them is one window pixel wide.
    ShapePicture picture = MakeShapePicture(8, 8, 4, 4, kSprite);
    for (int y = 0; y < 8; ++y)
        for (int x = 4; x < 8; ++x)
            picture.pixels[size_t(y) * 8 + size_t(x)] = 100;
    ShapeBlock art({picture});
    present_begin_space_frame(0, 0);
    ASSERT_EQ(Queue(art.shape(), 0, 100, 100), 1);
    present_end_space_frame();
    Present();
    // Texels x = 96..99 are kSprite, 100..103 are 100; the edge sits at frame x 99.5.
    const int wy = int(100.5 * 5.4);
    int blended = 0, first = 0, second = 0;
    for (int wx = 673; wx < 707; ++wx) {
        const uint32_t got = g_picture[size_t(wy) * 1920 + size_t(wx)];
        if (got == Colour(kSprite))
            ++first;
        else if (got == Colour(100))
            ++second;
        else
            ++blended;
    }
    EXPECT_LE(blended, 1) << "blurred over more than a window pixel";
    EXPECT_GE(first, 15);
    EXPECT_GE(second, 15);
    present_leave_flight();
}

TEST_F(GlPresenter, SpritesShowOnlyForTheCapturedFrame) {
    ShapeBlock art({Solid(8, 8, kSprite)});
    present_begin_space_frame(0, 0);
    ASSERT_EQ(Queue(art.shape(), 0, 100, 100), 1);
    Present(); // while collecting
    EXPECT_EQ(At(100, 100), Colour(kClear));
    present_end_space_frame();
    Present(); // the captured frame
    EXPECT_EQ(At(100, 100), Colour(kSprite));
    Present(); // the same frame again
    EXPECT_EQ(At(100, 100), Colour(kSprite));
    present_idle(); // an idle redraw
    EXPECT_EQ(At(100, 100), Colour(kSprite));
    frame_[10] = 3; // anything else drawn into the frame
    Present();
    EXPECT_EQ(At(100, 100), Colour(kClear));
    frame_[10] = kClear;
    Present(); // dropped for good
    EXPECT_EQ(At(100, 100), Colour(kClear));
    present_leave_flight();
}

TEST_F(GlPresenter, PointerMovesKeepTheSprites) {
    const Bytes pointer_art = SamplePointerShape();
    void* pointer = AllocMem(uint32_t(pointer_art.size()), MEM_TAGGED);
    std::memcpy(pointer, pointer_art.data(), pointer_art.size());
    display_mode = DISPLAY_MODE_VGA;
    alloc_screen(&dibViewport);
    ASSERT_EQ(dibViewport.pixels, DIBgetBits());
    SetMouseShape(static_cast<const Shape*>(pointer), 0);
    mouseCursor.viewport = &dibViewport;
    mouseCursor.x = 30;
    mouseCursor.y = 30;
    nMouseVisible = 1;
    std::memset(DIBgetBits(), kClear, 64000);
    std::memcpy(DIBpalette, palette_.data(), 1024);
    ASSERT_TRUE(PointerDrawsOnFrameBuffer());
    ShapeBlock art({Solid(8, 8, kSprite)});

    present_begin_space_frame(0, 0);
    ASSERT_EQ(Queue(art.shape(), 0, 100, 100), 1);
    present_end_space_frame();
    DIBmarkDirty();
    DIBslamReal();
    EXPECT_EQ(At(100, 100), Colour(kSprite));
    const int before = g_pictures;
    mouseCursor.x = 60; // the wait redraws the pointer elsewhere
    DIBslamReal();
    EXPECT_GT(g_pictures, before);
    EXPECT_EQ(At(100, 100), Colour(kSprite)) << "a pointer move dropped the sprites";
    DIBgetBits()[5] = 3;
    DIBmarkDirty();
    DIBslamReal();
    EXPECT_EQ(At(100, 100), Colour(kClear));

    nMouseVisible = 0;
    mouseCursor.viewport = nullptr;
    SetMouseShape(nullptr, 0);
    FreeMem(pointer);
    display_mode = -1;
    present_leave_flight();
}

TEST_F(GlPresenter, QueueRefusesWhatItCannotDraw) {
    // Frame 1 has 300 x 250 = 75000 pixels.
    ShapeBlock art({Solid(8, 8, kSprite), Solid(300, 250, kSprite)});
    TestViewport bare;
    bare.view.pixels = nullptr;
    TestViewport no_rows;
    no_rows.view.row_offsets = nullptr;
    const struct {
        const char* what;
        Viewport* viewport;
        int frame, angle, scale, flip, queued;
    } cases[] = {
        {"plain", &viewport_.view, 0, 0, 256, 0, 1},
        {"rotated scaled flipped", &viewport_.view, 0, 45, 300, 0x30, 1},
        {"no viewport", nullptr, 0, 0, 256, 0, 0},
        {"no pixels", &bare.view, 0, 0, 256, 0, 0},
        {"no rows", &no_rows.view, 0, 0, 256, 0, 0},
        {"negative frame", &viewport_.view, -1, 0, 256, 0, 0},
        {"past the frames", &viewport_.view, 2, 0, 256, 0, 0},
        {"scale 0", &viewport_.view, 0, 0, 0, 0, 0},
        {"bad flip", &viewport_.view, 0, 0, 256, 0x40, 0},
        {"large plain", &viewport_.view, 1, 0, 256, 0, 1},
        {"large rotated", &viewport_.view, 1, 1, 256, 0, 0},
        {"large scaled", &viewport_.view, 1, 0, 257, 0, 0},
        {"large flipped", &viewport_.view, 1, 0, 256, 0x10, 0},
    };
    for (const auto& c : cases) {
        present_begin_space_frame(0, 0);
        EXPECT_EQ(present_gl_queue_sprite(c.viewport, 10, 10, art.shape(), c.frame, c.angle,
                                          c.scale, c.flip),
                  c.queued)
            << c.what;
        EXPECT_EQ(Queue(nullptr, 0, 10, 10), 0) << "no shape";
        present_end_space_frame();
    }
    present_leave_flight();

    // Not collecting: before a batch, after it ended, in the EGA look.
    EXPECT_EQ(Queue(art.shape(), 0, 10, 10), 0);
    present_begin_space_frame(0, 0);
    present_end_space_frame();
    EXPECT_EQ(Queue(art.shape(), 0, 10, 10), 0);
    present_use_ega_palette();
    present_begin_space_frame(0, 0);
    EXPECT_EQ(Queue(art.shape(), 0, 10, 10), 0);
    present_leave_flight();
}

TEST_F(GlPresenter, SeventySeventhSpriteAndEverySpriteAfterAFailedPlacementAreRefused) {
    // Frame 1 cannot fit the atlas with its margin.
    ShapeBlock art({Solid(8, 8, kSprite), MakeShapePicture(2047, 1, 0, 0, kSprite)});
    present_begin_space_frame(0, 0);
    for (int i = 0; i < 76; ++i)
        ASSERT_EQ(Queue(art.shape(), 0, float(i), 10), 1) << i;
    EXPECT_EQ(Queue(art.shape(), 0, 10, 10), 0);
    EXPECT_EQ(gl_sprite_count(), 76);
    present_end_space_frame();
    Present();

    present_begin_space_frame(0, 0);
    ASSERT_EQ(Queue(art.shape(), 0, 10, 10), 1);
    EXPECT_EQ(Queue(art.shape(), 1, 10, 10), 0);
    EXPECT_EQ(Queue(art.shape(), 0, 20, 10), 0) << "after a failed placement";
    present_end_space_frame();
    Present();
    EXPECT_EQ(At(10, 10), Colour(kSprite)) << "the sprite queued before still shows";

    // The next frame starts on a fresh atlas.
    present_begin_space_frame(0, 0);
    EXPECT_EQ(Queue(art.shape(), 0, 10, 10), 1);
    present_leave_flight();
}

TEST_F(GlPresenter, AtlasTellsFramesWhoseHashesMeetApart) {
    // Many one-pixel frames of different colours; two of them share a hash slot.
    std::vector<ShapePicture> frames;
    constexpr int kFrames = 300; // two of them meet whatever the block's address
    for (int i = 0; i < kFrames; ++i)
        frames.push_back(Solid(1, 1, uint8_t(i % 250)));
    ShapeBlock art(frames);
    int a = -1, b = -1;
    for (int i = 0; i < kFrames && b < 0; ++i) {
        for (int j = 0; j < i; ++j) {
            if (i % 250 == j % 250) continue;
            int32_t oi = 0, oj = 0;
            ASSERT_EQ(GetShapeFrameOffsets(art.shape(), i, &oi, nullptr), 1);
            ASSERT_EQ(GetShapeFrameOffsets(art.shape(), j, &oj, nullptr), 1);
            if (gl_atlas_hash(art.shape(), i, oi) == gl_atlas_hash(art.shape(), j, oj)) {
                a = j;
                b = i;
                break;
            }
        }
    }
    ASSERT_GE(b, 0) << "no two frames met";
    present_begin_space_frame(0, 0);
    ASSERT_EQ(Queue(art.shape(), a, 50, 50), 1);
    ASSERT_EQ(Queue(art.shape(), b, 60, 50), 1);
    ASSERT_EQ(Queue(art.shape(), a, 70, 50), 1); // found again, not added
    EXPECT_EQ(gl_atlas_entries(), 2);
    present_end_space_frame();
    Present();
    EXPECT_EQ(At(50, 50), Colour(a % 250));
    EXPECT_EQ(At(60, 50), Colour(b % 250));
    EXPECT_EQ(At(70, 50), Colour(a % 250));
    present_leave_flight();
}

TEST_F(GlPresenter, ArtReloadedInTheSameBlockIsDecodedAgain) {
    ShapeBlock art({Solid(8, 8, kSprite)});
    present_begin_space_frame(0, 0);
    ASSERT_EQ(Queue(art.shape(), 0, 100, 100), 1);
    present_end_space_frame();
    Present();
    EXPECT_EQ(At(100, 100), Colour(kSprite));

    // The block's art replaced by art of another colour, as when it is freed and loaded again.
    const Bytes other = WriteShape({Solid(8, 8, 120)});
    ASSERT_EQ(other.size(), art.size);
    present_forget_art(art.block, int64_t(art.size));
    std::memcpy(art.block, other.data(), other.size());
    present_begin_space_frame(0, 0);
    ASSERT_EQ(Queue(art.shape(), 0, 100, 100), 1);
    present_end_space_frame();
    Present();
    EXPECT_EQ(At(100, 100), Colour(120)) << "stale texels";
    present_leave_flight();
}

TEST_F(GlPresenter, FreeingABlockDropsOnlyItsAtlasEntries) {
    auto freed = std::make_unique<ShapeBlock>(std::vector<ShapePicture>{Solid(8, 8, kSprite)});
    ShapeBlock kept({Solid(8, 8, 120)});
    present_begin_space_frame(0, 0);
    ASSERT_EQ(Queue(freed->shape(), 0, 100, 100), 1);
    ASSERT_EQ(Queue(kept.shape(), 0, 150, 100), 1);
    EXPECT_EQ(gl_atlas_entries(), 2);
    present_end_space_frame();
    freed.reset(); // FreeMem
    EXPECT_EQ(gl_atlas_entries(), 1);
    Present(); // what was queued still draws from its texels
    EXPECT_EQ(At(100, 100), Colour(kSprite));
    EXPECT_EQ(At(150, 100), Colour(120));
    present_begin_space_frame(0, 0);
    ASSERT_EQ(Queue(kept.shape(), 0, 150, 100), 1);
    EXPECT_EQ(gl_atlas_entries(), 1) << "the kept block's entry is found again";
    present_leave_flight();
}

TEST_F(GlPresenter, OverlayPageShowsOverTheWholeWindow) {
    // 2 x 2 page: opaque green top-left, the rest see-through.
    const uint32_t page[4] = {0xFF00FF00u, 0x00000000u, 0x00000000u, 0x00000000u};
    ASSERT_EQ(present_show_overlay(reinterpret_cast<const uint8_t*>(page), 2, 2), 1);
    Present();
    EXPECT_EQ(g_picture[100 * 1920 + 100], 0xFF00FF00u) << "over the bar";
    EXPECT_EQ(At(100, 50), 0xFF00FF00u);
    EXPECT_EQ(At(300, 150), Colour(kClear));
    EXPECT_EQ(g_picture[1000 * 1920 + 1800], 0xFF000000u);
    present_hide_overlay();
    Present();
    EXPECT_EQ(At(100, 50), Colour(kClear));
    EXPECT_EQ(present_show_overlay(nullptr, 2, 2), 0);
}

TEST_F(GlPresenter, ViewOffsetMovesSpritesAndTheirClip) {
    ShapeBlock art({Solid(8, 8, kSprite)});
    viewport_.view.right = 99; // the view's clip, in the view's own coordinates
    present_begin_space_frame(20, 30);
    ASSERT_EQ(Queue(art.shape(), 0, 50, 50), 1);
    ASSERT_EQ(Queue(art.shape(), 0, 99, 60), 1); // half past the clip's right edge
    present_end_space_frame();
    Present();
    EXPECT_EQ(At(70, 80), Colour(kSprite));
    EXPECT_EQ(At(50, 50), Colour(kClear));
    EXPECT_EQ(At(118, 90), Colour(kSprite));
    EXPECT_EQ(At(121, 90), Colour(kClear)) << "past the clip";
    present_leave_flight();
}

// The view's clip may run past the frame, as a view offset near its corner makes: the sprite
// stops at the frame's edge, with nothing in the bar beside it and nothing wrapped round.
TEST_F(GlPresenter, ClipPastTheFramesEdgeStopsAtTheFrame) {
    ShapeBlock art({Solid(8, 8, kSprite)});
    viewport_.view.right = 99;
    viewport_.view.bottom = 99;
    present_begin_space_frame(250, 150); // the clip reaches frame column 349, row 249
    ASSERT_EQ(Queue(art.shape(), 0, 68, 48), 1); // centred on frame pixel (318, 198)
    present_end_space_frame();
    Present();
    EXPECT_EQ(At(319, 199), Colour(kSprite));
    EXPECT_EQ(At(315, 195), Colour(kSprite));
    EXPECT_EQ(At(320.5, 198), 0xFF000000u) << "the bar beside the frame";
    EXPECT_EQ(At(0, 198), Colour(kClear)) << "wrapped round to the left";
    EXPECT_EQ(At(318, 0), Colour(kClear)) << "wrapped round to the top";
    present_leave_flight();
}

TEST_F(GlPresenter, SpritesTakeEachPresentsPaletteAndEachBatchsFrame) {
    ShapeBlock art({Solid(8, 8, kSprite)});
    const auto fly = [&](int batches) {
        for (int i = 0; i < batches; ++i) {
            present_begin_space_frame(0, 0);
            ASSERT_EQ(Queue(art.shape(), 0, 100, 100), 1);
            present_end_space_frame();
            Present();
        }
    };
    fly(1);
    EXPECT_EQ(At(100, 100), Colour(kSprite));
    // A palette change between flight frames, as a fade makes, and during a redraw of the
    // captured frame: the frame already in the atlas shows the new colour both times.
    palette_[4 * kSprite] ^= 0x5A;
    fly(1);
    EXPECT_EQ(At(100, 100), Colour(kSprite));
    palette_[4 * kSprite + 1] ^= 0x33;
    Present();
    EXPECT_EQ(At(100, 100), Colour(kSprite)) << "a redraw kept the old palette's texels";
    // The frame under the sprite painted in one flight frame and cleared again in the next.
    frame_[100 * 320 + 100] = 50;
    fly(1);
    EXPECT_EQ(At(100, 100), Colour(50));
    EXPECT_EQ(At(101, 100), Colour(kSprite));
    frame_[100 * 320 + 100] = kClear;
    fly(1);
    EXPECT_EQ(At(100, 100), Colour(kSprite));
    present_leave_flight();
}

// The atlas holds only what the placed frames reach: nothing before the first sprite, then rows
// added as frames land below them, every frame put in again after the texture grew.
TEST_F(GlPresenter, AtlasGrowsToWhatItsFramesReach) {
    EXPECT_EQ(gl_atlas_bytes(), 0) << "allocated before any sprite";
    ShapeBlock art({Solid(8, 8, kSprite), Solid(8, 300, 120)});
    const auto fly = [&](int frame, float x) {
        present_begin_space_frame(0, 0);
        ASSERT_EQ(Queue(art.shape(), frame, x, 100), 1);
        present_end_space_frame();
        Present();
    };
    fly(0, 100);
    EXPECT_EQ(At(100, 100), Colour(kSprite));
    const int64_t first = gl_atlas_bytes();
    EXPECT_GT(first, 0);
    EXPECT_LE(first, int64_t(2048) * 256 * 4);
    fly(1, 150); // 302 rows with its margin: past the first allocation
    EXPECT_EQ(At(150, 100), Colour(120));
    EXPECT_EQ(At(150, 10), Colour(120));
    EXPECT_GT(gl_atlas_bytes(), first);
    EXPECT_LE(gl_atlas_bytes(), int64_t(2048) * 512 * 4);
    fly(0, 100); // placed before the texture grew
    EXPECT_EQ(At(100, 100), Colour(kSprite)) << "a frame lost with the old texture";
    present_leave_flight();
}

TEST_F(GlPresenter, FrameLandsInTheNextLayerOnceTheFirstIsFull) {
    // Four of these fill a layer (1024 x 1024 with the margin); the fifth goes to layer 1. Each
    // is queued with its own clip, a band of 40 columns, so all five show side by side.
    std::vector<ShapePicture> frames;
    for (int k = 0; k < 5; ++k)
        frames.push_back(Solid(1022, 1022, uint8_t(100 + 10 * k)));
    ShapeBlock art(frames);
    TestViewport bands[5];
    present_begin_space_frame(0, 0);
    for (int k = 0; k < 5; ++k) {
        bands[k].view.left = 60 * k;
        bands[k].view.right = 60 * k + 39;
        ASSERT_EQ(present_gl_queue_sprite(&bands[k].view, float(60 * k + 20), 100, art.shape(), k,
                                          0, 256, 0),
                  1)
            << k;
    }
    present_end_space_frame();
    Present();
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(At(60 * k + 20, 100), Colour(100 + 10 * k)) << k;
        EXPECT_EQ(At(60 * k + 50, 100), Colour(kClear)) << k;
    }
    EXPECT_EQ(gl_atlas_bytes(), int64_t(2048) * 2048 * 2 * 4) << "two layers, no more";
    present_leave_flight();
}

// ---------------------------------------------------------------------------------------------
// Pure pieces

TEST(GlAtlas, HashMixesPointerFrameAndOffsetIntoElevenBits) {
    const struct {
        uintptr_t pointer;
        int frame;
        int32_t offset;
        uint32_t hash;
    } cases[] = {{0x12345678u, 3, 0x40, 0x1FF}, {0xDEADBEEFu, 0, 0, 0x6EF}};
    for (const auto& c : cases)
        EXPECT_EQ(gl_atlas_hash(reinterpret_cast<const void*>(c.pointer), c.frame, c.offset),
                  c.hash);
    for (int frame = 0; frame < 64; ++frame)
        EXPECT_LT(gl_atlas_hash(&cases, frame, frame * 12), 2048u);
}

TEST(GlAtlas, ShelvesFillRowsThenLayersWithAMarginRound) {
    GlShelf shelves[2];
    const struct {
        int w, h;
        int placed, x, y, layer;
    } steps[] = {
        {10, 10, 1, 1, 1, 0},   // the first shelf, 12 high with the margin
        {20, 5, 1, 13, 1, 0},   // right of it
        {30, 12, 1, 1, 13, 0},  // too wide for the rest: a new shelf under it
        {40, 4, 1, 1, 27, 0},   // under the tallest on the shelf above
        {20, 30, 1, 43, 27, 0}, // fills the width exactly; the shelf grows to 32
        {10, 10, 1, 1, 1, 1},   // no rows left in layer 0: layer 1
        {100, 1, 0, 0, 0, 0},   // wider than the atlas
        {63, 63, 0, 0, 0, 0},   // its margin does not fit
        {62, 62, 0, 0, 0, 0},   // no layer has the room
        {4, 4, 1, 1, 59, 0},    // failed tries changed nothing: layer 0's last rows
    };
    for (const auto& s : steps) {
        int x = -1, y = -1, layer = -1;
        EXPECT_EQ(gl_atlas_place(shelves, 2, 64, s.w, s.h, &x, &y, &layer), s.placed)
            << s.w << "x" << s.h;
        if (!s.placed) continue;
        EXPECT_EQ(x, s.x) << s.w << "x" << s.h;
        EXPECT_EQ(y, s.y) << s.w << "x" << s.h;
        EXPECT_EQ(layer, s.layer) << s.w << "x" << s.h;
    }
}

TEST(GlSprite, VerticesTurnScaleAndFlipAboutTheHotSpot) {
    GlSpriteQuad q{};
    q.x = 100;
    q.y = 50;
    q.hot_x = 2;
    q.hot_y = 1;
    q.width = 4;
    q.height = 2;
    q.atlas_x = 7;
    q.atlas_y = 9;
    q.layer = 3;
    q.clip_left = 0;
    q.clip_top = 1;
    q.clip_right = 319;
    q.clip_bottom = 150;
    const struct {
        const char* what;
        int scale, flip;
        int32_t cosine, sine;
        float corner_x, corner_y; // where the frame's top-left corner goes
    } cases[] = {
        {"plain", 256, 0, 65536, 0, 97.5f, 48.5f},
        {"double", 512, 0, 65536, 0, 95.0f, 47.0f},
        {"flip x", 256, 0x10, 65536, 0, 102.5f, 48.5f},
        {"flip y", 256, 0x20, 65536, 0, 97.5f, 51.5f},
        {"quarter turn", 256, 0, 0, 65536, 101.5f, 47.5f},
    };
    for (const auto& c : cases) {
        q.scale = c.scale;
        q.flip = c.flip;
        q.cosine = c.cosine;
        q.sine = c.sine;
        float v[6 * 14];
        gl_sprite_vertices(q, 4.5f, v);
        EXPECT_FLOAT_EQ(v[0], c.corner_x) << c.what;
        EXPECT_FLOAT_EQ(v[1], c.corner_y) << c.what;
        EXPECT_FLOAT_EQ(v[2], 0) << c.what;
        EXPECT_FLOAT_EQ(v[3], 0) << c.what;
        // Triangles (1, 2, 3) and (3, 2, 4): texture corners in that order.
        const float tex[6][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 0}, {0, 1}, {1, 1}};
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(v[i * 14 + 2], tex[i][0]) << c.what << " " << i;
            EXPECT_EQ(v[i * 14 + 3], tex[i][1]) << c.what << " " << i;
            const float extras[10] = {
                7, 9, 4, 2, -0.5f, 0.5f, 319.5f, 150.5f, 4.5f * float(c.scale) / 256, 3};
            for (int k = 0; k < 10; ++k)
                EXPECT_FLOAT_EQ(v[i * 14 + 4 + k], extras[k]) << c.what << " " << i << " " << k;
        }
    }
}

} // namespace
