// The demo's music: the 30 songs of the "MIDI" folder parsed at start-up, played on the SoundFont
// synthesiser inside the demo's audio callback, each looping at its media duration; in flight
// the song follows the flight's situation.
//
// The synthesiser, the current song and the play position are shared with the audio callback:
// the game thread changes them only under the device's lock, and the callback runs under it.
// Songs are loaded and freed while none is current, so the callback never reads one then.
#include "nebulon/nbl_music.h"

#include "audio/audio_services.h"
#include "flight/ai_ship_state.h"
#include "flight/mission.h"
#include "flight/nav_computer.h"
#include "flight/objects.h"
#include "flight/random.h"
#include "nebulon/nbl_cmf.h"
#include "nebulon/nbl_demo.h"
#include "nebulon/nbl_music_player.h"
#include "nebulon/nbl_sound.h"
#include "platform/clock_state.h"
#include "platform/startup.h"
#include "platform/win32.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr size_t kPathMax = 4095;
constexpr int kFieldAsteroids = 22;
constexpr int kFieldMines = 23;

struct Player {
    std::unique_ptr<NblSynth> synth;
    int current = -1;
    uint64_t next_event = 0;
    uint64_t rendered = 0;
    int flight_song = 0;
    int flight_nav = -1;
};
Player s_player;
NblSong s_songs[NBL_SONGS];

struct DeviceLock {
    DeviceLock() { nbl_audio_lock(); }
    ~DeviceLock() { nbl_audio_unlock(); }
};

void ClearSong(NblSong* song, int index) {
    nbl_qt_music_free(&song->music);
    *song = NblSong{};
    song->name = kNblSongNames[index];
}

// The SDL error text kept as the song's reason, cut to the record's room.
void KeepError(NblSong* song) {
    std::snprintf(song->error, sizeof song->error, "%s", sdl_error_text());
}

// 0, or -1 with the song's reason set: every used part has its General MIDI preset.
int FindPresets(NblSynth* synth, NblSong* song) {
    for (int part = 0; part < QT_MUSIC_PARTS; ++part) {
        const int gm = song->music.instrument[part];
        song->preset[part] = -1;
        if (gm == 0) continue;
        const bool drums = gm > QT_MUSIC_DRUM_KIT;
        const int bank = drums ? 128 : 0;
        const int program = (drums ? gm & 0x3FFF : gm) - 1;
        song->preset[part] = synth->find_preset(bank, program);
        if (song->preset[part] < 0) return nbl_fail("SoundFont lacks GM instrument %d", gm);
    }
    return 0;
}

// Only the music is lost: said once on standard error, and the demo goes on.
int MusicUnavailable() {
    std::fprintf(stderr, "NBL music unavailable: %s\n", sdl_error_text());
    sdl_set_error_text("");
    return 0;
}

// -1 with the error text set when the path cannot be had; 0 with it.
int SoundFontPath(std::string* out) {
    const char* env = std::getenv("SR1_NBL_SOUNDFONT");
    if (env && *env) {
        if (std::strlen(env) > kPathMax) return nbl_fail("NBL SoundFont path is too long");
        *out = env;
        return 0;
    }
    char base[kPathMax + 1];
    ProgramBaseFolder(base, sizeof base);
    *out = std::string(base) + "nbl-music.sf2";
    if (out->size() > kPathMax) return nbl_fail("NBL SoundFont path is too long");
    return 0;
}

// 1 with the SoundFont's bytes; 0 with the error text set when it cannot be had (the music is
// lost); -1 when memory ran out.
int ReadSoundFont(const std::string& path, NblBlob* out) {
    const int r = nbl_read_sized_file(path.c_str(), NBL_SOUNDFONT_MIN, NBL_SOUNDFONT_MAX, out);
    if (r == 1) nbl_fail("Unsupported NBL SoundFont size: %s", path.c_str());
    return r == 0 ? 1 : r == 2 ? -1 : 0;
}

