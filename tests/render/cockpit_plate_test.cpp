// The HD cockpit plates on a fake flight and a count of the picture loads: which plate a cockpit
// and view load, when the presenter is given the reference snapshot and the hand's area, the
// ".hand" and ".mask" files and the refusals of bad ones, and the cockpit dump's files. Then the
// renderer's plate and hand textures on the GPU: where they are drawn, and pictures refused.
#include "render/cockpit_plate.h"

#include "engine/view_window.h"
#include "engine/viewport.h"
#include "platform/presenter.h"
#include "render/d3d_renderer.h"
#include "render/gpu.h"
#include "render/hd_assets.h"
#include "tests/render/hd_test_assets.h"
#include "tests/render/renderer_window.h"
#include "tests/support/bmp_reader.h"
#include "tests/support/test_support.h"
#include "tools/writers/image_writer.h"
#include "tools/writers/writer_io.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The flight's cockpit state, as the fake flight answers it.
struct FakeCockpit {
    int type = 0, view_mode = 0, simulator = 0, stick = 0, has_hand = 1;
    int hands_drawn = 0;
    std::vector<int> drawn_frames;
};
FakeCockpit g_cockpit;

const CockpitPlateFlight kFakeFlight = {
    [] { return g_cockpit.type; },
    [] { return g_cockpit.view_mode; },
    [] { return g_cockpit.simulator; },
    [] { return g_cockpit.stick; },
    [](int frame) { g_cockpit.stick = frame; },
    [] { return g_cockpit.has_hand; },
    [] {
        ++g_cockpit.hands_drawn;
        g_cockpit.drawn_frames.push_back(g_cockpit.stick);
        // The hand's frame shows on the screen, so the dump's copies tell the frames apart.
        dibViewport.pixels[dibViewport.row_offsets[180] + 150] = uint8_t(g_cockpit.stick);
    },
};

// The loads the plates asked for: each path, null as "-"; a load of a path succeeds unless the
// path is listed as failing.
struct Loads {
    std::vector<std::string> plates, hands;
    std::string failing;
};
Loads g_loads;

const CockpitPlateIo kCountingIo = {
    [](const char* path) {
        g_loads.plates.push_back(path ? path : "-");
        return int(path && g_loads.failing != path);
    },
    [](const char* path) {
        g_loads.hands.push_back(path ? path : "-");
        return int(path && g_loads.failing != path);
    },
};

std::string HandText(int offsets, const std::string& extra = "") {
    std::string text = "# rectangle, then the offsets\n120 150 200 199\n" + extra;
    for (int i = 0; i < offsets; ++i)
        text += std::to_string(i) + " " + std::to_string(-i) + ".5\n";
    return text;
}

class CockpitPlates : public ::testing::Test {
  protected:
    void SetUp() override {
        cockpit_plate_reset_state();
        g_cockpit = FakeCockpit();
        g_loads = Loads();
        cockpit_plate_set_flight(&kFakeFlight);
        cockpit_plate_set_io(&kCountingIo);
        UseTestPack(pack_);
        unsetenv("SR1_PRISM_DUMP_COCKPIT");
        saved_screen_ = dibViewport;
        screen_.assign(64000, 0);
        for (int y = 0; y < 200; ++y) {
            offsets_[y] = uint16_t(y * 320);
            for (int x = 0; x < 320; ++x)
                screen_[size_t(y) * 320 + x] = uint8_t(x + y);
        }
        dibViewport.pixels = screen_.data();
        dibViewport.row_offsets = offsets_;
        saved_window_index_ = cViewWindowIndex;
        saved_autopilot_ = nAutopilotView;
        cViewWindowIndex = 0;
        nAutopilotView = 0;
    }
    void TearDown() override {
        dibViewport = saved_screen_;
        cViewWindowIndex = saved_window_index_;
        nAutopilotView = saved_autopilot_;
        unsetenv("SR1_PRISM_DUMP_COCKPIT");
        hd_assets_set_lookup_observer(nullptr);
        cockpit_plate_reset_state();
        hd_assets_reset_state();
    }
    void Put(const std::string& file, const std::string& text) {
        ASSERT_TRUE(WriteBytesToFile(pack_ / ("cutscenes/" + file), Bytes(text.begin(), text.end())));
    }
    // A plate, hand picture and placement for a cockpit's front view (PNG bytes are not looked at
    // by the counting loads).
    void PutFront(const std::string& cockpit, int offsets = 17) {
        Put("cockpit-" + cockpit + "-front.png", "plate");
        Put("cockpit-" + cockpit + "-front-hand.png", "hand");
        Put("cockpit-" + cockpit + "-front.hand", HandText(offsets));
    }
    // The game drew a cockpit view's art: the snapshot, then the load, as the view set-up does.
    void ShowView(int type, int view) {
        g_cockpit.type = type;
        g_cockpit.view_mode = view;
        cViewWindowIndex = uint8_t(view);
        cockpit_plate_snapshot(view);
        cockpit_plate_load(view);
    }
    // As the asset search names it.
    std::string Path(const std::string& file) const { return pack_ / ("bin/../cutscenes/" + file); }

