// The demo's space frame on SDL's software renderer drawing into a surface of the test's own:
// the object sprite table and the demo's animations within its sets, the sets' loading and its
// bad inputs, frames of objects placed where the projection puts them (by hand and in a flown
// sample flight), the draw order, the cockpit's drawing in the cockpit views, the border, the
// pause panel, and drawing that leaves the simulation's random numbers alone.
#include "flight/demo_flight.h"
#include "flight/mission.h"
#include "flight/objects.h"
#include "flight/pilot_controls.h"
#include "flight/random.h"
#include "flight/ship_class.h"
#include "flight/views.h"
#include "nebulon/nbl_demo.h"
#include "nebulon/nbl_flight.h"
#include "nebulon/nbl_mission.h"
#include "nebulon/nbl_renderer.h"
#include "nebulon/nbl_space.h"
#include "nebulon/nebulon_services.h"
#include "platform/demo_window.h"
#include "platform/events.h"
#include "platform/win32.h"
#include "tests/nebulon/nbl_software_target.h"
#include "tests/support/test_support.h"
#include "tools/writers/nbl_writers.h"
#include "tests/support/sample_nebulon_folder.h"
#include "tools/writers/sample_nebulon.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int32_t U = 256; // one unit in 8.8

std::string Error() {
    return sdl_error_text();
}

// `count` frames of w x h pixels all of index `k`, centred on their placement.
std::vector<NblFrameSpec> Solid(int count, int w, int h, uint8_t k) {
    std::vector<NblFrameSpec> frames;
    for (int i = 0; i < count; ++i)
        frames.push_back({int16_t(-w / 2), int16_t(-h / 2), uint16_t(w), uint16_t(h), 1,
                          std::vector<uint8_t>(size_t(w * h), k)});
    return frames;
}

constexpr uint8_t kFighterA = 200, kFighterB = 201, kLaser = 202;

// The fixture's archives: backdrop frames 32..41 of 4 x 4 in index 40 + k (frame 35 placed at
// (-3, -1)), fighters of types 0 and 1 in their own colours, the laser's four frames, and a
// neutron gun set one frame short; no ejected pilot.
void FixtureArchives(CmfArchive* ship, CmfArchive* space) {
    std::vector<NblFrameSpec> plnt = Solid(32, 1, 1, 1);
    for (int k = 0; k < 10; ++k) {
        std::vector<NblFrameSpec> f = Solid(1, 4, 4, uint8_t(40 + k));
        if (k == 3) f[0].x = -3, f[0].y = -1;
        plnt.push_back(f[0]);
    }
    const Bytes ship_bytes = cmf_archive_bytes({
        {"PLNT", 1, frame_set_bytes(plnt), false},
        {"ST00", 1, frame_set_bytes(Solid(37, 9, 9, kFighterA)), true},
        {"ST01", 1, frame_set_bytes(Solid(37, 9, 9, kFighterB)), false},
        {"OBJT", 9, frame_set_bytes(Solid(5, 3, 3, 9)), false},
    });
    const Bytes space_bytes = cmf_archive_bytes({
        {"OBJT", 7, frame_set_bytes(Solid(4, 3, 3, kLaser)), false},
    });
    ASSERT_EQ(cmf_open_bytes(ship_bytes.data(), ship_bytes.size(), "ship.cmf", ship), 0)
        << Error();
    ASSERT_EQ(cmf_open_bytes(space_bytes.data(), space_bytes.size(), "space.cmf", space), 0)
        << Error();
}

// The cockpit's drawing as a record of the calls, each answering what the test says.
std::vector<std::string> s_calls;
int s_fail_at = -1; // the call (by number) that answers -1
int Record(const char* what) {
    s_calls.push_back(what);
    return int(s_calls.size()) - 1 == s_fail_at ? -1 : 0;
}
NblCockpitDrawing RecordingCockpit() {
    NblCockpitDrawing c;
    c.flash = [] { return Record("flash"); };
    c.target_markers = [](const NblRect*) { return Record("markers"); };
    c.sway = [](int* x, int* y) {
        *x = 3;
        *y = -2;
    };
    c.instruments = [] { return Record("instruments"); };
    c.texts = [] { return Record("texts"); };
    c.overlays = [] { return Record("overlays"); };
    return c;
}

