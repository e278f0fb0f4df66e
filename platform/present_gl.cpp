/*
 * Draws the game's 320x200 palette picture in a window with OpenGL, lays turned and scaled sprites
 * over it at the window's resolution and puts an overlay page on top. gl_start must succeed first;
 * the state then lives in one heap object until gl_stop. A space frame runs from
 * gl_begin_space_frame through gl_queue_sprite calls to gl_end_space_frame, and the next
 * gl_present_frame draws it. Sprites come from a texture atlas, filled as they are queued and
 * expanded into colours when drawn. The last picture and palette are kept, so gl_present_again can
 * repeat them.
 */
#include "platform/present_gl.h"

#include "platform/dib.h"
#include "platform/dumps.h"
#include "platform/presenter.h"

#include <GL/glcorearb.h>
#include <SDL.h>

#include <algorithm>
#include <cmath>
#ifdef __linux__
#include <dlfcn.h>
#include <link.h>
#endif
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// ---------------------------------------------------------------------------------------------
// Functions loaded by name

struct GlFunctions {
    PFNGLACTIVETEXTUREPROC ActiveTexture;
    PFNGLATTACHSHADERPROC AttachShader;
    PFNGLBINDATTRIBLOCATIONPROC BindAttribLocation;
    PFNGLBINDBUFFERPROC BindBuffer;
    PFNGLBINDTEXTUREPROC BindTexture;
    PFNGLBINDVERTEXARRAYPROC BindVertexArray;
    PFNGLBLENDFUNCPROC BlendFunc;
    PFNGLBUFFERDATAPROC BufferData;
    PFNGLCLEARPROC Clear;
    PFNGLCLEARCOLORPROC ClearColor;
    PFNGLCOMPILESHADERPROC CompileShader;
    PFNGLCREATEPROGRAMPROC CreateProgram;
    PFNGLCREATESHADERPROC CreateShader;
    PFNGLDELETEBUFFERSPROC DeleteBuffers;
    PFNGLDELETEPROGRAMPROC DeleteProgram;
    PFNGLDELETESHADERPROC DeleteShader;
    PFNGLDELETETEXTURESPROC DeleteTextures;
    PFNGLDELETEVERTEXARRAYSPROC DeleteVertexArrays;
    PFNGLDISABLEPROC Disable;
    PFNGLDRAWARRAYSPROC DrawArrays;
    PFNGLENABLEPROC Enable;
    PFNGLENABLEVERTEXATTRIBARRAYPROC EnableVertexAttribArray;
    PFNGLGENBUFFERSPROC GenBuffers;
    PFNGLGENTEXTURESPROC GenTextures;
    PFNGLGENVERTEXARRAYSPROC GenVertexArrays;
    PFNGLGETPROGRAMINFOLOGPROC GetProgramInfoLog;
    PFNGLGETPROGRAMIVPROC GetProgramiv;
    PFNGLGETSHADERINFOLOGPROC GetShaderInfoLog;
    PFNGLGETSHADERIVPROC GetShaderiv;
    PFNGLGETINTEGERVPROC GetIntegerv;
    PFNGLGETUNIFORMLOCATIONPROC GetUniformLocation;
    PFNGLLINKPROGRAMPROC LinkProgram;
    PFNGLPIXELSTOREIPROC PixelStorei;
    PFNGLSHADERSOURCEPROC ShaderSource;
    PFNGLTEXIMAGE2DPROC TexImage2D;
    PFNGLTEXIMAGE3DPROC TexImage3D;
    PFNGLTEXPARAMETERIPROC TexParameteri;
    PFNGLTEXSUBIMAGE3DPROC TexSubImage3D;
    PFNGLUNIFORM1IPROC Uniform1i;
    PFNGLUNIFORM2FPROC Uniform2f;
    PFNGLUSEPROGRAMPROC UseProgram;
    PFNGLVERTEXATTRIBPOINTERPROC VertexAttribPointer;
    PFNGLVIEWPORTPROC Viewport;
};
// Filled by gl_load_functions once a context is current and emptied by gl_stop. A start that
// failed half-way can leave some pointers null, which is why gl_stop tests those it calls.
GlFunctions gl{};

// Pairs a GL name with the address of its pointer in gl, so that one loop can look them all up.
struct NamedFunction {
    const char* name;
    void** slot;
};

// Lets pointers to functions of different types share one table of void* slots. It relies on
// function and data pointers having the same representation, as SDL_GL_GetProcAddress does too.
template <class T> void** slot_of(T* function) {
    return reinterpret_cast<void**>(function);
}

const NamedFunction kFunctions[] = {
    {"glActiveTexture", slot_of(&gl.ActiveTexture)},
    {"glAttachShader", slot_of(&gl.AttachShader)},
    {"glBindAttribLocation", slot_of(&gl.BindAttribLocation)},
    {"glBindBuffer", slot_of(&gl.BindBuffer)},
    {"glBindTexture", slot_of(&gl.BindTexture)},
    {"glBindVertexArray", slot_of(&gl.BindVertexArray)},
    {"glBlendFunc", slot_of(&gl.BlendFunc)},
    {"glBufferData", slot_of(&gl.BufferData)},
    {"glClear", slot_of(&gl.Clear)},
    {"glClearColor", slot_of(&gl.ClearColor)},
    {"glCompileShader", slot_of(&gl.CompileShader)},
    {"glCreateProgram", slot_of(&gl.CreateProgram)},
    {"glCreateShader", slot_of(&gl.CreateShader)},
    {"glDeleteBuffers", slot_of(&gl.DeleteBuffers)},
    {"glDeleteProgram", slot_of(&gl.DeleteProgram)},
    {"glDeleteShader", slot_of(&gl.DeleteShader)},
    {"glDeleteTextures", slot_of(&gl.DeleteTextures)},
    {"glDeleteVertexArrays", slot_of(&gl.DeleteVertexArrays)},
    {"glDisable", slot_of(&gl.Disable)},
    {"glDrawArrays", slot_of(&gl.DrawArrays)},
    {"glEnable", slot_of(&gl.Enable)},
    {"glEnableVertexAttribArray", slot_of(&gl.EnableVertexAttribArray)},
    {"glGenBuffers", slot_of(&gl.GenBuffers)},
    {"glGenTextures", slot_of(&gl.GenTextures)},
    {"glGenVertexArrays", slot_of(&gl.GenVertexArrays)},
    {"glGetProgramInfoLog", slot_of(&gl.GetProgramInfoLog)},
    {"glGetProgramiv", slot_of(&gl.GetProgramiv)},
    {"glGetShaderInfoLog", slot_of(&gl.GetShaderInfoLog)},
    {"glGetShaderiv", slot_of(&gl.GetShaderiv)},
    {"glGetIntegerv", slot_of(&gl.GetIntegerv)},
    {"glGetUniformLocation", slot_of(&gl.GetUniformLocation)},
    {"glLinkProgram", slot_of(&gl.LinkProgram)},
    {"glPixelStorei", slot_of(&gl.PixelStorei)},
    {"glShaderSource", slot_of(&gl.ShaderSource)},
    {"glTexImage2D", slot_of(&gl.TexImage2D)},
    {"glTexImage3D", slot_of(&gl.TexImage3D)},
    {"glTexParameteri", slot_of(&gl.TexParameteri)},
    {"glTexSubImage3D", slot_of(&gl.TexSubImage3D)},
    {"glUniform1i", slot_of(&gl.Uniform1i)},
    {"glUniform2f", slot_of(&gl.Uniform2f)},
    {"glUseProgram", slot_of(&gl.UseProgram)},
    {"glVertexAttribPointer", slot_of(&gl.VertexAttribPointer)},
    {"glViewport", slot_of(&gl.Viewport)},
};
// Stands for the 43 pointers of GlFunctions. It counts just the table, so a pointer added to the
// struct needs a row above and a new number here, or it stays null until its first call.
static_assert(std::size(kFunctions) == 43);

