// The space view's projection and object drawing. Everything up to the draw is 8.8 fixed point
// through FixedMul/FixedDiv; only the sub-pixel position handed to the HD renderer is float.

#include "flight/projection.h"

#include "engine/colors.h"
#include "engine/packet.h"
#include "engine/shape.h"
#include "engine/viewport.h"
#include "flight/flight_loop.h"
#include "flight/mission.h"
#include "flight/nav_computer.h"
#include "flight/objects.h"
#include "flight/ship_class.h"
#include "flight/space_scene.h"
#include "flight/views.h"
#include "platform/events.h"
#include "platform/presenter.h"
#include "render/render_services.h"

#include <algorithm>
#include <iterator>

int32_t anDrawOrder[64];
FixedVector aViewDirRight[SHIP_VIEW_DIRECTIONS];
FixedVector aViewDirUp[SHIP_VIEW_DIRECTIONS];
FixedVector aViewDirForward[SHIP_VIEW_DIRECTIONS];

// Direction index 0 from above, then rings 1-5 of twelve columns (n = 0..11), 61 from below.
// Columns 7-11 show the ship's other side: the picture of column 12 - n mirrored. Missiles
// (and type 27) have pictures of the upper half only, mirrored vertically for the lower half;
// type 21 has three pictures a ring.
const int8_t ShipViewFrameTable[SHIP_VIEW_TABLE_BYTES] = {
    // plain ships
    0, 1, 2, 3, 4, 5, 6, 7, 6, 5, 4, 3, 2, 14, 13, 12,              //
    11, 10, 9, 8, 9, 10, 11, 12, 13, 15, 16, 17, 18, 19, 20, 21,    //
    20, 19, 18, 17, 16, 28, 27, 26, 25, 24, 23, 22, 23, 24, 25, 26, //
    27, 29, 30, 31, 32, 33, 34, 35, 34, 33, 32, 31, 30, 36,         //
    // missiles and type 27
    0, 1, 2, 3, 4, 5, 6, 7, 6, 5, 4, 3, 2, 14, 13, 12,           //
    11, 10, 9, 8, 9, 10, 11, 12, 13, 15, 16, 17, 18, 19, 20, 21, //
    20, 19, 18, 17, 16, 14, 13, 12, 11, 10, 9, 8, 9, 10, 11, 12, //
    13, 1, 2, 3, 4, 5, 6, 7, 6, 5, 4, 3, 2, 0,                   //
    // type 21
    0, 1, 2, 3, 1, 3, 2, 1, 2, 3, 1, 3, 2, 4, 5, 6,            //
    4, 6, 5, 4, 5, 6, 4, 6, 5, 7, 8, 9, 7, 9, 8, 7,            //
    8, 9, 7, 9, 8, 10, 11, 12, 10, 12, 11, 10, 11, 12, 10, 12, //
    11, 13, 14, 15, 13, 15, 14, 13, 14, 15, 13, 15, 14, 16,    //
    0, 0, 0, 0, 0, 0,                                          //
};

// Flip flags / 16: 1 mirror x, 2 mirror y.
const int8_t ShipViewFlipTable[SHIP_VIEW_TABLE_BYTES] = {
    // plain ships
    0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 0, 0, //
    0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, //
    1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, //
    1, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 0,       //
    // missiles and type 27
    0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 0, 0, //
    0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, //
    1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, //
    3, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 2,       //
    // type 21
    0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 0, 0, //
    0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, //
    1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, //
    1, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 0,       //
    0, 0, 0, 0, 0, 0,                               //
};

