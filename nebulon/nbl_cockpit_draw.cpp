// The demo cockpit's drawing over the space view: flash, target markers and lead pip, the
// instruments, radar and VDUs, the texts and the overlays; and the two per-step computations
// that need geometry, the radar and the lead pip.
#include "nebulon/nbl_cockpit.h"

#include "campaign/pilot_roster.h"
#include "engine/colors.h"
#include "engine/text.h"
#include "flight/cockpit.h"
#include "flight/comms.h"
#include "flight/collisions.h"
#include "flight/demo_flight.h"
#include "flight/fixed_math.h"
#include "flight/flight_pad.h"
#include "flight/mission.h"
#include "flight/nav_computer.h"
#include "flight/objects.h"
#include "flight/ship_class.h"
#include "flight/views.h"
#include "nebulon/nbl_demo.h"
#include "nebulon/nbl_renderer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

namespace {

// Palette indices, turned into colours by Bgr. kLabel and kWarning also select behaviour in
// Brackets, so changing either value alters more than a shade.
constexpr int kLabel = 129;
constexpr int kValue = 132;
constexpr int kWarning = 212;
constexpr int kFriendlyBracket = 239;
// One less than 30000 * 256. Distances here carry 8 fraction bits, so ships from 30000 whole units
// outwards get no radar mark.
constexpr int32_t kRadarRange = 7679999;
constexpr int kOutOfAction = 9;
constexpr int kCommVideo = VDU_MODE_COMM_VIDEO;

// Indexed by component number, in the same order as acPlayerComponentDamage; the report line pairs
// the two by index.
const char* const kComponentText[PLAYER_COMPONENTS] = {"Ion drv",  "Pwr plant", "Shld gen'r",
                                                       "Computer", "InterCom",  "Targetting",
                                                       "Accel",    "Ejector",   "Repair"};
// Indexed by damage level 0..4, as is kDamageColour below; callers clamp the level first.
const char* const kDamageWord[5] = {"Ok", "Light", "Moderate", "Heavy", "Destroyed"};
constexpr int kDamageColour[5] = {194, 132, 159, 212, 176};

// VDU picture corners (top-left, top-right, bottom-right, bottom-left).
constexpr int kLeftVdu[4][2] = {{33, 134}, {90, 132}, {90, 188}, {33, 189}};
constexpr int kRightVdu[4][2] = {{231, 132}, {288, 134}, {288, 189}, {231, 188}};
constexpr int kCommVdu[4][2] = {{231, 132}, {287, 135}, {287, 188}, {231, 189}};
// Same order as display_broken: radar, left VDU, right VDU. The last two are the top-left corners
// of kLeftVdu and kRightVdu.
constexpr int kGlass[3][2] = {{142, 153}, {33, 134}, {231, 132}};

NblCockpit& C() {
    return nbl_cockpit();
}

// The unsigned 16-bit value keeps every remainder taken from it non-negative. Blink rhythms jump
// once at the wrap: 65535 % 10 is 5, and the next step gives 0.
unsigned Step() {
    return uint16_t(nSpaceFrame);
}

// Packs a palette entry with its first byte lowest, so the bytes 255, 128, 0 become 0x0080FF. The
// mask keeps the index within 256 entries.
uint32_t Bgr(int index) {
    const uint8_t* e = &C().palette.rgba[4 * (index & 255)];
    return uint32_t(e[0]) | uint32_t(e[1]) << 8 | uint32_t(e[2]) << 16;
}

// Must hold before cCurrentNavPoint is used to name or mark a nav point.
bool ValidNav() {
    return cNavPointCount > 0 && cCurrentNavPoint >= 0 && cCurrentNavPoint < cNavPointCount;
}

bool PlayersSide(int slot) {
    return aeShipSide[slot] == aeShipSide[0];
}

// One line the first time a set is asked for and is not there; its draws are skipped.
void ReportMissingSet(int set) {
    // Lives as long as the program, so a set drawn on every frame is reported once and not once
    // per frame.
    static std::set<int> reported;
    if (reported.insert(set).second)
        std::fprintf(stderr, "NBL cockpit frame set %d is not loaded; it is not drawn\n", set);
}

// A frame's texture tinted (or not) at its rectangle moved by (x, y) and the draw offset.
int DrawFrame(int set, int frame, int x, int y, int tint) {
    // The error is sticky: after the first failure of a pass the later draws return at once. A
    // missing set is only reported and skipped, while a frame number outside a loaded set fails
    // the pass.
    NblCockpit& c = C();
    if (c.error) return c.error;
    if (set < 0 || set >= NBL_COCKPIT_SETS || !c.sets[set].frames) {
        ReportMissingSet(set);
        return 0;
    }
    const NblFrameSet& s = c.sets[set];
    if (frame < 0 || uint32_t(frame) >= s.count)
        return c.error = nbl_fail("Invalid NBL instrument frame %d", frame);
    const NblCockpitFrame& f = s.frames[frame];
    if (!f.texture) return 0;
    // A negative tint leaves the texture's colour alone; otherwise it is a palette index.
    if (tint >= 0 && nbl_texture_set_colour(f.texture, Bgr(tint)) != 0) return c.error = -1;
    const NblRect source{0, 0, f.rect.w, f.rect.h};
    // The frame's own position is added to the caller's: a frame placed at x 10, moved by 5 with a
    // draw offset of 2, lands at x 17.
    const NblRect dest{f.rect.x + x + c.draw_x, f.rect.y + y + c.draw_y, f.rect.w, f.rect.h};
    if (nbl_render_copy(c.renderer, f.texture, source, dest) != 0) c.error = -1;
    return c.error;
}

int Text(int x, int y, int colour, const char* text) {
    NblCockpit& c = C();
    if (c.error) return c.error;
    // A missing font is no error: the texts are left out and the rest of the pass goes on.
    if (!c.font.texture) {
        static bool reported = false;
        if (!reported)
            std::fprintf(stderr, "NBL cockpit font is not loaded; its texts are not drawn\n");
        reported = true;
        return 0;
    }
    if (nbl_draw_text(c.renderer, &c.font, x + c.draw_x, y + c.draw_y, Bgr(colour), text) != 0)
        c.error = -1;
    return c.error;
}

// A label in the label colour with its value after it.
int Labelled(int x, int y, const char* label, const char* value) {
    // The value starts where the label ends: a label at x 200 that measures 40 puts its value at
    // 240. Any gap must be part of one of the strings.
    if (Text(x, y, kLabel, label) != 0) return C().error;
    return Text(x + nbl_text_width(&C().font, label), y, kValue, value);
}

// A lazily loaded set: the load's error becomes the pass's.
bool Loaded(const CmfArchive* archive, const char* type, uint32_t id, uint32_t frames, int set) {
    NblCockpit& c = C();
    if (c.error) return false;
    // The frame count goes to the loader as the expected number. On false the caller must skip its
    // draw; c.error is then set, so the rest of the pass stops as well.
    if (nbl_load_frame_set(archive, type, id, frames, set, c.palette) != 0) {
        c.error = -1;
        return false;
    }
    return true;
}

// A frame's decoded image mapped onto a VDU's corners, moved by the sway.
int VduPicture(int set, int frame, const int corners[4][2]) {
    // Adds the sway itself and ignores draw_x and draw_y, unlike DrawFrame. It also needs the
    // decoded image and not the texture, because the picture is stretched to four free corners.
    NblCockpit& c = C();
    if (c.error) return c.error;
    if (!c.sets[set].frames) {
        ReportMissingSet(set);
        return 0;
    }
    if (frame < 0 || uint32_t(frame) >= c.sets[set].count)
        return c.error = nbl_fail("Invalid NBL instrument frame %d", frame);
    NblQuadVertex quad[4];
    for (int i = 0; i < 4; ++i) {
        // Quad corners carry 8 fraction bits: corner 33 with a sway of 2 becomes 35 * 256 = 8960.
        quad[i].x = (corners[i][0] + c.sway_x) * 256;
        quad[i].y = (corners[i][1] + c.sway_y) * 256;
    }
    if (nbl_draw_sprite_quad(c.renderer, c.sprite_layer, &c.sets[set].frames[frame].image,
                             c.palette, quad) != 0)
        c.error = -1;
    return c.error;
}

bool BelowHalf(int16_t value, int16_t maximum) {
    // Integer halving rounds down: with a maximum of 5 the half is 2, so a value of 2 does not
    // count as below. A maximum of 0 or 1 marks nothing unless the value is negative.
    return value < maximum / 2;
}

// The armour facings below half (frames in facing order 0, 3, 2, 1) on steps 0..4 of ten, and
// the two shields.
void HullMarks(int slot, int hull_set, const int facing_frames[4], int x, int y, int shield_set,
               int front_frame, int rear_frame) {
    // The type indexes aShipClass, so an object without a class row gets no marks at all.
    const int type = aeObjectType[slot];
    if (type < 0 || type >= SHIP_CLASS_ROWS) return;
    const ShipClass& row = aShipClass[type];
    if (Step() % 10 < 5) {
        static constexpr int kFacings[4] = {0, 3, 2, 1};
        for (int i = 0; i < 4; ++i) {
            const int f = kFacings[i];
            // facing_frames is indexed by position in kFacings and not by facing: in DamageVdu,
            // where the list is 3, 4, 5, 6, facing 3 draws frame 4 and facing 1 draws frame 6.
            if (BelowHalf(aasShipArmor[slot][f], row.armor[f]))
                DrawFrame(hull_set, facing_frames[i], x, y, -1);
        }
    }
    // The mark shows while the shield holds at least one eleventh of its maximum. With a maximum
    // of 100, a shield of 9 gives 99 / 100 = 0 and no mark, and 10 gives 1. Testing the maximum
    // first avoids a division by zero. Shield frames ignore x and y and stand where their own
    // rectangles put them.
    if (row.shield_front > 0 && aasShipShield[slot][0] * 11 / row.shield_front > 0)
        DrawFrame(shield_set, front_frame, 0, 0, -1);
    if (row.shield_rear > 0 && aasShipShield[slot][1] * 11 / row.shield_rear > 0)
        DrawFrame(shield_set, rear_frame, 0, 0, -1);
}

void DamageVdu() {
    // The ship picture goes down first so that the blinking armour marks and the shields land on
    // top of it.
    DrawFrame(NBL_SET_DAMAGE_VDU, 2, 0, 0, -1);
    static constexpr int kFrames[4] = {3, 4, 5, 6};
    HullMarks(0, NBL_SET_DAMAGE_VDU, kFrames, 0, 0, NBL_SET_DAMAGE_VDU, 0, 1);
}

void TargetVdu() {
    const int t = nbl_current_target();
    if (t < 0) return;
    const int type = aeObjectType[t];
    // Also keeps the set number inside the silhouette block: type 57 gives set 74, and the next
    // number already belongs to the left static.
    if (type < 0 || type >= NBL_SILHOUETTE_TYPES) {
        static std::set<int> reported;
        if (reported.insert(type).second)
            std::fprintf(stderr,
                         "NBL cockpit has no silhouette for object type %d; it is not drawn\n",
                         type);
        return;
    }
    const bool capital = aeObjectClass[t] == CLASS_CAPITAL;
    char chunk[8];
    // The chunk type is built from the object type: type 7 reads "ST07", or "SH07" for a capital
    // ship, whose chunk also has a different id.
    std::snprintf(chunk, sizeof chunk, "%s%02d", capital ? "SH" : "ST", type);
    const int set = NBL_SET_SILHOUETTES + type;
    // Loaded the first time a ship of this type is shown as the target. Frames 0..3 are the armour
    // marks and frame 4 is the whole ship.
    if (!Loaded(C().ship, chunk, capital ? 38 : 2, 5, set)) return;
    DrawFrame(set, 4, 230, 136, -1);
    static constexpr int kFrames[4] = {0, 1, 2, 3};
    HullMarks(t, set, kFrames, 230, 136, NBL_SET_TARGET_SHIELDS, 0, 1);
}

void CommFace() {
    const NblCockpit& c = C();
    const int row = c.reply_voice;
    if (row < 0 || row >= NBL_FACE_ROWS) return;
    const int set = NBL_SET_FACES + row;
    // Chunk ids start at 1 where voice rows start at 0, so row 0 loads id 1. Each face has two
    // frames.
    if (!Loaded(c.ship, "WGMN", uint32_t(row + 1), 2, set)) return;
    VduPicture(set, 0, kCommVdu);
    // The second frame goes over the first while mouth is set, so the order of the two draws
    // matters.
    if (c.mouth) VduPicture(set, 1, kCommVdu);
}

void Radar() {
    const NblCockpit& c = C();
    // blip_frame is filled by nbl_update_radar, and -1 means no blip this step. That is also how
    // the target's blip blinks.
    for (int slot = 1; slot < SHIP_SLOTS; ++slot)
        if (c.blip_frame[slot] >= 0)
            DrawFrame(NBL_SET_BLIPS, c.blip_frame[slot], asRadarMarkX[slot], asRadarMarkY[slot],
                      -1);
    // The nav mark has no blip_frame entry; its place comes from the mark slot after the ships',
    // shifted by 3 pixels up and left.
    if (nNavMarkerSlot >= 0 && ValidNav())
        DrawFrame(NBL_SET_BLIPS, 0, asRadarMarkX[RADAR_NAV_MARK] - 3,
                  asRadarMarkY[RADAR_NAV_MARK] - 3, -1);
    // Drawn last, so this frame lies over the blips.
    DrawFrame(NBL_SET_RADAR, 0, 139, 151, -1);
}

// Takes 64 bits so that the scaled gauge values are limited before they are narrowed to int.
int Clamp(int64_t v, int lo, int hi) {
    return int(std::clamp<int64_t>(v, lo, hi));
}

void Gauges() {
    // One frame per 10 units of energy: 57 selects frame 5, and 100 or more selects the last, 10.
    DrawFrame(NBL_SET_GUN_BAR, Clamp(asShipWeaponEnergy[0] / 10, 0, 10), 0, 0, -1);
    const int max_speed = asShipMaxSpeed[0];
    // Speed carries 8 fraction bits and the maximum does not: 200 whole units of a maximum of 400
    // give 200 * 13 / 400 = frame 6. A class without a maximum speed shows frame 0.
    const int speed =
        max_speed > 0 ? Clamp(int64_t(anShipSpeed[0] >> 8) * 13 / max_speed, 0, 13) : 0;
    DrawFrame(NBL_SET_SPEED_BAR, speed, 0, 0, -1);
    const int type = aeObjectType[0];
    const int64_t capacity = type >= 0 && type < SHIP_CLASS_ROWS ? aShipClass[type].fuel : 0;
    // The added 1 keeps the bar off frame 0 until the fuel goes negative: a tank at 0 still shows
    // frame 1. A full tank computes 14 and is clamped to 13. An unknown or zero capacity shows
    // frame 0.
    const int fuel = anShipFuel[0] < 0 || capacity < 1
                         ? 0
                         : Clamp(int64_t(anShipFuel[0]) * 13 / capacity + 1, 0, 13);
    DrawFrame(NBL_SET_FUEL_BAR, fuel, 0, 0, -1);
}

} // namespace

