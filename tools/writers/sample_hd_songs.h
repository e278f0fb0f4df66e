// The sample HD pack's remastered songs, synthesised here: a battle song that loops through
// four sections, a cruise song of two, and the kill's sting. Every section rests on a keynote
// of its own (a sustained bass tone, the loudest partial), so that a capture tells the songs
// and their sections apart by pitch; the melody above them stays clear of every keynote.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum SampleSong { SAMPLE_SONG_BATTLE, SAMPLE_SONG_CRUISE, SAMPLE_SONG_STING, SAMPLE_SONG_COUNT };

constexpr int SAMPLE_SONG_RATE_HZ = 44100; // the files' own rate (the device resamples)
constexpr double SAMPLE_SONG_SECTION_S = 1.5;

const char* sample_song_name(int song); // the table's name: "battle", "cruise", "sting-kill"
const char* sample_song_file(int song); // its file in DIR/music
int sample_song_sections(int song);
double sample_song_keynote_hz(int song, int section);
double sample_song_seconds(int song);
// The song as interleaved 16-bit stereo at SAMPLE_SONG_RATE_HZ.
std::vector<int16_t> sample_song_pcm(int song);
// Writes the song's file into `folder` (a WAV of ours, or FLAC made from one by Debian's
// ffmpeg; without ffmpeg the FLAC song stays a WAV, with a line saying so). The file written
// through `written`.
bool sample_song_write(int song, const std::string& folder, std::string* written,
                       std::string* error);
