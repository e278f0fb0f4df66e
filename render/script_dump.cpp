// The start-up dumps for HD asset makers: every frame of the game's shape files as greyscale
// index images, and every spoken line of the campaign conversations as a table.
#include "render/script_dump.h"
#include "render/render_services.h"
#include "engine/file_table.h"
#include "engine/memory.h"
#include "engine/packet.h"
#include "engine/shape.h"
#include "platform/startup.h"

#include <cstdlib>
#include <cstring>
#include <vector>

// Writes two kinds of dump, each chosen by an environment variable that script_dump_run reads.
// Shapes go from Load through the engine's shape calls into one greyscale image per frame.
// Conversations go from Load to script_dump_entry, which checks the offsets in a block against its
// size and writes one tab-separated row per spoken line under this header. The column order here
// must match the row format there. Once a dump was asked for, script_dump_run ends the program
// instead of returning to the game.
const char* const SCRIPT_DUMP_HEADER =
    "campaign\tseries\tmission\tscene\tseat_pilot\trecord\tshot\ttalker\tcolour\tduration\ttests\t"
    "text\n";

namespace {

constexpr int kShapeFiles[] = {4, 5, 6, 8, 12};
constexpr int kShapeEntries = 40;
// Indexed by campaign, as is kSeatFiles, so the two arrays must stay in step.
constexpr int kConversationFiles[3] = {10, 62, 73};
constexpr int kSeatFiles[3] = {58, 61, 74};
constexpr int kSeatEntry = 2;
constexpr int kFirstEntry = 4, kLastEntry = 63;
constexpr int kRecordBytes = 13;
// The same value in two different bytes of a record: in byte 0 it ends the scene, in byte 2 it
// keeps the previous talker.
constexpr int8_t kEndShot = -2, kKeepTalker = -2;

// The header's pairs in their order, each with its name and the byte of the bar-seat table that
// names its pilot (-1: none): the header holds seat 2's pair before seat 1's.
struct Scene {
    const char* name;
    int seat_byte;
};
// The position in this table is also the position of the scene's pair in the block's header, so
// the order must not change.
constexpr Scene kScenes[5] = {
    {"briefing", -1}, {"debriefing", -1}, {"bar-vozerazed", -1}, {"bar-seat2", 1}, {"bar-seat1", 0},
};

uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
// Joins the bytes unsigned and then reinterprets them: FE FF becomes 0xFFFE, which is -2.
int16_t Le16s(const uint8_t* p) {
    return int16_t(uint16_t(p[0] | p[1] << 8));
}

// Entry `entry` of data file `file` in a new tagged block, or null (no such file or entry).
void* Load(int file, int entry, size_t* bytes) {
    const FileTableEntry* record = FileTableRecord(file);
    if (!record || record->szName[0] == '\0' || record->szName[0] == ' ') return nullptr;
    void* block = PacketLoad(record->szName, entry, nullptr, 0);
    if (!block) return nullptr;
    const int64_t available = MemBytesAvailable(block);
    *bytes = available > 0 ? size_t(available) : 0;
    return block;
}

// Keeps each text in one cell of one row: a tab becomes a space, and a line break becomes a
// backslash and an "n". Stops at the zero byte or after max characters, whichever comes first.
void WriteText(std::FILE* out, const char* text, size_t max) {
    for (size_t i = 0; i < max && text[i]; ++i) {
        const char c = text[i];
        if (c == '\t')
            std::fputc(' ', out);
        else if (c == '\n' || c == '\r')
            std::fputs("\\n", out);
        else
            std::fputc(c, out);
    }
}

} // namespace

