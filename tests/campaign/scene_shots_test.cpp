// The scene shots on a screen: the seated pilots through their marker pixels, the pan's key, the
// hangar's wingman, the medal case's layout, the ceremony's guards; and end to end, the real
// program's briefing room, medal ceremony, service record and both funerals (music off, so the
// casket flies its 161 frames) through the animation demo switch, their frame dumps compared by
// hash with tests/campaign/golden/*.frames.
#include "audio/audio_services.h"
#include "campaign/campaign.h"
#include "campaign/cinematics.h"
#include "campaign/pilot_roster.h"
#include "campaign/scene_shots.h"
#include "platform/clock_state.h"
#include "platform/dib.h"
#include "platform/events.h"
#include "tests/engine/raster_fixture.h"
#include "tests/support/golden.h"
#include "tests/support/sample_fixture.h"
#include "tests/support/test_support.h"
#include "tools/writers/sample_data.h"
#include "tools/writers/sample_scene_art.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

// A shape whose frame n is a block of colour n + 1 with its hot spot at the top-left corner;
// the sizes are per frame (default 1 x 1).
Bytes BlockShape(int frames, const std::map<int, int>& sizes = {}) {
    std::vector<ShapePicture> pictures;
    for (int n = 0; n < frames; ++n) {
        const auto it = sizes.find(n);
        const int size = it == sizes.end() ? 1 : it->second;
        pictures.push_back(MakeShapePicture(size, size, 0, 0, uint8_t(n + 1)));
    }
    return WriteShape(pictures);
}

class SceneShotsTest : public ScreenTest {
  protected:
    void SetUp() override {
        ScreenTest::SetUp();
        clock_reset_for_test(1, 1000);
        CacheSceneFont();
        ResetPilotRoster();
        OpenCinemaBuffer();
    }
    void TearDown() override {
        events_set_audio_hook(nullptr);
        audio_register_hooks();
        CloseCinemaBuffer();
        FreeSceneFont();
        for (uint8_t** slot : {&pSceneBackground, &pSceneSpeaker, &pSceneTalkingHeads,
                               &pScenePilotBodies, &pScenePilotHeads, &pSceneMedalArt})
            *slot = nullptr;
        art_.clear();
        ScreenTest::TearDown();
    }
    // The bytes as an art slot's block, for the life of the test.
    uint8_t* Keep(const Bytes& bytes) {
        art_.push_back(std::make_unique<ShapeBlock>(bytes));
        return reinterpret_cast<uint8_t*>(const_cast<Shape*>(art_.back()->get()));
    }
    static int Scene(int x, int y) { return ReadPixel(&sceneViewport, x, y); }
    static std::vector<uint8_t> ScenePixels() {
        std::vector<uint8_t> out;
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 320; ++x)
                out.push_back(uint8_t(Scene(x, y)));
        return out;
    }
    // Every pixel of the cinema buffer that is not 0, as (colour, x, y).
    static std::vector<std::tuple<int, int, int>> Placed() {
        std::vector<std::tuple<int, int, int>> out;
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 320; ++x)
                if (Scene(x, y)) out.emplace_back(Scene(x, y), x, y);
        return out;
    }
    // A key press posted at the n-th pump from now.
    static inline int pumps_to_key = -1;
    static void KeyAtPump() {
        if (pumps_to_key > 0 && --pumps_to_key == 0) PostEvent(GAME_EVENT_KEY_DOWN, 0, 0, 57, 0, 0);
    }

    // Font 0 as if loaded; the scenes free it when they end.
    static void CacheSceneFont() {
        if (!apLoadedFont[0])
            apLoadedFont[0] = static_cast<uint8_t*>(TaggedBlock(WriteFont(BlockFont(6, 6))));
    }
    std::vector<std::unique_ptr<ShapeBlock>> art_;
};

// ---- The briefing room's seats ----

