// Room videos: the game keeps drawing its room; the video plays behind its key colour.
#include "render/room_video.h"

#include "render/cutscene_video.h"
#include "platform/standin_log.h"
#include "render/hd_assets.h"
#include "render/image_decode.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Keeps at most one looping video open and hands its frames to the calls in io. Open picks a file,
// restarts the loop clock, reads the room file into the global hot spots and layers, and shows a
// first frame. From then on room_video_idle drives Update, which decodes up to the clock, and
// Compose, which lays the shown layers over the frame. The hot-spot and layer-showing calls use
// the same globals and do nothing while video is null. Open runs Close first, so changing rooms
// needs no separate close.
constexpr size_t kRoomLineMax = 255;
constexpr size_t kRoomFileLimit = 64 * 1024;

// The place and the defined flag come from the room file; pixels and size are filled in by the
// first room_video_show_layer call that turns the layer on. The struct owns its pixels, and
// FreeLayers releases them.
struct Layer {
    uint8_t* pixels = nullptr; // BGRA, from the C allocator
    int32_t width = 0, height = 0;
    int32_t x = 0, y = 0;
    uint8_t defined = 0, shown = 0;
};

const HdPictureIo* io = hd_picture_game_io();
CutsceneVideo* video = nullptr;
char room_name[kRoomNameMax + 1] = "";
// File name of the open video without ".mp4", variant included: room "bar" with variant "a" gives
// "room-bar-a".
char chosen_name[300] = "";
uint32_t loop_start_ms = 0;
uint32_t loops = 0;
RoomHotSpot hot_spots[kRoomHotSpots];
Layer layers[kRoomLayers];
// Kept between calls so that frames of the same size need no new allocation.
std::vector<uint8_t> composition;

// Reads the next whitespace-separated integer; false when there is none or it leaves int16
// (every number of the file is a small coordinate or an index).
bool ReadNumber(const char** cursor, long* value) {
    const char* p = *cursor;
    while (*p == ' ' || *p == '\t')
        ++p;
    if (!*p) return false;
    char* end = nullptr;
    // strtol leaves errno alone on success, so an old ERANGE would otherwise reject a good number.
    errno = 0;
    const long v = std::strtol(p, &end, 10);
    if (end == p || errno == ERANGE || v < INT16_MIN || v > INT16_MAX) return false;
    // Refuses "12x" instead of reading it as 12. A '\r' after the digits would fail too, which is
    // why ParseLine strips it first.
    if (*end && *end != ' ' && *end != '\t') return false;
    *value = v;
    *cursor = end;
    return true;
}

bool OnlySpaceLeft(const char* p) {
    while (*p == ' ' || *p == '\t' || *p == '\r')
        ++p;
    return *p == '\0';
}

// Stores nothing until all numbers are read and checked, so a bad line leaves room as it was.
// "layer 2 100 40" puts layer 2 at 100, 40; "3 10 20 50 60" defines hot spot 3; "3 10 20 50" lacks
// a number and is dropped. A later line with the same index replaces the earlier one.
void ParseLine(char* line, RoomFile* room) {
    size_t length = std::strlen(line);
    while (length && line[length - 1] == '\r')
        line[--length] = '\0';
    if (line[0] == '#') return;
    long v[5];
    const char* p = line;
    if (std::strncmp(line, "layer", 5) == 0 && (line[5] == ' ' || line[5] == '\t')) {
        p = line + 5;
        for (int i = 0; i < 3; ++i)
            if (!ReadNumber(&p, &v[i])) return;
        if (!OnlySpaceLeft(p) || v[0] < 0 || v[0] >= kRoomLayers) return;
        room->layers[v[0]] = {1, int32_t(v[1]), int32_t(v[2])};
        return;
    }
    for (int i = 0; i < 5; ++i)
        if (!ReadNumber(&p, &v[i])) return;
    if (!OnlySpaceLeft(p) || v[0] < 0 || v[0] >= kRoomHotSpots) return;
    room->hot_spots[v[0]] = {1, int16_t(v[1]), int16_t(v[2]), int16_t(v[3]), int16_t(v[4])};
}

// Fills in only the place and flag of each layer, so it relies on Close having reset the rest. A
// room without a file simply has no hot spots or layers; its video still plays.
void ReadRoomFile() {
    std::memset(hot_spots, 0, sizeof hot_spots);
    char file[64], path[4096];
    std::snprintf(file, sizeof file, "room-%s.txt", room_name);
    if (!cutscene_find_asset(file, path, sizeof path)) return;
    FILE* in = std::fopen(path, "rb");
    if (!in) return;
    std::vector<char> text(kRoomFileLimit);
    const size_t size = std::fread(text.data(), 1, text.size(), in);
    std::fclose(in);
    if (size == kRoomFileLimit)
        std::fprintf(stderr, "room video: %s is longer than %zu bytes; the rest is not read\n",
                     file, kRoomFileLimit);
    RoomFile room;
    room_file_parse(text.data(), size, &room);
    std::memcpy(hot_spots, room.hot_spots, sizeof hot_spots);
    for (int i = 0; i < kRoomLayers; ++i) {
        layers[i].defined = room.layers[i].defined;
        layers[i].x = room.layers[i].x;
        layers[i].y = room.layers[i].y;
    }
}

