/*
 * Draws shapes encoded from small generated pictures and compares the resulting screen, pixel by
 * pixel, with one worked out straight from the picture. TestPicture supplies the pixels,
 * WriteShape encodes them, and Composite or Moved says where each opaque pixel should land, so the
 * expectation never goes through the drawing code. Pixel value 255 stands for a hole throughout,
 * and the background must show there. Expected screens are built from a copy taken before the
 * draw, because each draw changes the one shared screen. The later tests feed the same calls with
 * packed, badly tagged, truncated and damaged shapes.
 */
#include "engine/shape.h"

#include "engine/file_table.h"
#include "engine/memory.h"
#include "engine/packet.h"
#include "engine/viewport.h"
#include "platform/byte_order.h"
#include "platform/startup.h"
#include "tests/engine/raster_fixture.h"
#include "tests/support/test_support.h"
#include "tools/writers/install_writer.h"
#include "tools/writers/packet_writer.h"
#include "tools/writers/sample_art.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

// A picture with runs of equal pixels (fills), mixed pixels (literals) and holes.
ShapePicture TestPicture(int w, int h, int hot_x, int hot_y, uint32_t seed) {
    // The raw output of std::mt19937 is fixed by the C++ standard, so a given seed yields the same
    // picture on every platform and a failure can be repeated.
    ShapePicture p = MakeShapePicture(w, h, hot_x, hot_y);
    std::mt19937 random(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w;) {
            // Each turn of the row loop draws a stretch of 1 to 6 pixels and a kind from 0 to 3.
            // The inner loop advances x itself, which is why the outer one has no step, and a
            // stretch is cut off at the end of the row.
            int n = 1 + int(random() % 6);
            int kind = int(random() % 4);
            for (int i = 0; i < n && x < w; ++i, ++x) {
                // Kind 0 is a hole, kind 1 a fill whose value depends only on the row (40 to 46),
                // and kinds 2 and 3 take a new value per pixel. The remainder by 255 gives 0 to
                // 254, so a mixed pixel can't turn into a hole by chance.
                uint8_t v = kind == 0   ? 255
                            : kind == 1 ? uint8_t(40 + y % 7)
                                        : uint8_t(random() % 255);
                p.pixels[size_t(y) * size_t(w) + size_t(x)] = v;
            }
        }
    return p;
}

// The picture put on a 320 x 200 screen with its hot spot at (x, y), cut to a clip.
std::vector<uint8_t> Composite(std::vector<uint8_t> screen, const ShapePicture& p, int x, int y,
                               int l = 0, int t = 0, int r = 319, int b = 199) {
    for (int py = 0; py < p.height; ++py)
        for (int px = 0; px < p.width; ++px) {
            // The hot spot is the picture pixel that lands on (x, y). With x = 2 and hot_x = 7,
            // picture columns 0 to 4 fall on -5 to -1 and are dropped, and column 5 is the first
            // on the screen. The clip bounds are inclusive and are tested before the index is
            // formed.
            int sx = x - p.hot_x + px, sy = y - p.hot_y + py;
            uint8_t v = p.at(px, py);
            if (v != 255 && sx >= l && sx <= r && sy >= t && sy <= b)
                screen[size_t(sy) * 320 + size_t(sx)] = v;
        }
    return screen;
}

// The second name shares the fixture but makes a suite of its own: GoogleTest runs suites whose
// names end in DeathTest ahead of the others.
class ShapeTest : public ScreenTest {};
using ShapeDeathTest = ShapeTest;

// Hot spot positions, in order: wholly inside, across the left, right, top and bottom edges, on
// two opposite corners, and wholly off to the left, right and below. For the 23 x 17 picture with
// hot spot (7, 5), x = 318 covers columns 311 to 333, while x = -40 covers -47 to -25.
const std::pair<int, int> kPlaces[] = {{100, 80}, {2, 80},    {318, 80}, {100, 1},  {100, 198},
                                       {0, 0},    {319, 199}, {-40, 50}, {400, 50}, {100, 260}};

