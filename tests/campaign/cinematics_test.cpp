// The cinematics: the scene actors' frame scripts, the crew's spots and the fighter type as
// pure functions; on a screen with the sample data set, the hangar arrival's crew and caption,
// the frame cadence, the launch's start, the ejection's pod and the abandoned fighter's end.
#include "audio/audio_services.h"
#include "campaign/cinematics.h"
#include "campaign/scene_actors.h"
#include "engine/packet.h"
#include "engine/shape.h"
#include "engine/text.h"
#include "flight/campaign_record.h"
#include "flight/cockpit.h"
#include "flight/flight_loop.h"
#include "flight/mission.h"
#include "flight/objects.h"
#include "flight/ship_class.h"
#include "flight/space_scene.h"
#include "flight/views.h"
#include "platform/clock_state.h"
#include "platform/dib.h"
#include "platform/event_queue.h"
#include "platform/standin_log.h"
#include "render/render_services.h"
#include "tests/campaign/movie_lookups.h"
#include "tests/engine/raster_fixture.h"
#include "tests/support/game_state_fixture.h"
#include "tests/support/sample_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

// ---- Frame scripts ----

std::vector<int> Shown(const int16_t* script, int draws, uint8_t* flag = nullptr) {
    SceneActor actor = {};
    actor.script = script;
    actor.flag = 1;
    std::vector<int> out;
    for (int n = 0; n < draws; ++n)
        out.push_back(NextSceneActorFrame(&actor));
    if (flag) *flag = actor.flag;
    return out;
}

TEST(SceneActorScripts, FramesJumpsAndHoldsShowTheEntriesInTurn) {
    constexpr int16_t J = SCENE_SCRIPT_JUMP, HOLD = SCENE_SCRIPT_HOLD;
    const int16_t walk[] = {0, 1, 2, 3, 4, 5, J | 0};
    const int16_t hold[] = {0, 1, 2, HOLD, 7};
    const int16_t jump_to_jump[] = {0, 6, J | 3, J | 1};
    const struct {
        const char* what;
        const int16_t* script;
        std::vector<int> shown;
        uint8_t flag;
    } cases[] = {
        // The first draw reads the entry after index 0; the jump shows its target and goes on
        // past the entry after it.
        {"walk", walk, {1, 2, 3, 4, 5, 0, 2, 3, 4, 5, 0, 2}, 1},
        {"hold", hold, {1, 2, 2, 2, 2, 2}, 0},
        {"jump to a jump", jump_to_jump, {6, 6, 6, 6}, 1},
    };
    for (const auto& c : cases) {
        uint8_t flag = 9;
        EXPECT_EQ(Shown(c.script, int(c.shown.size()), &flag), c.shown) << c.what;
        EXPECT_EQ(flag, c.flag) << c.what;
    }
}

TEST(SceneActorScripts, AnEntryWithTopBitsElevenHoldsInsteadOfBeingReadForEver) {
    const int16_t script[] = {0, 3, 0xC0 | 5, 4};
    uint8_t flag = 1;
    EXPECT_EQ(Shown(script, 4, &flag), (std::vector<int>{3, 3, 3, 3}));
    EXPECT_EQ(flag, 0);
    // Nothing but such entries still gives a frame.
    const int16_t only[] = {0xC0, 0xC0, 0xC0};
    EXPECT_EQ(Shown(only, 2), (std::vector<int>{0, 0}));
}

TEST(SceneActorScripts, TheBuiltInActorsAndTheirMotion) {
    ResetSceneActorsState();
    EXPECT_EQ(aSceneActor[0].base_frame, 2);
    EXPECT_EQ(aSceneActor[1].base_frame, 10);
    EXPECT_EQ(aSceneActor[2].base_frame, 13);
    EXPECT_EQ(aSceneActor[3].script_index, SCENE_ACTOR_NO_SCRIPT);
    EXPECT_EQ(aSceneActor[4].base_frame, 1);
    // The wave: 0, 0, 1, 2, 2, 2, 2, 2, 1, 1, then back to the start.
    std::vector<int> wave;
    for (int n = 0; n < 11; ++n)
        wave.push_back(NextSceneActorFrame(&aSceneActor[1]));
    EXPECT_EQ(wave, (std::vector<int>{0, 1, 2, 2, 2, 2, 2, 1, 1, 0, 1}));
    // Setting an actor restarts its script; one without a script keeps none.
    SetSceneActor(10, 20, 3, -1, nullptr, 128, 0, SHAPE_FLIP_X, 1);
    EXPECT_EQ(aSceneActor[1].script_index, 0);
    SetSceneActor(0, 0, 0, 0, nullptr, 256, 0, 0, 3);
    EXPECT_EQ(aSceneActor[3].script_index, SCENE_ACTOR_NO_SCRIPT);
    pSceneActorViewport = nullptr;
    DrawSceneActor(1);
    DrawSceneActor(1);
    EXPECT_EQ(aSceneActor[1].x, 16);
    EXPECT_EQ(aSceneActor[1].y, 18);
    ResetSceneActorsState();
}

