// The cockpit's instruments outside the VDU pages: the bar gauges, the lights, the speed and
// shield numbers, the radar, the pilot's hand, the canopy damage marks and the carrier check.
#include "flight/cockpit.h"

#include "audio/audio_services.h"
#include "engine/colors.h"
#include "engine/memory.h"
#include "engine/packet.h"
#include "engine/shape.h"
#include "engine/text.h"
#include "engine/viewport.h"
#include "flight/ai_ship_state.h"
#include "flight/autopilot.h"
#include "flight/demo_flight.h"
#include "flight/fixed_math.h"
#include "flight/flight_loop.h"
#include "flight/mission.h"
#include "flight/nav_computer.h"
#include "flight/objects.h"
#include "flight/pilot_controls.h"
#include "flight/ship_class.h"
#include "flight/simulator.h"
#include "flight/space_scene.h"
#include "flight/views.h"
#include "platform/console.h"
#include "platform/events.h"
#include "render/render_services.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

// In these rows the box reaches 14 pixels to either side of the centre and 13 above and below.
// PlaceRadarMark clamps to it, so far-off marks gather at its edge.
const int16_t kCockpitRadarBox[5][6] = {
    {159, 126, 145, 113, 173, 139}, {103, 132, 89, 119, 117, 145},  {160, 39, 146, 26, 174, 52},
    {159, 129, 145, 116, 173, 142}, {159, 130, 145, 117, 173, 143},
};

const int16_t kCockpitDamageSpot[5][4][2] = {
    {{224, 5}, {132, 96}, {233, 107}, {149, 161}},    {{177, 6}, {153, 142}, {103, 140}, {55, 183}},
    {{107, 25}, {211, 32}, {21, 178}, {300, 178}},    {{74, 10}, {294, 19}, {197, 105}, {105, 134}},
    {{-99, -99}, {-99, -99}, {-99, -99}, {-99, -99}},
};

int8_t acCockpitLight[COCKPIT_LIGHTS] = {};
int8_t acCockpitLightDrawn[COCKPIT_LIGHTS] = {};
int16_t asRadarMarkX[RADAR_MARKS] = {};
int16_t asRadarMarkY[RADAR_MARKS] = {};
int16_t asRadarMarkUnder[RADAR_MARKS] = {};
int16_t cRadarTarget = -1;
int8_t cStickFrame = 0;
int32_t anCockpitDamageMark[4] = {};
int32_t bCockpitAlarmOn = 0;

