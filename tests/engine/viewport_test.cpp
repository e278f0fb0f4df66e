/*
 * Draws through viewports and compares the resulting pixels, return codes and present counts with
 * hand-worked values, with a second primitive or with a model kept in the test. Screen tests draw
 * through dibViewport, or a copy of it with another clip, and read back with At or ScreenCopy;
 * OffScreen supplies viewports that own a buffer where size, ownership or a second bitmap matters.
 * CountColour scans the whole screen, so tests clear it or change colour between draws that are
 * counted. The last group checks the fixed-point cosine and sine, numbered file names and seeking
 * inside a part of a file.
 */
#include "engine/viewport.h"

#include "engine/memory.h"
#include "engine/packet.h"
#include "engine/raster.h"
#include "engine/view_window.h"
#include "platform/startup.h"
#include "tests/engine/raster_fixture.h"
#include "tests/support/game_state_fixture.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

class RasterTest : public ScreenTest {};
using RasterDeathTest = RasterTest;

// An off-screen viewport with the clip given, freed with the object.
struct OffScreen {
    Viewport vp{};
    // The clip must be set before allocation, because alloc_viewport sizes the buffer from it.
    // Both edges are inclusive: 0, 0, 99, 49 gives 100 x 50 bytes.
    OffScreen(int l, int t, int r, int b, int fill = 0) {
        SetViewportClip(&vp, l, t, r, b);
        ok = alloc_viewport(&vp, fill, 0) == 1;
    }
    // Each object frees its own buffer, so an OffScreen must not be copied: both copies would free
    // the same one.
    ~OffScreen() { free_viewport(&vp); }
    // This initialiser runs before the constructor body, which then stores the result of the
    // allocation.
    bool ok = false;
};

int CountColour(const std::vector<uint8_t>& pixels, uint8_t colour) {
    int n = 0;
    for (uint8_t p : pixels)
        n += p == colour;
    return n;
}

// ---- Clip tests, per primitive ----

TEST_F(RasterTest, EveryPrimitiveClipsAndReportsItsCode) {
    // The copy shares the screen's pixels, so a primitive that ignored the empty clip would change
    // the screen and fail the comparison below.
    Viewport empty = dibViewport;
    SetViewportClip(&empty, 100, 50, 99, 60); // right < left
    // The pixel pointer is real and the -1 is what makes the bitmap count as absent. A driver call
    // that drew all the same would therefore show on the screen.
    McgaBitmap none{Screen(), -1, 10};
    McgaView no_bitmap{&none, 0, 0, 10, 10};
    struct Case {
        const char* what;
        std::function<int()> call;
        int code;
    };
    // The last column and row still lie inside the clip, while column 320 in the table below is
    // already outside.
    At(319, 199) = 4;
    EXPECT_EQ(PlotPixel(&dibViewport, 319, 199, 9), 4); // the old colour
    EXPECT_EQ(At(319, 199), 9);
    // The calls capture by reference, so the views and bitmaps above have to outlive the loop that
    // runs them.
    const Case cases[] = {
        {"plot just right of the screen", [&] { return PlotPixel(&dibViewport, 320, 0, 9); },
         RASTER_OUTSIDE},
        {"plot above the screen", [&] { return PlotPixel(&dibViewport, 0, -1, 9); },
         RASTER_OUTSIDE},
        {"read outside", [&] { return ReadPixel(&dibViewport, -1, 5); }, RASTER_OUTSIDE},
        {"plot on an empty clip", [&] { return PlotPixel(&empty, 100, 55, 9); }, RASTER_EMPTY_CLIP},
        {"read on an empty clip", [&] { return ReadPixel(&empty, 100, 55); }, RASTER_EMPTY_CLIP},
        {"line on an empty clip", [&] { return DrawLine(&empty, 0, 0, 5, 5, 9); },
         RASTER_EMPTY_CLIP},
        {"box on an empty clip", [&] { return FillBox(&empty, 0, 0, 5, 5, 9); }, RASTER_EMPTY_CLIP},
        {"ellipse on an empty clip", [&] { return DrawEllipse(&empty, 5, 5, 2, 2, 9); },
         RASTER_EMPTY_CLIP},
        {"fill on an empty clip", [&] { return FillViewport(&empty, 9); }, RASTER_EMPTY_CLIP},
        {"ellipse with a negative radius",
         [&] { return DrawEllipse(&dibViewport, 5, 5, -1, 2, 9); }, RASTER_OUTSIDE},
        {"filled ellipse with a negative radius",
         [&] { return DrawEllipseFilled(&dibViewport, 5, 5, 2, -1, 9); }, RASTER_OUTSIDE},
        {"driver plot without a bitmap", [&] { return mcga_plot(&no_bitmap, 0, 0, 9); },
         RASTER_NO_BITMAP},
        {"driver line without a bitmap", [&] { return mcga_line(&no_bitmap, 0, 0, 1, 1, 0, 9); },
         RASTER_NO_BITMAP},
        {"copy without a source bitmap",
         [&] {
             // The destination is the real screen, so the refusal can come only from the source.
             return mcga_copy_rect(&no_bitmap, 0, 0, viewport_to_mcga_static(&dibViewport), 0, 0,
                                   MCGA_COPY);
         },
         RASTER_NO_BITMAP},
    };
    for (const Case& c : cases) {
        // Taken afresh for each case, so a stray pixel is blamed on the call that wrote it.
        std::vector<uint8_t> before = ScreenCopy();
        EXPECT_EQ(c.call(), c.code) << c.what;
        EXPECT_EQ(ScreenCopy(), before) << c.what << " changed the screen";
    }
}