// Only the read-back of tests and frame dumps needs it, so it is looked up on first use.
PFNGLREADPIXELSPROC s_read_pixels = nullptr;

// ---------------------------------------------------------------------------------------------
// Shaders

const char* const kVertexShader = R"(#version 150
in vec2 a_position;
in vec2 a_texCoord;
in vec4 a_atlasRect;
in vec4 a_clip;
in vec2 a_spriteInfo;
out vec2 v_texCoord;
out vec2 v_texel;
out vec2 v_screen;
flat out vec4 v_atlasRect;
flat out vec4 v_clip;
flat out vec2 v_spriteInfo;
void main() {
    v_texCoord = a_texCoord;
    // A sprite's texel position, less half a texel: linear, so the same interpolated.
    v_texel = a_texCoord * a_atlasRect.zw - 0.5;
    v_screen = a_position;
    v_atlasRect = a_atlasRect;
    v_clip = a_clip;
    v_spriteInfo = a_spriteInfo;
    gl_Position = vec4((a_position.x + 0.5) / 320.0 * 2.0 - 1.0,
                       1.0 - (a_position.y + 0.5) / 200.0 * 2.0, 0.0, 1.0);
}
)";

// An 8-bit texel arrives as index / 255, so 37 comes back as 37.0 or a hair beside it, and adding
// 0.5 before the cut makes it 37 again. texelFetch avoids filtering, since a blend of two indices
// would name an unrelated colour. The min handles a coordinate of exactly 1, which would give
// column 320.
const char* const kFrameShader = R"(#version 150
uniform sampler2D u_indices;
uniform sampler2D u_palette;
in vec2 v_texCoord;
out vec4 o_colour;
void main() {
    // The coordinate never goes below 0, so truncation is its floor.
    ivec2 at = min(ivec2(v_texCoord * vec2(320.0, 200.0)), ivec2(319, 199));
    int index = int(texelFetch(u_indices, at, 0).r * 255.0 + 0.5);
    o_colour = texelFetch(u_palette, ivec2(index, 0), 0);
}
)";

// The atlas holds each frame in its palette's colours, premultiplied (index 255 and the
// one-texel margin round every frame transparent), so the hardware's bilinear filter at the
// sharpened position blends the same four texels the sharp-bilinear rule names. The show mask is
// 255 where the view window shows the frame's clear colour, the only pixels a sprite may cover.
const char* const kSpriteShader = R"(#version 150
uniform sampler2DArray u_atlas;
uniform sampler2D u_showMask;
uniform vec2 u_atlasTexel; // the size of one atlas texel, set once: no division per fragment
in vec2 v_texel;
in vec2 v_screen;
flat in vec4 v_atlasRect;
flat in vec4 v_clip;
flat in vec2 v_spriteInfo;
out vec4 o_colour;
void main() {
    // The clip lies inside the frame, so the pixel below is never negative and truncation is
    // its floor.
    if (v_screen.x < v_clip.x || v_screen.y < v_clip.y || v_screen.x > v_clip.z ||
        v_screen.y > v_clip.w)
        discard;
    if (texelFetch(u_showMask, ivec2(v_screen + 0.5), 0).r < 0.5) discard;
    vec2 source = v_texel;
    vec2 base = floor(source);
    // Window pixels per texel, at least one: the sharpened blend band is its reciprocal.
    float sharpness = max(v_spriteInfo.x, 1.0);
    vec2 f = clamp((source - base - 0.5) * sharpness + 0.5, 0.0, 1.0);
    vec2 at = (v_atlasRect.xy + base + 0.5 + f) * u_atlasTexel;
    // Transparent texels are all zero, which the premultiplied blend leaves as it was.
    o_colour = textureLod(u_atlas, vec3(at, v_spriteInfo.y), 0.0);
}
)";

// The overlay page, straight alpha.
const char* const kOverlayShader = R"(#version 150
uniform sampler2D u_overlay;
in vec2 v_texCoord;
out vec4 o_colour;
void main() {
    o_colour = texture(u_overlay, v_texCoord);
}
)";

// A name's place here is its attribute location: gl_link_program binds them by index, and the
// component counts and offsets in gl_start follow the same order.
const char* const kAttributes[5] = {"a_position", "a_texCoord", "a_atlasRect", "a_clip",
                                    "a_spriteInfo"};

// ---------------------------------------------------------------------------------------------
// State

enum { BATCH_NONE = 0, BATCH_COLLECTING = 1, BATCH_READY = 2 };

// A slot of an open-addressed hash table, with the frame's place in the atlas and its decoded
// pixels. A frame is recognised by shape, frame number and the two offsets together.
struct AtlasEntry {
    uint8_t used = 0; // 0 empty, 1 live, 2 forgotten (probing goes on past it)
    // Part of the key, compared as an address; the pixels needed for a later expansion are in
    // `indices`.
    const Shape* shape = nullptr;
    int32_t frame_offset = 0;
    int32_t width = 0, height = 0;
    int16_t first_offset = 0;
    int16_t hot_x = 0, hot_y = 0, frame = 0;
    int16_t atlas_x = 0, atlas_y = 0, layer = 0;
    std::vector<uint8_t> indices; // the decoded frame, expanded again when the palette changes
    uint32_t expanded = 0;        // the palette serial its atlas texels show (0: not yet)
};

// Names its atlas slot by index, so slots must stay where they are until the queue is cleared.
// Position and clip are in frame pixels, with the view's offset already added.
struct SpriteItem {
    int entry;
    float x, y;
    int16_t angle, scale, flip;
    int16_t clip_left, clip_top, clip_right, clip_bottom;
};

// The kept_ members hold what was presented last, for redraws. captured is the picture the sprite
// batch belongs to, without the pointer, and copy is scratch space for comparing a later picture
// with it.
struct GlState {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    GLuint frame_program = 0, sprite_program = 0, overlay_program = 0;
    GLuint vertex_array = 0, vertex_buffer = 0;
    GLuint indices_texture = 0, palette_texture = 0, mask_texture = 0, atlas_texture = 0;
    GLuint overlay_texture = 0;
    GLint frame_indices = -1, frame_palette = -1;
    GLint sprite_atlas = -1, sprite_mask = -1, sprite_texel = -1;
    GLint overlay_sampler = -1;
    int atlas_size = 0, atlas_layers = 0; // the placement's bounds
    // The atlas texture holds only the rows and layers placed frames reach, grown when a frame
    // lands past them: the whole atlas would be tens of MiB, mostly never used.
    int atlas_rows = 0, atlas_depth = 0;   // allocated (0: nothing yet)
    int needed_rows = 0, needed_depth = 0; // reached by the frames placed since the reset

    uint8_t kept_frame[FRAME_SIZE_BYTES] = {};
    uint8_t kept_palette[1024] = {};
    int have_frame = 0;
    uint8_t captured[FRAME_SIZE_BYTES] = {};
    uint8_t copy[FRAME_SIZE_BYTES] = {};
    uint8_t view_mask[FRAME_SIZE_BYTES] = {};
    uint8_t show_mask[FRAME_SIZE_BYTES] = {};     // built for each present with sprites
    uint8_t uploaded_mask[FRAME_SIZE_BYTES] = {}; // what the mask texture holds
    int mask_uploaded = 0;
    uint8_t atlas_palette[1024] = {}; // the palette of serial `palette_serial`
    uint32_t palette_serial = 0;
    std::vector<uint8_t> expand; // one frame's premultiplied texels with their margin