void ApplyEvent(NblSynth* synth, const QtMusicEvent& e) {
    switch (e.kind) {
    case QT_EVENT_NOTE_OFF:
        synth->note_off(e.part, e.key);
        break;
    case QT_EVENT_NOTE_ON:
        synth->note_on(e.part, e.key, e.value);
        break;
    default:
        if (e.key == 0) break;
        if (e.key == QT_CONTROLLER_PITCH_BEND)
            synth->set_tuning(e.part, int16_t(e.value) / 256.0);
        else
            synth->control(e.part, e.key, e.value >= 32512 ? 127 : e.value >> 8);
        break;
    }
}

// The frame of a time-scale time at 48000 Hz.
uint64_t Frame(uint64_t time, uint32_t scale) {
    return time * NBL_SYNTH_RATE / scale;
}

} // namespace

int nbl_music_song_index(const char* name) {
    if (!name) return -1;
    for (int i = 0; i < NBL_SONGS; ++i)
        if (std::strcmp(kNblSongNames[i], name) == 0) return i;
    return -1;
}

const NblSong* nbl_music_song(int index) {
    if (index < 0 || index >= NBL_SONGS) return nullptr;
    if (!s_songs[index].name) s_songs[index].name = kNblSongNames[index];
    return &s_songs[index];
}

int nbl_music_current() {
    return s_player.current;
}
uint64_t nbl_music_next_event() {
    return s_player.next_event;
}
uint64_t nbl_music_frames_rendered() {
    return s_player.rendered;
}
int nbl_music_flight_song() {
    return s_player.flight_song;
}
int nbl_music_flight_nav() {
    return s_player.flight_nav;
}
NblSynth* nbl_music_synth() {
    return s_player.synth.get();
}

int nbl_music_open() {
    if (!nbl_audio_device_open()) return 0;
    return nbl_music_load();
}

int nbl_music_load() {
    nbl_music_unload();
    std::string path;
    if (SoundFontPath(&path) != 0) return -1;
    NblBlob font;
    const int got = ReadSoundFont(path, &font);
    if (got < 0) return -1;
    if (got == 0) return MusicUnavailable();
    std::unique_ptr<NblSynth> synth = nbl_synth_load(font.data, size_t(font.length), path.c_str());
    nbl_blob_free(&font);
    if (!synth) return MusicUnavailable();
    return nbl_music_load_with(std::move(synth));
}

int nbl_music_load_with(std::unique_ptr<NblSynth> synth) {
    nbl_music_unload();
    NblSynth* s = synth.get();
    {
        DeviceLock lock;
        s_player.synth = std::move(synth);
    }
    for (int i = 0; i < NBL_SONGS; ++i) {
        NblSong& song = s_songs[i];
        ClearSong(&song, i);
        const std::string path = nbl_demo_path(".", (std::string("MIDI/") + song.name).c_str());
        if (path.size() > kPathMax) {
            nbl_fail("NBL music path is too long");
            KeepError(&song);
            continue;
        }
        if (nbl_qt_music_read(path.c_str(), &song.music) != 0 || FindPresets(s, &song) != 0) {
            KeepError(&song);
            nbl_qt_music_free(&song.music);
        }
    }
    sdl_set_error_text("");
    return 0;
}

void nbl_music_unload() {
    nbl_music_stop();
    std::unique_ptr<NblSynth> old;
    {
        DeviceLock lock;
        old = std::move(s_player.synth);
        s_player = Player{};
    }
    old.reset();
    for (int i = 0; i < NBL_SONGS; ++i)
        ClearSong(&s_songs[i], i);
}

void nbl_music_stop() {
    DeviceLock lock;
    s_player.current = -1;
}

void nbl_music_restart() {
    Player& p = s_player;
    p.next_event = 0;
    p.rendered = 0;
    if (!p.synth) return;
    const NblSong* song = p.current >= 0 ? &s_songs[p.current] : nullptr;
    for (int ch = 0; ch < NBL_SYNTH_CHANNELS; ++ch) {
        p.synth->sounds_off(ch);
        p.synth->control(ch, 121, 0);
        p.synth->sustain_off(ch);
        p.synth->pitch_wheel(ch, 8192);
        if (song && ch < QT_MUSIC_PARTS && song->music.instrument[ch] != 0)
            p.synth->set_preset(ch, song->preset[ch]);
    }
}

