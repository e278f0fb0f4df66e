// What the benchmarks' GL floors share: a table of the GL functions they call, loaded through
// SDL, a program builder, and the palette-frame quad (a 320 x 200 index texture drawn over the
// viewport through a 256 x 1 palette). It is the benchmarks' own, apart from the renderer's and
// the presenter's code, so a floor never measures what it stands beside.
#pragma once

#include <GL/glcorearb.h>
#include <SDL.h>

#include <cstdint>
#include <vector>

namespace bench_gl {

#define BENCH_GL_FUNCTIONS(X)                                                                      \
    X(PFNGLACTIVETEXTUREPROC, ActiveTexture)                                                       \
    X(PFNGLATTACHSHADERPROC, AttachShader)                                                         \
    X(PFNGLBINDBUFFERPROC, BindBuffer)                                                             \
    X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer)                                                   \
    X(PFNGLBINDSAMPLERPROC, BindSampler)                                                           \
    X(PFNGLBINDTEXTUREPROC, BindTexture)                                                           \
    X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray)                                                   \
    X(PFNGLBLENDFUNCPROC, BlendFunc)                                                               \
    X(PFNGLBUFFERDATAPROC, BufferData)                                                             \
    X(PFNGLCLIENTWAITSYNCPROC, ClientWaitSync)                                                     \
    X(PFNGLCOMPILESHADERPROC, CompileShader)                                                       \
    X(PFNGLCREATEPROGRAMPROC, CreateProgram)                                                       \
    X(PFNGLCREATESHADERPROC, CreateShader)                                                         \
    X(PFNGLDELETEPROGRAMPROC, DeleteProgram)                                                       \
    X(PFNGLDELETESHADERPROC, DeleteShader)                                                         \
    X(PFNGLDELETESYNCPROC, DeleteSync)                                                             \
    X(PFNGLDELETETEXTURESPROC, DeleteTextures)                                                     \
    X(PFNGLDISABLEPROC, Disable)                                                                   \
    X(PFNGLDRAWARRAYSPROC, DrawArrays)                                                             \
    X(PFNGLENABLEPROC, Enable)                                                                     \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray)                                   \
    X(PFNGLFENCESYNCPROC, FenceSync)                                                               \
    X(PFNGLFINISHPROC, Finish)                                                                     \
    X(PFNGLGENBUFFERSPROC, GenBuffers)                                                             \
    X(PFNGLGENTEXTURESPROC, GenTextures)                                                           \
    X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays)                                                   \
    X(PFNGLGETPROGRAMIVPROC, GetProgramiv)                                                         \
    X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation)                                             \
    X(PFNGLLINKPROGRAMPROC, LinkProgram)                                                           \
    X(PFNGLPIXELSTOREIPROC, PixelStorei)                                                           \
    X(PFNGLSHADERSOURCEPROC, ShaderSource)                                                         \
    X(PFNGLTEXIMAGE2DPROC, TexImage2D)                                                             \
    X(PFNGLTEXPARAMETERIPROC, TexParameteri)                                                       \
    X(PFNGLTEXSUBIMAGE2DPROC, TexSubImage2D)                                                       \
    X(PFNGLUNIFORM1IPROC, Uniform1i)                                                               \
    X(PFNGLUSEPROGRAMPROC, UseProgram)                                                             \
    X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer)                                           \
    X(PFNGLVIEWPORTPROC, Viewport)

// The functions, from the context current when Load runs (all are GL 3.3 core).
struct Functions {
#define BENCH_GL_MEMBER(type, name) type name = nullptr;
    BENCH_GL_FUNCTIONS(BENCH_GL_MEMBER)
#undef BENCH_GL_MEMBER

