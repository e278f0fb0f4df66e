/*
 * Plays FM music and effects through driver instances built from one timbre bank, and keeps the
 * music in step with the track number the game requests. StartDosAudio loads the data and settles
 * on full or intro mode; UpdateDosMusic then compares nMusicTrack with the playing track at each
 * poll and builds, swaps or drops the music driver. The audio thread only renders, through
 * DosAudioCallback in full mode or MixDosMusic in intro mode. Both sides meet in s_dos under
 * s_dos_mutex, and StopDosAudio returns that state to its defaults so that a later start begins
 * afresh.
 */
#include "audio/dos_audio.h"

#include "audio/audio_services.h"
#include "audio/game_mixer.h"
#include "audio/kestrel_fx.h"
#include "engine/packet.h"
#include "platform/paths.h"
#include "platform/win32.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

constexpr int kTimbreEntry = 1;

// Every driver is created from bank, so StopDosAudio frees it after they are destroyed. The two
// settings start at -1, outside the 0..20 range, so the first volume update computes both gains.
struct DosAudioState {
    bool started = false;
    bool full_mode = false;
    bool device_owned = false;
    std::vector<uint8_t> music;
    uint8_t* bank = nullptr; // entry 1 of the timbre file, from packet_extract_entry
    size_t bank_size = 0;
    FxInstance* effects = nullptr;
    FxInstance* track = nullptr;
    int playing_track = -1;
    Win32LockSlot device_lock = nullptr;
    int music_setting = -1;
    int music_gain = 0;
    int effect_setting = -1;
    int effect_gain = 0;
    uint32_t shared_effect_count = 0;
};

DosAudioState s_dos;
// Guards the two driver instances between the game thread and the audio thread.
std::mutex s_dos_mutex;
// Kept outside DosAudioState, so the chosen factory survives a stop and the next start uses it
// again.
FmChipFactory s_chips;

// The whole file at `path`, or at `fallback` when that is missing; false when neither reads.
bool LoadWholeFile(const char* path, const char* fallback, std::vector<uint8_t>* out) {
    FILE* file = OpenDataFile(path, "rb");
    if (!file) file = OpenDataFile(fallback, "rb");
    if (!file) return false;
    std::vector<uint8_t> bytes;
    uint8_t chunk[16384];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + got);
    // fread returns 0 at the end of the file and on an error alike, so the error flag tells them
    // apart, and it has to be read before the close. `out` changes only on success.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) return false;
    *out = std::move(bytes);
    return true;
}

// The caller holds s_dos_mutex, so the audio thread cannot be rendering the instance while it is
// destroyed. A null track and a playing_track of -1 go together.
void DropTrackLocked() {
    fx_destroy(s_dos.track);
    s_dos.track = nullptr;
    s_dos.playing_track = -1;
}

// The caller holds s_dos_mutex, because the render calls read these gains. A gain is converted
// again only when its setting differs from the last one seen.
void UpdateVolumesLocked() {
    if (nMusicVolume != s_dos.music_setting) {
        s_dos.music_setting = nMusicVolume;
        s_dos.music_gain = dos_volume_gain(nMusicVolume);
    }
    if (nSFXVolume != s_dos.effect_setting) {
        s_dos.effect_setting = nSFXVolume;
        s_dos.effect_gain = dos_volume_gain(nSFXVolume);
    }
}

// Releases whatever a partial start has loaded; its 0 is passed on as StartDosAudio's own result.
int Fail(const char* message) {
    std::fputs(message, stderr);
    StopDosAudio();
    return 0;
}

} // namespace

// Two neighbouring settings share a table entry: 6 and 7 both take entry 3, and 20 or more takes
// entry 10. A setting of -1 takes entry 0 because -1 / 2 truncates to 0. A level of 32000 out of
// 64000 gives a gain of 16383.
int dos_volume_gain(int setting) {
    const int entry = setting < -1 ? 0 : std::min(setting / 2, 10);
    const int64_t level = std::clamp<int64_t>(anVolumeLevel[entry], 0, 64000);
    return int(level * 32767 / 64000);
}