TEST_F(RasterTest, LinesAreEightConnectedAndClippedPerPixel) {
    // The shortest line: both differences are 0 and one pixel is left.
    EXPECT_EQ(DrawLine(&dibViewport, 5, 5, 5, 5, 7), 0);
    EXPECT_EQ(CountColour(ScreenCopy(), 7), 1);
    EXPECT_EQ(At(5, 5), 7);

    // A shallow line in both directions, a rising diagonal across the whole screen, a vertical and
    // a horizontal drawn leftwards.
    const int lines[][4] = {
        {10, 10, 40, 20}, {40, 20, 10, 10}, {0, 199, 319, 0}, {3, 3, 3, 60}, {60, 7, 2, 7}};
    for (const auto& l : lines) {
        std::memset(Screen(), 0, FRAME_SIZE_BYTES);
        DrawLine(&dibViewport, l[0], l[1], l[2], l[3], 9);
        // An eight-connected line has one pixel per step of its longer axis: {10, 10, 40, 20}
        // gives max(30, 10) + 1 = 31. Fewer would mean a gap, more a doubled step.
        int dx = std::abs(l[2] - l[0]), dy = std::abs(l[3] - l[1]);
        EXPECT_EQ(CountColour(ScreenCopy(), 9), std::max(dx, dy) + 1);
        EXPECT_EQ(At(l[0], l[1]), 9);
        EXPECT_EQ(At(l[2], l[3]), 9);
    }

    // A line through a narrowed clip writes only the pixels inside it.
    std::memset(Screen(), 0, FRAME_SIZE_BYTES);
    Viewport box = dibViewport;
    SetViewportClip(&box, 20, 20, 29, 29);
    DrawLine(&box, 0, 25, 100, 25, 9);
    // Columns 20 to 29, both included, are 10 of the line's 101 pixels.
    EXPECT_EQ(CountColour(ScreenCopy(), 9), 10);
    EXPECT_EQ(At(20, 25), 9);
    EXPECT_EQ(At(29, 25), 9);
}