    TempDir pack_;
    std::vector<uint8_t> screen_;
    uint16_t offsets_[200];
    Viewport saved_screen_;
    uint8_t saved_window_index_ = 0;
    int32_t saved_autopilot_ = 0;
};

TEST(CockpitPlateNames, AreTheCockpitAndTheViewJoined) {
    const struct {
        int cockpit, view;
        const char* name; // null: no name
    } cases[] = {
        {0, 0, "vuzeda-front"}, {1, 1, "viveda-right"}, {2, 2, "zazezuri-left"},
        {3, 3, "voraze-rear"},  {4, 0, "sim-front"},    {5, 0, nullptr},
        {-1, 0, nullptr},       {0, 4, nullptr},        {0, -1, nullptr},
    };
    for (const auto& c : cases) {
        char name[COCKPIT_PLATE_NAME_SIZE] = "untouched";
        EXPECT_EQ(cockpit_plate_name(c.cockpit, c.view, name), c.name ? 1 : 0)
            << c.cockpit << " " << c.view;
        if (c.name) {
            EXPECT_STREQ(name, c.name);
        }
    }
}

TEST(CockpitHandFile, NeedsTheRectangleAndAllSeventeenOffsets) {
    const struct {
        std::string text;
        int valid;
    } cases[] = {
        {HandText(17), 1},
        {HandText(16), 0},
        {HandText(18), 1}, // the 18th is not read
        {"# only a comment\n", 0},
        // A line that does not read is skipped, comments too, wherever they are.
        {HandText(17, "not numbers\n# 1 2\n"), 1},
        // Three numbers are no rectangle: the next line of four is.
        {"1 2 3\n" + HandText(17), 1},
        {"", 0},
    };
    for (const auto& c : cases) {
        CockpitHandPlacement h = {};
        EXPECT_EQ(cockpit_plate_parse_hand(c.text.data(), c.text.size(), &h), c.valid) << c.text;
    }
    CockpitHandPlacement h = {};
    const std::string text = "1 2 3\n" + HandText(17, "x\n");
    ASSERT_EQ(cockpit_plate_parse_hand(text.data(), text.size(), &h), 1);
    EXPECT_EQ(h.rect[0], 120);
    EXPECT_EQ(h.rect[3], 199);
    EXPECT_EQ(h.offset[16][0], 16);
    EXPECT_EQ(h.offset[16][1], -16.5f);
    // A line is read up to its 127th character: what follows cannot make it a rectangle.
    std::string long_line = std::string(127, ' ') + "1 2 3 4\n";
    for (int i = 0; i < 17; ++i)
        long_line += "1 2\n";
    EXPECT_EQ(cockpit_plate_parse_hand(long_line.data(), long_line.size(), &h), 0);
}

