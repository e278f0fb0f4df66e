// The OpenGL presenter without a GPU (Mesa's software driver), each figure beside its baseline in
// alternating short rounds in one process, timed by the process's CPU clock (the driver's worker
// threads included):
// - a flight frame at 1920 x 1080 with its 40 sprites beside the floor: the least an OpenGL
//   present of the same picture costs through the same driver (one palette-frame quad, the 40
//   sprites as plain textured quads);
// - the same flight frame beside the SDL renderer presenter showing it;
// - the presenter's start-up beside the SDL presenter's, with the resident memory each adds.
#include "bench/gl_floor.h"
#include "bench/interleaved.h"
#include "bench/present_frames.h"
#include "engine/memory.h"
#include "engine/viewport.h"
#include "platform/dib.h"
#include "platform/present_gl.h"
#include "platform/presenter.h"
#include "programs/game_hooks.h"
#include "tools/writers/shape_writer.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using bench_frames::FlightFrame;
using bench_frames::Palette;

constexpr int kWidth = 1920, kHeight = 1080;
constexpr int kSprites = 40;
constexpr int kFrames = 4; // the art's frames

// Frame f of the art: its size and hot spot.
int ArtWidth(int f) {
    return 24 + 8 * f;
}
int ArtHeight(int f) {
    return 16 + 4 * f;
}
int ArtHotX(int f) {
    return 12 + 4 * f;
}
int ArtHotY(int f) {
    return 8 + 2 * f;
}
// Its pixels: a pattern of colours with holes.
uint8_t ArtPixel(int f, size_t i) {
    return (i * 7 + size_t(f)) % 5 ? uint8_t(32 + (i + size_t(f)) % 64) : 255;
}

// Sprite i of flight frame n: where, which frame, turned and scaled how.
struct SpritePlace {
    float x, y;
    int frame, angle, scale;
};
SpritePlace Place(int i, int n) {
    return {float(20 + (i * 37) % 280), float(10 + (i * 23) % 130), i % kFrames, (i * 9 + n) % 360,
            200 + (i % 5) * 40};
}

struct Art {
    void* block = nullptr;
    Art() {
        std::vector<ShapePicture> frames;
        for (int f = 0; f < kFrames; ++f) {
            ShapePicture p = MakeShapePicture(ArtWidth(f), ArtHeight(f), ArtHotX(f), ArtHotY(f));
            for (size_t i = 0; i < p.pixels.size(); ++i)
                p.pixels[i] = ArtPixel(f, i);
            frames.push_back(p);
        }
        const Bytes bytes = WriteShape(frames);
        block = AllocMem(uint32_t(bytes.size()), MEM_TAGGED);
        if (block) std::memcpy(block, bytes.data(), bytes.size());
    }
    ~Art() { FreeMem(block); }
    Art(const Art&) = delete;
    Art& operator=(const Art&) = delete;
};

// A hidden window for the given presenter, made as the game makes it; null when it cannot be.
SDL_Window* MakeWindow(int mode) {
    display_set_renderer_mode(mode);
    uint32_t flags = SDL_WINDOW_HIDDEN;
    if (!display_set_gl_attributes(&flags)) return nullptr;
    return SDL_CreateWindow("bench", 0, 0, kWidth, kHeight, flags);
}