std::string nbl_target_name(int slot) {
    const int type = aeObjectType[slot];
    const char* name = type >= 0 && type < SHIP_CLASS_ROWS ? aShipClass[type].name : nullptr;
    const int pilot = acShipPilot[slot];
    // Only fighters can be named by pilot. The one-mission special case comes before the general
    // rule for pilot 0, which would otherwise answer first.
    if (aeObjectClass[slot] == CLASS_FIGHTER) {
        static const char* const kEnemyAces[4] = {"Zidodi", "Vuzaror", "Revoda", "Revivezo"};
        if (pilot == 0 && nCampaignModule == 0 && cSeriesNumber == 6 && cMissionNumber == 0)
            return "Valkyrie";
        if (pilot >= 0 && pilot <= 7) {
            // A pilot's current record is preferred, with the roster entry of the same number as
            // the fallback when the pointer is null.
            const PilotRecord* p =
                apPilotRecord[pilot] ? apPilotRecord[pilot] : &aPilotRoster[pilot];
            return p->szCallSign;
        }
        // Pilots 9..12 map to entries 0..3. Other numbers, 8 among them, fall through to the class
        // name.
        if (pilot >= 9 && pilot <= 12) return kEnemyAces[pilot - 9];
    }
    // A std::string must not be built from a null pointer, so an object without a class name gives
    // an empty string.
    return name ? name : "";
}