// Clears places and flags as well as pixels, so it has to run before ReadRoomFile, not after.
void FreeLayers() {
    for (Layer& layer : layers) {
        std::free(layer.pixels);
        layer = Layer{};
    }
}

void Compose() {
    int width = 0, height = 0;
    const uint8_t* frame = cutscene_video_pixels(video, &width, &height);
    if (!frame || width <= 0 || height <= 0) return;
    bool any = false;
    for (const Layer& layer : layers)
        any = any || (layer.shown && layer.pixels);
    // The decoder's frame is read-only here, so layers are blended into a copy; with no layer on
    // show the frame goes out uncopied.
    const uint8_t* shown = frame;
    if (any) {
        const size_t bytes = size_t(width) * height * 4;
        try {
            composition.resize(bytes);
        } catch (...) {
            // Out of memory leaves the size different from bytes, and the bare frame is shown
            // without its layers.
            composition.clear();
        }
        if (composition.size() == bytes) {
            std::memcpy(composition.data(), frame, bytes);
            // Index order decides the stacking: layer 5 covers layer 2 where they overlap.
            for (const Layer& layer : layers)
                if (layer.shown && layer.pixels)
                    room_video_blend_layer(composition.data(), width, height, layer.pixels,
                                           layer.width, layer.height, layer.x, layer.y);
            shown = composition.data();
        }
    }
    io->show(shown, width, height);
}

// Advances the video to the loop clock; 1 when a new frame was shown.
int Update() {
    const uint32_t now = io->now_ms();
    // Unsigned subtraction survives a wrap of the millisecond clock: now 5 with a start of
    // 0xFFFFFFFB gives 10.
    int advanced = cutscene_video_advance(video, now - loop_start_ms);
    if (advanced < 0) {
        // A negative result is taken as the end of the video. If the rewind fails, the start time
        // and loop count stay, so the next Update tries again.
        if (!cutscene_video_rewind(video)) return 0;
        loop_start_ms = now;
        ++loops;
        advanced = cutscene_video_advance(video, 0);
    }
    if (advanced != 1) return 0;
    Compose();
    return 1;
}

bool OpenVideo(const char* file) {
    char path[4096];
    if (!cutscene_find_mp4(file, path, sizeof path)) return false;
    video = cutscene_video_open(path); // a file that does not open is named by the decoder
    if (!video) {
        std::fprintf(stderr, "room video: %s.mp4 does not play, the game's room is shown\n", file);
        return false;
    }
    std::snprintf(chosen_name, sizeof chosen_name, "%s", file);
    return true;
}

} // namespace

void room_file_parse(const char* text, size_t size, RoomFile* room) {
    std::memset(room, 0, sizeof *room);
    char line[kRoomLineMax + 1];
    size_t at = 0;
    while (at < size) {
        size_t end = at;
        while (end < size && text[end] != '\n')
            ++end;
        const size_t length = end - at;
        // A line holding a zero byte is skipped, because the string calls in ParseLine would see
        // only its beginning. A last line without a newline is still parsed.
        if (length <= kRoomLineMax && !std::memchr(text + at, '\0', length)) {
            std::memcpy(line, text + at, length);
            line[length] = '\0';
            ParseLine(line, room);
        }
        at = end + 1;
    }
}

// Clips pixel by pixel, so a layer may hang over any edge; the 64-bit sums keep large offsets from
// overflowing. With d 100, s 200 and alpha 128 the result is 100 + 12800 / 255 = 150; alpha 255
// gives exactly s.
void room_video_blend_layer(uint8_t* frame, int frame_width, int frame_height, const uint8_t* layer,
                            int width, int height, int x, int y) {
    for (int row = 0; row < height; ++row) {
        const int64_t fy = int64_t(y) + row;
        if (fy < 0 || fy >= frame_height) continue;
        for (int column = 0; column < width; ++column) {
            const int64_t fx = int64_t(x) + column;
            if (fx < 0 || fx >= frame_width) continue;
            const uint8_t* s = layer + (size_t(row) * width + column) * 4;
            const int alpha = s[3];
            if (alpha == 0) continue;
            uint8_t* d = frame + (size_t(fy) * frame_width + size_t(fx)) * 4;
            for (int c = 0; c < 3; ++c)
                d[c] = uint8_t(d[c] + alpha * (s[c] - d[c]) / 255);
        }
    }
}