// ---- The crew and the fighter type ----

TEST(HangarCrew, EightCrewPerDamageLevelAtDistinctSpots) {
    // Levels outside 0..3 are clamped, so the distinct draws always find their spots.
    const struct {
        int damage, crew;
    } cases[] = {{0, 0}, {1, 8}, {2, 16}, {3, 24}, {4, 24}, {1000, 24}, {-3, 0}};
    for (const auto& c : cases) {
        int8_t spots[CREW_SPOTS];
        std::fill(std::begin(spots), std::end(spots), int8_t(-1));
        ASSERT_EQ(ChooseCrewSpots(c.damage, spots), c.crew) << c.damage;
        std::set<int> distinct(spots, spots + c.crew);
        EXPECT_EQ(int(distinct.size()), c.crew) << c.damage;
        for (int n = 0; n < c.crew; ++n)
            EXPECT_TRUE(spots[n] >= 0 && spots[n] < CREW_SPOTS) << c.damage;
        EXPECT_EQ(c.crew < CREW_SPOTS ? spots[c.crew] : -1, -1) << "wrote past the crew";
    }
}

TEST(HangarCrew, TheCrewTableBeginsWithItsKnownSpots) {
    const CrewSpot type0[4] = {{2, 23, 5}, {3, -112, 16}, {6, -94, -23}, {6, -26, 5}};
    const CrewSpot type1[3] = {{3, -88, 20}, {6, -57, 29}, {7, -139, 63}};
    for (int n = 0; n < 4; ++n)
        EXPECT_TRUE(kCrewSpots[0][n].frame == type0[n].frame &&
                    kCrewSpots[0][n].dx == type0[n].dx && kCrewSpots[0][n].dy == type0[n].dy)
            << n;
    for (int n = 0; n < 3; ++n)
        EXPECT_TRUE(kCrewSpots[1][n].frame == type1[n].frame &&
                    kCrewSpots[1][n].dx == type1[n].dx && kCrewSpots[1][n].dy == type1[n].dy)
            << n;
}

class FighterTypeTest : public GameStateTest {};

