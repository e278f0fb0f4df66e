/*
 * Checks where the camera ends up and how it moves and turns for the view types, and which window,
 * picture and space buffer the cockpit layouts set up. The code under test works on globals, so
 * the ViewsTest fixture writes small data files into a temporary directory, points the globals at
 * its own tables and resets them afterwards. ArrangeScene lays out a fixed scene with round
 * coordinates, so expected positions can be worked out by hand. A typical camera test calls
 * SetView, which in several views already takes the first step, then UpdateCamera, and reads the
 * camera's slot in the object arrays. Loops that call SetView put eViewMode back first, because a
 * repeated call can act differently.
 */
#include "flight/views.h"

#include "engine/colors.h"
#include "engine/file_table.h"
#include "engine/memory.h"
#include "engine/packet.h"
#include "engine/viewport.h"
#include "flight/flight_loop.h"
#include "flight/mission.h"
#include "flight/objects.h"
#include "flight/random.h"
#include "flight/space_scene.h"
#include "tests/engine/raster_fixture.h"
#include "tests/flight/ship_placement.h"
#include "tests/support/test_support.h"
#include "tools/writers/install_writer.h"
#include "tools/writers/packet_writer.h"
#include "tools/writers/shape_writer.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using Dir = std::array<double, 3>;

// A point or velocity in whole (or fractional) units.
FixedVector Units(double x, double y, double z) {
    // A unit is 256 in the stored integers, so 292.1875 becomes exactly 74800, while 309.701 is
    // rounded to 79283.
    return {int32_t(std::lround(x * 256)), int32_t(std::lround(y * 256)),
            int32_t(std::lround(z * 256))};
}

Dir Unit(Dir v) {
    // The length must not be zero, or the division gives NaN and the EXPECT_NEAR checks on the
    // result fail. The scale of the input drops out, so callers may pass units or stored integers.
    const double n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return {v[0] / n, v[1] / n, v[2] / n};
}

