/*
 * Checks loading the cockpit, reading its window table, opening and closing the space scene,
 * placing backdrops, feeding star dust and far stars, and switching flight music. The code under
 * test keeps its state in globals, so a test sets some of them, makes a call and reads the globals
 * back. SpaceSceneTest empties that state before and after each test and supplies a generated
 * sample data set. The window table, backdrop table and music tests use the plain GameStateTest
 * fixture and bring their own data. Small helpers place the camera, convert positions to camera
 * axes and mark slots as on screen.
 */
#include "flight/space_scene.h"

#include "audio/audio_services.h"
#include "engine/colors.h"
#include "engine/memory.h"
#include "engine/packet.h"
#include "engine/shape.h"
#include "engine/text.h"
#include "engine/viewport.h"
#include "flight/cockpit.h"
#include "flight/fields.h"
#include "flight/flight_keys.h"
#include "flight/flight_loop.h"
#include "flight/mission.h"
#include "flight/objects.h"
#include "flight/random.h"
#include "flight/ship_class.h"
#include "flight/simulator.h"
#include "flight/views.h"
#include "tests/support/game_state_fixture.h"
#include "tests/support/sample_fixture.h"
#include "tools/writers/sample_boot.h"
#include "tools/writers/sample_flight_art.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace {

// Positions count 256 steps to a whole unit, so 1000 * UNIT is stored as 256000, and InCamera
// divides by the same number to get whole units back.
constexpr int32_t UNIT = 256;

// The sample data set, written once for the suite.
// Its tests put altered cockpit art in place of the sample's.
class SpaceSceneTest : public SharedSampleData<GameStateTest, SampleAccess::private_copy> {
  protected:
    void SetUp() override {
        GameStateTest::SetUp();
        ASSERT_TRUE(UseSampleData());
        FreeCockpit(); // whatever an earlier test left loaded
        CloseSpaceScene();
        display_mode = DISPLAY_MODE_MCGA;
        // The VDU viewports draw on this screen's pixels, so it has to be allocated before a test
        // calls LoadCockpit.
        alloc_screen(&dibViewport);
        bSimulatorMode = 0;
        pCurrentField = nullptr;
        ClearAllObjectSlots();
        ResetSimRandomForTest();
        // A fixed seed makes the simulation's random draws repeat from run to run. The reset comes
        // first so that no state of an earlier test's generator carries over.
        StartSimRandom(7);
    }
    void TearDown() override {
        FreeCockpit();
        CloseSpaceScene();
        // The tests load the backdrop sets and the hand art themselves, and LoadCockpit fills in
        // HUD and target art that is still empty, so these blocks are released here by hand.
        FreeAndClear(&pBackdropSets);
        FreeAndClear(&pHandArt);
        FreeAndClear(&pHudArt);
        FreeAndClear(&pTargetArt);
        ReleaseAllPilotSpeech();
        ClearAllObjectSlots();
        // One test points this at a MissionField on its own stack, which no longer exists once the
        // test body has returned.
        pCurrentField = nullptr;
        ResetSimRandomForTest();
        GameStateTest::TearDown();
    }
};

// The rectangle's order is left, top, right, bottom, the same order in which the hand rectangle is
// indexed further down.
void ExpectClip(const Viewport& v, const int16_t rect[4]) {
    EXPECT_EQ(v.left, rect[0]);
    EXPECT_EQ(v.top, rect[1]);
    EXPECT_EQ(v.right, rect[2]);
    EXPECT_EQ(v.bottom, rect[3]);
}

// ---- Cockpit ----