// SDL's software renderer over a 320 x 240 surface, the demo context around it, and the
// game's objects emptied with the camera at the origin looking along +z.
class NblSpace : public testing::Test {
  protected:
    void SetUp() override {
        target_.Open();
        if (!target_.sdl) return;
        sdl_ = target_.sdl;
        context_.renderer = target_.renderer;
        context_.sprite_layer = nbl_create_sprite_layer(context_.renderer);
        ASSERT_NE(context_.sprite_layer, nullptr) << Error();
        context_.palette = NblTestPalette();
        ASSERT_EQ(nbl_font_load(context_.renderer, &context_.font, 10, "."), 0) << Error();
        FixtureArchives(&context_.ship, &context_.space);
        nbl_demo_set_context_for_test(&context_);
        nbl_set_cockpit_drawing(nullptr);
        s_calls.clear();
        s_fail_at = -1;
        ResetObjectsState();
        ResetMissionState();
        nbl_reset_flight_module();
        eViewMode = 4;
        aShipPosition[CAMERA_SLOT] = {0, 0, 0};
        aShipRightVector[CAMERA_SLOT] = {U, 0, 0};
        aShipUpVector[CAMERA_SLOT] = {0, U, 0};
        aShipForwardVector[CAMERA_SLOT] = {0, 0, U};
        asObjectRadius[CAMERA_SLOT] = 10;
    }
    void TearDown() override {
        nbl_set_cockpit_drawing(nullptr);
        nbl_free_object_sprites();
        nbl_demo_set_context_for_test(nullptr);
        if (context_.sprite_layer) nbl_texture_destroy(context_.sprite_layer);
        if (context_.font.texture) nbl_texture_destroy(context_.font.texture);
        cmf_close(&context_.ship);
        cmf_close(&context_.space);
        target_.Close();
        ResetObjectsState();
        ResetMissionState();
        nbl_reset_flight_module();
    }
    // An object of `type` at (x, y, z) whole units.
    void Place(int slot, int type, int32_t x, int32_t y, int32_t z) {
        InitObjectSlot(slot, type, -1);
        aShipPosition[slot] = {x * U, y * U, z * U};
    }
    std::vector<uint32_t> Target() { return target_.Pixels(); }
    uint32_t At(int x, int y) { return target_.At(x, y); }
    // Where the projection puts an object's centre on the 320 x 240 screen.
    static int ScreenX(int slot) { return asObjectScreenX[slot] + 160; }
    static int ScreenY(int slot) { return asObjectScreenY[slot] + 100; }
    int Draw() { return nbl_draw_space_frame(context_); }

    NblSoftwareTarget target_;
    SDL_Renderer* sdl_ = nullptr;
    NblDemoContext context_;
};

// ---- The table ----