TEST_F(ShapeTest, PlainDrawsMatchThePictureAtEveryEdgeInEveryRunForm) {
    const ShapePicture picture = TestPicture(23, 17, 7, 5, 1);
    // The same picture is encoded in three run forms, and all of them must give the same pixels.
    for (ShapeRunForm form : {ShapeRunForm::Literal, ShapeRunForm::Coded, ShapeRunForm::Mixed}) {
        ShapeWriterOptions options;
        options.form = form;
        ShapeBlock shape({picture}, options);
        for (auto [x, y] : kPlaces) {
            FillScreenPattern();
            // The expectation has to be taken before the draw, while the screen still holds only
            // the pattern.
            std::vector<uint8_t> expect = Composite(ScreenCopy(), picture, x, y);
            EXPECT_EQ(DrawShape(&dibViewport, x, y, shape, 0), 0);
            ASSERT_EQ(ScreenCopy(), expect) << "form " << int(form) << " at " << x << "," << y;
        }
        // A narrowed clip cuts the frame per pixel.
        FillScreenPattern();
        // Clipping a copy leaves the screen viewport's own clip whole for the next run form.
        Viewport box = dibViewport;
        // The frame covers columns 93 to 115 and rows 75 to 91 here, so a clip of 95 to 104 by 78
        // to 83 cuts into it on all four sides.
        SetViewportClip(&box, 95, 78, 104, 83);
        std::vector<uint8_t> expect = Composite(ScreenCopy(), picture, 100, 80, 95, 78, 104, 83);
        DrawShape(&box, 100, 80, shape, 0);
        EXPECT_EQ(ScreenCopy(), expect);
    }
}

TEST_F(ShapeTest, DrawsOnAnOffScreenViewportInItsOwnCoordinates) {
    const ShapePicture picture = TestPicture(9, 9, 4, 4, 2);
    ShapeBlock shape({picture});
    Viewport v{};
    // Inclusive bounds 50 to 69 and 60 to 79 make a 20 x 20 buffer, which is where the row length
    // of 20 in the check below comes from.
    SetViewportClip(&v, 50, 60, 69, 79);
    ASSERT_TRUE(alloc_viewport(&v, 0, 0));
    // With the hot spot at (4, 4), the frame starts at 54 - 4 = 50 and 64 - 4 = 60, the clip's own
    // corner.
    DrawShape(&v, 54, 64, shape, 0); // the frame's top-left on the buffer's first pixel
    // Holes must read 0, so this also relies on the new buffer starting out cleared.
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x)
            EXPECT_EQ(v.pixels[y * 20 + x], picture.at(x, y) == 255 ? 0 : picture.at(x, y));
    // The fixture's TearDown compares the surface count with the one at SetUp, so a viewport left
    // allocated fails the test.
    free_viewport(&v);
}

TEST_F(ShapeTest, NullShapesMissingFramesAndFrameMinusOneDrawNothing) {
    ShapeBlock shape({TestPicture(5, 5, 2, 2, 3), TestPicture(5, 5, 2, 2, 4)});
    std::vector<uint8_t> before = ScreenCopy();
    EXPECT_EQ(DrawShape(&dibViewport, 50, 50, nullptr, 0), 0);
    EXPECT_EQ(DrawShape(&dibViewport, 50, 50, shape, -1), 0);
    EXPECT_EQ(DrawShape(&dibViewport, 50, 50, shape, 0x8001), 0);
    // Frames count from 0, so with two frames number 2 is the first one missing.
    EXPECT_EQ(DrawShape(&dibViewport, 50, 50, shape, 2), 0);
    EXPECT_EQ(ScreenCopy(), before);
    EXPECT_EQ(GetShapeFrameCount(shape), 2);
    // The rectangle is preset so that a failed query can be seen to leave it alone.
    ScreenRect r{1, 2, 3, 4};
    EXPECT_EQ(GetShapeFrameRect(&r, 10, 10, shape, 2), 0);
    EXPECT_EQ(r.left, 1);
    // Success is 0xFFFF here but 1 from GetShapeFrameSize. The edges are inclusive: left is 10 - 2
    // = 8, and a frame 5 high has its bottom at 8 + 4 = 12.
    EXPECT_EQ(GetShapeFrameRect(&r, 10, 10, shape, 1), 0xFFFF);
    EXPECT_EQ(r.left, 8);
    EXPECT_EQ(r.bottom, 12);
    int w = 0, h = 0, hx = 0, hy = 0;
    EXPECT_EQ(GetShapeFrameSize(shape, 1, &w, &h, &hx, &hy), 1);
    EXPECT_EQ(w, 5);
    EXPECT_EQ(hx, 2);
    EXPECT_EQ(GetShapeFrameSize(shape, 5, &w, &h, &hx, &hy), 0);
    EXPECT_EQ(CountShapeFramePixels(nullptr, 0), 0);
    EXPECT_EQ(CountShapeFramePixels(shape, -1), 0);
}