TEST_F(SpaceSceneTest, LoadsTheSampleCockpitWithItsWindowsAndVduWindows) {
    pHandArt = static_cast<uint8_t*>(GetPacket(SAMPLE_HAND_FILE, 3, 0));
    aShipWeapons[0] = aShipClass[0].loadout; // lasers and missiles
    // The count is taken before loading, so the later checks measure just what the cockpit adds:
    // two surfaces while it is loaded, still two after a change of type, and none after
    // FreeCockpit.
    const int surfaces = SurfaceCount();

    ASSERT_EQ(LoadCockpit(0), 0);
    EXPECT_EQ(bCockpitLoaded, 1);
    EXPECT_EQ(cCockpitType, 0);
    // The data file number is 17 plus the cockpit type: type 0 gives 17, type 1 gives 18 in the
    // error text tested below, and type 4 gives 21.
    EXPECT_EQ(cCockpitFile, 17);
    for (uint8_t* picture : apCockpitViewPicture)
        EXPECT_NE(picture, nullptr);
    EXPECT_NE(pCockpitDamageMarkArt, nullptr);
    EXPECT_NE(apCockpitArt, nullptr);
    EXPECT_NE(pWeaponArt, nullptr);
    EXPECT_NE(pHudArt, nullptr); // the essentials fill what is still empty
    EXPECT_NE(pTargetArt, nullptr);

    // The windows are the ones the sample wrote, each span list ended in storage.
    const auto written = sample_cockpit_windows(0);
    for (int i = 0; i < COCKPIT_WINDOW_COUNT; ++i) {
        const ViewWindow* w = GetCockpitViewWindow(i);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->width, written[size_t(i)].width);
        EXPECT_EQ(w->height, written[size_t(i)].height);
        EXPECT_EQ(w->left, written[size_t(i)].left);
        EXPECT_EQ(w->top, written[size_t(i)].top);
        ASSERT_EQ(size_t(w->span_count), written[size_t(i)].spans.size());
        // The list is closed by a span whose x is -1, stored just after the counted ones. The span
        // storage therefore needs one more place per window than span_count says.
        EXPECT_EQ(w->spans[w->span_count].x, -1);
        EXPECT_EQ(w->spans[0].length, written[size_t(i)].spans[0].length);
    }
    EXPECT_EQ(GetCockpitViewWindow(4), nullptr);

    // VDU and hand viewports on the screen's pixels, clipped to the type's rectangles.
    ExpectClip(leftVduViewport, kCockpitVduRect[0][0]);
    ExpectClip(rightVduViewport, kCockpitVduRect[0][1]);
    EXPECT_EQ(leftVduViewport.pixels, dibViewport.pixels);
    EXPECT_EQ(leftVduWindow.viewport, &leftVduViewport);
    EXPECT_EQ(rightVduWindow.viewport, &rightVduViewport);
    EXPECT_EQ(leftVduWindow.buffer_start, rightVduWindow.buffer_start);
    EXPECT_NE(leftVduWindow.font, nullptr);
    EXPECT_EQ(leftVduWindow.foreground, acColorIndex[5]);
    EXPECT_EQ(cockpitWindow.viewport, &dibViewport);
    ExpectClip(handViewport, kCockpitHandRect[0]);
    // The save area has its own pixels and its own coordinates, so its right edge is the hand
    // rectangle's right minus its left, not the position on the screen.
    EXPECT_EQ(handSaveViewport.right, kCockpitHandRect[0][2] - kCockpitHandRect[0][0]);
    EXPECT_NE(handSaveViewport.owned_buffer, nullptr);
    EXPECT_EQ(SurfaceCount(), surfaces + 2);

    // Save-unders sized by the largest frame they hold.
    ASSERT_NE(pRadarNavSave, nullptr);
    EXPECT_GE(MemBytesAvailable(pRadarNavSave),
              CountShapeFramePixels(reinterpret_cast<const Shape*>(pHudArt), 2));
    ASSERT_NE(pMissileDropSave, nullptr);
    // The frame number comes from the weapon's class row as 2 * row - 47. Missile row 29 gives 58
    // - 47 = 11, and the save buffer must hold at least that frame's pixels.
    EXPECT_GE(MemBytesAvailable(pMissileDropSave),
              CountShapeFramePixels(reinterpret_cast<const Shape*>(pWeaponArt), 2 * 29 - 47));
    EXPECT_NE(pWeaponsPageSave, nullptr);
    EXPECT_EQ(nDamageAnimStep, 8);

    // The same type again changes nothing; another type replaces the cockpit.
    uint8_t* front = apCockpitViewPicture[0];
    // An unchanged picture pointer shows that the call returned early and did not free and reload
    // the art.
    ASSERT_EQ(LoadCockpit(0), 0);
    EXPECT_EQ(apCockpitViewPicture[0], front);
    ASSERT_EQ(LoadCockpit(4), 0);
    EXPECT_EQ(cCockpitFile, 21);
    ExpectClip(rightVduViewport, kCockpitVduRect[4][1]);
    EXPECT_EQ(GetCockpitViewWindow(0)->top, sample_cockpit_windows(4)[0].top);
    // Still two more than at the start, so the first cockpit's surfaces were given back when type
    // 4 replaced it.
    EXPECT_EQ(SurfaceCount(), surfaces + 2);

    FreeCockpit();
    EXPECT_EQ(bCockpitLoaded, 0);
    EXPECT_EQ(pCockpitWindows, nullptr);
    EXPECT_EQ(GetCockpitViewWindow(0), nullptr);
    for (uint8_t* picture : apCockpitViewPicture)
        EXPECT_EQ(picture, nullptr);
    EXPECT_EQ(apCockpitArt, nullptr);
    EXPECT_EQ(pRadarNavSave, nullptr);
    EXPECT_EQ(pMissileDropSave, nullptr);
    EXPECT_EQ(SurfaceCount(), surfaces);
    FreeCockpit(); // nothing loaded: nothing happens
    EXPECT_EQ(bCockpitLoaded, 0);
}

TEST_F(SpaceSceneTest, MissileDropBufferAlsoCoversMines) {
    WeaponLoadout mines = {};
    mines.count = 1;
    // With no missile mounted, the buffer size has to come from the mine's own frame: row 33 gives
    // 66 - 47 = 19.
    mines.mounts[0] = {33, 0, 0}; // the mine row only
    aShipWeapons[0] = mines;
    ASSERT_EQ(LoadCockpit(3), 0);
    ASSERT_NE(pMissileDropSave, nullptr);
    EXPECT_GE(MemBytesAvailable(pMissileDropSave),
              CountShapeFramePixels(reinterpret_cast<const Shape*>(pWeaponArt), 2 * 33 - 47));
    // The fixture's TearDown does not touch the loadouts, so the mines are removed here.
    aShipWeapons[0] = WeaponLoadout{};
}