    // Goes to collecting in gl_begin_space_frame, to ready in gl_end_space_frame and back to none
    // in the present that takes the batch. Sprites are accepted only while it is collecting.
    int batch = BATCH_NONE;
    // 1 while the queue still matches the picture on the screen, so that presents of the same
    // picture draw its sprites again.
    int captured_batch = 0;
    int clear_index = 0;
    int view_x = 0, view_y = 0;
    // The first refuses the rest of this frame's sprites; the second makes the next
    // gl_begin_space_frame empty the atlas.
    int batch_failed = 0, atlas_full = 0;
    SpriteItem queue[GL_SPRITE_QUEUE_LIMIT] = {};
    int queued = 0;

    AtlasEntry atlas[GL_ATLAS_ENTRIES];
    int live_entries = 0;
    GlShelf shelves[GL_ATLAS_LAYER_LIMIT];

    int overlay_shown = 0;
    int overlay_w = 0, overlay_h = 0;
};
GlState* s = nullptr; // made on first use: large, and most runs never need it

GlState& state() {
    if (!s) s = new GlState;
    return *s;
}

// Outside GlState, so it survives gl_stop and a new start; gl_reset_state clears it.
void (*s_readback_hook)(const uint32_t*, int, int) = nullptr;

// ---------------------------------------------------------------------------------------------
// Start-up pieces

#ifdef __linux__
int keep_library(struct dl_phdr_info* info, size_t, void*) {
    // The main program is listed with an empty name and skipped. For the others RTLD_NOLOAD loads
    // nothing new but finds the library already in the process, and RTLD_NODELETE marks it to stay
    // there.
    const char* name = info->dlpi_name;
    if (!name || !*name) return 0;
    for (const char* part : {"libEGL", "libGL", "glapi", "_dri", "gallium", "LLVM"}) {
        if (std::strstr(name, part)) {
            // The handle is never closed.
            dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            break;
        }
    }
    // 0 tells dl_iterate_phdr to go on to the next library.
    return 0;
}
#endif

void* gl_get_proc(const char* name) {
    return SDL_GL_GetProcAddress(name);
}

// Needs a current context. It stops at the first name that is missing, leaving the pointers after
// it null.
int gl_load_functions() {
    for (const NamedFunction& f : kFunctions) {
        *f.slot = gl_get_proc(f.name);
        if (!*f.slot) {
            std::fprintf(stderr, "OpenGL function %s is unavailable.\n", f.name);
            return 0;
        }
    }
    return 1;
}

// A shader that does not compile is deleted here, so a caller that gets 0 has nothing to free. 0
// is never the name of a real shader.
GLuint gl_compile_shader(GLenum kind, const char* source) {
    GLuint shader = gl.CreateShader(kind);
    if (!shader) {
        std::fprintf(stderr, "Sharp-bilinear shader compilation failed: %s\n", "no shader object");
        return 0;
    }
    gl.ShaderSource(shader, 1, &source, nullptr);
    gl.CompileShader(shader);
    GLint ok = 0;
    gl.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        gl.GetShaderInfoLog(shader, sizeof log - 1, nullptr, log);
        std::fprintf(stderr, "Sharp-bilinear shader compilation failed: %s\n", log);
        gl.DeleteShader(shader);
        return 0;
    }
    return shader;
}

GLuint gl_link_program(GLuint vertex, GLuint fragment) {
    GLuint program = gl.CreateProgram();
    if (!program) {
        std::fprintf(stderr, "Sharp-bilinear shader link failed: %s\n", "no program object");
        return 0;
    }
    gl.AttachShader(program, vertex);
    gl.AttachShader(program, fragment);
    // Before the link, because GL applies these locations only when it links. All three programs
    // thereby read the one vertex layout that gl_start sets up.
    for (GLuint i = 0; i < 5; ++i)
        gl.BindAttribLocation(program, i, kAttributes[i]);
    gl.LinkProgram(program);
    GLint ok = 0;
    gl.GetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        gl.GetProgramInfoLog(program, sizeof log - 1, nullptr, log);
        std::fprintf(stderr, "Sharp-bilinear shader link failed: %s\n", log);
        gl.DeleteProgram(program);
        return 0;
    }
    return program;
}

// Links the vertex shader with one fragment shader; 0 after the message.
GLuint gl_build_program(GLuint vertex, const char* fragment_source) {
    GLuint fragment = gl_compile_shader(GL_FRAGMENT_SHADER, fragment_source);
    if (!fragment) return 0;
    GLuint program = gl_link_program(vertex, fragment);
    // The shader can go whether the link worked or not: GL keeps an attached shader until its
    // program is deleted.
    gl.DeleteShader(fragment);
    return program;
}