TEST(NblSpriteTable, EachTypeNamesItsSetAndTheDemosAnimationsStayWithinIt) {
    SwapInDemoShipClasses();
    struct Case {
        int type;
        const char* chunk; // null: no art of its own
        uint32_t id, frames;
        int archive;
    };
    const Case cases[] = {
        {0, "ST00", 1, 37, NBL_ARCHIVE_SHIP},    {8, "SH08", 1, 37, NBL_ARCHIVE_SPACE},
        {14, "ST14", 1, 37, NBL_ARCHIVE_SHIP},   {21, "SH21", 1, 37, NBL_ARCHIVE_SPACE},
        {24, "OBJT", 7, 4, NBL_ARCHIVE_SPACE},   {25, "OBJT", 9, 6, NBL_ARCHIVE_SHIP},
        {26, "OBJT", 8, 3, NBL_ARCHIVE_SPACE},   {27, nullptr, 0, 0, 0},
        {28, "MS00", 1, 22, NBL_ARCHIVE_SPACE},  {31, "MS03", 1, 22, NBL_ARCHIVE_SPACE},
        {32, nullptr, 0, 0, 0},                  {33, "OBJT", 16, 14, NBL_ARCHIVE_SHIP},
        {34, "OBJT", 17, 12, NBL_ARCHIVE_SPACE}, {35, "OBJT", 18, 12, NBL_ARCHIVE_SPACE},
        {36, "OBJT", 17, 12, NBL_ARCHIVE_SPACE}, {37, "OBJT", 18, 12, NBL_ARCHIVE_SPACE},
        {38, "OBJT", 17, 12, NBL_ARCHIVE_SPACE}, {39, "OBJT", 18, 12, NBL_ARCHIVE_SPACE},
        {40, "OBJT", 17, 12, NBL_ARCHIVE_SPACE}, {41, "OBJT", 5, 33, NBL_ARCHIVE_SPACE},
        {42, "OBJT", 5, 33, NBL_ARCHIVE_SPACE},  {43, "OBJT", 6, 29, NBL_ARCHIVE_SPACE},
        {44, "OBJT", 6, 29, NBL_ARCHIVE_SPACE},  {45, "OBJT", 5, 33, NBL_ARCHIVE_SPACE},
        {46, "OBJT", 5, 33, NBL_ARCHIVE_SPACE},  {47, "OBJT", 5, 33, NBL_ARCHIVE_SPACE},
        {48, "OBJT", 2, 15, NBL_ARCHIVE_SPACE},  {49, "OBJT", 3, 20, NBL_ARCHIVE_SPACE},
        {50, "OBJT", 4, 22, NBL_ARCHIVE_SPACE},  {51, "OBJT", 10, 6, NBL_ARCHIVE_SPACE},
        {52, "OBJT", 12, 4, NBL_ARCHIVE_SPACE},  {53, "OBJT", 11, 4, NBL_ARCHIVE_SPACE},
        {54, "OBJT", 13, 8, NBL_ARCHIVE_SPACE},  {55, nullptr, 0, 0, 0},
        {56, "CKPT", 17, 13, NBL_ARCHIVE_EITHER}, {57, nullptr, 0, 0, 0},
        {-1, nullptr, 0, 0, 0},                  {58, nullptr, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        NblSpriteSource s;
        if (!c.chunk) {
            EXPECT_EQ(nbl_object_sprite_source(c.type, &s), -1);
            EXPECT_EQ(Error(), "Unsupported NBL flight object type " + std::to_string(c.type));
            continue;
        }
        ASSERT_EQ(nbl_object_sprite_source(c.type, &s), 0) << Error();
        EXPECT_STREQ(s.chunk, c.chunk);
        EXPECT_EQ(s.id, c.id);
        EXPECT_EQ(s.frames, c.frames);
        EXPECT_EQ(s.archive, c.archive);
        // Rows below the missiles animate by the demo's sequences: every frame they show lies
        // in the set (the guns, which the game leaves still, have sequences of their own).
        const ShipClass& row = aShipClass[c.type];
        if (row.object_class >= CLASS_MISSILE) continue;
        ASSERT_NE(row.sequence, nullptr);
        int entries = 0;
        for (const int32_t* w = row.sequence;; ++w, ++entries) {
            const int32_t e = *w & 0xFFFF;
            if ((e & 0xF000) == SEQUENCE_END || (e & 0xF000) == SEQUENCE_LOOP) break;
            if ((e & 0xC00) != 0) continue; // a size change
            EXPECT_LT(uint32_t(e & 0x3F), c.frames) << "entry " << entries;
        }
        EXPECT_GT(entries, 1);
    }
    // The ship explosion's step 19 shows a frame: there the cockpit's long flash starts.
    EXPECT_EQ(aShipClass[49].sequence[19] & 0xF000, 0);
    RestoreKeptShipClasses();
}

// ---- Loading ----

TEST_F(NblSpace, SetsLoadOnceWithTheirFramesAndBadSetsSayWhy) {
    ASSERT_EQ(nbl_load_object_sprites(0), 0) << Error();
    const NblSpriteSet* set = nbl_object_sprite_set(0);
    ASSERT_EQ(set->image_count, 37u);
    EXPECT_EQ(set->images[36].width, 9u);
    EXPECT_EQ(set->images[36].pixels[40], kFighterA);
    const NblImage* images = set->images;
    ASSERT_EQ(nbl_load_object_sprites(0), 0);
    EXPECT_EQ(nbl_object_sprite_set(0)->images, images) << "loaded once";

    struct Case {
        const char* what;
        int type;
        std::string error;
    };
    const Case cases[] = {
        {"one frame short", 25, "Unexpected NBL frame count in OBJT/9"},
        {"not in the archive", 26, "CMF chunk OBJT/8 not found in space.cmf"},
        {"no art of its own", 57, "Unsupported NBL flight object type 57"},
        {"past the table", 58, "Unsupported NBL flight object type 58"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(nbl_load_object_sprites(c.type), -1);
        EXPECT_EQ(Error(), c.error);
        const NblSpriteSet* bad = nbl_object_sprite_set(c.type);
        if (bad) {
            EXPECT_EQ(bad->images, nullptr);
            EXPECT_EQ(bad->absent, 0u);
        }
    }
}

TEST_F(NblSpace, AMissingEjectedPilotIsSaidOnceAndDrawsNothing) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(nbl_load_object_sprites(56), 0);
    EXPECT_EQ(nbl_load_object_sprites(56), 0);
    Place(5, 56, 0, 0, 300);
    EXPECT_EQ(Draw(), 0) << Error();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "NBL ejection pilot artwork CKPT/17 is absent from the demo data\n");
    EXPECT_EQ(nbl_object_sprite_set(56)->absent, 1u);
    EXPECT_EQ(At(ScreenX(5), ScreenY(5)), 0xFF000000u);
}

