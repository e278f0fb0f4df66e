// Small routines that live beside the raster library: the sine and cosine lookup of the shape
// rotation, numbered file names, string appending, text width and the sub-file seek.
#pragma once

#include <cstdint>

// Angle in tenths of a degree (any value; reduced mod 3600); results in 16.16 fixed point.
void LookupCosSin(int angle, int32_t* cosine, int32_t* sine);

// Writes `number` as exactly `digits` decimal characters (zero-padded, higher digits dropped)
// after the first '.' of the name (none: after its first character) and ends the name there.
void SetNumberedExtension(char* name, int number, int digits);
// Exactly `digits` characters, last digit at the end; no terminator.
void WriteDecimalDigits(char* buffer, uint32_t number, int digits);
char* AppendString(char* first, const char* second);

// The pixel width of the text in the current text window's font; once the sum reaches 320 with
// more characters to come, the sum without that last character.
int MeasureTextWidth(const char* text);

// A part of an open file.
struct SubFile {
    int16_t handle;
    int16_t may_grow; // nonzero: seeks may pass the end
    int32_t start;    // absolute
    int32_t position; // from the start
    int32_t length;
};
// whence 0 from the start, 1 from the position, 2 from the end. Returns the absolute position,
// or -1 on failure (also for any other whence).
int32_t SubFileSeek(SubFile* file, int32_t offset, int whence);

// Nothing to load on this platform: 1.
int LoadKestrelFxDrivers(int video_mode);