namespace {

const char* GunName() {
    const int g = nSelectedGunClass;
    // Tested before the 0x80 bit, because -1 has every bit set and would otherwise read as "FULL".
    if (g == -1) return "NONE";
    if (g & 0x80) return "FULL";
    static const char* const kGuns[3] = {"Lasers", "Neutron", "Mass Drv"};
    return g >= 24 && g <= 26 ? kGuns[g - 24] : "NONE";
}

const char* WeaponName() {
    static const char* const kWeapons[6] = {"DF Missile", "HS Missile", "FF Missile",
                                            "IR Missile", "Torpedo",    "Mine"};
    const WeaponLoadout& loadout = aShipWeapons[0];
    const int m = nSelectedMissile;
    // nSelectedMissile is a mount index and not a weapon type. It is checked against both the
    // loadout's count and the array's size before the mount is read.
    if (m < 0 || m >= loadout.count || m >= LOADOUT_MOUNTS) return "NONE";
    const int type = loadout.mounts[m].type;
    return type >= 28 && type <= 33 ? kWeapons[type - 28] : "NONE";
}

std::string RangeText(int64_t range) {
    // 31999 is the last range printed as a number. The leading space separates it from the
    // "Range:" label, which has none of its own.
    if (range > 31999) return " FAR";
    return " " + std::to_string(range);
}

void CommsMenu() {
    if (!IsCommsMenuOpen()) return;
    NblCockpit& c = C();
    // At most 7 items: the box is then 7 * 11 + 34 = 111 high and reaches from y 12 to 123.
    const int items = std::clamp<int>(nCommsMenuItems, 0, 7);
    if (!c.error &&
        nbl_render_fill(c.renderer, NblRect{10 + c.draw_x, 12 + c.draw_y, 300, items * 11 + 34},
                        0) != 0)
        c.error = -1;
    const char* title = pCommsMenuTitle ? pCommsMenuTitle : "";
    int y = 23;
    // Prints at most two title lines, at y 23 and 34, because the items begin at y 45. Longer
    // titles lose the rest.
    for (const char* p = title; *p && y < 45; y += 11) {
        const size_t n = std::strcspn(p, "\r\n");
        char line[64];
        std::snprintf(line, sizeof line, "%.*s", int(std::min<size_t>(n, 63)), p);
        Text(20, y, kValue, line);
        p += n;
        // Treats a CR LF pair as one line break; the check below keeps p from stepping past the
        // terminating zero.
        if (*p == '\r' && p[1] == '\n') ++p;
        if (*p) ++p;
    }
    const int selected = joy_comm_menu_selection();
    for (int i = 0; i < items; ++i) {
        char line[96];
        const char* text = aCommsMenuItem[i].text ? aCommsMenuItem[i].text : "";
        std::snprintf(line, sizeof line, "%d. %s", i + 1, text);
        Text(20, 45 + 11 * i, i == selected ? kLabel : kValue, line);
    }
    bCommsMenuDrawn = 1;
}

void Brackets(const NblRect* rects, int slot, int colour, int lock_box) {
    if (slot < 0 || slot >= NBL_HIT_RECTS || !rects) return;
    const NblRect& r = rects[slot];
    // A slot that was not drawn has width 0 and gets no brackets, and neither does one whose
    // screen position is off screen.
    if (r.w <= 0 || asObjectScreenX[slot] == OFF_SCREEN) return;
    // Only the target's colour is swapped for a friendly ship; the reply brackets keep kLabel.
    if (colour == kWarning && PlayersSide(slot)) colour = kFriendlyBracket;
    // Reply brackets sit 2 pixels further out than target brackets, so a ship can carry both. For
    // a rectangle at x 100 and 20 wide, the target pair goes to 97 and 117, the reply pair to 95
    // and 119.
    const int m = colour == kLabel ? 5 : 3, n = colour == kLabel ? 1 : 3;
    DrawFrame(NBL_SET_BRACKETS, 0, r.x - m, r.y - m, colour);
    DrawFrame(NBL_SET_BRACKETS, 1, r.x + r.w - n, r.y - m, colour);
    DrawFrame(NBL_SET_BRACKETS, 2, r.x + r.w - n, r.y + r.h - n, colour);
    DrawFrame(NBL_SET_BRACKETS, 3, r.x - m, r.y + r.h - n, colour);
    const int lock = nLockTimer;
    if (!lock_box || lock < 0) return;
    // Once the missile is locked, the box shows on odd steps only and so flickers.
    if (C().missile_locked && Step() % 2 == 0) return;
    const int sx = asObjectScreenX[slot], sy = asObjectScreenY[slot];
    // The lock timer is the distance of the four pieces from the target: at 30 each is 30 pixels
    // out along its axis, and they close in as the timer runs to 0. A negative timer draws none.
    DrawFrame(NBL_SET_LOCK_BOX, 0, sx + 146, sy - lock + 86, -1);
    DrawFrame(NBL_SET_LOCK_BOX, 1, sx + lock + 146, sy + 86, -1);
    DrawFrame(NBL_SET_LOCK_BOX, 2, sx + 146, sy + lock + 86, -1);
    DrawFrame(NBL_SET_LOCK_BOX, 3, sx - lock + 146, sy + 86, -1);
}

// Every drawing pass starts here: it clears the error left by the pass before and sets the offset
// that DrawFrame and Text add.
int Begin(int x, int y) {
    NblCockpit& c = C();
    c.error = 0;
    c.draw_x = x;
    c.draw_y = y;
    return 0;
}

} // namespace