int StartDosAudio(int full) {
    if (s_dos.started) return 1;
    if (!LoadWholeFile("GAMEDAT/MUSIC.MID", "MUSIC.MID", &s_dos.music)) {
        std::fputs("Unable to load GAMEDAT/MUSIC.MID.\n", stderr);
        return 0;
    }
    std::vector<uint8_t> timbres;
    if (!LoadWholeFile("GAMEDAT/SKYRLDR.TIM", "SKYRLDR.TIM", &timbres))
        return Fail("Unable to load GAMEDAT/SKYRLDR.TIM.\n");
    if (!packet_extract_entry(timbres.data(), timbres.size(), kTimbreEntry, &s_dos.bank,
                              &s_dos.bank_size))
        return Fail("Unable to decode KestrelFX AdLib timbres.\n");
    timbres = {};

    if (!full) {
        {
            std::lock_guard<std::mutex> lock(s_dos_mutex);
            s_dos.started = true;
            s_dos.full_mode = false;
        }
        UpdateDosVolumes();
        std::fputs("KestrelFX intro music enabled.\n", stderr);
        return 1;
    }
    // Only full mode creates this driver, which is why StartDosSoundEffect answers 0 in intro
    // mode.
    s_dos.effects = fx_create_effects(s_dos.bank, s_dos.bank_size, s_chips);
    if (!s_dos.effects) return Fail("Unable to initialize DOS AdLib sound effects.\n");
    win32_init_critical_section(&s_dos.device_lock);
    {
        std::lock_guard<std::mutex> lock(s_dos_mutex);
        s_dos.started = true;
        s_dos.full_mode = true;
    }
    // UpdateDosVolumes takes the non-recursive s_dos_mutex itself, so the block above has to end
    // first. Running it before the open gives the first callback its gains.
    UpdateDosVolumes();
    if (!s_dos.device_lock || !game_mixer_open(DosAudioCallback, &s_dos.device_lock, nullptr)) {
        StopDosAudio();
        return 0;
    }
    // Set only after the open succeeded, so StopDosAudio closes the mixer only when it was opened
    // here.
    s_dos.device_owned = true;
    std::fputs("DOS KestrelFX/AdLib audio enabled.\n", stderr);
    return 1;
}

void StopDosAudio() {
    // The close waits for a running callback, so nothing renders after it.
    if (s_dos.device_owned) game_mixer_close();
    {
        // Taken only after the close: a running callback needs this mutex to finish, and the close
        // waits for that callback.
        std::lock_guard<std::mutex> lock(s_dos_mutex);
        DropTrackLocked();
        if (s_dos.effects) fx_all_effects_off(s_dos.effects);
        fx_destroy(s_dos.effects);
        s_dos.effects = nullptr;
        win32_delete_critical_section(&s_dos.device_lock);
        std::free(s_dos.bank);
        // Under the lock: in intro mode the library's audio thread may be mixing.
        s_dos = DosAudioState{};
    }
}

void UpdateDosVolumes() {
    std::lock_guard<std::mutex> lock(s_dos_mutex);
    UpdateVolumesLocked();
}

void UpdateDosMusic() {
    if (!s_dos.started) return;
    int wanted;
    {
        std::lock_guard<std::mutex> lock(s_dos_mutex);
        UpdateVolumesLocked();
        if (!s_dos.full_mode && nMusicTrack != DOS_INTRO_TRACK) {
            DropTrackLocked();
            return;
        }
        // A tune that ended by itself clears the request only when it is still the requested one.
        // If track 5 ends while nMusicTrack is already 7, the code falls through and starts 7 in
        // the same call.
        if (s_dos.track && fx_is_finished(s_dos.track)) {
            const int ended = s_dos.playing_track;
            DropTrackLocked();
            sMusicDone = 1;
            if (ended == nMusicTrack) {
                nMusicTrack = -1;
                return;
            }
        }
        if (nMusicTrack == s_dos.playing_track) return;
        if (nMusicTrack == -1) {
            DropTrackLocked();
            sMusicDone = 1;
            return;
        }
        wanted = nMusicTrack;
    }

    // Unpacking and parsing stay outside the lock: the audio thread never waits for them.
    uint8_t* midi = nullptr;
    size_t midi_size = 0;
    if (!packet_extract_entry(s_dos.music.data(), s_dos.music.size(), wanted, &midi, &midi_size)) {
        std::fprintf(stderr, "Unable to decode KestrelFX music track %d.\n", wanted);
        // Withdrawing the request keeps the next poll from decoding the same entry again; that
        // poll also drops a tune still playing.
        nMusicTrack = -1;
        sMusicDone = 1;
        return;
    }
    FxInstance* built = fx_create_music(midi, midi_size, s_dos.bank, s_dos.bank_size, s_chips);
    std::free(midi);
    if (!built) {
        std::fprintf(stderr, "Unable to parse KestrelFX music track %d.\n", wanted);
        nMusicTrack = -1;
        sMusicDone = 1;
        return;
    }
    std::lock_guard<std::mutex> lock(s_dos_mutex);
    if (nMusicTrack != wanted) {
        fx_destroy(built); // a newer request came in meanwhile
        return;
    }
    // The old tune is dropped only now that its successor is complete, so it keeps sounding while
    // the new one is unpacked.
    DropTrackLocked();
    s_dos.track = built;
    s_dos.playing_track = wanted;
    sMusicDone = 0;
}