namespace {

constexpr int ABSENT = -99;
// A requested animation waits at this value until AnimateDamageMark takes it up. It lies above the
// idle value, so DamageAnimRunning is false meanwhile and nothing is saved, restored or redrawn
// for it.
constexpr int DAMAGE_ANIM_START = 0x7fff;
constexpr int DAMAGE_ANIM_IDLE = 8;
constexpr int HAND_X = 154, HAND_Y = 187;
constexpr int GLOVE_FRAME = 17;
// Stick frames run from 0 to 16, so this value differs from them and forces the next UpdateHand to
// draw.
constexpr uint8_t NO_FRAME = 255;
// 60000 x 256 - 1 in 8.8 fixed point; a ship exactly 60000 units away is already out of range.
constexpr int32_t RADAR_RANGE_8_8 = 15359999; // just under 60000 whole units
constexpr int RADAR_SCOPE_COLOUR = 170;

// One offset per stick frame, added to the hand's own position. For frame 0 the glove goes to 154
// + 6 = 160 across and 187 - 3 = 184 down.
const int8_t kGloveOffset[17][2] = {
    {6, -3}, {7, 2}, {7, 9},  {7, 12}, {8, 13}, {0, -1}, {-1, -1}, {-4, -1}, {-6, -1},
    {6, 0},  {8, 0}, {10, 0}, {13, 3}, {8, -7}, {6, -9}, {5, -11}, {5, -14},
};

// Plot offsets of the radar scope, read column by column: -1 next column, -2 the end.
const int8_t kRadarScope[] = {5,  13, 16, -1, 5,  13, 16, -1, 5,  13, 16, -1, 4, 13, 16, -1,
                              4,  12, 16, -1, 2,  3,  4,  12, 15, -1, 0,  1,  5, 12, 15, -1,
                              6,  11, 15, -1, 7,  11, 14, -1, 8,  10, 14, -1, 9, 13, -1, 8,
                              13, -1, 6,  7,  12, -1, 4,  5,  11, -1, 0,  1,  2, 3,  10, -1,
                              9,  -1, 7,  8,  -1, 4,  5,  6,  -1, 0,  1,  2,  3, -1, -2};

uint8_t s_drawn_stick_frame = NO_FRAME;
int16_t s_last_damage_mark = 0;
int16_t s_damage_anim_x = 0, s_damage_anim_y = 0;
int s_alarm_handle = 0;
// The slots that got a mark in the current DrawRadar call. The blinking target dot relies on it,
// as a target beyond radar range has no valid position.
bool s_radar_placed[SHIP_SLOTS] = {};
const uint8_t* s_short_art_logged = nullptr;

const Shape* AsShape(const uint8_t* art) {
    return reinterpret_cast<const Shape*>(art);
}

// An unknown type falls back to layout 0, which keeps the layout tables from being indexed out of
// range.
int CockpitType() {
    return cCockpitType >= 0 && cCockpitType < COCKPIT_TYPES ? cCockpitType : 0;
}

// A shape with fewer frames than a layout asks for draws nothing for the missing ones, and says
// so once per shape.
bool HasFrame(const uint8_t* art, int frame, const char* what) {
    if (!art) return false;
    if (frame >= 0 && frame < GetShapeFrameCount(AsShape(art))) return true;
    if (s_short_art_logged != art) {
        s_short_art_logged = art;
        LogPrintf("Cockpit art (%s) has no frame %d: %d frames\n", what, frame,
                  GetShapeFrameCount(AsShape(art)));
    }
    return false;
}

void DrawArtFrame(const Viewport* viewport, int x, int y, const uint8_t* art, int frame,
                  const char* what) {
    if (viewport->pixels && HasFrame(art, frame, what))
        DrawShape(viewport, x, y, AsShape(art), frame);
}

// Null when the type is not a valid class row. The gauges then take 0 as the maximum and read
// empty.
const ShipClass* PlayerClass() {
    const int32_t row = aeObjectType[0];
    return row >= 0 && row < SHIP_CLASS_ROWS ? &aShipClass[row] : nullptr;
}

// The size goes with a save-under buffer, so it follows the largest frame of the range. The same
// range must be used for saving and restoring.
size_t SaveSize(const uint8_t* art, int first, int last) {
    int32_t most = 1;
    for (int f = first; f <= last; ++f)
        most = MaxOf(most, CountShapeFramePixels(AsShape(art), f));
    return size_t(most);
}

void PrintNumberField(int field, int32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", int(value));
    PrintCockpitField(field, text);
}

// The edges are inclusive, which is why DrawGauge starts its second part at split + 1.
void SetClip(Viewport& vp, int left, int top, int right, int bottom) {
    vp.left = int16_t(left);
    vp.top = int16_t(top);
    vp.right = int16_t(right);
    vp.bottom = int16_t(bottom);
}

} // namespace

// ---- Gauges and lights ----

int GaugePercent(int32_t value, int32_t maximum) {
    // Some class rows (the fields' rows) carry no maxima at all.
    if (maximum == 0) return 0;
    // The product is taken in 64 bits, as value x 100 leaves 32 bits once value passes 21474836.
    // For example, 37 of 80 gives 46; values above the maximum give 100 and negative ones 0.
    return std::clamp<int32_t>(int32_t(int64_t(value) * 100 / maximum), 0, 100);
}

// Draws a bar as two clipped pieces of two full pictures, one at rest and one lit. Direction 0
// fills from the bottom up, 1 from the top down, 2 from right to left and any other from left to
// right. A layout row whose left edge is -99 has no such gauge.
void DrawGauge(int gauge, int percent) {
    if (gauge < 0 || gauge >= COCKPIT_GAUGES) return;
    const int16_t* g = kCockpitGauge[CockpitType()][gauge];
    if (g[1] == ABSENT || !gaugeViewport.pixels) return;
    const int dir = g[0], left = g[1], top = g[2], right = g[3], bottom = g[4];
    const int length = g[5], rest = g[6], value = g[7];
    const int r = length * std::clamp(percent, 0, 100) / 100;
    // The rest picture comes first for directions 0 and 2, whose lit part lies at the bottom or
    // right; for the others the lit picture comes first.
    const int first = dir == 0 || dir == 2 ? rest : value;
    const int second = first == rest ? value : rest;
    // The first frame shows up to the split, the second beyond it.
    Viewport vp = gaugeViewport;
    if (dir == 0 || dir == 1) {
        // With top 81, bottom 100, length 20 and 50 percent, r is 10. Direction 0 then splits at
        // 90: rows 81 to 90 show the rest picture and 91 to 100 the lit one.
        const int split = bottom - (dir == 0 ? r : length - r);
        SetClip(vp, left, top, right, split);
        // Both pieces are drawn from the same origin and differ only in the clip, so the pictures
        // stay aligned across the split. An empty piece is skipped, as it would have a reversed
        // clip.
        if (split >= top) DrawArtFrame(&vp, left, top, apCockpitArt, first, "gauge");
        SetClip(vp, left, split + 1, right, bottom);
        if (split + 1 <= bottom) DrawArtFrame(&vp, left, top, apCockpitArt, second, "gauge");
    } else {
        const int split = right - (dir == 2 ? r : length - r);
        SetClip(vp, left, top, split, bottom);
        if (split >= left) DrawArtFrame(&vp, left, top, apCockpitArt, first, "gauge");
        SetClip(vp, split + 1, top, right, bottom);
        if (split + 1 <= right) DrawArtFrame(&vp, left, top, apCockpitArt, second, "gauge");
    }
}

