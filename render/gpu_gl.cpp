// The GPU layer on OpenGL 3.3 core (render/gpu.h). Functions are loaded by name through SDL.
#include "render/gpu.h"
#include "render/gpu_internal.h"

#include <GL/glcorearb.h>
#include <SDL.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#ifdef __linux__
#include <dlfcn.h>
#include <link.h>
#endif

namespace {

// Runs the gpu_* calls on one global OpenGL context: it makes textures, buffers, samplers,
// programs and pipelines, records passes and draws, and copies an offscreen back buffer to the
// window. The calls share the dev record and the gl function table, which are filled by
// gpu_device_create and emptied by gpu_device_destroy. A frame goes through gpu_begin_pass,
// gpu_set_pipeline, constants and textures, gpu_draw, gpu_end_pass and gpu_present; a new pass
// forgets the pipeline, so it has to be set again. Failures go through gpu_fail, which keeps a
// status and a message for the caller. Once dev.lost is set, need_device turns work away until a
// device is created anew.
#define GPU_GL_FUNCTIONS(X)                                                                        \
    X(PFNGLACTIVETEXTUREPROC, ActiveTexture)                                                       \
    X(PFNGLATTACHSHADERPROC, AttachShader)                                                         \
    X(PFNGLBINDATTRIBLOCATIONPROC, BindAttribLocation)                                             \
    X(PFNGLBINDBUFFERPROC, BindBuffer)                                                             \
    X(PFNGLBINDBUFFERBASEPROC, BindBufferBase)                                                     \
    X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer)                                                   \
    X(PFNGLBINDSAMPLERPROC, BindSampler)                                                           \
    X(PFNGLBINDTEXTUREPROC, BindTexture)                                                           \
    X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray)                                                   \
    X(PFNGLBLENDFUNCSEPARATEPROC, BlendFuncSeparate)                                               \
    X(PFNGLBLITFRAMEBUFFERPROC, BlitFramebuffer)                                                   \
    X(PFNGLBUFFERDATAPROC, BufferData)                                                             \
    X(PFNGLBUFFERSUBDATAPROC, BufferSubData)                                                       \
    X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, CheckFramebufferStatus)                                     \
    X(PFNGLCLEARBUFFERFVPROC, ClearBufferfv)                                                       \
    X(PFNGLCOLORMASKPROC, ColorMask)                                                               \
    X(PFNGLCLIENTWAITSYNCPROC, ClientWaitSync)                                                     \
    X(PFNGLCOMPILESHADERPROC, CompileShader)                                                       \
    X(PFNGLCREATEPROGRAMPROC, CreateProgram)                                                       \
    X(PFNGLCREATESHADERPROC, CreateShader)                                                         \
    X(PFNGLCULLFACEPROC, CullFace)                                                                 \
    X(PFNGLDELETEBUFFERSPROC, DeleteBuffers)                                                       \
    X(PFNGLDELETEFRAMEBUFFERSPROC, DeleteFramebuffers)                                             \
    X(PFNGLDELETEPROGRAMPROC, DeleteProgram)                                                       \
    X(PFNGLDELETESAMPLERSPROC, DeleteSamplers)                                                     \
    X(PFNGLDELETESHADERPROC, DeleteShader)                                                         \
    X(PFNGLDELETESYNCPROC, DeleteSync)                                                             \
    X(PFNGLDELETETEXTURESPROC, DeleteTextures)                                                     \
    X(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays)                                             \
    X(PFNGLDEPTHFUNCPROC, DepthFunc)                                                               \
    X(PFNGLDEPTHMASKPROC, DepthMask)                                                               \
    X(PFNGLDISABLEPROC, Disable)                                                                   \
    X(PFNGLDISABLEVERTEXATTRIBARRAYPROC, DisableVertexAttribArray)                                 \
    X(PFNGLDRAWARRAYSINSTANCEDPROC, DrawArraysInstanced)                                           \
    X(PFNGLDRAWBUFFERSPROC, DrawBuffers)                                                           \
    X(PFNGLENABLEPROC, Enable)                                                                     \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray)                                   \
    X(PFNGLFENCESYNCPROC, FenceSync)                                                               \
    X(PFNGLFLUSHPROC, Flush)                                                                       \
    X(PFNGLFRAMEBUFFERTEXTURE2DPROC, FramebufferTexture2D)                                         \
    X(PFNGLFRONTFACEPROC, FrontFace)                                                               \
    X(PFNGLGENBUFFERSPROC, GenBuffers)                                                             \
    X(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers)                                                   \
    X(PFNGLGENSAMPLERSPROC, GenSamplers)                                                           \
    X(PFNGLGENTEXTURESPROC, GenTextures)                                                           \
    X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays)                                                   \
    X(PFNGLGETERRORPROC, GetError)                                                                 \
    X(PFNGLGETINTEGERVPROC, GetIntegerv)                                                           \
    X(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog)                                               \
    X(PFNGLGETPROGRAMIVPROC, GetProgramiv)                                                         \
    X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog)                                                 \
    X(PFNGLGETSHADERIVPROC, GetShaderiv)                                                           \
    X(PFNGLGETSTRINGPROC, GetString)                                                               \
    X(PFNGLGETSTRINGIPROC, GetStringi)                                                             \
    X(PFNGLGETUNIFORMBLOCKINDEXPROC, GetUniformBlockIndex)                                         \
    X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation)                                             \
    X(PFNGLLINKPROGRAMPROC, LinkProgram)                                                           \
    X(PFNGLPIXELSTOREIPROC, PixelStorei)                                                           \
    X(PFNGLREADBUFFERPROC, ReadBuffer)                                                             \
    X(PFNGLREADPIXELSPROC, ReadPixels)                                                             \
    X(PFNGLSAMPLERPARAMETERFPROC, SamplerParameterf)                                               \
    X(PFNGLSAMPLERPARAMETERIPROC, SamplerParameteri)                                               \
    X(PFNGLSCISSORPROC, Scissor)                                                                   \
    X(PFNGLSHADERSOURCEPROC, ShaderSource)                                                         \
    X(PFNGLTEXIMAGE2DPROC, TexImage2D)                                                             \
    X(PFNGLTEXPARAMETERIPROC, TexParameteri)                                                       \
    X(PFNGLTEXSUBIMAGE2DPROC, TexSubImage2D)                                                       \
    X(PFNGLUNIFORM1IPROC, Uniform1i)                                                               \
    X(PFNGLUNIFORMBLOCKBINDINGPROC, UniformBlockBinding)                                           \
    X(PFNGLUSEPROGRAMPROC, UseProgram)                                                             \
    X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer)                                           \
    X(PFNGLVIEWPORTPROC, Viewport)

// Both the fields here and the loader's name table in gpu_device_create expand from
// GPU_GL_FUNCTIONS, so one new line in that list declares and loads a function. Whatever is in the
// list is mandatory: one missing entry makes device creation fail. Optional functions are declared
// by hand below it and must be tested for null before use.
struct GlFunctions {
#define GPU_DECLARE(type, name) type name;
    GPU_GL_FUNCTIONS(GPU_DECLARE)
#undef GPU_DECLARE
    PFNGLCLIPCONTROLPROC ClipControl;                       // 4.5 or ARB_clip_control
    PFNGLGETGRAPHICSRESETSTATUSPROC GetGraphicsResetStatus; // 4.5 or robustness
};
GlFunctions gl{};

// Texture units that gpu_set_texture accepts, 0 to 3. gpu_create_program gives its samplers the
// same four numbers.
constexpr uint32_t kUnits = 4;
// Size of each uniform buffer, room for 64 four-byte values.
constexpr uint32_t kConstantBlockBytes = 256;

// A cached framebuffer object, keyed by the pair of texture pointers; either may be null. The
// entry has to go before one of its textures does, since a later texture could get the same
// address and match a stale entry.
struct Framebuffer {
    GpuTexture* color;
    GpuTexture* depth;
    GLuint id;
};

// Everything tied to the current context. The defaults describe the state without a device, and
// reset_device_record returns to them by assigning a fresh Device.
struct Device {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    GpuDeviceInfo info;
    // Set when a reset is reported or injected, and cleared only with the whole record. The
    // context still exists then, so gpu_device_destroy can release it.
    bool lost = false;
    // A core profile context draws nothing without a vertex array object bound. This one stays
    // bound for the device's whole life, and gpu_draw sets its attributes anew each time.
    GLuint vao = 0;
    // Indexed by the parameter of gpu_set_constants, which is also the uniform block binding point
    // that programs are wired to.
    GLuint constant_buffers[2] = {0, 0};
    GpuTexture* back_buffer = nullptr;
    // Filled on demand by framebuffer_for and thinned out by forget_framebuffers_of when a texture
    // dies. The search is linear.
    std::vector<Framebuffer> framebuffers;
    // Recording state.
    bool in_pass = false;
    // The open pass's targets, null outside a pass. gpu_draw compares them with the textures on
    // the units to avoid reading what is being drawn to.
    GpuTexture* target_color = nullptr;
    GpuTexture* target_depth = nullptr;
    const GpuPipeline* pipeline = nullptr;
    // What the caller asked for on each unit. It outlasts passes and pipeline changes, and reaches
    // GL only in gpu_draw.
    GpuTexture* unit_texture[kUnits] = {};
    // The texture ids GL really has bound on each unit, kept so that gpu_draw can skip needless
    // binds. Any code that binds a texture elsewhere must update this, or a draw would wrongly
    // take the old binding as still in place.
    GLuint applied_texture[kUnits] = {};
    GpuCounters counters;
};
Device dev;

