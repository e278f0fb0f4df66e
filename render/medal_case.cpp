// The HD medal case. The jacket and the composed picture are 15 MB each, so the picture is
// composed again only when the list of medals the game placed changed.
#include "render/medal_case.h"

#include "engine/shape.h"
#include "platform/standin_log.h"
#include "render/hd_assets.h"
#include "render/image_decode.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kBlackColour = 0; // the game's black, through which the picture shows
constexpr size_t kJacketBytes = size_t(kMedalJacketWidth) * kMedalJacketHeight * 4;

// Three 32-bit fields without padding, which lets medal_case_compose compare whole lists with
// memcmp.
struct PlacedMedal {
    int32_t frame, x, y; // x, y in jacket pixels
};

// One slot per medal frame. tried is set before the lookup, so a missing or broken file is looked
// for once, not at every placement. The art outlives a closed case and is freed only by
// medal_case_reset_state.
struct MedalArt {
    uint8_t* pixels = nullptr; // BGRA, from the C allocator
    uint32_t width = 0, height = 0;
    bool tried = false;
};

struct ShadowPass {
    int dx, dy, strength;
};
// Each pass shifts further and darkens less, and the overlap makes the soft edge. Under an opaque
// medal a value of 200 goes to 168, then 145, then 130 where all three meet.
constexpr ShadowPass kShadowPasses[] = {{3, 4, 40}, {6, 8, 34}, {9, 12, 26}};

const HdPictureIo* io = hd_picture_game_io();
bool is_open = false;
// Both blocks exist only while the case is open, each exactly kJacketBytes long.
uint8_t* jacket = nullptr;
uint8_t* picture = nullptr;
PlacedMedal placed[kMedalCaseMaxMedals];
int placed_count = 0;
// The list the current picture was made from, compared with placed to skip needless work.
PlacedMedal composed[kMedalCaseMaxMedals];
int composed_count = -1; // -1: nothing composed yet, so the next compose runs
MedalArt art_cache[kMedalCaseMaxMedals];
int compositions = 0;

// Null when there is no HD art for the frame. The range test also guards the index into the cache.
const MedalArt* Art(int frame) {
    if (frame < 0 || frame >= kMedalCaseMaxMedals) return nullptr;
    MedalArt& art = art_cache[frame];
    if (!art.tried) {
        art.tried = true;
        char file[32], path[4096];
        std::snprintf(file, sizeof file, "medal-hd-%d.png", frame);
        // A broken picture is named by the decoder; a missing one leaves the game's medal.
        if (cutscene_find_asset(file, path, sizeof path))
            art.pixels = image_load_bgra(path, &art.width, &art.height);
    }
    return art.pixels ? &art : nullptr;
}

void FreeImages() {
    std::free(jacket);
    std::free(picture);
    // Nulled so that a repeated call frees nothing twice.
    jacket = picture = nullptr;
}

// Calls paint(medal pixel, picture pixel) for each pixel of the medal's art placed at (left, top)
// that lies on the jacket.
template <class Paint> void OverJacket(const MedalArt& art, int left, int top, Paint paint) {
    const int width = int(art.width), height = int(art.height);
    for (int row = 0; row < height; ++row) {
        const int y = top + row;
        if (y < 0 || y >= kMedalJacketHeight) continue;
        for (int column = 0; column < width; ++column) {
            const int x = left + column;
            if (x < 0 || x >= kMedalJacketWidth) continue;
            paint(art.pixels + (size_t(row) * width + column) * 4,
                  picture + (size_t(y) * kMedalJacketWidth + x) * 4);
        }
    }
}

// Three channels are darkened; the picture's alpha stays the jacket's.
void Shadow(const MedalArt& art, int left, int top, int strength) {
    OverJacket(art, left, top, [strength](const uint8_t* medal, uint8_t* pixel) {
        for (int c = 0; c < 3; ++c)
            pixel[c] = medal_case_shadow(pixel[c], strength, medal[3]);
    });
}

void Blend(const MedalArt& art, int left, int top) {
    OverJacket(art, left, top, [](const uint8_t* medal, uint8_t* pixel) {
        if (medal[3] == 0) return;
        for (int c = 0; c < 3; ++c)
            pixel[c] = medal_case_blend(medal[c], pixel[c], medal[3]);
    });
}

void Close() {
    if (!is_open) return;
    // show was handed a pointer to the picture, so the picture is hidden before its memory is
    // freed.
    io->hide();
    io->set_key(-1, 0);
    FreeImages();
    is_open = false;
    std::fprintf(stderr, "medal case: closed\n");
}

} // namespace

// One game pixel is 8 jacket pixels wide, and the art is centred over the game's medal. With x
// 100, hot_x 10, w 20 and art 200 wide: 90 x 8 = 720, less (200 - 160) / 2 = 20, gives 700.
int medal_case_place_x(int x, int hot_x, int w, int width) {
    return int((x - hot_x) * 8.0 - (width - 8.0 * w) / 2.0 + 0.5);
}

// The same vertically at 9.6 jacket pixels to a game pixel, after moving down 24 rows. With y 50,
// hot_y 4, h 10 and art 120 high: 70 x 9.6 = 672, less 12, gives 660.
int medal_case_place_y(int y, int hot_y, int h, int height) {
    return int((y - hot_y + 24) * 9.6 - (height - 9.6 * h) / 2.0 + 0.5);
}

