// End to end: the real sr1-prism in renderer mode 2 draws the sample flight's space in 3D with
// the sample pack's models and sky, headless on the test clock in a small window. The same
// flight with the 3D scene off is the reference: its frames hold every sprite, and its output
// shows one flat colour wherever the game's frame is see-through. With the scene on, the sky
// shows there instead, the game's 8-bit frames leave out the sprites the renderer draws, and the
// renderer draws something where those sprites were.
#include "tests/campaign/direct_flight.h"
#include "tests/support/bmp_reader.h"
#include "tests/support/sample_fixture.h"
#include "tests/support/test_support.h"
#include "tools/writers/sample_hd.h"
#include "tools/writers/sky_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// The colour most of a frame holds: the space behind the sprites.
uint32_t Background(const BmpImage& frame) {
    std::map<uint32_t, int> counts;
    for (uint32_t c : frame.argb)
        ++counts[c & 0xFFFFFFu];
    return std::max_element(counts.begin(), counts.end(),
                            [](const auto& a, const auto& b) { return a.second < b.second; })
        ->first;
}

int Luminance(uint32_t c) {
    return int((c >> 16 & 0xFF) * 3 + (c >> 8 & 0xFF) * 6 + (c & 0xFF)) / 10;
}

using Flight = HdFlight;

// A lit steel-blue placeholder: blue over green over red, and not dark.
bool SteelBlue(uint32_t c) {
    const int r = int(c >> 16 & 0xFF), g = int(c >> 8 & 0xFF), b = int(c & 0xFF);
    return r >= 0x60 && g >= r && b >= g && b - r >= 8;
}

// Of the frame pixels the renderer drew in place of the game's sprites, how many show a lit
// steel-blue placeholder, and how many there are.
std::pair<int, int> SteelBluePixels(const Flight& scene, const Flight& flat) {
    int steel = 0, removed = 0;
    for (size_t i = 0; i < scene.frames.size() && i < flat.frames.size(); ++i) {
        const BmpImage &on = scene.frames[i], &off = flat.frames[i], &out = scene.outputs[i];
        const uint32_t space = Background(off);
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) {
                const uint32_t sprite = off.argb_at(x, y) & 0xFFFFFFu;
                if ((on.argb_at(x, y) & 0xFFFFFFu) != space || sprite == space) continue;
                ++removed;
                steel += SteelBlue(out.argb_at(x, int((y + 0.5) * 1.2)) & 0xFFFFFFu);
            }
    }
    return {steel, removed};
}

// The sample flight at 320x240 (the frame fills the window: 1 x 1.2 window pixels a frame
// pixel), a fixed seed on the test clock, with `env` added.
Flight Fly(const std::string& models, const std::vector<std::string>& env) {
    TempDir home;
    ScriptedRun run;
    run.dump_ms = 1500;
    run.script = "6000 key =;100 key =;200 key Left;1500 key Right;1500 key Left;" + EjectKeys();
    // The nebula, dust and bloom have their own run (hd_effects_e2e_test.cpp).
    run.env = {"SR1_PRISM_PIXEL_FILTER=0", "SR1_PRISM_NEBULA_STRENGTH=0", "SR1_PRISM_DUST=0",
               "SR1_PRISM_BLOOM=0", "SR1_PRISM_WINDOW=320x240", "SR1_PRISM_TEST_CLOCK=1",
               "SR1_PRISM_FLIGHT_SEED=1", "SR1_PRISM_MODELS=" + models,
               // A fighter of a type with a model held 400 units before the camera.
               "SR1_PRISM_3D_POSE=0,400", "XDG_DATA_HOME=" + home.path(),
               // The game's own HUD, not its HD redrawing (hd_text_e2e_test.cpp).
               "SR1_PRISM_HD_TEXT=0"};
    run.env.insert(run.env.end(), env.begin(), env.end());
    run.timeout_s = 240;
    Flight f = FlyHdSampleFlight(run);
    EXPECT_EQ(f.errors.find("using the SDL renderer"), std::string::npos) << f.errors;
    return f;
}

class HdSceneEndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(sample_hd_write_models(pack_.path(), &error)) << error;
        ASSERT_TRUE(sample_hd_write_sky(pack_.path(), &error)) << error;
    }
    std::string Models() const { return pack_ / "models"; }
    TempDir pack_;
};