TEST_F(ShapeTest, SaveDrawRestoreLeavesTheViewportAsItWas) {
    const ShapePicture picture = TestPicture(15, 12, 3, 9, 5);
    ShapeBlock shape({picture});
    // The count of the frame's stored pixels is the most a save can need, reached when the whole
    // frame is visible.
    const size_t stored = size_t(CountShapeFramePixels(shape, 0));
    std::vector<uint8_t> save(stored);
    Viewport box = dibViewport;
    SetViewportClip(&box, 10, 10, 300, 180);
    for (const Viewport* v :
         {static_cast<const Viewport*>(&dibViewport), static_cast<const Viewport*>(&box)})
        for (auto [x, y] : kPlaces) {
            FillScreenPattern();
            std::vector<uint8_t> before = ScreenCopy();
            // The result is the amount saved, and it may be 0 when the frame is wholly outside the
            // clip; only a negative value is a refusal. The restore must get the same viewport,
            // position and frame, and must report the same amount.
            int saved = SaveUnderShape(v, save.data(), save.size(), x, y, shape, 0);
            ASSERT_GE(saved, 0);
            DrawShape(v, x, y, shape, 0);
            EXPECT_EQ(RestoreUnderShape(v, save.data(), save.size(), x, y, shape, 0), saved);
            ASSERT_EQ(ScreenCopy(), before) << x << "," << y;
        }
    // A buffer too small for what the frame covers is refused and left alone.
    FillScreenPattern();
    // At (100, 80) the whole frame is on the screen, so a buffer one byte short is just too small.
    // The 0xEE filling shows whether a refused save wrote part of its data before giving up.
    std::vector<uint8_t> small(stored - 1, 0xEE);
    EXPECT_EQ(SaveUnderShape(&dibViewport, small.data(), small.size(), 100, 80, shape, 0), -1);
    EXPECT_EQ(small, std::vector<uint8_t>(stored - 1, 0xEE));
    std::vector<uint8_t> before = ScreenCopy();
    // The restore makes the same size check and must refuse before it touches the screen.
    EXPECT_EQ(RestoreUnderShape(&dibViewport, small.data(), small.size(), 100, 80, shape, 0), -1);
    EXPECT_EQ(ScreenCopy(), before);
    // Half off the screen it needs only the visible part.
    EXPECT_GE(SaveUnderShape(&dibViewport, small.data(), small.size(), 1, 80, shape, 0), 0);
}

// Where the pixel (X, Y) from the hot spot lands for a turn of a quarter `turns` and a flip.
std::pair<int, int> Moved(int X, int Y, int turns, int flip) {
    // Flips come before turns, and the order matters. 0x10 mirrors left to right and 0x20 top to
    // bottom; each turn then takes (X, Y) to (-Y, X), clockwise on a screen whose y runs down. For
    // example (2, 1) with flip 0x10 and one turn becomes (-2, 1), then (-1, -2).
    if (flip & 0x10) X = -X;
    if (flip & 0x20) Y = -Y;
    for (int i = 0; i < turns; ++i)
        std::tie(X, Y) = std::pair{-Y, X};
    return {X, Y};
}