TEST_F(RasterTest, FillBoxRowsAndBoxOutline) {
    FillBox(&dibViewport, 10, 20, 19, 10, 3); // y1 < y0: nothing
    EXPECT_EQ(CountColour(ScreenCopy(), 3), 0);
    FillBox(&dibViewport, 19, 10, 10, 12, 3); // x1 < x0: each row still filled
    // Ten columns, 10 to 19, in the three rows 10 to 12.
    EXPECT_EQ(CountColour(ScreenCopy(), 3), 30);
    DrawBox(&dibViewport, 100, 100, 109, 104, 5);
    // Two full rows of 10, plus two side pixels in each of the rows 101 to 103, so no corner is
    // counted twice: 26.
    EXPECT_EQ(CountColour(ScreenCopy(), 5), 2 * 10 + 2 * 3);
    EXPECT_EQ(At(100, 100), 5);
    EXPECT_EQ(At(109, 104), 5);
    EXPECT_EQ(At(104, 102), 0);
}

// A filled box is, row by row, the horizontal lines the line primitive draws: clipped alike on
// every edge, with the corners given in either order.
TEST_F(RasterTest, AFilledBoxIsItsRowsLinesCutToTheClip) {
    Viewport clipped = dibViewport;
    SetViewportClip(&clipped, 100, 50, 199, 119);
    struct Case {
        const char* what;
        int x0, y0, x1, y1;
    };
    // The two cases wholly outside miss by a single pixel: column 99 against a left edge of 100,
    // and row 120 against a bottom edge of 119.
    const Case cases[] = {
        {"inside", 120, 60, 150, 80},
        {"across the left edge", 80, 60, 110, 70},
        {"across the right edge", 190, 60, 230, 70},
        {"across the top", 120, 40, 130, 55},
        {"across the bottom", 120, 110, 130, 140},
        {"corners swapped in x", 150, 60, 120, 62},
        {"wholly left", 10, 60, 99, 70},
        {"wholly below", 120, 120, 130, 150},
        {"over the whole clip", -500, -400, 800, 700},
    };
    for (const Case& c : cases) {
        std::memset(Screen(), 0, FRAME_SIZE_BYTES);
        // Builds the reference picture. The x ends go to DrawLine in the order given, so swapped
        // corners are covered too; y0 must not exceed y1, or no row is drawn.
        for (int y = c.y0; y <= c.y1; ++y)
            DrawLine(&clipped, c.x0, y, c.x1, y, 6);
        const std::vector<uint8_t> lines = ScreenCopy();
        std::memset(Screen(), 0, FRAME_SIZE_BYTES);
        // A box with nothing inside the clip still returns RASTER_DONE, unlike a plot outside it,
        // which returns RASTER_OUTSIDE.
        EXPECT_EQ(FillBox(&clipped, c.x0, c.y0, c.x1, c.y1, 6), RASTER_DONE) << c.what;
        EXPECT_EQ(ScreenCopy(), lines) << c.what;
    }
}

TEST_F(RasterTest, CopiesGoTopLeftToTopLeftAndNeverSmearOverlaps) {
    OffScreen small(0, 0, 99, 49, 6);
    ASSERT_TRUE(small.ok);
    EXPECT_EQ(CopyViewport(&small.vp, &dibViewport), 0);
    EXPECT_EQ(CountColour(ScreenCopy(), 6), 100 * 50);
    EXPECT_EQ(At(99, 49), 6);
    EXPECT_EQ(At(100, 49), 0);

    // A pattern rather than a flat colour, so that a shifted or smeared row shows.
    FillScreenPattern();
    std::vector<uint8_t> before = ScreenCopy();
    CopyViewport(&dibViewport, &dibViewport);
    EXPECT_EQ(ScreenCopy(), before);

    // Within one bitmap, rows 10.. to 20.. and back, against a plain memmove of the rows.
    for (auto [from, to] : {std::pair{10, 20}, std::pair{20, 10}}) {
        // Redrawn for each direction, because the previous copy changed the screen.
        FillScreenPattern();
        std::vector<uint8_t> expect = ScreenCopy();
        // Both views hold the whole screen: 200 - 20 rows fit from either start.
        std::memmove(expect.data() + to * 320, expect.data() + from * 320, 180 * 320);
        const McgaView* view = viewport_to_mcga_static(&dibViewport);
        // Going from row 10 to 20, a top-down copy would overwrite row 20 before reading it as the
        // source of row 30. Going from 20 to 10, a bottom-up copy fails in the same way, so the
        // row order has to follow the direction.
        EXPECT_EQ(mcga_copy_rect(view, 0, from, view, 0, to, MCGA_COPY), 0);
        EXPECT_EQ(ScreenCopy(), std::vector<uint8_t>(expect)) << from << " to " << to;
    }
}

