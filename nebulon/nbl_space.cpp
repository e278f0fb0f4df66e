/*
 * Draws one frame of the view into space. The objects are projected, sorted by depth and drawn
 * from far to near as backdrop textures, single dots or scaled and rotated sprites; cockpit views
 * then add the cockpit through installed hooks, and the border goes on last. Artwork is loaded the
 * first time a type or backdrop is needed and stays in static caches until
 * nbl_free_object_sprites. Drawing sprites also records where they landed, and the cockpit's
 * target markers read those rectangles within the same frame.
 */
#include "nebulon/nbl_space.h"

#include "flight/objects.h"
#include "flight/ship_class.h"
#include "flight/views.h"
#include "nebulon/nbl_demo.h"
#include "nebulon/nbl_flight.h"
#include "nebulon/nbl_renderer.h"
#include "platform/win32.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <set>

namespace {

constexpr int kCentreX = NBL_SCREEN_WIDTH / 2;
// Projected positions are relative to this point, so drawing code adds both centre values to them.
constexpr int kCentreY = 100;
constexpr int kLastDrawnSlot = 60;
constexpr int kCockpitViews = 4; // views 0..3 look from the cockpit
constexpr int kEjectedPilot = 56;
constexpr int kMissileFirst = 28, kMissileLast = 31;

// The object types with art of their own: type range, chunk, id, frames, archive.
struct TableRow {
    int first, last;
    const char* chunk;
    uint32_t id, frames;
    int archive;
};
// Ranges do not overlap, so the order of rows does not matter. Several types may name one chunk:
// 46 falls in 45..47 and gives OBJT/5 with 33 frames, as 41 does, yet each type keeps its own
// decoded set in s_sets.
constexpr TableRow kTable[] = {
    {24, 24, "OBJT", 7, 4, NBL_ARCHIVE_SPACE},   {25, 25, "OBJT", 9, 6, NBL_ARCHIVE_SHIP},
    {26, 26, "OBJT", 8, 3, NBL_ARCHIVE_SPACE},   {33, 33, "OBJT", 16, 14, NBL_ARCHIVE_SHIP},
    {34, 34, "OBJT", 17, 12, NBL_ARCHIVE_SPACE}, {36, 36, "OBJT", 17, 12, NBL_ARCHIVE_SPACE},
    {38, 38, "OBJT", 17, 12, NBL_ARCHIVE_SPACE}, {40, 40, "OBJT", 17, 12, NBL_ARCHIVE_SPACE},
    {35, 35, "OBJT", 18, 12, NBL_ARCHIVE_SPACE}, {37, 37, "OBJT", 18, 12, NBL_ARCHIVE_SPACE},
    {39, 39, "OBJT", 18, 12, NBL_ARCHIVE_SPACE}, {41, 42, "OBJT", 5, 33, NBL_ARCHIVE_SPACE},
    {45, 47, "OBJT", 5, 33, NBL_ARCHIVE_SPACE},  {43, 44, "OBJT", 6, 29, NBL_ARCHIVE_SPACE},
    {48, 48, "OBJT", 2, 15, NBL_ARCHIVE_SPACE},  {49, 49, "OBJT", 3, 20, NBL_ARCHIVE_SPACE},
    {50, 50, "OBJT", 4, 22, NBL_ARCHIVE_SPACE},  {51, 51, "OBJT", 10, 6, NBL_ARCHIVE_SPACE},
    {52, 52, "OBJT", 12, 4, NBL_ARCHIVE_SPACE},  {53, 53, "OBJT", 11, 4, NBL_ARCHIVE_SPACE},
    {54, 54, "OBJT", 13, 8, NBL_ARCHIVE_SPACE},  {56, 56, "CKPT", 17, 13, NBL_ARCHIVE_EITHER},
};
constexpr uint32_t kMissileFrames = 22;
// A type with a source is a row of the class table, so a set of the table.
static_assert(NBL_OBJECT_TYPES == SHIP_CLASS_ROWS);
constexpr uint32_t kShipFrames = 37;

NblSpriteSet s_sets[NBL_OBJECT_TYPES];
NblCockpitDrawing s_cockpit;
// One rectangle per object slot, for the first NBL_SPACE_HIT_RECTS slots; emptied at the start of
// each frame.
NblRect s_hits[NBL_SPACE_HIT_RECTS];

// The backdrop frames as textures, made on first use, with their frames' placement.
struct Backdrop {
    NblTexture* texture = nullptr;
    NblRect rect;
};
Backdrop s_backdrops[NBL_BACKDROP_FRAMES];

// Copies exactly four bytes, so the text must have at least that many; the chunk names in kTable
// do.
void Copy4(char out[5], const char* text) {
    std::memcpy(out, text, 4);
    out[4] = 0;
}

// Looks only at the index, so nbl_load_sprite_set can tell an absent chunk from one that fails to
// load.
bool HoldsChunk(const CmfArchive& archive, const char type[4], uint32_t id) {
    for (uint64_t i = 0; i < archive.entry_count; ++i)
        if (archive.index[i].id == id && std::memcmp(archive.index[i].type, type, 4) == 0)
            return true;
    return false;
}

// Red ends up in the low byte: the entry 11 22 33 becomes 0x332211.
uint32_t Bgr(const NblPalette& palette, int index) {
    const uint8_t* c = &palette.rgba[4 * index];
    return uint32_t(c[0]) | uint32_t(c[1]) << 8 | uint32_t(c[2]) << 16;
}

// The types said to be left out since the sets were last freed.
std::set<int> s_left_out;

// One line the first time a type cannot be drawn; the frame goes on without it.
void SkipOnce(int object_type, const char* why) {
    if (s_left_out.insert(object_type).second)
        std::fprintf(stderr, "NBL demo: %s; objects of type %d are not drawn\n", why,
                     object_type);
}

int DrawBackdrop(const NblDemoContext& d, int slot) {
    const int frame = asObjectSpriteFrame[slot];
    // The frame number picks the picture in the PLNT chunk, while k, counted from the first
    // backdrop frame, picks the cached texture.
    const int k = frame - NBL_BACKDROP_FIRST_FRAME;
    if (k < 0 || k >= NBL_BACKDROP_FRAMES) return nbl_fail("Invalid NBL star frame %d", frame);
    Backdrop& b = s_backdrops[k];
    // The chunk is read only while there is no texture. It is freed straight after, so the frame's
    // placement has to be kept in b.rect for later draws.
    if (!b.texture) {
        NblBlob set;
        if (cmf_load_chunk(&d.ship, "PLNT", 1, &set) != 0) return -1;
        NblFrame header;
        if (nbl_frame_get(&set, uint32_t(frame), &header) == 0)
            b.texture = nbl_frame_texture(d.renderer, &set, uint32_t(frame), d.palette);
        nbl_blob_free(&set);
        // Reached when either the header or the texture failed; a null texture also means that the
        // next draw tries again.
        if (!b.texture) return nbl_fail_add(": frame %d of CMF chunk PLNT/1 in %s", frame,
                                            d.ship.path.c_str());
        b.rect = {header.x, header.y, header.width, header.height};
    }
    const NblRect source{0, 0, b.rect.w, b.rect.h};
    // The frame's own offset is added to the projected position. Backdrops are drawn at their
    // stored size, without the scale and roll that sprites get.
    const NblRect target{b.rect.x + asObjectScreenX[slot] + kCentreX,
                         b.rect.y + asObjectScreenY[slot] + kCentreY, b.rect.w, b.rect.h};
    return nbl_render_copy(d.renderer, b.texture, source, target);
}

int DrawSprite(const NblDemoContext& d, int slot) {
    const int type = aeObjectType[slot];
    NblSpriteSource source;
    // A type without artwork is reported once and skipped with 0 so that the rest of the frame is
    // drawn; load failures and bad frame numbers below return -1 and end the frame. This lookup
    // also has to succeed before type may index s_sets.
    if (nbl_object_sprite_source(type, &source) != 0) {
        SkipOnce(type, sdl_error_text());
        return 0;
    }
    NblSpriteSet& set = s_sets[type];
    if (nbl_load_sprite_set(d.ship, d.space, type, &set) != 0) return -1;
    // An absent set has no images, so without this return the frame check below would turn missing
    // artwork into an error.
    if (set.absent) return 0;
    const int frame = asObjectSpriteFrame[slot];
    if (frame < 0 || uint32_t(frame) >= set.image_count)
        return nbl_fail("Unsupported NBL frame %d for object type %d", frame, type);
    // Slots beyond the rectangle table are still drawn, but with no place to record where.
    NblRect* hit = slot < NBL_SPACE_HIT_RECTS ? &s_hits[slot] : nullptr;
    return nbl_draw_rotated_sprite(d.renderer, d.sprite_layer, &set.images[frame], d.palette,
                                   asObjectScreenX[slot] + kCentreX,
                                   asObjectScreenY[slot] + kCentreY, asObjectScreenRoll[slot],
                                   asObjectScreenScale[slot], uint32_t(asObjectSpriteFlip[slot]),
                                   hit);
}

// Class 7 is left out of the range, as are objects projected off screen and the slot of the
// navigation marker.
bool Drawn(int slot) {
    const int32_t c = aeObjectClass[slot];
    const bool kind = c == CLASS_FAR_STAR || c == CLASS_DUST ||
                      (c >= 5 && c <= CLASS_CAPITAL && c != 7);
    return kind && asObjectScreenX[slot] != OFF_SCREEN && slot != nNavMarkerSlot;
}

// The slots to draw, farthest first; equal depths keep slot order.
int DrawOrder(int first, int order[OBJECT_SLOTS]) {
    int n = 0;
    for (int s = first; s <= kLastDrawnSlot; ++s) {
        if (!Drawn(s)) continue;
        int i = n++;
        // This is an insertion sort, and the strict comparison is what keeps equal depths in slot
        // order: slots 1, 2, 3 with depths 50, 90, 50 come out as 2, 1, 3.
        while (i > 0 && anObjectDrawDepth[order[i - 1]] < anObjectDrawDepth[s]) {
            order[i] = order[i - 1];
            --i;
        }
        order[i] = s;
    }
    return n;
}

// The order sets what covers what: target markers lie beneath the cockpit picture, then come
// instruments, texts and overlays. Hiding the cockpit drops the picture, instruments and overlays
// but keeps markers and texts. A hook left null is skipped, and one returning nonzero ends the
// frame.
int DrawCockpit(const NblDemoContext& d) {
    const NblCockpitDrawing& c = s_cockpit;
    if (c.target_markers && c.target_markers(s_hits) != 0) return -1;
    if (!d.cockpit_hidden) {
        // Sway shifts only the picture here; without the hook it stays at 0, 0.
        int x = 0, y = 0;
        if (c.sway) c.sway(&x, &y);
        if (d.cockpit_picture &&
            nbl_render_copy(d.renderer, d.cockpit_picture,
                            NblRect{0, 0, NBL_SCREEN_WIDTH, NBL_SCREEN_HEIGHT},
                            NblRect{x, y, NBL_SCREEN_WIDTH, NBL_SCREEN_HEIGHT}) != 0)
            return -1;
        if (c.instruments && c.instruments() != 0) return -1;
    }
    if (c.texts && c.texts() != 0) return -1;
    if (!d.cockpit_hidden && c.overlays && c.overlays() != 0) return -1;
    return 0;
}

int DrawBorder(const NblDemoContext& d) {
    const uint32_t colour = Bgr(d.palette, NBL_BORDER_COLOUR);
    // The four strips meet without overlapping and leave a view of 304 by 228 whose corner is at
    // 8, 6.
    const NblRect sides[] = {{0, 0, 320, 6}, {0, 6, 8, 228}, {312, 6, 8, 228}, {0, 234, 320, 6}};
    for (const NblRect& r : sides)
        if (nbl_render_fill(d.renderer, r, colour) != 0) return -1;
    return 0;
}

} // namespace

