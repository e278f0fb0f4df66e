// The shape and script dumps for asset makers, apart from the program's exit, for tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

constexpr int SCRIPT_DUMP_MAX_RECORDS = 400;
constexpr int SHAPE_DUMP_MAX_FRAMES = 64;
constexpr int SHAPE_DUMP_MAX_WIDTH = 640;
constexpr int SHAPE_DUMP_MAX_HEIGHT = 480;

// Every frame of the shape files to "<folder>/fFF_sEE_rRR.pgm"; the count written.
int shape_dump_write(const std::string& folder);

// The header line of the script table.
extern const char* const SCRIPT_DUMP_HEADER;
// The lines of one conversation entry (series `entry` / 4, mission `entry` % 4) of `campaign`,
// from its loaded bytes and its campaign's bar-seat table (null: none), to `out`; the count.
// Offsets that lead outside the entry are skipped with a line on standard error.
int script_dump_entry(std::FILE* out, int campaign, int entry, const uint8_t* block,
                      size_t block_bytes, const uint8_t* seats, size_t seats_bytes);
// The whole table to `path`: the line count, or -1 when the file cannot be made.
int script_dump_write(const std::string& path);
