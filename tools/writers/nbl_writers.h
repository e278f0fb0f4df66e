// Writers of the Nebulon demo's formats: CMF1 archives with raw and run-length chunks, Mac
// resource forks (raw and AppleDouble), the splash PICT, colour tables, frame sets and bitmap
// fonts (FOND and NFNT).
#pragma once

#include "tools/writers/writer_io.h"

#include <array>
#include <string>

// The demo's run-length code: a control byte with bit 7 repeats the next byte, without it
// copies the next (c & 0x7F) + 1 bytes.
Bytes nbl_rle_encode(const uint8_t* data, size_t size);

struct CmfChunk {
    std::string type; // four characters
    uint32_t id = 0;
    Bytes bytes;
    bool rle = false; // stored as a BE32 size and the run-length stream
};
// Groups follow the order in which their type first appears; entries keep their order.
Bytes cmf_archive_bytes(const std::vector<CmfChunk>& chunks);

struct MacResource {
    std::string type;
    int16_t id = 0;
    Bytes bytes;
};
// Types follow their first appearance; `split_types` lists each type once per resource, to
// make a type list that names a type twice.
Bytes mac_resource_fork_bytes(const std::vector<MacResource>& resources, bool split_types = false);
// An AppleDouble file holding the fork as its entry 2, behind a Finder info entry 9.
Bytes appledouble_bytes(const Bytes& fork);

using MacRgb = std::array<uint8_t, 3>;
using MacColours = std::array<MacRgb, 256>;
// The splash: 320 x 240 indices in a QuickDraw v2 picture with PackBits rows.
Bytes splash_pict_bytes(const uint8_t* pixels, const MacColours& colours);
Bytes packbits_row(const uint8_t* row, size_t size);
// A "clut": in index order (flags bit 15), else each entry with its index in its value word.
Bytes clut_bytes(const std::vector<std::pair<uint16_t, MacRgb>>& entries, bool in_order);

struct NblFrameSpec {
    int16_t x = 0, y = 0;
    uint16_t width = 0, height = 0;
    uint16_t encoding = 1; // 1 raw, 2 packed
    Bytes pixels;          // width x height indices
};
Bytes frame_set_bytes(const std::vector<NblFrameSpec>& frames);

// A bitmap font record: one strike of glyphs `height` rows high. Each glyph gives its advance,
// image offset and its columns (one string per row, '#' set).
struct NfntGlyph {
    int code = 0;
    int advance = 0;
    int offset = 0;
    std::vector<std::string> rows; // height strings of equal width; empty: no image
};
struct NfntSpec {
    int first = 32, last = 126;
    int height = 12, ascent = 9, kern = 0;
    std::vector<NfntGlyph> glyphs; // by code; codes left out are missing (0xFFFF)
    NfntGlyph missing;             // the missing-character glyph
    int width_table_gap_words = 0; // extra words between the location and width tables
};
Bytes nfnt_bytes(const NfntSpec& spec);
// "FOND": association entries of (point size, style, bitmap font id).
struct FondEntry {
    uint16_t size, style;
    int16_t id;
};
Bytes fond_bytes(const std::vector<FondEntry>& entries);

// The six "MOD%d" chunks (ids 1..6) holding missions by their number n = series x 4 + mission;
// records no mission fills stay zero. Names are given per mission (sector) and per series
// (system) through the missions' own records.
struct NblMission;
struct ModMissionEntry {
    int series = 0, mission = 0;
    const NblMission* record = nullptr;
};
std::vector<CmfChunk> mod_chunks(const std::string& type,
                                 const std::vector<ModMissionEntry>& missions);