// Tries the table first, then the missile range, then the ship class table. The result is reset at
// the start, so a failed lookup leaves a default source and the error text.
int nbl_object_sprite_source(int type, NblSpriteSource* source) {
    *source = NblSpriteSource{};
    for (const TableRow& row : kTable)
        if (type >= row.first && type <= row.last) {
            Copy4(source->chunk, row.chunk);
            source->id = row.id;
            source->frames = row.frames;
            source->archive = row.archive;
            return 0;
        }
    if (type >= kMissileFirst && type <= kMissileLast) {
        // Type 30 gives MS02. The archive is not set here and keeps the default of
        // NblSpriteSource.
        std::snprintf(source->chunk, sizeof source->chunk, "MS%02d", type - kMissileFirst);
        source->id = 1;
        source->frames = kMissileFrames;
        return 0;
    }
    const int32_t object_class =
        type >= 0 && type < SHIP_CLASS_ROWS ? aShipClass[type].object_class : CLASS_FREE;
    if (object_class == CLASS_FIGHTER || object_class == CLASS_CAPITAL) {
        const bool fighter = object_class == CLASS_FIGHTER;
        // The name carries the type number itself: a fighter of type 3 would be ST03 in the ship
        // archive, a capital ship of type 12 SH12 in the space archive.
        std::snprintf(source->chunk, sizeof source->chunk, "%s%02d", fighter ? "ST" : "SH",
                      type);
        source->id = 1;
        source->frames = kShipFrames;
        source->archive = fighter ? NBL_ARCHIVE_SHIP : NBL_ARCHIVE_SPACE;
        return 0;
    }
    return nbl_fail("Unsupported NBL flight object type %d", type);
}