// GL's default minifying filter reads mipmaps, and a texture without them would count as
// incomplete and not sample properly, so both filters are set. Clamping keeps a coordinate at the
// edge from wrapping to the other side.
void gl_setup_texture(GLenum target, GLuint texture) {
    gl.BindTexture(target, texture);
    gl.TexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.TexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

// GL answers -1 for a uniform that does not exist or that the shader does not use. Renaming one in
// a shader alone therefore makes gl_start fail here.
int gl_find_uniforms(GlState& g) {
    g.frame_indices = gl.GetUniformLocation(g.frame_program, "u_indices");
    g.frame_palette = gl.GetUniformLocation(g.frame_program, "u_palette");
    g.sprite_atlas = gl.GetUniformLocation(g.sprite_program, "u_atlas");
    g.sprite_mask = gl.GetUniformLocation(g.sprite_program, "u_showMask");
    g.sprite_texel = gl.GetUniformLocation(g.sprite_program, "u_atlasTexel");
    g.overlay_sampler = gl.GetUniformLocation(g.overlay_program, "u_overlay");
    return g.frame_indices >= 0 && g.frame_palette >= 0 && g.sprite_atlas >= 0 &&
           g.sprite_mask >= 0 && g.sprite_texel >= 0 && g.overlay_sampler >= 0;
}

// ---------------------------------------------------------------------------------------------
// Batch pieces

void gl_reset_atlas(GlState& g) {
    // Slots and shelves are emptied together, and this is the only way space in the atlas is given
    // back. The queue must be empty by then, since its items name slots by index; both callers
    // clear it first. The texture keeps its size, as atlas_rows and atlas_depth are not touched.
    std::fill(std::begin(g.atlas), std::end(g.atlas), AtlasEntry{});
    std::fill(std::begin(g.shelves), std::end(g.shelves), GlShelf{});
    g.needed_rows = g.needed_depth = 0;
    g.live_entries = 0;
    g.atlas_full = 0;
}

void gl_clear_sprite_queue(GlState& g) {
    g.queued = 0;
}

void gl_free_sprites(GlState& g) {
    gl_clear_sprite_queue(g);
    gl_reset_atlas(g);
    g.expand.clear();
    g.expand.shrink_to_fit();
}

// 255 on the view's pixels, 0 elsewhere.
void gl_build_view_mask(GlState& g, const uint8_t* view_mask) {
    // No mask means that the whole frame is the view.
    if (!view_mask) {
        std::memset(g.view_mask, 255, sizeof g.view_mask);
        return;
    }
    for (int i = 0; i < FRAME_SIZE_BYTES; ++i)
        g.view_mask[i] = view_mask[i] ? 255 : 0;
}

// The slot holding the frame (*found 1), else the empty one ending its probe path (*found 0);
// -1 when every slot is taken. Forgotten slots are not taken again before the atlas is reset:
// a sprite queued from one may still be drawn this frame.
int gl_atlas_lookup(const GlState& g, const Shape* shape, int frame, const PresentSpriteFrame& info,
                    int* found) {
    // Linear probing from the hash's slot, wrapping from the last slot to 0. The mask does the
    // wrapping, so GL_ATLAS_ENTRIES must be a power of two.
    const uint32_t start = gl_atlas_hash(shape, frame, info.frame_offset);
    for (int i = 0; i < GL_ATLAS_ENTRIES; ++i) {
        const int slot = int((start + uint32_t(i)) & (GL_ATLAS_ENTRIES - 1));
        const AtlasEntry& e = g.atlas[slot];
        if (e.used == 0) {
            *found = 0;
            return slot;
        }
        // A forgotten slot (2) passes neither test, so the search steps over it to frames that
        // were placed further along.
        if (e.used == 1 && e.shape == shape && e.frame == frame &&
            e.frame_offset == info.frame_offset && e.first_offset == info.first_offset) {
            *found = 1;
            return slot;
        }
    }
    *found = 0;
    return -1;
}

// The frame's atlas entry, decoded when it is not there yet; -1 when the atlas has
// no slot or no room for it.
int gl_atlas_add(GlState& g, const PresentSpriteSource& source, const Shape* shape, int frame,
                 const PresentSpriteFrame& info) {
    int found = 0;
    const int slot = gl_atlas_lookup(g, shape, frame, info, &found);
    if (slot < 0) {
        g.atlas_full = 1;
        return -1;
    }
    AtlasEntry& e = g.atlas[slot];
    // A hit must also agree in size and hot spot. If it does not, the frame is decoded again into
    // the same slot but at a new place, and its old place stays used up until the atlas is reset.
    if (found && e.width == info.width && e.height == info.height && e.hot_x == info.hot_x &&
        e.hot_y == info.hot_y)
        return slot;
    // The extra two are the transparent margin, one texel on each side.
    if (info.width + 2 > g.atlas_size || info.height + 2 > g.atlas_size) {
        g.atlas_full = 1;
        return -1;
    }
    int x = 0, y = 0, layer = 0;
    if (!gl_atlas_place(g.shelves, g.atlas_layers, g.atlas_size, info.width, info.height, &x, &y,
                        &layer)) {
        g.atlas_full = 1;
        return -1;
    }
    // Decoded now; put into the atlas in the palette of the present that draws it.
    e.indices.assign(size_t(info.width) * size_t(info.height), 255);
    // The buffer was filled with 255, which gl_expand_queued_frames makes transparent, so a pixel
    // the decoder leaves alone stays see-through.
    source.decode(shape, frame, e.indices.data(), info.width, info.height, info.hot_x, info.hot_y);
    e.expanded = 0;
    // A slot decoded again after a mismatch is already counted.
    if (e.used != 1) ++g.live_entries;
    e.used = 1;
    e.shape = shape;
    e.frame_offset = info.frame_offset;
    e.width = info.width;
    e.height = info.height;
    e.first_offset = info.first_offset;
    e.hot_x = int16_t(info.hot_x);
    e.hot_y = int16_t(info.hot_y);
    e.frame = int16_t(frame);
    e.atlas_x = int16_t(x);
    e.atlas_y = int16_t(y);
    e.layer = int16_t(layer);
    // y is the first row inside the margin, so the one row below is counted in: a frame 30 high at
    // y 1 takes rows 0 to 31 and needs 32.
    g.needed_rows = std::max(g.needed_rows, y + info.height + 1);
    g.needed_depth = std::max(g.needed_depth, layer + 1);
    return slot;
}

// The frame as presented, with the software pointer taken off again.
void gl_copy_without_pointer(const uint8_t* pixels, uint8_t* out) {
    const PresentSpriteSource* source = present_sprite_source();
    // Without a source or its hook, or when the hook answers 0, the picture is copied as it is.
    if (source && source->copy_without_pointer && source->copy_without_pointer(pixels, out)) return;
    std::memcpy(out, pixels, FRAME_SIZE_BYTES);
}

// ---------------------------------------------------------------------------------------------
// Drawing

void gl_vertex_position(float* v, float x, float y, float u, float t) {
    v[0] = x;
    v[1] = y;
    v[2] = u;
    v[3] = t;
}

// Writes floats 4 to 13 of a 14-float vertex, after the four of gl_vertex_position. Their starts
// at 4, 8 and 12 are the byte offsets 16, 32 and 48 given to GL in gl_start, so the two must
// change together.
void gl_vertex_extras(float* v, const float rect[4], const float clip[4], float pixels_per_texel,
                      float layer) {
    std::copy(rect, rect + 4, v + 4);
    std::copy(clip, clip + 4, v + 8);
    v[12] = pixels_per_texel;
    v[13] = layer;
}

void gl_upload_indices(GlState& g, const uint8_t* pixels) {
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindTexture(GL_TEXTURE_2D, g.indices_texture);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_R8, FRAME_WIDTH, FRAME_HEIGHT, 0, GL_RED, GL_UNSIGNED_BYTE,
                  pixels);
}

// The palette's entries are blue, green, red and a fourth byte that is not used; the texture wants
// red first and full alpha.
void gl_upload_palette(GlState& g, const uint8_t* palette) {
    uint8_t rgba[1024];
    for (int i = 0; i < 256; ++i) {
        rgba[4 * i] = palette[4 * i + 2];
        rgba[4 * i + 1] = palette[4 * i + 1];
        rgba[4 * i + 2] = palette[4 * i];
        rgba[4 * i + 3] = 255;
    }
    gl.ActiveTexture(GL_TEXTURE1);
    gl.BindTexture(GL_TEXTURE_2D, g.palette_texture);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 256, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
}

// Rows in a power of two, so that the shader's texel size stays exact and every frame samples
// as it would in the whole atlas.
constexpr int kAtlasFirstRows = 128;

// The atlas texture made large enough for every frame placed. A new texture starts empty, so
// every frame's texels are put in again when it is next drawn.
void gl_fit_atlas(GlState& g) {
    if (g.needed_rows <= g.atlas_rows && g.needed_depth <= g.atlas_depth) return;
    // Rows double from 128 until the frames fit: 300 needed rows give 512, if the atlas limit
    // allows that many. Neither rows nor layers ever shrink, so a reset atlas can be filled again
    // without a new texture.
    int rows = std::max(g.atlas_rows, std::min(kAtlasFirstRows, g.atlas_size));
    while (rows < g.needed_rows && rows < g.atlas_size)
        rows = std::min(rows * 2, g.atlas_size);
    const int depth = std::max(g.atlas_depth, g.needed_depth);
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindTexture(GL_TEXTURE_2D, 0);
    gl.BindTexture(GL_TEXTURE_2D_ARRAY, g.atlas_texture);
    gl.TexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_RGBA8, g.atlas_size, rows, depth, 0, GL_RGBA,
                  GL_UNSIGNED_BYTE, nullptr);
    g.atlas_rows = rows;
    g.atlas_depth = depth;
    for (AtlasEntry& e : g.atlas)
        e.expanded = 0;
    // The height of a texel depends on the number of rows, so the uniform is set anew with each
    // growth. Uniform calls act on the program in use, hence the switch first.
    gl.UseProgram(g.sprite_program);
    gl.Uniform2f(g.sprite_texel, 1.0f / float(g.atlas_size), 1.0f / float(rows));
}

