// The test programs' back ends of the music and effect front end: no test folder holds the
// effect files or the streams, so the effects the code under test plays are only noted in the
// stand-in log ("PlayPannedWave", "StartDosSoundEffect", "PlayVduStatic", and the songs'
// "song_request" and "song_stop") and neither the Streamer nor the songs ever start. Installed
// for every test program before its first test; a test that hears the real back ends installs
// them itself and puts these back afterwards.
#pragma once

#include <vector>

void audio_recorder_install();

// The music tracks requested of the songs since the last call, in order.
std::vector<int> audio_recorder_take_tracks();
