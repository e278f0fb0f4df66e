// The HD cockpit plates: the reference snapshot, the plate, hand and mask of one cockpit and
// view, the presenter's gating of them, and the cockpit dumps.
#include "render/cockpit_plate.h"

#include "engine/view_window.h"
#include "engine/viewport.h"
#include "platform/dumps.h"
#include "platform/paths.h"
#include "platform/presenter.h"
#include "render/d3d_renderer.h"
#include "render/hd_assets.h"
#include "render/render_services.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

constexpr const char* kCockpitNames[COCKPIT_PLATE_TYPES] = {"vuzeda", "viveda", "zazezuri",
                                                            "voraze", "sim"};
constexpr const char* kViewNames[COCKPIT_PLATE_VIEWS] = {"front", "right", "left", "rear"};
// Both corners are inclusive: the first row covers 203 - 120 + 1 = 84 columns and 199 - 152 + 1 =
// 48 rows, down to the last screen row.
constexpr int16_t kHandAreas[COCKPIT_PLATE_TYPES][4] = {
    {120, 152, 203, 199}, {120, 152, 205, 199}, {120, 151, 213, 199},
    {120, 152, 205, 199}, {120, 152, 203, 199},
};
// One byte per pixel makes 320 * 200 = 64000, which must stay equal to COCKPIT_MASK_BYTES:
// copy_screen fills buffers of that size by these two numbers.
constexpr int kFrameWidth = 320, kFrameHeight = 200;
constexpr size_t kLineLimit = 127;

int renderer_load_plate(const char* path) {
    return d3d_load_cockpit_plate(path);
}
int renderer_load_hand(const char* path) {
    return d3d_load_plate_hand(path);
}
const CockpitPlateIo kRendererIo = {renderer_load_plate, renderer_load_hand};

// The snapshot pair says what the copied screen shows, the loaded pair which plate was last looked
// up, and the dump pair which dump is waiting. The value -1 matches no real cockpit or view, so
// nothing is shown before the first snapshot and load.
struct PlateState {
    uint8_t snapshot[COCKPIT_MASK_BYTES];
    int snapshot_cockpit = -1, snapshot_view = -1;
    // Set even when no picture was found; plate_loaded tells whether there is one.
    int loaded_cockpit = -1, loaded_view = -1;
    int32_t plate_loaded = 0;
    uint8_t hand_valid = 0;
    CockpitHandPlacement hand = {};
    uint8_t mask[COCKPIT_MASK_BYTES];
    // Empty while no dump is waiting.
    char dump_name[COCKPIT_PLATE_NAME_SIZE] = "";
    int dump_view = -1;

    PlateState() {
        std::memset(snapshot, 0, sizeof snapshot);
        std::memset(mask, 255, sizeof mask);
    }
};

PlateState s;
// Borrowed, not owned: the flight must outlive its use here or be replaced first.
const CockpitPlateFlight* s_flight = nullptr;
const CockpitPlateIo* s_io = &kRendererIo;

int cockpit_type() {
    // Without a flight the -1 fails the range check in cockpit_plate_load, so no plate is loaded.
    return s_flight ? s_flight->cockpit_type() : -1;
}

// The screen row by row through its row table; false without a screen buffer.
bool copy_screen(uint8_t* out) {
    if (!dibViewport.pixels || !dibViewport.row_offsets) return false;
    // Each row's start comes from the row table, so the copy is packed at 320 bytes a row however
    // the screen buffer is laid out.
    for (int y = 0; y < kFrameHeight; ++y)
        std::memcpy(out + size_t(y) * kFrameWidth, dibViewport.pixels + dibViewport.row_offsets[y],
                    kFrameWidth);
    return true;
}

// The asset `file` found in the HD asset folders into `path`.
bool find_asset(const std::string& file, char (&path)[4096]) {
    return cutscene_find_asset(file.c_str(), path, sizeof path) != 0;
}

// Up to `limit` bytes of a file, and whether it held more.
bool read_file(const char* path, size_t limit, std::vector<uint8_t>* bytes, bool* longer) {
    FILE* in = OpenFileForReading(path, 0);
    if (!in) return false;
    // Asking for one byte more than the limit tells a file of exactly `limit` bytes from a longer
    // one: with a limit of 64000, only a read of 64001 sets `longer`.
    bytes->assign(limit + 1, 0);
    const size_t got = std::fread(bytes->data(), 1, limit + 1, in);
    std::fclose(in);
    *longer = got > limit;
    bytes->resize(got > limit ? limit : got);
    return true;
}