// Also clears the absent mark, so the next load looks for the artwork again. An empty set may be
// passed.
void nbl_free_sprite_set(NblSpriteSet* set) {
    if (set->images)
        for (uint32_t i = 0; i < set->image_count; ++i)
            nbl_free_image(&set->images[i]);
    delete[] set->images;
    *set = NblSpriteSet{};
}

// Returns 0 with the images loaded or with the set marked absent, and -1 with the set left empty
// so that a later call can retry.
int nbl_load_sprite_set(const CmfArchive& ship, const CmfArchive& space, int type,
                        NblSpriteSet* set) {
    // Makes repeated calls cheap, which DrawSprite depends on as it calls this for every sprite it
    // draws. It also keeps the absence message below from repeating.
    if (set->images || set->absent) return 0;
    NblSpriteSource source;
    if (nbl_object_sprite_source(type, &source) != 0) return -1;
    const CmfArchive* archive = source.archive == NBL_ARCHIVE_SHIP ? &ship : &space;
    // Artwork that may be in either archive is looked for in the space archive first, then in the
    // ship archive.
    if (source.archive == NBL_ARCHIVE_EITHER && !HoldsChunk(space, source.chunk, source.id)) {
        archive = &ship;
        if (!HoldsChunk(ship, source.chunk, source.id)) {
            std::fprintf(stderr,
                         "NBL ejection pilot artwork CKPT/17 is absent from the demo data\n");
            set->absent = 1;
            return 0;
        }
    }
    NblBlob blob;
    if (cmf_load_chunk(archive, source.chunk, source.id, &blob) != 0) return -1;
    uint32_t count = 0;
    int result = nbl_frame_count(&blob, &count);
    // The frame count must match the source exactly, so a chunk with other contents is refused
    // before anything is decoded.
    if (result == 0 && count != source.frames)
        result = nbl_fail("Unexpected NBL frame count in %s/%u", source.chunk, source.id);
    NblImage* images = nullptr;
    if (result == 0 && !(images = new (std::nothrow) NblImage[count]))
        result = nbl_fail("Out of memory");
    for (uint32_t i = 0; result == 0 && i < count; ++i) {
        NblFrame frame;
        result = nbl_frame_get(&blob, i, &frame);
        // A frame with no width or height is not decoded but keeps its place in the array, so
        // frame numbers still match their images.
        if (result == 0 && frame.width && frame.height)
            result = nbl_decode_image(&blob, i, &images[i]);
        if (result != 0)
            nbl_fail_add(": frame %u of CMF chunk %s/%u in %s", i, source.chunk, source.id,
                         archive->path.c_str());
    }
    nbl_blob_free(&blob);
    // The array is handed to the set even after a failure, because nbl_free_sprite_set then
    // releases the frames decoded so far along with it.
    set->images = images;
    set->image_count = count;
    if (result != 0) nbl_free_sprite_set(set);
    return result;
}

