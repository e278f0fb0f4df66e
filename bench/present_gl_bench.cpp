// One presented flight frame at 1920 x 1080 without a GPU: through the OpenGL presenter on
// Mesa's software driver (the frame's palette shader and 40 sprites redrawn from the atlas)
// beside the SDL renderer presenter showing the same frame, and beside the floor: the least an
// OpenGL present of a palette frame costs through the same driver (one index texture, one
// palette, one quad), measured interleaved in the same run.
#include "bench/present_frames.h"
#include "engine/memory.h"
#include "engine/viewport.h"
#include "platform/dib.h"
#include "platform/presenter.h"
#include "programs/game_hooks.h"
#include "tools/writers/shape_writer.h"

#include <GL/glcorearb.h>
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using bench_frames::Clock;
using bench_frames::FlightFrame;
using bench_frames::Ms;
using bench_frames::Palette;

constexpr int kWidth = 1920, kHeight = 1080;
constexpr int kSprites = 40;
constexpr int kSdlPresents = 30;

struct Art {
    void* block = nullptr;
    Art() {
        std::vector<ShapePicture> frames;
        for (int f = 0; f < 4; ++f) {
            ShapePicture p = MakeShapePicture(24 + 8 * f, 16 + 4 * f, 12 + 4 * f, 8 + 2 * f);
            for (size_t i = 0; i < p.pixels.size(); ++i)
                if ((i * 7 + size_t(f)) % 5) p.pixels[i] = uint8_t(32 + (i + size_t(f)) % 64);
            frames.push_back(p);
        }
        const Bytes bytes = WriteShape(frames);
        block = AllocMem(uint32_t(bytes.size()), MEM_TAGGED);
        if (block) std::memcpy(block, bytes.data(), bytes.size());
    }
    ~Art() { FreeMem(block); }
};

SDL_Window* MakeWindow(int mode) {
    display_set_renderer_mode(mode);
    uint32_t flags = SDL_WINDOW_HIDDEN;
    if (!display_set_gl_attributes(&flags)) return nullptr;
    SDL_Window* window = SDL_CreateWindow("bench", 0, 0, kWidth, kHeight, flags);
    if (window && !present_init(window)) {
        SDL_DestroyWindow(window);
        window = nullptr;
    }
    return window;
}

// Milliseconds per present of the frame through the SDL renderer presenter.
double SdlPresentMs(const std::vector<uint8_t>& frame, const std::vector<uint8_t>& palette) {
    SDL_Window* window = MakeWindow(RENDERER_SDL);
    if (!window) return 0;
    std::vector<uint8_t> changed = frame;
    const auto start = Clock::now();
    for (int i = 0; i < kSdlPresents; ++i) {
        changed[size_t(i)] ^= 1; // a changed frame each time, as a flight frame is
        present_frame(changed.data(), palette.data());
    }
    const double ms = Ms(start) / kSdlPresents;
    present_shutdown();
    SDL_DestroyWindow(window);
    return ms;
}

void BM_FlightFrameOpenGlBesideSdl(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    RegisterGameHooks();
    const std::vector<uint8_t> palette = Palette();
    std::vector<uint8_t> frame = FlightFrame();
    const double sdl_ms = SdlPresentMs(frame, palette);

    SDL_Window* window = MakeWindow(RENDERER_GL);
    // The swap does not wait for the software driver: each frame is finished before the next.
    auto finish = reinterpret_cast<void (*)()>(SDL_GL_GetProcAddress("glFinish"));
    Art art;
    std::vector<uint8_t> view(64000, 0);
    std::vector<uint16_t> rows(202, 0);
    for (int y = 0; y < 200; ++y)
        rows[size_t(y)] = uint16_t(y * 320);
    Viewport viewport{view.data(), rows.data(), 0, 0, 319, 149, nullptr};
    if (!window || !finish || !art.block) {
        state.SkipWithError("no OpenGL presenter");
        if (window) SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return;
    }
    int n = 0;
    const auto start = Clock::now();
    for (auto _ : state) {
        frame[size_t(n % 100)] ^= 1;
        present_begin_space_frame(0, 0);
        for (int i = 0; i < kSprites; ++i)
            present_gl_queue_sprite(&viewport, float(20 + (i * 37) % 280),
                                    float(10 + (i * 23) % 130), static_cast<Shape*>(art.block),
                                    i % 4, (i * 9 + n) % 360, 200 + (i % 5) * 40, 0);
        present_end_space_frame();
        if (!present_frame(frame.data(), palette.data())) {
            state.SkipWithError("present failed");
            break;
        }
        finish();
        ++n;
    }
    const double gl_ms = Ms(start) / double(state.iterations());
    present_leave_flight();
    present_shutdown();
    SDL_DestroyWindow(window);
    display_set_renderer_mode(RENDERER_SDL);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    state.counters["gl_frame_ms"] = gl_ms;
    state.counters["sdl_frame_ms"] = sdl_ms;
    state.counters["ratio_gl_to_sdl"] = sdl_ms > 0 ? gl_ms / sdl_ms : 0;
}

