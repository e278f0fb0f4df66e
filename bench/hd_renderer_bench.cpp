// The HD renderer (renderer mode 2, our GPU layer on Mesa's software driver), every figure a
// ratio taken in alternating short rounds in one process, from the process's CPU time (the
// software driver's worker threads included):
// - its 2D path (the title, a flight frame without 3D, and a flight frame with an empty space
//   scene) beside the floor, at 960 x 600 and 1920 x 1080, with the pixel-art filter off and on.
//   The floor is the bench's own minimal program on the renderer's own GL context: one
//   full-window quad sampling a 320 x 200 index texture through a palette, uploaded, drawn,
//   swapped and waited for, nothing else;
// - a flight frame through it beside the SDL renderer presenter and beside the OpenGL presenter
//   (mode 1) showing the same frame;
// - a flight frame in 3D (the sample HD pack's sky and ten of its ship models, forty billboards)
//   beside the same frame through the 2D path and beside the floor, at 960 x 600 and
//   1920 x 1080, with its wall time beside its CPU time: the game shows 20 frames a second, so a
//   frame has 50 ms;
// - smooth flight's extra frame between two game frames (that 3D frame interpolated between two
//   scenes, then presented) beside a plain present of the same state, at 960 x 600 and
//   1920 x 1080, with the interpolation's own CPU time;
// - that 3D flight frame, the camera inside the nebula, with the nebula (at half size), the dust,
//   the bloom, and all three, each beside the same frame without any of them, at 960 x 600.
#include "bench/gl_floor.h"
#include "bench/interleaved.h"
#include "bench/present_frames.h"
#include "platform/presenter.h"
#include "programs/game_hooks.h"
#include "engine/memory.h"
#include "engine/shape.h"
#include "render/d3d_interpolate.h"
#include "render/d3d_renderer.h"
#include "render/d3d_noise.h"
#include "render/d3d_pipelines.h"
#include "render/render_services.h"
#include "render/space_scene.h"
#include "tools/writers/sample_hd.h"
#include "tools/writers/shape_writer.h"
#include "tools/writers/sky_writer.h"

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using bench_frames::FlightFrame;
using bench_frames::Palette;

constexpr int kRounds = 16;
constexpr int kCalls = 2;
constexpr int kWarmUp = 3;

// The title: bands of colour top to bottom, a lighter block for the logo's place.
std::vector<uint8_t> TitleFrame() {
    std::vector<uint8_t> frame(64000);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            frame[size_t(y) * 320 + x] =
                uint8_t((x >= 60 && x < 260 && y >= 30 && y < 90) ? 200 + (x + y) % 40 : y / 4);
    return frame;
}

bool StartVideo(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SR1_PRISM_COCKPIT_BOB", "0", 0);
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        state.SkipWithError(SDL_GetError());
        return false;
    }
    RegisterGameHooks();
    return true;
}

// A hidden window with the presenter of `mode` started on it; null when it did not start (or,
// in mode 2, fell back).
SDL_Window* MakeWindow(int mode, int w, int h) {
    display_set_renderer_mode(mode);
    uint32_t flags = SDL_WINDOW_HIDDEN;
    if (!display_set_gl_attributes(&flags)) return nullptr;
    SDL_Window* window = SDL_CreateWindow("bench", 0, 0, w, h, flags);
    if (window && (!present_init(window) || display_renderer_mode() != mode)) {
        present_shutdown();
        SDL_DestroyWindow(window);
        window = nullptr;
    }
    return window;
}

void CloseWindow(SDL_Window* window) {
    present_shutdown();
    if (window) SDL_DestroyWindow(window);
    display_set_renderer_mode(RENDERER_SDL);
}