// Clears the wanted and the drawn states together, so the next DrawCockpitLights sees no change.
// This fits a panel whose lights have just been painted dark.
void ResetCockpitLights() {
    std::fill(std::begin(acCockpitLight), std::end(acCockpitLight), int8_t{0});
    std::fill(std::begin(acCockpitLightDrawn), std::end(acCockpitLightDrawn), int8_t{0});
}

// The light keeps its state between toggles, so level 10 switches it on every tenth space frame
// and off ten later. Level 0 is tested before the remainder, which would otherwise divide by zero.
void SetLightBlink(int light, int level) {
    if (light < 0 || light >= COCKPIT_LIGHTS) return;
    if (level >= 20)
        acCockpitLight[light] = 0;
    else if (level == 0 || nSpaceFrame % level == 0)
        acCockpitLight[light] = int8_t(!acCockpitLight[light]);
}

void DrawCockpitLights() {
    // Light 4 shows whether the autopilot could engage; it is worked out only on every fourth
    // drawn frame and holds its value between.
    if (nDrawnFrames % 4 == 0) acCockpitLight[4] = CanEngageAutopilot(0) ? 1 : 0;
    for (int light = 0; light < COCKPIT_LIGHTS; ++light) {
        // Unchanged lights are left alone while the cockpit art is on. With the art off they are
        // drawn on every call, changed or not.
        if (acCockpitLight[light] == acCockpitLightDrawn[light] && !nCockpitArtOff) continue;
        const int16_t* l = kCockpitLight[CockpitType()][light];
        DrawArtFrame(&dibViewport, l[0], l[1], apCockpitArt, acCockpitLight[light] ? l[3] : l[2],
                     "light");
        acCockpitLightDrawn[light] = acCockpitLight[light];
    }
}

void UpdateFuelAndEnergy() {
    const ShipClass* cls = PlayerClass();
    const int fuel = GaugePercent(anShipFuel[0], cls ? cls->fuel : 0);
    // The percentage itself is the blink level: at 20 or more the light is off, at 10 it toggles
    // every tenth frame, and with an empty tank on every call.
    SetLightBlink(6, fuel);
    DrawGauge(0, fuel);
    // Weapon energy goes in as a percentage without scaling, and DrawGauge limits it to 0 to 100.
    DrawGauge(1, asShipWeaponEnergy[0]);
    if (bSimulatorMode) return;
    // The alarm needs both a damage rating above 2 and front and rear shields that add up to 9 or
    // less.
    if (RatePlayerDamage() > 2 && aasShipShield[0][0] + aasShipShield[0][1] <= 9) {
        SetLightBlink(3, 2);
        // The sound starts on the first step of the emergency, then again whenever nSpaceFrame is
        // a multiple of 10. The handle of the latest start is kept for StopCockpitAlarm.
        if (!bCockpitAlarmOn || nSpaceFrame % 10 == 0) {
            s_alarm_handle = PlaySoundEffect(32, -1, 0);
            bCockpitAlarmOn = 1;
        }
    } else {
        StopCockpitAlarm();
    }
}

// Does nothing unless the alarm is on, so UpdateFuelAndEnergy can call it on every step without an
// emergency. Light 3 goes out here because its blinking stops in whatever state it had.
void StopCockpitAlarm() {
    if (!bCockpitAlarmOn) return;
    StopSoundEffect(s_alarm_handle, -1);
    bCockpitAlarmOn = 0;
    acCockpitLight[3] = 0;
}