TEST_F(RasterTest, CopyClipsEachStartToItsOwnView) {
    FillScreenPattern();
    OffScreen dst(0, 0, 9, 9, 0);
    ASSERT_TRUE(dst.ok);
    McgaBitmap sb, db;
    McgaView sv, dv;
    viewport_to_mcga(&dibViewport, &sb, &sv);
    viewport_to_mcga(&dst.vp, &db, &dv);
    // The source start left of its view moves both starts right by the same amount.
    EXPECT_EQ(mcga_copy_rect(&sv, -3, 0, &dv, 0, 0, MCGA_COPY), 0);
    // Columns 0 to 2 keep the buffer's 0, and column 3 takes source column -3 + 3 = 0.
    EXPECT_EQ(dst.vp.pixels[0], 0);
    EXPECT_EQ(dst.vp.pixels[3], At(0, 0));
    // Column 400 is past the source's last column, 319, so nothing is left to copy.
    EXPECT_EQ(mcga_copy_rect(&sv, 400, 0, &dv, 0, 0, MCGA_COPY), RASTER_OUTSIDE);
    // A fill colour fills the destination rows instead.
    EXPECT_EQ(mcga_copy_rect(&sv, 0, 0, &dv, 5, 5, 44), 0);
    EXPECT_EQ(dst.vp.pixels[9 * 10 + 9], 44);
    // Row 4 is above the fill, which began at row 5, so it still holds the first copy: column 9
    // came from source column 9 - 3 = 6.
    EXPECT_EQ(dst.vp.pixels[4 * 10 + 9], At(6, 4));
}

TEST_F(RasterTest, EllipsesAreSymmetricAndZeroRadiiEnd) {
    EXPECT_EQ(DrawEllipse(&dibViewport, 100, 100, 10, 10, 8), 0);
    // Points are kept as offsets from the centre, which turns each mirror image into a change of
    // sign or a swap.
    std::set<std::pair<int, int>> points;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            if (At(x, y) == 8) points.insert({x - 100, y - 100});
    ASSERT_FALSE(points.empty());
    for (auto [x, y] : points) {
        // Left-right, top-bottom and both diagonals. The diagonal mirrors hold only because the
        // two radii are equal.
        for (auto [u, v] : {std::pair{-x, y}, {x, -y}, {y, x}, {-y, -x}})
            EXPECT_TRUE(points.count({u, v})) << x << "," << y;
        EXPECT_NEAR(std::hypot(x, y), 10.0, 1.0);
    }
    EXPECT_TRUE(points.count({10, 0}) && points.count({0, 10}));

    // Both radii 0 once looped for ever; it is one point now. Run it where a hang is caught.
    EXPECT_EXIT(
        {
            alarm(10);
            DrawEllipse(&dibViewport, 50, 60, 0, 0, 9);
            _exit(At(50, 60) == 9 && CountColour(ScreenCopy(), 9) == 1 ? 0 : 3);
        },
        testing::ExitedWithCode(0), "");
    std::memset(Screen(), 0, FRAME_SIZE_BYTES);
    DrawEllipse(&dibViewport, 50, 60, 0, 4, 9); // horizontal radius 4, vertical 0
    EXPECT_EQ(At(46, 60), 9);
    EXPECT_EQ(At(54, 60), 9);

    std::memset(Screen(), 0, FRAME_SIZE_BYTES);
    // The first radius is the vertical one: 3 reaches up to row 97 but not 96, while 5 reaches
    // left to column 95.
    EXPECT_EQ(DrawEllipseFilled(&dibViewport, 100, 100, 3, 5, 2), 0);
    EXPECT_EQ(At(100, 100), 2);
    EXPECT_EQ(At(95, 100), 2);
    EXPECT_EQ(At(100, 97), 2);
    EXPECT_EQ(At(100, 96), 0);
}