// When the presenter is handed the snapshot, and the area in which the plate always shows: a
// table over the cockpit's state after the vuzeda's (or the simulator's) front view was loaded.
TEST_F(CockpitPlates, ReferenceIsGivenOnlyForTheViewTheSnapshotAndPlateWereMadeFor) {
    struct Case {
        const char* what;
        int type = 0, view_mode = 0, window = 0, simulator = 0, autopilot = 0, has_hand = 1;
        bool shown;
        int rect[4];
    };
    const Case cases[] = {
        {"the front view", 0, 0, 0, 0, 0, 1, true, {120, 152, 203, 199}},
        {"no hand shape", 0, 0, 0, 0, 0, 0, true, {1, 1, 0, 0}},
        {"the autopilot's full screen", 0, 0, 0, 0, 1, 1, false, {1, 1, 0, 0}},
        {"another view type", 0, 1, 0, 0, 0, 1, false, {1, 1, 0, 0}},
        {"the chase view", 0, 4, 0, 0, 0, 1, false, {1, 1, 0, 0}},
        {"another view window", 0, 0, 4, 0, 0, 1, false, {1, 1, 0, 0}},
        {"another cockpit", 1, 0, 0, 0, 0, 1, false, {1, 1, 0, 0}},
        {"the chase view in the simulator, not its cockpit", 0, 4, 0, 1, 0, 1, false,
         {1, 1, 0, 0}},
    };
    PutFront("vuzeda");
    PutFront("sim");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShowView(0, 0);
        g_cockpit.type = c.type;
        g_cockpit.view_mode = c.view_mode;
        g_cockpit.simulator = c.simulator;
        g_cockpit.has_hand = c.has_hand;
        cViewWindowIndex = uint8_t(c.window);
        nAutopilotView = c.autopilot;
        int rect[4] = {7, 7, 7, 7};
        const uint8_t* reference = cockpit_plate_reference(&rect[0], &rect[1], &rect[2], &rect[3]);
        EXPECT_EQ(reference != nullptr, c.shown);
        if (reference) {
            EXPECT_EQ(std::memcmp(reference, screen_.data(), 64000), 0);
        }
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(rect[i], c.rect[i]) << i;
        nAutopilotView = 0;
    }
    // The simulator's cockpit in the simulator's chase view shows its front plate, with its hand
    // area.
    ShowView(4, 0);
    g_cockpit.view_mode = 4;
    g_cockpit.simulator = 1;
    int rect[4];
    EXPECT_NE(cockpit_plate_reference(&rect[0], &rect[1], &rect[2], &rect[3]), nullptr);
    EXPECT_EQ(rect[2], 203);
    // Each cockpit's own hand area.
    const int areas[5][4] = {{120, 152, 203, 199}, {120, 152, 205, 199}, {120, 151, 213, 199},
                             {120, 152, 205, 199}, {120, 152, 203, 199}};
    for (int type = 0; type < 5; ++type) {
        const char* names[] = {"vuzeda", "viveda", "zazezuri", "voraze", "sim"};
        PutFront(names[type]);
        ShowView(type, 0);
        g_cockpit.simulator = 0;
        ASSERT_NE(cockpit_plate_reference(&rect[0], &rect[1], &rect[2], &rect[3]), nullptr)
            << type;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(rect[i], areas[type][i]) << type;
    }
}

TEST_F(CockpitPlates, ASnapshotOfAnotherViewOrCockpitLoadsNothing) {
    PutFront("vuzeda");
    g_cockpit.type = 0;
    cockpit_plate_snapshot(1); // the right view's art, then a load for the front
    cockpit_plate_load(0);
    cockpit_plate_snapshot(0);
    g_cockpit.type = 1; // the cockpit changed since
    cockpit_plate_load(0);
    cockpit_plate_snapshot(7); // no cockpit art view
    cockpit_plate_load(7);
    EXPECT_TRUE(g_loads.plates.empty());
    EXPECT_EQ(cockpit_plate_reference(nullptr, nullptr, nullptr, nullptr), nullptr);
    // Without a screen buffer there is no snapshot.
    dibViewport.pixels = nullptr;
    g_cockpit.type = 0;
    cockpit_plate_snapshot(2);
    cockpit_plate_load(2);
    EXPECT_TRUE(g_loads.plates.empty());
}

TEST_F(CockpitPlates, TheRightViewLoadsItsPlateButNoHandFiles) {
    std::vector<std::string> looked_for;
    static std::vector<std::string>* seen = nullptr;
    seen = &looked_for;
    hd_assets_set_lookup_observer([](const char* file) { seen->push_back(file); });
    Put("cockpit-viveda-right.png", "plate");
    Put("cockpit-viveda-right-hand.png", "hand");
    Put("cockpit-viveda-right.hand", HandText(17));
    ShowView(1, 1);
    EXPECT_EQ(g_loads.plates, std::vector<std::string>{Path("cockpit-viveda-right.png")});
    EXPECT_EQ(g_loads.hands, std::vector<std::string>{"-"});
    for (const std::string& file : looked_for)
        EXPECT_EQ(file.find("hand"), std::string::npos) << file;
    EXPECT_NE(cockpit_plate_reference(nullptr, nullptr, nullptr, nullptr), nullptr);
    float rect[4], x, y;
    EXPECT_EQ(cockpit_plate_hand(rect, &x, &y), 0);
}

