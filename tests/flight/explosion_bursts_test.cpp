// The explosion bursts: their eight frames by kind, their sound's pan, their lifetime and the
// count bound.
#include "flight/explosion_bursts.h"

#include "tests/engine/raster_fixture.h"
#include "tools/writers/shape_writer.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Frame n a 1 x 1 block of colour n + 1: the pixel drawn tells the frame.
class ExplosionBursts : public ScreenTest {
  protected:
    // Three kinds of eight frames make 24 pictures. Colours start at 1, so no frame can be taken
    // for the cleared background of 0. pBurstArt only borrows the block that art_ owns, which is
    // why TearDown clears the pointer before it frees the block.
    void SetUp() override {
        ScreenTest::SetUp();
        std::vector<ShapePicture> frames;
        for (int n = 0; n < 24; ++n)
            frames.push_back(MakeShapePicture(1, 1, 0, 0, uint8_t(n + 1)));
        art_ = std::make_unique<ShapeBlock>(frames);
        pBurstArt = const_cast<Shape*>(art_->get());
        ClearExplosionBursts();
    }
    void TearDown() override {
        pBurstArt = nullptr;
        art_.reset();
        ScreenTest::TearDown();
    }
    // Makes record i live at frame 0; a free record has frame -1.
    static void Start(int i, int x, int y, int kind) {
        aExplosionBurst[i] = ExplosionBurst{0, int16_t(x), int16_t(y), int16_t(kind), 0};
    }
    std::unique_ptr<ShapeBlock> art_;
};

TEST_F(ExplosionBursts, EachKindShowsItsEightFramesAndThenTheRecordIsFree) {
    for (int kind = 0; kind < 3; ++kind) {
        Start(4, 10 + kind, 20, kind);
        for (int f = 0; f < 8; ++f) {
            FillViewport(&dibViewport, 0);
            // The result is the number of free records among those looked at: 30 less the one live
            // burst. The eighth draw still gives 29, because the record was live when the call
            // reached it.
            EXPECT_EQ(DrawExplosionBursts(&dibViewport, 30), 29) << kind << " " << f;
            // Kind 2 at its fourth draw, f = 3, shows colour 8 * 2 + 3 + 1 = 20.
            EXPECT_EQ(ReadPixel(&dibViewport, 10 + kind, 20), 8 * kind + f + 1) << kind << " " << f;
        }
        EXPECT_EQ(aExplosionBurst[4].frame, -1) << kind;
        FillViewport(&dibViewport, 0);
        EXPECT_EQ(DrawExplosionBursts(&dibViewport, 30), 30);
        EXPECT_EQ(ReadPixel(&dibViewport, 10 + kind, 20), 0) << "a free record draws nothing";
    }
}

TEST_F(ExplosionBursts, OnlyTheFirstCountRecordsAreDrawnAndCounted) {
    Start(0, 5, 5, 0);
    Start(3, 6, 5, 1);
    EXPECT_EQ(DrawExplosionBursts(&dibViewport, 0), 0);
    EXPECT_EQ(aExplosionBurst[0].frame, 0) << "a count of 0 draws nothing";
    // Records 0 to 2 are looked at; one is live, so two are free.
    EXPECT_EQ(DrawExplosionBursts(&dibViewport, 3), 2);
    EXPECT_EQ(aExplosionBurst[0].frame, 1);
    EXPECT_EQ(aExplosionBurst[3].frame, 0) << "record 3 is beyond the count";
    // A count past the table draws the 30 and counts no record beyond them.
    EXPECT_EQ(DrawExplosionBursts(&dibViewport, 31), 28);
    EXPECT_EQ(DrawExplosionBursts(&dibViewport, 500), 28);
    // Only the last two calls reached record 3, so it has moved two frames.
    EXPECT_EQ(aExplosionBurst[3].frame, 2);
}

TEST_F(ExplosionBursts, AKindOutsideTheArtDrawsNothingButStillRunsOut) {
    // Kind 3 would begin at frame 24, just past the last picture, 23.
    Start(1, 7, 7, 3);
    for (int f = 0; f < 8; ++f)
        DrawExplosionBursts(&dibViewport, 30);
    EXPECT_EQ(ReadPixel(&dibViewport, 7, 7), 0);
    EXPECT_EQ(aExplosionBurst[1].frame, -1);
}

TEST(ExplosionBurstPan, FollowsTheBurstsPlaceFromLeftToRight) {
    struct Case {
        int x, pan;
    };
    // The values fit 127 - x * 127 / 319 in whole numbers: x = 100 takes off 39 and leaves 88.
    const Case cases[] = {{0, 127}, {160, 64}, {319, 0}, {100, 88}};
    for (const Case& c : cases)
        EXPECT_EQ(BurstPan(c.x), c.pan) << c.x;
}

} // namespace