// A cockpit file that cannot be flown ends the program, naming the file and entry.
TEST_F(SpaceSceneTest, BadOrMissingCockpitDataIsFatalWithItsName) {
    // EXPECT_EXIT runs the call in a child process and matches its error output against the
    // pattern. The exit does not end the test run, and whatever the child loaded or changed in
    // memory is not seen here.
    EXPECT_EXIT(LoadCockpit(7), testing::ExitedWithCode(1), "Cockpit type 7 does not exist");

    // A window offset past the entry: the sample's cockpit 1 file rewritten.
    PacketWriter packet;
    ASSERT_TRUE(sample_cockpit_packet(1, &packet, nullptr));
    Bytes windows = packet.entries[COCKPIT_ENTRY_WINDOWS].stored;
    // The table starts with one word, then one offset word per window, so window i has its offset
    // at byte 2 + 2 * i. Bytes 4 and 5 become F0 7F, low byte first, which reads as 0x7FF0 =
    // 32752, the number expected in the message.
    windows[4] = 0xF0; // window 1's offset
    windows[5] = 0x7F;
    packet.entries[COCKPIT_ENTRY_WINDOWS].stored = windows;
    Bytes bytes;
    ASSERT_TRUE(packet_build(packet, &bytes));
    // The data set is shared by the suite's tests, so the original file is kept in memory and
    // written back once the damaged one has been tried.
    const std::string saved = ReadFile("COCKPIT1.PAK");
    ASSERT_TRUE(WriteFile("COCKPIT1.PAK", std::string(bytes.begin(), bytes.end())));
    EXPECT_EXIT(LoadCockpit(1), testing::ExitedWithCode(1),
                "Cockpit file COCKPIT1\\.PAK \\(data file 18\\), entry 6: window 1 at offset "
                "32752 lies outside");
    ASSERT_TRUE(WriteFile("COCKPIT1.PAK", saved));

    // No cockpit file at all: the packet loader's report.
    ASSERT_EQ(std::rename("COCKPIT2.PAK", "COCKPIT2.OFF"), 0);
    EXPECT_EXIT(LoadCockpit(2), testing::ExitedWithCode(1), "COCKPIT2\\.PAK");
    ASSERT_EQ(std::rename("COCKPIT2.OFF", "COCKPIT2.PAK"), 0);
}

TEST_F(SpaceSceneTest, MissingViewPicturesAreTolerated) {
    // Entries 0-3 empty: the optional group stops there, the essentials still load.
    PacketWriter packet;
    ASSERT_TRUE(sample_cockpit_packet(3, &packet, nullptr));
    for (int view = 0; view < 4; ++view)
        packet.entries[size_t(view)] = PacketWriterEntry{};
    Bytes bytes;
    ASSERT_TRUE(packet_build(packet, &bytes));
    const std::string saved = ReadFile("COCKPIT3.PAK");
    ASSERT_TRUE(WriteFile("COCKPIT3.PAK", std::string(bytes.begin(), bytes.end())));
    // Loading reports success although the four pictures are absent. The window checks below show
    // that a view keeps its window even when it has no picture.
    EXPECT_EQ(LoadCockpit(3), 0);
    for (uint8_t* picture : apCockpitViewPicture)
        EXPECT_EQ(picture, nullptr);
    EXPECT_NE(apCockpitArt, nullptr);
    EXPECT_NE(pWeaponArt, nullptr);
    EXPECT_NE(GetCockpitViewWindow(3), nullptr);
    FreeCockpit();
    ASSERT_TRUE(WriteFile("COCKPIT3.PAK", saved));
}

// ---- The window table ----

struct BadWindows {
    // One way to spoil a good table: a label for failure output, a function that edits a copy of
    // the bytes, and a piece of text the reader's message must contain.
    const char* name;
    void (*damage)(Bytes&);
    const char* why;
};

// Stores the low byte first and keeps just 16 bits, so -2 becomes FE FF. The index is not checked:
// at + 1 must lie inside the buffer.
void PutWord(Bytes& b, size_t at, int value) {
    b[at] = uint8_t(value & 0xFF);
    b[at + 1] = uint8_t((value >> 8) & 0xFF);
}

// The cast to int16_t brings the sign back, so bytes FE FF read as -2 and not as 65534.
int16_t Word(const Bytes& b, size_t at) {
    return int16_t(b[at] | (b[at + 1] << 8));
}

using CockpitWindows = GameStateTest;