void UpdateArmorAndShields() {
    const ShipClass* cls = PlayerClass();
    // The ship's armour and the class maxima order their last two facings differently: facing 2 is
    // measured against maximum 3, and facing 3 against maximum 2.
    static const int kFacingMaximum[4] = {0, 1, 3, 2};
    for (int facing = 0; facing < 4; ++facing)
        DrawGauge(2 + facing, GaugePercent(aasShipArmor[0][facing],
                                           cls ? cls->armor[kFacingMaximum[facing]] : 0));
    // The percentage drives the blinking and the bar, while the printed number is the raw shield
    // value.
    const int front = GaugePercent(aasShipShield[0][0], cls ? cls->shield_front : 0);
    SetLightBlink(0, front);
    DrawGauge(6, front);
    PrintNumberField(4, aasShipShield[0][0]);
    const int rear = GaugePercent(aasShipShield[0][1], cls ? cls->shield_rear : 0);
    SetLightBlink(1, rear);
    DrawGauge(7, rear);
    PrintNumberField(5, aasShipShield[0][1]);
}

void DrawSpeedReadouts() {
    SetTextWindow(&cockpitWindow);
    // The fraction is dropped before the multiplication, so the set speed moves in tens: 25.5 in
    // 8.8 shows as 250.
    PrintNumberField(2, ((anShipSpeed[0] >> 8) & 0x7fff) * 10);
    // Here the factor 10 is applied before the fraction goes, so a velocity of length 25.5 shows
    // as 255.
    PrintNumberField(3, FixedMul(VecLength(aShipVelocity[0]), 10 * 256) >> 8);
}

void UpdateMissileWarning() {
    if (IsTargetOfMissile(0)) {
        // Level 1 divides every frame number, so the light toggles on each call while a missile
        // follows the player.
        SetLightBlink(2, 1);
        if (!bSimulatorMode) RequestMusic(3, 1, -1);
    } else {
        acCockpitLight[2] = 0;
    }
}

// ---- Radar ----

int GetRadarBlipColour(int slot, int* colour) {
    // Gives fighters and capital ships a colour by side, with one capital type set apart. Anything
    // else from CLASS_MISSILE up shows only when its target is slot 0, the player; otherwise c
    // stays -1 and there is no blip.
    if (!IsShipSlot(slot)) return 0;
    const int32_t cls = aeObjectClass[slot];
    int c = -1;
    if (cls < CLASS_MISSILE) return 0;
    if (cls == CLASS_FIGHTER)
        c = aeShipSide[slot] == 0   ? acColorIndex[1]
            : aeShipSide[slot] == 1 ? acColorIndex[3]
                                    : acColorIndex[5];
    else if (cls == CLASS_CAPITAL)
        c = aeShipSide[slot] == 1     ? acColorIndex[6]
            : aeObjectType[slot] == 8 ? acColorIndex[0]
                                      : acColorIndex[8];
    else if (acShipTarget[slot] == 0)
        c = acColorIndex[2];
    if (c < 0) return 0;
    if (colour) *colour = c;
    return 1;
}

void PlaceRadarMark(int index, const VectorAngles& angles) {
    if (index < 0 || index >= RADAR_MARKS) return;
    // The Nebulon demo's scope sits low in the middle of its own cockpit.
    static constexpr int16_t kDemoRadarBox[6] = {159, 172, 145, 159, 173, 185};
    const int16_t* box = nbl_demo_running() ? kDemoRadarBox : kCockpitRadarBox[CockpitType()];
    const int heading = angles.heading;
    // Headings below 45 either way are spread wider than the rest. In layout 0, heading 40 and
    // elevation 30 give x = 159 + 10 = 169 and y = 126 - 10 = 116, since a positive elevation goes
    // up the screen.
    int x = box[0] + (std::abs(heading) < 45 ? heading / 4 : heading / 6);
    int y = box[1] - angles.elevation / 3;
    if (nbl_demo_running()) ++x;
    // Heading 180 would give 159 + 30 = 189 and is held at 173. The clamp also keeps x above 0,
    // the value that stands for no mark.
    asRadarMarkX[index] = int16_t(std::clamp(x, int(box[2]), int(box[4])));
    asRadarMarkY[index] = int16_t(std::clamp(y, int(box[3]), int(box[5])));
}