// The pilot's art comes from Spaceflight when it holds it, else from PCShipV00.
TEST_F(NblSpace, TheEjectedPilotsArtIsTakenFromEitherArchive) {
    for (bool in_space : {true, false}) {
        SCOPED_TRACE(in_space ? "Spaceflight" : "PCShipV00");
        const Bytes with = cmf_archive_bytes({{"CKPT", 17, frame_set_bytes(Solid(13, 2, 2, 7)), false}});
        const Bytes without = cmf_archive_bytes({{"CKPT", 16, frame_set_bytes(Solid(1, 2, 2, 7)), false}});
        CmfArchive ship, space;
        ASSERT_EQ(cmf_open_bytes((in_space ? without : with).data(),
                                 (in_space ? without : with).size(), "s", &ship),
                  0);
        ASSERT_EQ(cmf_open_bytes((in_space ? with : without).data(),
                                 (in_space ? with : without).size(), "p", &space),
                  0);
        NblSpriteSet set;
        EXPECT_EQ(nbl_load_sprite_set(ship, space, 56, &set), 0) << Error();
        EXPECT_EQ(set.image_count, 13u);
        EXPECT_EQ(set.absent, 0u);
        nbl_free_sprite_set(&set);
        cmf_close(&ship);
        cmf_close(&space);
    }
}

// The sample demo folder carries a set for every type the table names, with its frame count,
// under the demo's class rows.
TEST(NblSpriteTable, TheSampleFolderHoldsEverySetTheTableNames) {
    TempDir dir;
    std::string error;
    ASSERT_TRUE(WriteSampleNebulonFolder(dir / "demo", &error)) << error;
    CmfArchive ship, space;
    const std::string root = dir / "demo";
    ASSERT_EQ(cmf_open(nbl_demo_path(root.c_str(), "CMFs/PCShipV00.CMF").c_str(), &ship), 0);
    ASSERT_EQ(cmf_open(nbl_demo_path(root.c_str(), "CMFs/Spaceflight.CMF").c_str(), &space), 0);
    SwapInDemoShipClasses();
    int sets = 0;
    for (int type = 0; type < NBL_OBJECT_TYPES; ++type) {
        NblSpriteSource source;
        if (nbl_object_sprite_source(type, &source) != 0) continue;
        SCOPED_TRACE(type);
        NblSpriteSet set;
        EXPECT_EQ(nbl_load_sprite_set(ship, space, type, &set), 0) << Error();
        EXPECT_EQ(set.image_count, source.frames);
        EXPECT_EQ(set.absent, 0u);
        for (uint32_t i = 0; i < set.image_count; ++i)
            EXPECT_NE(set.images[i].pixels, nullptr) << "frame " << i << " is drawn";
        nbl_free_sprite_set(&set);
        ++sets;
    }
    EXPECT_EQ(sets, 22 + 4 + 26) << "the ships, the missiles and the others";
    RestoreKeptShipClasses();
    cmf_close(&ship);
    cmf_close(&space);
}