// Last recorded failure. Successful calls leave it alone, so it stays until gpu_clear_error or the
// next failure; returning it is meaningful only right after a call that failed.
GpuStatus s_status = GpuStatus::ok;
char s_error[1024] = "";
// At most one fault waits at a time. It and the skip count live outside dev, so they can be set
// before a device exists and survive its re-creation.
GpuFault s_fault = GpuFault::none;
uint32_t s_fault_skip = 0;
// Empty until a reset has been seen. Once filled it is the answer gpu_reset_reason keeps giving,
// until the device record is reset.
char s_reset_reason[256] = "";
bool s_clip_control_allowed = true;

} // namespace

// Owns one GL texture and a copy of its description. The object is also the key for cached
// framebuffers and unit bindings, so it must be freed through gpu_destroy_texture, which clears
// those references.
struct GpuTexture {
    GLuint id = 0;
    GpuTextureDesc desc;
    std::string name;
};
struct GpuBuffer {
    GLuint id = 0;
    size_t size = 0;
    std::string name;
};
struct GpuSampler {
    GLuint id = 0;
};
struct GpuProgram {
    GLuint id = 0;
    std::string name;
};
// Holds no GL object, just checked settings that gpu_set_pipeline applies. The program is
// referenced, not owned, so it must outlive any use of the pipeline.
struct GpuPipeline {
    GpuPipelineDesc desc;
    std::string name;
};

namespace {

// Gives a fault that was asked for the same path as a real failure, with status, message and all,
// under the name of the GL or SDL call it stands in for.
GpuStatus injected(const char* call, const char* object) {
    return gpu_fail(GpuStatus::failed, call, object, "failed (injected)");
}

// The guard at the head of calls that return a status. Without a device the gl table may hold null
// pointers, so this has to pass before the first GL call. The two refusals differ in status:
// failed when there is no device, lost when there is one that needs re-creating.
GpuStatus need_device(const char* call, const char* object) {
    if (!dev.context) return gpu_fail(GpuStatus::failed, call, object, "no device");
    if (dev.lost) return gpu_fail(GpuStatus::lost, call, object, "the device is lost");
    return GpuStatus::ok;
}

// Drains GL's error flags; the first one names the call that raised it.
GpuStatus check_gl(const char* call, const char* object) {
    GLenum first = GL_NO_ERROR;
    // glGetError clears the flag it returns and more than one can be set, hence the loop. A flag
    // left behind would be blamed on the next call that checks; likewise, errors from earlier
    // unchecked calls surface here under this call's name.
    for (GLenum e; (e = gl.GetError()) != GL_NO_ERROR;)
        if (first == GL_NO_ERROR) first = e;
    if (first == GL_NO_ERROR) return GpuStatus::ok;
    const char* what = first == GL_OUT_OF_MEMORY       ? "out of memory"
                       : first == GL_INVALID_VALUE     ? "invalid value"
                       : first == GL_INVALID_ENUM      ? "invalid enum"
                       : first == GL_INVALID_OPERATION ? "invalid operation"
                                                       : "GL error";
    // For example, GL_INVALID_OPERATION on a texture write reads "glTexSubImage2D (name): invalid
    // operation (0x0502)".
    return gpu_fail(GpuStatus::failed, call, object, "%s (0x%04x)", what, first);
}

// How a GpuFormat is stored and moved: the internal format on the GPU, the layout of uploads, and
// the layout of read-backs, which can differ from the upload's.
struct FormatGl {
    GLint internal;
    GLenum format;
    GLenum type;
    uint32_t bytes;      // a pixel in CPU memory
    uint32_t read_bytes; // a pixel read back
    GLenum read_format;
    GLenum read_type;
};

// An enum value outside the cases gets the bgra8 answer, so callers need no failure path and bytes
// is never 0 when a pitch is divided by it.
FormatGl format_gl(GpuFormat f) {
    switch (f) {
    case GpuFormat::bgra8:
        // GL has no sized BGRA internal format here, so storage is GL_RGBA8 and the byte order is
        // settled by GL_BGRA during each transfer.
        return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 4, 4, GL_BGRA, GL_UNSIGNED_BYTE};
    case GpuFormat::rgba8:
        return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4, 4, GL_RGBA, GL_UNSIGNED_BYTE};
    case GpuFormat::r8:
        return {GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1, 1, GL_RED, GL_UNSIGNED_BYTE};
    case GpuFormat::rgba16f:
        // Uploads are half floats at 8 bytes a pixel, but read-backs ask for full floats at 16. A
        // row of 100 pixels therefore needs 800 bytes when written and 1600 when read.
        return {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, 8, 16, GL_RGBA, GL_FLOAT};
    case GpuFormat::depth32f:
        return {GL_DEPTH_COMPONENT32F,
                GL_DEPTH_COMPONENT,
                GL_FLOAT,
                4,
                4,
                GL_DEPTH_COMPONENT,
                GL_FLOAT};
    }
    return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 4, 4, GL_BGRA, GL_UNSIGNED_BYTE};
}

GLenum blend_gl(GpuBlendFactor f) {
    switch (f) {
    case GpuBlendFactor::zero:
        return GL_ZERO;
    case GpuBlendFactor::one:
        return GL_ONE;
    case GpuBlendFactor::src_alpha:
        return GL_SRC_ALPHA;
    case GpuBlendFactor::inv_src_alpha:
        return GL_ONE_MINUS_SRC_ALPHA;
    }
    return GL_ONE;
}

// The enum's value is the table index, so GpuCompare has to be numbered in this order: 1 gives
// GL_LESS, 3 gives GL_LEQUAL. The mask keeps any other value inside the eight entries.
GLenum compare_gl(GpuCompare c) {
    static const GLenum kCompare[] = {GL_NEVER,   GL_LESS,     GL_EQUAL,  GL_LEQUAL,
                                      GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
    return kCompare[static_cast<int>(c) & 7];
}

// Takes a null text as empty, since glGetString may return null, and cuts off what does not fit
// while still ending the string.
void copy_string(char* out, size_t size, const GLubyte* text) {
    std::snprintf(out, size, "%s", text ? reinterpret_cast<const char*>(text) : "");
}

// Walks the list one name at a time, because a core profile no longer offers all extensions as a
// single string. Whole names are compared, so a name that is merely the start of another does not
// match.
bool has_extension(const char* name) {
    GLint count = 0;
    gl.GetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i) {
        const GLubyte* e = gl.GetStringi(GL_EXTENSIONS, static_cast<GLuint>(i));
        if (e && std::strcmp(reinterpret_cast<const char*>(e), name) == 0) return true;
    }
    return false;
}

#ifdef __linux__
// The drivers leak at dlclose under the sanitizers' report; keeping them loaded keeps their
// allocations reachable.
int keep_driver_library(struct dl_phdr_info* info, size_t, void*) {
    const char* name = info->dlpi_name;
    // The main program is listed with an empty name; it is no driver, and the walk goes on.
    if (!name || !*name) return 0;
    for (const char* part : {"libEGL", "libGL", "glapi", "_dri", "gallium", "LLVM"})
        if (std::strstr(name, part)) {
            // RTLD_NOLOAD makes this touch only a library that is already loaded, and
            // RTLD_NODELETE then pins it, so that later dlclose calls do not unmap it.
            dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            break;
        }
    // Any other value would end dl_iterate_phdr before it has seen the remaining libraries.
    return 0;
}
#endif

// Must run before the texture is freed, while the pointer still identifies it. The iterator moves
// on through erase's return value, since erasing invalidates the old one.
void forget_framebuffers_of(const GpuTexture* texture) {
    auto& fbs = dev.framebuffers;
    for (auto it = fbs.begin(); it != fbs.end();) {
        if (it->color == texture || it->depth == texture) {
            gl.DeleteFramebuffers(1, &it->id);
            it = fbs.erase(it);
        } else {
            ++it;
        }
    }
}

// Returns the cached framebuffer for this pair of targets, or builds and caches one. A hit binds
// nothing, while a miss leaves the new object bound for both drawing and reading, so callers must
// bind the id they get and restore any binding they still need.
GpuStatus framebuffer_for(GpuTexture* color, GpuTexture* depth, GLuint* out) {
    for (const Framebuffer& fb : dev.framebuffers)
        if (fb.color == color && fb.depth == depth) {
            *out = fb.id;
            return GpuStatus::ok;
        }
    GLuint id = 0;
    gl.GenFramebuffers(1, &id);
    gl.BindFramebuffer(GL_FRAMEBUFFER, id);
    if (color) {
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color->id, 0);
        const GLenum buffers[] = {GL_COLOR_ATTACHMENT0};
        // Draw and read buffers belong to the framebuffer object, so setting them once at creation
        // is enough for every later bind.
        gl.DrawBuffers(1, buffers);
        gl.ReadBuffer(GL_COLOR_ATTACHMENT0);
    } else {
        const GLenum none[] = {GL_NONE};
        // With no colour attachment both buffers have to be GL_NONE, or a depth-only framebuffer
        // would count as incomplete in GL 3.3.
        gl.DrawBuffers(1, none);
        gl.ReadBuffer(GL_NONE);
    }
    if (depth)
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depth->id, 0);
    const GLenum status = gl.CheckFramebufferStatus(GL_FRAMEBUFFER);
    // An incomplete object is deleted and never cached, so the same pair is tried afresh next
    // time. The message names the colour texture if there is one, otherwise the depth texture.
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        gl.DeleteFramebuffers(1, &id);
        return gpu_fail(GpuStatus::failed, "glCheckFramebufferStatus",
                        color   ? color->name.c_str()
                        : depth ? depth->name.c_str()
                                : "",
                        "incomplete (0x%04x)", status);
    }
    dev.framebuffers.push_back({color, depth, id});
    *out = id;
    return GpuStatus::ok;
}