TEST_F(CockpitWindows, RefusesEveryRecordThatLeavesTheEntryOrTheScreen) {
    CockpitWindowRecord w;
    w.width = 100;
    w.height = 50;
    w.left = 20;
    w.top = 10;
    // Each span is x, y and length. Both start at the window's left edge of 20 and are as long as
    // the window is wide, on screen rows 10 and 11.
    w.spans = {{20, 10, 100}, {20, 11, 100}};
    const Bytes good = cockpit_windows_entry({w, w, w, w});
    const size_t first = size_t(Word(good, 2)); // window 0's record
    // The edits count bytes from window 0's record: width at 0, left at 4, and the first span's x,
    // y and length at 8, 10 and 12. A left edge of 230 with the width of 100 ends at 330, past a
    // screen 320 pixels wide. Cutting six bytes off the end removes one span, the closing one of
    // the last record.
    const BadWindows cases[] = {
        {"short table", [](Bytes& b) { b.resize(8); }, "too short"},
        {"negative offset", [](Bytes& b) { PutWord(b, 4, -2); }, "window 1 at offset -2"},
        {"offset at the end", [](Bytes& b) { PutWord(b, 8, int(b.size()) - 4); }, "window 3"},
        {"zero width", [](Bytes& b) { PutWord(b, size_t(Word(b, 2)), 0); }, "not on the screen"},
        {"past the right edge", [](Bytes& b) { PutWord(b, size_t(Word(b, 2)) + 4, 230); },
         "not on the screen"},
        {"no end span", [](Bytes& b) { b.resize(b.size() - 6); }, "run past"},
        {"span off the screen's end",
         [](Bytes& b) {
             // From x 300 on row 199, the bottom row, a span of 100 pixels would end at 199 * 320
             // + 400 = 64080, beyond the 64000 pixels of a 320 by 200 screen.
             PutWord(b, size_t(Word(b, 2)) + 10, 199), PutWord(b, size_t(Word(b, 2)) + 8, 300);
         },
         "span 0 of window 0"},
        {"span left of the window",
         [](Bytes& b) {
             // Here x 0 is a valid screen column, but it lies left of the window's own edge at 20.
             // The row written is the one the span already had, so the column alone causes the
             // refusal.
             PutWord(b, size_t(Word(b, 2)) + 8, 0), PutWord(b, size_t(Word(b, 2)) + 10, 10);
         },
         "off the screen"},
        {"negative length wraps", [](Bytes& b) { PutWord(b, size_t(Word(b, 2)) + 12, -1); },
         "off the screen"},
    };
    ViewWindow out[4];
    ViewSpan spans[64];
    char why[160];
    // The good table must pass first. Otherwise the refusals below could come from a fault common
    // to all the cases and not from the damage each one does.
    ASSERT_EQ(ReadCockpitWindows(good.data(), good.size(), out, spans, 64, why, sizeof why), 1)
        << why;
    // One leading word and four offsets make five words, so the first record starts at byte 10.
    EXPECT_EQ(first, 10u);
    EXPECT_EQ(out[2].span_count, 2);
    EXPECT_EQ(out[2].spans[1].y, 11);
    EXPECT_EQ(out[2].spans[2].x, -1);
    // Storage for fewer spans than the records hold is refused too.
    EXPECT_EQ(ReadCockpitWindows(good.data(), good.size(), out, spans, 5, why, sizeof why), 0);
    EXPECT_NE(std::strstr(why, "more spans"), nullptr) << why;
    for (const BadWindows& c : cases) {
        // Each case starts from a fresh copy, so damage from one cannot hide or cause the failure
        // of the next.
        Bytes bad = good;
        c.damage(bad);
        EXPECT_EQ(ReadCockpitWindows(bad.data(), bad.size(), out, spans, 64, why, sizeof why), 0)
            << c.name;
        // Checking the message as well as the result proves that the record was refused for the
        // intended reason and not by an earlier check.
        EXPECT_NE(std::strstr(why, c.why), nullptr) << c.name << ": " << why;
    }
}

// ---- Space scene ----