TEST_F(FighterTypeTest, ATypeOutsideTheFourIsClampedWhereverItComesFrom) {
    const struct {
        int value, type;
    } cases[] = {{0, 0}, {3, 3}, {4, 3}, {77, 3}, {-1, 0}, {-32768, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(ClampFighterType(c.value), c.type) << c.value;

    // A mission ship of the player's own gives the type; one of the scenes' ships does not.
    asMissionHeader[HEADER_PLAYER_SHIP] = 2;
    aMissionShip[2].type = 1;
    ePlayerShipType = 3;
    EXPECT_EQ(SceneFighterType(), 1);
    aMissionShip[2].type = 17; // a capital ship named by a bad mission
    EXPECT_EQ(SceneFighterType(), 3);
    asMissionHeader[HEADER_PLAYER_SHIP] = 40;
    EXPECT_EQ(SceneFighterType(), 3);
    ePlayerShipType = 9; // from a save
    EXPECT_EQ(SceneFighterType(), 3);
}

// ---- On the screen with the sample set ----

std::string g_glyphs;
void CaptureGlyph(int, int character, int, int, int, int, const uint8_t*, int, int, int, int, int) {
    g_glyphs += char(character);
}

class CinematicsScreenTest : public SharedSampleData<ScreenTest> {
  protected:
    void SetUp() override {
        SharedSampleData<ScreenTest>::SetUp();
        dib_set_clock(nullptr, nullptr);
        clock_reset_for_test(1, 1000);
        ASSERT_TRUE(UseSampleData());
        g_glyphs.clear();
    }
    void TearDown() override {
        if (bSpaceSceneOpen) CloseSpaceScene();
        shape_set_glyph_hook(nullptr);
        render_register_hooks();
        SetTextWindow(&screenTextWindow);
        SharedSampleData<ScreenTest>::TearDown();
    }
    static void CacheSceneFont() {
        if (!apLoadedFont[0])
            apLoadedFont[0] = static_cast<uint8_t*>(TaggedBlock(WriteFont(BlockFont(6, 6))));
    }
    // The space scene of a sortie with the player's Vuzeda in slot 0.
    static void OpenSortieSpace() {
        OpenSpaceScene(1);
        LoadCockpit(0);
        InitObjectSlot(0, 0, 0);
    }
};

TEST_F(CinematicsScreenTest, TheArrivalBringsCrewByDamageAndSaysItsCaption) {
    const struct {
        int damage, crew;
        const char* caption;
    } cases[] = {
        {0, 0, "You got away pretty clean, sir!"},
        {3, 24, "Glad to see you made it back alive, sir."},
        {9, 24, "Glad to see you made it back alive, sir."},
    };
    for (const auto& c : cases) {
        CacheSceneFont();
        g_glyphs.clear();
        shape_set_glyph_hook(CaptureGlyph);
        PlayHangarArrival(c.damage);
        shape_set_glyph_hook(nullptr);
        EXPECT_EQ(hangarScene.crew_count, c.crew) << c.damage;
        std::set<int> spots(hangarScene.crew_spot, hangarScene.crew_spot + hangarScene.crew_count);
        EXPECT_EQ(int(spots.size()), c.crew) << c.damage;
        EXPECT_EQ(g_glyphs, c.caption) << c.damage;
        // The arrival's sequence has run out on its last frame, 0.
        EXPECT_EQ(hangarScene.sprite_frame, 0) << c.damage;
        EXPECT_FALSE(CinemaBufferIsOpen());
    }
}

// The movies' caption and title cues: the movie shows through colour 0, the text lies over it.
TEST_F(CinematicsScreenTest, MovieCaptionsAndTitlesDrawOverTheClearedFrame) {
    auto colours_in = [](int top, int bottom) {
        std::set<int> seen;
        for (int y = top; y <= bottom; ++y)
            for (int x = 0; x < FRAME_WIDTH; ++x)
                seen.insert(dibViewport.pixels[y * FRAME_WIDTH + x]);
        return seen;
    };
    CacheSceneFont();
    TextWindow* before = pCurrentTextWindow;
    for (const char* caption : {"Vuzeda away. Good hunting, pilot.", ""}) {
        FillViewport(&dibViewport, 5); // what the frame held
        g_glyphs.clear();
        shape_set_glyph_hook(CaptureGlyph);
        ShowMovieCaption(caption);
        shape_set_glyph_hook(nullptr);
        EXPECT_EQ(g_glyphs, caption);
        EXPECT_EQ(pCurrentTextWindow, before);
        EXPECT_EQ(colours_in(0, 151), std::set<int>{5}) << "only the caption rows are cleared";
        const std::set<int> below = colours_in(152, 199);
        EXPECT_EQ(below.count(5), 0u) << "the caption rows are cleared";
        EXPECT_EQ(below.size() > 1, *caption != 0) << "the caption's glyphs";
    }

    const Shape* big_font_before = pBigFont;
    pBigFont = static_cast<const Shape*>(GetPacket(9, 1, PACKET_MAY_FAIL));
    ASSERT_NE(pBigFont, nullptr);
    // Without the scene buffer the title is drawn on the frame itself; with it, drawn there and
    // copied over the picture rows.
    for (bool buffer : {false, true}) {
        if (buffer) OpenCinemaBuffer();
        FillViewport(&dibViewport, 5);
        ShowMovieTitle("THE END");
        const std::set<int> colours = colours_in(24, 151);
        EXPECT_EQ(colours.count(5), 0u) << buffer;
        EXPECT_EQ(colours.count(0), 1u) << buffer;
        EXPECT_GE(colours.size(), 2u) << buffer << ": no title drawn";
        if (buffer) CloseCinemaBuffer();
    }
    pBigFont = big_font_before;
}

TEST_F(CinematicsScreenTest, ThreeFramesPerDrawTakeAsManyStepsButDrawEveryThird) {
    // The departure moves through 10 + 27 + 23 steps; at three steps per drawn frame it draws
    // steps 0, 3, .. 57 and the last, which is always drawn: 21 of the 60.
    int presents[2] = {};
    for (int rate : {1, 3}) {
        cEscapePressed = 0;
        bSceneMovieShown = 0;
        sFramesPerDraw = int16_t(rate);
        const uint32_t before = dib_present_count();
        PlayHangarDeparture();
        presents[rate == 3] = int(dib_present_count() - before);
        EXPECT_EQ(hangarScene.fighter_x, -40 + 4 * 37) << rate;
        EXPECT_EQ(hangarScene.counter_frame, 35) << rate;
    }
    sFramesPerDraw = 1;
    EXPECT_EQ(presents[0] - presents[1], 60 - 21);
}

TEST_F(CinematicsScreenTest, EscapeInTheScrambleSkipsTheDepartureAndTheLaunch) {
    standin_log_begin();
    cEscapePressed = 1;
    bSceneMovieShown = 0;
    const uint32_t before = dib_present_count();
    PlayHangarDeparture();
    EXPECT_EQ(dib_present_count(), before);
    EXPECT_EQ(cEscapePressed, 1);
    EXPECT_EQ(bSceneMovieShown, 0);
    // The launch then only sets up the front view, and starts the flight on a drawn frame.
    OpenSortieSpace();
    sFrameSkipCountdown = -7;
    PlayLaunchScene();
    EXPECT_EQ(sFrameSkipCountdown, 1);
    EXPECT_EQ(eViewMode, VIEW_FRONT);
    EXPECT_EQ(cEscapePressed, 0);
    standin_log_end();
}

TEST_F(CinematicsScreenTest, TheDrawnLaunchClosesTheBaySectionsInAndEndsOnADrawnFrame) {
    OpenSortieSpace();
    cEscapePressed = 0;
    sFrameSkipCountdown = 3;
    const uint32_t before = dib_present_count();
    PlayLaunchScene();
    EXPECT_GT(dib_present_count(), before);
    EXPECT_EQ(nAutopilotState, 0);
}

// Each present notes itself, and the first present after the fighter in slot 0 was blown up
// (its special manoeuvre 9, breaking up).
constexpr int32_t kBreakingUp = 9;
bool g_watching = false;
bool g_script_seen = false;
int32_t g_pod_first_step = -1; // the step count at the pod scene's first drawn frame
int32_t g_gone_step = -1;      // and when the fighter was first seen breaking up
void NotePresent() {
    // The pod scene is the part flown under the camera script.
    if (g_watching && !g_script_seen && bCameraScriptRunning) {
        g_pod_first_step = nSpaceFrame;
        g_script_seen = true;
    }
    if (g_watching && aeSpecialManeuver[0] == kBreakingUp) {
        g_gone_step = nSpaceFrame;
        g_watching = false;
    }
}

TEST_F(CinematicsScreenTest, TheAbandonedFighterExplodesAtTheEleventhStepOfThePodScene) {
    OpenSortieSpace();
    ASSERT_NE(aeSpecialManeuver[0], kBreakingUp);
    g_watching = true;
    g_script_seen = false;
    g_pod_first_step = g_gone_step = -1;
    dib_set_audio_hooks(NotePresent, nullptr);
    PlayEjectionScene();
    dib_set_audio_hooks(nullptr, nullptr);
    audio_register_hooks();
    ASSERT_GE(g_pod_first_step, 0) << "the pod scene ran under its camera script";
    ASSERT_GE(g_gone_step, 0) << "the fighter blew up";
    EXPECT_EQ(g_gone_step - g_pod_first_step, 11);
    g_watching = false;
}

TEST_F(CinematicsScreenTest, WithNoFreeSlotForThePodTheEjectionEndsThere) {
    OpenSortieSpace();
    for (int slot = FIRST_OTHER_SLOT; slot <= LAST_OBJECT_SLOT; ++slot)
        if (aeObjectClass[slot] == CLASS_FREE) aeObjectClass[slot] = CLASS_DORMANT;
    const int fighter = aeObjectType[0];
    standin_log_begin();
    PlayEjectionScene();
    const std::vector<std::string> calls = standin_log_calls();
    standin_log_end();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "StartCameraScript"), 0);
    EXPECT_EQ(aeObjectType[0], fighter);
    EXPECT_NE(aeSpecialManeuver[0], kBreakingUp) << "the fighter was blown up without a pod";
    EXPECT_EQ(cEscapePressed, 0);
    EXPECT_EQ(bCameraScriptRunning, 0);
}

TEST_F(CinematicsScreenTest, ALandingWithoutACarrierSlotDrawsNoDeck) {
    OpenSortieSpace();
    MovieLookups movies;
    for (int slot : {-1, 0, 64, 1000}) {
        standin_log_begin();
        testing::internal::CaptureStderr();
        PlayLandingApproach(slot);
        const std::string log = testing::internal::GetCapturedStderr();
        const std::vector<std::string> calls = standin_log_calls();
        standin_log_end();
        EXPECT_NE(log.find("no carrier slot (" + std::to_string(slot) + ")"), std::string::npos)
            << log;
        for (const std::string& call : calls)
            EXPECT_NE(call.rfind("movie ", 0), 0u) << slot << ": " << call;
        EXPECT_EQ(aeObjectClass[0], CLASS_FIGHTER) << slot;
    }
}

} // namespace