// Sets every piece of state a pipeline controls, including what it turns off. That makes the
// result independent of the pipeline before it, so a new GpuState field needs both its on and off
// case here.
void apply_state(const GpuState& s) {
    if (s.blend) {
        gl.Enable(GL_BLEND);
        // The alpha factors GL_ZERO and GL_ONE keep the target's alpha while colours blend. With
        // src_alpha and inv_src_alpha, a source of colour 1.0 and alpha 0.25 over 0.0 gives colour
        // 0.25 and leaves the stored alpha as it was.
        gl.BlendFuncSeparate(blend_gl(s.src), blend_gl(s.dst), GL_ZERO, GL_ONE);
    } else {
        gl.Disable(GL_BLEND);
    }
    if (s.depth_test) {
        gl.Enable(GL_DEPTH_TEST);
        gl.DepthFunc(compare_gl(s.depth_compare));
    } else {
        gl.Disable(GL_DEPTH_TEST);
    }
    // GL writes depth only while the depth test is enabled, so this mask matters just to pipelines
    // with depth_test.
    gl.DepthMask(s.depth_write ? GL_TRUE : GL_FALSE);
    gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, s.write_alpha ? GL_TRUE : GL_FALSE);
    // GL's switch is the opposite of ours: enabling GL_DEPTH_CLAMP turns off clipping at the near
    // and far planes and clamps the depth instead.
    if (s.depth_clip)
        gl.Disable(GL_DEPTH_CLAMP);
    else
        gl.Enable(GL_DEPTH_CLAMP);
    if (s.cull == GpuCull::none) {
        gl.Disable(GL_CULL_FACE);
    } else {
        // Rows are stored top first, so a triangle clockwise on screen is counter-clockwise
        // in GL's window space.
        gl.Enable(GL_CULL_FACE);
        // The front face is fixed here, so s.cull alone decides which side is dropped.
        gl.FrontFace(GL_CCW);
        gl.CullFace(s.cull == GpuCull::back ? GL_BACK : GL_FRONT);
    }
}

// glGetGraphicsResetStatus's answer, its name and what it means.
const char* reset_status_text(GLenum status) {
    // Shared by all calls, so the text is good only until the next one; both callers copy it at
    // once.
    static char text[160];
    const char* name = "an unknown status";
    const char* meaning = "the driver gave no reason";
    switch (status) {
    case GL_NO_ERROR:
        name = "GL_NO_ERROR";
        meaning = "not reset";
        break;
    case GL_GUILTY_CONTEXT_RESET:
        name = "GL_GUILTY_CONTEXT_RESET";
        meaning = "reset by our own commands";
        break;
    case GL_INNOCENT_CONTEXT_RESET:
        name = "GL_INNOCENT_CONTEXT_RESET";
        meaning = "reset by another program's commands";
        break;
    case GL_UNKNOWN_CONTEXT_RESET:
        name = "GL_UNKNOWN_CONTEXT_RESET";
        meaning = "reset for a reason the driver does not know";
        break;
    }
    std::snprintf(text, sizeof text, "glGetGraphicsResetStatus: %s (0x%04x), %s", name,
                  unsigned(status), meaning);
    return text;
}

// The back buffer is an ordinary render target texture, not the window's own framebuffer. That
// lets passes, read-backs and gpu_present treat it like any other target.
GpuStatus make_back_buffer(uint32_t width, uint32_t height, GpuTexture** out) {
    GpuTextureDesc desc;
    desc.width = width;
    desc.height = height;
    desc.format = GpuFormat::bgra8;
    desc.render_target = true;
    desc.name = "back buffer";
    return gpu_create_texture(desc, out);
}

// The reset reason is forgotten along with the device, so a caller that wants to report it must
// ask before destroying or re-creating the device.
void reset_device_record() {
    s_reset_reason[0] = 0;
    // The counters are carried over because objects may outlive their device, and their later
    // destruction still has to lower live_objects.
    GpuCounters counters = dev.counters;
    dev = Device{};
    dev.counters = counters;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Errors and faults

GpuStatus gpu_fail(GpuStatus status, const char* call, const char* object, const char* format,
                   ...) {
    // Formatted into a local buffer first, so a format argument may point into s_error itself.
    // Text that is too long is cut off, here and in the line built from it.
    char why[768];
    va_list args;
    va_start(args, format);
    std::vsnprintf(why, sizeof why, format, args);
    va_end(args);
    if (object && *object)
        std::snprintf(s_error, sizeof s_error, "%s (%s): %s", call, object, why);
    else
        std::snprintf(s_error, sizeof s_error, "%s: %s", call, why);
    // The status goes out both ways: recorded for gpu_last_status and returned, which lets callers
    // write return gpu_fail(...).
    s_status = status;
    return status;
}

// Says whether the waiting fault should strike this call, and uses it up when it does. With a skip
// of 2, the first two calls asking for that kind return false and count down, the third returns
// true, and the fourth finds nothing. Asking for another kind does not touch the count.
bool gpu_take_fault(GpuFault kind) {
    if (s_fault != kind) return false;
    if (s_fault_skip > 0) {
        --s_fault_skip;
        return false;
    }
    s_fault = GpuFault::none;
    return true;
}

const char* gpu_error() {
    return s_error;
}
GpuStatus gpu_last_status() {
    return s_status;
}
void gpu_clear_error() {
    s_error[0] = 0;
    s_status = GpuStatus::ok;
}
// Replaces a fault still waiting. GpuFault::none cancels it, and the skip is zeroed so that no
// count is left over.
void gpu_inject_fault(GpuFault fault, uint32_t skip) {
    s_fault = fault;
    s_fault_skip = fault == GpuFault::none ? 0 : skip;
}

const char* gpu_reset_reason() {
    // A reset already seen wins over a fresh query, because the driver may go back to GL_NO_ERROR
    // once the reset is over.
    if (s_reset_reason[0]) return s_reset_reason;
    // The returned text lives in this buffer until the next call, unless a stored reason is
    // returned instead.
    static char now[256];
    if (!dev.context) {
        std::snprintf(now, sizeof now, "glGetGraphicsResetStatus: no device");
    } else if (!gl.GetGraphicsResetStatus) {
        std::snprintf(now, sizeof now,
                      "glGetGraphicsResetStatus: not offered by this driver, the reset status "
                      "is unknown");
    } else {
        const GLenum status = gl.GetGraphicsResetStatus();
        std::snprintf(now, sizeof now, "%s", reset_status_text(status));
        if (status != GL_NO_ERROR) {
            // Merely asking can discover the loss, so this call may turn a device that was ready
            // into a lost one.
            dev.lost = true;
            std::snprintf(s_reset_reason, sizeof s_reset_reason, "%s", now);
        }
    }
    return now;
}
// Read only while a device is being created, so a change takes effect with the next
// gpu_device_create.
void gpu_set_clip_control_allowed(bool allowed) {
    s_clip_control_allowed = allowed;
}
// Refers to the live counters, not to a snapshot; copy them to compare two moments.
const GpuCounters& gpu_counters() {
    return dev.counters;
}
// The size for uploads. gpu_read_pixels can need more: rgba16f is 8 bytes here but 16 when read
// back.
uint32_t gpu_format_bytes(GpuFormat format) {
    return format_gl(format).bytes;
}
// Milliseconds since SDL started, in 32 bits, so they wrap after about 49 days. Unsigned
// differences between two readings stay right across the wrap.
uint32_t gpu_ticks_ms() {
    return SDL_GetTicks();
}

// Collects system events into SDL's queue without taking any out, so the program's own event loop
// still sees them.
void gpu_pump_window_events() {
    SDL_PumpEvents();
}

// ---------------------------------------------------------------------------------------------
// Device

GpuStatus gpu_device_create(SDL_Window* window) {
    gpu_device_destroy();
    if (!window) return gpu_fail(GpuStatus::failed, "SDL_GL_CreateContext", "", "no window");
    if (!(SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL))
        return gpu_fail(GpuStatus::unsupported, "SDL_GL_CreateContext", "",
                        "the window was not made for OpenGL");
#ifdef __linux__
    // The static makes this first walk happen once per process. It pins drivers that were loaded
    // before any context of ours.
    static const int kept = dl_iterate_phdr(keep_driver_library, nullptr);
    (void)kept;
#endif
    // After the drivers are kept: a failed creation leaves them loaded, as a real one does.
    if (gpu_take_fault(GpuFault::create)) return injected("SDL_GL_CreateContext", "");
    // Our context's version for this creation only: the SDL renderer the presenter falls back
    // to makes its own context from the attributes it finds.
    int old_major = 0, old_minor = 0, old_profile = 0;
    SDL_GL_GetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, &old_major);
    SDL_GL_GetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, &old_minor);
    SDL_GL_GetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, &old_profile);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GLContext context = SDL_GL_CreateContext(window);
    // Put back before the result is looked at, so a failed creation restores the attributes as
    // well.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, old_major);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, old_minor);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, old_profile);
    if (!context)
        return gpu_fail(GpuStatus::unsupported, "SDL_GL_CreateContext", "", "%s", SDL_GetError());