TEST_F(SpaceSceneTest, OpenAndCloseSetUpAndClearTheScene) {
    pBackdropSets = static_cast<uint8_t*>(LoadPacketPushed(SAMPLE_CAMPAIGN_FILE, 0));
    // Measured after the backdrop sets are loaded, because that block belongs to the test and is
    // still there when the scene closes.
    const int32_t memory_before = nGuardedCurrent;
    InitObjectSlot(3, 9, -1); // leftovers of an earlier flight
    InitObjectSlot(40, 48, -1);
    // These globals get values that differ from what the checks after OpenSpaceScene expect, so a
    // field the open forgot to reset would show up.
    cViewWindowIndex = 2;
    nPlayerMissileSlot = 5;
    nDrawnFrames = 9;
    bCameraScriptRunning = 1;
    nSpaceFrame = 7;
    bMissileCamera = 1;
    nCarrierSlot = 2;
    for (int s = 0; s < SHIP_ART_SLOTS; ++s)
        aShipArtSlot[s].type = int8_t(s);

    OpenSpaceScene(1);
    EXPECT_EQ(bSpaceSceneOpen, 1);
    EXPECT_EQ(cViewWindowIndex, VIEW_WINDOW_REBUILD);
    EXPECT_EQ(nPlayerMissileSlot, -1);
    EXPECT_EQ(nDrawnFrames, 0);
    EXPECT_EQ(bCameraScriptRunning, 0);
    EXPECT_EQ(nSpaceFrame, 0);
    EXPECT_EQ(bMissileCamera, 0);
    EXPECT_EQ(nCarrierSlot, -1);
    EXPECT_EQ(aeObjectClass[3], CLASS_FREE);
    EXPECT_EQ(aeObjectClass[40], CLASS_FREE);
    for (int s = 0; s < 3; ++s)
        EXPECT_EQ(aShipArtSlot[s].type, -1);
    // The loop above stored 3 here, so 29 shows that the open not only cleared the stale entry but
    // also put the missiles' art in this slot.
    EXPECT_EQ(aShipArtSlot[3].type, 29); // the missiles' art

    // Set 1 of the sample: art 0 and art 1, then two empty places.
    EXPECT_NE(pSpaceSpriteArt, nullptr);
    EXPECT_EQ(asBackdropSlot[0], 10);
    EXPECT_EQ(asBackdropSlot[1], 11);
    EXPECT_EQ(asBackdropSlot[2], -1);
    EXPECT_EQ(asBackdropSlot[3], -1);
    for (int s : {10, 11}) {
        EXPECT_EQ(aeObjectClass[s], CLASS_BACKDROP);
        EXPECT_NE(apObjectArt[s], nullptr);
        EXPECT_EQ(asObjectScreenScale[s], 255);
    }
    EXPECT_NE(apObjectArt[10], apObjectArt[11]);

    // The space art in the class rows, shared where rows share it.
    for (int row : {24, 25, 26, 33, 47, 48, 51, 52, 53, 54, 55})
        EXPECT_NE(apShipClassArt[row], nullptr) << row;
    for (int row : {41, 42, 45, 46})
        EXPECT_EQ(apShipClassArt[row], apShipClassArt[47]) << row;
    EXPECT_EQ(apShipClassArt[27], apShipClassArt[24]);
    ASSERT_NE(apShipClassArt[29], nullptr);
    for (int row : {28, 30, 31}) {
        // Equal pointers mean one block serves several rows. A close must therefore release it
        // once and clear each row that refers to it.
        EXPECT_EQ(apShipClassArt[row], apShipClassArt[29]) << row;
        EXPECT_EQ(apShipClassFrameTable[row], apShipClassFrameTable[29]) << row;
    }

    // The mission start's optional flight art, within its budget; the close frees it too.
    const int32_t budget = 4000000;
    // The call is given a byte budget and returns a number to compare with it. A result below the
    // budget shows that some art was loaded.
    EXPECT_LT(LoadFlightResourceGroup(budget), budget);
    for (int row : {57, 49, 50, 43})
        EXPECT_NE(apShipClassArt[row], nullptr) << row;

    // A second open changes nothing, whatever the set.
    uint8_t* sprites = pSpaceSpriteArt;
    // Set 2 has three backdrops where set 1 has two, so a third slot that stays at -1 shows that
    // the new set was ignored.
    OpenSpaceScene(2);
    EXPECT_EQ(pSpaceSpriteArt, sprites);
    EXPECT_EQ(asBackdropSlot[2], -1);

    // This slot is filled after the open, so the close has to clear the whole object table and not
    // just the slots the open used.
    InitObjectSlot(20, 48, -1);
    CloseSpaceScene();
    EXPECT_EQ(bSpaceSceneOpen, 0);
    EXPECT_EQ(nSpaceBufferWanted, 0);
    EXPECT_EQ(pSpaceSpriteArt, nullptr);
    for (int16_t slot : asBackdropSlot)
        EXPECT_EQ(slot, -1);
    for (int s = 0; s < OBJECT_SLOTS; ++s)
        EXPECT_EQ(aeObjectClass[s], CLASS_FREE) << s;
    for (int row : {24, 27, 28, 29, 41, 43, 44, 47, 55, 57})
        EXPECT_EQ(apShipClassArt[row], nullptr) << row;
    EXPECT_EQ(nGuardedCurrent, memory_before); // every block of the scene went back
    CloseSpaceScene();                         // closed: nothing happens
    EXPECT_EQ(bSpaceSceneOpen, 0);
}

TEST_F(SpaceSceneTest, BackdropsSitOnTheirSphereRoundTheOrigin) {
    pBackdropSets = static_cast<uint8_t*>(LoadPacketPushed(SAMPLE_CAMPAIGN_FILE, 0));
    struct Case {
        int16_t yaw, pitch, roll;
    };
    // Placement follows the angles, not the camera: 30000 units out from (0, 0, 0).
    const Case cases[] = {
        {0, 0, 0}, {180, 0, 0}, {90, 0, 45}, {-90, 0, 0}, {0, 90, 0}, {0, -90, 0},
    };
    // An uneven position far from the origin makes the distance check fail if the placement were
    // measured from the camera.
    aShipPosition[CAMERA_SLOT] = {123456, -98765, 4567};
    int x_of_yaw_90 = 0, y_of_pitch_90 = 0;
    for (const Case& c : cases) {
        PlaceBackdrop({2, c.yaw, c.pitch, c.roll}, 20);
        const FixedVector& p = aShipPosition[20];
        EXPECT_NEAR(std::sqrt(double(p.x) * p.x + double(p.y) * p.y + double(p.z) * p.z),
                    double(BACKDROP_DISTANCE), BACKDROP_DISTANCE * 0.01)
            << c.yaw << " " << c.pitch;
        if (c.yaw == 0 && c.pitch == 0) {
            EXPECT_GT(p.z, BACKDROP_DISTANCE * 0.99);
        }
        if (c.yaw == 180) {
            EXPECT_LT(p.z, -BACKDROP_DISTANCE * 0.99);
        }
        if (c.yaw == 90) x_of_yaw_90 = p.x;
        if (c.yaw == -90) {
            EXPECT_EQ(p.x, -x_of_yaw_90);
        }
        if (c.pitch == 90) y_of_pitch_90 = p.y;
        if (c.pitch == -90) {
            EXPECT_EQ(p.y, -y_of_pitch_90);
        }
        EXPECT_EQ(aeObjectClass[20], CLASS_BACKDROP);
        EXPECT_EQ(asObjectScreenScale[20], 255);
        FreeBackdrop(20);
        EXPECT_EQ(aeObjectClass[20], CLASS_FREE);
    }
    // Two zeros would also pass the mirror checks above, so this makes sure that the sideways and
    // upward placements really reach the sphere.
    EXPECT_GT(std::abs(x_of_yaw_90), BACKDROP_DISTANCE * 0.99);
    EXPECT_GT(std::abs(y_of_pitch_90), BACKDROP_DISTANCE * 0.99);
}

