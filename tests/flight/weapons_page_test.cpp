#include "tests/flight/vdu_fixture.h"

#include "tools/writers/sample_flight_art.h"
#include "tools/writers/shape_writer.h"

#include <cstring>

namespace {

constexpr int ICON_HOT_X = 2, ICON_HOT_Y = 3; // the sample icons' hot spot
constexpr int ROW_LASER = 24, ROW_MISSILE = 29, ROW_MINE = 33;

std::string RemoveBlanks(const char* text) {
    std::string out;
    for (const char* p = text; *p; ++p)
        if (*p != ' ') out += *p;
    return out;
}

class WeaponsPage : public VduTest {
  protected:
    static void SetLoadout(const std::vector<WeaponMount>& mounts) {
        WeaponLoadout loadout = {};
        loadout.count = int8_t(mounts.size());
        for (size_t m = 0; m < mounts.size(); ++m)
            loadout.mounts[m] = mounts[m];
        aShipWeapons[0] = loadout;
    }
    static int AnchorX() { return leftVduViewport.left; }
    static int AnchorY() { return leftVduViewport.top + 16; }
    // The pixels of the left VDU that hold the marker of this frame.
    static int MarkerPixels(int frame) {
        const Viewport& v = leftVduViewport;
        int n = 0;
        for (int y = v.top; y <= v.bottom; ++y)
            for (int x = v.left; x <= v.right; ++x)
                n += Pixel(x, y) == sample_weapon_frame_marker(frame);
        return n;
    }
    static std::vector<uint8_t> LeftVduPixels() {
        const Viewport& v = leftVduViewport;
        std::vector<uint8_t> out;
        for (int y = v.top; y <= v.bottom; ++y)
            for (int x = v.left; x <= v.right; ++x)
                out.push_back(uint8_t(Pixel(x, y)));
        return out;
    }
};

// Each mount's icon, selected or not, sits at its mount point's place; a mount point the table
// lacks (ship row 9 has one) draws no icon.
TEST_F(WeaponsPage, EachMountsIconSitsAtItsMountPoint) {
    SetLoadout({{ROW_LASER, 0, 0},
                {ROW_LASER, 1, 1},
                {ROW_MISSILE, 16, 0},
                {ROW_MINE, 30, 1},
                {ROW_MISSILE, 31, 1}});
    nSelectedGunClass = GUN_CLASS_ALL;
    nSelectedMissile = 2;
    std::vector<std::string> lines;
    SetVduMode(1, VDU_MODE_STATIC); // the right VDU prints nothing
    {
        GlyphLines glyphs;
        UpdateVdus(); // the first update after the cockpit load paints the page
        lines = glyphs.Lines();
    }
    EXPECT_EQ(Pixel(AnchorX(), AnchorY()), sample_weapon_frame_marker(0)) << "the outline";
    for (int m = 0; m < 4; ++m) {
        const WeaponMount& mount = aShipWeapons[0].mounts[m];
        const int x = AnchorX() + kWeaponIconOffset[mount.mount_point][0] - ICON_HOT_X;
        const int y = AnchorY() + kWeaponIconOffset[mount.mount_point][1] - ICON_HOT_Y;
        EXPECT_EQ(Pixel(x, y), sample_weapon_frame_marker(IconFrame(mount.type, mount.ready)))
            << "mount " << m;
    }
    EXPECT_EQ(MarkerPixels(IconFrame(ROW_MISSILE, 1)), 0) << "mount point 31 has no place";
    // The heading fits the VDU on one line, above the weapon and the guns.
    ASSERT_EQ(lines.size(), 3u) << ::testing::PrintToString(lines);
    EXPECT_EQ(lines[0], "WEAPONDISPLAY");
    EXPECT_EQ(lines[1], "Weapon:" + RemoveBlanks(aShipClass[ROW_MISSILE].name));
    EXPECT_EQ(lines[2], "Gun:FullGuns");

    nSelectedGunClass = -1;
    nSelectedMissile = -1;
    InvalidateVdu(0);
    {
        GlyphLines glyphs;
        UpdateVdus();
        lines = glyphs.Lines();
    }
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], "Weapon:None");
    EXPECT_EQ(lines[2], "Gun:None");
}

