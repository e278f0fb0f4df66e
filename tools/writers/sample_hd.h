// The sample HD asset pack: movies with their cue files, voiced lines with the text index,
// remastered songs, the rooms, the medal case and the cockpit plates, laid out as the game looks
// for them beside the program:
//   DIR/cutscenes/   the movies, their cue and field-of-view files, the cockpit plates, talk/
//                    (the voiced lines and talk/text.tsv with talk/text/ the recordings it names)
//   DIR/music/       the remastered songs
//   DIR/models/      the ship models (type%02d.srm), their textures/ and nozzles.txt
//   DIR/models/sky/  the sky set: backdrops for the sample flight's far objects and the title
//                    logo (tools/writers/sky_writer.h)
// With DIR the folder above the program's, the game finds the pack by itself; otherwise point
// SR1_PRISM_CUTSCENES at DIR/cutscenes and SR1_PRISM_MUSIC at DIR/music.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <cstdint>

// The sample movies, drawn here and encoded by Debian's ffmpeg (libx264). Every frame has a
// flat square light at its centre whose colour names the movie (its red) and the frame (blue
// and green), so that tests reading pictures back can tell which frame shows.
struct SampleHdMovie {
    const char* name; // "<name>.mp4" in DIR/cutscenes
    int width, height, frames, fps;
    int marker_red;
};
extern const SampleHdMovie kSampleHdMovies[];
extern const int kSampleHdMovieCount;
const SampleHdMovie* sample_hd_movie(const char* name); // null when the pack has none
// The frame a BGRA pixel inside the centre light names; -1 when it is no light of that movie.
int sample_hd_marker_frame(const uint8_t* bgra, const SampleHdMovie& movie);
// Draws and encodes one movie into `path`; false with `error` set.
bool sample_hd_encode_movie(const SampleHdMovie& movie, const std::string& path,
                            std::string* error);
// The recording the sample movies' voice cue plays ("<name>.wav" beside the movies).
constexpr const char* SAMPLE_HD_FILM_VOICE = "launch-control";

// The rooms' HD backgrounds and the medal case (tools/writers/sample_hd_rooms.cpp): the bar's
// and the barracks' video frames (drawn into 0xAARRGGBB pixels), the jackets
// "medal-jacket-r<rank>.jpg" of one flat colour inside a border, the medal pictures
// "medal-hd-<frame>.png" of the game's medal frames, the room files and the bunks' layers.
void sample_hd_draw_room(const char* name, int width, int height, int frame, int frames,
                         uint32_t* pixels);
constexpr int SAMPLE_HD_RANKS = 5;
constexpr uint8_t SAMPLE_HD_JACKET_RGB[3] = {46, 70, 120};
constexpr int SAMPLE_HD_FIRST_MEDAL = 13, SAMPLE_HD_LAST_MEDAL = 32;
// A medal picture's size and its flat colour (red, green, blue, all opaque).
void sample_hd_medal(int frame, int* width, int* height, uint8_t rgb[3]);
// The bar's door to the barracks as the sample bar video draws it (hot spot 4, game pixels).
constexpr int SAMPLE_HD_BAR_DOOR[4] = {244, 60, 274, 150};
bool sample_hd_write_rooms(const std::string& dir, std::string* error);

// The cockpit plates (tools/writers/sample_hd_cockpits.cpp), in DIR/cutscenes:
// "cockpit-<cockpit>-<view>.png" for the five sample cockpits ("vuzeda", "viveda", "zazezuri",
// "voraze", "sim") and their four views, each the cockpit's picture drawn again at 960 x 720,
// see-through where its window is; for each front view the HD hand "-hand.png" with its placement
// file ".hand" and a mask ".mask" (0 over the window's rim, where the plate's rim always shows).
constexpr int SAMPLE_HD_PLATE_WIDTH = 960, SAMPLE_HD_PLATE_HEIGHT = 720;
// The HD hand's rectangle in game pixels, the game's stick foot inside it, and the colours of the
// HD stick and of its knob (whose centre stands where the game's stick top does).
constexpr int SAMPLE_HD_HAND_RECT[4] = {134, 151, 175, 190};
constexpr int SAMPLE_HD_HAND_FOOT[2] = {154, 187};
constexpr uint8_t SAMPLE_HD_STICK_RGB[3] = {150, 150, 160};
constexpr uint8_t SAMPLE_HD_KNOB_RGB[3] = {220, 40, 40};
const char* sample_hd_cockpit_name(int cockpit_type); // null outside 0..4
// The plate of a cockpit's view as RGBA (SAMPLE_HD_PLATE_WIDTH x SAMPLE_HD_PLATE_HEIGHT).
void sample_hd_plate_rgba(int cockpit_type, int view, std::vector<uint8_t>* rgba);
// The HD hand as RGBA, its ".hand" file's text and the offset it gives a stick frame.
void sample_hd_hand_rgba(std::vector<uint8_t>* rgba, int* width, int* height);
std::string sample_hd_hand_text(int cockpit_type);
void sample_hd_hand_offset(int frame, float* x, float* y);
std::vector<uint8_t> sample_hd_cockpit_mask(int cockpit_type); // the front view's, 64000 bytes
bool sample_hd_write_cockpits(const std::string& dir, std::string* error);

// Makes a folder of the pack (and those above it); false with `error` set.
bool sample_hd_make_folder(const std::filesystem::path& folder, std::string* error);

// Each part writes its own files under `dir`; false with `error` set.
bool sample_hd_write_movies(const std::string& dir, std::string* error);
bool sample_hd_write_voices(const std::string& dir, std::string* error);
bool sample_hd_write_songs(const std::string& dir, std::string* error);
bool sample_hd_write_models(const std::string& dir, std::string* error);
// The object types the sample pack has a model for: the ships of the sample flights.
std::vector<int> sample_hd_model_types();

// One voiced line of the pack: its file under DIR/cutscenes (without ".wav"), what it says, and
// for a line found by its text the index row's text (normalised), rank (-1 any) and prefix.
struct SampleVoiceLine {
    std::string file;
    std::string spoken;
    std::string index_text; // "": found by its place in the script
    int rank;
    std::string prefix;
};
const std::vector<SampleVoiceLine>& sample_hd_voice_lines();

// The whole pack: the parts above and the rooms; false with `error` set.
bool sample_hd_write(const std::string& dir, std::string* error);