namespace {

constexpr int TYPE_SPRITE_VARIANT_21 = 21;
constexpr int TYPE_SPRITE_VARIANT_27 = 27;
constexpr int TYPE_SUBPIXEL_EFFECT = 55;     // the class-7 object placed by the presenter
constexpr int32_t CONE_LIMIT = 147;          // cos 55 degrees x 256
constexpr int32_t DUST_RANGE_LIMIT = 358401; // 1400 units and 1/256, 8.8
constexpr int32_t SCALE_LIMIT = 8192;
constexpr int32_t SCALE_VISIBLE = 4;
constexpr int CLASS_SCREEN_PLACED = 7; // flares and effects placed on screen by their own code

const Shape* AsShape(const uint8_t* art) {
    return reinterpret_cast<const Shape*>(art);
}

int32_t HalfViewWidth() {
    return nViewWidth / 2;
}

// Screen offset of a camera-frame coordinate: (w / 2) x c / z.
int16_t ProjectCoordinate(int32_t c, int32_t z) {
    return int16_t(FixedDiv(FixedMul(HalfViewWidth() * 256, c), z) >> 8);
}

// Roll of the picture on screen from the camera's up axis in the picture's own axes.
int16_t RollFromUp(const FixedVector& right, const FixedVector& up, const FixedVector& c) {
    FixedVector p = {VecDot(c, right), VecDot(c, up), 0};
    VecNormalize(p);
    int32_t l = AcosDeg(p.y);
    return int16_t(p.x < 0 ? l : 360 - l);
}

// Capital ships: every view is its own picture of the type's art file, from the art slot's
// cache when it holds it, else loaded. A loaded picture belongs to the slot (apShipViewArt)
// and is freed when the next view replaces it or the slot goes; cache pictures never are.
void SwitchCapitalView(int slot, int frame) {
    if (asShipArtIndex[slot] == frame) return;
    asObjectSpriteFrame[slot] = 0;
    asShipArtIndex[slot] = int16_t(frame);
    int type = aeObjectType[slot];
    int row = 3;
    if (type == aShipArtSlot[1].type)
        row = 1;
    else if (type == aShipArtSlot[2].type)
        row = 2;
    FreeShipViewArt(slot);
    uint8_t* picture = aapShipArtCache[row][frame];
    if (!picture) {
        FreeSpaceBuffer();
        picture = static_cast<uint8_t*>(GetPacket(type + SHIP_ART_FILE_BASE, frame, 0));
        apShipViewArt[slot] = picture;
        apObjectArt[slot] = picture;
        AllocSpaceBuffer();
        return;
    }
    apObjectArt[slot] = picture;
}

} // namespace

void BuildViewDirection(int16_t yaw, int16_t pitch, int index) {
    if (index < 0 || index >= SHIP_VIEW_DIRECTIONS) return;
    FixedVector right = {256, 0, 0};
    FixedVector up = {0, 256, 0};
    FixedVector forward = {0, 0, 256};
    YawAxes(yaw, right, forward);
    PitchAxes(pitch, up, forward);
    aViewDirRight[index] = right;
    aViewDirUp[index] = up;
    aViewDirForward[index] = forward;
}

void BuildSpriteViewTable() {
    BuildViewDirection(0, 90, 0);
    for (int k = 1; k <= 5; ++k)
        for (int i = 0; i < 12; ++i)
            BuildViewDirection(int16_t(30 * i), int16_t(90 - 30 * k), 12 * (k - 1) + 1 + i);
    BuildViewDirection(0, -90, 61);
}