TEST_F(RasterTest, ViewportsAllocateTheirClipAndLeaveNothingOnFailure) {
    OffScreen a(10, 20, 49, 29, 5);
    ASSERT_TRUE(a.ok);
    // Drawing coordinates are those of the clip, not of the buffer.
    EXPECT_EQ(ReadPixel(&a.vp, 10, 20), 5);
    EXPECT_EQ(a.vp.pixels, a.vp.owned_buffer);
    PlotPixel(&a.vp, 10, 20, 1);
    EXPECT_EQ(a.vp.pixels[0], 1); // the clip's top-left is the buffer's first byte
    PlotPixel(&a.vp, 49, 29, 2);
    // The clip is 40 x 10, so (49, 29) is column 39 of row 9: byte 9 * 40 + 39 = 399.
    EXPECT_EQ(a.vp.pixels[40 * 10 - 1], 2);
    EXPECT_EQ(PlotPixel(&a.vp, 50, 29, 2), RASTER_OUTSIDE);

    // Clips the 16-bit row table cannot address are refused.
    for (auto clip : {std::array{0, -1, 9, 9}, std::array{0, 0, 319, 210},
                      std::array{600, 0, 610, 4}, std::array{5, 5, 4, 9}}) {
        // In the second clip, row 210 would start at byte 210 * 320 = 67,200, above the 65,535
        // that 16 bits can hold. The last clip has its right edge left of its left edge.
        Viewport v{};
        SetViewportClip(&v, clip[0], clip[1], clip[2], clip[3]);
        EXPECT_EQ(alloc_viewport(&v, 0, 0), 0) << clip[0] << "," << clip[1];
        // Nothing here frees a refused viewport, so a buffer left behind would leak.
        EXPECT_EQ(v.owned_buffer, nullptr);
    }

    // A full surface list refuses the next viewport.
    std::vector<std::unique_ptr<OffScreen>> many;
    // Counts by the list itself, since the viewport above already takes a place. The entries are
    // held by pointer because a growing vector of plain OffScreen objects would copy them and free
    // their buffers.
    while (SurfaceCount() < SURFACE_LIST_SIZE)
        many.push_back(std::make_unique<OffScreen>(0, 0, 1, 1));
    Viewport one_more{};
    SetViewportClip(&one_more, 0, 0, 1, 1);
    EXPECT_EQ(alloc_viewport(&one_more, 0, 0), 0);
}

TEST_F(RasterTest, FreeingAnOlderViewportKeepsTheNewestDrawable) {
    // Held by pointer so that it can be freed before the newer one, against the usual reverse
    // order of destruction.
    auto older = std::make_unique<OffScreen>(0, 0, 9, 9);
    OffScreen newer(0, 0, 9, 9);
    older.reset();
    // This 0 is the colour the pixel held before, from the buffer's fill.
    EXPECT_EQ(PlotPixel(&newer.vp, 3, 3, 7), 0);
    EXPECT_EQ(ReadPixel(&newer.vp, 3, 3), 7);

    // Where the screen or the scene viewport shares the freed buffer, their pointers go too.
    Viewport v{};
    SetViewportClip(&v, 0, 0, 319, 199);
    ASSERT_TRUE(alloc_viewport(&v, 0, 0));
    // The scene viewport is global and loses its pointers below, so it is put back for whatever
    // runs next.
    Viewport saved = sceneViewport;
    sceneViewport = v;
    free_viewport(&v);
    EXPECT_EQ(sceneViewport.pixels, nullptr);
    EXPECT_EQ(sceneViewport.owned_buffer, nullptr);
    sceneViewport = saved;
}