// Fills the same set DrawSprite uses, so a type loaded here is not read again during drawing. Here
// an unknown type is an error, not something to skip.
int nbl_load_object_sprites(int type) {
    if (type < 0 || type >= NBL_OBJECT_TYPES)
        return nbl_fail("Unsupported NBL flight object type %d", type);
    const NblDemoContext* d = nbl_demo_context();
    if (!d) return nbl_fail("The NBL demo is not running");
    return nbl_load_sprite_set(d->ship, d->space, type, &s_sets[type]);
}

// The set may still be empty if nothing has loaded the type, and its images go away with
// nbl_free_object_sprites; null means the type is out of range.
const NblSpriteSet* nbl_object_sprite_set(int type) {
    return type >= 0 && type < NBL_OBJECT_TYPES ? &s_sets[type] : nullptr;
}

void nbl_free_object_sprites() {
    for (NblSpriteSet& set : s_sets)
        nbl_free_sprite_set(&set);
    for (Backdrop& b : s_backdrops) {
        if (b.texture) nbl_texture_destroy(b.texture);
        b = Backdrop{};
    }
    // Forgetting the reported types lets SkipOnce name them again after the next load.
    s_left_out.clear();
}

void nbl_set_cockpit_drawing(const NblCockpitDrawing* drawing) {
    // The hooks are copied, so the caller's struct need not outlive the call; null removes them
    // all.
    s_cockpit = drawing ? *drawing : NblCockpitDrawing{};
}

