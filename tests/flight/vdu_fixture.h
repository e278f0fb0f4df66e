// The sample cockpit of type 0 loaded on a fresh screen, in the front view, with the player's
// default loadout and the recorded generator bound; helpers that count draws and read pixels.
#pragma once

#include "engine/memory.h"
#include "engine/shape.h"
#include "engine/viewport.h"
#include "flight/cockpit.h"
#include "flight/mission.h"
#include "flight/objects.h"
#include "flight/random.h"
#include "flight/ship_class.h"
#include "flight/simulator.h"
#include "flight/space_scene.h"
#include "flight/views.h"
#include "platform/dib.h"
#include "platform/standin_log.h"
#include "render/render_services.h"
#include "tests/flight/draw_count.h"
#include "tests/support/game_state_fixture.h"
#include "tests/support/hidden_window.h"
#include "tests/support/sample_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

class VduTest : public SharedSampleData<GameStateTest> {
  protected:
    void SetUp() override {
        GameStateTest::SetUp();
        ASSERT_TRUE(UseSampleData());
        window_ = std::make_unique<HiddenWindow>(320, 240);
        ASSERT_NE(window_->get(), nullptr) << TestVideoError();
        DIBinstall(window_->get());
        display_mode = DISPLAY_MODE_MCGA;
        alloc_screen(&dibViewport);
        std::memset(DIBgetBits(), 0, FRAME_SIZE_BYTES);
        ClearAllObjectSlots();
        bSimulatorMode = 0;
        aShipWeapons[0] = aShipClass[0].loadout;
        ASSERT_EQ(LoadCockpit(0), 0);
        eViewMode = VIEW_FRONT;
        ResetSimRandomForTest();
        StartSimRandom(7);
    }
    void TearDown() override {
        standin_log_end();
        FreeCockpit();
        CloseSpaceScene();
        FreeAndClear(&pHudArt);
        FreeAndClear(&pTargetArt);
        ReleaseAllPilotSpeech();
        ClearAllObjectSlots();
        DIBremove();
        window_.reset();
        display_mode = -1;
        unsetenv("SR1_PRISM_FLIGHT_TRACE");
        ResetSimRandomForTest();
        GameStateTest::TearDown();
    }

    // The simulation's draws are counted from here on (TakeDrawCount reads them).
    static void CountDraws() {
        setenv("SR1_PRISM_FLIGHT_TRACE", "1", 1);
        const uint32_t state = GetSimRandomState();
        ResetSimRandomForTest();
        StartSimRandom(state);
        TakeDrawCount();
    }

    static std::vector<std::string> Calls() { return standin_log_calls(); }
    static int CountCall(const std::vector<std::string>& calls, const char* name) {
        return int(std::count(calls.begin(), calls.end(), std::string(name)));
    }
    static int Pixel(int x, int y) { return ReadPixel(&dibViewport, x, y); }
    // Pixels of the rectangle (inclusive) that are not colour 0.
    static int LitPixels(int left, int top, int right, int bottom) {
        int n = 0;
        for (int y = top; y <= bottom; ++y)
            for (int x = left; x <= right; ++x)
                n += Pixel(x, y) != 0;
        return n;
    }
    static int LitPixels(const Viewport& v) { return LitPixels(v.left, v.top, v.right, v.bottom); }


  private:
    std::unique_ptr<HiddenWindow> window_;
};

// The glyphs printed on the screen while it lives, read back as lines of text (top to bottom,
// spaces dropped, since a blank may draw no glyph; of glyphs printed at one place, the last).
class GlyphLines {
  public:
    GlyphLines() {
        glyphs_.clear();
        shape_set_glyph_hook(Capture);
    }
    ~GlyphLines() { render_register_hooks(); }
    std::vector<std::string> Lines() const {
        std::vector<Glyph> sorted = glyphs_;
        std::stable_sort(sorted.begin(), sorted.end(), [](const Glyph& a, const Glyph& b) {
            return a.y != b.y ? a.y < b.y : a.x < b.x;
        });
        // A glyph printed again at its own place is seen once, as it is on the screen.
        const auto last_drawn = std::unique(sorted.rbegin(), sorted.rend(),
                                            [](const Glyph& a, const Glyph& b) {
                                                return a.x == b.x && a.y == b.y;
                                            });
        sorted.erase(sorted.begin(), last_drawn.base());
        std::vector<std::string> lines;
        int y = -1 << 20;
        for (const Glyph& g : sorted) {
            if (g.y != y) lines.emplace_back();
            y = g.y;
            if (g.character > ' ') lines.back() += char(g.character);
        }
        lines.erase(std::remove(lines.begin(), lines.end(), std::string()), lines.end());
        return lines;
    }

  private:
    struct Glyph {
        int character, x, y;
    };
    static void Capture(int, int character, int x, int y, int, int, const uint8_t*, int, int, int,
                        int, int) {
        glyphs_.push_back({character, x, y});
    }
    static inline std::vector<Glyph> glyphs_;
};

// A weapon row's icon frame on the weapons page: selected (ready 0) or not.
inline int IconFrame(int row, int ready) {
    return 2 * row - 47 + ready;
}