TEST_F(SpaceSceneTest, BackdropSetsThatGiveNoBackdrops) {
    pBackdropSets = static_cast<uint8_t*>(LoadPacketPushed(SAMPLE_CAMPAIGN_FILE, 0));
    struct Case {
        int set;
        int simulator;
        int placed;
    };
    // Set 2 of the sample has three backdrops; sets 0, -1 and the simulator none; sets past
    // the three of the table none either.
    const Case cases[] = {{2, 0, 3}, {0, 0, 0}, {-1, 0, 0}, {2, 1, 0}, {4, 0, 0}, {9999, 0, 0}};
    for (const Case& c : cases) {
        bSimulatorMode = c.simulator;
        LoadBackdrops(c.set);
        // The sprite art is loaded whether or not the set yields a backdrop, so FreeBackdrops has
        // something to release in each case.
        EXPECT_NE(pSpaceSpriteArt, nullptr) << c.set;
        int placed = 0;
        for (int16_t slot : asBackdropSlot)
            placed += slot != -1;
        EXPECT_EQ(placed, c.placed) << c.set;
        FreeBackdrops();
        EXPECT_EQ(pSpaceSpriteArt, nullptr);
    }
    bSimulatorMode = 0;

    // No free slot: that backdrop is left out.
    for (int s = FIRST_OTHER_SLOT; s <= LAST_OBJECT_SLOT; ++s)
        aeObjectClass[s] = 5; // short-lived effects everywhere
    // Class 5 now fills the slots from FIRST_OTHER_SLOT to LAST_OBJECT_SLOT. The backdrop does not
    // push an effect out; its place in the list stays at -1.
    LoadBackdrops(1);
    EXPECT_EQ(asBackdropSlot[0], -1);
    FreeBackdrops();
}

using BackdropSets = GameStateTest;

TEST_F(BackdropSets, EntriesReadBackAsWrittenAndOnlyInsideTheTable) {
    const Bytes sets = sample_backdrop_sets();
    // The table comes from AllocMem because FreeAndClear releases it at the end. This fixture does
    // not run SpaceSceneTest's TearDown, so the test frees the block itself.
    pBackdropSets = static_cast<uint8_t*>(AllocMem(uint32_t(sets.size()), MEM_TAGGED));
    std::memcpy(pBackdropSets, sets.data(), sets.size());
    BackdropEntry e;
    char why[120];
    // Sets are numbered from 1. The 96 bytes hold three sets of four entries, 32 bytes a set and 8
    // an entry, so entry 0 of set 2 starts at byte 32.
    ASSERT_EQ(ReadBackdropEntry(2, 0, &e, why, sizeof why), 1) << why;
    EXPECT_EQ(e.art, 2);
    EXPECT_EQ(e.yaw, 90);
    EXPECT_EQ(e.pitch, 25);
    EXPECT_EQ(e.roll, 15);
    ASSERT_EQ(ReadBackdropEntry(1, 2, &e, why, sizeof why), 1);
    EXPECT_EQ(e.art, -1);
    ASSERT_EQ(ReadBackdropEntry(SAMPLE_SERIES_COUNT, 3, &e, why, sizeof why), 1);
    EXPECT_EQ(ReadBackdropEntry(SAMPLE_SERIES_COUNT + 1, 0, &e, why, sizeof why), 0);
    EXPECT_NE(std::strstr(why, "outside the table's 96 bytes"), nullptr) << why;
    EXPECT_EQ(ReadBackdropEntry(0, 0, &e, why, sizeof why), 0);
    // Entry 4 of set 1 would fall on the first entry of set 2, still inside the table, so the
    // entry number needs its own check besides the one on size.
    EXPECT_EQ(ReadBackdropEntry(1, 4, &e, why, sizeof why), 0);
    FreeAndClear(&pBackdropSets);
    // With no table loaded the reader returns 0 instead of following a null pointer.
    EXPECT_EQ(ReadBackdropEntry(1, 0, &e, why, sizeof why), 0);
}

// ---- Star dust ----

// The camera somewhere, turned, with the near plane of 10 units.
void PlaceCamera(const FixedVector& velocity) {
    // The reset comes first because the yaw and pitch turn the slot from where it stands. Tests
    // that call this in a loop would otherwise start each round with the camera turned further.
    ResetShipOrientation(CAMERA_SLOT);
    YawShip(30, CAMERA_SLOT);
    PitchShip(-20, CAMERA_SLOT);
    aShipPosition[CAMERA_SLOT] = {1000 * UNIT, -2000 * UNIT, 3000 * UNIT};
    aShipVelocity[CAMERA_SLOT] = velocity;
    asObjectRadius[CAMERA_SLOT] = 10;
}