// The queued frames' atlas texels in the kept palette: expanded again only for a frame new to the
// atlas or a palette changed since its last expansion.
void gl_expand_queued_frames(GlState& g) {
    gl_fit_atlas(g);
    // Stepping the serial makes every entry out of date at once without visiting them, as each
    // compares its own `expanded` with it. On overflow 0 is skipped, because in an entry it means
    // not yet expanded.
    if (g.palette_serial == 0 || std::memcmp(g.atlas_palette, g.kept_palette, 1024) != 0) {
        std::memcpy(g.atlas_palette, g.kept_palette, 1024);
        if (++g.palette_serial == 0) g.palette_serial = 1;
    }
    uint32_t colour[256];
    bool have_colours = false;
    for (int i = 0; i < g.queued; ++i) {
        AtlasEntry& e = g.atlas[g.queue[i].entry];
        if (e.expanded == g.palette_serial) continue;
        // Built for the first out-of-date frame, so a draw whose frames are all current skips it.
        if (!have_colours) {
            for (int c = 0; c < 256; ++c) {
                const uint8_t* p = g.atlas_palette + 4 * c;
                colour[c] = 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
            }
            // Zero in colour as well as alpha: premultiplied blending adds the source colour as it
            // is, so any colour left here would show.
            colour[255] = 0;
            have_colours = true;
        }
        // The frame with its transparent margin, which is the atlas's only clearing.
        const int w = e.width + 2, h = e.height + 2;
        // Zeros give the margin, which keeps the linear filter from picking up a neighbouring
        // frame at the edges.
        g.expand.assign(size_t(w) * size_t(h) * 4, 0);
        for (int y = 0; y < e.height; ++y) {
            const uint8_t* in = e.indices.data() + size_t(y) * size_t(e.width);
            // One row down and one texel in, past the margin: a frame 4 wide has w 6, and its
            // first row starts at texel 7.
            uint8_t* out = g.expand.data() + (size_t(y + 1) * size_t(w) + 1) * 4;
            for (int x = 0; x < e.width; ++x, out += 4) {
                const uint32_t c = colour[in[x]];
                out[0] = uint8_t(c >> 16);
                out[1] = uint8_t(c >> 8);
                out[2] = uint8_t(c);
                out[3] = uint8_t(c >> 24);
            }
        }
        gl.ActiveTexture(GL_TEXTURE0);
        gl.BindTexture(GL_TEXTURE_2D, 0);
        gl.BindTexture(GL_TEXTURE_2D_ARRAY, g.atlas_texture);
        // The upload includes the margin, so it begins one texel left of and above the entry's
        // place.
        gl.TexSubImage3D(GL_TEXTURE_2D_ARRAY, 0, e.atlas_x - 1, e.atlas_y - 1, e.layer, w, h, 1,
                         GL_RGBA, GL_UNSIGNED_BYTE, g.expand.data());
        e.expanded = g.palette_serial;
    }
}

// 255 where a sprite may show: the view window's pixels that still hold the clear colour. The
// texture takes it only when it changed.
void gl_upload_show_mask(GlState& g) {
    // An index outside 0 to 255 matches nothing and hides the sprites everywhere. Without the
    // range test, the cast would turn 256 into 0 and let them show on pixels of index 0.
    const uint8_t clear = uint8_t(g.clear_index);
    const bool any_clear = g.clear_index >= 0 && g.clear_index < 256;
    for (int i = 0; i < FRAME_SIZE_BYTES; ++i)
        g.show_mask[i] = any_clear && g.kept_frame[i] == clear ? g.view_mask[i] : 0;
    // The copy of the last upload spares the texture a transfer when the mask is the same, as it
    // is when a picture is presented again.
    if (g.mask_uploaded && std::memcmp(g.show_mask, g.uploaded_mask, FRAME_SIZE_BYTES) == 0) return;
    std::memcpy(g.uploaded_mask, g.show_mask, FRAME_SIZE_BYTES);
    g.mask_uploaded = 1;
    gl.ActiveTexture(GL_TEXTURE3);
    gl.BindTexture(GL_TEXTURE_2D, g.mask_texture);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_R8, FRAME_WIDTH, FRAME_HEIGHT, 0, GL_RED, GL_UNSIGNED_BYTE,
                  g.show_mask);
}

// BufferData gives the buffer new contents as a whole, so the driver need not wait for an earlier
// draw that still reads the old ones.
void gl_draw_quad(GlState& g, const float* vertices, int count, GLenum mode) {
    gl.BindVertexArray(g.vertex_array);
    gl.BindBuffer(GL_ARRAY_BUFFER, g.vertex_buffer);
    gl.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(count) * GL_SPRITE_VERTEX_BYTES, vertices,
                  GL_STREAM_DRAW);
    gl.DrawArrays(mode, 0, count);
}

// The whole frame area as a 4-vertex strip.
void gl_draw_frame_quad(GlState& g) {
    // Pixel centres lie on whole numbers, so the picture's edges are half a pixel outside them.
    // The vertex shader adds that half back: -0.5 becomes -1 and 319.5 becomes (320 / 320) * 2 - 1
    // = 1, the full viewport.
    float v[4 * 14] = {};
    gl_vertex_position(v, -0.5f, -0.5f, 0, 0);
    gl_vertex_position(v + 14, -0.5f, 199.5f, 0, 1);
    gl_vertex_position(v + 28, 319.5f, -0.5f, 1, 0);
    gl_vertex_position(v + 42, 319.5f, 199.5f, 1, 1);
    gl_draw_quad(g, v, 4, GL_TRIANGLE_STRIP);
}

void gl_draw_sprites(GlState& g, float pixels_per_frame_pixel) {
    const PresentSpriteSource* source = present_sprite_source();
    if (!source || g.queued == 0) return;
    float vertices[GL_SPRITE_QUEUE_LIMIT * 6 * 14];
    for (int i = 0; i < g.queued; ++i) {
        const SpriteItem& item = g.queue[i];
        const AtlasEntry& e = g.atlas[item.entry];
        GlSpriteQuad quad{};
        quad.x = item.x;
        quad.y = item.y;
        quad.hot_x = e.hot_x;
        quad.hot_y = e.hot_y;
        quad.width = e.width;
        quad.height = e.height;
        quad.atlas_x = e.atlas_x;
        quad.atlas_y = e.atlas_y;
        quad.layer = e.layer;
        quad.scale = item.scale;
        quad.flip = item.flip;
        // Inside the frame, which the shader's mask look-up relies on.
        quad.clip_left = std::max(int(item.clip_left), 0);
        quad.clip_top = std::max(int(item.clip_top), 0);
        quad.clip_right = std::min(int(item.clip_right), FRAME_WIDTH - 1);
        quad.clip_bottom = std::min(int(item.clip_bottom), FRAME_HEIGHT - 1);
        // cos_sin takes the angle in units ten times finer than the queue's, so a stored 90 is
        // passed as 900.
        source->cos_sin(item.angle * 10, &quad.cosine, &quad.sine);
        gl_sprite_vertices(quad, pixels_per_frame_pixel, vertices + i * 6 * 14);
    }
    // Both calls bind textures, and the first may switch the program, so the program and the
    // textures for the draw are set after them.
    gl_expand_queued_frames(g);
    gl_upload_show_mask(g);
    gl.Enable(GL_BLEND);
    // For premultiplied colours: an opaque texel replaces the picture, and an all-zero one leaves
    // it unchanged.
    gl.BlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    gl.UseProgram(g.sprite_program);
    // The frame pass has the frame indices on unit 0, where this pass wants the atlas.
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindTexture(GL_TEXTURE_2D, 0);
    gl.BindTexture(GL_TEXTURE_2D_ARRAY, g.atlas_texture);
    gl.ActiveTexture(GL_TEXTURE3);
    gl.BindTexture(GL_TEXTURE_2D, g.mask_texture);
    gl_draw_quad(g, vertices, g.queued * 6, GL_TRIANGLES);
    gl.Disable(GL_BLEND);
}