void ChooseShipView(int slot, FixedVector& d) {
    if (slot < 0 || slot >= OBJECT_SLOTS) return;
    VecNegate(d);
    VectorAngles toward = {0, 0, 0};
    VecToAngles(d, toward);
    FixedVector right = {256, 0, 0};
    FixedVector up = {0, 256, 0};
    FixedVector forward = {0, 0, 256};
    YawAxes(int16_t(-toward.heading), right, forward);
    PitchAxes(int16_t(-toward.elevation), up, forward);
    VecNormalize(up);
    VecNormalize(forward);

    FixedVector t, c;
    VecToShipFrame(forward, t, slot);
    VecToShipFrame(aShipUpVector[CAMERA_SLOT], c, slot);
    VectorAngles seen = {0, 0, 0};
    VecToAngles(t, seen);

    // Ring: elevation / 30 rounded to nearest, a remainder of exactly 15 toward zero.
    int e2 = seen.elevation;
    int q = e2 / 30, r = e2 % 30;
    int ring;
    if (r >= 16)
        ring = (q < 2 ? q : 2) + 4;
    else if (r > -16)
        ring = q + 3;
    else
        ring = q < -1 ? 0 : q + 2;
    if (ring < 0) ring = 0;
    if (ring > 6) ring = 6;

    int h2 = seen.heading;
    int column = (h2 / -30 + 12) % 12;
    if (column < 0) column += 12;
    if (h2 % 30 > 15)
        column = column == 0 ? 11 : column - 1;
    else if (h2 % 30 <= -16)
        column = (column + 1) % 12;

    int f = ring == 0 ? 0 : ring == 6 ? 61 : 12 * (ring - 1) + 1 + column;
    int roll = RollFromUp(aViewDirRight[f], aViewDirUp[f], c);

    int32_t object_class = aeObjectClass[slot];
    int type = aeObjectType[slot];
    bool missile = object_class == CLASS_MISSILE;
    if (missile || type == TYPE_SPRITE_VARIANT_27)
        f += SHIP_VIEW_MISSILE_VARIANT;
    else if (type == TYPE_SPRITE_VARIANT_21)
        f += SHIP_VIEW_TYPE21_VARIANT;

    int frame = ShipViewFrameTable[f];
    asObjectSpriteFlip[slot] = int16_t(ShipViewFlipTable[f] * 16);
    if (frame == 0) roll += 90;
    if (frame == 36 && !missile) roll -= 90;
    roll %= 360;
    if (roll < 0) roll += 360;
    asObjectScreenRoll[slot] = int16_t(roll);

    // Capital-ship views need a ship slot (their picture and view index are per ship).
    if (object_class != CLASS_CAPITAL || nbl_demo_running() || slot >= SHIP_SLOTS || type < 0 ||
        type >= SHIP_CLASS_ROWS || frame >= SHIP_ART_VIEWS) {
        asObjectSpriteFrame[slot] = int16_t(frame);
        return;
    }
    SwitchCapitalView(slot, frame);
}

void OrientFlatSprite(int slot, FixedVector& d) {
    if (slot < 0 || slot >= OBJECT_SLOTS) return;
    VecNegate(d);
    VectorAngles toward = {0, 0, 0};
    VecToAngles(d, toward);
    ResetShipOrientation(SCRATCH_SLOT);
    YawShip(int16_t(-toward.heading), SCRATCH_SLOT);
    PitchShip(int16_t(-toward.elevation), SCRATCH_SLOT);
    int16_t roll = RollFromUp(aShipRightVector[SCRATCH_SLOT], aShipUpVector[SCRATCH_SLOT],
                              aShipUpVector[CAMERA_SLOT]);
    // Straight up gives 360, the same turn as 0; rolls are kept in 0..359.
    asObjectScreenRoll[slot] = int16_t(roll % 360);
    asObjectScreenScale[slot] = FLAT_BACKDROP_SCALE;
}