// ---- Per step ----

int nbl_radar_arrow(int x, int y) {
    // The centre box spans x 157..163 and y 169..175. Arrows count clockwise from 0 at the top:
    // (170, 160) is right column, top row, and gives 1.
    const int column = x < 157 ? 0 : x >= 164 ? 2 : 1;
    const int row = y < 169 ? 0 : y >= 176 ? 2 : 1;
    static constexpr int kArrow[3][3] = {{7, 0, 1}, {6, -1, 2}, {5, 4, 3}};
    return kArrow[row][column];
}

void nbl_update_radar() {
    NblCockpit& c = C();
    // The blips and arrow of the last step stay in place while the radar is broken, so drawing
    // code has to test display_broken itself.
    if (c.display_broken[0]) return;
    std::fill(std::begin(c.blip_frame), std::end(c.blip_frame), -1);
    int h = c.radar_highlight;
    // The highlighted ship is kept from step to step while it is an active enemy. Once it is not,
    // -1 lets the loop below adopt the first enemy in slot order.
    if (h < 1 || h >= SHIP_SLOTS || aeObjectClass[h] < CLASS_FIGHTER ||
        aeSpecialManeuver[h] == kOutOfAction || PlayersSide(h))
        h = -1;
    bool placed[SHIP_SLOTS] = {};
    for (int slot = 1; slot < SHIP_SLOTS; ++slot) {
        const int cls = aeObjectClass[slot];
        if (h == -1 && (cls == CLASS_FIGHTER || cls == CLASS_CAPITAL) && !PlayersSide(slot) &&
            aeSpecialManeuver[slot] != kOutOfAction)
            h = slot;
        int colour = 0;
        if (!GetRadarBlipColour(slot, &colour)) continue;
        // Frames come in pairs: the odd number is the plain blip for a colour and the next one is
        // for the player's target. 3 is the pair for colours not matched below.
        int frame = 3;
        if (colour == acColorIndex[3])
            frame = 11;
        else if (colour == acColorIndex[1])
            frame = 9;
        else if (colour == acColorIndex[6])
            frame = 5;
        else if (colour == acColorIndex[8])
            frame = 1;
        else if (colour == acColorIndex[2])
            frame = 7;
        FixedVector d, v;
        VecDelta(aShipPosition[0], aShipPosition[slot], d);
        VecToShipFrame(d, v, CAMERA_SLOT);
        VectorAngles a{};
        VecToAngles(v, a);
        if (a.length > kRadarRange) continue;
        PlaceRadarMark(slot, a);
        placed[slot] = true;
        if (slot == acShipTarget[0]) {
            // On even steps the entry stays -1 from the fill above, which makes the target's blip
            // blink.
            if (Step() % 2 == 1) c.blip_frame[slot] = frame + 1;
        } else {
            c.blip_frame[slot] = frame;
        }
    }
    c.radar_highlight = h;
    // A highlighted ship not placed this step has a stale radar position, so it gets no arrow.
    c.arrow = h >= 1 && placed[h] ? nbl_radar_arrow(asRadarMarkX[h], asRadarMarkY[h]) : -1;
}