void nbl_music_play(const char* name, int level) {
    const int index = nbl_music_song_index(name);
    if (index < 0) {
        nbl_music_stop();
        return;
    }
    if (!s_player.synth) return;
    NblSong& song = s_songs[index];
    const bool failed = song.music.events == nullptr;
    if (failed && !song.reported) {
        std::fprintf(stderr, "NBL music %s unavailable: %s\n", name, song.error);
        song.reported = 1;
    }
    const double volume = std::clamp<int32_t>(nMusicVolume, 0, 20) *
                          (std::clamp(level, 0, 50) * 0.25 / 50) / 20;
    DeviceLock lock;
    s_player.synth->set_gain(float(volume));
    if (index == s_player.current) return;
    s_player.current = failed ? -1 : index;
    if (failed) return;
    nbl_music_restart();
    // On the test clock the output keeps to the game's time: a capture can be read against it.
    if (clock_is_virtual())
        std::fprintf(stderr, "NBL music: %s from output frame %llu\n", name,
                     static_cast<unsigned long long>(nbl_audio_output_frame()));
}

void nbl_music_render(float* buffer, int frames) {
    Player& p = s_player;
    if (!p.synth || p.current < 0 || !buffer) return;
    const QtMusic& m = s_songs[p.current].music;
    const uint64_t end = Frame(m.duration, m.time_scale);
    int left = frames;
    while (left > 0) {
        if (p.next_event < m.event_count) {
            const QtMusicEvent& e = m.events[p.next_event];
            const uint64_t at = Frame(e.time, m.time_scale);
            if (at <= p.rendered) {
                ApplyEvent(p.synth.get(), e);
                ++p.next_event;
                continue;
            }
            const int n = int(std::min<uint64_t>(at - p.rendered, uint64_t(left)));
            p.synth->render_add(buffer, n);
            buffer += 2 * n;
            left -= n;
            p.rendered += uint64_t(n);
        } else if (p.rendered < end) {
            const int n = int(std::min<uint64_t>(end - p.rendered, uint64_t(left)));
            p.synth->render_add(buffer, n);
            buffer += 2 * n;
            left -= n;
            p.rendered += uint64_t(n);
        } else {
            nbl_music_restart();
        }
    }
}

void nbl_choose_flight_song() {
    Player& p = s_player;
    if (!p.synth || sCurrentMissionNav < 0 || sCurrentMissionNav >= MISSION_NAV_POINTS) return;
    const int nav = sCurrentMissionNav;
    if (p.flight_nav < 0) {
        const int32_t goal = aeShipGoal[0];
        p.flight_song = goal == 2 ? 1 : goal == 3 || goal == 9 ? 2 : 0;
    } else if (nav != p.flight_nav) {
        int song = 0;
        const int c = cCurrentNavPoint;
        const MissionNavPoint& mission_nav = aMissionNavPoint[nav];
        if (c >= 0 && c < NAV_POINT_ENTRIES && aNavPoint[c].kind == 1) {
            if (aeShipGoal[0] != 0) {
                song = IsShipGoalMet(0) ? 8 : 9;
            } else {
                song = 9; // sixteen visited entries without an end
                for (uint8_t entry : acNavOrder) {
                    if (entry == NAV_ORDER_END) {
                        song = 7;
                        break;
                    }
                    if (entry >= cNavPointCount || !IsNavPointVisited(entry)) break;
                }
            }
        } else if (mission_nav.art_type[0] == kFieldAsteroids ||
                   mission_nav.art_type[0] == kFieldMines ||
                   mission_nav.art_type[1] == kFieldAsteroids ||
                   mission_nav.art_type[1] == kFieldMines) {
            song = 5;
        } else if (MissionNavHoldsOtherSide(0, nav)) {
            // A draw of the simulation's generator, made only while there is music.
            song = RandomUpTo(1) + 2;
        }
        p.flight_song = song;
    }
    p.flight_nav = nav;
    nbl_music_play(kNblSongNames[kNblFlightSongs[p.flight_song]], NBL_FLIGHT_SONG_LEVEL);
}