// A slot's offset from the camera in camera axes, whole units.
FixedVector InCamera(int slot) {
    // Both the rotation, done with 8.8 axes, and the division by UNIT drop fractions, so callers
    // allow a unit or more of slack around the exact limits.
    FixedVector d, v;
    VecSub(aShipPosition[slot], aShipPosition[CAMERA_SLOT], d);
    VecToShipFrame(d, v, CAMERA_SLOT);
    return {v.x / UNIT, v.y / UNIT, v.z / UNIT};
}

// UpdateStarDust replaces slots whose screen x is OFF_SCREEN. No drawing step runs in these tests
// to set that value, so they put 0 everywhere and then mark the slots they want replaced.
void MarkAllOnScreen() {
    for (int s = 0; s < OBJECT_SLOTS; ++s)
        asObjectScreenX[s] = 0;
}

TEST_F(SpaceSceneTest, InitialDustLiesInTheViewConeAndStarsOnTheirSphere) {
    PlaceCamera({0, 0, 0});
    const uint32_t recorded = GetSimRandomState();
    InitStarDust();
    EXPECT_EQ(GetSimRandomState(), recorded); // cosmetic: the recorded sequence is untouched
    for (int s = FIRST_DUST_SLOT; s <= LAST_DUST_SLOT; ++s) {
        EXPECT_EQ(aeObjectClass[s], CLASS_DUST);
        EXPECT_EQ(aeObjectType[s], TYPE_DUST);
        // At a depth of 1280 units the limit for x and y is 1280 + 2 + 20 = 1302. The slack grows
        // with depth because an error in the axes' direction does too.
        const FixedVector c = InCamera(s);
        EXPECT_GE(c.z, -1) << s;
        EXPECT_LE(c.z, 1401) << s;
        // Inside the 45-degree cone, give or take the 8.8 truncation of the camera axes.
        EXPECT_LE(std::abs(c.x), c.z + 2 + c.z / 64) << s;
        EXPECT_LE(std::abs(c.y), c.z + 2 + c.z / 64) << s;
        EXPECT_GE(asObjectScreenRoll[s], 0);
        EXPECT_LE(asObjectScreenRoll[s], 19);
    }
    for (int s = FIRST_FAR_STAR_SLOT; s <= LAST_FAR_STAR_SLOT; ++s) {
        EXPECT_EQ(aeObjectClass[s], CLASS_FAR_STAR);
        const FixedVector& p = aShipPosition[s];
        double length = std::sqrt(double(p.x) * p.x + double(p.y) * p.y + double(p.z) * p.z);
        // The yaw and the pitch in 8.8 each shorten the unit axis by up to about 1.5%.
        EXPECT_NEAR(length, double(FAR_STAR_DISTANCE), FAR_STAR_DISTANCE * 0.04);
        // Within 45 degrees of yaw and pitch of the camera's nose.
        double along = double(VecDot(p, aShipForwardVector[CAMERA_SLOT])) / length;
        // Yaw and pitch of 45 degrees together leave 0.707 * 0.707 = 0.5 of the length along the
        // nose. The limit sits just under that to allow for rounding.
        EXPECT_GT(along, 0.49) << s;
        EXPECT_GE(asObjectSpriteFrame[s], FAR_STAR_FIRST_FRAME);
        EXPECT_LE(asObjectSpriteFrame[s], FAR_STAR_FIRST_FRAME + 5);
    }
}

TEST_F(SpaceSceneTest, DustRespawnsAroundTheMovingCamera) {
    struct Case {
        const char* name;
        int32_t speed_units; // along the camera's nose
        int min_z, max_z;    // where the new particle lies ahead
        // A factor rather than an angle: at 300 units ahead, 2 allows 2 * 150 + 2 = 302 units to
        // the side, and 1 allows 152, half as wide.
        int lateral;         // its largest right or up offset, as a multiple of 1/2 its z
    };
    const Case cases[] = {
        {"still", 0, 20, 370, 2},
        {"forward", 20, 20, 770, 1},
        {"backward", -20, 10, 50, 2},
    };
    for (const Case& c : cases) {
        FixedVector velocity;
        PlaceCamera({0, 0, 0});
        // The velocity is built from the camera's forward axis, so PlaceCamera has to turn the
        // camera first. A negative speed makes it fly backward.
        VecScale(aShipForwardVector[CAMERA_SLOT], c.speed_units * UNIT, velocity);
        aShipVelocity[CAMERA_SLOT] = velocity;
        // The place is drawn at random, so 20 rounds try the limits with different draws.
        for (int run = 0; run < 20; ++run) {
            ClearAllObjectSlots();
            MarkAllOnScreen();
            BeginUnrecordedRandom();
            UpdateStarDust(); // settles the dust centre: no drift in the call that follows
            // This slot alone is marked, so the second update has just one particle to place and
            // the checks know where to look.
            asObjectScreenX[FIRST_DUST_SLOT] = OFF_SCREEN;
            UpdateStarDust();
            EndUnrecordedRandom();
            ASSERT_EQ(aeObjectClass[FIRST_DUST_SLOT], CLASS_DUST) << c.name;
            const FixedVector p = InCamera(FIRST_DUST_SLOT);
            EXPECT_GE(p.z, c.min_z - 1) << c.name;
            EXPECT_LE(p.z, c.max_z + 1) << c.name;
            EXPECT_LE(std::abs(p.x), c.lateral * (p.z / 2) + 2) << c.name;
            EXPECT_LE(std::abs(p.y), c.lateral * (p.z / 2) + 2) << c.name;
        }
    }
}