// A plate the renderer refuses (cut short, not a picture) leaves the game's cockpit: no
// reference, no hand, and its mask is not read.
TEST_F(CockpitPlates, APlateThatDoesNotLoadLeavesTheGamesCockpit) {
    PutFront("vuzeda");
    Put("cockpit-vuzeda-front.mask", std::string(64000, '\0'));
    g_loads.failing = Path("cockpit-vuzeda-front.png");
    ShowView(0, 0);
    EXPECT_EQ(g_loads.plates,
              (std::vector<std::string>{Path("cockpit-vuzeda-front.png"), "-"}));
    EXPECT_EQ(g_loads.hands, std::vector<std::string>{"-"});
    EXPECT_EQ(cockpit_plate_reference(nullptr, nullptr, nullptr, nullptr), nullptr);
    float rect[4], x, y;
    EXPECT_EQ(cockpit_plate_hand(rect, &x, &y), 0);
    EXPECT_EQ(cockpit_plate_mask()[0], 255);
}

TEST_F(CockpitPlates, TheSameCockpitAndViewAreLoadedOnce) {
    PutFront("vuzeda");
    ShowView(0, 0);
    ShowView(0, 0);
    EXPECT_EQ(g_loads.plates.size(), 1u);
    EXPECT_EQ(g_loads.hands.size(), 1u);
    ShowView(0, 1); // no plate for the right view: the plate is emptied
    ShowView(0, 0);
    EXPECT_EQ(g_loads.plates, (std::vector<std::string>{Path("cockpit-vuzeda-front.png"), "-",
                                                        Path("cockpit-vuzeda-front.png")}));
}

TEST_F(CockpitPlates, HandFollowsTheStickFrameAndFrameSeventeenOnUsesFrameZero) {
    PutFront("vuzeda");
    ShowView(0, 0);
    float rect[4], x, y;
    const struct {
        int stick;
        float x, y;
    } cases[] = {{0, 0, 0.5f}, {5, 5, -5.5f}, {16, 16, -16.5f}, {17, 0, 0.5f}, {20, 0, 0.5f},
                 {-3, 0, 0.5f}};
    for (const auto& c : cases) {
        g_cockpit.stick = c.stick;
        ASSERT_EQ(cockpit_plate_hand(rect, &x, &y), 1) << c.stick;
        EXPECT_EQ(x, c.x) << c.stick;
        EXPECT_EQ(y, c.y) << c.stick;
    }
    EXPECT_EQ(rect[0], 120);
    EXPECT_EQ(rect[1], 150);
}