TEST_F(ShapeTest, QuarterTurnsAndFlipsArePermutationsAboutTheHotSpot) {
    // A long, flat picture with an off-centre hot spot makes a turn the wrong way, or about the
    // wrong point, show up.
    const ShapePicture picture = TestPicture(10, 2, 3, 1, 6);
    ShapeBlock shape({picture});
    for (int turns = 0; turns < 4; ++turns)
        for (int flip : {0, 0x10, 0x20, 0x30}) {
            if (turns == 0 && flip == 0) continue;
            // A flat background means that a pixel painted outside the expected set differs from
            // 200 and is caught, unless its own value is 200.
            std::memset(Screen(), 200, FRAME_SIZE_BYTES);
            std::vector<uint8_t> expect = ScreenCopy();
            for (int y = 0; y < picture.height; ++y)
                for (int x = 0; x < picture.width; ++x) {
                    if (picture.at(x, y) == 255) continue;
                    auto [X, Y] = Moved(x - picture.hot_x, y - picture.hot_y, turns, flip);
                    expect[size_t(100 + Y) * 320 + size_t(160 + X)] = picture.at(x, y);
                }
            // Angles are in degrees and a scale of 256 is life size, so each source pixel must
            // land on exactly one screen pixel with no gaps or doubles.
            EXPECT_EQ(DrawShapeScaled(&dibViewport, 160, 100, shape, 0, 90 * turns, 256, flip), 0);
            ASSERT_EQ(ScreenCopy(), expect) << turns << " quarter turns, flip " << flip;
        }
}

TEST_F(ShapeTest, DoubleScaleMakesTwoByTwoBlocks) {
    const ShapePicture picture = TestPicture(8, 6, 2, 2, 7);
    ShapeBlock shape({picture});
    std::memset(Screen(), 200, FRAME_SIZE_BYTES);
    // A scale of 512 is twice life size.
    DrawShapeScaled(&dibViewport, 100, 100, shape, 0, 0, 512, 0);
    // Source pixel (X, Y) from the hot spot covers 2X - 1 .. 2X; the box starts at the frame's
    // first pixel, so the left column and top row show one pixel wide.
    for (int y = 1; y < picture.height; ++y)
        for (int x = 1; x < picture.width; ++x) {
            // Source pixel (3, 1) is at X = 1, Y = -1 from the hot spot, so its block is columns
            // 101 and 102 by rows 97 and 98.
            int X = x - picture.hot_x, Y = y - picture.hot_y;
            uint8_t want = picture.at(x, y) == 255 ? 200 : picture.at(x, y);
            for (int dy : {-1, 0})
                for (int dx : {-1, 0})
                    ASSERT_EQ(At(100 + 2 * X + dx, 100 + 2 * Y + dy), want) << x << "," << y;
        }
}

TEST_F(ShapeTest, ZeroScalesDrawNothingAndHugeFramesCannotTurn) {
    ShapeBlock shape({TestPicture(8, 6, 2, 2, 8)});
    std::vector<uint8_t> before = ScreenCopy();
    // The two scales are separate, one per axis, and a zero in either one is enough to draw
    // nothing; the second call shows that an angle makes no difference.
    EXPECT_EQ(DrawShapeTransformed(&dibViewport, 100, 100, shape, 0, 0, 0, 256, 0, 0), 0);
    EXPECT_EQ(DrawShapeTransformed(&dibViewport, 100, 100, shape, 0, 30, 256, 0, 0, 0), 0);
    EXPECT_EQ(ScreenCopy(), before);

    ShapePicture big = MakeShapePicture(400, 200, 0, 0, 9); // 80000 pixels
    ShapeBlock huge({big});
    // A frame too large to transform is reported by a return code, not by ending the program, and
    // nothing is painted.
    EXPECT_EQ(DrawShapeScaled(&dibViewport, 0, 0, huge, 0, 10, 256, 0), RASTER_BAD_SHAPE);
    EXPECT_EQ(ScreenCopy(), before);
    EXPECT_EQ(DrawShape(&dibViewport, 0, 0, huge, 0), 0); // the plain draw has no such limit
    EXPECT_EQ(At(319, 199), 9);
}