TEST_F(SpaceSceneTest, UpdateTouchesOnlyOffScreenSlotsAndAtMostOnePerCall) {
    PlaceCamera({0, 0, 0});
    ClearAllObjectSlots();
    MarkAllOnScreen();
    BeginUnrecordedRandom();
    UpdateStarDust();
    for (int s = FIRST_DUST_SLOT; s <= LAST_FAR_STAR_SLOT; ++s)
        EXPECT_EQ(aeObjectClass[s], CLASS_FREE) << "on screen, so left alone: " << s;

    // Free and off screen: each becomes dust and is placed, one per call, in slot order.
    const uint32_t recorded = GetSimRandomState();
    for (int s : {35, 37, 40})
        asObjectScreenX[s] = OFF_SCREEN;
    UpdateStarDust();
    EXPECT_EQ(aeObjectClass[35], CLASS_DUST);
    EXPECT_EQ(aeObjectClass[37], CLASS_FREE);
    // Nothing is drawn here, so the test itself marks slot 35 as visible. Left off screen, it
    // would come first in slot order again and slot 37 would not get its turn.
    asObjectScreenX[35] = 0;
    UpdateStarDust();
    EXPECT_EQ(aeObjectClass[37], CLASS_DUST);
    EXPECT_EQ(aeObjectClass[40], CLASS_FREE);
    EXPECT_EQ(GetSimRandomState(), recorded);

    // With a field current the dust slots are handed back instead.
    MissionField field = {};
    // The field's contents are empty; the pointer being set is what changes the update's
    // behaviour. Slot 37 is dust at this point and must be released, while 40 is still free and
    // must stay so.
    pCurrentField = &field;
    asObjectScreenX[37] = OFF_SCREEN;
    asObjectScreenX[40] = OFF_SCREEN;
    UpdateStarDust();
    EXPECT_EQ(aeObjectClass[37], CLASS_FREE);
    EXPECT_EQ(aeObjectClass[40], CLASS_FREE);
    EndUnrecordedRandom();
}

TEST_F(SpaceSceneTest, FarStarsComeInOnTheSideThePlayerTurnsToward) {
    bool right_for_positive = false;
    for (int16_t yaw_rate : {int16_t(4), int16_t(-4)}) {
        PlaceCamera({0, 0, 0});
        InitStarDust();
        MarkAllOnScreen();
        anObjectYawRotation[0] = 0;
        anObjectPitchRotation[0] = 0;
        // Slot 42 holds a far star, and its starting position is kept so that a later change shows
        // the star was replaced.
        const FixedVector before = aShipPosition[42];
        asObjectScreenX[42] = OFF_SCREEN;
        BeginUnrecordedRandom();
        for (int k = 0; k < 50; ++k)
            UpdateStarDust(); // not turning: the star stays
        EXPECT_TRUE(VecEqual(aShipPosition[42], before));
        anObjectYawRotation[0] = yaw_rate;
        int replaced = 0;
        // A replacement need not come on the first call, so up to 200 are allowed and the loop
        // stops as soon as the star has moved.
        for (int k = 0; k < 200 && !replaced; ++k) {
            UpdateStarDust();
            replaced = !VecEqual(aShipPosition[42], before);
        }
        EndUnrecordedRandom();
        ASSERT_TRUE(replaced);
        // Yawed 45 degrees toward the turn, at any pitch: as far to the side as ahead.
        FixedVector v;
        // The position is used as it stands, without subtracting the camera's, because far stars
        // lie on a sphere round the origin.
        VecToShipFrame(aShipPosition[42], v, CAMERA_SLOT);
        // Pitch moves a star between y and z but leaves the length of the two together unchanged.
        // With 45 degrees of yaw that length equals the sideways part, about 0.707 of the distance
        // each.
        const double ahead = std::hypot(double(v.y), double(v.z));
        EXPECT_NEAR(double(std::abs(v.x)), ahead, ahead * 0.05);
        // The first round, turning at +4, notes the side on which the star appeared. The second,
        // at -4, must find it on the other side.
        if (yaw_rate > 0)
            right_for_positive = v.x > 0;
        else
            EXPECT_NE(v.x > 0, right_for_positive);
        anObjectYawRotation[0] = 0;
    }
}

// ---- Music ----

using FlightMusic = GameStateTest;

TEST_F(FlightMusic, StartSetsAllThreeFlagsAndStopClearsTheSwitch) {
    // Each flag starts at the opposite of what StartFlightMusic should leave, so a flag it did not
    // write would fail its check.
    nBattleMusic = 1;
    nFlightMusicControl = 0;
    nFlightMusicFirstChoice = 0;
    StartFlightMusic();
    EXPECT_EQ(nBattleMusic, 0);
    EXPECT_EQ(nFlightMusicControl, 1);
    EXPECT_EQ(nFlightMusicFirstChoice, 1);
    StopFlightMusic();
    EXPECT_EQ(nFlightMusicControl, 0);
    // Stopping clears the control flag alone; the first-choice flag keeps the value the start gave
    // it.
    EXPECT_EQ(nFlightMusicFirstChoice, 1);
}

} // namespace