// ---- The frame ----

// Two fighters and a laser bolt ahead: each shows in its colour at the place the projection
// gives (160 pixels of focal length around the view centre), slots 0..9 leave their boxes for
// the target markers, and the frame's border is colour 255.
TEST_F(NblSpace, ObjectsShowWhereTheProjectionPutsThem) {
    struct Object {
        int slot, type;
        int32_t x, y, z;
        uint8_t colour;
    };
    const Object objects[] = {
        {1, 0, 100, 40, 600, kFighterA},
        {2, 1, -150, -60, 700, kFighterB},
        {12, 24, 20, -30, 200, kLaser},
    };
    for (const Object& o : objects)
        Place(o.slot, o.type, o.x, o.y, o.z);
    ASSERT_EQ(Draw(), 0) << Error();
    const std::vector<uint32_t> target = Target();
    const NblPalette& p = context_.palette;
    for (const Object& o : objects) {
        SCOPED_TRACE(o.slot);
        EXPECT_EQ(asObjectScreenX[o.slot], (int64_t(o.x) * U * 40960 / (o.z * U)) >> 8);
        EXPECT_EQ(asObjectScreenY[o.slot], (int64_t(o.y) * U * 40960 / (o.z * U)) >> 8);
        EXPECT_EQ(target[size_t(ScreenY(o.slot) * 320 + ScreenX(o.slot))], NblTexel(p, o.colour));
        if (o.slot < NBL_SPACE_HIT_RECTS) {
            const NblRect r = nbl_space_hit_rects()[o.slot];
            EXPECT_GT(r.w, 2);
            EXPECT_NEAR(r.x + r.w / 2.0, ScreenX(o.slot), 1.0);
            EXPECT_NEAR(r.y + r.h / 2.0, ScreenY(o.slot), 1.0);
        }
    }
    EXPECT_EQ(nbl_space_hit_rects()[3].w, 0) << "nothing in slot 3";
    for (auto [x, y] : {std::pair{0, 0}, {319, 5}, {7, 120}, {312, 120}, {160, 234}, {160, 239}})
        EXPECT_EQ(target[size_t(y * 320 + x)], NblTexel(p, 255)) << x << "," << y;
    EXPECT_EQ(target[size_t(6 * 320 + 8)], 0xFF000000u) << "inside the border";
}

// Farthest first, so the nearer of two overlapping objects shows; at equal depths the later
// slot is drawn last.
TEST_F(NblSpace, NearerObjectsCoverFartherOnesAndEqualDepthsKeepSlotOrder) {
    struct Case {
        const char* what;
        int32_t z3, z5;
        uint8_t shown;
    };
    const Case cases[] = {
        {"slot 3 nearer", 500, 520, kFighterA},
        {"slot 5 nearer", 520, 500, kFighterB},
        {"the same depth", 500, 500, kFighterB},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Place(3, 0, 0, 0, c.z3);
        Place(5, 1, 0, 0, c.z5);
        ASSERT_EQ(Draw(), 0) << Error();
        EXPECT_EQ(At(160, 100), NblTexel(context_.palette, c.shown));
    }
}