struct Video {
    bool ok = false;
    Video() {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
        ok = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
        if (ok) RegisterGameHooks();
    }
    ~Video() {
        display_set_renderer_mode(RENDERER_SDL);
        if (ok) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
};

// The off-screen viewport the sprites are queued on.
struct SpaceView {
    std::vector<uint8_t> pixels = std::vector<uint8_t>(64000, 0);
    std::vector<uint16_t> rows = std::vector<uint16_t>(202, 0);
    Viewport viewport{};
    SpaceView() {
        for (int y = 0; y < 200; ++y)
            rows[size_t(y)] = uint16_t(y * 320);
        viewport = Viewport{pixels.data(), rows.data(), 0, 0, 319, 149, nullptr};
    }
};

// The floor: its own window and GL 3.3 core context; each frame a 320 x 200 index texture
// uploaded and drawn as one quad over the letterbox through a palette lookup, then the sprites as
// plain quads (positions turned and scaled on the CPU, one filtered texel a fragment from a
// texture of the art's frames, blended), swap, finish.
class Floor {
  public:
    bool Start() {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        window_ =
            SDL_CreateWindow("floor", 0, 0, kWidth, kHeight, SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL);
        if (!window_) return false;
        context_ = SDL_GL_CreateContext(window_);
        if (!context_ || SDL_GL_MakeCurrent(window_, context_) != 0 || !gl_.Load()) return false;
        SDL_GL_SetSwapInterval(0);
        const char* sprite_vertex = R"(#version 330 core
layout(location = 0) in vec4 a_vertex;
out vec2 v_uv;
void main() {
    v_uv = a_vertex.zw;
    gl_Position = vec4(a_vertex.xy, 0.0, 1.0);
}
)";
        const char* sprite_fragment = R"(#version 330 core
uniform sampler2D u_art;
in vec2 v_uv;
out vec4 o_colour;
void main() {
    o_colour = texture(u_art, v_uv);
}
)";
        if (!frame_.Start(gl_, 0)) return false;
        sprite_program_ = bench_gl::BuildProgram(gl_, sprite_vertex, sprite_fragment);
        if (!sprite_program_) return false;
        gl_.UseProgram(sprite_program_);
        gl_.Uniform1i(gl_.GetUniformLocation(sprite_program_, "u_art"), 2);
        gl_.GenVertexArrays(2, vertex_arrays_);
        gl_.GenBuffers(1, &sprite_buffer_);
        gl_.BindVertexArray(vertex_arrays_[1]);
        gl_.BindBuffer(GL_ARRAY_BUFFER, sprite_buffer_);
        gl_.VertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 16, nullptr);
        gl_.EnableVertexAttribArray(0);
        gl_.GenTextures(1, &art_texture_);
        gl_.ActiveTexture(GL_TEXTURE2);
        gl_.BindTexture(GL_TEXTURE_2D, art_texture_);
        gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gl_.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
        return true;
    }
    // The palette, and the art's frames side by side in its colours with a clear margin.
    void SetPalette(const std::vector<uint8_t>& bgrx) {
        SDL_GL_MakeCurrent(window_, context_);
        frame_.SetPalette(bgrx);
        frame_.UploadPalette();
        const std::vector<uint8_t>& rgba = frame_.palette();
        std::vector<uint8_t> art(size_t(kArtWidth) * kArtHeight * 4, 0);
        for (int f = 0; f < kFrames; ++f) {
            for (int y = 0; y < ArtHeight(f); ++y) {
                for (int x = 0; x < ArtWidth(f); ++x) {
                    const uint8_t index = ArtPixel(f, size_t(y) * size_t(ArtWidth(f)) + size_t(x));
                    if (index == 255) continue;
                    uint8_t* out = &art[(size_t(y + 1) * kArtWidth + size_t(64 * f + x + 1)) * 4];
                    std::memcpy(out, &rgba[size_t(index) * 4], 4);
                }
            }
        }
        gl_.ActiveTexture(GL_TEXTURE2);
        gl_.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kArtWidth, kArtHeight, 0, GL_RGBA,
                       GL_UNSIGNED_BYTE, art.data());
    }
    void Frame(const std::vector<uint8_t>& indices, int sprites, int n) {
        SDL_GL_MakeCurrent(window_, context_);
        frame_.UploadIndices(indices.data());
        gl_.Viewport((kWidth - kHeight * 4 / 3) / 2, 0, kHeight * 4 / 3, kHeight);
        gl_.BindVertexArray(vertex_arrays_[0]);
        frame_.Draw();
        if (sprites > 0) {
            float* v = vertices_;
            for (int i = 0; i < sprites; ++i)
                v = Quad(Place(i, n), v);
            gl_.BindVertexArray(vertex_arrays_[1]);
            gl_.BindBuffer(GL_ARRAY_BUFFER, sprite_buffer_);
            gl_.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(sprites) * 6 * 16, vertices_,
                           GL_STREAM_DRAW);
            gl_.UseProgram(sprite_program_);
            gl_.Enable(GL_BLEND);
            gl_.BlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            gl_.DrawArrays(GL_TRIANGLES, 0, sprites * 6);
            gl_.Disable(GL_BLEND);
        }
        SDL_GL_SwapWindow(window_);
        gl_.Finish();
    }
    ~Floor() {
        if (context_) SDL_GL_DeleteContext(context_);
        if (window_) SDL_DestroyWindow(window_);
    }

  private:
    static constexpr int kArtWidth = 64 * kFrames, kArtHeight = 64;

    // A sprite's six corners in clip space with their art coordinates.
    static float* Quad(const SpritePlace& p, float* v) {
        const float turn = float(p.angle) * 3.14159265f / 180.0f;
        const float c = std::cos(turn), s = std::sin(turn), k = float(p.scale) / 256.0f;
        const float left = -0.5f - float(ArtHotX(p.frame)), top = -0.5f - float(ArtHotY(p.frame));
        const float right = left + float(ArtWidth(p.frame)),
                    bottom = top + float(ArtHeight(p.frame));
        const float u0 = float(64 * p.frame + 1) / kArtWidth, v0 = 1.0f / kArtHeight;
        const float u1 = u0 + float(ArtWidth(p.frame)) / kArtWidth,
                    v1 = v0 + float(ArtHeight(p.frame)) / kArtHeight;
        const float corners[4][4] = {{left, top, u0, v0},
                                     {left, bottom, u0, v1},
                                     {right, top, u1, v0},
                                     {right, bottom, u1, v1}};
        for (int i : {0, 1, 2, 2, 1, 3}) {
            const float X = corners[i][0] * k, Y = corners[i][1] * k;
            const float x = p.x + c * X - s * Y, y = p.y + s * X + c * Y;
            *v++ = (x + 0.5f) / 160.0f - 1.0f;
            *v++ = 1.0f - (y + 0.5f) / 100.0f;
            *v++ = corners[i][2];
            *v++ = corners[i][3];
        }
        return v;
    }
    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
    bench_gl::Functions gl_;
    bench_gl::PaletteFrame frame_;
    GLuint sprite_program_ = 0, vertex_arrays_[2] = {}, sprite_buffer_ = 0, art_texture_ = 0;
    float vertices_[GL_SPRITE_QUEUE_LIMIT * 6 * 4] = {};
};