// Strength is scaled by the medal's alpha: 40 at alpha 128 gives 5120 / 255 = 20, so 200 becomes
// 200 x 235 / 255 = 184. Below 255 the quotient would be 0, so the value is returned unchanged.
uint8_t medal_case_shadow(uint8_t value, int strength, int alpha) {
    const int e = strength * alpha;
    if (e < 255) return value;
    return uint8_t(value * (255 - e / 255) / 255);
}

// Alpha 255 gives the medal exactly and 0 the image; at 128, medal 200 over image 100 gives 150.
uint8_t medal_case_blend(uint8_t medal, uint8_t image, int alpha) {
    return uint8_t((alpha * medal + (255 - alpha) * image) / 255);
}

int medal_case_open(int rank) {
    service_note("medal_case_open");
    // An open case is closed first, so opening another rank doesn't leak the old images.
    Close();
    if (!io->can_show()) return 0;
    char file[40], path[4096];
    std::snprintf(file, sizeof file, "medal-jacket-r%d.jpg", rank);
    if (!cutscene_find_asset(file, path, sizeof path)) {
        // Without a pack there is nothing to say; a pack without this jacket is worth a line.
        if (hd_assets_installed())
            std::fprintf(stderr, "medal case: no %s, the game's medal case is shown\n", file);
        return 0;
    }
    uint32_t width = 0, height = 0;
    jacket = image_load_bgra(path, &width, &height); // a broken file is named by the decoder
    if (!jacket) return 0;
    // Composing copies kJacketBytes and clips to the fixed sides, so no other size can be
    // accepted.
    if (width != uint32_t(kMedalJacketWidth) || height != uint32_t(kMedalJacketHeight)) {
        std::fprintf(stderr, "medal case: %s is %dx%d, not %dx%d\n", file, int(width), int(height),
                     kMedalJacketWidth, kMedalJacketHeight);
        FreeImages();
        return 0;
    }
    picture = static_cast<uint8_t*>(std::malloc(kJacketBytes));
    if (!picture) {
        FreeImages();
        return 0;
    }
    placed_count = 0;
    composed_count = -1;
    // Set only once both blocks exist, so the failures above have no key to undo.
    io->set_key(kBlackColour, kMedalCaseKeyRows);
    is_open = true;
    std::fprintf(stderr, "medal case: %s\n", file);
    return 1;
}

void medal_case_close() {
    service_note("medal_case_close");
    Close();
}

int medal_case_is_open() {
    service_note("medal_case_is_open");
    return is_open ? 1 : 0;
}

void medal_case_clear_medals() {
    service_note("medal_case_clear_medals");
    // composed is left alone, so clearing and placing the same medals again costs no new
    // composition.
    placed_count = 0;
}

int medal_case_place_medal(const Shape* art, int frame, int x, int y) {
    service_note("medal_case_place_medal");
    if (!is_open || placed_count >= kMedalCaseMaxMedals) return 0;
    int w = 0, h = 0, hot_x = 0, hot_y = 0;
    if (!GetShapeFrameSize(art, frame, &w, &h, &hot_x, &hot_y)) return 0;
    const MedalArt* hd = Art(frame);
    if (!hd) return 0;
    // Only frames whose art is loaded reach the list, so composing can use art_cache without a
    // null check.
    placed[placed_count++] = {frame, medal_case_place_x(x, hot_x, w, int(hd->width)),
                              medal_case_place_y(y, hot_y, h, int(hd->height))};
    return 1;
}

void medal_case_compose() {
    service_note("medal_case_compose");
    if (!is_open) return;
    // The initial -1 never equals a count, so the first compose runs even with no medals. Order
    // counts: the same medals placed in another order are composed again.
    if (placed_count == composed_count &&
        std::memcmp(placed, composed, sizeof(PlacedMedal) * size_t(placed_count)) == 0)
        return;
    // Starts from the clean jacket, as shadows would otherwise darken further with every
    // composition.
    std::memcpy(picture, jacket, kJacketBytes);
    // All shadows are laid before any medal, so none falls on a neighbouring medal.
    for (const ShadowPass& pass : kShadowPasses)
        for (int i = 0; i < placed_count; ++i)
            Shadow(art_cache[placed[i].frame], placed[i].x + pass.dx, placed[i].y + pass.dy,
                   pass.strength);
    // Where medals overlap, the one placed later lies on top.
    for (int i = 0; i < placed_count; ++i)
        Blend(art_cache[placed[i].frame], placed[i].x, placed[i].y);
    io->show(picture, kMedalJacketWidth, kMedalJacketHeight);
    std::memcpy(composed, placed, sizeof(PlacedMedal) * size_t(placed_count));
    composed_count = placed_count;
    ++compositions;
}

void medal_case_set_io(const HdPictureIo* calls) {
    io = calls ? calls : hd_picture_game_io();
}

int medal_case_compositions() {
    return compositions;
}

void medal_case_reset_state() {
    // Closing comes first, while io still points at the calls the picture was shown through.
    Close();
    FreeImages();
    is_open = false;
    placed_count = 0;
    composed_count = -1;
    for (MedalArt& art : art_cache) {
        std::free(art.pixels);
        art = MedalArt{};
    }
    compositions = 0;
    io = hd_picture_game_io();
}