void ProjectSpaceObjects() {
    UpdateNavMarker();
    const int32_t near_plane = int32_t(asObjectRadius[CAMERA_SLOT]) * 256;
    const FixedVector& camera = aShipPosition[CAMERA_SLOT];
    for (int s = 0; s <= LAST_OBJECT_SLOT; ++s) {
        int32_t object_class = aeObjectClass[s];
        if (object_class == CLASS_FREE || object_class == CLASS_SCREEN_PLACED ||
            s == nNavMarkerSlot)
            continue;
        anObjectLastDistance[s] = anObjectDistance[s];
        anObjectDistance[s] = 0;
        bool visible = [&] {
            if (object_class == CLASS_DORMANT) return false;
            // Far stars and backdrops keep their place in the sky wherever the camera is.
            FixedVector d = aShipPosition[s];
            if (object_class != CLASS_FAR_STAR && object_class != CLASS_BACKDROP)
                VecSub(aShipPosition[s], camera, d);
            int32_t length = VecLength(d);
            if (length < near_plane) return false;
            if (object_class == CLASS_DUST && length >= DUST_RANGE_LIMIT) return false;
            FixedVector v;
            VecToShipFrame(d, v, CAMERA_SLOT);
            aObjectViewPosition[s] = v;
            if (v.z < near_plane || FixedDiv(v.z, length) <= CONE_LIMIT) return false;

            int32_t radius = int32_t(asObjectRadius[s]) * 256;
            int32_t distance = length > radius ? length : radius + 1;
            if (object_class >= 5) {
                int32_t k = FixedDiv(HalfViewWidth() * 65536, distance - radius);
                int32_t t = FixedMul(int32_t(asObjectDrawSize[s]), k);
                uint16_t scale = uint16_t(t >> 8);
                if (scale & 0xE000) scale = SCALE_LIMIT;
                asObjectScreenScale[s] = scale;
                if (scale <= SCALE_VISIBLE) return false;
            }
            anObjectDistance[s] = uint16_t(distance >> 8);
            asObjectScreenX[s] = ProjectCoordinate(v.x, v.z);
            asObjectScreenY[s] = ProjectCoordinate(v.y, v.z);

            if (object_class >= CLASS_MISSILE && object_class <= CLASS_CAPITAL) {
                ChooseShipView(s, d);
            } else if (object_class == CLASS_DUST) {
                // Four sizes by distance, the particle's variant bit, a four-frame twinkle.
                int32_t q = FixedMul(2304, FixedDiv(near_plane, distance)) >> 8;
                int32_t size = q < 4 ? 12 - 4 * q : 0;
                int32_t twinkle = (int32_t(asObjectCounter[s]) + nSpaceFrame) & 3;
                asObjectSpriteFrame[s] = int16_t((size + (asObjectScreenRoll[s] & 16)) | twinkle);
            } else if (object_class == CLASS_BACKDROP &&
                       asObjectScreenScale[s] == FLAT_BACKDROP_SCALE) {
                OrientFlatSprite(s, d);
            }
            return true;
        }();
        if (!visible) asObjectScreenX[s] = OFF_SCREEN;
    }
}

void SortObjectsByDepth() {
    // The farthest first, equal distances in slot order: one sort of the slots on screen by a
    // key of both (no allocation), where picking the farthest left each time took 64 passes over
    // every slot.
    static_assert(OBJECT_SLOTS <= 64);
    uint32_t key[OBJECT_SLOTS];
    int count = 0;
    for (int s = 0; s < OBJECT_SLOTS; ++s)
        if (asObjectScreenX[s] != OFF_SCREEN)
            key[count++] = uint32_t(0xFFFFu - anObjectDistance[s]) << 6 | uint32_t(s);
    std::sort(key, key + count);
    for (int i = 0; i < count; ++i)
        anDrawOrder[i] = int32_t(key[i] & 63u);
    if (count < OBJECT_SLOTS) anDrawOrder[count] = -1;
}