// Puts back the pixels saved under the marks. The target's dot was painted last, so it goes first,
// and the slots follow from high to low. If slots 2 and 5 share a pixel, 5 saved the colour of 2,
// so erasing 5 brings back that dot and erasing 2 then brings back the background.
void EraseRadarMarks() {
    auto erase = [](int i) {
        if (asRadarMarkX[i] == 0) return;
        PlotPixel(&dibViewport, asRadarMarkX[i], asRadarMarkY[i], asRadarMarkUnder[i]);
        // The zero marks the slot as erased, so the loop over the slots passes over the target
        // that was already handled.
        asRadarMarkX[i] = 0;
    };
    if (cRadarTarget >= 1 && cRadarTarget < SHIP_SLOTS) erase(cRadarTarget);
    for (int slot = SHIP_SLOTS - 1; slot >= 1; --slot)
        erase(slot);
    if (asRadarMarkX[RADAR_NAV_MARK] != 0) {
        if (pHudArt && pRadarNavSave)
            RestoreUnderShape(&dibViewport, pRadarNavSave, SaveSize(pHudArt, 2, 2),
                              asRadarMarkX[RADAR_NAV_MARK], asRadarMarkY[RADAR_NAV_MARK],
                              AsShape(pHudArt), 2);
        asRadarMarkX[RADAR_NAV_MARK] = 0;
    }
    cRadarTarget = -1;
}

// Forgets the marks without touching the screen. It suits a panel that was painted afresh, where
// the pixels saved before would be wrong.
void ClearRadarMarks() {
    for (int slot = 1; slot < SHIP_SLOTS; ++slot)
        asRadarMarkX[slot] = 0;
    asRadarMarkX[RADAR_NAV_MARK] = 0;
    cRadarTarget = -1;
}

// Takes last frame's marks off, then saves the pixel under each visible ship and plots its dot.
// The nav mark follows, and the blinking target dot comes last so that it lies on top.
void DrawRadar() {
    const int16_t* box = kCockpitRadarBox[CockpitType()];
    if (nCockpitArtOff) {
        // The scope's few hundred dots on the screen converted once, not once a dot.
        McgaBitmap bitmap;
        McgaView view;
        viewport_to_mcga(&dibViewport, &bitmap, &view);
        auto plot = [&](int x, int y) {
            mcga_plot(&view, x - dibViewport.left, y - dibViewport.top, RADAR_SCOPE_COLOUR);
        };
        // i counts columns out from the centre and b is the height above and below it, so one
        // entry serves four quadrants. Column 5 with b = 2 plots the points 5 to either side and 2
        // up and down. The tests on i and b avoid plotting points on an axis twice.
        int i = 0;
        for (const int8_t b : kRadarScope) {
            if (b == -2) break;
            if (b == -1) {
                ++i;
                continue;
            }
            plot(box[0] + i, box[1] + b);
            if (b) plot(box[0] + i, box[1] - b);
            if (i) plot(box[0] - i, box[1] + b);
            if (i && b) plot(box[0] - i, box[1] - b);
        }
    }
    EraseRadarMarks();
    const int target = acShipTarget[0];
    // Set only after EraseRadarMarks, which needs the previous target for its order and resets
    // this to -1. Missiles and lower classes are not highlighted.
    cRadarTarget =
        IsShipSlot(target) && aeObjectClass[target] > CLASS_MISSILE ? int16_t(target) : int16_t(-1);
    std::fill(std::begin(s_radar_placed), std::end(s_radar_placed), false);
    for (int slot = 1; slot < SHIP_SLOTS; ++slot) {
        int colour = 0;
        if (!GetRadarBlipColour(slot, &colour)) continue;
        VectorAngles a{};
        VecToAngles(aObjectViewPosition[slot], a);
        if (a.length > RADAR_RANGE_8_8) continue;
        PlaceRadarMark(slot, a);
        s_radar_placed[slot] = true;
        const int x = asRadarMarkX[slot], y = asRadarMarkY[slot];
        // The pixel is read before the dot is plotted. It is read for the target too, whose dot
        // comes at the end but is erased with this same saved value.
        asRadarMarkUnder[slot] = int16_t(ReadPixel(&dibViewport, x, y));
        if (slot == cRadarTarget) continue;
        PlotPixel(&dibViewport, x, y, colour);
        hdtext_capture_dot(x, y, colour, asRadarMarkUnder[slot]);
    }
    if (GetVduMode(VDU_RIGHT) == VDU_MODE_NAV_COMPUTER) {
        // EraseRadarMarks has set the nav mark's x to 0, so a nonzero x after this call means that
        // a mark was placed for this frame.
        UpdateNavBearing(1);
        const int x = asRadarMarkX[RADAR_NAV_MARK], y = asRadarMarkY[RADAR_NAV_MARK];
        if (x != 0 && pHudArt && pRadarNavSave && HasFrame(pHudArt, 2, "radar nav mark")) {
            SaveUnderShape(&dibViewport, pRadarNavSave, SaveSize(pHudArt, 2, 2), x, y,
                           AsShape(pHudArt), 2);
            DrawShape(&dibViewport, x, y, AsShape(pHudArt), 2);
            hdtext_capture_symbol(AsShape(pHudArt), 2, 3, x, y, 255, 0);
        }
    }
    int colour = 0;
    if (cRadarTarget != -1 && GetRadarBlipColour(cRadarTarget, &colour) &&
        s_radar_placed[cRadarTarget]) {
        const int x = asRadarMarkX[cRadarTarget], y = asRadarMarkY[cRadarTarget];
        // The target blinks: its own colour on odd space frames, colour 0 on even ones.
        if (nSpaceFrame & 1) {
            PlotPixel(&dibViewport, x, y, colour);
            hdtext_capture_dot(x, y, colour, asRadarMarkUnder[cRadarTarget]);
        } else {
            PlotPixel(&dibViewport, x, y, 0);
        }
    }
}