    bool Load() {
        bool ok = true;
#define BENCH_GL_LOAD(type, name)                                                                  \
    name = reinterpret_cast<type>(SDL_GL_GetProcAddress("gl" #name));                              \
    ok = ok && name != nullptr;
        BENCH_GL_FUNCTIONS(BENCH_GL_LOAD)
#undef BENCH_GL_LOAD
        return ok;
    }
};

#undef BENCH_GL_FUNCTIONS

// A program of the two sources, linked; 0 when it did not link.
inline GLuint BuildProgram(const Functions& gl, const char* vertex, const char* fragment) {
    const GLuint program = gl.CreateProgram();
    const GLenum kinds[2] = {GL_VERTEX_SHADER, GL_FRAGMENT_SHADER};
    const char* const sources[2] = {vertex, fragment};
    GLuint shaders[2] = {};
    for (int i = 0; i < 2; ++i) {
        shaders[i] = gl.CreateShader(kinds[i]);
        gl.ShaderSource(shaders[i], 1, &sources[i], nullptr);
        gl.CompileShader(shaders[i]);
        gl.AttachShader(program, shaders[i]);
    }
    gl.LinkProgram(program);
    for (GLuint shader : shaders)
        gl.DeleteShader(shader);
    GLint linked = 0;
    gl.GetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked) return program;
    gl.DeleteProgram(program);
    return 0;
}

// The frame quad: four corners from the vertex id, no vertex data.
inline constexpr const char* kFrameVertex = R"(#version 330 core
out vec2 v_uv;
void main() {
    vec2 corner = vec2(gl_VertexID & 1, gl_VertexID >> 1);
    v_uv = vec2(corner.x, 1.0 - corner.y);
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
)";
// Each fragment its pixel's index, looked up in the palette.
inline constexpr const char* kFrameFragment = R"(#version 330 core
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

// A palette of 256 BGRX entries as the RGBA texels the palette texture holds, opaque.
inline std::vector<uint8_t> RgbaPalette(const std::vector<uint8_t>& bgrx) {
    std::vector<uint8_t> rgba(1024);
    for (size_t i = 0; i < 256; ++i) {
        rgba[4 * i] = bgrx[4 * i + 2];
        rgba[4 * i + 1] = bgrx[4 * i + 1];
        rgba[4 * i + 2] = bgrx[4 * i];
        rgba[4 * i + 3] = 255;
    }
    return rgba;
}

// The palette-frame quad's program and textures: the indices on texture unit `unit`, the palette
// on the next, nearest, one level, no sampler object. Each call leaves unit 0 active; Draw sets
// only the program, the caller the rest of the state it wants.
class PaletteFrame {
  public:
    bool Start(const Functions& gl, GLuint unit) {
        gl_ = &gl;
        unit_ = unit;
        program_ = BuildProgram(gl, kFrameVertex, kFrameFragment);
        if (!program_) return false;
        gl.UseProgram(program_);
        gl.Uniform1i(gl.GetUniformLocation(program_, "u_indices"), GLint(unit));
        gl.Uniform1i(gl.GetUniformLocation(program_, "u_palette"), GLint(unit + 1));
        gl.GenTextures(2, textures_);
        for (GLuint i = 0; i < 2; ++i) {
            gl.ActiveTexture(GL_TEXTURE0 + unit + i);
            gl.BindTexture(GL_TEXTURE_2D, textures_[i]);
            gl.BindSampler(unit + i, 0);
            gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        }
        gl.ActiveTexture(GL_TEXTURE0 + unit);
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_R8, 320, 200, 0, GL_RED, GL_UNSIGNED_BYTE, nullptr);
        gl.ActiveTexture(GL_TEXTURE0 + unit + 1);
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 256, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        gl.ActiveTexture(GL_TEXTURE0);
        return true;
    }
    // The palette converted and kept, for UploadPalette.
    void SetPalette(const std::vector<uint8_t>& bgrx) { palette_ = RgbaPalette(bgrx); }
    const std::vector<uint8_t>& palette() const { return palette_; }
    void UploadIndices(const uint8_t* indices) const {
        gl_->ActiveTexture(GL_TEXTURE0 + unit_);
        gl_->TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 320, 200, GL_RED, GL_UNSIGNED_BYTE, indices);
        gl_->ActiveTexture(GL_TEXTURE0);
    }
    void UploadPalette() const {
        gl_->ActiveTexture(GL_TEXTURE0 + unit_ + 1);
        gl_->TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 256, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                           palette_.data());
        gl_->ActiveTexture(GL_TEXTURE0);
    }
    // The quad over the viewport, as a strip of four.
    void Draw() const {
        gl_->UseProgram(program_);
        gl_->DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
    // Its program and textures deleted; the context they were made in must be current.
    void Stop() {
        if (!gl_) return;
        if (textures_[0]) gl_->DeleteTextures(2, textures_);
        if (program_) gl_->DeleteProgram(program_);
        textures_[0] = textures_[1] = 0;
        program_ = 0;
    }

  private:
    const Functions* gl_ = nullptr;
    GLuint unit_ = 0, program_ = 0, textures_[2] = {};
    std::vector<uint8_t> palette_;
};

} // namespace bench_gl
