// The demo's music: QuickTime music movies played on a SoundFont synthesiser inside the demo's
// audio callback. nbl_music_open, nbl_music_stop and nbl_choose_flight_song are in
// nebulon/nbl_demo.h.
#pragma once

void nbl_music_unload();
// Plays the song of that file name inside "MIDI/" at level 0..50 (a name not in the table stops
// the music); the song playing is not restarted, only its volume changes.
void nbl_music_play(const char* name, int level);
// Adds `frames` frames of interleaved stereo at 48000 Hz; the audio callback calls it with the
// device's lock held.
void nbl_music_render(float* buffer, int frames);