// ---- The hand ----

int UpdateStickFrame() {
    const int pitch = asPilotInput[0], yaw = asPilotInput[1];
    // Frame 0 is the centred stick. Frames 1 to 4 are negative pitch, 5 to 8 negative yaw, 9 to 12
    // positive yaw and 13 to 16 positive pitch, growing with the deflection. Yaw wins when both
    // are moved, and inputs from -1 to 1 count as centred. Yaw 2 gives 8 + 1 = 9, yaw -5 gives 4 +
    // 2 = 6, and yaw 8 or more stays at 12.
    int frame = 0;
    if (yaw >= 2)
        frame = std::min(8 + yaw / 2, 12);
    else if (yaw <= -2)
        frame = std::min(4 - yaw / 2, 8);
    else if (pitch >= 2)
        frame = std::min(12 + pitch / 2, 16);
    else if (pitch <= -2)
        frame = std::min(-(pitch / 2), 4);
    cStickFrame = int8_t(frame);
    return frame;
}

// Builds the picture off screen: the saved background, the hand, then the glove. It reaches the
// screen in one copy, which removes the previous frame without showing a bare background.
void DrawCockpitHand() {
    if (!pHandArt || !handWorkViewport.pixels || !handSaveViewport.pixels) return;
    const int frame = std::clamp<int>(cStickFrame, 0, 16);
    const int16_t* rect = kCockpitHandRect[CockpitType()];
    CopyViewport(&handSaveViewport, &handWorkViewport);
    // The work viewport begins at the hand rectangle's corner, so screen positions are shifted by
    // it: in layout 0, 154 - 120 = 34 and 187 - 152 = 35.
    const int x = HAND_X - rect[0], y = HAND_Y - rect[1];
    DrawArtFrame(&handWorkViewport, x, y, pHandArt, frame, "hand");
    DrawArtFrame(&handWorkViewport, x + kGloveOffset[frame][0], y + kGloveOffset[frame][1],
                 pHandArt, GLOVE_FRAME, "hand");
    CopyViewport(&handWorkViewport, &handViewport);
    s_drawn_stick_frame = uint8_t(frame);
}

void UpdateHand() {
    if (!pHandArt || nCockpitArtOff) return;
    // The stick frame is worked out on each call, but the hand is drawn only when it differs from
    // the one on the screen.
    if (UpdateStickFrame() != s_drawn_stick_frame) DrawCockpitHand();
}

// Takes the present screen as the new background before drawing. The panel must show no hand at
// this point, or the old hand would become part of the background.
void RedrawHand() {
    s_drawn_stick_frame = NO_FRAME;
    if (!pHandArt || !handSaveViewport.pixels) return;
    CopyViewport(&handViewport, &handSaveViewport);
    UpdateHand();
}