// The floor, drawn through whatever context is current when it starts (the renderer's). It
// keeps clear of the state the GPU layer keeps track of: its textures sit on units 8 and 9, and
// the layer sets its own program, framebuffer, scissor and blending before each of its draws.
class Floor {
  public:
    bool Start(SDL_Window* window, const std::vector<uint8_t>& bgrx_palette) {
        window_ = window;
        context_ = SDL_GL_GetCurrentContext();
        if (!context_ || !gl_.Load() || !quad_.Start(gl_, kUnit)) return false;
        quad_.SetPalette(bgrx_palette);
        return true;
    }
    // One frame: the indices and the palette uploaded, one quad over the whole window, the swap,
    // and the wait until the driver finished it.
    void Frame(const uint8_t* indices) {
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(window_, &w, &h);
        quad_.UploadIndices(indices);
        quad_.UploadPalette();
        gl_.BindFramebuffer(GL_FRAMEBUFFER, 0);
        gl_.Viewport(0, 0, w, h);
        gl_.Disable(GL_SCISSOR_TEST);
        gl_.Disable(GL_BLEND);
        gl_.Disable(GL_DEPTH_TEST);
        gl_.Disable(GL_CULL_FACE);
        quad_.Draw();
        SDL_GL_SwapWindow(window_);
        GLsync fence = gl_.FenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        gl_.ClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, GLuint64(10) * 1000000000u);
        gl_.DeleteSync(fence);
    }
    void Stop() {
        if (context_ && SDL_GL_GetCurrentContext() == context_) quad_.Stop();
    }

  private:
    static constexpr GLuint kUnit = 8;

    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
    bench_gl::Functions gl_;
    bench_gl::PaletteFrame quad_;
};

enum Path { kTitle, kFlight, kFlightEmptyScene };
const char* const kPathNames[] = {"title", "flight frame", "flight frame, empty space scene"};

// One frame of the renderer's 2D path, a pixel of the frame changed each time as the game's
// frames change: through the presenter as the game shows it, or, with an empty space scene,
// the presenter's colour expansion and the scene handed to the renderer as the flight will.
class TwoDPath {
  public:
    TwoDPath(Path path, const std::vector<uint8_t>& palette)
        : path_(path), palette_(palette), frame_(path == kTitle ? TitleFrame() : FlightFrame()),
          argb_(64000) {}
    void Frame(int i) {
        frame_[size_t(i % 64000)] ^= 1;
        if (path_ != kFlightEmptyScene) {
            present_frame(frame_.data(), palette_.data());
            return;
        }
        PresentPixelRules rules;
        rules.show_behind = 1;
        present_build_argb(frame_.data(), palette_.data(), rules, argb_.data());
        const uint8_t* key = palette_.data() + 4 * rules.clear_index;
        d3d_submit_space_scene(&scene_, uint32_t(key[2]) << 16 | uint32_t(key[1]) << 8 | key[0],
                               palette_.data());
        d3d_present_frame(reinterpret_cast<const uint8_t*>(argb_.data()), 160, 100);
    }
    const uint8_t* indices() const { return frame_.data(); }

  private:
    Path path_;
    std::vector<uint8_t> palette_, frame_;
    std::vector<uint32_t> argb_;
    SpaceScene scene_ = {};
};