// The OpenGL presenter flying: each call one flight frame with `sprites` sprites queued through
// the presenter as the flight queues them, presented and finished.
class GlFlight {
  public:
    bool Start() {
        window_ = MakeWindow(RENDERER_GL);
        if (!window_ || !present_init(window_)) return false;
        finish_ = reinterpret_cast<void (*)()>(SDL_GL_GetProcAddress("glFinish"));
        return finish_ && art_.block;
    }
    bool Frame(std::vector<uint8_t>& frame, const std::vector<uint8_t>& palette, int sprites,
               int n) {
        frame[size_t(n % 100)] ^= 1; // a changed frame each time, as a flight frame is
        present_begin_space_frame(0, 0);
        for (int i = 0; i < sprites; ++i) {
            const SpritePlace p = Place(i, n);
            present_gl_queue_sprite(&view_.viewport, p.x, p.y, static_cast<Shape*>(art_.block),
                                    p.frame, p.angle, p.scale, 0);
        }
        present_end_space_frame();
        const bool ok = present_frame(frame.data(), palette.data()) != 0;
        finish_();
        return ok;
    }
    ~GlFlight() {
        if (window_) {
            present_leave_flight();
            present_shutdown();
            SDL_DestroyWindow(window_);
        }
    }

  private:
    SDL_Window* window_ = nullptr;
    void (*finish_)() = nullptr;
    Art art_;
    SpaceView view_;
};

// The presenter's flight frame with range(0) sprites beside the floor drawing as many.
void BM_FlightFrameOpenGlBesideFloor(benchmark::State& state) {
    const int sprites = int(state.range(0));
    Video video;
    if (!video.ok) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    const std::vector<uint8_t> palette = Palette();
    std::vector<uint8_t> frame = FlightFrame(), floor_frame = FlightFrame();
    GlFlight flight;
    Floor floor;
    if (!flight.Start() || !floor.Start()) {
        state.SkipWithError("no OpenGL presenter or floor");
        return;
    }
    floor.SetPalette(palette);
    // The atlas and the drivers' first-use costs out of the way.
    bool ok = flight.Frame(frame, palette, sprites, 0);
    floor.Frame(floor_frame, sprites, 0);
    InterleavedTimes times;
    for (auto _ : state) {
        times = MeasureInterleaved(
            [&](int i) { ok = flight.Frame(frame, palette, sprites, i + 1) && ok; },
            [&](int i) {
                floor_frame[size_t((i + 1) % 100)] ^= 1;
                floor.Frame(floor_frame, sprites, i + 1);
            },
            30, 2, BenchClock::ProcessCpu);
    }
    if (!ok) {
        state.SkipWithError("present failed");
        return;
    }
    ReportInterleaved(state, times, "gl_frame",
                      "floor: one palette-frame quad and " + std::to_string(sprites) +
                          " plain textured quads, own GL context, same driver (process CPU)");
}

// The SDL renderer presenter showing the same changed flight frame, without sprites (it draws
// them into the frame in software, which is the flight's cost, not the presenter's).
class SdlFlight {
  public:
    bool Start() {
        window_ = MakeWindow(RENDERER_SDL);
        return window_ && present_init(window_);
    }
    bool Frame(std::vector<uint8_t>& frame, const std::vector<uint8_t>& palette, int n) {
        frame[size_t(n % 100)] ^= 1;
        return present_frame(frame.data(), palette.data()) != 0;
    }
    ~SdlFlight() {
        if (window_) {
            present_shutdown();
            SDL_DestroyWindow(window_);
        }
    }

