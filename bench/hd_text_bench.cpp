// The HD text layer's cost in a flight frame of the HD renderer (renderer mode 2 on Mesa's
// software driver) at 960 x 600: the game's HUD (six rows of 30 letters, the gun sight, a
// target box and radar dots) noted as the game draws it, checked against the frame, covered and
// redrawn from the font atlas, beside the same frame presented with the layer off, in
// alternating rounds in one process, from the process's CPU time.
#include "bench/interleaved.h"
#include "bench/present_frames.h"
#include "platform/presenter.h"
#include "programs/game_hooks.h"
#include "render/hdtext.h"
#include "render/render_services.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

namespace {

constexpr int kRounds = 16;
constexpr int kCalls = 2;
constexpr int kRows = 6, kColumns = 30;
constexpr int kGlyphW = 5, kGlyphH = 7;
constexpr uint8_t kInk = 40, kPaper = 0;

// A letter-like 5x7 bitmap of the font's ink key 1 on its paper key 0, one per code.
std::vector<uint8_t> GlyphBits(int code) {
    std::vector<uint8_t> bits(kGlyphW * kGlyphH, 0);
    for (int r = 0; r < kGlyphH; ++r)
        for (int c = 0; c < kGlyphW; ++c)
            bits[size_t(r * kGlyphW + c)] = uint8_t((c == 0 || r == 0 || (c + r + code) % 3 == 0));
    return bits;
}

class Hud {
  public:
    Hud() : frame_(bench_frames::FlightFrame()) {
        for (int row = 0; row < kRows; ++row)
            for (int col = 0; col < kColumns; ++col) {
                const int code = 'A' + (row * kColumns + col) % 26;
                const std::vector<uint8_t> bits = GlyphBits(code);
                const int x = 10 + col * (kGlyphW + 1), y = 130 + row * (kGlyphH + 2);
                for (int r = 0; r < kGlyphH; ++r)
                    for (int c = 0; c < kGlyphW; ++c)
                        frame_[size_t((y + r) * 320 + x + c)] = bits[size_t(r * kGlyphW + c)] ? kInk
                                                                                             : kPaper;
                glyphs_.push_back({code, x, y, bits});
            }
        for (int x = 100; x <= 140; ++x)
            frame_[size_t(40 * 320 + x)] = frame_[size_t(70 * 320 + x)] = kInk;
        for (int i = 0; i < 8; ++i)
            frame_[size_t((150 + i) * 320 + 250 + i * 3)] = kInk;
    }
    // What the game's blit and HUD hand over while drawing one frame.
    void Capture() const {
        for (const Glyph& g : glyphs_)
            hdtext_capture_char(1, g.code, g.x, g.y, kGlyphW, kGlyphH, g.bits.data(), 1, 0, kInk,
                                kPaper, 0);
        hdtext_capture_line(100, 40, 140, 40, kInk, 191, 0);
        hdtext_capture_line(100, 70, 140, 70, kInk, 191, 0);
        for (int i = 0; i < 8; ++i)
            hdtext_capture_dot(250 + i * 3, 150 + i, kInk, 0);
    }
    std::vector<uint8_t>& frame() { return frame_; }

  private:
    struct Glyph {
        int code, x, y;
        std::vector<uint8_t> bits;
    };
    std::vector<uint8_t> frame_;
    std::vector<Glyph> glyphs_;
};

void Switch(bool on) {
    setenv("SR1_PRISM_HD_TEXT", on ? "1" : "0", 1);
    hdtext_reset_state();
}

void BM_HdTextLayerInAFlightFrame(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SR1_PRISM_COCKPIT_BOB", "0", 0);
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    RegisterGameHooks();
    display_set_renderer_mode(RENDERER_D3D12);
    uint32_t flags = SDL_WINDOW_HIDDEN;
    SDL_Window* window = display_set_gl_attributes(&flags)
                             ? SDL_CreateWindow("bench", 0, 0, 960, 600, flags)
                             : nullptr;
    if (!window || !present_init(window) || display_renderer_mode() != RENDERER_D3D12) {
        state.SkipWithError("the HD renderer did not start");
    } else {
        Hud hud;
        const std::vector<uint8_t> palette = bench_frames::Palette();
        auto frame = [&](int i, bool on) {
            Switch(on);
            if (on) hud.Capture();
            hud.frame()[size_t(60000 + i % 3000)] ^= 1; // the game's frames change
            present_frame(hud.frame().data(), palette.data());
        };
        for (int i = 0; i < 3; ++i) {
            frame(i, true);
            frame(i, false);
        }
        Switch(true);
        hud.Capture();
        int16_t cover[64000];
        const int queued = hdtext_draw_frame(hud.frame().data(), palette.data(), cover);
        for (auto _ : state) {
            const InterleavedTimes t =
                MeasureInterleaved([&](int i) { frame(i, true); }, [&](int i) { frame(i, false); },
                                   kRounds, kCalls, BenchClock::ProcessCpu);
            state.SetIterationTime(t.measured_s);
            ReportInterleaved(state, t, "with_hd_text",
                              "the same flight frame with the HD text layer off");
        }
        state.counters["queued"] = queued;
    }
    present_shutdown();
    if (window) SDL_DestroyWindow(window);
    display_set_renderer_mode(RENDERER_SDL);
    unsetenv("SR1_PRISM_HD_TEXT");
    hdtext_reset_state();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
BENCHMARK(BM_HdTextLayerInAFlightFrame)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
