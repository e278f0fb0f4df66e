// One MP4 movie decoded to 32-bit BGRA frames on the caller's thread, driven by the caller's
// clock: ask for the frame due at t ms from the movie's start. Cutscenes, event movies, room
// backgrounds and voice films show these frames through the presenter's picture layer.
#pragma once

#include <cstdint>

struct CutsceneVideo; // owned by the caller: open, then close

// Null with a "cutscene: " line when the file does not open or no frame of it decodes.
CutsceneVideo* cutscene_video_open(const char* path);
void cutscene_video_close(CutsceneVideo* video); // null is accepted

// 1: a new frame is in the pixel buffer; 0: nothing new is due, or the last frame is still
// within its duration; -1: past the end. When the caller fell far behind (a stall, a long
// pause) only the frame due at t is converted: the decoder seeks or drops to it.
int cutscene_video_advance(CutsceneVideo* video, uint32_t t_ms);
// Width x height x 4 bytes, top-down rows of exactly width x 4 bytes.
const uint8_t* cutscene_video_pixels(const CutsceneVideo* video, int* width, int* height);
int cutscene_video_rewind(CutsceneVideo* video);                 // 1; 0 when the seek failed
uint32_t cutscene_video_duration_ms(const CutsceneVideo* video); // 0 when the file gives none

// How many frames were converted to BGRA since the open (the catch-up converts one).
uint32_t cutscene_video_frames_converted(const CutsceneVideo* video);

// The arithmetic behind the decoder, on its own.
// 100 ns per frame of a stream whose frame rate is numerator / denominator; 333333 (30 frames a
// second) when the rate is missing.
int64_t cutscene_video_frame_duration(int numerator, int denominator);
// The display aperture of a coded frame cropped by the stream's crop edges: 1 and the
// aperture; 0 when the crop leaves nothing, the sizes are not positive or larger than the
// decoder takes (a coded 1920x1088 frame with 8 rows cropped at the bottom shows 1920x1080).
struct CutsceneAperture {
    int32_t x, y, width, height;
};
int cutscene_video_aperture(int coded_width, int coded_height, uint64_t crop_left,
                            uint64_t crop_top, uint64_t crop_right, uint64_t crop_bottom,
                            CutsceneAperture* aperture);
inline constexpr int kCutsceneVideoMaxSide = 8192;
// A caller this far behind the next frame seeks rather than decoding its way there.
inline constexpr int64_t kCutsceneVideoSeekGap100ns = 10000000;