void RefreshHandBackground() {
    if (!pHandArt || !handSaveViewport.pixels) return;
    const int16_t* hand = kCockpitHandRect[CockpitType()];
    const int16_t* vdu = kCockpitVduRect[CockpitType()][1];
    // Finds where the right VDU covers the top right of the hand rectangle. Only the last layout
    // overlaps: the VDU starts at 198 and ends at row 191, so columns 198 to 203 and rows 152 to
    // 191 are copied. In the others the VDU starts to the right of the hand and the function
    // returns.
    const int left = std::max(hand[0], vdu[0]), bottom = std::min(hand[3], vdu[3]);
    if (left > hand[2] || bottom < hand[1]) return;
    Viewport from = handViewport;
    SetClip(from, left, hand[1], hand[2], bottom);
    Viewport to = handSaveViewport;
    SetClip(to, left - hand[0], 0, hand[2] - hand[0], bottom - hand[1]);
    CopyViewport(&from, &to);
}

// ---- Damage marks ----

namespace {

// The marks shape, loaded here when the cockpit did not keep it; *loaded says who frees it.
const uint8_t* DamageMarkArt(bool* loaded) {
    *loaded = false;
    if (!pCockpitDamageMarkArt) {
        // The entry may be absent. The pointer then stays null, *loaded stays false, and
        // DrawArtFrame draws nothing.
        pCockpitDamageMarkArt = static_cast<uint8_t*>(
            GetPacket(cCockpitFile, COCKPIT_ENTRY_DAMAGE_MARKS, PACKET_MAY_FAIL));
        *loaded = pCockpitDamageMarkArt != nullptr;
    }
    return pCockpitDamageMarkArt;
}

void DrawDamageMark(const uint8_t* art, int spot) {
    const int16_t* at = kCockpitDamageSpot[CockpitType()][spot];
    // The spot number picks both the place and the frame, as each spot has its own picture.
    DrawArtFrame(&dibViewport, at[0], at[1], art, spot, "damage marks");
}

size_t DamageAnimSaveSize() {
    return SaveSize(pDamageAnimArt, 0, 7);
}

// Saves the background under the current step's frame and draws it. The frame may cover the hand,
// so the drawn stick frame is forgotten and the next UpdateHand paints the hand again.
void SaveAndDrawDamageAnimFrame() {
    if (!pDamageAnimArt || !pCanopyHitSave) return;
    if (!HasFrame(pDamageAnimArt, nDamageAnimStep, "canopy hit")) return;
    SaveUnderShape(&dibViewport, pCanopyHitSave, DamageAnimSaveSize(), s_damage_anim_x,
                   s_damage_anim_y, AsShape(pDamageAnimArt), nDamageAnimStep);
    DrawShape(&dibViewport, s_damage_anim_x, s_damage_anim_y, AsShape(pDamageAnimArt),
              nDamageAnimStep);
    s_drawn_stick_frame = NO_FRAME;
}

bool DamageAnimRunning() {
    return nDamageAnimStep >= 0 && nDamageAnimStep < DAMAGE_ANIM_IDLE;
}

} // namespace

void MarkCockpitDamage(int spot) {
    if (nbl_demo_running()) {
        nbl_cockpit_damage_effect(spot);
        return;
    }
    if (spot < 0 || spot >= 4) return;
    if (bSimulatorMode || eViewMode != VIEW_FRONT || anCockpitDamageMark[spot]) return;
    // The flag is set before the animation is considered, so the mark is remembered even if no
    // animation can start. A spot that is already flagged is ignored.
    anCockpitDamageMark[spot] = 1;
    s_last_damage_mark = int16_t(spot);
    if (!pDamageAnimArt) {
        // With the animation art gone, the mark is painted at once.
        DrawCockpitDamageMarks();
        return;
    }
    if (DamageAnimRunning() || nDamageAnimStep == DAMAGE_ANIM_START) return;
    s_damage_anim_x = kCockpitDamageSpot[CockpitType()][spot][0];
    s_damage_anim_y = kCockpitDamageSpot[CockpitType()][spot][1];
    nDamageAnimStep = DAMAGE_ANIM_START;
}