void BM_HdRenderer2dPathBesideFloor(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    const bool filter = state.range(2) != 0;
    const Path path = Path(state.range(3));
    if (!StartVideo(state)) return;
    setenv("SR1_PRISM_PIXEL_FILTER", filter ? "1" : "0", 1);
    SDL_Window* window = MakeWindow(RENDERER_D3D12, w, h);
    const std::vector<uint8_t> palette = Palette();
    Floor floor;
    if (!window || !floor.Start(window, palette)) {
        state.SkipWithError("the HD renderer or the floor did not start");
        CloseWindow(window);
        unsetenv("SR1_PRISM_PIXEL_FILTER");
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return;
    }
    TwoDPath renderer(path, palette);
    std::vector<uint8_t> floor_frame = path == kTitle ? TitleFrame() : FlightFrame();
    for (int i = 0; i < kWarmUp; ++i) {
        renderer.Frame(i);
        floor.Frame(floor_frame.data());
    }
    for (auto _ : state) {
        const InterleavedTimes t = MeasureInterleaved([&](int i) { renderer.Frame(i); },
                                                      [&](int i) {
                                                          floor_frame[size_t(i % 64000)] ^= 1;
                                                          floor.Frame(floor_frame.data());
                                                      },
                                                      kRounds, kCalls, BenchClock::ProcessCpu);
        state.SetIterationTime(t.measured_s);
        ReportInterleaved(state, t, "renderer",
                          std::string("the floor (one full-window quad through a palette, its "
                                      "own program, same context); ") +
                              kPathNames[path] + ", pixel-art filter " + (filter ? "on" : "off"));
    }
    floor.Stop();
    CloseWindow(window);
    unsetenv("SR1_PRISM_PIXEL_FILTER");
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
BENCHMARK(BM_HdRenderer2dPathBesideFloor)
    ->ArgNames({"w", "h", "filter", "path"})
    ->ArgsProduct({{960}, {600}, {0, 1}, {kTitle, kFlight, kFlightEmptyScene}})
    ->ArgsProduct({{1920}, {1080}, {0, 1}, {kTitle, kFlight, kFlightEmptyScene}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A flight frame through the HD renderer (started on a window of its own, the frame expanded
// as the presenter does) beside the same frame through another presenter on a second window,
// alternating. With the OpenGL presenter each side makes its own context current first.
void BM_HdRendererFlightFrameBesidePresenter(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    const int other = int(state.range(2));
    if (!StartVideo(state)) return;
    setenv("SR1_PRISM_PIXEL_FILTER", "1", 1);
    // The other presenter first: starting a presenter stops any HD renderer running.
    SDL_Window* other_window = MakeWindow(other, w, h);
    SDL_GLContext other_context = other == RENDERER_GL ? SDL_GL_GetCurrentContext() : nullptr;
    const int other_mode = display_renderer_mode();
    display_set_renderer_mode(RENDERER_D3D12);
    uint32_t flags = SDL_WINDOW_HIDDEN;
    SDL_Window* hd_window = nullptr;
    if (other_window && display_set_gl_attributes(&flags))
        hd_window = SDL_CreateWindow("bench hd", 0, 0, w, h, flags);
    display_set_renderer_mode(other_mode);
    const bool hd_started = hd_window && d3d_start(hd_window) == 1;
    SDL_GLContext hd_context = SDL_GL_GetCurrentContext();
    if (!hd_started || (other == RENDERER_GL && !other_context)) {
        state.SkipWithError("the HD renderer or the other presenter did not start");
        d3d_stop();
        if (hd_window) SDL_DestroyWindow(hd_window);
        if (other_context) SDL_GL_MakeCurrent(other_window, other_context);
        CloseWindow(other_window);
        unsetenv("SR1_PRISM_PIXEL_FILTER");
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return;
    }
    const std::vector<uint8_t> palette = Palette();
    std::vector<uint8_t> hd_frame = FlightFrame(), other_frame = FlightFrame();
    std::vector<uint32_t> argb(64000);
    auto hd = [&](int i) {
        hd_frame[size_t(i % 64000)] ^= 1;
        if (other_context) SDL_GL_MakeCurrent(hd_window, hd_context);
        present_build_argb(hd_frame.data(), palette.data(), PresentPixelRules(), argb.data());
        d3d_present_frame(reinterpret_cast<const uint8_t*>(argb.data()), 160, 100);
    };
    auto shown = [&](int i) {
        other_frame[size_t(i % 64000)] ^= 1;
        if (other_context) SDL_GL_MakeCurrent(other_window, other_context);
        present_frame(other_frame.data(), palette.data());
    };
    for (int i = 0; i < kWarmUp; ++i) {
        hd(i);
        shown(i);
    }
    for (auto _ : state) {
        const InterleavedTimes t =
            MeasureInterleaved(hd, shown, kRounds, kCalls, BenchClock::ProcessCpu);
        state.SetIterationTime(t.measured_s);
        ReportInterleaved(state, t, "hd",
                          other == RENDERER_GL
                              ? "the OpenGL presenter (mode 1), the same frame, a window of its own"
                              : "the SDL renderer presenter, the same frame, a window of its own");
    }
    if (other_context) SDL_GL_MakeCurrent(hd_window, hd_context);
    d3d_stop();
    SDL_DestroyWindow(hd_window);
    if (other_context) SDL_GL_MakeCurrent(other_window, other_context);
    CloseWindow(other_window);
    unsetenv("SR1_PRISM_PIXEL_FILTER");
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
BENCHMARK(BM_HdRendererFlightFrameBesidePresenter)
    ->ArgNames({"w", "h", "other"})
    ->ArgsProduct({{960}, {600}, {RENDERER_SDL, RENDERER_GL}})
    ->ArgsProduct({{1920}, {1080}, {RENDERER_SDL, RENDERER_GL}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The sample HD pack (its models and sky) in a folder of this process's, named to the renderer
// by SR1_PRISM_MODELS until it is removed again.
class SamplePack {
  public:
    bool Write(std::string* error) {
        if (!sample_hd_write_models(path_.string(), error) ||
            !sample_hd_write_sky(path_.string(), error))
            return false;
        setenv("SR1_PRISM_MODELS", (path_ / "models").c_str(), 1);
        return true;
    }
    ~SamplePack() {
        unsetenv("SR1_PRISM_MODELS");
        unsetenv("SR1_PRISM_PIXEL_FILTER");
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }

  private:
    const std::filesystem::path path_ =
        std::filesystem::temp_directory_path() / ("prism-bench-pack-" + std::to_string(getpid()));
};

// SDL's video and the sample pack; false when either failed (the benchmark is skipped).
bool StartVideoWithPack(benchmark::State& state, SamplePack* pack) {
    if (!StartVideo(state)) return false;
    std::string error;
    if (pack->Write(&error)) return true;
    state.SkipWithError(error.c_str());
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
}

// A space scene as a flight hands it over: the camera at the origin looking down +z, ten ships
// of the sample pack's model types spread over the view, forty billboards of one sprite.
class Scene3d {
  public:
    bool Make() {
        const Bytes bytes = WriteShape({MakeShapePicture(16, 12, 8, 6, 90)});
        shape_ = static_cast<uint8_t*>(AllocMem(uint32_t(bytes.size()), MEM_TAGGED));
        if (!shape_) return false;
        std::memcpy(shape_, bytes.data(), bytes.size());
        const Shape* shape = reinterpret_cast<const Shape*>(shape_);
        scene_ = std::make_unique<SpaceScene>();
        SpaceScene& s = *scene_;
        s.camera_right[0] = 1, s.camera_up[1] = 1, s.camera_forward[2] = 1;
        s.view_centre_x = 160, s.view_centre_y = 100;
        s.near_plane = 1;
        const std::vector<int> types = sample_hd_model_types();
        for (int i = 0; i < 10; ++i) {
            SceneShip& ship = s.ships[s.ship_count++];
            ship.position[0] = float((i % 5) * 60 - 120);
            ship.position[1] = float((i / 5) * 50 - 25);
            ship.position[2] = float(220 + 30 * i);
            ship.right[0] = 1, ship.up[1] = 1, ship.forward[2] = 1;
            ship.radius = 20;
            ship.sprite_span = 40;
            ship.type = types[size_t(i) % types.size()];
            ship.slot = i + 1;
        }
        int w = 0, h = 0, hx = 0, hy = 0;
        int32_t offset = 0;
        int16_t word = 0;
        if (!GetShapeFrameSize(shape, 0, &w, &h, &hx, &hy) ||
            !GetShapeFrameOffsets(shape, 0, &offset, &word))
            return false;
        for (int i = 0; i < 40; ++i) {
            SceneBillboard& b = s.billboards[s.billboard_count++];
            const float x = float(8 + (i % 10) * 30), y = float(10 + (i / 10) * 30);
            const float corners[4][2] = {{x, y}, {x, y + 12}, {x + 16, y}, {x + 16, y + 12}};
            std::memcpy(b.corners, corners, sizeof corners);
            b.depth = float(100 + i);
            b.shape = shape;
            b.width = int16_t(w), b.height = int16_t(h), b.hot_x = int16_t(hx),
            b.hot_y = int16_t(hy);
            b.frame_offset = uint32_t(offset);
            b.shape_word = word;
        }
        return true;
    }
    ~Scene3d() {
        if (shape_) FreeMem(shape_);
    }
    SpaceScene* get() { return scene_.get(); }

  private:
    uint8_t* shape_ = nullptr;
    std::unique_ptr<SpaceScene> scene_;
};

// One flight frame of the 3D path: the frame's colours with space see-through, the scene.
class ThreeDPath {
  public:
    ThreeDPath(SpaceScene* scene, const std::vector<uint8_t>& palette)
        : scene_(scene), palette_(palette), frame_(FlightFrame()), argb_(64000) {}
    void Frame(int i) {
        frame_[size_t(i % 64000)] ^= 1;
        PresentPixelRules rules;
        rules.show_behind = 1;
        present_build_argb(frame_.data(), palette_.data(), rules, argb_.data());
        const uint8_t* key = palette_.data() + 4 * rules.clear_index;
        d3d_submit_space_scene(scene_, uint32_t(key[2]) << 16 | uint32_t(key[1]) << 8 | key[0],
                               palette_.data());
        d3d_present_frame(reinterpret_cast<const uint8_t*>(argb_.data()), 160, 100);
    }

  private:
    SpaceScene* scene_;
    std::vector<uint8_t> palette_, frame_;
    std::vector<uint32_t> argb_;
};

enum Baseline3d { k2dFlight, kFloor };

enum Effect { kNebula, kDust, kBloom, kAllEffects };
const char* const kEffectNames[] = {"the nebula at half size", "the dust", "bloom",
                                    "the nebula, the dust and bloom"};

// The tuning the frame draws with: each effect at its default, or off.
void SetEffects(bool nebula, bool dust, bool bloom) {
    D3dTuning& t = d3d_pipelines.tuning;
    t.nebula_strength = nebula ? 1.0f : 0.0f;
    t.dust = dust ? 1.0f : 0.0f;
    t.bloom = bloom ? 0.6f : 0.0f;
}

void BM_HdRenderer3dFlightFrame(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    const Baseline3d baseline = Baseline3d(state.range(2));
    SamplePack pack;
    if (!StartVideoWithPack(state, &pack)) return;
    setenv("SR1_PRISM_PIXEL_FILTER", "1", 1);
    SDL_Window* window = MakeWindow(RENDERER_D3D12, w, h);
    const std::vector<uint8_t> palette = Palette();
    Scene3d scene;
    Floor floor;
    const bool ready =
        window && scene.Make() && (baseline != kFloor || floor.Start(window, palette));
    if (ready) {
        // The frame of sky, models and billboards alone: the effects have their own benchmark.
        SetEffects(false, false, false);
        ThreeDPath three_d(scene.get(), palette);
        TwoDPath two_d(kFlight, palette);
        std::vector<uint8_t> floor_frame = FlightFrame();
        auto base = [&](int i) {
            if (baseline == k2dFlight) {
                two_d.Frame(i);
                return;
            }
            floor_frame[size_t(i % 64000)] ^= 1;
            floor.Frame(floor_frame.data());
        };
        for (int i = 0; i < kWarmUp; ++i) {
            three_d.Frame(i);
            base(i);
        }
        for (auto _ : state) {
            const InterleavedTimes t = MeasureInterleaved([&](int i) { three_d.Frame(i); }, base,
                                                          kRounds, kCalls, BenchClock::ProcessCpu);
            const InterleavedTimes wall = MeasureInterleaved([&](int i) { three_d.Frame(i); }, base,
                                                             kRounds / 2, kCalls, BenchClock::Wall);
            state.SetIterationTime(t.measured_s);
            ReportInterleaved(state, t, "scene3d",
                              baseline == k2dFlight
                                  ? "the same flight frame through the 2D path, no scene"
                                  : "the floor (one full-window quad through a palette, its own "
                                    "program, same context)");
            state.counters["scene3d_wall_ms"] = wall.measured_s * 1e3;
            state.counters["wall_ratio"] = wall.Ratio();
        }
    } else {
        state.SkipWithError("the HD renderer, the scene or the floor did not start");
    }
    floor.Stop();
    CloseWindow(window);
    unsetenv("SR1_PRISM_PIXEL_FILTER");
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
BENCHMARK(BM_HdRenderer3dFlightFrame)
    ->ArgNames({"w", "h", "baseline"})
    ->ArgsProduct({{960}, {600}, {k2dFlight, kFloor}})
    ->ArgsProduct({{1920}, {1080}, {k2dFlight, kFloor}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

double g_smooth_now_ms = 0;
double SmoothNow() {
    return g_smooth_now_ms;
}

// Smooth flight's extra frame (the scene interpolated between the last two game scenes, then
// presented) beside a plain present of the same state, on the renderer's own clock stepped a
// refresh a call so that every offer fits: what an extra frame costs over the present itself.
void BM_HdRendererExtraFrame(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    SamplePack pack;
    if (!StartVideoWithPack(state, &pack)) return;
    setenv("SR1_PRISM_SMOOTH", "1", 1);
    g_smooth_now_ms = 1000;
    d3d_set_clock(SmoothNow);
    SDL_Window* window = MakeWindow(RENDERER_D3D12, w, h);
    const std::vector<uint8_t> palette = Palette();
    Scene3d scene;
    if (window && scene.Make() && d3d_smooth_enabled()) {
        // Two game frames 50 ms apart: the camera turned a little and moved, the ships on.
        ThreeDPath three_d(scene.get(), palette);
        three_d.Frame(0);
        SpaceScene& s = *scene.get();
        s.camera_right[0] = std::cos(0.05f), s.camera_right[2] = -std::sin(0.05f);
        s.camera_forward[0] = std::sin(0.05f), s.camera_forward[2] = std::cos(0.05f);
        s.camera_position[2] = 20;
        for (int i = 0; i < s.ship_count; ++i)
            s.ships[i].position[0] += 5;
        g_smooth_now_ms += 50;
        three_d.Frame(1);
        int refused = 0;
        auto extra = [&](int) {
            g_smooth_now_ms += 17;
            // The newest scene stays 20 ms old, so that every extra frame falls between the two.
            g_d3d.last_scene_ms = g_smooth_now_ms - 20;
            refused += d3d_present_interpolated(40) != 1;
        };
        auto plain = [&](int) {
            g_smooth_now_ms += 17;
            d3d_present_again();
        };
        for (int i = 0; i < kWarmUp; ++i) {
            extra(i);
            plain(i);
        }
        for (auto _ : state) {
            const InterleavedTimes t =
                MeasureInterleaved(extra, plain, kRounds, kCalls, BenchClock::ProcessCpu);
            state.SetIterationTime(t.measured_s);
            ReportInterleaved(state, t, "extra_frame",
                              "a present of the same state again, not interpolated");
            state.counters["extra_over_plain_ms"] = (t.measured_s - t.baseline_s) * 1e3;
            // The interpolation alone, on this thread.
            const double from = BenchNow(BenchClock::ThreadCpu);
            for (int i = 0; i < 200; ++i) {
                g_d3d.last_scene_ms = g_smooth_now_ms - 20 - i % 20;
                d3d_interpolate_for(g_smooth_now_ms);
            }
            state.counters["interpolation_us"] = (BenchNow(BenchClock::ThreadCpu) - from) / 200 * 1e6;
        }
        if (refused) state.SkipWithError("an extra frame was refused");
    } else {
        state.SkipWithError("the HD renderer or the scene did not start");
    }
    CloseWindow(window);
    d3d_set_clock(nullptr);
    unsetenv("SR1_PRISM_SMOOTH");
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
BENCHMARK(BM_HdRendererExtraFrame)
    ->ArgNames({"w", "h"})
    ->Args({960, 600})
    ->Args({1920, 1080})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The first of a row of camera positions where the nebula is thick at the camera and ahead.
void PlaceInTheNebula(SpaceScene* s) {
    for (int i = 0; i < 4000; ++i) {
        const float x = float(i % 40) * 1777.0f, y = float(i / 40) * 1291.0f, z = 500.0f;
        const D3dVec3 here{x / 3000 + 98.05f, y / 3000 + 98.05f, z / 3000 + 98.05f};
        const D3dVec3 ahead{here.x, here.y, (z + 1500) / 3000 + 98.05f};
        if (d3d_nebula_density_at(here) > 0.6f && d3d_nebula_density_at(ahead) > 0.4f) {
            s->camera_position[0] = x, s->camera_position[1] = y, s->camera_position[2] = z;
            return;
        }
    }
}

void BM_HdRendererEffectBeside3dFrame(benchmark::State& state) {
    const Effect effect = Effect(state.range(0));
    SamplePack pack;
    if (!StartVideoWithPack(state, &pack)) return;
    SDL_Window* window = MakeWindow(RENDERER_D3D12, 960, 600);
    const std::vector<uint8_t> palette = Palette();
    Scene3d scene;
    if (window && scene.Make() && d3d_pipelines.nebula_half_size) {
        PlaceInTheNebula(scene.get());
        ThreeDPath frame(scene.get(), palette);
        auto with = [&](int i) {
            SetEffects(effect == kNebula || effect == kAllEffects,
                       effect == kDust || effect == kAllEffects,
                       effect == kBloom || effect == kAllEffects);
            frame.Frame(i);
        };
        auto without = [&](int i) {
            SetEffects(false, false, false);
            frame.Frame(i);
        };
        for (int i = 0; i < kWarmUp; ++i) {
            with(i);
            without(i);
        }
        for (auto _ : state) {
            const InterleavedTimes t =
                MeasureInterleaved(with, without, kRounds, kCalls, BenchClock::ProcessCpu);
            state.SetIterationTime(t.measured_s);
            ReportInterleaved(state, t, "effect",
                              std::string("the 3D flight frame (sky, 10 models, 40 billboards) "
                                          "without the effects; with ") +
                                  kEffectNames[effect]);
        }
    } else {
        state.SkipWithError("the HD renderer (with the half-size nebula) or the scene did not start");
    }
    CloseWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
BENCHMARK(BM_HdRendererEffectBeside3dFrame)
    ->ArgNames({"effect"})
    ->DenseRange(kNebula, kAllEffects)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