void DrawSpaceObjects() {
    const int16_t centre_x = sViewCentreX, centre_y = sViewCentreY;
    const double half_width = double(nViewWidth & ~1) * 0.5;
    for (int i = 0; i < OBJECT_SLOTS; ++i) {
        int s = anDrawOrder[i];
        if (s < 0 || s >= OBJECT_SLOTS || aeObjectType[s] < 0) break;
        int32_t object_class = aeObjectClass[s];
        float fx = float(centre_x + asObjectScreenX[s]);
        float fy = float(centre_y + asObjectScreenY[s]);
        if (object_class == CLASS_SCREEN_PLACED) {
            if (aeObjectType[s] == TYPE_SUBPIXEL_EFFECT) {
                float x = fx, y = fy;
                if (object_get_subpixel_screen_pos(s, &x, &y)) fx = x, fy = y;
            }
        } else if (s != nNavMarkerSlot) {
            // Refined only while the view position is still this frame's.
            const FixedVector& v = aObjectViewPosition[s];
            if (v.z != 0 && ProjectCoordinate(v.x, v.z) == asObjectScreenX[s] &&
                ProjectCoordinate(v.y, v.z) == asObjectScreenY[s]) {
                fx = float(centre_x + half_width * double(v.x) / double(v.z));
                fy = float(centre_y + half_width * double(v.y) / double(v.z));
            }
        }
        if (object_class == CLASS_FREE) continue;

        asObjectDrawnX[s] = int16_t(centre_x + asObjectScreenX[s]);
        asObjectDrawnY[s] = int16_t(centre_y + asObjectScreenY[s]);
        if (object_class == CLASS_FAR_STAR || object_class == CLASS_DUST) {
            const Shape* shape = AsShape(s == nNavMarkerSlot ? apObjectArt[s] : pSpaceSpriteArt);
            if (!space3d_draw_sprite(s, &frameViewport, fx, fy, shape, asObjectSpriteFrame[s], 0,
                                     SHAPE_SCALE_ONE, 0))
                DrawShape(&frameViewport, asObjectDrawnX[s], asObjectDrawnY[s], shape,
                          asObjectSpriteFrame[s]);
            continue;
        }
        if (!apObjectArt[s] || space3d_object_has_model(s)) continue;
        const Shape* shape = AsShape(apObjectArt[s]);
        if (!space3d_draw_sprite(s, &frameViewport, fx, fy, shape, asObjectSpriteFrame[s],
                                 asObjectScreenRoll[s], asObjectScreenScale[s],
                                 asObjectSpriteFlip[s]))
            DrawShapeScaled(&frameViewport, asObjectDrawnX[s], asObjectDrawnY[s], shape,
                            asObjectSpriteFrame[s], asObjectScreenRoll[s], asObjectScreenScale[s],
                            asObjectSpriteFlip[s]);
    }
}

void DrawSpaceObjectsUnsorted() {
    const int colour = acColorIndex[COLOR_SPACE_CLEAR];
    for (int s = 0; s < OBJECT_SLOTS; ++s) {
        if (aeObjectType[s] < 0) break;
        int32_t object_class = aeObjectClass[s];
        if (object_class == CLASS_FREE) continue;
        if (object_class == CLASS_FAR_STAR || object_class == CLASS_DUST) {
            const Shape* shape = AsShape(s == nNavMarkerSlot ? apObjectArt[s] : pSpaceSpriteArt);
            DrawShapeSilhouette(&frameViewport, asObjectDrawnX[s], asObjectDrawnY[s], shape,
                                asObjectSpriteFrame[s], colour);
            continue;
        }
        if (!apObjectArt[s]) continue;
        DrawShapeSilhouetteScaled(&frameViewport, asObjectDrawnX[s], asObjectDrawnY[s],
                                  AsShape(apObjectArt[s]), asObjectSpriteFrame[s],
                                  asObjectScreenRoll[s], asObjectScreenScale[s],
                                  asObjectSpriteFlip[s], colour);
    }
}

// Every global of this module back to its start value, so that one test cannot leave state
// for the next.
void ResetProjectionState() {
    std::fill(std::begin(anDrawOrder), std::end(anDrawOrder), int32_t{});
    std::fill(std::begin(aViewDirRight), std::end(aViewDirRight), FixedVector{});
    std::fill(std::begin(aViewDirUp), std::end(aViewDirUp), FixedVector{});
    std::fill(std::begin(aViewDirForward), std::end(aViewDirForward), FixedVector{});
}