int GetDosMusicPosition() {
    if (!s_dos.started) return -1;
    std::lock_guard<std::mutex> lock(s_dos_mutex);
    if (!s_dos.track) return -1;
    return int(fx_marker(s_dos.track));
}

// Successive calls for the shared effect get owners 0x40, 0x41, 0x40 and so on, whatever owner the
// caller passes; every other effect keeps its caller's owner.
int StartDosSoundEffect(int effect, int volume, int pan, int owner, int loop) {
    if (!s_dos.started || !s_dos.effects) return 0;
    std::lock_guard<std::mutex> lock(s_dos_mutex);
    uint32_t who = uint32_t(owner);
    if (effect == DOS_SHARED_EFFECT)
        who = DOS_SHARED_EFFECT_OWNER + (s_dos.shared_effect_count++ & 1);
    return fx_start_effect(s_dos.effects, effect, volume, pan, who, loop);
}

void StopDosSoundEffects() {
    nAfterburnerSound = 0;
    std::lock_guard<std::mutex> lock(s_dos_mutex);
    if (s_dos.effects) fx_all_effects_off(s_dos.effects);
}

// Leaves the buffer's contents in place, since it adds to a mix already there. Full mode returns
// early because DosAudioCallback renders the same track for its own device.
void MixDosMusic(uint8_t* buffer, int bytes) {
    if (!buffer || bytes <= 0) return;
    std::lock_guard<std::mutex> lock(s_dos_mutex);
    if (!s_dos.started || s_dos.full_mode || !s_dos.track) return;
    fx_render_music(s_dos.track, reinterpret_cast<int16_t*>(buffer), bytes / GAME_MIXER_FRAME_BYTES,
                    s_dos.music_gain);
}

// Clearing comes first because the renderers add to the buffer; with neither driver present the
// device gets silence.
void DosAudioCallback(uint8_t* buffer, int bytes) {
    if (!buffer || bytes <= 0) return;
    std::memset(buffer, 0, size_t(bytes));
    std::lock_guard<std::mutex> lock(s_dos_mutex);
    int16_t* samples = reinterpret_cast<int16_t*>(buffer);
    const int frames = bytes / GAME_MIXER_FRAME_BYTES;
    if (s_dos.track) fx_render_music(s_dos.track, samples, frames, s_dos.music_gain);
    if (s_dos.effects) fx_render_effects(s_dos.effects, samples, frames, s_dos.effect_gain);
}

DosAudioGains dos_audio_gains() {
    std::lock_guard<std::mutex> lock(s_dos_mutex);
    return {s_dos.music_gain, s_dos.effect_gain};
}

int dos_audio_playing_track() {
    std::lock_guard<std::mutex> lock(s_dos_mutex);
    return s_dos.playing_track;
}

Win32LockSlot* dos_audio_device_lock() {
    return s_dos.device_lock ? &s_dos.device_lock : nullptr;
}

void dos_audio_set_chip_factory(const FmChipFactory& chips) {
    std::lock_guard<std::mutex> lock(s_dos_mutex);
    s_chips = chips;
}