void AnimateDamageMark() {
    if (nDamageAnimStep != DAMAGE_ANIM_START && !DamageAnimRunning()) {
        // Once idle the animation is done with for the flight; later marks show at once.
        FreeAndClear(&pDamageAnimArt);
        return;
    }
    // The step is raised before drawing, so a new animation goes from the waiting value through 0
    // to 1 within one call. Frames 1 to 7 are shown on successive calls; step 8 draws nothing, and
    // the call after it frees the art.
    if (nDamageAnimStep == DAMAGE_ANIM_START) nDamageAnimStep = 0;
    if (nDamageAnimStep == 0) PlaySoundEffect(27, -1, 0);
    ++nDamageAnimStep;
    // The lasting mark is painted before this step's frame saves its background. The saved pixels
    // then contain the mark, and restoring them does not wipe it off.
    if (nDamageAnimStep == 3) {
        bool loaded = false;
        const uint8_t* art = DamageMarkArt(&loaded);
        DrawDamageMark(art, s_last_damage_mark);
        // The mark also goes into the saved hand background, or the next hand drawing would cover
        // it. In layout 0, spot 3 at (149, 161) lands at (29, 9) there.
        if (pHandArt && handSaveViewport.pixels) {
            const int16_t* hand = kCockpitHandRect[CockpitType()];
            const int16_t* at = kCockpitDamageSpot[CockpitType()][s_last_damage_mark];
            DrawArtFrame(&handSaveViewport, at[0] - hand[0], at[1] - hand[1], art,
                         s_last_damage_mark, "damage marks");
        }
        if (loaded) FreeAndClear(&pCockpitDamageMarkArt);
    }
    if (nDamageAnimStep < DAMAGE_ANIM_IDLE) SaveAndDrawDamageAnimFrame();
}

// Uses nDamageAnimStep to tell which frame's background was saved, so it must run before
// AnimateDamageMark raises the step.
void RestoreDamageMarkBackground() {
    if (!DamageAnimRunning() || !pDamageAnimArt || !pCanopyHitSave) return;
    if (!HasFrame(pDamageAnimArt, nDamageAnimStep, "canopy hit")) return;
    RestoreUnderShape(&dibViewport, pCanopyHitSave, DamageAnimSaveSize(), s_damage_anim_x,
                      s_damage_anim_y, AsShape(pDamageAnimArt), nDamageAnimStep);
}

// The space view's wipe drew over the animation frame; it goes back on.
void RedrawDamageAnimFrame() {
    if (!DamageAnimRunning() || nCockpitArtOff) return;
    // The background is saved again as well, because the wipe changed the pixels beneath the
    // frame.
    SaveAndDrawDamageAnimFrame();
}

void DrawCockpitDamageMarks() {
    if (std::none_of(std::begin(anCockpitDamageMark), std::end(anCockpitDamageMark),
                     [](int32_t mark) { return mark != 0; }))
        return; // nothing to draw, so nothing to load
    bool loaded = false;
    const uint8_t* art = DamageMarkArt(&loaded);
    for (int spot = 0; spot < 4; ++spot)
        if (anCockpitDamageMark[spot]) DrawDamageMark(art, spot);
    // One owner: a shape the cockpit keeps stays for FreeCockpit.
    if (loaded) FreeAndClear(&pCockpitDamageMarkArt);
}

// Clears the flags alone; marks already painted stay on the screen until the panel is drawn again.
void ClearCockpitDamageMarks() {
    std::fill(std::begin(anCockpitDamageMark), std::end(anCockpitDamageMark), 0);
}

// ---- End of flight ----

void CheckCarrierLost() {
    if (bSimulatorMode) return;
    // An index outside the mission's ships means there is no home carrier to lose.
    if (nHomeBaseShip < 0 || nHomeBaseShip >= MISSION_SHIPS) return;
    if (aMissionShip[nHomeBaseShip].state != 3) return;
    // A hostile within 30000 of the player puts off the end of the flight; a later call tests
    // again.
    if (FindHostileWithin(0, 30000)) return;
    nArcadeState = 3;
}

// Resets variables only. A sounding alarm must be stopped through StopCockpitAlarm beforehand,
// because once the flag and the handle are cleared that function returns without stopping
// anything.
void ResetGaugesState() {
    ResetTargetingState();
    ResetMessageLineState();
    ResetCockpitLights();
    std::fill(std::begin(asRadarMarkX), std::end(asRadarMarkX), int16_t{0});
    std::fill(std::begin(asRadarMarkY), std::end(asRadarMarkY), int16_t{0});
    std::fill(std::begin(asRadarMarkUnder), std::end(asRadarMarkUnder), int16_t{0});
    cRadarTarget = -1;
    cStickFrame = 0;
    ClearCockpitDamageMarks();
    bCockpitAlarmOn = 0;
    s_drawn_stick_frame = NO_FRAME;
    s_last_damage_mark = 0;
    s_damage_anim_x = s_damage_anim_y = 0;
    s_alarm_handle = 0;
    std::fill(std::begin(s_radar_placed), std::end(s_radar_placed), false);
    s_short_art_logged = nullptr;
}