void gl_draw_overlay(GlState& g, int width, int height) {
    if (!g.overlay_shown) return;
    // The page covers the whole window, including any bars beside the 4:3 picture, so the viewport
    // is widened again.
    gl.Viewport(0, 0, width, height);
    gl.Enable(GL_BLEND);
    gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    gl.UseProgram(g.overlay_program);
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindTexture(GL_TEXTURE_2D, g.overlay_texture);
    gl_draw_frame_quad(g);
    gl.Disable(GL_BLEND);
}

// The drawn picture, top row first, to the test hook and a due output dump.
void gl_read_back(int width, int height) {
    // Runs before the swap, because the contents of the back buffer are undefined after it.
    const bool dump = dump_enabled() && dump_frame_due();
    if (!s_readback_hook && !dump) return;
    if (!s_read_pixels)
        s_read_pixels = reinterpret_cast<PFNGLREADPIXELSPROC>(gl_get_proc("glReadPixels"));
    if (!s_read_pixels) return;
    std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4);
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    s_read_pixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    std::vector<uint32_t> argb(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y) {
        // GL hands out the bottom row first, so rows are turned over: with a height of 480, output
        // row 0 is read from row 479.
        const uint8_t* in = rgba.data() + size_t(height - 1 - y) * size_t(width) * 4;
        uint32_t* out = argb.data() + size_t(y) * size_t(width);
        for (int x = 0; x < width; ++x, in += 4)
            out[x] = uint32_t(in[3]) << 24 | uint32_t(in[0]) << 16 | uint32_t(in[1]) << 8 | in[2];
    }
    if (s_readback_hook) s_readback_hook(argb.data(), width, height);
    if (dump) dump_save_output_bmp(argb.data(), width, height, width * 4);
}