// A mine falls and a missile rises, 3, 4, 5 ... pixels per update, until it leaves the VDU;
// the icon moves as far whether the page shows or not, and the page is left as it was.
TEST_F(WeaponsPage, TheLaunchedIconLeavesTheVduFasterAndFaster) {
    struct Case {
        const char* name;
        int row, mount_point;
        int direction; // +1 down
    };
    const Case cases[] = {
        {"a mine falls", ROW_MINE, 30, +1},
        {"a missile rises", ROW_MISSILE, 16, -1},
    };
    for (const Case& c : cases) {
        int updates[2] = {};
        for (int shown = 1; shown >= 0; --shown) {
            SetLoadout({{ROW_LASER, 0, 0}, {c.row, int16_t(c.mount_point), 0}, {c.row, 2, 1}});
            nSelectedMissile = 1;
            SetVduMode(0, shown ? VDU_MODE_WEAPONS : VDU_MODE_DAMAGE);
            InvalidateVdu(0);
            UpdateVdus();
            const std::vector<uint8_t> before = LeftVduPixels();

            StartMissileDrop(1);
            // The mount is gone and the other of its class is selected at once.
            ASSERT_EQ(aShipWeapons[0].count, 2) << c.name;
            EXPECT_EQ(nSelectedMissile, 1) << c.name;
            EXPECT_EQ(aShipWeapons[0].mounts[1].type, c.row) << c.name;
            ASSERT_EQ(missileDrop.frame, IconFrame(c.row, 0)) << c.name;
            const int x = AnchorX() + kWeaponIconOffset[c.mount_point][0];
            int y = AnchorY() + kWeaponIconOffset[c.mount_point][1];
            EXPECT_EQ(missileDrop.x, x);
            EXPECT_EQ(missileDrop.y, y);

            int step = 3;
            while (missileDrop.frame != MISSILE_DROP_IDLE && updates[shown] < 100) {
                const bool ends = y <= leftVduViewport.top - 10 || y >= leftVduViewport.bottom;
                AnimateMissileDrop();
                ++updates[shown];
                if (ends) break;
                y += c.direction * step++;
                EXPECT_EQ(missileDrop.y, y) << c.name << " update " << updates[shown];
                const int marker_x = x - ICON_HOT_X, marker_y = y - ICON_HOT_Y;
                const Viewport& v = leftVduViewport;
                if (shown && marker_y >= v.top && marker_y <= v.bottom) {
                    EXPECT_EQ(Pixel(marker_x, marker_y),
                              sample_weapon_frame_marker(IconFrame(c.row, 0)))
                        << c.name << " update " << updates[shown];
                }
            }
            EXPECT_EQ(missileDrop.frame, MISSILE_DROP_IDLE) << c.name;
            EXPECT_TRUE(LeftVduPixels() == before) << c.name << ": the pixels under the icon";
        }
        EXPECT_EQ(updates[0], updates[1]) << c.name;
        EXPECT_GE(updates[1], 4) << c.name;
    }
}

// Without its save-under buffer or a place for its mount there is no animation; the mount
// leaves the loadout all the same.
TEST_F(WeaponsPage, ALaunchWithoutBufferOrPlaceOnlyRemovesTheMount) {
    for (int variant = 0; variant < 2; ++variant) {
        SetLoadout({{ROW_MISSILE, int16_t(variant == 0 ? 16 : 31), 0}, {ROW_MISSILE, 2, 1}});
        nSelectedMissile = 0;
        uint8_t* buffer = pMissileDropSave;
        if (variant == 0) pMissileDropSave = nullptr;
        StartMissileDrop(0);
        pMissileDropSave = buffer;
        EXPECT_EQ(missileDrop.frame, MISSILE_DROP_IDLE) << variant;
        EXPECT_EQ(aShipWeapons[0].count, 1) << variant;
        EXPECT_EQ(nSelectedMissile, 0) << variant;
    }
}

// Weapons art with fewer frames than the page asks for draws the frames it has and reports the
// missing ones once; the launch animation runs its course without drawing.
TEST_F(WeaponsPage, ShortArtDrawsWhatItHasAndReportsOnce) {
    ShapePicture outline = MakeShapePicture(3, 3, 0, 0);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            outline.pixels[size_t(y * 3 + x)] = 200;
    const Bytes bytes = WriteShape({outline});
    uint8_t* short_art = static_cast<uint8_t*>(AllocMem(uint32_t(bytes.size()), MEM_TAGGED));
    ASSERT_NE(short_art, nullptr);
    std::memcpy(short_art, bytes.data(), bytes.size());
    uint8_t* const own_art = pWeaponArt;
    pWeaponArt = short_art;

    SetLoadout({{ROW_LASER, 0, 0}, {ROW_MISSILE, 16, 0}});
    testing::internal::CaptureStderr();
    for (int pass = 0; pass < 2; ++pass) {
        InvalidateVdu(0);
        UpdateVdus();
    }
    StartMissileDrop(1);
    for (int update = 0; update < 100 && missileDrop.frame != MISSILE_DROP_IDLE; ++update)
        AnimateMissileDrop();
    const std::string log = testing::internal::GetCapturedStderr();

    EXPECT_EQ(missileDrop.frame, MISSILE_DROP_IDLE);
    EXPECT_EQ(Pixel(AnchorX() + 1, AnchorY() + 1), 200) << "the outline it has";
    size_t reports = 0;
    for (size_t at = log.find("Cockpit art"); at != std::string::npos;
         at = log.find("Cockpit art", at + 1))
        ++reports;
    EXPECT_EQ(reports, 1u) << log;

    pWeaponArt = own_art;
    FreeMem(short_art);
}

} // namespace