TEST_F(RasterDeathTest, DrawingOnAStaleViewportEndsTheProgramAsAFailure) {
    Viewport stale{};
    SetViewportClip(&stale, 0, 0, 9, 9);
    ASSERT_TRUE(alloc_viewport(&stale, 0, 0));
    // free_viewport is given the original, so this copy goes on pointing at the released buffer.
    Viewport copy = stale;
    free_viewport(&stale);
    // The plot has to end the process with this status and message on the error stream; returning
    // a code would fail the test.
    EXPECT_EXIT(PlotPixel(&copy, 1, 1, 1), testing::ExitedWithCode(EXIT_STATUS_FATAL), "bad vport");
}

TEST_F(RasterTest, AClipWiderThanTheBufferNeverReachesPastIt) {
    // The buffer holds 10 x 10; the clip is then widened and lowered beyond it.
    OffScreen a(0, 0, 9, 9, 1);
    ASSERT_TRUE(a.ok);
    SetViewportClip(&a.vp, 0, 0, 40, 40);
    FillViewport(&a.vp, 3); // stays inside the 100 bytes, or the sanitizer stops the test
    FillBox(&a.vp, 0, 0, 40, 40, 3);
    DrawLine(&a.vp, 0, 40, 40, 0, 3);
    // Byte 99 is (9, 9), the last one in the buffer.
    EXPECT_EQ(a.vp.pixels[99], 3);
    SetViewportClip(&a.vp, 0, 0, 9, 9);
    Viewport bad = dibViewport;
    // Rows 150 to 400 on a screen of 200 rows: the fill is cut after row 199 and still reports 0.
    SetViewportClip(&bad, 0, 150, 319, 400);
    EXPECT_EQ(FillViewport(&bad, 4), 0);
    EXPECT_EQ(At(319, 199), 4);
}

TEST_F(RasterTest, FillViewportOnTheScreenPresentsPaced) {
    uint32_t before = dib_present_count();
    uint32_t start = FakeClock::now;
    FillViewport(&dibViewport, 12);
    FillViewport(&dibViewport, 13);
    EXPECT_EQ(dib_present_count() - before, 2u);
    // Two presents have one interval between them, so at least one frame time must pass on the
    // fake clock.
    EXPECT_GE(FakeClock::now - start, uint32_t(SCENE_FRAME_MS));
    EXPECT_EQ(At(0, 0), 13);
    // A copy of the screen record fills without presenting.
    Viewport copy = dibViewport;
    before = dib_present_count();
    // The copy points at the same pixels, so what decides on presenting is the record passed in,
    // not where it draws.
    FillViewport(&copy, 14);
    EXPECT_EQ(dib_present_count(), before);
}