const NblRect* nbl_space_hit_rects() {
    return s_hits;
}

int nbl_draw_space_frame(const NblDemoContext& d) {
    // Comes first because the visibility test, the sort and the drawing all read the screen
    // positions and depths it sets.
    nbl_project_objects();
    // Without this, an object not drawn in this frame would keep its old rectangle and the target
    // markers would use it.
    for (NblRect& r : s_hits)
        r = NblRect{};
    if (nbl_render_clear(d.renderer) != 0) return -1;
    // The flash is drawn on the cleared screen, so the objects appear in front of it.
    if (s_cockpit.flash && s_cockpit.flash() != 0) return -1;
    const bool cockpit = eViewMode >= 0 && eViewMode < kCockpitViews;
    int order[OBJECT_SLOTS];
    // Views 0..3 start at slot 1 and so never draw the object in slot 0; other views include it.
    const int n = DrawOrder(cockpit ? 1 : 0, order);
    for (int i = 0; i < n; ++i) {
        const int s = order[i];
        int result;
        if (aeObjectClass[s] == CLASS_FAR_STAR)
            result = DrawBackdrop(d, s);
        else if (aeObjectClass[s] == CLASS_DUST)
            result = nbl_render_fill(d.renderer,
                                     NblRect{asObjectScreenX[s] + kCentreX,
                                             asObjectScreenY[s] + kCentreY, 1, 1},
                                     Bgr(d.palette, NBL_FAR_DOT_COLOUR));
        else
            result = DrawSprite(d, s);
        if (result != 0) return -1;
    }
    if (cockpit && DrawCockpit(d) != 0) return -1;
    // Drawn after everything else, so it covers whatever objects or cockpit parts spill over the
    // edges.
    return DrawBorder(d);
}

const char* nbl_pause_hint(int escape_hint, int paused) {
    if (!paused) return "Return to the game to continue";
    return escape_hint ? "Press Esc or P to continue" : "Press P to continue";
}

int nbl_draw_pause_overlay(const NblDemoContext& d, int escape_hint, int paused) {
    // The box runs from x 8 to 312 and ends at y 228, so it fits between the side strips and above
    // the bottom one.
    if (nbl_render_fill(d.renderer, NblRect{8, 166, 304, 62}, 0) != 0) return -1;
    const uint32_t colour = Bgr(d.palette, NBL_TEXT_COLOUR);
    const struct {
        int y;
        // The second and third lines read as one sentence, so each text from nbl_pause_hint must
        // end where "playing Nebulon." can follow.
        const char* text;
    } lines[] = {{180, "GAME PAUSED"}, {200, nbl_pause_hint(escape_hint, paused)},
                 {220, "playing Nebulon."}};
    for (const auto& line : lines)
        if (nbl_draw_text(d.renderer, &d.font, 10, line.y, colour, line.text) != 0) return -1;
    return 0;
}
