/*
 * Replaces the music and effect back ends with callbacks that play nothing. Effects and song calls
 * leave a note in the log, and requested tracks also gather in g_tracks until a test takes them;
 * the other music callbacks do nothing or return fixed answers.
 */
#include "tests/support/audio_recorder.h"

#include "audio/music_triggers.h"
#include "audio/sound_effects.h"
#include "platform/standin_log.h"
#include "platform/startup.h"

namespace {

// Shared by the whole program and not cleared on install, so a test may first need to take what
// earlier code requested.
std::vector<int> g_tracks;

const MusicBackEnds kQuietMusic = {
    [] { return "streams/"; },
    [] { return -1; },
    [] {},
    [](const char*) { return 0; },
    [] {},
    [] {},
    [] {},
    [](int) {},
    [](int) {},
    [](int) {},
    [](uint16_t) {},
    [] { return 255; },
    [] { return 0; },
    [](int, uintptr_t) {},
    [] { return 0; },
    // The songs are noted, not started: no test folder holds a music folder.
    [](int track) {
        g_tracks.push_back(track);
        standin_note("song_request");
    },
    [] { standin_note("song_stop"); },
};

const EffectBackEnds kNotedEffects = {
    [](const char*, int, int, int) { standin_note("PlayPannedWave"); },
    [](int, int, int, int, int) {
        standin_note("StartDosSoundEffect");
        return 1;
    },
    [] { return gamedata_is_dos_edition(); },
    [] { standin_note("PlayVduStatic"); },
};

} // namespace

void audio_recorder_install() {
    music_set_back_ends(&kQuietMusic);
    effects_set_back_ends(&kNotedEffects);
}

std::vector<int> audio_recorder_take_tracks() {
    // The swap leaves the shared list empty, so each request is handed out once.
    std::vector<int> tracks;
    tracks.swap(g_tracks);
    return tracks;
}