int nbl_in_gun_range(int32_t distance) {
    const WeaponLoadout& loadout = aShipWeapons[0];
    for (int i = 0; i < loadout.count && i < LOADOUT_MOUNTS; ++i) {
        const WeaponMount& m = loadout.mounts[i];
        // A mount counts only when its ready field is 0. The type check guards the class row read
        // next.
        if (m.ready != 0 || m.type < 0 || m.type >= SHIP_CLASS_ROWS) continue;
        const ShipClass& row = aShipClass[m.type];
        if (row.object_class != CLASS_GUN_SHOT) continue;
        // Reach is speed times fuel: 500 * 20 covers 9999 but not 10000. The product is taken in
        // 64 bits.
        if (int64_t(row.top_speed) * row.fuel > distance) return 1;
    }
    return 0;
}

void nbl_update_lead_pip() {
    NblCockpit& c = C();
    // Cleared before the checks, so each early return below leaves no pip on the screen.
    c.pip_active = 0;
    c.pip_x = NBL_NO_PIP;
    const int t = nbl_current_target();
    if (!bTargetLocked || t < 0 || PlayersSide(t) || aeObjectClass[t] > CLASS_FIGHTER ||
        acPlayerComponentDamage[COMPONENT_TARGET_TRACKING] >= 4)
        return;
    FixedVector to_target;
    VecDelta(aShipPosition[0], aShipPosition[t], to_target);
    const int32_t distance = VecLength(to_target) >> 8;
    if (!nbl_in_gun_range(distance)) return;
    // Starting at 100 gives a lower limit to the shot speed used for the lead, whatever the mounts
    // hold.
    int32_t fastest = 100;
    const WeaponLoadout& loadout = aShipWeapons[0];
    for (int i = 0; i < loadout.count && i < LOADOUT_MOUNTS; ++i) {
        const WeaponMount& m = loadout.mounts[i];
        if (m.ready != 0 || m.type < 0 || m.type >= SHIP_CLASS_ROWS) continue;
        if (aShipClass[m.type].object_class == CLASS_GUN_SHOT)
            fastest = std::max<int32_t>(fastest, aShipClass[m.type].top_speed);
    }
    FixedVector along, ahead, shot;
    // The shot is taken to fly with the player's speed along the nose plus its own speed; sideways
    // drift of the player is left out.
    VecProject(aShipVelocity[0], aShipForwardVector[0], along);
    VecScale(aShipForwardVector[0], 256 * fastest, ahead);
    VecAdd(along, ahead, shot);
    // The added 1 rules out a division by zero. A distance of 6000 and a shot speed of 599 give a
    // flight time of 10.
    const int64_t time = int64_t(distance) / ((VecLength(shot) >> 8) + 1);
    auto lead = [time](int32_t p, int32_t v) {
        // The product is made in 64 bits and clamped, because a fast target with a long flight
        // time can exceed the 32-bit position.
        return int32_t(std::clamp<int64_t>(p + int64_t(v) * time, INT32_MIN, INT32_MAX));
    };
    const FixedVector predicted{lead(aShipPosition[t].x, aShipVelocity[t].x),
                                lead(aShipPosition[t].y, aShipVelocity[t].y),
                                lead(aShipPosition[t].z, aShipVelocity[t].z)};
    FixedVector rel, view;
    VecDelta(aShipPosition[0], predicted, rel);
    const int32_t length = VecLength(rel);
    const int32_t whole = length >> 8;
    // Range is tested again for the predicted point, since a target flying away may be in reach
    // now and out of it when the shot arrives.
    if (!nbl_in_gun_range(whole) || whole <= asObjectRadius[CAMERA_SLOT]) return;
    VecToShipFrame(rel, view, CAMERA_SLOT);
    const int32_t depth = view.z;
    // Drops points behind or too close to the ship, and keeps the divisor of the projection below
    // positive.
    if (depth < int32_t(asObjectRadius[0]) * 256 || depth <= 0) return;
    if (FixedDiv(depth, length) < 148) return;
    // Perspective with a scale of 40960 / 256 = 160 pixels: a sideways offset of a quarter of the
    // depth gives 40, so x is 185. The bounds check that follows also makes the result fit
    // int16_t.
    const int64_t x = ((int64_t(view.x) * 40960 / depth) >> 8) + 145;
    const int64_t y = ((int64_t(view.y) * 40960 / depth) >> 8) + 85;
    if (x < 10 || x > 310 || y < 5 || y > 230) return;
    c.pip_x = int16_t(x);
    c.pip_y = int16_t(y);
    c.pip_active = 1;
}