TEST_F(ShapeTest, SilhouettesPaintEveryOpaquePixelInOneColour) {
    const ShapePicture picture = TestPicture(12, 9, 6, 4, 9);
    ShapeBlock shape({picture});
    // A quarter turn at life size only moves pixels, so the number painted must equal the number
    // of opaque pixels at both angles.
    for (int angle : {0, 90}) {
        std::memset(Screen(), 200, FRAME_SIZE_BYTES);
        DrawShapeSilhouetteScaled(&dibViewport, 100, 100, shape, 0, angle, 256, 0, 12);
        int opaque = 0;
        for (uint8_t v : picture.pixels)
            opaque += v != 255;
        int painted = 0;
        for (uint8_t v : ScreenCopy()) {
            EXPECT_TRUE(v == 12 || v == 200);
            painted += v == 12;
        }
        EXPECT_EQ(painted, opaque) << angle;
    }
    std::memset(Screen(), 200, FRAME_SIZE_BYTES);
    DrawShapeSilhouette(&dibViewport, 100, 100, shape, 0, 12);
    // Columns start at 100 - 6 = 94 and rows at 100 - 4 = 96, the frame's top-left corner for hot
    // spot (6, 4).
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            EXPECT_EQ(At(94 + x, 96 + y), picture.at(x, y) == 255 ? 200 : 12);
}

TEST_F(ShapeTest, TransformedRectanglesAndCorners) {
    // The extents are the distances from the hot spot to the right, left, top and bottom edges, so
    // the width is 9 + 0 + 1 = 10 and the height 0 + 3 + 1 = 4.
    ShapeBlock shape({MakeShapePicture(10, 4, 0, 0, 5)}); // extents 9, 0, 0, 3
    ScreenRect r{};
    EXPECT_EQ(GetTransformedShapeRect(&dibViewport, 100, 50, shape, 0, 0, 256, 0, &r), 1);
    EXPECT_EQ(r.left, 99);
    EXPECT_EQ(r.top, 50);
    EXPECT_EQ(r.right, 108);
    EXPECT_EQ(r.bottom, 54);
    ScreenRect turned{}, same{};
    // Angles are taken modulo a full circle: 450 is 360 + 90 and -270 is 90 - 360, so all three
    // calls must give the same rectangle.
    EXPECT_EQ(GetTransformedShapeRect(&dibViewport, 100, 50, shape, 0, 90, 256, 0, &turned), 1);
    EXPECT_EQ(GetTransformedShapeRect(&dibViewport, 100, 50, shape, 0, 450, 256, 0, &same), 1);
    EXPECT_EQ(std::memcmp(&turned, &same, sizeof turned), 0);
    EXPECT_EQ(GetTransformedShapeRect(&dibViewport, 100, 50, shape, 0, -270, 256, 0, &same), 1);
    EXPECT_EQ(std::memcmp(&turned, &same, sizeof turned), 0);
    EXPECT_EQ(turned.right - turned.left, 4); // about the frame's height across
    // The return value tells whether the rectangle touches the viewport. Without a shape the point
    // itself is judged, so (10, 10) counts as visible and (10, 300) doesn't, while a missing frame
    // of a real shape gives 0.
    EXPECT_EQ(GetTransformedShapeRect(&dibViewport, 500, 50, shape, 0, 0, 256, 0, &r), 0);
    EXPECT_EQ(GetTransformedShapeRect(&dibViewport, 10, 10, nullptr, 0, 0, 256, 0, &r), 1);
    EXPECT_EQ(GetTransformedShapeRect(&dibViewport, 10, 300, nullptr, 0, 0, 256, 0, &r), 0);
    EXPECT_EQ(GetTransformedShapeRect(&dibViewport, 10, 10, shape, 1, 0, 256, 0, &r), 0);

    ShapeBlock mark({TestPicture(7, 5, 3, 2, 10)});
    const ScreenRect target{40, 30, 90, 70};
    int x = -1, y = -1;
    // The call returns the hot spot position that puts the frame in a corner of the target: 3 is
    // the bottom right, 0 the top left. For this 7 x 5 frame with hot spot (3, 2), corner 3 gives
    // (87, 68) and corner 0 gives (43, 32).
    PlaceFrameAtCorner(&target, &x, &y, 3, mark, 0);
    ScreenRect placed;
    GetShapeFrameRect(&placed, x, y, mark, 0);
    EXPECT_EQ(placed.right, 90);
    EXPECT_EQ(placed.bottom, 70);
    PlaceFrameAtCorner(&target, &x, &y, 0, mark, 0);
    GetShapeFrameRect(&placed, x, y, mark, 0);
    EXPECT_EQ(placed.left, 40);
    EXPECT_EQ(placed.top, 30);
    x = y = 1234;
    // 4 is not a corner, and the position must keep its old value.
    PlaceFrameAtCorner(&target, &x, &y, 4, mark, 0);
    EXPECT_EQ(x, 1234);
}