// Returns the number of images written completely. Frames with a size out of range and files that
// can't be opened are passed over; the folder must already exist, since fopen doesn't create it.
int shape_dump_write(const std::string& folder) {
    int written = 0;
    std::vector<uint8_t> pixels;
    for (int file : kShapeFiles) {
        for (int entry = 0; entry < kShapeEntries; ++entry) {
            size_t bytes = 0;
            void* block = Load(file, entry, &bytes);
            if (!block) continue;
            const Shape* shape = static_cast<const Shape*>(block);
            int frames = GetShapeFrameCount(shape);
            if (frames > SHAPE_DUMP_MAX_FRAMES) frames = SHAPE_DUMP_MAX_FRAMES;
            for (int frame = 0; frame < frames; ++frame) {
                int w = 0, h = 0, hot_x = 0, hot_y = 0;
                if (!GetShapeFrameSize(shape, frame, &w, &h, &hot_x, &hot_y)) continue;
                if (w < 1 || w > SHAPE_DUMP_MAX_WIDTH || h < 1 || h > SHAPE_DUMP_MAX_HEIGHT)
                    continue;
                // Pixels the draw leaves alone keep the transparent index, so nothing of the
                // previous frame remains in the reused buffer.
                pixels.assign(size_t(w) * size_t(h), SHAPE_TRANSPARENT);
                DrawShapeToBuffer(shape, frame, pixels.data(), w, h, hot_x, hot_y);
                char name[64];
                // File 4, entry 7, frame 12 gives "/f04_s07_r12.pgm".
                std::snprintf(name, sizeof name, "/f%02d_s%02d_r%02d.pgm", file, entry, frame);
                std::FILE* out = std::fopen((folder + name).c_str(), "wb");
                if (!out) continue;
                std::fprintf(out, "P5\n%d %d\n255\n", w, h);
                const bool ok = std::fwrite(pixels.data(), 1, pixels.size(), out) == pixels.size();
                // fclose writes out what is still buffered, so a full disk may show only here;
                // such a file isn't counted.
                if (std::fclose(out) == 0 && ok) ++written;
            }
            FreeMem(block);
        }
    }
    return written;
}

// Returns the number of rows written. seats may be null, in which case each pilot is -1.
int script_dump_entry(std::FILE* out, int campaign, int entry, const uint8_t* block,
                      size_t block_bytes, const uint8_t* seats, size_t seats_bytes) {
    // Four missions to a series: entry 6 is series 1, mission 2.
    const int series = entry / 4, mission = entry % 4;
    // The header is five pairs of 4-byte offsets, 40 bytes, and the loop below reads all of them.
    if (block_bytes < 40) {
        std::fprintf(stderr,
                     "script dump: campaign %d entry %d: %zu bytes, too few for its "
                     "header; skipped\n",
                     campaign, entry, block_bytes);
        return 0;
    }
    int lines = 0;
    for (int s = 0; s < 5; ++s) {
        // Scene 3 has its records offset at byte 24 and its text offset at byte 28, both counted
        // from the start of the block.
        const uint32_t records = Le32(block + 8 * s);
        const uint32_t text = Le32(block + 8 * s + 4);
        if (records == 0 || text == 0) continue;
        if (records >= block_bytes || text >= block_bytes) {
            std::fprintf(stderr,
                         "script dump: campaign %d entry %d %s: offsets %u, %u outside its "
                         "%zu bytes; skipped\n",
                         campaign, entry, kScenes[s].name, unsigned(records), unsigned(text),
                         block_bytes);
            continue;
        }
        int pilot = -1;
        // Two bytes per entry: entry 6 with seat byte 1 reads byte (6 - 4) * 2 + 1 = 5. For a
        // scene with seat byte -1 the sum wraps, but the test below discards it.
        const size_t seat_at = size_t(entry - kFirstEntry) * 2 + size_t(kScenes[s].seat_byte);
        if (kScenes[s].seat_byte >= 0 && seats && seat_at < seats_bytes)
            pilot = int8_t(seats[seat_at]);
        const uint8_t* strings = block + text;
        const size_t strings_bytes = block_bytes - text;
        int talker = -1;
        for (int n = 0; n < SCRIPT_DUMP_MAX_RECORDS; ++n) {
            const size_t at = size_t(records) + size_t(n) * kRecordBytes;
            if (at + kRecordBytes > block_bytes) {
                std::fprintf(stderr,
                             "script dump: campaign %d entry %d %s: record %d runs past "
                             "the entry's end; the rest is skipped\n",
                             campaign, entry, kScenes[s].name, n);
                break;
            }
            const uint8_t* r = block + at;
            const int8_t shot = int8_t(r[0]);
            if (shot == kEndShot) break;
            // Taken over before the text is checked, so a record that is skipped still sets the
            // talker for those after it.
            if (int8_t(r[2]) != kKeepTalker) talker = int8_t(r[2]);
            // Text offsets count from the start of the scene's strings, not of the block.
            const int16_t offset = Le16s(r + 7);
            if (offset < 0 || size_t(offset) >= strings_bytes) {
                std::fprintf(stderr,
                             "script dump: campaign %d entry %d %s: record %d's text at %d "
                             "lies outside its %zu bytes; skipped\n",
                             campaign, entry, kScenes[s].name, n, int(offset), strings_bytes);
                continue;
            }
            const char* line = reinterpret_cast<const char*>(strings + offset);
            const size_t room = strings_bytes - size_t(offset);
            // An empty text writes no row, but n still counts it, so the record column keeps the
            // true position in the scene.
            if (line[0] == '\0') continue;
            std::fprintf(out, "%d\t%d\t%d\t%s\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t", campaign, series,
                         mission, kScenes[s].name, pilot, n, int(shot), talker, int(int8_t(r[1])),
                         int(Le16s(r + 3)), Le16s(r + 5) != 0 ? 1 : 0);
            WriteText(out, line, room); // a text without its zero ends at the entry's end
            std::fputc('\n', out);
            ++lines;
        }
    }
    return lines;
}

