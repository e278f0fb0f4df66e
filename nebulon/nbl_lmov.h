// The demo's films: LMov movies of 320 x 240 frames of palette indices, each frame coded as
// scanline runs over the one before, with one 256-colour table and optional 8-bit sound. The
// reader checks the header and the record table when it opens a movie; a frame's codes are
// checked as it is decoded into the movie's one frame buffer. The player shows a movie full
// screen in the demo's window on the program's clock, its sound through the demo's foreground
// stream; the named cutscenes and the start-up sequence play lists of them with their songs.
#pragma once

#include "nebulon/nbl_mac.h"

#include <cstddef>
#include <cstdint>
#include <string>

constexpr uint32_t NBL_LMOV_VERSION = 0x00010000u;
constexpr uint32_t NBL_LMOV_HEADER_BYTES = 184;
constexpr uint32_t NBL_LMOV_RECORD_BYTES = 16;
constexpr uint32_t NBL_LMOV_CLUT_BYTES = 2056;
constexpr uint64_t NBL_LMOV_MAX_FILE = 64ull << 20;
constexpr int NBL_LMOV_WIDTH = 320;
constexpr int NBL_LMOV_HEIGHT = 240;
constexpr uint32_t NBL_LMOV_MAX_FPS = 60;
constexpr uint32_t NBL_LMOV_MIN_RATE = 8000u << 16; // 16.16 Hz
constexpr uint32_t NBL_LMOV_MAX_RATE = 48000u << 16;
// Record kinds.
constexpr uint32_t NBL_LMOV_AUDIO = 1;
constexpr uint32_t NBL_LMOV_VIDEO = 2;
constexpr uint32_t NBL_LMOV_AUDIO_ALT = 17;

struct NblMovieRecord {
    uint32_t kind = 0;
    uint32_t length = 0;
    uint32_t offset = 0;
};

struct NblMovie {
    uint8_t* file = nullptr; // the whole file, owned
    uint64_t file_length = 0;
    uint8_t* audio = nullptr; // the sound, 8-bit unsigned, owned (null without)
    uint64_t audio_length = 0;
    NblMovieRecord* records = nullptr; // owned
    uint8_t* frame = nullptr;          // width x height indices, owned
    NblPalette palette;                // red, green, blue, 255
    uint32_t record_count = 0;
    uint32_t next_record = 0;
    uint32_t video_frames = 0;
    uint32_t fps = 0;
    uint32_t audio_rate = 0; // Hz, the 16.16 rate rounded
    int width = 0;
    int height = 0;
    std::string path; // for messages
};

// 0 with the movie open and its frame buffer filled with the fill colour; -1 with the error
// text set and the movie empty.
int nbl_lmov_open(const char* path, NblMovie* movie);
// The same over bytes in memory (copied); `name` stands for the path in messages.
int nbl_lmov_open_bytes(const uint8_t* data, size_t size, const char* name, NblMovie* movie);
void nbl_lmov_close(NblMovie* movie);
// 1 when the next video record was decoded into the frame buffer, 0 when none is left, -1 on a
// damaged record (error text set; the walk has moved past it).
int nbl_lmov_next_frame(NblMovie* movie);
// One video record's scanline codes applied to a frame of `width` x `height`: 0, or -1 with
// the error text set (the rows before the fault are already applied).
int nbl_lmov_decode_scanlines(const uint8_t* data, size_t length, uint8_t* frame, int width,
                              int height);

// The films, all in the demo's window (which must be open): 0 finished, 1 skipped, 2 quit,
// -1 failure with the error text set.
// Plays "path" full screen; `darken` leaves its last picture at half brightness.
int nbl_play_movie(const char* path, int darken);
// The named cutscenes by index, their films "Movies/%s.dcMov" in the demo folder.
enum NblCutscene : int {
    NBL_CUTSCENE_OPENING = 0,
    NBL_CUTSCENE_LAUNCH = 1,
    NBL_CUTSCENE_LANDING = 2,
    NBL_CUTSCENE_FUNERAL_1 = 3,
    NBL_CUTSCENE_FUNERAL_2 = 4,
    NBL_CUTSCENE_STRANDED = 5,
};
constexpr int NBL_CUTSCENES = 6;
// A cutscene with its song; `condition` (0..100) picks the landing's last film. A film that
// cannot be read skips the whole cutscene with one line on standard error (result 0).
int nbl_play_cutscene(int index, int condition);
int nbl_play_funeral_film(int part); // 1 or 2
int nbl_play_stranded_film();
// Tests: the splash and the dialogue the start-up sequence plays (null: the demo's own).
void nbl_films_set_intro_scenes_for_test(int (*splash)(), int (*dialogue)(int part));
// The landing's last film number (0..2) for a ship condition in percent.
int nbl_landing_film_number(int condition);
// The path of a film of the demo folder by its name, through the case-insensitive resolver.
std::string nbl_movie_path(const char* name);
// The films of a cutscene, in order ("LANDING7.%02d" already numbered).
int nbl_cutscene_films(int index, int condition, std::string names[], int capacity);