#ifdef __linux__
    // Creating the context may have loaded more driver libraries, so the walk is repeated every
    // time.
    dl_iterate_phdr(keep_driver_library, nullptr);
#endif
    if (SDL_GL_MakeCurrent(window, context) != 0) {
        // The message is taken before the context is deleted, since another SDL call could replace
        // the text SDL_GetError returns.
        gpu_fail(GpuStatus::failed, "SDL_GL_MakeCurrent", "", "%s", SDL_GetError());
        SDL_GL_DeleteContext(context);
        return GpuStatus::failed;
    }
    // Pairs a function's full GL name with the table slot it fills. The macro below turns the
    // entry Viewport into "glViewport" and the address of gl.Viewport.
    struct Named {
        const char* name;
        void** slot;
    };
    const Named functions[] = {
#define GPU_NAMED(type, name) {"gl" #name, reinterpret_cast<void**>(&gl.name)},
        GPU_GL_FUNCTIONS(GPU_NAMED)
#undef GPU_NAMED
    };
    for (const Named& f : functions) {
        *f.slot = SDL_GL_GetProcAddress(f.name);
        // One missing function means the driver cannot run this layer. The context is released by
        // hand because dev does not own it yet and gpu_device_destroy would not find it.
        if (!*f.slot) {
            SDL_GL_MakeCurrent(window, nullptr);
            SDL_GL_DeleteContext(context);
            return gpu_fail(GpuStatus::unsupported, "SDL_GL_GetProcAddress", f.name, "missing");
        }
    }
    // From here on dev owns the context, so later failures clean up through gpu_device_destroy.
    dev.window = window;
    dev.context = context;
    GpuDeviceInfo& info = dev.info;
    copy_string(info.renderer, sizeof info.renderer, gl.GetString(GL_RENDERER));
    copy_string(info.vendor, sizeof info.vendor, gl.GetString(GL_VENDOR));
    copy_string(info.version, sizeof info.version, gl.GetString(GL_VERSION));
    gl.GetIntegerv(GL_MAJOR_VERSION, &info.major);
    gl.GetIntegerv(GL_MINOR_VERSION, &info.minor);
    // Contexts older than 3.0 do not know GL_MAJOR_VERSION and raise an error for it. Reading the
    // flag here keeps that error from being reported against something else.
    gl.GetError();
    // Joins the version into one number: 3.2 gives 32 and is refused, 3.3 gives 33 and passes, 4.0
    // gives 40.
    if (info.major * 10 + info.minor < 33) {
        GpuStatus s =
            gpu_fail(GpuStatus::unsupported, "glGetString", "GL_VERSION",
                     "OpenGL %d.%d (%s); 3.3 core is needed", info.major, info.minor, info.version);
        gpu_device_destroy();
        return s;
    }
    // Software rasterizers are recognised by their renderer string alone; this only sets a flag in
    // the info and refuses nothing.
    for (const char* soft : {"llvmpipe", "softpipe", "swrast", "Software"})
        if (std::strstr(info.renderer, soft)) info.software = true;
    gl.GetIntegerv(GL_MAX_TEXTURE_SIZE, &info.max_texture_size);
    const bool gl45 = info.major * 10 + info.minor >= 45;
    // Support is checked before the address is asked for, since a non-null address from the loader
    // does not prove that the driver implements the function.
    if (s_clip_control_allowed && (gl45 || has_extension("GL_ARB_clip_control")))
        gl.ClipControl =
            reinterpret_cast<PFNGLCLIPCONTROLPROC>(SDL_GL_GetProcAddress("glClipControl"));
    if (gl.ClipControl) {
        // Clip space depth becomes 0 to 1 in place of GL's -1 to 1, while the origin stays at the
        // lower left. Shaders learn which range applies through GPU_DEPTH_ZERO_TO_ONE in
        // compose_source, so this has to be settled before any program is compiled.
        gl.ClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
        info.clip_control = true;
    }
    // Where neither the version nor an extension offers it, the pointer stays null, and
    // gpu_present and gpu_reset_reason test for that.
    if (gl45 || has_extension("GL_KHR_robustness") || has_extension("GL_ARB_robustness"))
        gl.GetGraphicsResetStatus =
            reinterpret_cast<PFNGLGETGRAPHICSRESETSTATUSPROC>(SDL_GL_GetProcAddress(
                gl45 ? "glGetGraphicsResetStatus" : "glGetGraphicsResetStatusARB"));
    gl.GenVertexArrays(1, &dev.vao);
    // Never unbound again, as every draw depends on it.
    gl.BindVertexArray(dev.vao);
    gl.GenBuffers(2, dev.constant_buffers);
    for (GLuint i = 0; i < 2; ++i) {
        gl.BindBuffer(GL_UNIFORM_BUFFER, dev.constant_buffers[i]);
        gl.BufferData(GL_UNIFORM_BUFFER, kConstantBlockBytes, nullptr, GL_DYNAMIC_DRAW);
        // Buffer i stays on binding point i for good. gpu_set_constants later binds only the
        // general GL_UNIFORM_BUFFER target, which leaves these indexed bindings alone.
        gl.BindBufferBase(GL_UNIFORM_BUFFER, i, dev.constant_buffers[i]);
    }
    // GL's default alignment of 4 would expect an r8 row 3 pixels wide to start every 4 bytes.
    // With 1, rows lie exactly where the given pitch puts them.
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    // A single check covers all the setup calls since the version test.
    if (check_gl("gpu_device_create", "") != GpuStatus::ok) {
        GpuStatus s = s_status;
        gpu_device_destroy();
        return s;
    }
    uint32_t w = 0, h = 0;
    gpu_window_size(&w, &h);
    // A minimized window measures 0 by 0, which gpu_create_texture refuses, so the back buffer
    // starts at 1 by 1 at least.
    if (make_back_buffer(std::max(w, 1u), std::max(h, 1u), &dev.back_buffer) != GpuStatus::ok) {
        GpuStatus s = s_status;
        gpu_device_destroy();
        return s;
    }
    return GpuStatus::ok;
}

// Releases what dev owns and leaves the caller's textures, buffers and programs to their own
// destroy calls, which skip GL once the context is gone. Calling it without a device is fine and
// still resets the record.
void gpu_device_destroy() {
    if (!dev.context) {
        reset_device_record();
        return;
    }
    // The deletions below act on the current context, so ours must be current before the first of
    // them.
    SDL_GL_MakeCurrent(dev.window, dev.context);
    // Goes first, while the context exists, and takes its framebuffers out of the cache; the loop
    // after it deletes the ones left for other textures.
    gpu_destroy_texture(dev.back_buffer);
    dev.back_buffer = nullptr;
    for (const Framebuffer& fb : dev.framebuffers)
        gl.DeleteFramebuffers(1, &fb.id);
    gl.DeleteBuffers(2, dev.constant_buffers);
    gl.DeleteVertexArrays(1, &dev.vao);
    SDL_GL_MakeCurrent(dev.window, nullptr);
    SDL_GL_DeleteContext(dev.context);
    // Emptied so that a later device cannot take an optional pointer from this one as its own.
    gl = GlFunctions{};
    reset_device_record();
}

// Reports only what is known so far: a reset shows up here after gpu_present or gpu_reset_reason
// has noticed it.
bool gpu_device_ready() {
    return dev.context != nullptr && !dev.lost;
}

const GpuDeviceInfo& gpu_device_info() {
    return dev.info;
}

// The drawable size in pixels, which on high density displays can exceed the window's size in
// screen units. Both are 0 when there is no device or the window is minimized, so callers must be
// ready for an empty size.
void gpu_window_size(uint32_t* width, uint32_t* height) {
    int w = 0, h = 0;
    if (dev.window && !(SDL_GetWindowFlags(dev.window) & SDL_WINDOW_MINIMIZED))
        SDL_GL_GetDrawableSize(dev.window, &w, &h);
    *width = static_cast<uint32_t>(std::max(w, 0));
    *height = static_cast<uint32_t>(std::max(h, 0));
}

// Looks up the display the window is on now, so the answer can change when the window moves. 0
// means unknown, which covers no window, a failed query and a display that reports no rate.
int gpu_display_refresh_hz() {
    if (!dev.window) return 0;
    const int display = SDL_GetWindowDisplayIndex(dev.window);
    SDL_DisplayMode mode;
    if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0) return 0;
    return mode.refresh_rate > 0 ? mode.refresh_rate : 0;
}

// ---------------------------------------------------------------------------------------------
// Textures, buffers, samplers