TEST_F(SceneShotsTest, EachSeatDrawsItsHeadAndBodyWhereItsTablesPutThem) {
    const std::vector<Bytes> entries = sample_scene_art_entries();
    pScenePilotBodies = Keep(entries[SCENE_ART_PILOT_BODIES]);
    pScenePilotHeads = Keep(entries[SCENE_ART_PILOT_HEADS]);
    const Shape* bodies = reinterpret_cast<const Shape*>(pScenePilotBodies);
    const Shape* heads = reinterpret_cast<const Shape*>(pScenePilotHeads);
    const struct {
        int seat, pose, head;
        int head_x, head_y, head_frame, angle, scale, body_x, body_y;
    } cases[] = {
        {0, 0, 1, 10, 89, 1, 357, 176, 60, 133},    // the second head frame of a two-frame seat
        {1, 11, 1, 258, 52, 2, 350, 176, 316, 133}, // a one-frame seat keeps its first
        {2, 3, 0, 141, 96, 3, 0, 176, 193, 133},    {3, 4, 0, 198, 88, 4, 358, 176, 250, 134},
        {4, 9, 0, 68, 55, 5, 4, 176, 124, 133},     {5, 9, 1, 20, 21, 7, 354, 256, 103, 132},
        {6, 11, 0, 111, 14, 8, 0, 256, 191, 132},   {7, 6, 0, 209, 52, 9, 354, 256, 287, 132},
    };
    Viewport reference = sceneViewport;
    reference.owned_buffer = nullptr;
    ASSERT_TRUE(alloc_viewport(&reference, 0, 0));
    for (const auto& c : cases) {
        FillViewport(&sceneViewport, 0);
        FillViewport(&reference, 0);
        DrawSeatedPilot(c.seat, c.pose, c.head);
        DrawShapeScaled(&reference, c.head_x, c.head_y, heads, c.head_frame, c.angle, c.scale, 0);
        DrawShapeScaled(&reference, c.body_x, c.body_y, bodies, c.pose, 0, c.scale, 0);
        bool same = true, head_marker = false, body_marker = false;
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 320; ++x) {
                const int p = Scene(x, y);
                same = same && p == ReadPixel(&reference, x, y);
                head_marker = head_marker || p == sample_head_marker(c.head_frame);
                body_marker = body_marker || p == sample_body_marker(c.pose);
            }
        EXPECT_TRUE(same) << "seat " << c.seat << " pose " << c.pose;
        EXPECT_TRUE(head_marker && body_marker) << "seat " << c.seat << " pose " << c.pose;
    }
    // Seats and poses outside the tables draw nothing.
    FillViewport(&sceneViewport, 0);
    for (auto [seat, pose] : {std::pair{8, 0}, {-1, 0}, {0, 12}, {0, -1}})
        DrawSeatedPilot(seat, pose, 0);
    EXPECT_TRUE(Placed().empty());
    free_viewport(&reference);
}

// ---- The pan ----

TEST_F(SceneShotsTest, AKeyDuringThePanJumpsToTheFinalPicture) {
    // One pixel per frame: frame 1 of the background marks where the background stands.
    pSceneBackground = Keep(BlockShape(4));
    FillViewport(&sceneViewport, 0);
    pumps_to_key = 3;
    events_set_audio_hook(KeyAtPump);
    const uint32_t presents = dib_present_count();
    EXPECT_EQ(ShotBriefingPan("pan", 600), 0);
    const uint32_t drawn = dib_present_count() - presents;
    EXPECT_GT(drawn, 1u);
    EXPECT_LT(drawn, 10u);     // far fewer than the 32 steps
    EXPECT_EQ(Scene(0, 0), 2); // the end position: the background at x 0
}

TEST_F(SceneShotsTest, ThePanWithoutAKeyDrawsEveryStepOfItsSpeedTables) {
    pSceneBackground = Keep(BlockShape(4));
    FillViewport(&sceneViewport, 0);
    const uint32_t presents = dib_present_count();
    EXPECT_EQ(ShotBriefingPan("pan", 0), 0);
    EXPECT_EQ(dib_present_count() - presents, 32u);
    // The background's last two drawn steps stand at -1 and 1: the slowing speeds at the end
    // come from its table read backwards.
    EXPECT_EQ(Scene(1, 0), 2);
    EXPECT_EQ(Scene(0, 0), 0);
}

TEST_F(SceneShotsTest, AnAnimationBoundCutsTheRoomAndThePinToItsStepsThroughThePresentHook) {
    pSceneBackground = Keep(BlockShape(4));
    pSceneSpeaker = Keep(BlockShape(4));
    pSceneMedalArt = Keep(BlockShape(8));
    static int hooked;
    hooked = 0;
    dib_set_present_hook([](const uint8_t* pixels, const uint8_t* palette) {
        EXPECT_EQ(pixels, DIBgetBits());
        EXPECT_EQ(palette, DIBpalette);
        ++hooked;
        return 1;
    });
    struct Case {
        int bound;
        int room, pin; // frames presented; the medal case presents itself too, two a step
    } const cases[] = {{0, 22, 64}, {2, 2, 4}, {40, 22, 64}, {-3, 22, 64}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bound);
        SetSceneAnimationBound(c.bound);
        const uint32_t presents = dib_present_count();
        hooked = 0;
        EXPECT_EQ(ShotBriefingRoom("room", 0), 0);
        EXPECT_EQ(hooked, c.room);
        hooked = 0;
        EXPECT_EQ(ShotMedalPinned("pin", 0), 0);
        EXPECT_EQ(hooked, c.pin);
        EXPECT_EQ(dib_present_count() - presents, uint32_t(c.room + c.pin));
    }
    // The game's start value: every step.
    SetSceneAnimationBound(2);
    ResetSceneShotsState();
    pSceneBackground = Keep(BlockShape(4));
    pSceneSpeaker = Keep(BlockShape(4));
    hooked = 0;
    ShotBriefingRoom("room", 0);
    EXPECT_EQ(hooked, 22);
    dib_set_present_hook(nullptr);
}