TEST_F(ShapeTest, TheConvertedCopyLivesInTheHeaderAndGoesWithTheBlock) {
    // The baseline is taken before the block exists, so coming back to it at the end proves that
    // both the block and the converted copy were released.
    const int32_t before = nGuardedCurrent;
    void* block = TaggedBlock(WriteShape({TestPicture(20, 20, 10, 10, 11)}));
    const Shape* shape = static_cast<const Shape*>(block);
    EXPECT_EQ(GetConvertedShape(shape), nullptr);
    // The first draw makes the converted copy; until then the shape has none.
    DrawShape(&dibViewport, 100, 100, shape, 0);
    const uint8_t* converted = GetConvertedShape(shape);
    ASSERT_NE(converted, nullptr);
    EXPECT_EQ(std::memcmp(converted, "1.00", 4), 0);
    DrawShapeScaled(&dibViewport, 100, 100, shape, 0, 33, 300, 0x10);
    EXPECT_EQ(GetConvertedShape(shape), converted); // made once, kept
    FreeMem(block);
    EXPECT_EQ(nGuardedCurrent, before) << "the converted copy outlived its shape";
}

TEST_F(ShapeTest, AShapeLoadedFromAnLzwEntryDraws) {
    TempDir dir;
    // Locals are destroyed in reverse order, so this object goes before the temporary directory it
    // points into.
    ScopedChdir cd(dir.path());
    const ShapePicture picture = TestPicture(9, 7, 4, 3, 12);
    PacketWriter packet;
    packet_add_lzw(packet, WriteShape({picture}));
    Bytes container;
    ASSERT_TRUE(packet_build(packet, &container));
    ASSERT_TRUE(WriteBytesToFile(dir / "ART.VGA", container));
    ASSERT_TRUE(WriteBytesToFile(dir / disk_marker_name(1), disk_marker_bytes(1)));
    Bytes install;
    // The install record ties file number 4 to the name, and that number is what GetPacket is
    // given below.
    ASSERT_TRUE(install_dat_bytes({install_record_for_file(4, "ART.VGA")}, &install));
    FileTableEntry table[FILE_TABLE_RECORDS];
    pFileTable = BuildFileTable(install.data(), install.size(), table);
    void* block = GetPacket(4, 0, 0);
    // The global points into a local array, so it is cleared before an assertion can leave the
    // function and strand it.
    pFileTable = nullptr;
    ASSERT_NE(block, nullptr);
    FillScreenPattern();
    std::vector<uint8_t> expect = Composite(ScreenCopy(), picture, 50, 50);
    DrawShape(&dibViewport, 50, 50, static_cast<const Shape*>(block), 0);
    EXPECT_EQ(ScreenCopy(), expect);
    FreeMem(block);
}

TEST_F(ShapeDeathTest, ProgrammingErrorsEndTheProgramAsAFailure) {
    ShapeBlock shape({TestPicture(5, 5, 2, 2, 13)});
    // EXPECT_EXIT runs its statement in a child process, so the fatal exit leaves this one, with
    // its screen and shape, able to go on. Only bits 0x10 and 0x20 are valid flips; 0x01 and 0x40
    // lie on either side of them.
    EXPECT_EXIT(DrawShapeScaled(&dibViewport, 50, 50, shape, 0, 0, 256, 0x01),
                testing::ExitedWithCode(EXIT_STATUS_FATAL), "bad flip");
    EXPECT_EXIT(DrawShapeScaled(&dibViewport, 50, 50, shape, 0, 0, 256, 0x40),
                testing::ExitedWithCode(EXIT_STATUS_FATAL), "bad flip");
    Bytes bytes = WriteShape({TestPicture(5, 5, 2, 2, 13)});
    // The bytes are a valid shape and only the tag is missing from the block, so it is the tag
    // check that must stop the draw.
    void* untagged = AllocMem(uint32_t(bytes.size()), 0);
    std::memcpy(untagged, bytes.data(), bytes.size());
    EXPECT_EXIT(DrawShape(&dibViewport, 50, 50, static_cast<const Shape*>(untagged), 0),
                testing::ExitedWithCode(EXIT_STATUS_FATAL), "CheckShapeTag");
    FreeMem(untagged);
    // Extents whose converted form cannot fit the work area.
    Bytes giant = WriteShape({MakeShapePicture(1, 1, 0, 0, 3)});
    // In a one-frame entry the four 16-bit extents start at byte 8. Setting each to 30000 claims a
    // frame 30000 + 30000 + 1 = 60001 pixels on a side.
    for (int i = 0; i < 4; ++i)
        write_le16(giant.data() + 8 + 2 * i, 30000);
    ShapeBlock overflow(giant);
    EXPECT_EXIT(DrawShape(&dibViewport, 50, 50, overflow, 0),
                testing::ExitedWithCode(EXIT_STATUS_FATAL), "qq copy overflow");
}