// Only ever raises hand_valid after a good parse, so the caller must clear it first. The HD hand
// needs both its picture and its placement.
void load_hand(const char* name) {
    char path[4096];
    const std::string picture = std::string("cockpit-") + name + "-hand.png";
    const std::string placement = std::string("cockpit-") + name + ".hand";
    int picture_loaded = 0;
    if (find_asset(picture, path)) picture_loaded = s_io->load_hand(path);
    if (find_asset(placement, path)) {
        std::vector<uint8_t> text;
        bool longer = false;
        if (read_file(path, COCKPIT_HAND_FILE_LIMIT, &text, &longer)) {
            if (longer)
                std::fprintf(stderr,
                             "cockpit plate: %s is larger than %zu bytes; no HD hand\n", path,
                             COCKPIT_HAND_FILE_LIMIT);
            else if (!cockpit_plate_parse_hand(reinterpret_cast<const char*>(text.data()),
                                               text.size(), &s.hand))
                std::fprintf(stderr,
                             "cockpit plate: %s lacks the hand's rectangle and %d offsets; no "
                             "HD hand\n",
                             path, COCKPIT_STICK_FRAMES);
            else
                s.hand_valid = 1;
        }
    }
    // Without its picture the placement draws nothing: the game's own hand shows instead.
    if (!picture_loaded) s.hand_valid = 0;
    // Also drops a picture that did load but whose placement is missing or unreadable, so the
    // renderer's hand and hand_valid agree.
    if (!s.hand_valid) s_io->load_hand(nullptr);
}

// Every failure leaves s.mask as it was, so the caller fills it with the default 255 beforehand.
void load_mask(const char* name) {
    char path[4096];
    if (!find_asset(std::string("cockpit-") + name + ".mask", path)) return;
    std::vector<uint8_t> bytes;
    bool longer = false;
    if (!read_file(path, COCKPIT_MASK_BYTES, &bytes, &longer)) return;
    // The size must match exactly, as the mask has one byte per screen pixel.
    if (longer || bytes.size() != COCKPIT_MASK_BYTES) {
        std::fprintf(stderr, "cockpit plate: %s is not %zu bytes; its mask is not used\n", path,
                     COCKPIT_MASK_BYTES);
        return;
    }
    std::memcpy(s.mask, bytes.data(), COCKPIT_MASK_BYTES);
}

bool write_bmp(const std::string& path, const uint8_t* pixels, const uint8_t* palette) {
    if (dump_write_bmp8(path.c_str(), pixels, palette, kFrameWidth, kFrameHeight)) return true;
    std::fprintf(stderr, "cockpit: can't write %s\n", path.c_str());
    return false;
}

// Needs dump_name and dump_view still set. Each later write stands before `&& ok`, so it is tried
// even after an earlier one failed, and the result is true only if none reported a failure.
bool write_dump(const char* dir, const uint8_t* palette) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    const std::string base = std::string(dir) + "/" + s.dump_name;
    bool ok = write_bmp(base + ".bmp", s.snapshot, palette);

    static uint8_t space[COCKPIT_MASK_BYTES];
    present_build_cockpit_mask(space);
    // Any nonzero mask byte becomes 255, so the picture is pure black and white under the grey
    // palette below.
    for (uint8_t& b : space)
        b = b ? 255 : 0;
    uint8_t grey[1024];
    for (int i = 0; i < 256; ++i) {
        grey[4 * i] = grey[4 * i + 1] = grey[4 * i + 2] = uint8_t(i);
        grey[4 * i + 3] = 0;
    }
    ok = write_bmp(base + "-space.bmp", space, grey) && ok;

    const std::string view = base + "-view.txt";
    if (FILE* out = std::fopen(view.c_str(), "w")) {
        const int left = pViewWindow ? pViewWindow->left : 0;
        const int top = pViewWindow ? pViewWindow->top : 0;
        std::fprintf(out, "%d %d %d %d\n", int(sViewCentreX), int(sViewCentreY), left, top);
        // Buffered text may reach the disk only at the close, so its result counts as part of the
        // write.
        ok = std::fclose(out) == 0 && ok;
    } else {
        std::fprintf(stderr, "cockpit: can't write %s\n", view.c_str());
        ok = false;
    }

    if (s.dump_view == 0 && s_flight && s_flight->has_hand()) {
        static uint8_t screen[COCKPIT_MASK_BYTES];
        // The loop below changes the game's own stick frame and draws on its screen; the frame is
        // kept here to put both back afterwards.
        const int saved = s_flight->stick_frame();
        for (int frame = 0; frame < COCKPIT_STICK_FRAMES; ++frame) {
            s_flight->set_stick_frame(frame);
            s_flight->draw_hand();
            if (!copy_screen(screen)) break;
            char suffix[32];
            // Two digits keep the files in order, from "-hand00.bmp" to "-hand16.bmp".
            std::snprintf(suffix, sizeof suffix, "-hand%02d.bmp", frame);
            ok = write_bmp(base + suffix, screen, palette) && ok;
        }
        s_flight->set_stick_frame(saved);
        s_flight->draw_hand();
    }
    return ok;
}

} // namespace