// The floor: its own window and GL 3.3 core context, a 320 x 200 index texture uploaded each
// frame, a 256-entry palette, one quad over the letterbox through a palette lookup, swap, finish.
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
        if (!context_ || SDL_GL_MakeCurrent(window_, context_) != 0 || !Load()) return false;
        SDL_GL_SetSwapInterval(0);
        const char* vertex = R"(#version 330 core
out vec2 v_uv;
void main() {
    vec2 corner = vec2(gl_VertexID & 1, gl_VertexID >> 1);
    v_uv = vec2(corner.x, 1.0 - corner.y);
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
)";
        const char* fragment = R"(#version 330 core
uniform sampler2D u_indices;
uniform sampler2D u_palette;
in vec2 v_uv;
out vec4 o_colour;
void main() {
    ivec2 at = min(ivec2(v_uv * vec2(320.0, 200.0)), ivec2(319, 199));
    int index = int(texelFetch(u_indices, at, 0).r * 255.0 + 0.5);
    o_colour = texelFetch(u_palette, ivec2(index, 0), 0);
}
)";
        program_ = CreateProgram();
        const GLuint shaders[2] = {Shader(GL_VERTEX_SHADER, vertex),
                                   Shader(GL_FRAGMENT_SHADER, fragment)};
        for (GLuint shader : shaders)
            AttachShader(program_, shader);
        LinkProgram(program_);
        GLint linked = 0;
        GetProgramiv(program_, GL_LINK_STATUS, &linked);
        if (!linked) return false;
        UseProgram(program_);
        Uniform1i(GetUniformLocation(program_, "u_indices"), 0);
        Uniform1i(GetUniformLocation(program_, "u_palette"), 1);
        GenVertexArrays(1, &vertex_array_);
        BindVertexArray(vertex_array_);
        GenTextures(2, textures_);
        for (int i = 0; i < 2; ++i) {
            ActiveTexture(GL_TEXTURE0 + GLenum(i));
            BindTexture(GL_TEXTURE_2D, textures_[i]);
            TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        }
        PixelStorei(GL_UNPACK_ALIGNMENT, 1);
        return true;
    }
    void SetPalette(const std::vector<uint8_t>& bgrx) {
        std::vector<uint8_t> rgba(1024);
        for (int i = 0; i < 256; ++i) {
            rgba[size_t(4 * i)] = bgrx[size_t(4 * i + 2)];
            rgba[size_t(4 * i + 1)] = bgrx[size_t(4 * i + 1)];
            rgba[size_t(4 * i + 2)] = bgrx[size_t(4 * i)];
            rgba[size_t(4 * i + 3)] = 255;
        }
        SDL_GL_MakeCurrent(window_, context_);
        ActiveTexture(GL_TEXTURE1);
        TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 256, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    }
    void Frame(const std::vector<uint8_t>& indices) {
        SDL_GL_MakeCurrent(window_, context_);
        ActiveTexture(GL_TEXTURE0);
        TexImage2D(GL_TEXTURE_2D, 0, GL_R8, 320, 200, 0, GL_RED, GL_UNSIGNED_BYTE, indices.data());
        Viewport((kWidth - kHeight * 4 / 3) / 2, 0, kHeight * 4 / 3, kHeight);
        DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        SDL_GL_SwapWindow(window_);
        Finish();
    }
    ~Floor() {
        if (context_) SDL_GL_DeleteContext(context_);
        if (window_) SDL_DestroyWindow(window_);
    }

  private:
    template <class T> bool Get(T* f, const char* name) {
        *f = reinterpret_cast<T>(SDL_GL_GetProcAddress(name));
        return *f != nullptr;
    }
    bool Load() {
        return Get(&ActiveTexture, "glActiveTexture") && Get(&AttachShader, "glAttachShader") &&
               Get(&BindTexture, "glBindTexture") && Get(&BindVertexArray, "glBindVertexArray") &&
               Get(&CompileShader, "glCompileShader") && Get(&CreateProgram, "glCreateProgram") &&
               Get(&CreateShader, "glCreateShader") && Get(&DrawArrays, "glDrawArrays") &&
               Get(&Finish, "glFinish") && Get(&GenTextures, "glGenTextures") &&
               Get(&GenVertexArrays, "glGenVertexArrays") && Get(&GetProgramiv, "glGetProgramiv") &&
               Get(&GetUniformLocation, "glGetUniformLocation") &&
               Get(&LinkProgram, "glLinkProgram") && Get(&PixelStorei, "glPixelStorei") &&
               Get(&ShaderSource, "glShaderSource") && Get(&TexImage2D, "glTexImage2D") &&
               Get(&TexParameteri, "glTexParameteri") && Get(&Uniform1i, "glUniform1i") &&
               Get(&UseProgram, "glUseProgram") && Get(&Viewport, "glViewport");
    }
    GLuint Shader(GLenum kind, const char* source) {
        const GLuint shader = CreateShader(kind);
        ShaderSource(shader, 1, &source, nullptr);
        CompileShader(shader);
        return shader;
    }

    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
    GLuint program_ = 0, vertex_array_ = 0, textures_[2] = {};
    PFNGLACTIVETEXTUREPROC ActiveTexture = nullptr;
    PFNGLATTACHSHADERPROC AttachShader = nullptr;
    PFNGLBINDTEXTUREPROC BindTexture = nullptr;
    PFNGLBINDVERTEXARRAYPROC BindVertexArray = nullptr;
    PFNGLCOMPILESHADERPROC CompileShader = nullptr;
    PFNGLCREATEPROGRAMPROC CreateProgram = nullptr;
    PFNGLCREATESHADERPROC CreateShader = nullptr;
    PFNGLDRAWARRAYSPROC DrawArrays = nullptr;
    PFNGLFINISHPROC Finish = nullptr;
    PFNGLGENTEXTURESPROC GenTextures = nullptr;
    PFNGLGENVERTEXARRAYSPROC GenVertexArrays = nullptr;
    PFNGLGETPROGRAMIVPROC GetProgramiv = nullptr;
    PFNGLGETUNIFORMLOCATIONPROC GetUniformLocation = nullptr;
    PFNGLLINKPROGRAMPROC LinkProgram = nullptr;
    PFNGLPIXELSTOREIPROC PixelStorei = nullptr;
    PFNGLSHADERSOURCEPROC ShaderSource = nullptr;
    PFNGLTEXIMAGE2DPROC TexImage2D = nullptr;
    PFNGLTEXPARAMETERIPROC TexParameteri = nullptr;
    PFNGLUNIFORM1IPROC Uniform1i = nullptr;
    PFNGLUSEPROGRAMPROC UseProgram = nullptr;
    PFNGLVIEWPORTPROC Viewport = nullptr;
};

