/*
 * Pins the exact integer results of the fixed-point maths, in which 256 stands for 1.0, so that a
 * change in rounding, saturation or overflow shows up as a failed number. The scalar helpers come
 * first, then the angle functions and the tables, which are recomputed with the standard library.
 * The vector tests build on the same scale, and several reuse a vector that an earlier call has
 * changed in place, so the order of their lines matters.
 */
#include "flight/fixed_math.h"
#include "flight/trig_tables.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

namespace {

TEST(FixedMath, ScalarEdgeValues) {
    EXPECT_EQ(FixedMul(256, 256), 256);
    EXPECT_EQ(FixedMul(-1, 1), 0); // truncation toward zero
    EXPECT_EQ(FixedMul(-384, 256), -384);
    // Dividing by zero hands back the dividend.
    EXPECT_EQ(FixedDiv(512, 0), 512);
    // 256 * 256 / 768 is 85.33, cut to 85; the negative case gives -85, not -86.
    EXPECT_EQ(FixedDiv(256, 768), 85);
    EXPECT_EQ(FixedDiv(-256, 768), -85);
    EXPECT_EQ(VecLength({256, 256, 256}), 443);
    EXPECT_EQ(VecLength({3 * 256, 4 * 256, 0}), 1280);
    EXPECT_EQ(Len2D(3 * 256, 4 * 256), 1280);
    // 8388352 is 32767 * 256, the largest exact fit. On the negative side the limit is -32767, not
    // -32768.
    EXPECT_EQ(SaturateToShort(8388352), 32767);
    EXPECT_EQ(SaturateToShort(8388353), 32767);
    EXPECT_EQ(SaturateToShort(-8388353), -32767);
    EXPECT_EQ(SaturateToShort(-1), -1); // rounds toward minus infinity
    EXPECT_EQ(SaturateToShort(511), 1);
}

TEST(FixedMath, ConversionsOutOfRangeHaveOneResult) {
    // The fraction is dropped before the range counts, so both of these still fit. From
    // 2147483648.0 on, and for NaN, the result is INT32_MIN whatever the sign.
    EXPECT_EQ(TruncToInt32(2147483647.9), INT32_MAX);
    EXPECT_EQ(TruncToInt32(-2147483648.9), INT32_MIN);
    EXPECT_EQ(TruncToInt32(2147483648.0), INT32_MIN);
    EXPECT_EQ(TruncToInt32(1e300), INT32_MIN);
    EXPECT_EQ(TruncToInt32(-1e300), INT32_MIN);
    EXPECT_EQ(TruncToInt32(std::nan("")), INT32_MIN);
    EXPECT_EQ(FixedMul(INT32_MAX, INT32_MAX), INT32_MIN);
    EXPECT_EQ(FixedDiv(INT32_MAX, 1), INT32_MIN);
}

TEST(FixedMath, Angles) {
    struct Case {
        int16_t (*f)(int16_t);
        int16_t in, out;
    } cases[] = {
        {SinDeg, 30, 127},
        {SinDeg, 90, 256},
        {CosDeg, 180, -256},
        {SinDeg, -30, -127},
        {SinDeg, 750, 127},
        {SinDeg, 32767, SinDeg(32767 % 360)},
        {CosDeg, -32768, CosDeg(-32768 % 360)},
        {NormalizeAngle, 540, 180},
        {NormalizeAngle, -540, -180},
        {NormalizeAngle, -181, 179},
        {NormalizeAngle, 180, 180},
        {NormalizeAngle, -180, -180},
    };
    // 750 is two turns plus 30, hence 127: the double sine of 30 degrees falls just short of 0.5,
    // and 127.99 is cut.
    for (const Case& c : cases)
        EXPECT_EQ(c.f(c.in), c.out) << c.in;
    EXPECT_EQ(AcosDeg(0), 90);
    EXPECT_EQ(AsinDeg(128), 30);
    EXPECT_EQ(AsinDeg(-256), -90);
    EXPECT_EQ(AcosDeg(256), 0);
    EXPECT_EQ(AcosDeg(-256), 180);
}

// The tables are transcribed constants; here they are checked against their definition.
TEST(FixedMath, TablesMatchTheirDefinition) {
    const double pi = 3.14159265358979323846;
    // Index 720 is zero degrees, so the entries run from -720 to 720.
    for (int i = 0; i < 1441; ++i) {
        ASSERT_EQ(kSinTable[i], int(256 * std::sin((i - 720) * pi / 180))) << i;
        ASSERT_EQ(kCosTable[i], int(256 * std::cos((i - 720) * pi / 180))) << i;
    }
    for (int i = 1441; i < TRIG_TABLE_SIZE; ++i)
        ASSERT_EQ(kSinTable[i] | kCosTable[i], 0);
    // Index 256 is the ratio 0; the ends are -1 and 1.
    for (int i = 0; i < 513; ++i) {
        ASSERT_EQ(kAsinTable[i], int(std::asin((i - 256) / 256.0) * 180 / pi)) << i;
        ASSERT_EQ(kAcosTable[i], int(std::acos((i - 256) / 256.0) * 180 / pi)) << i;
    }
}

TEST(FixedMath, VectorProperties) {
    FixedVector v = {3 * 256, 0, 4 * 256};
    ASSERT_EQ(VecNormalize(v), 1);
    // The length is 1280, so x is 768 * 256 / 1280 = 153.6, cut to 153.
    EXPECT_EQ(v.x, 153);
    EXPECT_EQ(v.z, 204);
    FixedVector zero = {0, 0, 0};
    EXPECT_EQ(VecNormalize(zero), 0);
    EXPECT_TRUE(VecEqual(zero, FixedVector{0, 0, 0}));

    FixedVector x = {256, 0, 0}, y = {0, 256, 0}, z;
    VecCross(x, y, z);
    EXPECT_TRUE(VecEqual(z, FixedVector{0, 0, 256}));
    EXPECT_EQ(VecDot(x, y), 0);

    FixedVector a = {512, 0, 0}, b = {0, 0, 300};
    EXPECT_EQ(CosPercentBetween(a, b), 0);
    EXPECT_EQ(a.x, 256); // both arguments were normalised
    FixedVector c = {-700, 0, 0};
    EXPECT_EQ(CosPercentBetween(a, c), -100);

    VectorAngles angles{};
    VecToAngles({0, 0, 1000}, angles);
    EXPECT_EQ(angles.heading, 0);
    EXPECT_EQ(angles.elevation, 0);
    VecToAngles({1000, 0, 0}, angles);
    EXPECT_EQ(angles.heading, 90);
    VecToAngles({-1000, 0, 0}, angles);
    EXPECT_EQ(angles.heading, -90);
    VecToAngles({0, 1000, 0}, angles);
    EXPECT_EQ(angles.elevation, -90);
    angles = {7, 7, 7};
    VecToAngles({0, 0, 0}, angles);
    EXPECT_EQ(angles.length, 0);
    EXPECT_EQ(angles.heading, 7); // nothing else written

    // The vector is in 1/256 units and the range in whole ones; a vector exactly at the range
    // counts as within.
    EXPECT_EQ(IsVectorWithin({100 * 256, 0, 0}, 100), 1);
    EXPECT_EQ(IsVectorWithin({100 * 256 + 1, 0, 0}, -100), 0);
}

TEST(FixedMath, ShrinkVector) {
    FixedVector v = {100000, 0, -100000};
    ShrinkVector(v);
    EXPECT_TRUE(VecEqual(v, FixedVector{3125, 0, -3125}));
}

TEST(FixedMath, AxisRotations) {
    FixedVector up = {0, 256, 0}, forward = {0, 0, 256};
    PitchAxes(90, up, forward);
    EXPECT_TRUE(VecEqual(forward, FixedVector{0, 256, 0}));
    EXPECT_TRUE(VecEqual(up, FixedVector{0, 0, -256}));
    FixedVector right = {256, 0, 0};
    // The pitch has turned forward, so it is set afresh before the yaw.
    forward = {0, 0, 256};
    YawAxes(90, right, forward);
    EXPECT_TRUE(VecEqual(forward, FixedVector{-256, 0, 0}));
    right = {256, 0, 0};
    up = {0, 256, 0};
    RollAxes(90, right, up);
    EXPECT_TRUE(VecEqual(right, FixedVector{0, -256, 0}));

    int16_t rate = 45;
    ClampRotationRate(rate);
    // The rate is held to 30, then decays by one a call and stays at zero.
    EXPECT_EQ(rate, 30);
    DecayToZero(rate);
    EXPECT_EQ(rate, 29);
    rate = 0;
    DecayToZero(rate);
    EXPECT_EQ(rate, 0);
}

} // namespace