const char* cockpit_plate_cockpit_name(int cockpit) {
    return cockpit >= 0 && cockpit < COCKPIT_PLATE_TYPES ? kCockpitNames[cockpit] : nullptr;
}

const char* cockpit_plate_view_name(int view) {
    return view >= 0 && view < COCKPIT_PLATE_VIEWS ? kViewNames[view] : nullptr;
}

int cockpit_plate_name(int cockpit, int view, char* out) {
    const char* c = cockpit_plate_cockpit_name(cockpit);
    const char* v = cockpit_plate_view_name(view);
    // On failure `out` is left untouched. Cockpit 4 with view 0 gives "sim-front".
    if (!c || !v || !out) return 0;
    std::snprintf(out, COCKPIT_PLATE_NAME_SIZE, "%s-%s", c, v);
    return 1;
}

const int16_t* cockpit_plate_hand_area(int cockpit) {
    return cockpit >= 0 && cockpit < COCKPIT_PLATE_TYPES ? kHandAreas[cockpit] : nullptr;
}

int cockpit_plate_parse_hand(const char* text, size_t size, CockpitHandPlacement* out) {
    if (!text || !out) return 0;
    // Numbers gather in a local copy, so a failed parse leaves the caller's placement unchanged.
    CockpitHandPlacement h = {};
    bool have_rect = false;
    int offsets = 0;
    size_t at = 0;
    while (at < size && offsets < COCKPIT_STICK_FRAMES) {
        size_t end = at;
        while (end < size && text[end] != '\n')
            ++end;
        char line[kLineLimit + 1];
        // The text need not end in a zero byte; each line is cut to 127 characters and terminated
        // here for sscanf.
        const size_t n = end - at < kLineLimit ? end - at : kLineLimit;
        std::memcpy(line, text + at, n);
        line[n] = 0;
        // Steps over the newline. After a last line without one this is size + 1, which still ends
        // the loop.
        at = end + 1;
        if (line[0] == '#') continue;
        if (!have_rect) {
            // A line with fewer than four numbers may overwrite part of the rectangle, but the
            // line that finally matches sets all four values. Blank lines match nothing and are
            // passed over.
            have_rect = std::sscanf(line, "%f %f %f %f", &h.rect[0], &h.rect[1], &h.rect[2],
                                    &h.rect[3]) == 4;
        } else if (std::sscanf(line, "%f %f", &h.offset[offsets][0], &h.offset[offsets][1]) ==
                   2) {
            // The slot advances only when both numbers were read, so a half-read line is
            // overwritten by the next good one.
            ++offsets;
        }
    }
    if (!have_rect || offsets < COCKPIT_STICK_FRAMES) return 0;
    *out = h;
    return 1;
}

void cockpit_plate_set_flight(const CockpitPlateFlight* flight) {
    s_flight = flight;
}

void cockpit_plate_set_io(const CockpitPlateIo* io) {
    s_io = io ? io : &kRendererIo;
}

void cockpit_plate_reset_state() {
    // Forgets the loaded pair without telling the renderer to drop its pictures; the next valid
    // load looks everything up afresh.
    s = PlateState();
    s_flight = nullptr;
    s_io = &kRendererIo;
}

void cockpit_plate_snapshot(int view) {
    if (view < 0 || view >= COCKPIT_PLATE_VIEWS) return;
    // The labels change only after a successful copy, so they always describe the pixels held.
    if (!copy_screen(s.snapshot)) return;
    s.snapshot_cockpit = cockpit_type();
    s.snapshot_view = view;
}