  private:
    SDL_Window* window_ = nullptr;
};

// One presenter runs at a time, so the rounds are presenters' runs of some frames each, taken in
// turn: each round starts the presenter (not timed), presents and stops it.
void BM_FlightFrameOpenGlBesideSdl(benchmark::State& state) {
    Video video;
    if (!video.ok) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    const std::vector<uint8_t> palette = Palette();
    std::vector<uint8_t> frame = FlightFrame();
    constexpr int kRounds = 6, kFramesARound = 12;
    double spent[2] = {0, 0};
    std::vector<double> ratios;
    bool ok = true;
    auto run = [&](bool gl, int round) {
        double cpu = 0;
        if (gl) {
            GlFlight flight;
            ok = flight.Start() && flight.Frame(frame, palette, kSprites, 0) && ok;
            const double start = BenchNow(BenchClock::ProcessCpu);
            for (int i = 1; i <= kFramesARound && ok; ++i)
                ok = flight.Frame(frame, palette, kSprites, round * kFramesARound + i);
            cpu = BenchNow(BenchClock::ProcessCpu) - start;
        } else {
            SdlFlight flight;
            ok = flight.Start() && flight.Frame(frame, palette, 0) && ok;
            const double start = BenchNow(BenchClock::ProcessCpu);
            for (int i = 1; i <= kFramesARound && ok; ++i)
                ok = flight.Frame(frame, palette, round * kFramesARound + i);
            cpu = BenchNow(BenchClock::ProcessCpu) - start;
        }
        return cpu;
    };
    for (auto _ : state) {
        spent[0] = spent[1] = 0;
        ratios.clear();
        for (int r = 0; r < kRounds && ok; ++r) {
            const bool gl_first = r % 2 == 0;
            const double first = run(gl_first, r), second = run(!gl_first, r);
            const double gl = gl_first ? first : second, sdl = gl_first ? second : first;
            spent[0] += gl;
            spent[1] += sdl;
            if (sdl > 0) ratios.push_back(gl / sdl);
        }
    }
    if (!ok) {
        state.SkipWithError("no presenter, or a present failed");
        return;
    }
    InterleavedTimes times;
    times.measured_s = spent[0] / (kRounds * kFramesARound);
    times.baseline_s = spent[1] / (kRounds * kFramesARound);
    std::nth_element(ratios.begin(), ratios.begin() + ratios.size() / 2, ratios.end());
    times.median_ratio = ratios[ratios.size() / 2];
    ReportInterleaved(state, times, "gl_frame",
                      "the SDL renderer presenter (software) showing the same frame without "
                      "sprites (process CPU)");
}

// This process's resident memory in MiB.
double ResidentMb() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The OpenGL presenter's start-up and shut-down beside the SDL presenter's, each in a fresh
// window; the resident memory each has added when its start-up returns.
void BM_OpenGlStartUpBesideSdl(benchmark::State& state) {
    Video video;
    if (!video.ok) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    double added_mb[2] = {0, 0};
    bool ok = true;
    auto start_up = [&](int mode, double* added) {
        const double before = ResidentMb();
        SDL_Window* window = MakeWindow(mode);
        ok = window && present_init(window) && ok;
        *added = std::max(*added, ResidentMb() - before);
        present_shutdown();
        if (window) SDL_DestroyWindow(window);
    };
    // The driver's libraries, loaded once for the process, out of the way.
    start_up(RENDERER_GL, &added_mb[0]);
    start_up(RENDERER_SDL, &added_mb[1]);
    InterleavedTimes times;
    for (auto _ : state) {
        added_mb[0] = added_mb[1] = 0;
        times = MeasureInterleaved([&](int) { start_up(RENDERER_GL, &added_mb[0]); },
                                   [&](int) { start_up(RENDERER_SDL, &added_mb[1]); }, 6, 1,
                                   BenchClock::ProcessCpu);
    }
    if (!ok) {
        state.SkipWithError("a presenter did not start");
        return;
    }
    ReportInterleaved(state, times, "gl_start_up",
                      "the SDL presenter's start-up in the same kind of window (process CPU)");
    state.counters["gl_resident_added_mb"] = added_mb[0];
    state.counters["sdl_resident_added_mb"] = added_mb[1];
}

} // namespace

BENCHMARK(BM_FlightFrameOpenGlBesideFloor)
    ->Arg(kSprites)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5);
BENCHMARK(BM_FlightFrameOpenGlBesideSdl)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5);
BENCHMARK(BM_OpenGlStartUpBesideSdl)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