TEST_F(RasterTest, CopyViewportSpansCutsSpansToBothClips) {
    OffScreen space(0, 0, 99, 49);
    ASSERT_TRUE(space.ok);
    // Values run from 1 to 200 and are never 0, so a copied pixel always differs from the cleared
    // screen.
    for (int i = 0; i < 100 * 50; ++i)
        space.vp.pixels[i] = uint8_t(1 + i % 200);
    // A span is a screen column, a row and a length. Its source is the screen position less the
    // window's corner (10, 30), so the first span reads from column 10 of row 0. {-1, 0, 0} ends
    // the list before its count of 5 is reached.
    const ViewSpan spans[] = {{20, 30, 10}, {-5, 31, 30}, {100, 40, 30}, {-1, 0, 0}, {0, 0, 50}};
    ViewWindow window{100, 50, 10, 30, spans, 5};
    CopyViewportSpans(&space.vp, &dibViewport, &window);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(At(20 + i, 30), space.vp.pixels[10 + i]);
    EXPECT_EQ(At(19, 30), 0);
    EXPECT_EQ(At(30, 30), 0);
    // The second span starts left of both clips and is cut to what both hold.
    EXPECT_EQ(At(0, 31), 0);
    // The span starts at source column -5 - 10 = -15, so 15 pixels are dropped and screen column
    // 10 shows column 0 of source row 1.
    EXPECT_EQ(At(10, 31), space.vp.pixels[100 + 0]);
    // The third runs off the source's right edge at source column 99.
    EXPECT_EQ(At(109, 40), space.vp.pixels[10 * 100 + 99]);
    // The span starts at source column 90, so only 10 of its 30 pixels exist, at screen columns
    // 100 to 109.
    EXPECT_EQ(At(110, 40), 0);
    // Nothing after the end marker.
    EXPECT_EQ(At(0, 0), 0);
    // A span list without an end marker stops at its count.
    ViewWindow unterminated{100, 50, 10, 30, spans, 1};
    std::memset(Screen(), 0, FRAME_SIZE_BYTES);
    CopyViewportSpans(&space.vp, &dibViewport, &unterminated);
    // Row 31 belongs to the second span, beyond the count of 1.
    EXPECT_EQ(At(10, 31), 0);
}

TEST_F(RasterTest, NoiseFollowsItsXorshiftGenerator) {
    raster_reset_noise();
    Viewport box = dibViewport;
    SetViewportClip(&box, 10, 10, 29, 19);
    // The background 77 is neither of the colours the noise writes, 0 and 5, so untouched pixels
    // can be told apart.
    std::memset(Screen(), 77, FRAME_SIZE_BYTES);
    FillViewportNoise(&box, 1, 5);
    // The state raster_reset_noise leaves behind. The model must step once per pixel, row by row,
    // even for pixels left alone, or the two sequences drift apart.
    uint32_t r = 0x1F123BB5u;
    int set = 0;
    for (int y = 10; y <= 19; ++y)
        for (int x = 10; x <= 29; ++x) {
            r ^= r << 13;
            r ^= r >> 17;
            r ^= r << 5;
            // Bits 16 and 17 decide whether the pixel is written, here for three values of four,
            // and bit 18 chooses between the colour and 0.
            int expect = ((r >> 16) & 3) <= 2 ? ((r & (1u << 18)) ? 5 : 0) : 77;
            ASSERT_EQ(At(x, y), expect) << x << "," << y;
            set += expect != 77;
        }
    // Three in four of the 20 x 10 pixels is about 150, so 100 leaves a wide margin.
    EXPECT_GT(set, 100);
    EXPECT_EQ(At(9, 10), 77);
    // Level 3 and up sets a pixel only for two of the four values; the generator runs on.
    std::memset(Screen(), 77, FRAME_SIZE_BYTES);
    FillViewportNoise(&box, 3, 5);
    for (int y = 10; y <= 19; ++y)
        for (int x = 10; x <= 29; ++x) {
            r ^= r << 13;
            r ^= r >> 17;
            r ^= r << 5;
            int expect = ((r >> 16) & 3) <= 1 ? ((r & (1u << 18)) ? 5 : 0) : 77;
            ASSERT_EQ(At(x, y), expect) << x << "," << y;
        }
}

// ---- Small routines ----

using RasterRoutines = GameStateTest;