// ---- The hangar ----

TEST_F(SceneShotsTest, TheHangarShowsALiveWingmanOnlyAndNobodyOutsideTheSquadron) {
    // Frame 6 (the layer) is 2 x 2, the pilots' frames 9..17 are 4 x 4.
    std::map<int, int> sizes = {{6, 2}};
    for (int f = 9; f <= 17; ++f)
        sizes[f] = 4;
    pSceneBackground = Keep(BlockShape(27, sizes));
    const struct {
        int wingman;
        int32_t death;
        int at_layer, beside; // colours at (200, 32) and (203, 35)
    } cases[] = {
        {3, 0, 7, 13},  // frame 12 under the layer frame 6
        {3, 5, 0, 0},   // dead: neither frame
        {0, 0, 10, 10}, // pilot 0: frame 9 over the layer
        {8, 0, 0, 0},   // outside the squadron: nobody
        {-1, 0, 0, 0},
    };
    for (const auto& c : cases) {
        FillViewport(&sceneViewport, 0);
        nSeriesWingman = int16_t(c.wingman);
        for (int32_t& death : anPilotDeath)
            death = 0;
        if (c.wingman >= 0 && c.wingman < SQUADRON_PILOTS) anPilotDeath[c.wingman] = c.death;
        hangarLayers = {0, 80, 344, 200, 278};
        DrawHangarWingman();
        EXPECT_EQ(Scene(200, 32), c.at_layer) << c.wingman << " " << c.death;
        EXPECT_EQ(Scene(203, 35), c.beside) << c.wingman << " " << c.death;
        EXPECT_EQ(Scene(278, 127), 8) << "the door is drawn in any case";
    }
}

TEST_F(SceneShotsTest, TheWingmanShotEndsWithTheLayersWhereTheirSpeedsTakeThem) {
    pSceneBackground = Keep(BlockShape(27));
    EXPECT_EQ(ShotWingman("hangar", 0), 0);
    // 48 steps of max(v + k, 0) for the five layers.
    EXPECT_EQ(hangarLayers.background, 0 - 30);
    EXPECT_EQ(hangarLayers.floor, 80 - 72);
    EXPECT_EQ(hangarLayers.front, 344 - 118);
    EXPECT_EQ(hangarLayers.wingman, 200 - 166);
    EXPECT_EQ(hangarLayers.door, 278 - 166);
}

// ---- The medal case ----

TEST_F(SceneShotsTest, TheMedalCaseLaysOutRibbonsInRowsAndStacksRepeatedStars) {
    pSceneMedalArt = Keep(BlockShape(SAMPLE_MEDAL_FRAMES));
    using P = std::tuple<int, int, int>;
    const struct {
        const char* name;
        std::vector<int> decorations; // acDecorations[0..16]
        std::vector<P> placed;        // (frame + 1, x, y), the rank insignia left out
    } cases[] = {
        {"nine ribbons: 4, 4 and 1",
         {0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1},
         {{14, 188, 78},
          {15, 199, 78},
          {16, 210, 78},
          {17, 221, 78},
          {18, 188, 81},
          {19, 199, 81},
          {20, 210, 81},
          {21, 221, 81},
          {22, 188, 84}}},
        {"the stars stack, the bars below, comet and valor once",
         {2, 1, 0, 1, 1},
         {{26, 191, 83},
          {27, 199, 83},
          {32, 216, 83},
          {33, 228, 83},
          {26, 191, 85},
          {30, 199, 85},
          {29, 191, 87}}},
        {"four ribbons from [13] fill one row; a gold star and its bar",
         {0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1},
         {{14 + 13 - 5, 188, 78},
          {14 + 14 - 5, 199, 78},
          {14 + 15 - 5, 210, 78},
          {14 + 16 - 5, 221, 78},
          {28, 207, 83},
          {31, 207, 85}}},
    };
    for (const auto& c : cases) {
        for (uint8_t& d : acDecorations)
            d = 0;
        for (size_t i = 0; i < c.decorations.size(); ++i)
            acDecorations[i] = uint8_t(c.decorations[i]);
        FillViewport(&sceneViewport, 0);
        DrawMedalCase();
        std::vector<P> placed;
        // Rows 0 and 38 hold the jacket's and the insignia's pixels.
        for (const P& p : Placed())
            if (std::get<2>(p) != 38 && std::get<2>(p) != 0) placed.push_back(p);
        EXPECT_EQ(placed, c.placed) << c.name;
    }
    // The rank's insignia on both lapels.
    pPlayerPilot->sRank = 2;
    FillViewport(&sceneViewport, 0);
    DrawMedalCase();
    EXPECT_EQ(Scene(253, 38), 33 + 2 + 1);
    int mirrored = 0;
    for (int x = 60; x <= 70; ++x)
        mirrored += Scene(x, 38) == 33 + 2 + 1;
    EXPECT_EQ(mirrored, 1);
}