// From the cockpit (views 0..3) the player's own ship is not drawn; from outside it is.
TEST_F(NblSpace, ThePlayersShipShowsOnlyFromOutsideTheCockpit) {
    Place(0, 0, 0, 0, 400);
    for (auto [view, shown] : {std::pair{0, false}, {3, false}, {4, true}, {14, true}}) {
        SCOPED_TRACE(view);
        eViewMode = view;
        ASSERT_EQ(Draw(), 0) << Error();
        EXPECT_EQ(At(160, 100), shown ? NblTexel(context_.palette, kFighterA) : 0xFF000000u);
        EXPECT_EQ(nbl_space_hit_rects()[0].w > 0, shown);
    }
}

// Far backdrops are frames 32..41 of "PLNT" 1 placed by their frame's offsets; a dust particle
// is one dot of colour 128; a backdrop frame outside the ten fails the frame.
TEST_F(NblSpace, BackdropsAndDustDrawAndABadBackdropFrameFails) {
    aeObjectClass[42] = CLASS_FAR_STAR;
    aShipPosition[42] = {0, 0, 15000 * U};
    asObjectSpriteFrame[42] = 35; // 4 x 4 at (-3, -1) from its place
    InitObjectSlot(34, TYPE_DUST, -1);
    aShipPosition[34] = {-200 * U, 100 * U, 1000 * U};
    ASSERT_EQ(Draw(), 0) << Error();
    const NblPalette& p = context_.palette;
    EXPECT_EQ(At(157, 99), NblTexel(p, 43));
    EXPECT_EQ(At(160, 102), NblTexel(p, 43));
    EXPECT_EQ(At(161, 100), 0xFF000000u);
    EXPECT_EQ(At(156, 100), 0xFF000000u);
    EXPECT_EQ(At(ScreenX(34), ScreenY(34)), NblTexel(p, NBL_FAR_DOT_COLOUR));
    EXPECT_EQ(At(ScreenX(34) + 1, ScreenY(34)), 0xFF000000u);

    for (int bad : {42, 31}) {
        asObjectSpriteFrame[42] = int16_t(bad);
        EXPECT_EQ(Draw(), -1);
        EXPECT_EQ(Error(), "Invalid NBL star frame " + std::to_string(bad));
    }
}

// A frame past the loaded set fails the frame with the demo's message; a type past the table
// or without art of its own is left out with one line, however many frames show it.
TEST_F(NblSpace, BadSpriteIndicesFailOrAreLeftOutWithOneLine) {
    Place(12, 24, 0, 0, 200);
    asObjectSpriteFrame[12] = 4; // the laser has frames 0..3
    EXPECT_EQ(Draw(), -1);
    EXPECT_EQ(Error(), "Unsupported NBL frame 4 for object type 24");
    asObjectSpriteFrame[12] = -1;
    EXPECT_EQ(Draw(), -1);
    EXPECT_EQ(Error(), "Unsupported NBL frame -1 for object type 24");

    Place(12, 27, 0, 0, 200); // a flak shell: no art in the demo
    Place(8, 0, 30, 0, 300);
    aeObjectType[8] = 60; // past the table
    testing::internal::CaptureStderr();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Draw(), 0) << Error();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said,
              "NBL demo: Unsupported NBL flight object type 60; objects of type 60 are not drawn\n"
              "NBL demo: Unsupported NBL flight object type 27; objects of type 27 are not drawn\n");
    EXPECT_EQ(At(160, 100), 0xFF000000u);
}

