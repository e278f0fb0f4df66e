/*
 * Does the flight simulation's arithmetic on 8.8 numbers, where 256 is 1.0, and on vectors of
 * three of them. Products, quotients and lengths go through floating point and return through
 * TruncToInt32, while sums and differences wrap in 32 bits. The vector helpers are built from
 * these, so a change to the rounding of FixedMul or FixedDiv also reaches normalising, dots,
 * projections and axis turns. Angles are whole degrees, with sines and cosines read from tables.
 */
#include "flight/fixed_math.h"

#include "flight/trig_tables.h"

#include <climits>
#include <cmath>

namespace {

// A power of two, so scaling an integer by it in double is exact and adds no rounding of its own.
constexpr double kOneOver256 = 1.0 / 256.0;
constexpr double kPi = 3.14159265358979323846;

// Radians to degrees as (r x 180) / pi, the order the tables were made in.
double Degrees(double radians) {
    return radians * 180.0 / kPi;
}

// 32-bit sums wrap as the game's integer arithmetic did, without signed overflow.
int32_t AddWrap(int32_t a, int32_t b) {
    return int32_t(uint32_t(a) + uint32_t(b));
}
int32_t SubWrap(int32_t a, int32_t b) {
    return int32_t(uint32_t(a) - uint32_t(b));
}

} // namespace

// The range test is a negated "inside" because NaN fails both comparisons and so takes the early
// return. The lower bound lies one below INT32_MIN since -2147483648.5 still truncates to a value
// that fits.
int32_t TruncToInt32(double value) {
    // Out of range and NaN give the processor's "integer indefinite", as the game's own
    // conversions did.
    if (!(value > -2147483649.0 && value < 2147483648.0)) return INT32_MIN;
    return int32_t(value);
}

// 384 x 512 (1.5 x 2.0) gives 768. The cut is toward zero, so -1 x 128 gives 0, where an
// arithmetic shift would give -1.
int32_t FixedMul(int32_t a, int32_t b) {
    double x = a * kOneOver256;
    double y = b * kOneOver256;
    return TruncToInt32(y * x * 256.0);
}

// The quotient is held in single precision, and using double would change some last bits. 256 /
// 768 gives 85.
int32_t FixedDiv(int32_t a, int32_t b) {
    float x = float(a * kOneOver256);
    float d = b == 0 ? 1.0f : float(b * kOneOver256);
    float q = x / d;
    return TruncToInt32(double(q) * 256.0);
}

int32_t VecLength(const FixedVector& v) {
    double x = v.x * kOneOver256, y = v.y * kOneOver256, z = v.z * kOneOver256;
    // The order of the additions is part of the result, as another order can round differently in
    // the last bit.
    double s = (y * y + x * x) + z * z;
    return TruncToInt32(std::sqrt(s) * 256.0);
}

int32_t Len2D(int32_t a, int32_t b) {
    double x = a * kOneOver256, y = b * kOneOver256;
    return TruncToInt32(std::sqrt(x * x + y * y) * 256.0);
}

// The limit is 32767 x 256, and the low end stops at -32767, not -32768. Between them the shift
// rounds down, so -1 becomes -1 and not 0.
int16_t SaturateToShort(int32_t x) {
    if (x < -8388352) return -32767;
    if (x > 8388352) return 32767;
    return int16_t(x >> 8);
}

int32_t MinOf(int32_t a, int32_t b) {
    return a < b ? a : b;
}
int32_t MaxOf(int32_t a, int32_t b) {
    return a > b ? a : b;
}
// INT32_MIN has no positive counterpart and comes back unchanged.
int32_t AbsOf(int32_t a) {
    return a < 0 ? int32_t(0u - uint32_t(a)) : a;
}
int32_t SignTimes256(int32_t a) {
    return a < 0 ? -256 : a > 0 ? 256 : 0;
}

// The remainder lies in -359..359 and one more turn brings it to -180..180. Both ends are kept:
// 540 gives 180, -540 gives -180.
int16_t NormalizeAngle(int16_t a) {
    int r = a - 360 * (a / 360);
    if (r < -180) r += 360;
    if (r > 180) r -= 360;
    return int16_t(r);
}

static int TableAngle(int16_t a) {
    int angle = a;
    while (angle > 720)
        angle -= 360;
    while (angle < -720)
        angle += 360;
    return angle + TRIG_TABLE_ZERO;
}

int16_t SinDeg(int16_t a) {
    return kSinTable[TableAngle(a)];
}
int16_t CosDeg(int16_t a) {
    return kCosTable[TableAngle(a)];
}

// Beyond 1.0 either way the arcsine is NaN, which TruncToInt32 turns into INT32_MIN, and its low
// 16 bits make the result 0.
int16_t AsinDeg(int32_t v) {
    if (v >= -256 && v <= 256) return kAsinTable[v + ARC_TABLE_ZERO];
    float ratio = float(v) / 256.0f;
    return int16_t(TruncToInt32(Degrees(std::asin(double(ratio)))));
}

int16_t AcosDeg(int32_t v) {
    if (v >= -256 && v <= 256) return kAcosTable[v + ARC_TABLE_ZERO];
    float ratio = float(v) / 256.0f;
    return int16_t(TruncToInt32(Degrees(std::acos(double(ratio)))));
}

void VecDelta(const FixedVector& from, const FixedVector& to, FixedVector& out) {
    out = {SubWrap(to.x, from.x), SubWrap(to.y, from.y), SubWrap(to.z, from.z)};
}

void VecSub(const FixedVector& a, const FixedVector& b, FixedVector& out) {
    out = {SubWrap(a.x, b.x), SubWrap(a.y, b.y), SubWrap(a.z, b.z)};
}