TEST_F(RasterRoutines, LookupCosSinMatchesRoundedCosineEverywhere) {
    // Angles are tenths of a degree, so this covers three full turns, one of them negative. 3600
    // is not a multiple of 7, so each turn tests different angles.
    for (int a = -3600; a <= 7200; a += 7) {
        int32_t c, s;
        LookupCosSin(a, &c, &s);
        double r = a * M_PI / 1800.0;
        // Results are 16.16 fixed point, where 65536 is 1.0; the tolerance is one unit of the last
        // place.
        EXPECT_NEAR(c, std::cos(r) * 65536.0, 1.0) << a;
        EXPECT_NEAR(s, std::sin(r) * 65536.0, 1.0) << a;
    }
    int32_t c, s;
    // Quarter turns must be exact, with no rounding residue in the zero. 4500 is one full turn
    // plus 90 degrees.
    LookupCosSin(-900, &c, &s);
    EXPECT_EQ(c, 0);
    EXPECT_EQ(s, -65536);
    LookupCosSin(4500, &c, &s);
    EXPECT_EQ(c, 0);
    EXPECT_EQ(s, 65536);
    LookupCosSin(0, &c, &s);
    EXPECT_EQ(c, 65536);
    EXPECT_EQ(s, 0);
}

TEST_F(RasterRoutines, NumberedNamesAndDigits) {
    char digits[4] = "xyz";
    WriteDecimalDigits(digits, 7, 3);
    EXPECT_STREQ(digits, "007");
    // Only the low two digits, 34, are written and no terminator follows, so the 7 from the call
    // before remains.
    WriteDecimalDigits(digits, 1234, 2);
    EXPECT_STREQ(digits, "347");
    char name[16] = "DISK.000";
    SetNumberedExtension(name, 2, 3);
    EXPECT_STREQ(name, "DISK.002");
    // A shorter number has to end the string itself, or the old last digit would leave "DISK.152".
    SetNumberedExtension(name, 15, 2);
    EXPECT_STREQ(name, "DISK.15");
    char plain[16] = "ABCDEF";
    // Without a dot in this name, the digits land after its first character and the rest is cut
    // off.
    SetNumberedExtension(plain, 4, 2);
    EXPECT_STREQ(plain, "A04");
    char first[16] = "AB";
    EXPECT_STREQ(AppendString(first, "CD"), "ABCD");
    EXPECT_EQ(LoadKestrelFxDrivers(19), 1);
}

TEST_F(RasterRoutines, SubFileSeekStaysInsideItsPart) {
    TempDir dir;
    ASSERT_TRUE(WriteFile(dir / "sub.dat", std::string(100, 'x')));
    int handle = FileOpenRead((dir / "sub.dat").c_str());
    ASSERT_GE(handle, 0);
    // The part begins at byte 20 of the file and is 30 bytes long. Seeks return the offset in the
    // file, 20 to 50 here, while position counts from the part's start.
    SubFile part{int16_t(handle), 0, 20, 0, 30};
    EXPECT_EQ(SubFileSeek(&part, 5, 0), 25);
    EXPECT_EQ(part.position, 5);
    EXPECT_EQ(SubFileSeek(&part, 3, 1), 28);
    // Origin 2 counts from the part's end, not the file's: 30 - 10 = 20, which is byte 40.
    EXPECT_EQ(SubFileSeek(&part, -10, 2), 40);
    EXPECT_EQ(SubFileSeek(&part, -50, 1), 20); // raised to the start
    EXPECT_EQ(SubFileSeek(&part, 99, 0), 50);  // lowered to the end
    part.may_grow = 1;
    // Once the part may grow, its end no longer limits the seek: 20 + 60 = 80.
    EXPECT_EQ(SubFileSeek(&part, 60, 0), 80);
    EXPECT_EQ(part.position, 60);
    // An origin other than 0, 1 or 2 is refused.
    EXPECT_EQ(SubFileSeek(&part, 0, 7), -1);
    CloseFile(handle);
    SubFile closed{-1, 0, 0, 0, 10};
    EXPECT_EQ(SubFileSeek(&closed, 1, 0), -1);
}

} // namespace