double Dot(const Dir& a, const Dir& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The same cross product the axes are built with: right = up x forward.
Dir Cross(const Dir& a, const Dir& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// `up` made square to `forward`, as orthonormalising the axes does.
Dir SquareTo(const Dir& up, const Dir& forward) {
    // Takes out of up the part that lies along forward, then scales the rest to length 1. For the
    // drop camera, forward (400, -100, 292.19) has length 505.3, so up (0, 1, 0) gives k = -0.198
    // and a remainder of (0.157, 0.961, 0.114). The two directions must not be parallel, as
    // nothing would remain to scale.
    const Dir f = Unit(forward);
    const double k = Dot(up, f);
    return Unit({up[0] - k * f[0], up[1] - k * f[1], up[2] - k * f[2]});
}

// An axis of length 256 pointing along `dir`, within `tolerance` per component.
void ExpectAxis(const FixedVector& axis, const Dir& dir, const char* what, double tolerance = 3) {
    // Only the direction of dir counts. The default tolerance of 3 in 256 leaves room for
    // fixed-point rounding and is about two thirds of a degree.
    const Dir u = Unit(dir);
    EXPECT_NEAR(axis.x, 256 * u[0], tolerance) << what;
    EXPECT_NEAR(axis.y, 256 * u[1], tolerance) << what;
    EXPECT_NEAR(axis.z, 256 * u[2], tolerance) << what;
}

// The tolerance counts stored steps of 1/256, not units: 0 demands an exact match, 8 is a 32nd of
// a unit and 12 * 256 is twelve units.
void ExpectVector(const FixedVector& v, const FixedVector& want, int32_t tolerance,
                  const char* what) {
    EXPECT_NEAR(v.x, want.x, tolerance) << what;
    EXPECT_NEAR(v.y, want.y, tolerance) << what;
    EXPECT_NEAR(v.z, want.z, tolerance) << what;
}

// The squares are taken as doubles; in 32-bit stored integers even 200 units, 51200 squared, would
// overflow.
double UnitsBetween(const FixedVector& a, const FixedVector& b) {
    const double x = (a.x - b.x) / 256.0, y = (a.y - b.y) / 256.0, z = (a.z - b.z) / 256.0;
    return std::sqrt(x * x + y * y + z * z);
}

// One picture in one colour, so reading a single pixel tells which picture was drawn. The default
// 4 by 4 size covers the screen's top left corner and leaves the opposite corner to show whether
// the screen was cleared.
Bytes SolidShape(uint8_t colour, int width = 4, int height = 4) {
    ShapePicture picture;
    picture.width = width;
    picture.height = height;
    picture.pixels.assign(size_t(width) * size_t(height), colour);
    return WriteShape({picture});
}

// Low byte first. Masking after the shift also handles negative values, so -1 is written as FF FF.
void PutLe16(Bytes& bytes, int value) {
    bytes.push_back(uint8_t(value & 0xFF));
    bytes.push_back(uint8_t((value >> 8) & 0xFF));
}

struct WindowSpec {
    int width, height, left, top;
};
// The cockpit's four windows; each copies one row of the space view.
constexpr WindowSpec kWindows[COCKPIT_WINDOW_COUNT] = {
    {320, 121, 0, 0}, {201, 100, 60, 20}, {160, 90, 10, 30}, {240, 151, 40, 10}};

// A window table as the cockpit file holds it: a word, four offsets, then the records.
Bytes WindowTable() {
    Bytes table;
    PutLe16(table, 0);
    // Eight bytes for width, height, left and top, then two runs of three words: the one real run
    // and the end marker. That makes 20 bytes. The leading word and the four offsets take 10, so
    // the records start at 10, 30, 50 and 70.
    const int record_bytes = 8 + 2 * 6;
    for (int i = 0; i < COCKPIT_WINDOW_COUNT; ++i)
        PutLe16(table, 10 + i * record_bytes);
    for (const WindowSpec& w : kWindows) {
        // The run repeats left and top as its start and takes the width as its length, which is
        // why it covers one row. The -1 in the place of the next run's x ends the list.
        for (int v : {w.width, w.height, w.left, w.top, w.left, w.top, w.width, -1, 0, 0})
            PutLe16(table, v);
    }
    return table;
}

// Colours of the pictures: cockpit file entries 0-3 and data file 8 entries 6 and 7.
constexpr uint8_t kCockpitPictureColour = 100; // + view
constexpr uint8_t kFramePictureColour = 150;   // data file 8, entry 6
constexpr uint8_t kRideAlongColour = 160;      // data file 8, entry 7

// Owns what the globals point to during a test: the data directory, the file table, the window
// table and its spans. TearDown has to clear those globals before the members are destroyed.
class ViewsTest : public ScreenTest {
  protected:
    void SetUp() override {
        ScreenTest::SetUp();
        // The containers are written into dir_ but recorded by bare name, so dir_ has to be the
        // working directory for them to be found.
        cd_ = std::make_unique<ScopedChdir>(dir_.path());
        bInstalledToDisk = 1;
        ASSERT_TRUE(WriteFile(dir_ / disk_marker_name(1), "DISK.001"));
        PacketWriter file8;
        // The other entries get colours 200 to 205, which no test expects, so drawing a wrong
        // entry shows up as a wrong colour.
        for (int entry = 0; entry < 8; ++entry)
            packet_add_stored(file8, SolidShape(entry == 6   ? kFramePictureColour
                                                : entry == 7 ? kRideAlongColour
                                                             : uint8_t(200 + entry)));
        PutContainer(8, "FLIGHT8.PAK", file8);
        PacketWriter cockpit;
        // Entries 0 to 5 get colours 100 to 105, and the window table follows them as entry 6.
        for (int entry = 0; entry < 6; ++entry)
            packet_add_stored(cockpit, SolidShape(uint8_t(kCockpitPictureColour + entry)));
        packet_add_stored(cockpit, WindowTable());
        PutContainer(COCKPIT_FILE_BASE, "COCKPIT0.PAK", cockpit);

        // Start the random numbers from the same point for each test, so that no result depends on
        // the tests run before it.
        ResetSimRandomForTest();
        StartSimRandom(1);
        ClearAllObjectSlots();
        LoadWindows();

        ResetViewsState();
        nCockpitArtOff = 0;
        // Marks no layout as shown, so the first SetCockpitView builds its layout in full instead
        // of taking it as already on the screen.
        cViewWindowIndex = VIEW_WINDOW_REBUILD;
        pViewWindow = nullptr;
        ArrangeScene();
    }
    void TearDown() override {
        FreeSpaceBuffer();
        SetViewportClip(&frameViewport, 0, 0, 319, 199);
        nCockpitArtOff = 0;
        nPlayerMissileSlot = -1;
        bCockpitLoaded = 0;
        // This pointer and the windows cleared below refer to windows_ and spans_, which are
        // destroyed with the fixture.
        pCockpitWindows = nullptr;
        for (ViewWindow& window : aCockpitViewWindow)
            window = ViewWindow{};
        for (uint8_t*& picture : apCockpitViewPicture)
            picture = nullptr;
        pViewWindow = nullptr;
        ClearAllObjectSlots();
        // The load values, for the tests that run after these.
        eViewMode = VIEW_NONE;
        cViewObject = 0;
        bChaseClose = 0;
        cViewWindowIndex = 0;
        nViewWidth = 320;
        nViewHeight = 200;
        sViewCentreX = sViewCentreY = 0;
        nSpaceBufferWanted = 0;
        bExternalFramePicture = 1;
        sCameraPitchToTurn = sCameraYawToTurn = sCameraRollToTurn = 0;
        sCameraMaxPitch = sCameraMaxYaw = sCameraMaxRoll = 1;
        nHomeBaseShip = NO_HOME_BASE;
        aeShipTactic[3] = 0;
        for (int8_t& target : acShipTarget)
            target = -1;
        ResetSimRandomForTest();
        // The table was built in this fixture's table_, so the pointer must not stay behind for
        // later tests.
        pFileTable = nullptr;
        // Leave the temporary directory while dir_ still exists.
        cd_.reset();
        ScreenTest::TearDown();
    }

    // Writes one packed file and builds the file table again from the records gathered so far.
    // After the second call the table therefore lists both containers.
    void PutContainer(int file, const std::string& name, const PacketWriter& packet) {
        Bytes bytes;
        ASSERT_TRUE(packet_build(packet, &bytes));
        ASSERT_TRUE(WriteFile(dir_ / name, std::string(bytes.begin(), bytes.end())));
        records_.push_back(install_record_for_file(file, name));
        Bytes install;
        ASSERT_TRUE(install_dat_bytes(records_, &install));
        pFileTable = BuildFileTable(install.data(), install.size(), table_);
        ASSERT_NE(pFileTable, nullptr);
    }

    // The cockpit of type 0 as loaded: its window table decoded, no pictures held.
    void LoadWindows() {
        // Kept in a member because pCockpitWindows goes on pointing at these bytes after the call.
        // The four windows need at most two spans apiece, 8 of the 16 in spans_.
        windows_ = WindowTable();
        char why[160] = "";
        ASSERT_EQ(ReadCockpitWindows(windows_.data(), windows_.size(), aCockpitViewWindow,
                                     spans_.data(), spans_.size(), why, sizeof why),
                  1)
            << why;
        pCockpitWindows = windows_.data();
        bCockpitLoaded = 1;
        cCockpitType = 0;
        cCockpitFile = COCKPIT_FILE_BASE;
    }

    static void Place(int slot, int32_t object_class, FixedVector position, FixedVector velocity,
                      int16_t radius) {
        PlaceObject(slot, {.setup = Placement::CLASS,
                           .object_class = object_class,
                           .radius = radius,
                           .position = position,
                           .velocity = velocity});
    }

    // The player, a fighter ahead, a carrier to the side, the player's missile, the camera.
    static void ArrangeScene() {
        // Test loops call this repeatedly, so it sets the ship arrays itself and does not rely on
        // the values an earlier case left.
        for (int slot = 0; slot < SHIP_SLOTS; ++slot) {
            asShipMissionShip[slot] = -1;
            aeSpecialManeuver[slot] = 0;
        }
        for (int8_t& target : acShipTarget)
            target = -1;
        // The player's x of -200 differs from the 100 shared by the fighter, the missile and the
        // camera, so a view built around the wrong slot lands 300 units off.
        Place(0, CLASS_FIGHTER, Units(-200, 0, 0), Units(0, 0, 10), 30);
        Place(1, CLASS_FIGHTER, Units(100, 0, 1000), Units(0, 0, 5), 5);
        Place(2, CLASS_CAPITAL, Units(-2000, 0, 0), Units(0, 0, 0), 400);
        // The home base is matched by mission ship number, not by slot: nHomeBaseShip 1 leads to
        // the carrier in slot 2 through this entry.
        asShipMissionShip[2] = 1;
        nHomeBaseShip = 1;
        Place(3, CLASS_MISSILE, Units(100, 0, 500), Units(0, 0, 0), 2);
        // With tactic 4 the missile camera closes in on the missile; with 0 it stays put and only
        // turns.
        aeShipTactic[3] = 4;
        nPlayerMissileSlot = 3;
        acShipTarget[0] = 1;
        nWingmanSlot = -1;
        // The slot has a velocity of 1 unit a step, so views that leave the camera to itself can
        // be recognised: one step takes it from z 0 to z 1.
        Place(CAMERA_SLOT, CLASS_FREE, Units(100, 0, 0), Units(0, 0, 1), 10);
    }

    TempDir dir_;
    std::unique_ptr<ScopedChdir> cd_;
    std::vector<InstallRecord> records_;
    FileTableEntry table_[FILE_TABLE_RECORDS];
    Bytes windows_;
    std::array<ViewSpan, 16> spans_{};
};

// The camera is an entry in the ordinary object arrays. These helpers return references, so a test
// that compares before and after has to copy the value first.
const FixedVector& CameraPosition() {
    return aShipPosition[CAMERA_SLOT];
}
const FixedVector& CameraVelocity() {
    return aShipVelocity[CAMERA_SLOT];
}
const FixedVector& CameraForward() {
    return aShipForwardVector[CAMERA_SLOT];
}
const FixedVector& CameraUp() {
    return aShipUpVector[CAMERA_SLOT];
}

// ---- Placement of every view type ----

void CameraNearTheFighter() {
    // 200 units short of the fighter at z 1000, inside the 600 that the fixed camera keeps. It is
    // put back to z 400 and then drifts to 401.
    aShipPosition[CAMERA_SLOT] = Units(100, 0, 800);
}
// Only the player flies, turned to look along +x.
void OnlyThePlayerTurned() {
    aeObjectClass[1] = aeObjectClass[2] = CLASS_FREE;
    // Right has to turn together with forward to keep right = up x forward: (0, 1, 0) x (1, 0, 0)
    // is (0, 0, -1). Up stays along +y.
    aShipRightVector[0] = {0, 0, -256};
    aShipForwardVector[0] = {256, 0, 0};
}

// One row of the placement test: the scene change, the call and the camera expected afterwards.
// The mode can differ from the type, as chasing a capital ship with type 4 ends in mode 8.
struct PlacementCase {
    const char* name;
    int32_t type;
    int8_t object;
    // Zero does not mean an unmoved camera: in the chase, missile and fixed views SetView has
    // already taken one step itself.
    int steps; // UpdateCamera calls after SetView
    void (*arrange)();
    int32_t mode;
    FixedVector position;
    FixedVector velocity;
    // In stored steps of 1/256. The velocity has no tolerance and must match exactly.
    int32_t position_tolerance;
    Dir forward;
    Dir up; // before it is made square to forward
    // Read back from the camera's radius. It follows the viewed object's radius but does not go
    // below 10: the player's 30 and the carrier's 400 pass through, while the fighter's 5 and the
    // missile's 2 become 10.
    int16_t near_plane;
};

// Worked from ArrangeScene. Chase: the fighter is at z 1000, so the camera starts at -200, aims
// for 300 and covers 500 / 25 = 20 to reach -180; the next step covers 480 * 256 / 25 = 4915
// stored steps. Fly-by, in x and z: the direction from (300, 2000) to the player is (-0.2425,
// -0.9701), so 10 units to the left adds (9.701, -2.425).
const PlacementCase kPlacements[] = {
    {"front", 0, 0, 1, nullptr, 0, Units(-200, 0, 0), Units(0, 0, 10), 0, {0, 0, 1}, {0, 1, 0}, 30},
    {"right", 1, 0, 1, nullptr, 1, Units(-200, 0, 0), Units(0, 0, 10), 0, {1, 0, 0}, {0, 1, 0}, 30},
    {"left", 2, 0, 1, nullptr, 2, Units(-200, 0, 0), Units(0, 0, 10), 0, {-1, 0, 0}, {0, 1, 0}, 30},
    {"rear", 3, 0, 1, nullptr, 3, Units(-200, 0, 0), Units(0, 0, 10), 0, {0, 0, -1}, {0, 1, 0}, 30},
    // Set up 1200 units behind the fighter, then a 25th of the way to 700 behind it.
    {"chase",
     4,
     1,
     0,
     nullptr,
     4,
     Units(100, 0, -180),
     Units(0, 0, 20),
     0,
     {0, 0, 1},
     {0, 1, 0},
     10},
    {"chase, a step later",
     4,
     1,
     1,
     nullptr,
     4,
     {25600, 0, -46080 + 4915},
     {0, 0, 4915},
     0,
     {0, 0, 1},
     {0, 1, 0},
     10},
    // 292.1875 units back along its velocity, 400 to the side and 100 up, looking at it.
    {"drop camera",
     5,
     1,
     0,
     nullptr,
     5,
     Units(-300, 100, 1000 - 292.1875),
     Units(0, 0, 0),
     0,
     {400, -100, 292.1875},
     {0, 1, 0},
     10},
    // 600 units to the missile's right, then a 16th of the gap closed.
    {"missile camera",
     6,
     3,
     0,
     nullptr,
     6,
     Units(700 - 37.5, 0, 500),
     Units(-37.5, 0, 0),
     0,
     {-1, 0, 0},
     {0, 1, 0},
     10},
    // 300 units to the player's right, then 600 back from there along the line to the target.
    {"target view",
     7,
     0,
     0,
     nullptr,
     7,
     Units(100, 0, -600),
     Units(0, 0, 0),
     0,
     {0, 0, 1},
     {0, 1, 0},
     30},
    // Looking along the ship's up axis from 2000 units below it.
    {"capital-ship view",
     4,
     2,
     0,
     nullptr,
     8,
     Units(-2000, -2000, 0),
     Units(0, 0, 0),
     0,
     {0, 1, 0},
     {0, 0, -1},
     400},
    {"rear, full screen",
     9,
     0,
     1,
     nullptr,
     9,
     Units(-200, 0, 0),
     Units(0, 0, 10),
     0,
     {0, 0, -1},
     {0, 1, 0},
     30},
    {"ride-along",
     10,
     1,
     1,
     nullptr,
     10,
     Units(100, 0, 1000),
     Units(0, 0, 5),
     0,
     {0, 0, 1},
     {0, 1, 0},
     10},
    {"fixed camera, far",
     11,
     1,
     0,
     nullptr,
     11,
     Units(100, 0, 1),
     Units(0, 0, 1),
     0,
     {0, 0, 1},
     {0, 1, 0},
     10},
    // 200 units away: put back to 600 on the same line, then its own drift.
    {"fixed camera, near",
     11,
     1,
     0,
     CameraNearTheFighter,
     11,
     Units(100, 0, 401),
     Units(0, 0, 1),
     0,
     {0, 0, 1},
     {0, 1, 0},
     10},
    // 500 right and 2000 ahead of the player, then 10 units to its left, looking at the player.
    {"fly-by",
     12,
     0,
     0,
     nullptr,
     12,
     Units(309.701, 0, 1997.575),
     Units(0, 0, 0),
     8,
     {-509.701, 0, -1997.575},
     {0, 1, 0},
     30},
    // Turned to the carrier, 400 back and 10 down, drifting 35 a step away, looking at the player.
    {"home-base approach",
     13,
     0,
     0,
     nullptr,
     13,
     Units(535, -10, 0),
     Units(35, 0, 0),
     0,
     {-735, 10, 0},
     {0, 1, 0},
     30},
    // 2050 units beyond the point 400 right, up and ahead of the player, 512.5 to the side and
    // 150 up, looking at that point.
    {"overview",
     14,
     0,
     0,
     OnlyThePlayerTurned,
     14,
     Units(-559.94, -1084.72, 906.04),
     Units(0, 0, 0),
     12 * 256,
     {759.94, 1484.72, -1306.04},
     {1, 1, 1},
     30},
    {"free camera",
     15,
     0,
     0,
     nullptr,
     15,
     Units(100, 0, 1),
     Units(0, 0, 1),
     0,
     {0, 0, 1},
     {0, 1, 0},
     30},
};

TEST_F(ViewsTest, EveryViewTypePlacesTheCamera) {
    for (const PlacementCase& c : kPlacements) {
        SCOPED_TRACE(c.name);
        ClearAllObjectSlots();
        ArrangeScene();
        // Two neighbouring rows chase slot 1. Without this reset the second SetView would find its
        // view already set and only toggle the close chase.
        eViewMode = VIEW_NONE;
        // Has to run after ArrangeScene, which would overwrite its changes, and before SetView,
        // which reads them.
        if (c.arrange) c.arrange();
        SetView(c.type, c.object);
        for (int i = 0; i < c.steps; ++i)
            UpdateCamera();
        EXPECT_EQ(eViewMode, c.mode);
        EXPECT_EQ(cViewObject, c.object);
        EXPECT_EQ(asObjectRadius[CAMERA_SLOT], c.near_plane);
        ExpectVector(CameraPosition(), c.position, c.position_tolerance, "position");
        ExpectVector(CameraVelocity(), c.velocity, 0, "velocity");
        // The table gives only a rough up direction. Squared to forward it is the axis the camera
        // should have, and right then follows as up x forward.
        const Dir up = SquareTo(c.up, c.forward);
        ExpectAxis(CameraForward(), c.forward, "forward");
        ExpectAxis(CameraUp(), up, "up");
        ExpectAxis(aShipRightVector[CAMERA_SLOT], Cross(up, Unit(c.forward)), "right");
    }
}

// ---- Chase view ----

TEST_F(ViewsTest, ChaseTwiceOnlyTogglesCloseChase) {
    // The first call places the camera, a repeat for the same object flips bChaseClose without
    // taking a step, and a third call flips it back.
    SetView(VIEW_CHASE, 0);
    const FixedVector placed = CameraPosition();
    EXPECT_EQ(placed.z, Units(0, 0, -1180).z); // 1200 behind, then 500 / 25 closer
    SetView(VIEW_CHASE, 0);
    EXPECT_EQ(bChaseClose, 1);
    ExpectVector(CameraPosition(), placed, 0, "the second call leaves the camera");
    UpdateCamera();
    // Now 500 behind the player and a 7th of the gap of 680 units.
    EXPECT_EQ(CameraVelocity().z, 680 * 256 / 7);
    SetView(VIEW_CHASE, 0);
    EXPECT_EQ(bChaseClose, 0);
}

TEST_F(ViewsTest, ChaseOfACapitalShipIsSetUpAfreshEachTime) {
    SetView(VIEW_CHASE, 2);
    EXPECT_EQ(eViewMode, VIEW_CAPITAL);
    // Spoils the axis that the setup wrote, so finding it along +y again proves that the second
    // call placed the camera anew and did not just toggle something.
    aShipForwardVector[CAMERA_SLOT] = {256, 0, 0};
    SetView(VIEW_CHASE, 2);
    EXPECT_EQ(eViewMode, VIEW_CAPITAL);
    EXPECT_EQ(bChaseClose, 0);
    ExpectAxis(CameraForward(), {0, 1, 0}, "set up again");
}

TEST_F(ViewsTest, ChaseOfAFreedSlotDriftsOn) {
    SetView(VIEW_CHASE, 1);
    const FixedVector before = CameraPosition();
    aeObjectClass[1] = CLASS_FREE;
    // Moving the freed slot far away shows that its position is no longer read; the camera keeps
    // the 20 units a step it got from its first ease.
    aShipPosition[1] = Units(5000, 0, 0);
    UpdateCamera();
    ExpectVector(CameraPosition(), {before.x, before.y, before.z + Units(0, 0, 20).z}, 0,
                 "one more step of its last velocity");
}

TEST_F(ViewsTest, ChaseSetUpLeavesAScriptedCameraWhereItIs) {
    // The goal is still 700 behind the fighter, at z 300. From the camera's own z 0 that makes 300
    // / 25 = 12, where the usual setup would have ended at -180.
    bCameraScriptRunning = 1;
    SetView(VIEW_CHASE, 1);
    EXPECT_EQ(bCameraScriptRunning, 1);
    // No placement behind the fighter: the one step eases from where the camera stood.
    ExpectVector(CameraVelocity(), Units(0, 0, 12), 0, "a 25th of 300 units");
    ExpectVector(CameraPosition(), Units(100, 0, 12), 0, "position");
}

// ---- Drop camera ----

TEST_F(ViewsTest, DropCameraIsPlacedAgainWhenTheObjectIsFarAway) {
    SetView(VIEW_DROP, 1);
    aShipVelocity[1] = Units(0, 0, 0); // standing still: its forward axis stands in
    // Seen from the camera at (-300, 100, 707.8) the fighter is 400, 100 and 1792.2 units off,
    // about 1839 in all, so the camera holds its place. At z 4000 the distance is about 3318 and
    // the camera is set up again.
    aShipPosition[1] = Units(100, 0, 2500);
    UpdateCamera();
    ExpectVector(CameraPosition(), Units(-300, 100, 1000 - 292.1875), 0, "within 2000 units");
    aShipPosition[1] = Units(100, 0, 4000);
    UpdateCamera();
    ExpectVector(CameraPosition(), Units(-300, 100, 4000 - 292.1875), 0, "placed again");
    ExpectVector(CameraVelocity(), Units(0, 0, 0), 0, "velocity");
}

TEST_F(ViewsTest, DropCameraAlongTheObjectsUpAxisTakesItsRightAsUp) {
    // Forward and the usual up axis are now parallel. Their cross product is zero and cannot give
    // a right axis, so another axis has to serve as up.
    aShipVelocity[1] = Units(0, 5, 0);
    SetView(VIEW_DROP, 1);
    // Below it, 400 units along the camera's right (now -z) and 100 along its up (+x).
    ExpectVector(CameraPosition(), Units(200, -292.1875, 600), 0, "position");
}

// ---- Missile camera ----

TEST_F(ViewsTest, MissileCameraEasesFromASixteenthToAQuarter) {
    SetView(VIEW_MISSILE, 3);
    // The step inside SetView used 32 >> 1 = 16 and then counted the divisor down by one.
    EXPECT_EQ(sMissileCameraDivisor, 31);
    aShipPosition[3] = aShipPosition[CAMERA_SLOT];
    // Far enough that the gap stays above the 250 units at which the camera backs off: about 712
    // units remain after the 30 steps.
    aShipPosition[3].x -= 100000 * 256;
    for (int step = 0; step < 30; ++step) {
        // Divisor and gap are copied before UpdateCamera, which changes both.
        const int16_t divisor = sMissileCameraDivisor;
        const int32_t gap = aShipPosition[3].x - CameraPosition().x;
        UpdateCamera();
        // The divisor falls by one a step but is halved before use, so 31 and 30 both close a 15th
        // of the gap. It settles at 8, a quarter, after the 23rd step of this loop.
        EXPECT_NEAR(CameraVelocity().x, gap / (divisor >> 1), 1) << "step " << step;
        EXPECT_EQ(sMissileCameraDivisor, divisor > 9 ? divisor - 1 : 8) << "step " << step;
    }
}

TEST_F(ViewsTest, MissileCameraBacksOffToExactly250Units) {
    SetView(VIEW_MISSILE, 3);
    // The missile is put only 100 units from the camera along +x, so the camera has to end 150
    // units further back on the same line, with y and z unchanged.
    aShipPosition[3] = CameraPosition();
    aShipPosition[3].x += 100 * 256;
    UpdateCamera();
    EXPECT_EQ(aShipPosition[3].x - CameraPosition().x, 250 * 256);
    EXPECT_EQ(aShipPosition[3].y - CameraPosition().y, 0);
    EXPECT_EQ(aShipPosition[3].z - CameraPosition().z, 0);
}

TEST_F(ViewsTest, MissileCameraOnlyTurnsWhileTheMissileLeavesTheLauncher) {
    // With this tactic SetView places the camera 600 units to the missile's right and takes no
    // easing step, so x is 700 and not 662.5.
    aeShipTactic[3] = 0;
    SetView(VIEW_MISSILE, 3);
    const FixedVector placed = Units(700, 0, 500);
    ExpectVector(CameraPosition(), placed, 0, "set up");
    // Now 400 units along +z from the held camera, so the forward axis has to swing from -x to +z.
    aShipPosition[3] = Units(700, 0, 900);
    UpdateCamera();
    ExpectVector(CameraPosition(), placed, 0, "held");
    ExpectAxis(CameraForward(), {0, 0, 1}, "turned to the missile");
}

TEST_F(ViewsTest, MissileCameraWithoutAMissileChangesNothing) {
    // The slot passed to SetView does hold a missile, but the view goes by nPlayerMissileSlot.
    // With these values the mode, the object and the camera stay as they were.
    for (int16_t missing : {int16_t(-1), int16_t(12), int16_t(40)}) {
        SCOPED_TRACE(missing);
        nPlayerMissileSlot = missing;
        eViewMode = VIEW_FRONT;
        cViewObject = 0;
        SetView(VIEW_MISSILE, 3);
        EXPECT_EQ(eViewMode, VIEW_FRONT);
        EXPECT_EQ(cViewObject, 0);
        ExpectVector(CameraPosition(), Units(100, 0, 0), 0, "camera");
    }
}

// The parameter is nCockpitArtOff, because the return to the front view has to work with the
// cockpit art on (0) and off (1).
class MissileGoneTest : public ViewsTest, public testing::WithParamInterface<int32_t> {};

TEST_P(MissileGoneTest, HoldsFor21StepsAndSetsTheFrontViewInThe22nd) {
    nCockpitArtOff = GetParam();
    SetView(VIEW_MISSILE, 3);
    const FixedVector held = CameraPosition();
    // The missile is lost only after the view was set, so it is UpdateCamera that has to notice,
    // wait and then switch.
    nPlayerMissileSlot = -1;
    for (int step = 1; step <= 21; ++step) {
        UpdateCamera();
        // An early switch ends the test here, since the remaining steps would only repeat the same
        // failure.
        ASSERT_EQ(eViewMode, VIEW_MISSILE) << "step " << step;
        ExpectVector(CameraPosition(), held, 0, "held");
        ExpectVector(CameraVelocity(), Units(0, 0, 0), 0, "still");
    }
    UpdateCamera();
    EXPECT_EQ(eViewMode, VIEW_FRONT);
    // Whatever the switch does on the way, the art setting has to come out as it went in.
    EXPECT_EQ(nCockpitArtOff, GetParam());
    if (GetParam() != 0) {
        // The buffer switch ends with the full-screen space buffer.
        EXPECT_EQ(frameViewport.right, 319);
        EXPECT_EQ(frameViewport.bottom, 199);
        EXPECT_EQ(nViewWidth, 320);
        EXPECT_EQ(nViewHeight, 200);
    }
}

INSTANTIATE_TEST_SUITE_P(CockpitArt, MissileGoneTest, testing::Values(0, 1));

// ---- Target view ----

TEST_F(ViewsTest, TargetViewWithoutATargetSetsTheFrontView) {
    for (int8_t target : {int8_t(-1), int8_t(70)}) {
        SCOPED_TRACE(int(target));
        nCockpitArtOff = 1;
        eViewMode = VIEW_NONE;
        // The view is entered while slot 0 still has a target, so the fall back to the front view
        // is the work of UpdateCamera and not of SetView.
        SetView(VIEW_TARGET, 0);
        ASSERT_EQ(eViewMode, VIEW_TARGET);
        acShipTarget[0] = target;
        UpdateCamera();
        EXPECT_EQ(eViewMode, VIEW_FRONT);
        EXPECT_EQ(nCockpitArtOff, 1);
        // The front view was set up with the art on: its window's own size stands.
        EXPECT_EQ(nViewWidth, kWindows[0].width);
        EXPECT_EQ(nViewHeight, kWindows[0].height);
        EXPECT_EQ(frameViewport.right, 319);
        EXPECT_EQ(frameViewport.bottom, 199);
        // Gives the next pass a target again, so that it too starts from a target view that was
        // set up normally.
        acShipTarget[0] = 1;
    }
}

// ---- Overview ----

struct SpreadCase {
    const char* name;
    int32_t ship_x;  // ships 1 and 2 at -x and +x, the player 3000 ahead of the origin
    double distance; // expected distance along the line from the centre to the player
    bool aims_at_player;
};

// The centre is the mean of ships at z 3000, 0 and 0, so z 1000. At x 3000 the outer ships are
// 3162.3 away, giving 1.125 * 3162.3 + 700 = 4257.6. At 9000 they are 9055 away, so the player's
// 2000 counts and gives 2950. At 12000 they are 12042 away and the camera also turns from the
// centre to the player.
const SpreadCase kSpreads[] = {
    // 1.125 x the largest distance from the centre (3162.3) + 700.
    {"close together", 3000, 1.125 * std::sqrt(3000.0 * 3000 + 1000 * 1000) + 700, false},
    // Beyond 8000 units: the player's own distance from the centre (2000) counts.
    {"beyond 8000", 9000, 1.125 * 2000 + 700, false},
    {"beyond 10000", 12000, 1.125 * 2000 + 700, true},
};

TEST_F(ViewsTest, OverviewFramesTheShips) {
    for (const SpreadCase& c : kSpreads) {
        SCOPED_TRACE(c.name);
        ClearAllObjectSlots();
        ArrangeScene();
        eViewMode = VIEW_NONE;
        // Frees the missile's slot, leaving just the player and the two ships placed below.
        aeObjectClass[3] = CLASS_FREE;
        aShipPosition[0] = Units(0, 0, 3000);
        Place(1, CLASS_FIGHTER, Units(-c.ship_x, 0, 0), Units(0, 0, 0), 5);
        Place(2, CLASS_CAPITAL, Units(c.ship_x, 0, 0), Units(0, 0, 0), 400);
        SetView(VIEW_OVERVIEW, 0);
        const FixedVector centre = Units(0, 0, 1000);
        // Beyond the player from the centre, a quarter of the distance to the side, 150 up.
        EXPECT_NEAR((CameraPosition().z - centre.z) / 256.0, c.distance, 12);
        const double side = std::hypot(CameraPosition().x / 256.0, CameraPosition().y / 256.0);
        EXPECT_NEAR(side, std::hypot(c.distance / 4, 150.0), 12);
        const FixedVector& aim = c.aims_at_player ? aShipPosition[0] : centre;
        ExpectAxis(CameraForward(),
                   {double(aim.x - CameraPosition().x), double(aim.y - CameraPosition().y),
                    double(aim.z - CameraPosition().z)},
                   "looks at the aim point");
        ExpectVector(CameraVelocity(), Units(0, 0, 0), 0, "no velocity of its own");
    }
}

TEST_F(ViewsTest, OverviewWithOnlyThePlayerSitsAbout2050UnitsBeyondItsCentre) {
    OnlyThePlayerTurned();
    SetView(VIEW_OVERVIEW, 0);
    const FixedVector centre = Units(200, 400, -400); // 400 right, up and ahead of the player
    // 512.5 to the side and 150 up make 534 units square to the line, so the straight distance to
    // the centre is hypot(2050, 534), about 2118.
    const double side = std::hypot(2050.0 / 4, 150.0);
    EXPECT_NEAR(UnitsBetween(CameraPosition(), centre), std::hypot(2050.0, side), 20);
    // 2050 units along the line from the centre through the player.
    const FixedVector& player = aShipPosition[0];
    const Dir line = Unit(
        {double(player.x - centre.x), double(player.y - centre.y), double(player.z - centre.z)});
    // The dot product with the unit line keeps just the part along it. The side and up parts are
    // square to the line and drop out.
    const Dir offset = {(CameraPosition().x - centre.x) / 256.0,
                        (CameraPosition().y - centre.y) / 256.0,
                        (CameraPosition().z - centre.z) / 256.0};
    EXPECT_NEAR(Dot(offset, line), 2050, 12);
}

// ---- Free camera turns ----

TEST_F(ViewsTest, FreeCameraTurnsByWhatTheScriptSet) {
    SetView(VIEW_FREE, 0);
    // SetView's own step has already drifted the camera to z 1. Clearing the velocity now leaves
    // turning as the only change, which the last check relies on.
    aShipVelocity[CAMERA_SLOT] = Units(0, 0, 0);
    sCameraYawToTurn = 90;
    sCameraMaxYaw = 5;
    int steps = 0;
    // Waits until both the angle left to turn and the rotation in the camera's slot are zero, as a
    // rotation still running would go on changing the axes. The limit of 200 keeps an endless turn
    // from hanging the test.
    while ((sCameraYawToTurn != 0 || anObjectYawRotation[CAMERA_SLOT] != 0) && steps < 200) {
        UpdateCamera();
        ++steps;
    }
    ASSERT_LT(steps, 200);
    // A quarter turn, less what the 8.8 rotations lose (about a fifth of a degree per turn).
    EXPECT_NEAR(CameraForward().x, -256, 4);
    EXPECT_NEAR(CameraForward().z, 0, 24);
    ExpectVector(CameraPosition(), Units(100, 0, 1), 0, "turned in place");
}

// Steps until the pitch and the yaw turns are done (-1: not within 200 steps).
std::array<int, 2> StepsToTurn(int16_t pitch, int16_t yaw) {
    SetView(VIEW_FREE, 0);
    sCameraPitchToTurn = pitch;
    sCameraYawToTurn = yaw;
    sCameraMaxPitch = sCameraMaxYaw = 3;
    // An angle that was not asked for counts as done from the start, so StepsToTurn(30, 0) waits
    // for the pitch alone.
    std::array<int, 2> done = {pitch ? -1 : 0, yaw ? -1 : 0};
    for (int step = 1; step <= 200 && (done[0] < 0 || done[1] < 0); ++step) {
        UpdateCamera();
        // Records the first step at which no angle is left; the test for a negative entry keeps
        // later steps from overwriting it.
        if (done[0] < 0 && sCameraPitchToTurn == 0) done[0] = step;
        if (done[1] < 0 && sCameraYawToTurn == 0) done[1] = step;
    }
    // Leaves no view set, so the next call's SetView starts the free camera afresh.
    eViewMode = VIEW_NONE;
    return done;
}

TEST_F(ViewsTest, FreeCameraTurnsShareOneTotalSoTheyEndTogether) {
    const int alone = StepsToTurn(30, 0)[0];
    const std::array<int, 2> both = StepsToTurn(30, 90);
    ASSERT_GT(alone, 0);
    ASSERT_GT(both[0], 0);
    ASSERT_GT(both[1], 0);
    // The small pitch turn is slowed by the large yaw turn to end near it.
    EXPECT_GE(both[0], 2 * alone);
    EXPECT_GE(3 * both[0], 2 * both[1]) << both[0] << " " << both[1];
}

// ---- Objects that are not there ----

TEST_F(ViewsTest, AViewOfNoObjectKeepsTheCameraAndANearPlaneOf10) {
    // None of these values names an object, so each view type has to manage without one.
    for (int8_t object : {int8_t(-1), int8_t(64), int8_t(127)}) {
        for (int32_t type = 0; type < VIEW_TYPES; ++type) {
            SCOPED_TRACE(testing::Message() << "type " << type << ", object " << int(object));
            ClearAllObjectSlots();
            ArrangeScene();
            eViewMode = VIEW_NONE;
            SetView(type, object);
            EXPECT_EQ(asObjectRadius[CAMERA_SLOT], 10);
            // The number is kept as given although it names nothing, so the UpdateCamera calls
            // below meet it too.
            EXPECT_EQ(cViewObject, object);
            // Chase and drop stop the camera outright, while ride-along and fixed leave it its own
            // velocity and so end one unit further on.
            if (type == VIEW_CHASE || type == VIEW_DROP) {
                EXPECT_EQ(eViewMode, type);
                ExpectVector(CameraPosition(), Units(100, 0, 0), 0, "stays, held still");
                ExpectVector(CameraVelocity(), Units(0, 0, 0), 0, "velocity");
                ExpectAxis(CameraForward(), {0, 0, 1}, "axes");
            }
            if (type == VIEW_RIDE_ALONG || type == VIEW_FIXED) {
                ExpectVector(CameraPosition(), Units(100, 0, 1), 0, "drifts on");
                ExpectAxis(CameraForward(), {0, 0, 1}, "axes");
            }
            // Nothing is compared after these steps; they only have to run through with an object
            // number that names no slot.
            for (int i = 0; i < 3; ++i)
                UpdateCamera();
        }
    }
}

TEST_F(ViewsTest, UpdateCameraWithoutItsObjectDrifts) {
    for (int32_t type : {VIEW_CHASE, VIEW_DROP, VIEW_CAPITAL, VIEW_RIDE_ALONG, VIEW_FIXED}) {
        for (int8_t object : {int8_t(-1), int8_t(64), int8_t(-128)}) {
            SCOPED_TRACE(testing::Message() << "type " << type << ", object " << int(object));
            // Set directly, without SetView, which would have stopped the camera for some of these
            // types. It therefore keeps the scene's drift of 1 unit a step, and UpdateCamera alone
            // has to cope with the missing object.
            eViewMode = type;
            cViewObject = object;
            aShipPosition[CAMERA_SLOT] = Units(100, 0, 0);
            UpdateCamera();
            ExpectVector(CameraPosition(), Units(100, 0, 1), 0, "its own drift");
            ExpectAxis(CameraForward(), {0, 0, 1}, "axes");
        }
    }
}

TEST_F(ViewsTest, HomeBaseApproachWithoutACarrierKeepsTheObjectsHeading) {
    nHomeBaseShip = NO_HOME_BASE; // the mission has no carrier
    // The wingman gets a velocity of its own, so the check that it is held has something to clear.
    Place(4, CLASS_FIGHTER, Units(0, 50, 0), Units(3, 0, 0), 5);
    nWingmanSlot = 4;
    SetView(VIEW_HOME_BASE, 0);
    // 400 back and 10 down along the player's axes, then one step of 35 units backward.
    ExpectVector(CameraPosition(), Units(100, -10, -435), 0, "position");
    ExpectVector(CameraVelocity(), Units(0, 0, -35), 0, "velocity");
    // The player at (-200, 0, 0) minus the camera at (100, -10, -435).
    ExpectAxis(CameraForward(), {-300, 10, 435}, "looks at the player");
    ExpectVector(aShipVelocity[0], Units(0, 0, 0), 0, "the player held");
    ExpectVector(aShipVelocity[4], Units(0, 0, 0), 0, "the wingman held");
}

// ---- View windows ----

struct WindowCase {
    const char* name;
    int index;
    int32_t art_off;
    int8_t cockpit_type;
    int width, height, centre_x, centre_y;
};

// With the art on, the centre is half the window, rounded down: 121 gives 60. With it off, the
// size grows to 320 by 200, x stays half the window's width, and y gains 10, 25, 50, 0 or 0 for
// cockpit types 0 to 4. So the 240 by 151 rear window with type 1 gives 120 and 75 + 25 = 100. An
// art setting of -2 behaves as if the art were on.
const WindowCase kWindowCases[] = {
    {"front window", 0, 0, 0, 320, 121, 160, 60},
    {"odd width rounds down", 1, 0, 0, 201, 100, 100, 50},
    {"autopilot keeps the window's size", 0, -2, 1, 320, 121, 160, 60},
    {"art off, type 0", 0, 1, 0, 320, 200, 160, 70},
    {"art off, type 1", 0, 1, 1, 320, 200, 160, 85},
    {"art off, type 2", 0, 1, 2, 320, 200, 160, 110},
    {"art off, type 3", 0, 1, 3, 320, 200, 160, 60},
    {"art off, type 4", 0, 1, 4, 320, 200, 160, 60},
    {"art off, rear window, type 1", 3, 1, 1, 320, 200, 120, 100},
    {"band", VIEW_WINDOW_BAND, 0, 0, 320, 128, 160, 64},
    {"band, art off, type 2", VIEW_WINDOW_BAND, 1, 2, 320, 200, 160, 114},
    {"full screen", VIEW_WINDOW_FULL_SCREEN, 0, 0, 320, 200, 160, 100},
};

TEST_F(ViewsTest, ViewWindowSizeAndCentre) {
    for (const WindowCase& c : kWindowCases) {
        SCOPED_TRACE(c.name);
        nCockpitArtOff = c.art_off;
        cCockpitType = c.cockpit_type;
        SetViewWindow(c.index);
        EXPECT_EQ(cViewWindowIndex, c.index);
        EXPECT_EQ(nViewWidth, c.width);
        EXPECT_EQ(nViewHeight, c.height);
        EXPECT_EQ(sViewCentreX, c.centre_x);
        EXPECT_EQ(sViewCentreY, c.centre_y);
        // Several rows share the size 320 by 200, so the chosen record is checked as well.
        const ViewWindow* want = c.index == VIEW_WINDOW_BAND ? &BandViewWindow
                                 : c.index == VIEW_WINDOW_FULL_SCREEN
                                     ? &FullScreenViewWindow
                                     : &aCockpitViewWindow[c.index];
        EXPECT_EQ(pViewWindow, want);
    }
}

TEST_F(ViewsTest, ViewWindowWithoutACockpitFillsTheScreen) {
    // The index is remembered as asked for; only the window falls back to the full screen.
    bCockpitLoaded = 0;
    SetViewWindow(2);
    EXPECT_EQ(cViewWindowIndex, 2);
    EXPECT_EQ(pViewWindow, &FullScreenViewWindow);
    EXPECT_EQ(nViewWidth, 320);
    EXPECT_EQ(nViewHeight, 200);
    SetViewWindow(6);
    SetViewWindow(-1);
    EXPECT_EQ(cViewWindowIndex, 2) << "an index outside 0-5 changes nothing";
}

TEST_F(ViewsTest, BuiltInWindowsCoverTheBandAndTheScreen) {
    // The band is one run of 128 rows of 320 pixels, 40960 in all, starting at row 24. The full
    // screen is 200 rows, 64000 pixels.
    EXPECT_EQ(BandViewWindow.spans[0].y, 24);
    EXPECT_EQ(BandViewWindow.spans[0].length, 40960);
    EXPECT_EQ(FullScreenViewWindow.spans[0].length, 64000);
    // The entry after the last counted span has to hold x = -1, the same end marker as in the
    // cockpit file's records.
    for (const ViewWindow* w : {&BandViewWindow, &FullScreenViewWindow})
        EXPECT_EQ(w->spans[w->span_count].x, -1);
}

// ---- Screen layouts ----

struct LayoutCase {
    int view;
    int window;
    int picture; // colour at the screen's corner, 0 the background
};

// Views and windows do not pair one to one: views 0 and 7 share window 0, and views 4 and 5 share
// window 4, so only the picture tells them apart.
const LayoutCase kLayouts[] = {
    {0, 0, kCockpitPictureColour},
    {1, 1, kCockpitPictureColour + 1},
    {2, 2, kCockpitPictureColour + 2},
    {3, 3, kCockpitPictureColour + 3},
    {4, 4, kFramePictureColour},
    {5, 4, 0},
    {6, 5, 0},
    {7, 0, kRideAlongColour},
};

TEST_F(ViewsTest, CockpitViewsDrawTheirPictureAndSetTheirWindow) {
    for (const LayoutCase& c : kLayouts) {
        SCOPED_TRACE(c.view);
        // 77 is neither the background nor the colour of a picture here, so a pixel that still
        // holds it was not touched.
        At(0, 0) = 77;
        At(319, 199) = 77;
        nSpaceBufferWanted = 0;
        // Both corners checked below lie outside this small clip, so the layout has to widen the
        // clip to draw them and then put it back.
        SetViewportClip(&dibViewport, 5, 6, 100, 110);
        SetCockpitView(c.view);
        EXPECT_EQ(At(0, 0), c.picture);
        EXPECT_EQ(At(319, 199), cBackgroundColour) << "the screen is cleared first";
        EXPECT_EQ(cViewWindowIndex, c.window);
        EXPECT_EQ(nSpaceBufferWanted, 1);
        EXPECT_EQ(frameViewport.right, nViewWidth - 1);
        EXPECT_EQ(frameViewport.bottom, nViewHeight - 1);
        EXPECT_EQ(dibViewport.left, 5);
        EXPECT_EQ(dibViewport.bottom, 110) << "the screen's clip is put back";
        SetViewportClip(&dibViewport, 0, 0, 319, 199);
    }
}

TEST_F(ViewsTest, CockpitViewUsesTheLoadedPicture) {
    // No file entry has colour 42, so seeing it on the screen proves that the picture came from
    // memory.
    ShapeBlock picture(SolidShape(42));
    apCockpitViewPicture[2] = const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>(picture.get()));
    SetCockpitView(2);
    EXPECT_EQ(At(0, 0), 42);
    SetCockpitView(1);
    EXPECT_EQ(At(0, 0), kCockpitPictureColour + 1) << "loaded for the occasion";
    // Cleared while the picture still exists, because the block is freed at the end of this body,
    // before TearDown runs.
    apCockpitViewPicture[2] = nullptr;
}

TEST_F(ViewsTest, BandWithoutTheFramePictureDrawsNothing) {
    // With the flag at 0 the band's picture, colour 150, is left out and just the cleared
    // background remains.
    bExternalFramePicture = 0;
    At(0, 0) = 77;
    SetCockpitView(4);
    EXPECT_EQ(At(0, 0), cBackgroundColour);
}

TEST_F(ViewsTest, CockpitViewIsBuiltAgainOnlyWhenItChanged) {
    SetCockpitView(0);
    At(0, 0) = 77;
    // The same layout stands: only the space buffer is cleared.
    Viewport own{};
    SetViewportClip(&own, 0, 0, nViewWidth - 1, nViewHeight - 1);
    ASSERT_EQ(alloc_viewport(&own, 3, 0), 1);
    // frameViewport is swapped as a whole for a viewport whose pixels the test can read. It has to
    // be put back before that viewport's memory is freed.
    const Viewport old = frameViewport;
    frameViewport = own;
    EXPECT_EQ(SetCockpitView(0), 0);
    EXPECT_EQ(ReadPixel(&frameViewport, 5, 5), acColorIndex[COLOR_SPACE_CLEAR]);
    frameViewport = old;
    free_viewport(&own);
    EXPECT_EQ(At(0, 0), 77) << "not drawn again";

    // Callers force a rebuild by moving the remembered index.
    cViewWindowIndex = uint8_t(cViewWindowIndex + 1);
    SetCockpitView(0);
    EXPECT_EQ(At(0, 0), kCockpitPictureColour);

    // With the art off every call builds the layout.
    nCockpitArtOff = 1;
    At(0, 0) = 77;
    SetCockpitView(0);
    EXPECT_EQ(At(0, 0), cBackgroundColour);
}

TEST_F(ViewsTest, FrontViewAfterTheRideAlongIsBuiltAgain) {
    SetCockpitView(7);
    // Both layouts use window 0, so an equal index is no proof that the front picture is on the
    // screen.
    ASSERT_EQ(cViewWindowIndex, 0);
    ASSERT_EQ(At(0, 0), kRideAlongColour);
    SetCockpitView(0);
    EXPECT_EQ(At(0, 0), kCockpitPictureColour) << "the front window is shared, not the picture";
}

TEST_F(ViewsTest, CockpitViewOutsideTheTableDoesNothing) {
    // Index 3 and pixel 77 are markers that a rejected view must leave alone. The valid views are
    // 0 to 7, so 8 is the first number past them.
    cViewWindowIndex = 3;
    At(0, 0) = 77;
    for (int view : {-1, 8, 255})
        EXPECT_EQ(SetCockpitView(view), 0);
    EXPECT_EQ(cViewWindowIndex, 3);
    EXPECT_EQ(At(0, 0), 77);
}

} // namespace