GpuStatus gpu_create_texture(const GpuTextureDesc& desc, GpuTexture** out) {
    *out = nullptr;
    const char* name = desc.name ? desc.name : "texture";
    if (GpuStatus s = need_device("glTexImage2D", name); s != GpuStatus::ok) return s;
    if (gpu_take_fault(GpuFault::create)) return injected("glTexImage2D", name);
    const int limit = dev.info.max_texture_size;
    // Zero is tested apart from the limit, so that the back buffer and mip sizes can rely on at
    // least 1 by 1.
    if (desc.width == 0 || desc.height == 0 || desc.width > static_cast<uint32_t>(limit) ||
        desc.height > static_cast<uint32_t>(limit))
        return gpu_fail(GpuStatus::failed, "glTexImage2D", name, "size %ux%u outside 1..%d",
                        desc.width, desc.height, limit);
    if (desc.mip_levels == 0 || desc.mip_levels > 16)
        return gpu_fail(GpuStatus::failed, "glTexImage2D", name, "%u mip levels", desc.mip_levels);
    const FormatGl f = format_gl(desc.format);
    auto* t = new GpuTexture;
    t->desc = desc;
    t->name = name;
    // The caller's name may not live as long as the texture, so the copied description is pointed
    // at the string the texture owns.
    t->desc.name = t->name.c_str();
    gl.GenTextures(1, &t->id);
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindTexture(GL_TEXTURE_2D, t->id);
    uint32_t w = desc.width, h = desc.height;
    for (uint32_t level = 0; level < desc.mip_levels; ++level) {
        gl.TexImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), f.internal, static_cast<GLsizei>(w),
                      static_cast<GLsizei>(h), 0, f.format, f.type, nullptr);
        // Halves with rounding down but never below 1: 300x200 with three levels gives 300x200,
        // 150x100 and 75x50. gpu_write_texture works out the same sizes by shifting.
        w = std::max(1u, w / 2);
        h = std::max(1u, h / 2);
    }
    // GL expects levels up to 1000 by default and treats a texture that lacks them as incomplete
    // when mipmaps are used. The last level made here is declared as the end of the chain.
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(desc.mip_levels - 1));
    // GL's default minification filter wants mipmaps, so plain filters are set here. They apply
    // when a unit has no sampler object; a bound sampler overrides them.
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.BindTexture(GL_TEXTURE_2D, 0);
    // The work above went through unit 0 and left it empty. Recording that makes the next draw
    // bind that unit's texture again.
    dev.applied_texture[0] = 0;
    if (check_gl("glTexImage2D", name) != GpuStatus::ok) {
        gl.DeleteTextures(1, &t->id);
        delete t;
        return s_status;
    }
    ++dev.counters.live_objects;
    *out = t;
    return GpuStatus::ok;
}

// Clears every place that could still hold the pointer or the id before freeing them: cached
// framebuffers, requested units, applied ids and the pass's targets. A null texture is ignored.
void gpu_destroy_texture(GpuTexture* texture) {
    if (!texture) return;
    if (dev.context) {
        forget_framebuffers_of(texture);
        for (uint32_t u = 0; u < kUnits; ++u)
            if (dev.unit_texture[u] == texture) dev.unit_texture[u] = nullptr;
        // GL itself unbinds a deleted texture, and its id may be handed out again. Without the 0,
        // a new texture with the same id would look as if it were already bound.
        for (GLuint& applied : dev.applied_texture)
            if (applied == texture->id) applied = 0;
        gl.DeleteTextures(1, &texture->id);
    }
    if (dev.target_color == texture) dev.target_color = nullptr;
    if (dev.target_depth == texture) dev.target_depth = nullptr;
    --dev.counters.live_objects;
    delete texture;
}

// The size of level 0. Null is taken as an empty texture here and in the next function.
uint32_t gpu_texture_width(const GpuTexture* texture) {
    return texture ? texture->desc.width : 0;
}
uint32_t gpu_texture_height(const GpuTexture* texture) {
    return texture ? texture->desc.height : 0;
}
GpuFormat gpu_texture_format(const GpuTexture* texture) {
    return texture ? texture->desc.format : GpuFormat::bgra8;
}

// Uploads a rectangle into one mip level, with y counted from the first stored row. Everything is
// checked before GL is touched, and an empty rectangle inside the level succeeds without an
// upload.
GpuStatus gpu_write_texture(GpuTexture* texture, uint32_t level, uint32_t x, uint32_t y,
                            uint32_t width, uint32_t height, const void* pixels,
                            size_t row_pitch_bytes) {
    const char* name = texture ? texture->name.c_str() : "";
    if (GpuStatus s = need_device("glTexSubImage2D", name); s != GpuStatus::ok) return s;
    if (!texture || !pixels)
        return gpu_fail(GpuStatus::failed, "glTexSubImage2D", name, "no texture or pixels");
    const FormatGl f = format_gl(texture->desc.format);
    if (level >= texture->desc.mip_levels)
        return gpu_fail(GpuStatus::failed, "glTexSubImage2D", name, "no level %u", level);
    // A 256 pixel wide texture is 32 wide at level 3, and small ones stop at 1. The level has been
    // checked already, so the shift is less than 16.
    const uint32_t lw = std::max(1u, texture->desc.width >> level);
    const uint32_t lh = std::max(1u, texture->desc.height >> level);
    // Written as subtractions after x and y are known to fit, because x + width could wrap in 32
    // bits and slip through.
    if (x > lw || y > lh || width > lw - x || height > lh - y)
        return gpu_fail(GpuStatus::failed, "glTexSubImage2D", name,
                        "%ux%u at %u,%u outside the %ux%u level %u", width, height, x, y, lw, lh,
                        level);
    // GL takes the pitch in whole pixels, so it must divide evenly, and it must cover at least one
    // row of the rectangle.
    if (row_pitch_bytes % f.bytes != 0 || row_pitch_bytes < size_t{width} * f.bytes)
        return gpu_fail(GpuStatus::failed, "glTexSubImage2D", name, "row pitch %zu for %u pixels",
                        row_pitch_bytes, width);
    if (width == 0 || height == 0) return GpuStatus::ok;
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindTexture(GL_TEXTURE_2D, texture->id);
    // Unit 0 now holds this texture in place of the one set for drawing; with the new id recorded,
    // gpu_draw puts the right one back.
    dev.applied_texture[0] = texture->id;
    // Lets the source rows be wider than the rectangle. For rgba8, a pitch of 512 bytes is 128
    // pixels, of which a 100 pixel upload skips the last 28.
    gl.PixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(row_pitch_bytes / f.bytes));
    gl.TexSubImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), static_cast<GLint>(x),
                     static_cast<GLint>(y), static_cast<GLsizei>(width),
                     static_cast<GLsizei>(height), f.format, f.type, pixels);
    // Back to 0, with which GL takes rows as wide as the upload itself.
    gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    return check_gl("glTexSubImage2D", name);
}

// Reserves the bytes without filling them; gpu_write_buffer does that. The size is fixed for the
// buffer's life.
GpuStatus gpu_create_buffer(size_t size_bytes, const char* name, GpuBuffer** out) {
    *out = nullptr;
    name = name ? name : "buffer";
    if (GpuStatus s = need_device("glBufferData", name); s != GpuStatus::ok) return s;
    if (gpu_take_fault(GpuFault::create)) return injected("glBufferData", name);
    if (size_bytes == 0) return gpu_fail(GpuStatus::failed, "glBufferData", name, "size 0");
    auto* b = new GpuBuffer;
    b->size = size_bytes;
    b->name = name;
    gl.GenBuffers(1, &b->id);
    gl.BindBuffer(GL_ARRAY_BUFFER, b->id);
    gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(size_bytes), nullptr, GL_DYNAMIC_DRAW);
    if (check_gl("glBufferData", name) != GpuStatus::ok) {
        gl.DeleteBuffers(1, &b->id);
        delete b;
        return s_status;
    }
    ++dev.counters.live_objects;
    *out = b;
    return GpuStatus::ok;
}

// Accepts null. After the device is gone only the counter and the memory are left to settle, as
// the GL object went with its context.
void gpu_destroy_buffer(GpuBuffer* buffer) {
    if (!buffer) return;
    if (dev.context) gl.DeleteBuffers(1, &buffer->id);
    --dev.counters.live_objects;
    delete buffer;
}

size_t gpu_buffer_size(const GpuBuffer* buffer) {
    return buffer ? buffer->size : 0;
}

// Replaces part of a buffer and leaves the rest alone. A write of 0 bytes succeeds even with null
// data, as long as the offset lies within the buffer.
GpuStatus gpu_write_buffer(GpuBuffer* buffer, size_t offset, const void* data, size_t size_bytes) {
    const char* name = buffer ? buffer->name.c_str() : "";
    if (GpuStatus s = need_device("glBufferSubData", name); s != GpuStatus::ok) return s;
    if (!buffer || (!data && size_bytes))
        return gpu_fail(GpuStatus::failed, "glBufferSubData", name, "no buffer or data");
    // Subtracts after checking the offset, since offset + size_bytes could wrap. In a 100 byte
    // buffer, 40 bytes at 60 fit and 41 do not.
    if (offset > buffer->size || size_bytes > buffer->size - offset)
        return gpu_fail(GpuStatus::failed, "glBufferSubData", name, "%zu bytes at %zu past its %zu",
                        size_bytes, offset, buffer->size);
    if (size_bytes == 0) return GpuStatus::ok;
    gl.BindBuffer(GL_ARRAY_BUFFER, buffer->id);
    gl.BufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(offset),
                     static_cast<GLsizeiptr>(size_bytes), data);
    return check_gl("glBufferSubData", name);
}