// In the cockpit views the markers, picture (at the cockpit's sway), instruments, texts and
// overlays are drawn in that order; with the cockpit hidden only the texts; outside nothing of
// it. The first call that fails ends the frame with -1.
TEST_F(NblSpace, TheCockpitDrawsInTheCockpitViewsAndItsTextsWhenHidden) {
    // A cockpit picture of index 7 with a clear canopy above row 170.
    std::vector<NblFrameSpec> pc = Solid(1, 320, 240, 7);
    std::fill(pc[0].pixels.begin(), pc[0].pixels.begin() + 170 * 320, 0);
    pc[0].x = pc[0].y = 0;
    const Bytes pc_bytes = frame_set_bytes(pc);
    NblBlob set{const_cast<uint8_t*>(pc_bytes.data()), pc_bytes.size(), {}};
    context_.cockpit_picture = nbl_frame_texture(context_.renderer, &set, 0, context_.palette);
    ASSERT_NE(context_.cockpit_picture, nullptr) << Error();
    const NblCockpitDrawing cockpit = RecordingCockpit();
    nbl_set_cockpit_drawing(&cockpit);
    using Calls = std::vector<std::string>;
    struct Case {
        const char* what;
        int view, hidden;
        Calls calls;
    };
    const Case cases[] = {
        {"front view", 0, 0, {"flash", "markers", "instruments", "texts", "overlays"}},
        {"hidden", 0, 1, {"flash", "markers", "texts"}},
        {"chase view", 4, 0, {"flash"}},
        {"group view", 14, 0, {"flash"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s_calls.clear();
        eViewMode = c.view;
        context_.cockpit_hidden = c.hidden;
        ASSERT_EQ(Draw(), 0) << Error();
        EXPECT_EQ(s_calls, c.calls);
        const bool picture = c.view < 4 && !c.hidden;
        // Swayed 3 right and 2 up: its top row lands on row 168, its left column on x 11.
        EXPECT_EQ(At(100, 168), picture ? NblTexel(context_.palette, 7) : 0xFF000000u);
        EXPECT_EQ(At(100, 167), 0xFF000000u);
    }
    eViewMode = 0;
    context_.cockpit_hidden = 0;
    for (int fail = 0; fail < 5; ++fail) {
        SCOPED_TRACE(fail);
        s_calls.clear();
        s_fail_at = fail;
        EXPECT_EQ(Draw(), -1);
        EXPECT_EQ(s_calls.size(), size_t(fail + 1)) << "nothing after the failed call";
    }
    nbl_texture_destroy(context_.cockpit_picture);
    context_.cockpit_picture = nullptr;
}

// ---- The pause panel ----

TEST_F(NblSpace, ThePausePanelSaysHowToGoOn) {
    struct Case {
        int escape_hint, paused;
        const char* hint;
    };
    const Case cases[] = {
        {1, 1, "Press Esc or P to continue"},
        {0, 1, "Press P to continue"},
        {1, 0, "Return to the game to continue"},
        {0, 0, "Return to the game to continue"},
    };
    const NblPalette& p = context_.palette;
    std::set<std::vector<uint32_t>> hint_rows;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hint);
        EXPECT_STREQ(nbl_pause_hint(c.escape_hint, c.paused), c.hint);
        SDL_SetRenderDrawColor(sdl_, 255, 255, 255, 255);
        SDL_RenderClear(sdl_);
        ASSERT_EQ(nbl_draw_pause_overlay(context_, c.escape_hint, c.paused), 0) << Error();
        const std::vector<uint32_t> t = Target();
        auto text_in = [&](int top, int bottom) {
            int n = 0;
            for (int y = top; y < bottom; ++y)
                for (int x = 8; x < 312; ++x)
                    n += t[size_t(y * 320 + x)] == NblTexel(p, NBL_TEXT_COLOUR);
            return n;
        };
        // Each line's letters stand on its baseline; the rest of the panel is black.
        EXPECT_GT(text_in(168, 183), 20) << "GAME PAUSED";
        EXPECT_GT(text_in(188, 203), 20) << "the hint";
        EXPECT_GT(text_in(208, 223), 20) << "playing Nebulon.";
        EXPECT_EQ(t[size_t(166 * 320 + 300)], 0xFF000000u);
        EXPECT_EQ(t[size_t(227 * 320 + 8)], 0xFF000000u);
        EXPECT_EQ(t[size_t(165 * 320 + 100)], 0xFFFFFFFFu) << "above the panel";
        EXPECT_EQ(t[size_t(228 * 320 + 100)], 0xFFFFFFFFu) << "below it";
        EXPECT_EQ(t[size_t(200 * 320 + 7)], 0xFFFFFFFFu) << "left of it";
        hint_rows.insert(std::vector<uint32_t>(t.begin() + 188 * 320, t.begin() + 203 * 320));
    }
    EXPECT_EQ(hint_rows.size(), 3u) << "three different hints";
}

