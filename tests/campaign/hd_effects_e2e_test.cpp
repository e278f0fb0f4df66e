// End to end: the real sr1-prism in renderer mode 2 flies the sample flight headless on the test
// clock in a small window three times, with the nebula and bloom off, with the nebula alone and
// with bloom alone. The game's own frames are the same in all three; the nebula changes how the
// space looks over much of the window, bloom only brightens, and only near what is bright; and
// the nebula trace says the nebula at the flight's camera.
#include "tests/campaign/direct_flight.h"
#include "tests/support/bmp_reader.h"
#include "tests/support/sample_fixture.h"
#include "tests/support/test_support.h"
#include "tools/writers/sample_hd.h"
#include "tools/writers/sky_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The smallest window the program takes: the nebula is marched for each of its pixels.
constexpr int kW = 320, kH = 240;

using Flight = HdFlight;

Flight Fly(const std::string& models, const std::vector<std::string>& env) {
    TempDir home;
    ScriptedRun run;
    run.dump_ms = 2000;
    run.script = "6000 key =;100 key =;200 key Left;" + EjectKeys();
    run.env = {"SR1_PRISM_PIXEL_FILTER=0",
               "SR1_PRISM_WINDOW=" + std::to_string(kW) + "x" + std::to_string(kH),
               "SR1_PRISM_TEST_CLOCK=1",
               "SR1_PRISM_FLIGHT_SEED=1",
               "SR1_PRISM_MODELS=" + models,
               "SR1_PRISM_DUST=0",
               "SR1_PRISM_COCKPIT_BOB=0",
               "SR1_PRISM_NEBULA_TRACE=1",
               "XDG_DATA_HOME=" + home.path()};
    run.env.insert(run.env.end(), env.begin(), env.end());
    run.timeout_s = 240;
    Flight f = FlyHdSampleFlight(run);
    return f;
}

int Channel(uint32_t c, int k) {
    return int(c >> (8 * k) & 0xFF);
}

TEST(HdEffectsEndToEnd, TheNebulaTintsTheSpaceAndBloomOnlyBrightensNearLight) {
    TempDir pack;
    std::string error;
    ASSERT_TRUE(sample_hd_write_models(pack.path(), &error)) << error;
    ASSERT_TRUE(sample_hd_write_sky(pack.path(), &error)) << error;
    const std::string models = pack / "models";
    const Flight off = Fly(models, {"SR1_PRISM_NEBULA_STRENGTH=0", "SR1_PRISM_BLOOM=0"});
    const Flight nebula = Fly(models, {"SR1_PRISM_BLOOM=0"});
    const Flight bloom = Fly(models, {"SR1_PRISM_NEBULA_STRENGTH=0"});
    ASSERT_GE(off.frames.size(), 3u) << off.errors;
    for (const Flight* f : {&nebula, &bloom}) {
        ASSERT_EQ(f->frames.size(), off.frames.size());
        ASSERT_EQ(f->outputs.size(), off.outputs.size());
    }
    // The trace line, at least once a second of the flight.
    EXPECT_NE(nebula.errors.find("nebula: eye "), std::string::npos) << nebula.errors;
    EXPECT_NE(nebula.errors.find(", density "), std::string::npos);

    int flight_dumps = 0, tinted_dumps = 0, haloed_dumps = 0;
    for (size_t i = 0; i < off.frames.size(); ++i) {
        SCOPED_TRACE("dump " + std::to_string(i));
        // The game draws the same frames whatever the renderer adds.
        for (const Flight* f : {&nebula, &bloom}) {
            int differing = 0;
            for (size_t k = 0; k < off.frames[i].argb.size(); ++k)
                differing +=
                    (f->frames[i].argb[k] & 0xFFFFFFu) != (off.frames[i].argb[k] & 0xFFFFFFu);
            EXPECT_EQ(differing, 0);
        }
        const BmpImage &base = off.outputs[i], &n = nebula.outputs[i], &b = bloom.outputs[i];
        ASSERT_EQ(base.argb.size(), size_t(kW) * kH);
        int nebula_changed = 0, bloom_changed = 0, bloom_darker = 0, bloom_far = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const uint32_t o = base.argb_at(x, y), nb = n.argb_at(x, y), bb = b.argb_at(x, y);
                int nebula_diff = 0;
                for (int k = 0; k < 3; ++k)
                    nebula_diff += std::abs(Channel(nb, k) - Channel(o, k));
                nebula_changed += nebula_diff > 6;
                bool brighter = false, darker = false;
                for (int k = 0; k < 3; ++k) {
                    brighter = brighter || Channel(bb, k) > Channel(o, k);
                    darker = darker || Channel(bb, k) + 1 < Channel(o, k);
                }
                if (!brighter) continue;
                ++bloom_changed;
                bloom_darker += darker;
                // A bloomed pixel has light near it: something within 16 pixels that is
                // bright in the run without bloom.
                bool near_light = false;
                for (int dy = -16; dy <= 16 && !near_light; ++dy)
                    for (int dx = -16; dx <= 16 && !near_light; ++dx) {
                        const int xx = x + dx, yy = y + dy;
                        if (xx < 0 || yy < 0 || xx >= kW || yy >= kH) continue;
                        const uint32_t c = base.argb_at(xx, yy);
                        near_light = Channel(c, 0) + Channel(c, 1) + Channel(c, 2) > 3 * 120;
                    }
                bloom_far += !near_light;
            }
        if (nebula_changed == 0 && bloom_changed == 0) continue; // before the flight
        ++flight_dumps;
        EXPECT_EQ(bloom_darker, 0) << "bloom only adds light";
        EXPECT_LE(bloom_far, bloom_changed / 20) << bloom_far << " of " << bloom_changed;
        tinted_dumps += nebula_changed > kW * kH / 10;
        haloed_dumps += bloom_changed > 20;
    }
    EXPECT_GE(flight_dumps, 2);
    EXPECT_GE(tinted_dumps, flight_dumps - 1) << "the nebula shows over much of the window";
    EXPECT_GE(haloed_dumps, 1) << "bright things in the flight bloom";
}

} // namespace