GpuStatus gpu_create_sampler(const GpuSamplerDesc& desc, GpuSampler** out) {
    *out = nullptr;
    const char* name = desc.name ? desc.name : "sampler";
    if (GpuStatus s = need_device("glGenSamplers", name); s != GpuStatus::ok) return s;
    if (gpu_take_fault(GpuFault::create)) return injected("glGenSamplers", name);
    auto* s = new GpuSampler;
    gl.GenSamplers(1, &s->id);
    // Magnification never uses mipmaps, so any filter but point is plain linear here; the mipmap
    // variant matters for minification alone.
    const GLint mag = desc.filter == GpuFilter::point ? GL_NEAREST : GL_LINEAR;
    const GLint min = desc.filter == GpuFilter::point    ? GL_NEAREST
                      : desc.filter == GpuFilter::linear ? GL_LINEAR
                                                         : GL_LINEAR_MIPMAP_LINEAR;
    // One address mode serves both texture directions.
    const GLint wrap = desc.address == GpuAddress::wrap ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    gl.SamplerParameteri(s->id, GL_TEXTURE_MAG_FILTER, mag);
    gl.SamplerParameteri(s->id, GL_TEXTURE_MIN_FILTER, min);
    gl.SamplerParameteri(s->id, GL_TEXTURE_WRAP_S, wrap);
    gl.SamplerParameteri(s->id, GL_TEXTURE_WRAP_T, wrap);
    gl.SamplerParameterf(s->id, GL_TEXTURE_LOD_BIAS, desc.lod_bias);
    gl.SamplerParameterf(s->id, GL_TEXTURE_MAX_LOD, desc.max_lod);
    if (check_gl("glSamplerParameter", name) != GpuStatus::ok) {
        gl.DeleteSamplers(1, &s->id);
        delete s;
        return s_status;
    }
    ++dev.counters.live_objects;
    *out = s;
    return GpuStatus::ok;
}

void gpu_destroy_sampler(GpuSampler* sampler) {
    if (!sampler) return;
    if (dev.context) gl.DeleteSamplers(1, &sampler->id);
    --dev.counters.live_objects;
    delete sampler;
}

// ---------------------------------------------------------------------------------------------
// Programs and pipelines

namespace {

// The file's #version line, our defines and the prelude, then the rest under its own numbers.
std::string compose_source(const char* source, const char* prelude) {
    std::string text = source;
    size_t line_end = text.find('\n');
    // A source that does not begin with a #version line, or has nothing after it, is handed back
    // as it is, without the define and the prelude.
    if (text.rfind("#version", 0) != 0 || line_end == std::string::npos) return text;
    std::string out = text.substr(0, line_end + 1);
    out += "#define GPU_DEPTH_ZERO_TO_ONE ";
    // The value comes from the present device, so the text, and any program built from it, fits
    // only the device it was composed for.
    out += dev.info.clip_control ? "1\n" : "0\n";
    if (prelude) {
        out += prelude;
        out += "\n";
    }
    out += "#line 2\n";
    out += text.substr(line_end + 1);
    return out;
}

// Returns the shader, or 0 with the failure already recorded, so callers can return s_status
// directly. The program's name and the stage appear only in messages.
GLuint compile_stage(GLenum kind, const char* source, const char* prelude, const char* program,
                     const char* stage) {
    const std::string text = compose_source(source, prelude);
    GLuint shader = gl.CreateShader(kind);
    if (!shader) {
        gpu_fail(GpuStatus::failed, "glCreateShader", program, "%s: no shader object", stage);
        return 0;
    }
    const char* parts[] = {text.c_str()};
    gl.ShaderSource(shader, 1, parts, nullptr);
    gl.CompileShader(shader);
    GLint ok = 0;
    gl.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        // A longer log is cut to fit; the buffer starts zeroed, so an empty log still prints as an
        // empty string.
        char log[640] = {};
        gl.GetShaderInfoLog(shader, sizeof log - 1, nullptr, log);
        gpu_fail(GpuStatus::failed, "glCompileShader", program, "%s: %s", stage, log);
        gl.DeleteShader(shader);
        return 0;
    }
    return shader;
}

} // namespace

// Compiles both stages, links them and wires their inputs to fixed slots: attributes by position,
// uniform blocks to the two constant buffers, samplers to units. Draws then need no lookups by
// name.
GpuStatus gpu_create_program(const GpuProgramDesc& desc, GpuProgram** out) {
    *out = nullptr;
    const char* name = desc.name ? desc.name : "program";
    if (GpuStatus s = need_device("glCreateProgram", name); s != GpuStatus::ok) return s;
    // Either kind of fault strikes here. Only one can be waiting, so a call uses up at most one
    // skip.
    if (gpu_take_fault(GpuFault::create) || gpu_take_fault(GpuFault::pipeline))
        return injected("glCreateProgram", name);
    if (!desc.vertex_source || !desc.fragment_source)
        return gpu_fail(GpuStatus::failed, "glShaderSource", name, "no source");
    GLuint vs = compile_stage(GL_VERTEX_SHADER, desc.vertex_source, desc.prelude, name, "vertex");
    if (!vs) return s_status;
    GLuint fs =
        compile_stage(GL_FRAGMENT_SHADER, desc.fragment_source, desc.prelude, name, "fragment");
    if (!fs) {
        gl.DeleteShader(vs);
        return s_status;
    }
    GLuint id = gl.CreateProgram();
    gl.AttachShader(id, vs);
    gl.AttachShader(id, fs);
    // Locations take effect at link time, so they must be given before glLinkProgram. The first
    // null ends the list, and the index is the attribute number gpu_draw uses for the vertex
    // layout.
    for (GLuint i = 0; i < 6 && desc.attributes[i]; ++i)
        gl.BindAttribLocation(id, i, desc.attributes[i]);
    gl.LinkProgram(id);
    // Attached shaders are only marked here; GL frees them together with the program.
    gl.DeleteShader(vs);
    gl.DeleteShader(fs);
    GLint ok = 0;
    gl.GetProgramiv(id, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[640] = {};
        gl.GetProgramInfoLog(id, sizeof log - 1, nullptr, log);
        gl.DeleteProgram(id);
        return gpu_fail(GpuStatus::failed, "glLinkProgram", name, "%s", log);
    }
    for (GLuint b = 0; b < 2; ++b) {
        // Unlike the attribute and sampler lists, a null here is just a gap, so a program can use
        // block 1 without block 0.
        if (!desc.constant_blocks[b]) continue;
        const GLuint index = gl.GetUniformBlockIndex(id, desc.constant_blocks[b]);
        // The compiler may also drop a block that no code reads, so naming an unused block fails
        // the creation instead of being passed over.
        if (index == GL_INVALID_INDEX) {
            gl.DeleteProgram(id);
            return gpu_fail(GpuStatus::failed, "glGetUniformBlockIndex", name, "no block %s",
                            desc.constant_blocks[b]);
        }
        // Binding point b is where gpu_device_create put constant buffer b, which ties the block
        // to parameter b of gpu_set_constants.
        gl.UniformBlockBinding(id, index, b);
    }
    // glUniform1i writes to the program in use, so this one has to be current while its samplers
    // get their units.
    gl.UseProgram(id);
    // A sampler the compiler dropped is not read, so it needs no unit.
    for (GLint u = 0; u < 4 && desc.samplers[u]; ++u) {
        const GLint location = gl.GetUniformLocation(id, desc.samplers[u]);
        if (location >= 0) gl.Uniform1i(location, u);
    }
    gl.UseProgram(0);
    // The program in use has changed, so a pipeline set earlier no longer holds. Creating a
    // program in the middle of a pass means setting the pipeline again before the next draw.
    dev.pipeline = nullptr;
    if (check_gl("glLinkProgram", name) != GpuStatus::ok) {
        gl.DeleteProgram(id);
        return s_status;
    }
    auto* p = new GpuProgram;
    p->id = id;
    p->name = name;
    ++dev.counters.live_objects;
    *out = p;
    return GpuStatus::ok;
}

// Pipelines built on this program keep their pointer to it, so they must not be set again
// afterwards. If one of them is the current pipeline, it is dropped so that a draw is refused.
void gpu_destroy_program(GpuProgram* program) {
    if (!program) return;
    if (dev.context) gl.DeleteProgram(program->id);
    if (dev.pipeline && dev.pipeline->desc.program == program) dev.pipeline = nullptr;
    --dev.counters.live_objects;
    delete program;
}