// The presenter's flight frame with and without its 40 sprites, and the floor, taken in turn
// frame by frame so that the machine's load falls on all three alike.
void BM_FlightFrameOpenGlBesideFloor(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    struct QuitVideo {
        ~QuitVideo() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }
    } quit_video; // last, after the floor's window
    RegisterGameHooks();
    const std::vector<uint8_t> palette = Palette();
    std::vector<uint8_t> frame = FlightFrame();
    SDL_Window* window = MakeWindow(RENDERER_GL);
    auto finish = reinterpret_cast<void (*)()>(SDL_GL_GetProcAddress("glFinish"));
    Art art;
    Floor floor;
    std::vector<uint8_t> view(64000, 0);
    std::vector<uint16_t> rows(202, 0);
    for (int y = 0; y < 200; ++y)
        rows[size_t(y)] = uint16_t(y * 320);
    Viewport viewport{view.data(), rows.data(), 0, 0, 319, 149, nullptr};
    if (!window || !finish || !art.block || !floor.Start()) {
        state.SkipWithError("no OpenGL presenter or floor");
        if (window) SDL_DestroyWindow(window);
        return;
    }
    floor.SetPalette(palette);
    double sprites_ms = 0, plain_ms = 0, floor_ms = 0;
    int n = 0;
    auto present = [&](int sprites) {
        frame[size_t(n % 100)] ^= 1;
        present_begin_space_frame(0, 0);
        for (int i = 0; i < sprites; ++i)
            present_gl_queue_sprite(&viewport, float(20 + (i * 37) % 280),
                                    float(10 + (i * 23) % 130), static_cast<Shape*>(art.block),
                                    i % 4, (i * 9 + n) % 360, 200 + (i % 5) * 40, 0);
        present_end_space_frame();
        const bool ok = present_frame(frame.data(), palette.data()) != 0;
        finish();
        ++n;
        return ok;
    };
    // The atlas and the drivers' first-use costs out of the way.
    present(kSprites);
    floor.Frame(frame);
    for (auto _ : state) {
        auto start = Clock::now();
        if (!present(kSprites)) {
            state.SkipWithError("present failed");
            break;
        }
        sprites_ms += Ms(start);
        start = Clock::now();
        present(0);
        plain_ms += Ms(start);
        start = Clock::now();
        frame[size_t(n % 100)] ^= 1;
        floor.Frame(frame);
        floor_ms += Ms(start);
    }
    const double count = double(state.iterations());
    present_leave_flight();
    present_shutdown();
    SDL_DestroyWindow(window);
    display_set_renderer_mode(RENDERER_SDL);
    state.counters["gl_sprites_ms"] = sprites_ms / count;
    state.counters["gl_no_sprites_ms"] = plain_ms / count;
    state.counters["floor_ms"] = floor_ms / count;
    state.counters["ratio_sprites_to_floor"] = floor_ms > 0 ? sprites_ms / floor_ms : 0;
    state.counters["ratio_no_sprites_to_floor"] = floor_ms > 0 ? plain_ms / floor_ms : 0;
}

} // namespace

BENCHMARK(BM_FlightFrameOpenGlBesideFloor)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_FlightFrameOpenGlBesideSdl)->Unit(benchmark::kMillisecond)->Iterations(30);
