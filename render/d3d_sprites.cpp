// The sprite atlas, its shelf packer and the billboard pass.
#include "render/d3d_sprites.h"

#include "engine/shape.h"
#include "render/d3d_pipelines.h"
#include "render/d3d_renderer.h"
#include "render/d3d_scene_passes.h"
#include "render/gpu.h"
#include "render/gpu_upload.h"

#include <algorithm>
#include <cstring>
#include <new>

// These tie the constants declared for the sprite code to the ones the pipelines use. A billboard
// vertex is 6 floats, 24 bytes, and the vertices array fills the vertex buffer exactly, so
// changing one side alone stops the build.
static_assert(D3D_SPRITE_ATLAS_SIZE == kSpriteAtlasSize);
static_assert(sizeof(float) * D3D_BILLBOARD_VERTEX_FLOATS == kBillboardVertexBytes);
static_assert(sizeof(D3dSpriteAtlas::vertices) == kBillboardVertexBufferBytes);

namespace {

// The shape is compared by address and its pixels are not looked at, so an entry must be dropped
// through d3d_forget_art once its memory is freed.
bool same_frame(const D3dAtlasEntry& e, const SceneBillboard& b) {
    return e.shape == b.shape && e.frame == b.frame && e.frame_offset == b.frame_offset &&
           e.shape_word == b.shape_word && e.width == b.width && e.height == b.height &&
           e.hot_x == b.hot_x && e.hot_y == b.hot_y;
}

// The frame's pixels, decoded on 255 (see-through where the frame has none).
const uint8_t* decode(const SceneBillboard& b) {
    std::vector<uint8_t>& scratch = g_d3d.sprites.scratch;
    const size_t bytes = size_t(b.width) * size_t(b.height);
    // The buffer grows but does not shrink, so it may be longer than the frame; rows are packed
    // b.width bytes apart from its start. The next decode overwrites the result.
    if (scratch.size() < bytes) {
        try {
            scratch.resize(bytes);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }
    std::memset(scratch.data(), SHAPE_TRANSPARENT, bytes);
    DrawShapeToBuffer(b.shape, b.frame, scratch.data(), b.width, b.height, b.hot_x, b.hot_y);
    return scratch.data();
}

} // namespace

void d3d_atlas_reset() {
    D3dSpriteAtlas& a = g_d3d.sprites;
    a.count = 0;
    a.next_x = a.shelf_top = a.shelf_height = 0;
}

void d3d_forget_art(const void* block, int64_t size_bytes) {
    D3dSpriteAtlas& a = g_d3d.sprites;
    if (a.count == 0 || !block || size_bytes <= 0) return;
    const uintptr_t begin = reinterpret_cast<uintptr_t>(block);
    const uintptr_t end = begin + uintptr_t(size_bytes);
    int kept = 0;
    for (int i = 0; i < a.count; ++i) {
        const uintptr_t at = reinterpret_cast<uintptr_t>(a.entries[i].shape);
        // The range is half open: a shape starting exactly at the block's end is kept.
        if (at >= begin && at < end) continue;
        a.entries[kept++] = a.entries[i];
    }
    // Closing the gaps shifts later entries down, so an index obtained earlier may now name
    // another frame. The packer is left alone: the dropped frames' room in the atlas comes back
    // only with a reset.
    a.count = kept;
}

int d3d_atlas_place(const SceneBillboard& b, uint64_t* staging_offset, int* atlas_opened,
                    int* overflow) {
    D3dRenderer& r = g_d3d;
    D3dSpriteAtlas& a = r.sprites;
    for (int i = 0; i < a.count; ++i)
        if (same_frame(a.entries[i], b)) return i;
    // New frames come only with a new scene: a frame presented again draws what it has.
    if (!r.scene_new) return -1;
    const D3dPipelineSet& s = d3d_pipelines;
    if (!s.staging || !s.sprite_atlas) return -1;
    const uint32_t side = D3D_SPRITE_ATLAS_SIZE;
    if (b.width < 1 || b.height < 1) return -1;
    const uint32_t w = uint32_t(b.width), h = uint32_t(b.height);
    // The largest side that fits is 2047, because of the spare texel. Larger frames are refused
    // without setting *overflow, since an emptied atlas could not hold them either.
    if (w + 1 > side || h + 1 > side) return -1;
    // Opens a new shelf below the tallest frame of the current one. At next_x 2000 a frame 47 wide
    // still fits (2047 < 2048), while one 48 wide moves down.
    if (a.next_x + w >= side) {
        a.next_x = 0;
        a.shelf_top += a.shelf_height;
        a.shelf_height = 0;
    }
    if (a.count >= D3D_ATLAS_ENTRIES || a.shelf_top + h >= side) {
        *overflow = 1;
        return -1;
    }
    GpuFootprint footprint;
    footprint.format = GpuFormat::r8;
    footprint.width = w;
    footprint.height = h;
    footprint.row_pitch = gpu_row_pitch(w, 1);
    // *staging_offset is still unchanged if this or the decoding fails, so a smaller sprite later
    // in the list can use the room.
    const int64_t start = gpu_staging_place(*staging_offset, footprint.row_pitch, h);
    if (start < 0) return -1; // no room left this frame: the sprite waits for a later one
    const uint8_t* pixels = decode(b);
    if (!pixels) return -1;
    footprint.offset = uint64_t(start);
    uint8_t* staging = gpu_staging_memory(s.staging) + footprint.offset;
    // The decoded rows are w bytes apart but the staging rows are row_pitch apart, so they are
    // copied one by one.
    for (uint32_t y = 0; y < h; ++y)
        std::memcpy(staging + size_t(y) * footprint.row_pitch, pixels + size_t(y) * w, w);
    *staging_offset = footprint.offset + uint64_t(footprint.row_pitch) * h;
    *atlas_opened = 1;
    if (!d3d_check(
            gpu_copy_to_texture(s.staging, footprint, s.sprite_atlas, 0, a.next_x, a.shelf_top),
            "copy sprite"))
        return -1;
    // The entry is recorded after the copy has succeeded; a failed copy leaves the cache and the
    // shelf position as they were, though its staging bytes stay spent.
    D3dAtlasEntry& e = a.entries[a.count];
    e.shape = b.shape;
    e.frame_offset = b.frame_offset;
    e.shape_word = b.shape_word;
    e.frame = b.frame;
    e.width = b.width;
    e.height = b.height;
    e.hot_x = b.hot_x;
    e.hot_y = b.hot_y;
    e.x = a.next_x;
    e.y = a.shelf_top;
    // One spare texel to the right and below separates neighbours: a 30 x 20 frame at 0, 0 puts
    // the next at x 31 and makes the shelf at least 21 high.
    a.next_x += w + 1;
    a.shelf_height = std::max(a.shelf_height, h + 1);
    return a.count++;
}

void d3d_update_sprites() {
    D3dRenderer& r = g_d3d;
    D3dSpriteAtlas& a = r.sprites;
    const D3dPipelineSet& s = d3d_pipelines;
    // Cleared first, so that every early return below leaves the billboard pass with nothing to
    // draw.
    a.vertex_count = 0;
    if (!s.staging || !s.palette || !s.sprite_atlas || !s.billboard_vertices) return;

    // The palette's entries are blue, green, red, flag; the texture's red, green, blue, alpha.
    uint8_t* staging = gpu_staging_memory(s.staging);
    // Fills staging bytes 0..1023, just below where the sprite uploads start. The palette's flag
    // byte is not carried over; alpha is 255 throughout.
    for (int i = 0; i < 256; ++i) {
        staging[i * 4 + 0] = r.palette[i * 4 + 2];
        staging[i * 4 + 1] = r.palette[i * 4 + 1];
        staging[i * 4 + 2] = r.palette[i * 4 + 0];
        staging[i * 4 + 3] = 255;
    }
    GpuFootprint palette;
    palette.format = GpuFormat::rgba8;
    palette.width = 256;
    palette.height = 1;
    palette.row_pitch = 1024;
    if (d3d_check(gpu_copy_to_texture(s.staging, palette, s.palette, 0, 0, 0), "copy palette"))
        a.palette_filled = 1;

    // The clamp keeps the count within entry and the vertex array, both sized for
    // SCENE_MAX_BILLBOARDS.
    const int count = std::clamp(r.scene.billboard_count, 0, SCENE_MAX_BILLBOARDS);
    int entry[SCENE_MAX_BILLBOARDS];
    uint64_t offset = D3D_SPRITE_STAGING_START;
    int opened = 0, overflow = 0;
    for (int i = 0; i < count; ++i)
        entry[i] = d3d_atlas_place(r.scene.billboards[i], &offset, &opened, &overflow);
    // All billboards are placed again because the reset makes the indices of the first round
    // meaningless. There is no third round: what still does not fit keeps -1 and is left out.
    if (overflow) {
        // Full: the atlas starts again from this frame's sprites alone. The uploads above have
        // taken their staging space, so the offset goes on from there.
        d3d_atlas_reset();
        int ignored = 0;
        for (int i = 0; i < count; ++i)
            entry[i] = d3d_atlas_place(r.scene.billboards[i], &offset, &opened, &ignored);
    }
    if (opened) a.atlas_filled = 1;
    // Both flags outlast the frame, so a frame that uploads no sprite can still draw from the
    // cached ones.
    if (!a.atlas_filled || !a.palette_filled) return;

    const float side = float(D3D_SPRITE_ATLAS_SIZE);
    int vertices = 0;
    for (int i = 0; i < count; ++i) {
        const SceneBillboard& b = r.scene.billboards[i];
        // A far object with an HD backdrop gets no quad here, or it would appear twice.
        if (entry[i] < 0 || d3d_is_backdrop(b.far, b.art_number)) continue;
        const D3dAtlasEntry& e = a.entries[entry[i]];
        // Texel edges as fractions of the atlas: x 512 and width 256 give 0.25 to 0.375.
        const float left = float(e.x) / side, right = float(e.x + uint32_t(e.width)) / side;
        const float top = float(e.y) / side, bottom = float(e.y + uint32_t(e.height)) / side;
        // Corners run left-top, left-bottom, right-top, right-bottom, so the two triangles share
        // the edge between corners 1 and 2.
        const struct {
            int corner;
            float u, v;
        } quad[6] = {{0, left, top},  {1, left, bottom}, {2, right, top},
                     {2, right, top}, {1, left, bottom}, {3, right, bottom}};
        for (const auto& q : quad) {
            float* v = &a.vertices[size_t(vertices++) * D3D_BILLBOARD_VERTEX_FLOATS];
            v[0] = b.corners[q.corner][0];
            v[1] = b.corners[q.corner][1];
            v[2] = q.u;
            v[3] = q.v;
            v[4] = b.depth;
            v[5] = b.far ? 1.0f : 0.0f;
        }
    }
    if (vertices > 0 && !d3d_check(gpu_write_buffer(s.billboard_vertices, 0, a.vertices,
                                                    size_t(vertices) * kBillboardVertexBytes),
                                   "map billboard vertices"))
        return;
    // Set last: when the buffer write fails the count stays 0 and stale vertices are not drawn.
    a.vertex_count = vertices;
}

void d3d_draw_billboards(const D3dFrameRect& frame) {
    D3dRenderer& r = g_d3d;
    const D3dPipelineSet& s = d3d_pipelines;
    if (r.sprites.vertex_count <= 0 || !s.billboard) return;
    if (!d3d_set_scene_target()) return;
    const FrameToNdc m =
        d3d_frame_to_ndc(frame.x, frame.top, frame.w, frame.h, int(r.width), int(r.height));
    // The three zeros pad the near plane to a full group of four floats.
    const float constants[8] = {m.scale_x,          m.offset_x, m.scale_y, m.offset_y,
                                r.scene.near_plane, 0,          0,         0};
    if (d3d_set_pipeline(s.billboard) != GpuStatus::ok) return;
    d3d_set_root_constants(0, constants, 8);
    // Unit 0 holds palette indices and unit 1 the colours they select.
    d3d_set_srv(0, s.sprite_atlas);
    d3d_set_srv(1, s.palette);
    gpu_draw(GpuTopology::triangles, uint32_t(r.sprites.vertex_count), 0, 1, s.billboard_vertices);
}