TEST_F(HdSceneEndToEnd, TheSampleFlightShowsTheSkyAndTheRendererDrawsInPlaceOfTheSprites) {
    const Flight flat = Fly(Models(), {"SR1_PRISM_3D=0"});
    const Flight scene = Fly(Models(), {});
    ASSERT_GE(scene.frames.size(), 3u) << scene.errors;
    ASSERT_EQ(scene.frames.size(), flat.frames.size());
    ASSERT_EQ(scene.outputs.size(), scene.frames.size());
    int removed_total = 0, flight_dumps = 0, sky_dumps = 0;
    long removed_light = 0, sky_light = 0;
    int removed_pixels = 0, sky_pixels = 0;
    for (size_t i = 0; i < scene.frames.size(); ++i) {
        SCOPED_TRACE("dump " + std::to_string(i));
        const BmpImage &on = scene.frames[i], &off = flat.frames[i], &out = scene.outputs[i];
        const BmpImage& flat_out = flat.outputs[i];
        ASSERT_EQ(on.width, 320);
        ASSERT_EQ(out.width, 320);
        ASSERT_EQ(out.height, 240);
        const uint32_t space = Background(off);
        ASSERT_EQ(Background(on), space);
        // Before the flight (no scene) both runs show the same.
        int differing = 0;
        for (size_t k = 0; k < out.argb.size(); ++k)
            differing += (out.argb[k] & 0xFFFFFFu) != (flat_out.argb[k] & 0xFFFFFFu);
        if (differing == 0) continue;
        ++flight_dumps;
        std::set<uint32_t> sky_colours, flat_colours;
        int drawn_on = 0, drawn_off = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) {
                const bool on_space = (on.argb_at(x, y) & 0xFFFFFFu) == space;
                const bool off_space = (off.argb_at(x, y) & 0xFFFFFFu) == space;
                drawn_on += !on_space;
                drawn_off += !off_space;
                // The window pixel at the frame pixel's centre.
                const int wy = int((y + 0.5) * 1.2);
                const uint32_t shown = out.argb_at(x, wy) & 0xFFFFFFu;
                if (on_space && off_space) {
                    sky_colours.insert(shown);
                    flat_colours.insert(flat_out.argb_at(x, wy) & 0xFFFFFFu);
                    sky_light += Luminance(shown);
                    ++sky_pixels;
                }
                if (on_space && !off_space) {
                    removed_light += Luminance(shown);
                    ++removed_pixels;
                }
            }
        // The game leaves out what the renderer draws, and draws nothing it did not draw before.
        EXPECT_LE(drawn_on, drawn_off);
        removed_total += drawn_off - drawn_on;
        EXPECT_LE(flat_colours.size(), 2u) << "the 2D frame's see-through space is flat";
        // The sky shows through the frame's space (the launch's first frames may come before
        // the flight's camera does).
        sky_dumps += sky_colours.size() >= 20;
    }
    EXPECT_GE(flight_dumps, 3);
    EXPECT_GE(sky_dumps, flight_dumps - 1) << "the sky shows through the frame's space";
    EXPECT_GT(removed_total, 200) << "sprites the renderer drew are left out of the 8-bit frames";
    ASSERT_GT(removed_pixels, 0);
    ASSERT_GT(sky_pixels, 0);
    // Where the sprites were, the renderer's ships and billboards are brighter than the sky.
    EXPECT_GT(removed_light / removed_pixels, sky_light / sky_pixels + 10)
        << removed_light / removed_pixels << " against the sky's " << sky_light / sky_pixels;
}

// Compare mode: the game draws every sprite as without the scene, and the renderer draws the
// models at half alpha over its frame.
TEST_F(HdSceneEndToEnd, CompareModeKeepsEverySpriteAndDrawsTheModelsOverThem) {
    const Flight flat = Fly(Models(), {"SR1_PRISM_3D=0"});
    const Flight compare = Fly(Models(), {"SR1_PRISM_3D_COMPARE=1"});
    ASSERT_GE(compare.frames.size(), 3u) << compare.errors;
    ASSERT_EQ(compare.frames.size(), flat.frames.size());
    int changed = 0;
    for (size_t i = 0; i < compare.frames.size(); ++i) {
        SCOPED_TRACE("dump " + std::to_string(i));
        const BmpImage &a = compare.frames[i], &b = flat.frames[i];
        int differing = 0;
        for (size_t k = 0; k < a.argb.size(); ++k)
            differing += (a.argb[k] & 0xFFFFFFu) != (b.argb[k] & 0xFFFFFFu);
        EXPECT_EQ(differing, 0) << "the game's frame is as without the scene";
        // Over the frame's own opaque pixels (its sprites and cockpit), only the half-alpha
        // ships can change what shows.
        const uint32_t space = Background(b);
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) {
                if ((a.argb_at(x, y) & 0xFFFFFFu) == space) continue;
                const int wy = int((y + 0.5) * 1.2);
                changed += (compare.outputs[i].argb_at(x, wy) & 0xFFFFFFu) !=
                           (flat.outputs[i].argb_at(x, wy) & 0xFFFFFFu);
            }
    }
    EXPECT_GT(changed, 50) << "the ships show over the game's frame";
}

// The posed fighter's type without a model: the game still leaves its sprite out, and the
// renderer draws the placeholder dart in its type group's steel blue where the sprite was;
// with the model, its textured hull is drawn there instead.
TEST_F(HdSceneEndToEnd, AFighterTypeWithoutAModelIsDrawnAsItsPlaceholderDart) {
    TempDir other;
    std::string error;
    ASSERT_TRUE(sample_hd_write_models(other.path(), &error)) << error;
    ASSERT_TRUE(sample_hd_write_sky(other.path(), &error)) << error;
    ASSERT_EQ(std::remove((other / "models/type00.srm").c_str()), 0);
    const Flight flat = Fly(Models(), {"SR1_PRISM_3D=0"});
    const Flight modelled = Fly(Models(), {});
    const Flight unmodelled = Fly(other / "models", {});
    ASSERT_EQ(unmodelled.frames.size(), flat.frames.size());
    const auto [with_model, removed_with] = SteelBluePixels(modelled, flat);
    const auto [without_model, removed_without] = SteelBluePixels(unmodelled, flat);
    EXPECT_EQ(removed_with, removed_without) << "the game leaves out the same sprites";
    ASSERT_GT(removed_without, 200);
    EXPECT_GT(without_model - with_model, 200)
        << "the posed fighter shows as a steel-blue dart without its model: " << without_model
        << " against " << with_model;
}

} // namespace