// ---- Drawing ----

int nbl_draw_instrument(int set, int frame, int x, int y) {
    return DrawFrame(set, frame, x, y, -1);
}

int nbl_draw_flash() {
    NblCockpit& c = C();
    Begin(c.flash_sway_x, c.flash_sway_y);
    // Colour 0 means no flash; any other value is the palette index that tints the frame. The
    // flash appears in view modes 0..3 only.
    if (eViewMode < 0 || eViewMode > 3 || c.flash_colour == 0) return 0;
    return DrawFrame(NBL_SET_FLASH, 0, 0, 0, c.flash_colour);
}

int nbl_draw_target_markers(const NblRect slot_rects[NBL_HIT_RECTS]) {
    NblCockpit& c = C();
    Begin(0, 0);
    // True within 9 pixels of (144, 96), where the sight is drawn, and selects the sight's frame 4
    // in place of 0.
    const bool on_target =
        c.pip_active && c.pip_x >= 135 && c.pip_x <= 153 && c.pip_y >= 87 && c.pip_y <= 105;
    if (c.pip_active) DrawFrame(NBL_SET_MARKERS, 5, c.pip_x, c.pip_y, -1);
    const int t = nbl_current_target();
    if (t >= 0) Brackets(slot_rects, t, kWarning, 1);
    if (c.reply_slot >= 1 && c.reply_slot <= 9) Brackets(slot_rects, c.reply_slot, kLabel, 0);
    // The pip, the brackets and the nav marker follow objects in space and take no sway; the sight
    // and its arrow belong to the cockpit and do.
    c.draw_x = c.sway_x;
    c.draw_y = c.sway_y;
    DrawFrame(NBL_SET_MARKERS, on_target ? 4 : 0, 144, 96, -1);
    if (!c.display_broken[0] && c.arrow >= 0) DrawFrame(NBL_SET_MARKERS, c.arrow + 6, 144, 96, -1);
    c.draw_x = c.draw_y = 0;
    const int marker = nNavMarkerSlot;
    if (marker >= 0 && marker < OBJECT_SLOTS && asObjectScreenX[marker] != OFF_SCREEN &&
        c.sets[NBL_SET_MARKERS].frames && c.sets[NBL_SET_MARKERS].count > 3) {
        // DrawFrame adds the frame's own position, so it is subtracted here to centre the marker.
        // With screen x 20 and width 10 the left edge is 175 and the centre 180. The frame count
        // is checked above because the rectangle is read directly.
        const NblRect& r = c.sets[NBL_SET_MARKERS].frames[3].rect;
        DrawFrame(NBL_SET_MARKERS, 3, asObjectScreenX[marker] + 160 - r.x - r.w / 2,
                  asObjectScreenY[marker] + 100 - r.y - r.h / 2, -1);
    }
    return c.error;
}