// A bad or missing hand takes only the hand away: the plate stays, the game's hand shows over it
// (no area of its own), and the renderer's hand is emptied.
TEST_F(CockpitPlates, ABadHandFileOrPictureLeavesTheGamesHand) {
    const struct {
        const char* what;
        int offsets;
        bool picture, loads;
        const char* line; // in the log, after the file's path
    } cases[] = {
        {"sixteen offsets", 16, true, true, ".hand lacks the hand's rectangle and 17 offsets"},
        {"no hand picture", 17, false, true, nullptr},
        {"a hand picture that does not load", 17, true, false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        cockpit_plate_reset_state();
        cockpit_plate_set_flight(&kFakeFlight);
        cockpit_plate_set_io(&kCountingIo);
        g_loads = Loads();
        std::filesystem::remove_all(pack_ / "cutscenes");
        std::filesystem::create_directories(pack_ / "cutscenes");
        PutFront("vuzeda", c.offsets);
        if (!c.picture) std::filesystem::remove(Path("cockpit-vuzeda-front-hand.png"));
        if (!c.loads) g_loads.failing = Path("cockpit-vuzeda-front-hand.png");
        testing::internal::CaptureStderr();
        ShowView(0, 0);
        const std::string log = testing::internal::GetCapturedStderr();
        if (c.line) {
            EXPECT_NE(log.find(Path("cockpit-vuzeda-front") + c.line), std::string::npos) << log;
        }
        float rect[4], x, y;
        EXPECT_EQ(cockpit_plate_hand(rect, &x, &y), 0);
        ASSERT_FALSE(g_loads.hands.empty());
        EXPECT_EQ(g_loads.hands.back(), "-");
        int area[4];
        EXPECT_NE(cockpit_plate_reference(&area[0], &area[1], &area[2], &area[3]), nullptr);
        EXPECT_GT(area[0], area[2]) << "no area where the plate always shows";
    }
}

TEST_F(CockpitPlates, MaskIsUsedOnlyAtExactlyItsSizeAndWithAPlate) {
    const struct {
        const char* what;
        size_t size;
        bool plate;
        bool used;
    } cases[] = {
        {"64000 bytes", 64000, true, true},
        {"63999 bytes", 63999, true, false},
        {"64001 bytes", 64001, true, false},
        {"empty", 0, true, false},
        {"no plate", 64000, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        cockpit_plate_reset_state();
        cockpit_plate_set_flight(&kFakeFlight);
        cockpit_plate_set_io(&kCountingIo);
        std::filesystem::remove_all(pack_ / "cutscenes");
        std::filesystem::create_directories(pack_ / "cutscenes");
        if (c.plate) Put("cockpit-vuzeda-rear.png", "plate");
        std::string mask(c.size, '\x07');
        if (c.size) mask[0] = 0;
        Put("cockpit-vuzeda-rear.mask", mask);
        testing::internal::CaptureStderr();
        ShowView(0, 3);
        const std::string log = testing::internal::GetCapturedStderr();
        const uint8_t* got = cockpit_plate_mask();
        ASSERT_NE(got, nullptr);
        if (c.used) {
            EXPECT_EQ(got[0], 0);
            EXPECT_EQ(got[63999], 7);
        } else {
            int all = 0;
            for (int i = 0; i < 64000; ++i)
                all += got[i] == 255;
            EXPECT_EQ(all, 64000);
        }
        const bool refused = c.plate && !c.used;
        EXPECT_EQ(log.find(Path("cockpit-vuzeda-rear.mask") + " is not 64000 bytes") !=
                      std::string::npos,
                  refused)
            << log;
    }
}

// SR1_PRISM_DUMP_COCKPIT: the loaded view's snapshot in the frame's palette, its 3D-view mask in
// greys, the view's centre and window corner, and the hand at each stick frame; the stick frame
// is put back after.
TEST_F(CockpitPlates, DumpWritesTheSnapshotTheViewAndEveryHandFrame) {
    TempDir dumps;
    const std::string dir = dumps / "cockpits"; // made when missing
    setenv("SR1_PRISM_DUMP_COCKPIT", dir.c_str(), 1);
    std::vector<uint8_t> palette(1024);
    for (int i = 0; i < 1024; ++i)
        palette[size_t(i)] = uint8_t(i * 7);
    g_cockpit.stick = 9;
    const int16_t saved_x = sViewCentreX, saved_y = sViewCentreY;
    const ViewWindow* saved_window = pViewWindow;
    const ViewWindow window = {200, 100, 12, 34, nullptr, 0};
    pViewWindow = &window;
    sViewCentreX = 100;
    sViewCentreY = 55;
    ShowView(0, 0);
    // The screen changed since the snapshot: the dump writes the snapshot.
    const std::vector<uint8_t> snapshot = screen_;
    screen_[0] = 99;
    g_cockpit.view_mode = 1; // not the view asked for: nothing, and the request is dropped
    testing::internal::CaptureStderr();
    cockpit_dump_if_due(palette.data());
    g_cockpit.view_mode = 0;
    cockpit_dump_if_due(palette.data());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(std::filesystem::exists(dir));

    cViewWindowIndex = 1; // asked again, by the next load
    cockpit_plate_load(1);
    cViewWindowIndex = 0;
    cockpit_plate_load(0);
    cockpit_dump_if_due(nullptr); // no palette: nothing
    EXPECT_FALSE(std::filesystem::exists(dir));
    cockpit_plate_load(0);
    testing::internal::CaptureStderr();
    cockpit_dump_if_due(palette.data());
    const std::string log = testing::internal::GetCapturedStderr();
    std::vector<uint8_t> space(64000);
    present_build_cockpit_mask(space.data());
    pViewWindow = saved_window;
    sViewCentreX = saved_x;
    sViewCentreY = saved_y;
    EXPECT_EQ(log, "cockpit: dumped " + dir + "/vuzeda-front\n");

    BmpImage image;
    std::string error;
    ASSERT_TRUE(ReadBmpFile(dir + "/vuzeda-front.bmp", &image, &error)) << error;
    EXPECT_EQ(image.width, 320);
    EXPECT_EQ(image.height, 200);
    EXPECT_EQ(image.indices, snapshot);
    EXPECT_EQ(image.palette, palette);
    ASSERT_TRUE(ReadBmpFile(dir + "/vuzeda-front-space.bmp", &image, &error)) << error;
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(image.palette[size_t(4 * i)], i);
    for (int i = 0; i < 64000; ++i)
        ASSERT_EQ(image.indices[size_t(i)], space[size_t(i)] ? 255 : 0) << i;
    std::ifstream view(dir + "/vuzeda-front-view.txt");
    std::stringstream text;
    text << view.rdbuf();
    EXPECT_EQ(text.str(), "100 55 12 34\n");
    for (int frame = 0; frame < 17; ++frame) {
        char name[64];
        std::snprintf(name, sizeof name, "/vuzeda-front-hand%02d.bmp", frame);
        ASSERT_TRUE(ReadBmpFile(dir + name, &image, &error)) << error;
        EXPECT_EQ(image.index_at(150, 180), frame) << name;
    }
    EXPECT_EQ(g_cockpit.stick, 9);
    EXPECT_EQ(g_cockpit.drawn_frames.back(), 9) << "the hand is drawn again at its own frame";
    EXPECT_EQ(g_cockpit.hands_drawn, 18);
    // The request was cleared.
    EXPECT_FALSE(std::filesystem::exists(dir + "/vuzeda-front-hand17.bmp"));
    std::filesystem::remove_all(dir);
    cockpit_dump_if_due(palette.data());
    EXPECT_FALSE(std::filesystem::exists(dir));
}

} // namespace

namespace {

// The renderer's plate and hand textures on the GPU layer, in a small hidden window.
class CockpitPlateTextures : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("SR1_PRISM_PIXEL_FILTER", "0", 1);
        setenv("SR1_PRISM_COCKPIT_BOB", "0", 1);
        window_ = OpenRendererWindow("plate test", 640, 480);
        ASSERT_NE(window_, nullptr);
        testing::internal::CaptureStderr();
        const int started = d3d_start(window_);
        const std::string log = testing::internal::GetCapturedStderr();
        if (!started && log.find("unsupported") != std::string::npos) GTEST_SKIP() << log;
        ASSERT_EQ(started, 1) << log;
    }
    void TearDown() override {
        d3d_stop();
        if (window_) SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        unsetenv("SR1_PRISM_PIXEL_FILTER");
        unsetenv("SR1_PRISM_COCKPIT_BOB");
    }
    std::string Picture(const std::string& name, int w, int h, uint32_t rgb) {
        std::vector<uint8_t> rgba(size_t(w) * h * 4);
        for (size_t i = 0; i < rgba.size(); i += 4) {
            rgba[i] = uint8_t(rgb >> 16), rgba[i + 1] = uint8_t(rgb >> 8), rgba[i + 2] = uint8_t(rgb);
            rgba[i + 3] = 255;
        }
        const std::string path = dir_ / name;
        EXPECT_TRUE(WriteBytesToFile(path, png_encode_rgba(rgba.data(), uint32_t(w), uint32_t(h))));
        return path;
    }
    // A see-through frame presented; the window pixel at game pixel (x, y) (640 x 480: 2 x 2.4).
    std::vector<uint32_t> Present() {
        const std::vector<uint32_t> frame(64000, 0x00102030u);
        EXPECT_EQ(d3d_present_frame(reinterpret_cast<const uint8_t*>(frame.data()), 160, 100), 1);
        std::vector<uint32_t> out(640 * 480);
        EXPECT_EQ(gpu_read_pixels(nullptr, 0, 0, 640, 480, out.data(), 640 * 4), GpuStatus::ok);
        return out;
    }
    static uint32_t At(const std::vector<uint32_t>& out, double x, double y) {
        return out[size_t(y * 2.4) * 640 + size_t(x * 2)] & 0xFFFFFFu;
    }
    SDL_Window* window_ = nullptr;
    TempDir dir_;
};

