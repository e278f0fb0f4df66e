// The left VDU's weapons page: the ship's outline with an icon per mount, the selected missile
// and guns, and the launch animation of a missile or mine leaving its mount.
#include "flight/cockpit.h"

#include "engine/colors.h"
#include "engine/memory.h"
#include "engine/shape.h"
#include "engine/text.h"
#include "engine/viewport.h"
#include "flight/objects.h"
#include "flight/pilot_controls.h"
#include "flight/ship_class.h"
#include "flight/views.h"
#include "platform/events.h"

const int16_t kWeaponIconOffset[WEAPON_ICON_PLACES][2] = {
    {64, 28}, {8, 28},  {45, 25}, {27, 25}, {36, 23}, {20, 32}, {27, 24}, {31, 31},
    {36, 22}, {41, 31}, {51, 32}, {45, 24}, {8, 32},  {18, 32}, {25, 11}, {26, 32},
    {36, 28}, {46, 32}, {47, 11}, {54, 32}, {64, 32}, {12, 35}, {17, 37}, {26, 16},
    {28, 31}, {37, 41}, {37, 29}, {45, 31}, {47, 16}, {56, 37}, {61, 35},
};

namespace {

constexpr int ANCHOR_DY = 16; // the outline sits this far below the VDU's top-left corner
constexpr int TYPE_MINE_ROW = 33;
constexpr int FIRST_WEAPON_ROW = 24;
constexpr int LAST_WEAPON_ROW = 33;
constexpr int DROP_FIRST_STEP = 3;
constexpr int DROP_TOP_MARGIN = 10; // a rising icon ends this far above the VDU
constexpr const char* kWeaponArtName = "of the weapons page";

int AnchorX() {
    return leftVduViewport.left;
}
int AnchorY() {
    return leftVduViewport.top + ANCHOR_DY;
}

// The icon's place for a mount point: 0 when the table has no such place.
int IconPlace(int mount_point, int* x, int* y) {
    if (mount_point < 0 || mount_point >= WEAPON_ICON_PLACES) return 0;
    *x = AnchorX() + kWeaponIconOffset[mount_point][0];
    *y = AnchorY() + kWeaponIconOffset[mount_point][1];
    return 1;
}

// Frame 2 row - 47 of a weapon row; -1 for rows without an icon.
int IconFrame(int32_t row) {
    if (row < FIRST_WEAPON_ROW || row > LAST_WEAPON_ROW) return -1;
    return int(2 * row - 47);
}

const char* RowName(int32_t row) {
    if (row < 0 || row >= SHIP_CLASS_ROWS || !aShipClass[row].name) return "None";
    return aShipClass[row].name;
}

int WeaponMounts() {
    const int count = aShipWeapons[0].count;
    if (count < 0) return 0;
    return count > LOADOUT_MOUNTS ? LOADOUT_MOUNTS : count;
}

const Shape* WeaponShape() {
    return reinterpret_cast<const Shape*>(pWeaponArt);
}

size_t DropSaveBytes() {
    const int64_t bytes = MemBytesAvailable(pMissileDropSave);
    return bytes > 0 ? size_t(bytes) : 0;
}

} // namespace

void DrawWeaponsDisplay() {
    ClearVdu(VDU_LEFT);
    const Viewport& vdu = leftVduViewport;
    PrintWrappedAt(&leftVduWindow, vdu.left, vdu.top, "WEAPON DISPLAY", TEXT_CENTRED);
    DrawLine(&vdu, vdu.left + 2, vdu.top + 5, vdu.right - 2, vdu.top + 5, acColorIndex[5]);

    const char* weapon = "None";
    if (nSelectedMissile >= 0 && nSelectedMissile < WeaponMounts())
        weapon = RowName(aShipWeapons[0].mounts[nSelectedMissile].type);
    const char* gun = "None";
    if (nSelectedGunClass == GUN_CLASS_ALL)
        gun = "Full Guns";
    else if (nSelectedGunClass != -1)
        gun = RowName(nSelectedGunClass);
    PrintText("\nWeapon: %s", weapon);
    PrintText("\nGun: %s", gun);

    DrawCockpitArtFrame(&vdu, AnchorX(), AnchorY(), pWeaponArt, 0, kWeaponArtName);
    for (int m = 0; m < WeaponMounts(); ++m) {
        const WeaponMount& mount = aShipWeapons[0].mounts[m];
        int x = 0, y = 0;
        const int frame = IconFrame(mount.type);
        if (frame < 0 || !IconPlace(mount.mount_point, &x, &y)) continue;
        DrawCockpitArtFrame(&vdu, x, y, pWeaponArt, frame + (mount.ready ? 1 : 0), kWeaponArtName);
    }
}

void StartMissileDrop(int mount) {
    int32_t row = -1;
    if (mount >= 0 && mount < WeaponMounts()) row = aShipWeapons[0].mounts[mount].type;
    if (!nbl_demo_running()) {
        missileDrop.type = row;
        missileDrop.frame = MISSILE_DROP_IDLE;
        missileDrop.step = DROP_FIRST_STEP;
        missileDrop.drawn = 0;
        int x = 0, y = 0;
        const int frame = IconFrame(row);
        if (pMissileDropSave && frame >= 0 &&
            IconPlace(aShipWeapons[0].mounts[mount].mount_point, &x, &y)) {
            missileDrop.frame = uint8_t(frame);
            missileDrop.x = int16_t(x);
            missileDrop.y = int16_t(y);
        }
    }
    RemoveLoadoutMount(0, mount);
    nSelectedMissile = -1;
    SelectNextMissile(row);
}

// The icon moves whether or not the page shows, so the animation always takes as many updates.
void AnimateMissileDrop() {
    MissileDrop& drop = missileDrop;
    if (drop.frame == MISSILE_DROP_IDLE) return;
    const bool show = eViewMode == VIEW_FRONT && GetVduMode(VDU_LEFT) == VDU_MODE_WEAPONS;
    const Viewport& vdu = leftVduViewport;
    if (drop.drawn)
        RestoreUnderShape(&vdu, pMissileDropSave, DropSaveBytes(), drop.x, drop.y, WeaponShape(),
                          drop.frame);
    drop.drawn = 0;
    if (drop.y <= vdu.top - DROP_TOP_MARGIN || drop.y >= vdu.bottom) {
        drop.frame = MISSILE_DROP_IDLE;
        return;
    }
    // Mines fall away, missiles rise.
    drop.y = int16_t(drop.type == TYPE_MINE_ROW ? drop.y + drop.step : drop.y - drop.step);
    ++drop.step;
    if (!show || !CockpitArtHasFrame(pWeaponArt, drop.frame, kWeaponArtName)) return;
    if (SaveUnderShape(&vdu, pMissileDropSave, DropSaveBytes(), drop.x, drop.y, WeaponShape(),
                       drop.frame) < 0)
        return;
    DrawShape(&vdu, drop.x, drop.y, WeaponShape(), drop.frame);
    drop.drawn = 1;
}