// A fault found in a shape long after its load names the data file and entry it came from.
TEST_F(ShapeDeathTest, AFaultInALoadedShapeNamesItsFileAndEntry) {
    TempDir dir;
    ScopedChdir cd(dir.path());
    Bytes giant = WriteShape({MakeShapePicture(1, 1, 0, 0, 3)});
    for (int i = 0; i < 4; ++i)
        write_le16(giant.data() + 8 + 2 * i, 30000);
    PacketWriter packet;
    // Two good entries go first so that the faulty one has number 2; a message that merely
    // defaulted to entry 0 would not match.
    packet_add_stored(packet, WriteShape({TestPicture(5, 5, 2, 2, 13)}));
    packet_add_stored(packet, WriteShape({TestPicture(5, 5, 2, 2, 13)}));
    packet_add_lzw(packet, giant);
    Bytes container;
    ASSERT_TRUE(packet_build(packet, &container));
    ASSERT_TRUE(WriteBytesToFile(dir / "CINEMA.PAK", container));
    ASSERT_TRUE(WriteBytesToFile(dir / disk_marker_name(1), disk_marker_bytes(1)));
    Bytes install;
    ASSERT_TRUE(install_dat_bytes({install_record_for_file(4, "CINEMA.PAK")}, &install));
    FileTableEntry table[FILE_TABLE_RECORDS];
    pFileTable = BuildFileTable(install.data(), install.size(), table);
    // The load succeeds, since the bad extents only come to light when the frame is first
    // converted for a draw.
    void* block = GetPacket(4, 2, 0);
    pFileTable = nullptr;
    ASSERT_NE(block, nullptr);
    EXPECT_EXIT(DrawShape(&dibViewport, 50, 50, static_cast<const Shape*>(block), 0),
                testing::ExitedWithCode(EXIT_STATUS_FATAL), "CINEMA.PAK entry 2: qq copy overflow");
    FreeMem(block);
    // A block freed forgets where it came from: the next one at its address is not misnamed.
    EXPECT_EQ(mem_origin(block), nullptr);
}

// Every operation on the shape, as a draw, a decode, a save and a query do it.
void UseEverything(const Shape* shape) {
    // No result is compared here: the check is that each call returns without a crash or a fatal
    // exit, whatever the shape's bytes say. The buffer matches the 32 x 32 size given to
    // DrawShapeToBuffer, and 64000 is a whole 320 x 200 screen.
    uint8_t buffer[32 * 32];
    std::vector<uint8_t> save(64000);
    int count = GetShapeFrameCount(shape);
    // The range takes in -1 and, for small counts, the number just past the last frame. The cap of
    // 6 bounds the work when a damaged block reports a huge count.
    for (int f = -1; f <= std::min(count, 6); ++f) {
        DrawShape(&dibViewport, 160, 100, shape, f);
        DrawShapeScaled(&dibViewport, 160, 100, shape, f, 45, 300, 0x30);
        DrawShapeSilhouetteScaled(&dibViewport, 5, 5, shape, f, 200, 128, 0x10, 3);
        std::memset(buffer, 255, sizeof buffer);
        DrawShapeToBuffer(shape, f, buffer, 32, 32, 16, 16);
        int saved = SaveUnderShape(&dibViewport, save.data(), save.size(), 10, 190, shape, f);
        // A refused save has left nothing to put back, so the restore is skipped.
        if (saved >= 0)
            RestoreUnderShape(&dibViewport, save.data(), save.size(), 10, 190, shape, f);
        CountShapeFramePixels(shape, f);
        ScreenRect r;
        // 725 degrees is two full turns and 5 more, which makes the angle reduction run as well.
        GetTransformedShapeRect(&dibViewport, 100, 100, shape, f, 725, 512, 0, &r);
        GetShapeFrameRect(&r, 0, 0, shape, f);
        int w, h, hx, hy;
        GetShapeFrameSize(shape, f, &w, &h, &hx, &hy);
    }
}