int nbl_draw_instruments() {
    NblCockpit& c = C();
    Begin(c.sway_x, c.sway_y);
    if (c.autopilot_light) DrawFrame(NBL_SET_AUTOPILOT_LIGHT, 0, 0, 0, -1);
    if (c.missile_light) DrawFrame(NBL_SET_MISSILE_LIGHT, 0, 0, 0, -1);
    // The light goes dark for one step in every 30.
    if (c.damage_light && Step() % 30 != 0) DrawFrame(NBL_SET_DAMAGE_LIGHT, 0, 156, 45, -1);
    if (!c.display_broken[0]) Radar();
    // Static replaces whatever the VDU's mode would show, on either side.
    if (c.vdu_static[0])
        VduPicture(NBL_SET_LEFT_STATIC, c.static_frame[0], kLeftVdu);
    else if (GetVduMode(VDU_LEFT) == 1)
        DamageVdu();
    const int right = GetVduMode(VDU_RIGHT);
    if (c.vdu_static[1])
        VduPicture(NBL_SET_RIGHT_STATIC, c.static_frame[1], kRightVdu);
    else if (right == 3)
        TargetVdu();
    else if (right == kCommVideo)
        CommFace();
    Gauges();
    if (!c.error) {
        TextWindow* saved = pCurrentTextWindow;
        // nbl_demo_print_speed draws only while this flag is set, which is just around this call.
        // The text window is put back afterwards so the caller's choice survives.
        c.readout = 1;
        DrawSpeedReadouts();
        c.readout = 0;
        SetTextWindow(saved);
    }
    return c.error;
}