// Checks the settings and stores them, with no GL call at all. Conflicts are caught here once, so
// gpu_set_pipeline has only the pass's targets left to compare.
GpuStatus gpu_create_pipeline(const GpuPipelineDesc& desc, GpuPipeline** out) {
    *out = nullptr;
    const char* name = desc.name ? desc.name : "pipeline";
    if (GpuStatus s = need_device("gpu_create_pipeline", name); s != GpuStatus::ok) return s;
    if (gpu_take_fault(GpuFault::create) || gpu_take_fault(GpuFault::pipeline))
        return injected("gpu_create_pipeline", name);
    if (!desc.program)
        return gpu_fail(GpuStatus::failed, "gpu_create_pipeline", name, "no program");
    if (desc.color_format == GpuFormat::depth32f)
        return gpu_fail(GpuStatus::failed, "gpu_create_pipeline", name,
                        "depth as the colour target");
    if ((desc.state.depth_test || desc.state.depth_write) && !desc.depth_attached)
        return gpu_fail(GpuStatus::failed, "gpu_create_pipeline", name, "depth test without depth");
    // Matches the six attribute slots that gpu_draw goes through and gpu_create_program can name.
    if (desc.layout.count > 6)
        return gpu_fail(GpuStatus::failed, "gpu_create_pipeline", name, "%u vertex attributes",
                        desc.layout.count);
    auto* p = new GpuPipeline;
    p->desc = desc;
    p->name = name;
    // Same as for textures: the stored description must point at a name that lives as long as the
    // pipeline.
    p->desc.name = p->name.c_str();
    ++dev.counters.live_objects;
    *out = p;
    return GpuStatus::ok;
}

void gpu_destroy_pipeline(GpuPipeline* pipeline) {
    if (!pipeline) return;
    if (dev.pipeline == pipeline) dev.pipeline = nullptr;
    --dev.counters.live_objects;
    delete pipeline;
}

// ---------------------------------------------------------------------------------------------
// Passes and draws

GpuStatus gpu_begin_pass(const GpuPassDesc& desc) {
    const char* name = desc.name ? desc.name : "pass";
    if (GpuStatus s = need_device("gpu_begin_pass", name); s != GpuStatus::ok) return s;
    GpuTexture* color = desc.color ? desc.color : dev.back_buffer;
    if (!color->desc.render_target || color->desc.format == GpuFormat::depth32f)
        return gpu_fail(GpuStatus::failed, "gpu_begin_pass", name, "%s is not a colour target",
                        color->name.c_str());
    // Sizes must match so that one viewport and scissor rectangle suits both targets.
    if (desc.depth && (desc.depth->desc.format != GpuFormat::depth32f ||
                       desc.depth->desc.width != color->desc.width ||
                       desc.depth->desc.height != color->desc.height))
        return gpu_fail(GpuStatus::failed, "gpu_begin_pass", name,
                        "depth %s is not a depth target of the colour target's size",
                        desc.depth->name.c_str());
    GLuint fb = 0;
    if (framebuffer_for(color, desc.depth, &fb) != GpuStatus::ok) return s_status;
    gl.BindFramebuffer(GL_FRAMEBUFFER, fb);
    dev.in_pass = true;
    dev.target_color = color;
    dev.target_depth = desc.depth;
    // Forces a gpu_set_pipeline in every pass, which is where the format and depth of the new
    // targets are checked.
    dev.pipeline = nullptr;
    const int w = static_cast<int>(color->desc.width), h = static_cast<int>(color->desc.height);
    gl.Viewport(0, 0, w, h);
    // Clears obey the scissor test, so a rectangle left from an earlier pass would limit them. It
    // is enabled again below with the full size.
    gl.Disable(GL_SCISSOR_TEST);
    // A pipeline's write mask must not narrow the pass's clear.
    gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    if (desc.clear_color) gl.ClearBufferfv(GL_COLOR, 0, desc.clear_rgba);
    if (desc.clear_depth && desc.depth) {
        // A depth clear obeys the write mask, which an earlier pipeline may have switched off.
        gl.DepthMask(GL_TRUE);
        gl.ClearBufferfv(GL_DEPTH, 0, &desc.clear_depth_value);
    }
    gl.Enable(GL_SCISSOR_TEST);
    gl.Scissor(0, 0, w, h);
    return check_gl("gpu_begin_pass", name);
}

// Only clears our record and leaves GL's framebuffer bound, as the next pass or present binds its
// own. Calling it with no pass open does no harm.
void gpu_end_pass() {
    dev.in_pass = false;
    dev.target_color = nullptr;
    dev.target_depth = nullptr;
    dev.pipeline = nullptr;
}

// Rows count from the top in every target, so GL's window rows are the same numbers.
void gpu_set_viewport(int x, int y, int width, int height) {
    // Ignored outside a pass. Negative sizes become 0, as GL would raise an error for them.
    if (dev.in_pass) gl.Viewport(x, y, std::max(width, 0), std::max(height, 0));
}
void gpu_set_scissor(int x, int y, int width, int height) {
    if (dev.in_pass) gl.Scissor(x, y, std::max(width, 0), std::max(height, 0));
}

// Checks the pipeline against the open pass and applies its program and state. It does not read
// GL's error flags, so an error raised here is reported by the next call that does, usually the
// draw.
GpuStatus gpu_set_pipeline(const GpuPipeline* pipeline) {
    const char* name = pipeline ? pipeline->name.c_str() : "";
    if (GpuStatus s = need_device("gpu_set_pipeline", name); s != GpuStatus::ok) return s;
    if (!pipeline || !dev.in_pass)
        return gpu_fail(GpuStatus::failed, "gpu_set_pipeline", name, "no pipeline or no pass");
    if (pipeline->desc.color_format != dev.target_color->desc.format)
        return gpu_fail(GpuStatus::failed, "gpu_set_pipeline", name,
                        "made for another colour format than %s's", dev.target_color->name.c_str());
    // A pipeline without depth ignores a bound depth target; one with depth needs it.
    if (pipeline->desc.depth_attached && !dev.target_depth)
        return gpu_fail(GpuStatus::failed, "gpu_set_pipeline", name, "needs a depth target");
    gl.UseProgram(pipeline->desc.program->id);
    apply_state(pipeline->desc.state);
    dev.pipeline = pipeline;
    return GpuStatus::ok;
}

// Overwrites the first count values of a constant buffer; values beyond them keep what was written
// before. No pass is needed, and the contents stay for later draws, pipelines and passes until
// they are written again.
GpuStatus gpu_set_constants(uint32_t parameter, const void* values, uint32_t count) {
    if (GpuStatus s = need_device("gpu_set_constants", ""); s != GpuStatus::ok) return s;
    // Each value takes 4 bytes: 64 of them make 256 and fit, 65 make 260 and are refused.
    if (parameter > 1 || count * 4u > kConstantBlockBytes || (!values && count))
        return gpu_fail(GpuStatus::failed, "gpu_set_constants", "", "%u values for parameter %u",
                        count, parameter);
    if (count == 0) return GpuStatus::ok;
    gl.BindBuffer(GL_UNIFORM_BUFFER, dev.constant_buffers[parameter]);
    gl.BufferSubData(GL_UNIFORM_BUFFER, 0, static_cast<GLsizeiptr>(count) * 4, values);
    return GpuStatus::ok;
}

// The sampler is bound at once, but the texture is only noted, as gpu_draw has to compare it with
// the pass's targets first. Null clears the texture, and a null sampler falls back to the
// texture's own nearest filtering.
GpuStatus gpu_set_texture(uint32_t unit, GpuTexture* texture, GpuSampler* sampler) {
    if (GpuStatus s = need_device("gpu_set_texture", ""); s != GpuStatus::ok) return s;
    if (unit >= kUnits) return gpu_fail(GpuStatus::failed, "gpu_set_texture", "", "unit %u", unit);
    dev.unit_texture[unit] = texture;
    gl.BindSampler(unit, sampler ? sampler->id : 0);
    return GpuStatus::ok;
}

// Settles textures and vertex input just before drawing, then issues the draw. Needs a pass with a
// pipeline set in it.
GpuStatus gpu_draw(GpuTopology topology, uint32_t vertex_count, uint32_t first_vertex,
                   uint32_t instance_count, GpuBuffer* vertices) {
    const GpuPipeline* p = dev.pipeline;
    const char* name = p ? p->name.c_str() : "";
    if (GpuStatus s = need_device("glDrawArraysInstanced", name); s != GpuStatus::ok) return s;
    if (!p || !dev.in_pass)
        return gpu_fail(GpuStatus::failed, "glDrawArraysInstanced", name, "no pipeline or pass");
    const GpuVertexLayout& layout = p->desc.layout;
    // A vertex buffer must be given exactly when the layout has a stride; either one without the
    // other is refused.
    if ((layout.stride != 0) != (vertices != nullptr))
        return gpu_fail(GpuStatus::failed, "glDrawArraysInstanced", name,
                        layout.stride ? "no vertex buffer"
                                      : "a vertex buffer without vertex input");
    // With a stride of 16, six vertices from vertex 3 on end at 9 * 16 = 144 bytes, which the
    // buffer must hold. The sum is made in 64 bits, so it cannot wrap.
    if (vertices && (uint64_t{first_vertex} + vertex_count) * layout.stride > vertices->size)
        return gpu_fail(GpuStatus::failed, "glDrawArraysInstanced", name,
                        "vertices %u..%u past the %zu bytes of %s", first_vertex,
                        first_vertex + vertex_count, vertices->size, vertices->name.c_str());
    for (uint32_t u = 0; u < kUnits; ++u) {
        GpuTexture* t = dev.unit_texture[u];
        // Sampling a texture while drawing to it is undefined in GL, so the unit is left empty for
        // this draw and the case is counted. The request in unit_texture stays, and the texture
        // returns once a pass has other targets.
        if (t && (t == dev.target_color || t == dev.target_depth)) {
            t = nullptr;
            ++dev.counters.feedback_unbound;
        }
        const GLuint id = t ? t->id : 0;
        if (dev.applied_texture[u] != id) {
            gl.ActiveTexture(GL_TEXTURE0 + u);
            gl.BindTexture(GL_TEXTURE_2D, id);
            dev.applied_texture[u] = id;
        }
    }
    if (vertices) {
        // Has to come before the attribute pointers, as each of them captures the buffer bound at
        // that moment.
        gl.BindBuffer(GL_ARRAY_BUFFER, vertices->id);
        for (GLuint a = 0; a < 6; ++a) {
            if (a < layout.count) {
                gl.EnableVertexAttribArray(a);
                gl.VertexAttribPointer(a, static_cast<GLint>(layout.attributes[a].components),
                                       GL_FLOAT, GL_FALSE, static_cast<GLsizei>(layout.stride),
                                       reinterpret_cast<const void*>(
                                           static_cast<uintptr_t>(layout.attributes[a].offset)));
            } else {
                // The vertex array is shared by all pipelines, so slots that a larger layout
                // enabled must be switched off, or GL would go on reading through their old
                // pointers.
                gl.DisableVertexAttribArray(a);
            }
        }
    } else {
        for (GLuint a = 0; a < 6; ++a)
            gl.DisableVertexAttribArray(a);
    }
    if (vertex_count && instance_count)
        gl.DrawArraysInstanced(topology == GpuTopology::triangle_strip ? GL_TRIANGLE_STRIP
                                                                       : GL_TRIANGLES,
                               static_cast<GLint>(first_vertex), static_cast<GLsizei>(vertex_count),
                               static_cast<GLsizei>(instance_count));
    // Counts accepted calls, including those with zero vertices or instances, for which GL is not
    // called.
    ++dev.counters.draws;
    return check_gl("glDrawArraysInstanced", name);
}