void VecAdd(const FixedVector& a, const FixedVector& b, FixedVector& out) {
    out = {AddWrap(a.x, b.x), AddWrap(a.y, b.y), AddWrap(a.z, b.z)};
}

void VecNegate(FixedVector& v) {
    v = {SubWrap(0, v.x), SubWrap(0, v.y), SubWrap(0, v.z)};
}
void VecZero(FixedVector& v) {
    v = {0, 0, 0};
}

int VecEqual(const FixedVector& a, const FixedVector& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

void VecScale(const FixedVector& v, int32_t s, FixedVector& out) {
    out = {FixedMul(v.x, s), FixedMul(v.y, s), FixedMul(v.z, s)};
}

void VecDivScalar(const FixedVector& v, int32_t s, FixedVector& out) {
    out = {FixedDiv(v.x, s), FixedDiv(v.y, s), FixedDiv(v.z, s)};
}

// A zero vector is left alone and reported by 0. Truncation can leave a unit short: (768, 1024, 0)
// has length 1280 and becomes (153, 204, 0), of length 255.
int VecNormalize(FixedVector& v) {
    int32_t length = VecLength(v);
    if (length == 0) return 0;
    VecDivScalar(v, length, v);
    return 1;
}

void VecSetLength8(FixedVector& v, int32_t s) {
    VecNormalize(v);
    VecScale(v, s, v);
}

void VecSetLength(FixedVector& v, int32_t n) {
    VecSetLength8(v, int32_t(uint32_t(n) * 256u));
}

int32_t VecDot(const FixedVector& a, const FixedVector& b) {
    return AddWrap(AddWrap(FixedMul(a.x, b.x), FixedMul(a.y, b.y)), FixedMul(a.z, b.z));
}

// Each component is stored before the next is computed, so an output shared with an input would
// spoil the later products.
void VecCross(const FixedVector& a, const FixedVector& b, FixedVector& out) {
    out.x = SubWrap(FixedMul(a.y, b.z), FixedMul(a.z, b.y));
    out.y = SubWrap(FixedMul(a.z, b.x), FixedMul(a.x, b.z));
    out.z = SubWrap(FixedMul(a.x, b.y), FixedMul(a.y, b.x));
}

// Both of the caller's vectors are left normalised. A dot of 128 gives 50, and a zero vector gives
// 0.
int16_t CosPercentBetween(FixedVector& a, FixedVector& b) {
    VecNormalize(a);
    VecNormalize(b);
    int16_t dot = int16_t(VecDot(a, b));
    return int16_t(dot * 100 / 256);
}

// The axis must already be of length 256, since its length scales the result. The sign tells which
// way v points along it.
int32_t VecComponentAlong(const FixedVector& v, const FixedVector& axis) {
    FixedVector unit = v;
    VecNormalize(unit);
    return FixedMul(VecLength(v), VecDot(axis, unit));
}

void VecProject(const FixedVector& v, const FixedVector& axis, FixedVector& out) {
    int32_t along = VecComponentAlong(v, axis);
    VecScale(axis, along, out);
}

// Heading 0 is along +z and takes the sign of x, while a vector along +y has elevation -90. A zero
// vector sets the length alone and leaves both angles as they were.
void VecToAngles(const FixedVector& v, VectorAngles& out) {
    out.length = VecLength(v);
    if (out.length == 0) return;
    int16_t heading = AcosDeg(FixedDiv(v.z, Len2D(v.x, v.z)));
    out.heading = v.x < 0 ? int16_t(-heading) : heading;
    out.elevation = int16_t(AcosDeg(FixedDiv(v.y, out.length)) - 90);
}

int IsVectorWithin(const FixedVector& v, int16_t r) {
    int64_t limit = int64_t(r < 0 ? -int32_t(r) : int32_t(r)) * 256;
    return VecLength(v) <= limit;
}

int IsPointNear(const FixedVector* ref, const FixedVector& point, int16_t r) {
    FixedVector delta;
    VecDelta(*ref, point, delta);
    return IsVectorWithin(delta, r);
}

// Halves at least once, then until each component is within 3840 of zero: 10000 becomes 5000, then
// 2500. The direction is kept but for truncation.
void ShrinkVector(FixedVector& v) {
    auto big = [](int32_t c) { return c >= 3841 || c <= -3841; };
    do {
        v = {v.x / 2, v.y / 2, v.z / 2};
    } while (big(v.x) || big(v.y) || big(v.z));
}

// first' = first c - second s, second' = first s + second c, per component.
static void RotatePair(int16_t angle, FixedVector& first, FixedVector& second) {
    int32_t s = SinDeg(angle), c = CosDeg(angle);
    int32_t* f[3] = {&first.x, &first.y, &first.z};
    int32_t* g[3] = {&second.x, &second.y, &second.z};
    for (int i = 0; i < 3; ++i) {
        // Both old values are read first because the second result needs the first component from
        // before the turn.
        int32_t a = *f[i], b = *g[i];
        *f[i] = SubWrap(FixedMul(a, c), FixedMul(b, s));
        *g[i] = AddWrap(FixedMul(a, s), FixedMul(b, c));
    }
}

void PitchAxes(int16_t angle, FixedVector& up, FixedVector& forward) {
    RotatePair(angle, up, forward);
}

void RollAxes(int16_t angle, FixedVector& right, FixedVector& up) {
    RotatePair(angle, right, up);
}

// Yaw turns the other way: right' = right c + forward s, forward' = forward c - right s.
void YawAxes(int16_t angle, FixedVector& right, FixedVector& forward) {
    RotatePair(angle, forward, right);
}

void ClampRotationRate(int16_t& rate) {
    if (rate > 30) rate = 30;
    if (rate < -30) rate = -30;
}

void DecayToZero(int16_t& x) {
    if (x < 0)
        ++x;
    else if (x > 0)
        --x;
}