// ---- A flown flight ----

// The sample flight flown for some steps in the chase view, drawn from the sample folder's art:
// every ship of slots 0..9 the projection put on screen shows around its place, the frame's
// drawing draws no simulation random number, and drawing it again gives the same picture.
TEST_F(NblSpace, AFlownSampleFlightDrawsItsShipsAndLeavesTheRandomNumbersAlone) {
    TempDir dir;
    std::string error;
    ASSERT_TRUE(WriteSampleNebulonFolder(dir / "demo", &error)) << error;
    ScopedChdir in(dir / "demo");
    cmf_close(&context_.ship);
    cmf_close(&context_.space);
    ASSERT_EQ(cmf_open(nbl_demo_path(".", "CMFs/PCShipV00.CMF").c_str(), &context_.ship), 0);
    ASSERT_EQ(cmf_open(nbl_demo_path(".", "CMFs/Spaceflight.CMF").c_str(), &context_.space), 0);
    nebulon_register_hooks();
    // The game's code sees the demo running, as it does in the demo's flight.
    events_set_demo_hook([] { return 1; });
    nbl_save_game_state();
    nbl_reset_pilots();
    nbl_swap_ship_classes();
    ASSERT_EQ(nbl_convert_mission("CMFs/Data.CMF", 1, 0), 0) << Error();
    context_.ships_placed = nbl_start_mission();
    ASSERT_EQ(context_.ships_placed, 4) << Error();
    StartSimRandom(11);
    nbl_set_view(NBL_VIEW_CHASE);
    // The flight's start hides the pointer when the window has the focus; the test shows it back.
    const int pointer_shown = demo_window_show_pointer(-1);
    NblFlight flight;
    nbl_flight_begin(&flight, 1000, 1);
    bMouseFlight = 0;
    std::vector<uint8_t> keys(512, 0);
    keys[NBL_SCANCODE_SPACE] = 1; // guns: shots in the frame too
    for (int i = 0; i < 12; ++i)
        nbl_flight_input_step(keys.data(), int(keys.size()), 0);

    const uint32_t random_before = GetSimRandomState();
    ASSERT_EQ(Draw(), 0) << Error();
    EXPECT_EQ(GetSimRandomState(), random_before) << "drawing draws no simulation numbers";
    const std::vector<uint32_t> first = Target();
    int ships_seen = 0;
    for (int s = 0; s < NBL_SPACE_HIT_RECTS; ++s) {
        if (aeObjectClass[s] < CLASS_FIGHTER || asObjectScreenX[s] == OFF_SCREEN) continue;
        const NblRect r = nbl_space_hit_rects()[s];
        SCOPED_TRACE(s);
        ASSERT_GT(r.w, 0);
        EXPECT_NEAR(r.x + r.w / 2.0, ScreenX(s), 1.0);
        EXPECT_NEAR(r.y + r.h / 2.0, ScreenY(s), 1.0);
        int lit = 0;
        for (int y = std::max(r.y, 6); y < std::min(r.y + r.h, 234); ++y)
            for (int x = std::max(r.x, 8); x < std::min(r.x + r.w, 312); ++x)
                lit += first[size_t(y * 320 + x)] != 0xFF000000u;
        EXPECT_GT(lit, 0) << "its sprite shows in its box";
        ++ships_seen;
    }
    EXPECT_GE(ships_seen, 1) << "the chase view shows the player at least";
    ASSERT_EQ(Draw(), 0) << Error();
    EXPECT_EQ(Target(), first) << "the same state draws the same frame";

    nbl_free_object_sprites();
    nbl_restore_game_state();
    nbl_restore_ship_classes();
    nebulon_register_hooks();
    demo_window_show_pointer(pointer_shown);
}

} // namespace