// ---------------------------------------------------------------------------------------------
// Back buffer, present, wait, read-back

GpuTexture* gpu_back_buffer() {
    return dev.back_buffer;
}

// The new texture is made before the old one goes, so a failure leaves the present back buffer
// usable. The old contents are not copied over.
GpuStatus gpu_resize_back_buffer(uint32_t width, uint32_t height) {
    if (GpuStatus s = need_device("gpu_resize_back_buffer", "back buffer"); s != GpuStatus::ok)
        return s;
    if (width == 0 || height == 0)
        return gpu_fail(GpuStatus::failed, "gpu_resize_back_buffer", "back buffer", "size %ux%u",
                        width, height);
    GpuTexture* fresh = nullptr;
    if (make_back_buffer(width, height, &fresh) != GpuStatus::ok) return s_status;
    gpu_destroy_texture(dev.back_buffer);
    dev.back_buffer = fresh;
    return GpuStatus::ok;
}

// Copies the back buffer to the window, swaps, and then looks for a reset. It closes an open pass
// first, so a new frame must begin a pass again.
GpuStatus gpu_present(int sync_interval) {
    if (GpuStatus s = need_device("SDL_GL_SwapWindow", ""); s != GpuStatus::ok) return s;
    gpu_end_pass();
    if (gpu_take_fault(GpuFault::present)) return injected("SDL_GL_SwapWindow", "");
    if (gpu_take_fault(GpuFault::lost)) {
        // Takes the same course as a real reset, with the flag, the stored reason and the lost
        // status, so recovery can be exercised without a driver fault.
        dev.lost = true;
        std::snprintf(s_reset_reason, sizeof s_reset_reason,
                      "SDL_GL_SwapWindow: the device was lost (injected)");
        return gpu_fail(GpuStatus::lost, "SDL_GL_SwapWindow", "", "the device was lost (injected)");
    }
    GLuint fb = 0;
    if (framebuffer_for(dev.back_buffer, nullptr, &fb) != GpuStatus::ok) return s_status;
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(dev.window, &w, &h);
    const int bw = static_cast<int>(dev.back_buffer->desc.width);
    const int bh = static_cast<int>(dev.back_buffer->desc.height);
    // A blit is cut by the scissor test, and the last pass left that enabled.
    gl.Disable(GL_SCISSOR_TEST);
    gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE); // the whole pixel, whatever drew last
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, fb);
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // The one flip: the back buffer's top row goes to the top of the window.
    gl.BlitFramebuffer(0, 0, bw, bh, 0, h, w, 0, GL_COLOR_BUFFER_BIT,
                       (w == bw && h == bh) ? GL_NEAREST : GL_LINEAR);
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    // Set on every present, so a changed interval counts from this swap on.
    SDL_GL_SetSwapInterval(sync_interval);
    SDL_GL_SwapWindow(dev.window);
    if (gl.GetGraphicsResetStatus) {
        // The driver's answer is copied at once, since a later query may no longer report the
        // reset.
        const GLenum reset = gl.GetGraphicsResetStatus();
        if (reset != GL_NO_ERROR) {
            dev.lost = true;
            std::snprintf(s_reset_reason, sizeof s_reset_reason, "%s", reset_status_text(reset));
            return gpu_fail(GpuStatus::lost, "SDL_GL_SwapWindow", "", "the context was reset (%s)",
                            s_reset_reason);
        }
    }
    return check_gl("SDL_GL_SwapWindow", "");
}

// Waits until the GPU has finished everything submitted so far, or until the time is up. A timeout
// is recorded as a failure but does not mark the device lost, so the caller may wait again.
GpuStatus gpu_wait(uint32_t timeout_ms) {
    if (GpuStatus s = need_device("glClientWaitSync", ""); s != GpuStatus::ok) return s;
    if (gpu_take_fault(GpuFault::wait))
        return gpu_fail(GpuStatus::timeout, "glClientWaitSync", "",
                        "not done after %u ms (injected)", timeout_ms);
    GLsync fence = gl.FenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    if (!fence) return check_gl("glFenceSync", "");
    // The flush bit sends the fence to the GPU; without it the fence could sit unsent in the queue
    // and never be signalled. Milliseconds are widened before becoming nanoseconds, since 5000 ms
    // is already 5,000,000,000.
    const GLenum result = gl.ClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT,
                                            static_cast<GLuint64>(timeout_ms) * 1000000u);
    gl.DeleteSync(fence);
    if (result == GL_TIMEOUT_EXPIRED)
        return gpu_fail(GpuStatus::timeout, "glClientWaitSync", "", "not done after %u ms",
                        timeout_ms);
    if (result == GL_WAIT_FAILED) return check_gl("glClientWaitSync", "");
    return GpuStatus::ok;
}

// Reads a rectangle back to memory, first stored row first, and waits for the drawing it depends
// on. Null means the back buffer. Pixels come in the format's read layout, so the pitch is
// measured in read_bytes, not in gpu_format_bytes.
GpuStatus gpu_read_pixels(GpuTexture* texture, uint32_t x, uint32_t y, uint32_t width,
                          uint32_t height, void* out, size_t row_pitch_bytes) {
    GpuTexture* t = texture ? texture : dev.back_buffer;
    const char* name = t ? t->name.c_str() : "back buffer";
    if (GpuStatus s = need_device("glReadPixels", name); s != GpuStatus::ok) return s;
    if (gpu_take_fault(GpuFault::readback)) return injected("glReadPixels", name);
    if (!t->desc.render_target)
        return gpu_fail(GpuStatus::failed, "glReadPixels", name, "not a render target");
    const FormatGl f = format_gl(t->desc.format);
    if (!out || x > t->desc.width || y > t->desc.height || width > t->desc.width - x ||
        height > t->desc.height - y || row_pitch_bytes % f.read_bytes != 0 ||
        row_pitch_bytes < size_t{width} * f.read_bytes)
        return gpu_fail(GpuStatus::failed, "glReadPixels", name,
                        "%ux%u at %u,%u (row pitch %zu) outside %ux%u", width, height, x, y,
                        row_pitch_bytes, t->desc.width, t->desc.height);
    const bool depth = t->desc.format == GpuFormat::depth32f;
    GLuint fb = 0;
    // A depth texture is read through a framebuffer of its own with no colour attachment.
    if (framebuffer_for(depth ? nullptr : t, depth ? t : nullptr, &fb) != GpuStatus::ok)
        return s_status;
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, fb);
    // The pitch in pixels: for rgba16f, 2048 bytes at 16 a pixel make rows of 128, whatever the
    // width being read.
    gl.PixelStorei(GL_PACK_ROW_LENGTH, static_cast<GLint>(row_pitch_bytes / f.read_bytes));
    gl.ReadPixels(static_cast<GLint>(x), static_cast<GLint>(y), static_cast<GLsizei>(width),
                  static_cast<GLsizei>(height), f.read_format, f.read_type, out);
    gl.PixelStorei(GL_PACK_ROW_LENGTH, 0);
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    // The pass's target stays bound for drawing.
    if (dev.in_pass) {
        GLuint current = 0;
        // Normally a cache hit, as gpu_begin_pass made this pair. It is needed because building a
        // framebuffer above rebinds the drawing target as well as the reading one.
        framebuffer_for(dev.target_color, dev.target_depth, &current);
        gl.BindFramebuffer(GL_FRAMEBUFFER, current);
    }
    return check_gl("glReadPixels", name);
}