void nbl_demo_print_speed(int field, const char* text) {
    NblCockpit& c = C();
    if (!c.readout || (field != 2 && field != 3) || !text) return;
    char number[16];
    // Reformats the text to four digits: "87" becomes "0087", and text without a leading number
    // becomes "0000".
    std::snprintf(number, sizeof number, "%04d", std::atoi(text));
    Text(field == 2 ? 205 : 96, 32, kValue, number);
}

int nbl_draw_cockpit_texts() {
    NblCockpit& c = C();
    Begin(c.sway_x, c.sway_y);
    // The left-hand lines stack 11 pixels apart from here and close up when one is absent: with a
    // damage report and the gun line shown, the message lands at y 106.
    int y = 84;
    if (GetVduMode(VDU_LEFT) == 1 && !c.vdu_static[0] && !c.display_broken[1]) {
        const int component = std::clamp(c.report_component, 0, PLAYER_COMPONENTS - 1);
        const int level = std::clamp<int>(acPlayerComponentDamage[component], 0, 4);
        char line[48];
        std::snprintf(line, sizeof line, "%s %s", kComponentText[component], kDamageWord[level]);
        Text(51, y, kDamageColour[level], line);
        y = 95;
    }
    if (nNblGunPanelTimer > 0) {
        // The empty value leaves only the label; the name follows in its own colour, which
        // Labelled cannot give.
        Labelled(51, y, "GUNS: ", "");
        Text(51 + nbl_text_width(&c.font, "GUNS: "), y, 176, GunName());
        y += 11;
    }
    if (nNblMissilePanelTimer > 0) {
        Labelled(51, y, "WEAP: ", "");
        Text(51 + nbl_text_width(&c.font, "WEAP: "), y, 176, WeaponName());
        y += 11;
    }
    if (c.showing && c.visible && c.shown.colour != NBL_COLOUR_HIDDEN)
        Text(51, y, c.shown.colour, c.shown.text);
    const int t = nbl_current_target();
    // A target takes precedence: the destination is shown only without one, and nothing is shown
    // when there is no valid nav point either.
    if (t < 0 && ValidNav()) {
        UpdateNavBearing(0);
        Labelled(200, 94, "Dest: ", GetNavPointName(cCurrentNavPoint));
        Labelled(200, 105, "Range:", RangeText(nNavRange).c_str());
    } else if (t >= 0) {
        FixedVector d;
        VecDelta(aShipPosition[0], aShipPosition[t], d);
        Labelled(200, 110, "Target: ", nbl_target_name(t).c_str());
        Labelled(200, 121, "Range:", RangeText(VecLength(d) >> 8).c_str());
    }
    // The menu and the death text stay still while the cockpit sways.
    c.draw_x = c.draw_y = 0;
    CommsMenu();
    if (bPlayerDied || nArcadeState == 4) Text(125, 65, kWarning, "SHIP DESTROYED");
    return c.error;
}

int nbl_draw_cockpit_overlays() {
    NblCockpit& c = C();
    Begin(c.sway_x, c.sway_y);
    for (int d = 0; d < 3; ++d)
        if (c.display_broken[d]) DrawFrame(NBL_SET_BROKEN_GLASS, d, kGlass[d][0], kGlass[d][1], -1);
    if (c.hand_frame >= 0) DrawFrame(NBL_SET_HAND, c.hand_frame, 0, 0, -1);
    // The frame is shifted by 20 in both directions, so spark_x and spark_y name a point inside it
    // and not its corner.
    if (c.spark_frame >= 0)
        DrawFrame(NBL_SET_SPARKS, c.spark_frame, c.spark_x - 20, c.spark_y - 20, -1);
    return c.error;
}