// ---- The ceremony ----

TEST_F(SceneShotsTest, TheCeremonyAwardsTheMedalAgainButASecondGoldenCometIsSkipped) {
    CloseCinemaBuffer(); // the ceremony opens its own
    const struct {
        int medal;
        uint8_t held, after;
    } cases[] = {{0, 1, 2}, {2, 3, 4}, {4, 1, 2}, {3, 0, 1}, {3, 1, 1}};
    for (const auto& c : cases) {
        for (uint8_t& d : acDecorations)
            d = 0;
        acDecorations[c.medal] = c.held;
        nCurrentMedal = 1;
        CacheSceneFont();
        MedalCeremony(c.medal);
        EXPECT_EQ(acDecorations[c.medal], c.after) << c.medal << " held " << int(c.held);
        EXPECT_EQ(nCurrentMedal, c.after != c.held ? c.medal : 1) << c.medal;
        EXPECT_FALSE(CinemaBufferIsOpen());
    }
}

TEST_F(SceneShotsTest, AMedalCodeOutsideTheFiveGivesNoCeremony) {
    CloseCinemaBuffer();
    for (int medal : {-1, 5, 17, 300, -32768}) {
        for (uint8_t& d : acDecorations)
            d = 0;
        nCurrentMedal = 1;
        CacheSceneFont();
        testing::internal::CaptureStderr();
        MedalCeremony(medal);
        const std::string log = testing::internal::GetCapturedStderr();
        for (uint8_t d : acDecorations)
            EXPECT_EQ(d, 0) << medal;
        EXPECT_EQ(nCurrentMedal, 1) << medal;
        EXPECT_NE(log.find("no medal code"), std::string::npos) << log;
    }
}

// ---- End to end ----

class SceneShotsEndToEnd : public SharedSampleSet<testing::TestWithParam<const char*>> {};

// The demo case and its golden file.
struct DemoRun {
    const char* name;
    std::vector<std::string> args;
};
const DemoRun kDemoRuns[] = {
    {"briefing", {"Kzfguc", "w2", "s1", "m0"}},
    {"medal-ceremony", {"Kzfguc", "w12"}},
    {"service-record", {"Kzfguc", "w28", "s1"}},
    {"funeral-player", {"Kzfguc", "w11", "s1", "P"}},
    {"funeral-wingman", {"Kzfguc", "w22", "s1", "P"}},
};

TEST_P(SceneShotsEndToEnd, TheFramesMatchTheirKeptHashes) {
    ASSERT_TRUE(written_);
    const DemoRun* demo = nullptr;
    for (const DemoRun& d : kDemoRuns)
        if (std::string(d.name) == GetParam()) demo = &d;
    ASSERT_NE(demo, nullptr);
    TempDir dumps, home;
    ScriptedRun run;
    run.dump_dir = dumps.path();
    run.dump_ms = 1;
    run.timeout_s = 120;
    run.env = {"SR1_PRISM_TEST_CLOCK=1", "SR1_PRISM_FLIGHT_SEED=1", "SR1_PRISM_DEMO_NOWAIT=1",
               "SR1_PRISM_WINDOW=320x200", "XDG_DATA_HOME=" + home.path()};
    std::vector<std::string> argv = {BuiltProgram("sr1-prism")};
    argv.insert(argv.end(), demo->args.begin(), demo->args.end());
    const ProgramRun result = RunScripted(argv, *data_ / "SR1/GAMEDAT", run);
    ASSERT_FALSE(result.timed_out) << result.errors;
    EXPECT_EQ(result.status, 0) << result.errors;
    EXPECT_NE(result.errors.find("Animation demo over."), std::string::npos) << result.errors;

    const std::vector<std::string> frames = ListFrameDumps(dumps.path());
    EXPECT_GT(frames.size(), 1u);
    const std::string hashes = HashFiles(frames);
    ExpectGolden("campaign", std::string(demo->name) + ".frames", hashes);
}

INSTANTIATE_TEST_SUITE_P(Demos, SceneShotsEndToEnd,
                         testing::Values("briefing", "medal-ceremony", "service-record",
                                         "funeral-player", "funeral-wingman"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             for (char& c : name)
                                 if (c == '-') c = '_';
                             return name;
                         });

} // namespace
