// The remastered songs: audio files in a music folder that play in place of the game's music
// tracks on their own 48 kHz float stereo device, through four decks that cross-fade, loop,
// carry on where they stopped, and give way to stings that hand back to the song before them.
// The game thread asks (song_request, song_stop); the decoder thread "songs" keeps about half
// a second decoded per deck; the device's callback mixes the decks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

constexpr int SONG_DECKS = 4;
constexpr int SONG_MAX_FOUND = 64;
constexpr int SONG_DEATH_TRACK = 132;             // the funeral track's death variant
constexpr uint32_t SONG_MASKED_TRACKS = 0x17F03F; // tracks 0..20 ignored while a sting plays
constexpr int SONG_RATE_HZ = 48000;               // asked of the device; it may give another
constexpr int SONG_DEVICE_FRAMES = 1024;
constexpr uint32_t SONG_CARRY_ON_MS = 60001; // silent this long or more: start again

// A track's row of the song table: whether its song loops and the names tried, first found
// wins.
struct SongRow {
    int track;
    int loops;
    const char* names[4];
};
const SongRow* song_row(int track); // null for a track without a row

// Finds the music folder and the songs in it, once; the number found.
int songs_find();
// The folder in use ("" for none) and the songs found.
const char* songs_folder();
int songs_found_count();
// The song of a track: 1 with its path and the row's loops flag; 0 when none.
int song_for_track(int track, std::string* path, int* loops);
// Starts the device and the decoder thread on the first request: 1 running, 0 not (for good).
int songs_start();
// Game thread, once a frame: a song that could not be played gives the game's music back.
void song_poll();
// Ends the decoder thread and closes the device (the program's audio teardown).
void songs_shutdown();

// What tests drive in place of the device and the thread: the songs as started, at `rate_hz`
// on `clock_ms`, with no device and no thread; each decoder pass and each callback buffer then
// runs only when the test calls it.
int songs_start_for_test(int rate_hz, uint32_t (*clock_ms)());
void songs_decoder_pass();                 // one pass of the thread, without its wait
void songs_mix(float* stereo, int frames); // one callback buffer
struct SongDeckView {
    int in_use, opened, silent, ended, finished, audible;
    std::string path;
    float gain, target, step;
    size_t queued_frames;
};
SongDeckView song_deck_view(int deck);
uint32_t songs_deck_assignments(); // decks given a new song since the start
// The program's base folder (ending in '/') and the developer folder in place of SDL's and the
// build's (null: those).
void songs_set_folders_for_test(const char* base, const char* developer);
void songs_reset_state();