namespace {

// Does nothing without an open video, so repeated calls are harmless. The loop count is kept and
// can still be read until the next successful Open.
void Close() {
    if (!video) return;
    FreeLayers();
    io->hide();
    io->set_key(-1, 0);
    cutscene_video_close(video);
    video = nullptr;
    std::fprintf(stderr, "room video: closed after %u loops\n", loops);
    std::memset(hot_spots, 0, sizeof hot_spots);
    room_name[0] = chosen_name[0] = '\0';
}

// Tries the variants in order, skipping null entries, and falls back to the plain "room-<name>".
// The previous video is closed even when this call then fails. Names longer than kRoomNameMax are
// cut.
int Open(const char* name, const char* const* variants, int count, int key_colour, int rows) {
    Close();
    if (!name || !io->can_show()) return 0;
    std::snprintf(room_name, sizeof room_name, "%s", name);
    char file[300];
    bool opened = false;
    for (int i = 0; i < count && variants && !opened; ++i) {
        if (!variants[i]) continue;
        std::snprintf(file, sizeof file, "room-%s-%s", room_name, variants[i]);
        opened = OpenVideo(file);
    }
    if (!opened) {
        std::snprintf(file, sizeof file, "room-%s", room_name);
        opened = OpenVideo(file);
    }
    if (!opened) {
        if (hd_assets_installed())
            std::fprintf(stderr, "room video: no room-%s.mp4, the game's room is shown\n",
                         room_name);
        room_name[0] = '\0';
        return 0;
    }
    std::fprintf(stderr, "room video: %s\n", chosen_name);
    // The clock starts before the first Update, which measures its position in the video from it.
    loop_start_ms = io->now_ms();
    loops = 0;
    ReadRoomFile();
    io->set_key(key_colour, rows);
    Update();
    return 1;
}

} // namespace

int room_video_open(const char* name, const char* const* variants, int count, int key_colour,
                    int rows) {
    service_note("room_video_open");
    return Open(name, variants, count, key_colour, rows);
}

int room_video_open_plain(const char* name, int key_colour, int rows) {
    service_note("room_video_open_plain");
    return Open(name, nullptr, 0, key_colour, rows);
}

void room_video_close() {
    service_note("room_video_close");
    Close();
}

int room_video_is_open() {
    return video ? 1 : 0;
}

// Returns 0 and leaves the outputs untouched when the spot is not defined; any output pointer may
// be null.
int room_video_hotspot(int index, int* left, int* top, int* right, int* bottom) {
    service_note("room_video_hotspot");
    if (!video || index < 0 || index >= kRoomHotSpots || !hot_spots[index].defined) return 0;
    const RoomHotSpot& spot = hot_spots[index];
    if (left) *left = spot.left;
    if (top) *top = spot.top;
    if (right) *right = spot.right;
    if (bottom) *bottom = spot.bottom;
    return 1;
}

// The image is loaded the first time the layer is turned on and kept while it is hidden, so
// turning it on again reads no file.
void room_video_show_layer(int index, int on) {
    service_note("room_video_show_layer");
    if (!video || index < 0 || index >= kRoomLayers || !layers[index].defined) return;
    Layer& layer = layers[index];
    if (on && !layer.pixels) {
        char file[80], path[4096];
        std::snprintf(file, sizeof file, "room-%s-layer%d.png", room_name, index);
        uint32_t width = 0, height = 0;
        if (cutscene_find_asset(file, path, sizeof path))
            layer.pixels = image_load_bgra(path, &width, &height);
        if (!layer.pixels) {
            std::fprintf(stderr, "room video: no %s\n", file);
            layer.defined = 0; // off for the rest of this video
            layer.shown = 0;
            return;
        }
        layer.width = int32_t(width);
        layer.height = int32_t(height);
    }
    const uint8_t shown = on ? 1 : 0;
    if (layer.shown == shown) return;
    layer.shown = shown;
    Compose(); // the frame on show changes now, not with the video's next frame
}

// io->idle runs only after a new frame was shown, not on each call.
void room_video_idle(int ms_left) {
    service_note("room_video_idle");
    if (!video || ms_left < kRoomIdleMinMs) return;
    if (Update()) io->idle();
}

uint32_t room_video_loops() {
    return loops;
}

int room_video_layer_state(int index, int* defined, int* shown, int* loaded) {
    if (index < 0 || index >= kRoomLayers) return 0;
    if (defined) *defined = layers[index].defined;
    if (shown) *shown = layers[index].shown;
    if (loaded) *loaded = layers[index].pixels ? 1 : 0;
    return 1;
}

const char* room_video_name() {
    return chosen_name;
}

void room_video_set_io(const HdPictureIo* calls) {
    io = calls ? calls : hd_picture_game_io();
}

// Close comes before io is put back, so the picture is hidden through the same calls that showed
// it.
void room_video_reset_state() {
    Close();
    FreeLayers();
    composition.clear();
    composition.shrink_to_fit();
    loops = 0;
    loop_start_ms = 0;
    room_name[0] = chosen_name[0] = '\0';
    std::memset(hot_spots, 0, sizeof hot_spots);
    io = hd_picture_game_io();
}