// Draws the kept picture, then the sprites, then the overlay, each over the last, and swaps. It
// answers 0 without drawing when the context cannot be made current or the window has no area.
int gl_draw(GlState& g, bool sprites) {
    if (!g.context || SDL_GL_MakeCurrent(g.window, g.context) != 0) return 0;
    int width = 0, height = 0;
    SDL_GL_GetDrawableSize(g.window, &width, &height);
    if (width <= 0 || height <= 0) return 0;
    int x = 0, y = 0, w = 0, h = 0;
    // GL counts y from the bottom, so an odd spare row goes on top as in the other presenters.
    display_fit_4x3(width, height, &x, &y, &w, &h);
    gl_upload_indices(g, g.kept_frame);
    gl_upload_palette(g, g.kept_palette);

    gl.Viewport(0, 0, width, height);
    gl.ClearColor(0, 0, 0, 1);
    // Clearing ignores the viewport, so the parts of the window outside the 4:3 picture turn black
    // too.
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.Viewport(x, y, w, h);
    gl.Disable(GL_BLEND);
    gl.UseProgram(g.frame_program);
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindTexture(GL_TEXTURE_2D_ARRAY, 0);
    gl.BindTexture(GL_TEXTURE_2D, g.indices_texture);
    gl.ActiveTexture(GL_TEXTURE1);
    gl.BindTexture(GL_TEXTURE_2D, g.palette_texture);
    gl_draw_frame_quad(g);
    // Window pixels per frame pixel: a picture 1280 wide gives 4, which sets how sharp the edges
    // between a sprite's texels are.
    if (sprites) gl_draw_sprites(g, float(w) / float(FRAME_WIDTH));
    gl_draw_overlay(g, width, height);
    gl_read_back(width, height);
    SDL_GL_SwapWindow(g.window);
    return 1;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Pure pieces

uint32_t gl_atlas_hash(const void* shape, int frame, int32_t frame_offset) {
    // Only the starting point of a search, so a collision costs extra steps and nothing else;
    // gl_atlas_lookup compares the full key. The upper half is folded onto the lower because the
    // final mask keeps just the low bits.
    const uint32_t pointer = uint32_t(reinterpret_cast<uintptr_t>(shape));
    const uint32_t h = (pointer >> 16) ^ pointer ^ (uint32_t(frame_offset) * 0x85EBCA6Bu) ^
                       (uint32_t(frame) * 0x9E3779B1u);
    return (h ^ (h >> 16)) & uint32_t(GL_ATLAS_ENTRIES - 1);
}

// Packs frames left to right on shelves, with a margin of one texel all round. In an atlas 64
// wide, frames of 30x10 take 32x12 each: the first lands at 1,1, the second at 33,1, and the third
// no longer fits beside them and starts a shelf at row 12, landing at 1,13. It answers 0 when no
// layer has room.
int gl_atlas_place(GlShelf* shelves, int layers, int atlas_size, int width, int height, int* x,
                   int* y, int* layer) {
    if (!shelves || width <= 0 || height <= 0) return 0;
    const int w = width + 2, h = height + 2;
    if (w > atlas_size || h > atlas_size) return 0;
    for (int l = 0; l < layers; ++l) {
        GlShelf& shelf = shelves[l];
        int cursor = shelf.x, top = shelf.top, shelf_h = shelf.height;
        if (shelf_h > 0 && cursor + w > atlas_size) {
            // A new shelf under the current one.
            top += shelf_h;
            cursor = 0;
            shelf_h = 0;
        }
        // Only the local copies have moved so far, so a layer that is skipped keeps its shelf and
        // may still take a smaller frame later.
        if (top + h > atlas_size) continue;
        *x = cursor + 1;
        *y = top + 1;
        *layer = l;
        shelf.x = cursor + w;
        shelf.top = top;
        // The shelf grows with its tallest frame. Only the lowest shelf of a layer is open, so
        // nothing lies below it yet.
        shelf.height = std::max(shelf_h, h);
        return 1;
    }
    return 0;
}

// Makes the two triangles of one sprite. Each corner is taken relative to the hot spot, scaled and
// mirrored, turned, and then moved to x, y, so the hot spot is what stays in place under any
// angle, scale or flip.
void gl_sprite_vertices(const GlSpriteQuad& q, float window_pixels_per_frame_pixel,
                        float out[6 * 14]) {
    // Cosine and sine are 16.16 fixed point, so 65536 stands for 1; in the scale 256 is full size
    // and 128 half.
    const float c = float(q.cosine) / 65536.0f, sn = float(q.sine) / 65536.0f;
    float sx = float(q.scale) / 256.0f, sy = sx;
    // A negative factor mirrors the sprite about its hot spot, with no change to the texture
    // coordinates.
    if (q.flip & 0x10) sx = -sx;
    if (q.flip & 0x20) sy = -sy;
    // The half pixel takes the quad to the pixels' outer edges: with hot_x 0 and a width of 4 it
    // spans -0.5 to 3.5 and covers the centres 0 to 3.
    const float left = -0.5f - float(q.hot_x), top = -0.5f - float(q.hot_y);
    const float right = left + float(q.width), bottom = top + float(q.height);
    const float corners[4][4] = {
        {left, top, 0, 0}, {left, bottom, 0, 1}, {right, top, 1, 0}, {right, bottom, 1, 1}};
    const float rect[4] = {float(q.atlas_x), float(q.atlas_y), float(q.width), float(q.height)};
    // The clip's last row and column belong to it, so each side is moved out by half a pixel: 0 to
    // 319 becomes -0.5 to 319.5.
    const float clip[4] = {float(q.clip_left) - 0.5f, float(q.clip_top) - 0.5f,
                           float(q.clip_right) + 0.5f, float(q.clip_bottom) + 0.5f};
    const float pixels_per_texel = window_pixels_per_frame_pixel * std::fabs(float(q.scale)) / 256;
    // Both triangles share the edge between corners 1 and 2. A mirrored sprite winds the other way
    // round but still draws, since face culling is off by default and not turned on here.
    const int order[6] = {0, 1, 2, 2, 1, 3};
    for (int i = 0; i < 6; ++i) {
        const float* k = corners[order[i]];
        float* v = out + i * 14;
        const float X = k[0], Y = k[1];
        gl_vertex_position(v, q.x + c * sx * X - sn * sy * Y, q.y + sn * sx * X + c * sy * Y, k[2],
                           k[3]);
        gl_vertex_extras(v, rect, clip, pixels_per_texel, float(q.layer));
    }
}

// ---------------------------------------------------------------------------------------------
// Back end

// The system's OpenGL libraries are not made to be unloaded and loaded again (and what they
// keep would be reported as leaked once their code is gone): those the first context brought
// in stay for the life of the process, whatever windows come and go.
void gl_keep_driver_loaded() {
#ifdef __linux__
    // A local static, so the libraries are walked through on the first call only. That call must
    // come after a context exists, when the driver has been loaded.
    static const int kept = dl_iterate_phdr(keep_library, nullptr);
    (void)kept;
#endif
}

// Also the clean-up of a start that failed at any step, so it tests what was made before it
// deletes. Without state it does nothing.
void gl_stop() {
    if (!s) return;
    GlState& g = *s;
    if (g.context) {
        // Deleting GL objects acts on the current context, so the window's own is made current
        // first.
        SDL_GL_MakeCurrent(g.window, g.context);
        if (gl.DeleteTextures) {
            const GLuint textures[5] = {g.indices_texture, g.palette_texture, g.mask_texture,
                                        g.atlas_texture, g.overlay_texture};
            // GL ignores zeros in this list, so textures that were not made yet do no harm.
            gl.DeleteTextures(5, textures);
        }
        if (gl.DeleteBuffers && g.vertex_buffer) gl.DeleteBuffers(1, &g.vertex_buffer);
        if (gl.DeleteVertexArrays && g.vertex_array) gl.DeleteVertexArrays(1, &g.vertex_array);
        if (gl.DeleteProgram) {
            for (GLuint program : {g.frame_program, g.sprite_program, g.overlay_program})
                if (program) gl.DeleteProgram(program);
        }
        SDL_GL_MakeCurrent(g.window, nullptr);
        SDL_GL_DeleteContext(g.context);
    }
    delete s;
    s = nullptr;
    // GL function addresses may be tied to their context, so the next start looks them up again.
    gl = GlFunctions{};
    s_read_pixels = nullptr;
}

// Starting again replaces the earlier window, because gl_stop runs first. Each failure goes
// through gl_stop too, so 0 means that no context, object or state is left over.
int gl_start(SDL_Window* window) {
    gl_stop();
    GlState& g = state();
    g.window = window;
    if (!window) {
        std::fprintf(stderr, "OpenGL context creation failed: %s\n", "no window");
        gl_stop();
        return 0;
    }
    g.context = SDL_GL_CreateContext(window);
    if (!g.context) {
        std::fprintf(stderr, "OpenGL context creation failed: %s\n", SDL_GetError());
        gl_stop();
        return 0;
    }
    gl_keep_driver_loaded();
    if (SDL_GL_MakeCurrent(window, g.context) != 0 || !gl_load_functions()) {
        gl_stop();
        return 0;
    }
    GLint size = 0, layers = 0;
    gl.GetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    gl.GetIntegerv(GL_MAX_ARRAY_TEXTURE_LAYERS, &layers);
    if (size <= 0 || layers <= 0) {
        std::fputs("OpenGL texture arrays are unavailable.\n", stderr);
        gl_stop();
        return 0;
    }
    // The driver's limits cap the atlas; on a smaller driver gl_atlas_place has less room and
    // refuses frames earlier.
    g.atlas_size = std::min<int>(size, GL_ATLAS_SIZE_LIMIT);
    g.atlas_layers = std::min<int>(layers, GL_ATLAS_LAYER_LIMIT);

    GLuint vertex = gl_compile_shader(GL_VERTEX_SHADER, kVertexShader);
    if (!vertex) {
        gl_stop();
        return 0;
    }
    g.frame_program = gl_build_program(vertex, kFrameShader);
    // Each program is built only if the one before it was, so a valid overlay program below proves
    // all three.
    if (g.frame_program) g.sprite_program = gl_build_program(vertex, kSpriteShader);
    if (g.sprite_program) g.overlay_program = gl_build_program(vertex, kOverlayShader);
    gl.DeleteShader(vertex);
    if (!g.overlay_program) {
        gl_stop();
        return 0;
    }

    gl.GenVertexArrays(1, &g.vertex_array);
    gl.GenBuffers(1, &g.vertex_buffer);
    if (!g.vertex_array || !g.vertex_buffer) {
        std::fputs("OpenGL renderer buffer creation failed.\n", stderr);
        gl_stop();
        return 0;
    }
    gl.BindVertexArray(g.vertex_array);
    gl.BindBuffer(GL_ARRAY_BUFFER, g.vertex_buffer);
    // Counted in floats, 14 a vertex; each offset is the sum of the counts before it times 4, so
    // the third starts at (2 + 2) * 4 = 16.
    const int components[5] = {2, 2, 4, 4, 2};
    const int offsets[5] = {0, 8, 16, 32, 48};
    for (GLuint i = 0; i < 5; ++i) {
        gl.VertexAttribPointer(i, components[i], GL_FLOAT, GL_FALSE, GL_SPRITE_VERTEX_BYTES,
                               reinterpret_cast<const void*>(uintptr_t(offsets[i])));
        gl.EnableVertexAttribArray(i);
    }

    GLuint textures[5] = {};
    gl.GenTextures(5, textures);
    if (!textures[0] || !textures[1] || !textures[2] || !textures[3] || !textures[4]) {
        std::fputs("OpenGL renderer texture creation failed.\n", stderr);
        // These names are not in g yet, so gl_stop would not know of them.
        gl.DeleteTextures(5, textures);
        gl_stop();
        return 0;
    }
    g.indices_texture = textures[0];
    g.palette_texture = textures[1];
    g.mask_texture = textures[2];
    g.atlas_texture = textures[3];
    g.overlay_texture = textures[4];
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.ActiveTexture(GL_TEXTURE0);
    gl_setup_texture(GL_TEXTURE_2D, g.indices_texture);
    gl_setup_texture(GL_TEXTURE_2D, g.palette_texture);
    gl_setup_texture(GL_TEXTURE_2D, g.mask_texture);
    gl_setup_texture(GL_TEXTURE_2D, g.overlay_texture);
    gl_setup_texture(GL_TEXTURE_2D_ARRAY, g.atlas_texture);
    // Replaces the nearest filter just set: the sprite shader moves its sample point between
    // texels and relies on the hardware to blend them.
    gl.TexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.TexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // The atlas's texels are allocated when the first sprite is drawn (gl_fit_atlas).
    gl.BindTexture(GL_TEXTURE_2D_ARRAY, 0);

    if (!gl_find_uniforms(g)) {
        std::fputs("OpenGL renderer uniforms are unavailable.\n", stderr);
        gl_stop();
        return 0;
    }
    gl.UseProgram(g.frame_program);
    // Texture units are fixed here: 0 for the frame's indices, the atlas and the overlay in turn,
    // 1 for the palette and 3 for the show mask. The draw code binds to the same numbers.
    gl.Uniform1i(g.frame_indices, 0);
    gl.Uniform1i(g.frame_palette, 1);
    gl.UseProgram(g.sprite_program);
    gl.Uniform1i(g.sprite_atlas, 0);
    gl.Uniform1i(g.sprite_mask, 3);
    gl.UseProgram(g.overlay_program);
    gl.Uniform1i(g.overlay_sampler, 0);
    gl.UseProgram(0);
    gl.Disable(GL_DITHER);
    // Asks for swaps that wait for the display's refresh. A refusal is not treated as an error.
    SDL_GL_SetSwapInterval(1);
    std::memset(g.view_mask, 255, sizeof g.view_mask);
    return 1;
}

// Decides whether the queued sprites belong to this picture, keeps the picture and palette, and
// draws. While a batch is still collecting, the picture goes out without sprites.
int gl_present_frame(const uint8_t* pixels, const uint8_t* palette) {
    if (!pixels || !palette || !s || !s->context) return 0;
    GlState& g = *s;
    bool sprites = false;
    if (g.batch == BATCH_READY) {
        // The batch is taken once. The picture is remembered without the pointer, so that a
        // pointer move alone does not count as a new picture.
        gl_copy_without_pointer(pixels, g.captured);
        g.batch = BATCH_NONE;
        g.captured_batch = 1;
        sprites = true;
    } else if (g.batch == BATCH_NONE && g.captured_batch) {
        // No new batch, but the last one may still fit: if the picture is unchanged apart from the
        // pointer, its sprites are drawn again, and any other difference drops them.
        gl_copy_without_pointer(pixels, g.copy);
        if (std::memcmp(g.copy, g.captured, FRAME_SIZE_BYTES) == 0) {
            sprites = true;
        } else {
            gl_clear_sprite_queue(g);
            g.captured_batch = 0;
        }
    }
    // Kept before the draw, which reads everything from these copies. The pointer stays in this
    // one, so its pixels, unless they have the clear colour, are masked and sprites pass beneath
    // it.
    std::memcpy(g.kept_frame, pixels, FRAME_SIZE_BYTES);
    std::memcpy(g.kept_palette, palette, sizeof g.kept_palette);
    g.have_frame = 1;
    return gl_draw(g, sprites);
}

void gl_present_again() {
    // With nothing drawn there is no swap to wait for, so the short sleep keeps a caller that
    // loops on this from spinning.
    if (!s || !s->have_frame || !gl_draw(*s, s->captured_batch != 0)) SDL_Delay(1);
}

// Only uploads the page, four bytes a pixel with blue first; it appears with the next draw and
// stays on each one until gl_hide_overlay.
int gl_show_overlay(const uint8_t* pixels, int width, int height) {
    if (!s || !s->context || !pixels || width <= 0 || height <= 0) return 0;
    GlState& g = *s;
    if (SDL_GL_MakeCurrent(g.window, g.context) != 0) return 0;
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindTexture(GL_TEXTURE_2D, g.overlay_texture);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
    g.overlay_w = width;
    g.overlay_h = height;
    g.overlay_shown = 1;
    return 1;
}

void gl_hide_overlay() {
    if (s) s->overlay_shown = 0;
}

// Opens a new batch and forgets the last one. It also works before gl_start, but the batch then
// stays at none and each sprite is refused.
void gl_begin_space_frame(int view_x, int view_y, const uint8_t* view_mask, int clear_index) {
    GlState& g = state();
    gl_clear_sprite_queue(g);
    // The place to empty a full atlas: the queue has just been cleared, so no sprite still names
    // one of its slots.
    if (g.atlas_full) gl_reset_atlas(g);
    g.batch_failed = 0;
    g.captured_batch = 0;
    g.batch = g.context ? BATCH_COLLECTING : BATCH_NONE;
    g.clear_index = clear_index;
    g.view_x = view_x;
    g.view_y = view_y;
    gl_build_view_mask(g, view_mask);
}

void gl_end_space_frame() {
    if (s && s->batch == BATCH_COLLECTING) s->batch = BATCH_READY;
}

// Gives up the batch together with the decoded frames in memory; the atlas texture itself stays
// allocated for later.
void gl_drop_space_frame() {
    if (!s) return;
    GlState& g = *s;
    gl_free_sprites(g);
    g.batch = BATCH_NONE;
    g.captured_batch = 0;
    g.view_x = g.view_y = 0;
    g.batch_failed = 0;
}

// Answers 1 when the sprite is in the queue and 0 when it is refused, which leaves the queue as it
// was. The pixels are decoded at this point, so the shape need not outlive the call.
int gl_queue_sprite(Viewport* viewport, float x, float y, const Shape* shape, int frame, int angle,
                    int scale, int flip) {
    if (!s || s->batch != BATCH_COLLECTING || s->batch_failed || !viewport || !shape) return 0;
    GlState& g = *s;
    const PresentSpriteSource* source = present_sprite_source();
    if (!source) return 0;
    int left = 0, top = 0, right = 0, bottom = 0;
    if (!source->clip(viewport, &left, &top, &right, &bottom)) return 0;
    if (frame < 0 || frame >= source->frame_count(shape)) return 0;
    if (scale == 0 || (flip != 0 && flip != 0x10 && flip != 0x20 && flip != 0x30)) return 0;
    if (g.queued >= GL_SPRITE_QUEUE_LIMIT) return 0;
    PresentSpriteFrame info{};
    if (!source->frame(shape, frame, &info) || info.width <= 0 || info.height <= 0) return 0;
    // A frame above the pixel limit is taken only when drawn plainly, that is unturned, at scale
    // 256 and not mirrored.
    if (int64_t(info.width) * info.height > GL_FRAME_PIXEL_LIMIT &&
        (angle != 0 || scale != 256 || flip != 0))
        return 0;
    const int entry = gl_atlas_add(g, *source, shape, frame, info);
    if (entry < 0) {
        // One frame without room refuses all later sprites of this batch; those queued before it
        // remain.
        g.batch_failed = 1;
        return 0;
    }
    SpriteItem& item = g.queue[g.queued++];
    item.entry = entry;
    item.x = x + float(g.view_x);
    item.y = y + float(g.view_y);
    item.angle = int16_t(angle);
    item.scale = int16_t(scale);
    item.flip = int16_t(flip);
    // The clip comes relative to the view and is moved into the frame. gl_draw_sprites limits it
    // to the frame's edges later.
    item.clip_left = int16_t(left + g.view_x);
    item.clip_top = int16_t(top + g.view_y);
    item.clip_right = int16_t(right + g.view_x);
    item.clip_bottom = int16_t(bottom + g.view_y);
    return 1;
}

// For memory that is going away: a new shape at the same address would otherwise match the old
// entry and show its pixels. Shapes from the block's first byte up to, but not including, its end
// are forgotten.
void gl_forget_art(const void* block, int64_t size_bytes) {
    if (!s || s->live_entries == 0 || !block || size_bytes <= 0) return;
    GlState& g = *s;
    const uintptr_t begin = reinterpret_cast<uintptr_t>(block);
    const uintptr_t end = begin + uintptr_t(size_bytes);
    for (AtlasEntry& e : g.atlas) {
        const uintptr_t at = reinterpret_cast<uintptr_t>(e.shape);
        if (e.used != 1 || at < begin || at >= end) continue;
        // Kept as a marker so that the probing of other frames goes on past it; the texels stay
        // until the atlas is reset, so sprites already queued still draw.
        e.used = 2;
        e.shape = nullptr;
        --g.live_entries;
    }
}

int gl_sprite_count() {
    return s ? s->queued : 0;
}

int gl_atlas_entries() {
    return s ? s->live_entries : 0;
}

int64_t gl_atlas_bytes() {
    // The size allocated, not the part in use, at 4 bytes a texel: 1024 wide with 128 rows and one
    // layer is 524288.
    return s ? int64_t(s->atlas_size) * s->atlas_rows * s->atlas_depth * 4 : 0;
}

// The hook gets the drawn picture as ARGB values, top row first, in a buffer that is freed after
// the call.
void gl_set_readback_hook(void (*hook)(const uint32_t*, int, int)) {
    s_readback_hook = hook;
}

void gl_reset_state() {
    gl_stop();
    s_readback_hook = nullptr;
}