// Must follow cockpit_plate_snapshot for the same cockpit and view. On a mismatch it returns early
// and leaves the previous plate, hand and mask in place.
void cockpit_plate_load(int view) {
    const int cockpit = cockpit_type();
    if (view < 0 || view >= COCKPIT_PLATE_VIEWS || view != s.snapshot_view) return;
    if (cockpit < 0 || cockpit >= COCKPIT_PLATE_TYPES || cockpit != s.snapshot_cockpit) return;
    char name[COCKPIT_PLATE_NAME_SIZE];
    cockpit_plate_name(cockpit, view, name);

    const char* dump = std::getenv("SR1_PRISM_DUMP_COCKPIT");
    // Queued before the already-loaded check below, so returning to the same view still asks for a
    // dump. cockpit_dump_if_due writes it later.
    if (dump && *dump) {
        std::memcpy(s.dump_name, name, sizeof name);
        s.dump_view = view;
    }

    // A plate that was not found is remembered too, so its files are not searched for again until
    // another cockpit or view has been loaded.
    if (cockpit == s.loaded_cockpit && view == s.loaded_view) return;
    s.loaded_cockpit = cockpit;
    s.loaded_view = view;

    char path[4096];
    s.plate_loaded = find_asset(std::string("cockpit-") + name + ".png", path)
                         ? s_io->load_plate(path) != 0
                         : 0;
    // Drops the previous plate, which would otherwise stay with the renderer under the new view.
    if (!s.plate_loaded) s_io->load_plate(nullptr);

    s.hand_valid = 0;
    // Only the front view has a hand, and the HD hand is used only over an HD plate.
    if (view == 0 && s.plate_loaded)
        load_hand(name);
    else
        s_io->load_hand(nullptr);

    // Reset first, or the last plate's mask would stay in force when this one has no usable mask
    // file.
    std::memset(s.mask, 255, sizeof s.mask);
    if (s.plate_loaded) load_mask(name);
}

const uint8_t* cockpit_plate_mask() {
    return s.mask;
}

const uint8_t* cockpit_plate_reference(int* left, int* top, int* right, int* bottom) {
    // With inclusive corners, left 1 beyond right 0 is an empty rectangle: no hand area.
    int rect[4] = {1, 1, 0, 0};
    const uint8_t* reference = nullptr;
    if (s.plate_loaded && s_flight && !nAutopilotView) {
        const int cockpit = s_flight->cockpit_type();
        const int mode = s_flight->view_mode();
        // The loaded view must equal the view mode, except that the simulator cockpit in mode 4
        // accepts whichever view is loaded; the view window check below still applies.
        const bool view_shown =
            s.loaded_view == mode ||
            (mode == 4 && s_flight->simulator() && cockpit == COCKPIT_PLATE_TYPES - 1);
        // Plate, snapshot, flight and view window must all agree. With view 0 loaded, a switch to
        // view 1 returns null until that view has its own snapshot and load.
        if (view_shown && s.loaded_view == int(cViewWindowIndex) && s.loaded_cockpit == cockpit &&
            s.snapshot_cockpit == cockpit && s.snapshot_view == s.loaded_view) {
            reference = s.snapshot;
            // The game's hand gives way to the HD hand; without one it shows over the plate.
            if (s.loaded_view == 0 && s.hand_valid && s_flight->has_hand())
                for (int i = 0; i < 4; ++i)
                    rect[i] = kHandAreas[cockpit][i];
        }
    }
    // The rectangle is written even when the result is null, so callers get the empty one and not
    // stale values.
    if (left) *left = rect[0];
    if (top) *top = rect[1];
    if (right) *right = rect[2];
    if (bottom) *bottom = rect[3];
    return reference;
}

int cockpit_plate_hand(float rect[4], float* x, float* y) {
    if (!s.hand_valid || s.loaded_view != 0 || !s_flight) return 0;
    int frame = s_flight->stick_frame();
    // An out-of-range frame falls back to the first offset, which keeps the index inside the 17
    // entries.
    if (frame < 0 || frame >= COCKPIT_STICK_FRAMES) frame = 0;
    if (rect)
        for (int i = 0; i < 4; ++i)
            rect[i] = s.hand.rect[i];
    if (x) *x = s.hand.offset[frame][0];
    if (y) *y = s.hand.offset[frame][1];
    return 1;
}

void cockpit_dump_if_due(const uint8_t* palette) {
    // A queued name gets one attempt: it is cleared below whether the dump was written, failed, or
    // the view had changed, and only another cockpit_plate_load queues it again.
    if (!s.dump_name[0]) return;
    const char* dir = std::getenv("SR1_PRISM_DUMP_COCKPIT");
    // The -1 without a flight cannot equal a queued view, which is 0 to 3.
    const int mode = s_flight ? s_flight->view_mode() : -1;
    if (palette && dir && *dir && mode == s.dump_view && int(cViewWindowIndex) == s.dump_view &&
        write_dump(dir, palette))
        std::fprintf(stderr, "cockpit: dumped %s/%s\n", dir, s.dump_name);
    s.dump_name[0] = 0;
    s.dump_view = -1;
}
