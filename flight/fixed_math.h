// 8.8 fixed point, vectors, degree tables and rotations of the flight simulation.
// Every result is bit-exact and repeatable: replays and co-op compare checksums of the state
// these produce, so each operation rounds exactly as documented beside it.
#pragma once

#include <cstdint>

struct FixedVector {
    int32_t x, y, z;
};

// Double to int32, truncating toward zero. Values beyond the 32-bit range (and NaN) have one
// defined result on every build: they saturate, NaN giving 0.
int32_t TruncToInt32(double value);

int32_t FixedMul(int32_t a, int32_t b);
int32_t FixedDiv(int32_t a, int32_t b); // b = 0 divides by 1.0
int32_t VecLength(const FixedVector& v);
int32_t Len2D(int32_t a, int32_t b);
int16_t SaturateToShort(int32_t x);
int32_t MinOf(int32_t a, int32_t b);
int32_t MaxOf(int32_t a, int32_t b);
int32_t AbsOf(int32_t a);
int32_t SignTimes256(int32_t a);
int16_t NormalizeAngle(int16_t a);
int16_t SinDeg(int16_t a);
int16_t CosDeg(int16_t a);
int16_t AsinDeg(int32_t v);
int16_t AcosDeg(int32_t v);

void VecDelta(const FixedVector& from, const FixedVector& to, FixedVector& out);
void VecSub(const FixedVector& a, const FixedVector& b, FixedVector& out);
void VecAdd(const FixedVector& a, const FixedVector& b, FixedVector& out);
void VecNegate(FixedVector& v);
void VecZero(FixedVector& v);
int VecEqual(const FixedVector& a, const FixedVector& b);
void VecScale(const FixedVector& v, int32_t s, FixedVector& out);
void VecDivScalar(const FixedVector& v, int32_t s, FixedVector& out);
int VecNormalize(FixedVector& v);
void VecSetLength8(FixedVector& v, int32_t s);
void VecSetLength(FixedVector& v, int32_t n);
int32_t VecDot(const FixedVector& a, const FixedVector& b);
void VecCross(const FixedVector& a, const FixedVector& b, FixedVector& out); // out not a or b
int16_t CosPercentBetween(FixedVector& a, FixedVector& b);
int32_t VecComponentAlong(const FixedVector& v, const FixedVector& axis);
void VecProject(const FixedVector& v, const FixedVector& axis, FixedVector& out);

struct VectorAngles {
    int32_t length; // 8.8
    int16_t heading;
    int16_t elevation;
};
void VecToAngles(const FixedVector& v, VectorAngles& out);
int IsVectorWithin(const FixedVector& v, int16_t r);
int IsPointNear(const FixedVector* ref, const FixedVector& point, int16_t r);
void ShrinkVector(FixedVector& v);

// Rotate a pair of axis vectors in place by a degree angle.
void PitchAxes(int16_t angle, FixedVector& up, FixedVector& forward);
void YawAxes(int16_t angle, FixedVector& right, FixedVector& forward);
void RollAxes(int16_t angle, FixedVector& right, FixedVector& up);

void ClampRotationRate(int16_t& rate); // -30..30
void DecayToZero(int16_t& x);          // one step toward 0