// Returns -1 when the file can't be opened or closed without error, else the number of rows.
// Campaigns without a seat table are still dumped, and entries that don't load are passed over.
int script_dump_write(const std::string& path) {
    std::FILE* out = std::fopen(path.c_str(), "w");
    if (!out) return -1;
    std::fputs(SCRIPT_DUMP_HEADER, out);
    int lines = 0;
    for (int campaign = 0; campaign < 3; ++campaign) {
        size_t seats_bytes = 0;
        void* seats = Load(kSeatFiles[campaign], kSeatEntry, &seats_bytes);
        for (int entry = kFirstEntry; entry <= kLastEntry; ++entry) {
            size_t bytes = 0;
            void* block = Load(kConversationFiles[campaign], entry, &bytes);
            if (!block) continue;
            lines += script_dump_entry(out, campaign, entry, static_cast<const uint8_t*>(block),
                                       bytes, static_cast<const uint8_t*>(seats), seats_bytes);
            FreeMem(block);
        }
        if (seats) FreeMem(seats);
    }
    if (std::fclose(out) != 0) return -1;
    return lines;
}

void script_dump_run() {
    const char* shapes = std::getenv("SR1_PRISM_DUMP_SHAPES");
    const char* script = std::getenv("SR1_PRISM_DUMP_SCRIPT");
    // A variable that is set but empty counts as not set.
    const bool want_shapes = shapes && *shapes, want_script = script && *script;
    if (!want_shapes && !want_script) return;
    if (want_shapes) {
        const int frames = shape_dump_write(shapes);
        std::fprintf(stderr, "shape dump: %d frames to %s\n", frames, shapes);
        // The lines below rely on the program ending here, because script may be null. When both
        // dumps are wanted, the exit waits until the script is written.
        if (!want_script) ExitProgram(EXIT_STATUS_OK);
    }
    const int lines = script_dump_write(script);
    if (lines < 0) {
        std::fprintf(stderr, "script dump: can't write %s\n", script);
        ExitProgram(EXIT_STATUS_FATAL);
    }
    std::fprintf(stderr, "script dump: %d lines to %s\n", lines, script);
    ExitProgram(EXIT_STATUS_OK);
}