TEST_F(CockpitPlateTextures, PlateAndHandShowUnderTheFrameAndTheHandLeansWithItsOffset) {
    const std::string plate = Picture("plate.png", 64, 48, 0x2060A0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(d3d_load_cockpit_plate(plate.c_str()), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "cockpit plate: " + plate + " (64x48)\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(d3d_load_plate_hand(Picture("hand.png", 16, 16, 0xE02020).c_str()), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    d3d_show_cockpit_plate(1);
    const float rect[4] = {100, 100, 120, 120};
    d3d_place_plate_hand(1, rect, 0, 0);
    std::vector<uint32_t> out = Present();
    EXPECT_EQ(At(out, 50, 50), 0x2060A0u);
    EXPECT_EQ(At(out, 110, 101), 0xE02020u);
    // The offset moves the top corners: near the top the hand stands 40 pixels to the right.
    d3d_place_plate_hand(1, rect, 40, 0);
    out = Present();
    EXPECT_EQ(At(out, 110, 101), 0x2060A0u);
    EXPECT_EQ(At(out, 148, 101), 0xE02020u);
    EXPECT_EQ(At(out, 110, 119.5), 0xE02020u) << "the bottom stays";
    d3d_place_plate_hand(0, rect, 0, 0);
    out = Present();
    EXPECT_EQ(At(out, 110, 110), 0x2060A0u);
    d3d_show_cockpit_plate(0);
    out = Present();
    EXPECT_EQ(At(out, 50, 50), 0u);
}

// A plate or hand picture that does not decode (cut short, or no picture at all) is refused with
// lines naming it, and what was shown before is no longer drawn: the game's cockpit shows.
TEST_F(CockpitPlateTextures, APictureThatDoesNotDecodeEmptiesThePlateOrTheHand) {
    const std::string plate = Picture("plate.png", 64, 48, 0x2060A0);
    const std::string hand = Picture("hand.png", 16, 16, 0xE02020);
    std::ifstream in(plate, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string cut = dir_ / "cut.png";
    ASSERT_TRUE(WriteBytesToFile(cut, Bytes(bytes.begin(), bytes.begin() + bytes.size() / 2)));
    const float rect[4] = {100, 100, 120, 120};
    for (const std::string& bad : {cut, dir_ / "missing.png"}) {
        SCOPED_TRACE(bad);
        ASSERT_EQ(d3d_load_cockpit_plate(plate.c_str()), 1);
        ASSERT_EQ(d3d_load_plate_hand(hand.c_str()), 1);
        d3d_show_cockpit_plate(1);
        d3d_place_plate_hand(1, rect, 0, 0);
        testing::internal::CaptureStderr();
        EXPECT_EQ(d3d_load_plate_hand(bad.c_str()), 0);
        std::string log = testing::internal::GetCapturedStderr();
        if (bad == cut) {
            EXPECT_NE(log.find("image " + bad + ": "), std::string::npos) << log;
        }
        std::vector<uint32_t> out = Present();
        EXPECT_EQ(At(out, 110, 110), 0x2060A0u) << "no hand";
        testing::internal::CaptureStderr();
        EXPECT_EQ(d3d_load_cockpit_plate(bad.c_str()), 0);
        log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("cockpit plate: can't read " + bad + "\n"), std::string::npos) << log;
        d3d_show_cockpit_plate(1);
        out = Present();
        EXPECT_EQ(At(out, 50, 50), 0u) << "no plate";
    }
    // No path: nothing to show.
    ASSERT_EQ(d3d_load_cockpit_plate(plate.c_str()), 1);
    EXPECT_EQ(d3d_load_cockpit_plate(nullptr), 0);
    d3d_show_cockpit_plate(1);
    EXPECT_EQ(At(Present(), 50, 50), 0u);
}

} // namespace