TEST_F(ShapeTest, CorruptAndTruncatedShapesStayInsideTheirBlock) {
    const Bytes good = WriteShape({TestPicture(12, 10, 5, 5, 14), TestPicture(6, 20, 0, 19, 15)});
    // Cut short at every length: each read must stop at the block's end.
    for (size_t n = 0; n <= good.size(); ++n) {
        // Each length gets a block of exactly that size, from empty up to the uncut entry, so a
        // read past the cut is a read past the block.
        ShapeBlock shape(Bytes(good.begin(), good.begin() + long(n)));
        UseEverything(shape);
    }
    struct Damage {
        const char* what;
        std::function<void(Bytes&)> apply;
    };
    // The offsets follow from the two-frame layout: frame offsets at bytes 4 and 8, the first
    // frame's four extents from byte 12, and its first run from byte 20. An extent of -40 beside a
    // left extent of 5 gives a width of -40 + 5 + 1 = -34, which must not be used as a size.
    const Damage damages[] = {
        {"first offset past the end", [](Bytes& b) { write_le32(b.data() + 4, 0x0000FFF0); }},
        {"first offset below the table", [](Bytes& b) { write_le32(b.data() + 4, 2); }},
        {"second frame offset negative", [](Bytes& b) { write_le32(b.data() + 8, 0x80000000u); }},
        {"second frame offset past the end",
         [](Bytes& b) { write_le32(b.data() + 8, uint32_t(b.size())); }},
        {"inverted extents", [](Bytes& b) { write_le16(b.data() + 12, uint16_t(-40)); }},
        {"wide flat extents",
         [](Bytes& b) {
             // Right and left of 32767 with top and bottom of 0 describe a single row 65535 pixels
             // wide, a width that does not fit a signed 16-bit number.
             write_le16(b.data() + 12, 32767);
             write_le16(b.data() + 14, 32767);
             write_le16(b.data() + 16, 0);
             write_le16(b.data() + 18, 0);
         }},
        {"a run far outside the frame", [](Bytes& b) { write_le16(b.data() + 22, 30000); }},
        {"a run longer than the data", [](Bytes& b) { write_le16(b.data() + 20, 0xFFFE); }},
        {"a coded run with endless sub-runs", [](Bytes& b) { write_le16(b.data() + 20, 0xFFFF); }},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        // Each damage is applied to a fresh copy, so the faults don't add up.
        Bytes bytes = good;
        d.apply(bytes);
        ShapeBlock shape(bytes);
        UseEverything(shape);
    }
}

TEST_F(ShapeTest, SampleArtDecodesAndDraws) {
    for (const Bytes& art : {SamplePointerShape(), SampleSpriteShape(), SampleBigFontShape()}) {
        ShapeBlock shape(art);
        int count = GetShapeFrameCount(shape);
        EXPECT_GT(count, 0);
        for (int f = 0; f < count; ++f) {
            // DrawShape also returns 0 for a missing frame, so this count is what shows that the
            // frame is there and has pixels to draw.
            EXPECT_GT(CountShapeFramePixels(shape, f), 0) << f;
            EXPECT_EQ(DrawShape(&dibViewport, 100, 100, shape, f), 0);
        }
    }
    ShapeBlock big(SampleBigFontShape());
    EXPECT_EQ(GetShapeFrameCount(big), 60);
}

} // namespace
