// Writer of the carrier's scene scripts: a "BRF0" chunk of a directory of section offsets, each
// scene a section of 13-byte records followed by a section of NUL-terminated strings.
#pragma once

#include "tools/writers/writer_io.h"

#include <cstdint>
#include <string>
#include <vector>

struct NblSceneLine {
    uint8_t shot = 0;
    int8_t first = 0;
    int8_t second = -2; // keeps the previous value
    std::string branch, text, lips, face;
};
// A line of a shot, its two parameters, subtitle, lip-sync and expression cues and branch.
NblSceneLine nbl_scene_line(uint8_t shot, int8_t first, int8_t second, const char* text,
                            const char* lips, const char* face, const char* branch = "");
// A record list ends with the end record; `lines` without one gain it.
struct NblSceneSpec {
    std::vector<NblSceneLine> lines;
};
// The chunk of `directory` entries (10 or 14) holding the scenes in order; sections past the
// last scene are empty. Equal strings share one place; offset 0 holds the empty string.
Bytes nbl_scene_chunk_bytes(const std::vector<NblSceneSpec>& scenes, int directory);
// One record's 13 bytes.
Bytes nbl_scene_record_bytes(uint8_t shot, int8_t first, int8_t second, uint16_t branch,
                             uint16_t text, uint16_t lips, uint16_t face);
