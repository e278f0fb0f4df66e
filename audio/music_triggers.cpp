// The music front end: every track request goes to the remastered songs first, sets the track
// the FM music follows, and steers the Streamer through one of three stream files.
#include "audio/music_triggers.h"

#include "audio/audio_services.h"
#include "audio/streamer.h"
#include "engine/packet.h"
#include "platform/dos.h"
#include "platform/event_queue.h"
#include "platform/paths.h"
#include "platform/startup.h"

#include <cstdio>

// Turns track requests into calls on a table of function pointers. A request enters through
// RequestMusic, passes the sound mode test, and QueueMusic then records the track, picks the
// stream file and sends an intensity, a trigger or a jump. nStreamMusicKind remembers which file
// is open and bit 0 of nStreamMusicPlaying whether play was asked for, so a repeated request
// neither reopens nor restarts the stream. StartStreamMusic sets the Streamer up, and
// PollStreamMusic has to be called again and again, since it carries the Streamer's playing state
// into sMusicDone.
int16_t nSoundMode = 4;
int32_t nMusicTrack = -1;
int16_t sMusicDone = 1;
int bStreamerStarted = 0;
int32_t nMusicOn = 1;
int32_t nStreamMusicKind = STREAM_NONE;
uint8_t nStreamMusicPlaying = 0;

namespace {

// By track 0..40.
constexpr int8_t kTrackStream[MUSIC_TRACKS] = {2, 2, 2, 2, 2, 2,  2, 2, 2, 2, 2, 2, 2, 2,
                                               2, 2, 2, 2, 2, -1, 0, 0, 0, 0, 0, 0, 0, 2,
                                               1, 1, 0, 2, 2, 1,  1, 0, 1, 1, 1, 1, 1};
// Read together with kTrackStream: track 25 has stream 0 and packet 6, so it is branch 6 of
// preflite.str. For mission tracks QueueMusic sends the track number and leaves the entry here
// unread.
constexpr int8_t kTrackPacket[MUSIC_TRACKS] = {5,  7, 7, 8,  9,  6,  15, 13, 16, 14, 17, 18, 10, 12,
                                               11, 4, 3, 1,  2,  -1, 1,  4,  3,  -1, 5,  6,  7,  -1,
                                               -1, 0, 0, 19, 20, 2,  1,  2,  3,  4,  5,  7,  6};
// Tracks 0..5 and 12..18.
constexpr uint32_t kIntensityTracks = 0x7F03F;

const char* const kStreamFile[3] = {"preflite.str", "posflite.str", "mission.str"};

// Filled by position, so the order must match the fields of MusicBackEnds. Neighbours of one
// signature, such as trigger and jump, would still compile if swapped.
const MusicBackEnds kRealBackEnds = {
    [] { return FindStreamsPath(); },
    [] { return Streamer_init(); },
    [] { Streamer_destroy(); },
    [](const char* path) { return Streamer_open(path); },
    [] { Streamer_close(); },
    [] { Streamer_play(); },
    [] { Streamer_stop(); },
    [](int character) { Streamer_trigger(character); },
    [](int character) { Streamer_jump(character); },
    [](int value) { Streamer_set_intensity(value); },
    [](uint16_t volume) { Streamer_set_volume(volume); },
    [] { return int(Streamer_get_trigger()); },
    [] { return int(Streamer_get_volume()); },
    [](int option, uintptr_t value) { Streamer_set_option(option, value); },
    [] { return (Streamer_flags.load() & STREAMER_PLAYING) ? 1 : 0; },
    [](int track) { song_request(track); },
    [] { song_stop(); },
};
// Never null, as music_set_back_ends swaps null for the real table. Only the pointer is kept, so a
// caller's table must outlive its use.
const MusicBackEnds* s_back = &kRealBackEnds;

SoundPlacement s_placement = nullptr;

// Modes 0 and 3 are the silent ones; the start value 4 plays. QueueMusic does not ask, so its
// callers have to.
bool MusicPlays() {
    return nSoundMode != 0 && nSoundMode != 3;
}

// Opens the stream file of the track's kind unless it is the open one; 19 and tracks above
// 40 close it.
void SelectStreamFile(int track) {
    // This test also keeps larger track numbers from indexing past the end of kTrackStream.
    if (track > 40 || track == TRACK_FM_INTRO) {
        if (track == TRACK_FM_INTRO) MonoDebugPrintf("ofx music");
        if (nStreamMusicKind >= 0) {
            CloseStreamMusic();
            nStreamMusicKind = STREAM_NONE;
        }
        return;
    }
    const int kind = kTrackStream[track];
    if (track == TRACK_TAILED) MonoDebugPrintf("being tailed");
    // Tracks of one kind share the open file, so going from track 0 to track 6 costs no reopening,
    // only a new packet or intensity.
    if (kind == nStreamMusicKind) return;
    if (kind == STREAM_MISSION) ClearStreamMusicTrigger();
    // Opening clears nStreamMusicPlaying, so the trigger that follows becomes a jump and a play.
    OpenStreamMusic(kStreamFile[kind]);
    nStreamMusicKind = kind;
}

} // namespace

void audio_set_sound_placement(SoundPlacement placement) {
    s_placement = placement;
}

SoundPlacement audio_sound_placement() {
    return s_placement;
}

void music_set_back_ends(const MusicBackEnds* calls) {
    s_back = calls ? calls : &kRealBackEnds;
}

// Gives -1 both for a track out of range and for one without a packet; the trigger and force calls
// send nothing for a negative packet.
int MusicTrackPacket(int track) {
    return track >= 0 && track < MUSIC_TRACKS ? kTrackPacket[track] : -1;
}

// The bound of 32 keeps the shift defined. Track 13: 0x7F03F >> 13 is 0x3F, bit 0 set, so true;
// track 6 gives 0x1FC0, bit 0 clear, so false.
bool MusicTrackIsIntensity(int track) {
    return track >= 0 && track < 32 && ((kIntensityTracks >> track) & 1u);
}

// ---- Requests ----

int RequestMusic(int track, int kind, int) {
    // QueueMusic's answer is dropped: the caller gets 1 even in a silent mode or for a skipped
    // repeat.
    if (MusicPlays()) QueueMusic(track, kind);
    return 1;
}

void RequestMusicStop() {
    if (MusicPlays()) StopMusic(0);
}

int IsMusicDone() {
    return MusicPlays() && sMusicDone ? 1 : 0;
}

int QueueMusic(int track, int kind) {
    if (track == -1) return 0;
    if (kind == QUEUE_STOP) {
        MonoDebugPrintf("queue_stop\n");
        StopMusic(0);
        nMusicTrack = -1;
        return 0;
    }
    MonoDebugPrintf("track_%02d ", track);
    // A repeat of one of these leaves song and stream untouched. Other tracks go through again and
    // send their packet once more.
    if ((track == 25 || track == 38 || track == 39 || track == 40) && track == nMusicTrack) {
        MonoDebugPrintf("skipping for QA\n");
        return 0;
    }
    s_back->song_request(track);
    nMusicTrack = track;
    SelectStreamFile(track);
    // Tested after SelectStreamFile, which may just have changed the kind.
    if (nStreamMusicKind == STREAM_MISSION) {
        // The mission stream's packets answer the track number itself: as the intensity its
        // keys are chosen by, or as the trigger character of a branch.
        if (MusicTrackIsIntensity(track)) {
            MonoDebugPrintf("flight_intensity %d ", track);
            SetStreamMusicIntensity(track);
            MonoDebugPrintf("\n");
            return 1;
        }
        // Track 6, for example, sends 6 here and not its table entry 15.
        MonoDebugPrintf("flight_trigger %d ", track);
        TriggerStreamMusic(track);
    } else {
        // May be -1, as for track 23: nothing is sent then, but a stopped stream still starts
        // playing.
        const int packet = MusicTrackPacket(track);
        switch (kind) {
        case QUEUE_START:
        case QUEUE_SWITCH:
            MonoDebugPrintf(kind == QUEUE_START ? " queue_start " : " queue_switch ");
            TriggerStreamMusic(packet);
            break;
        // These kinds jump even while the stream plays, where the two above only leave a trigger.
        case QUEUE_BREAK:
        case QUEUE_INTERRUPT:
            MonoDebugPrintf(kind == QUEUE_BREAK ? " queue_break " : " queue_interrupt ");
            ForceStreamMusic(packet);
            break;
        default:
            break;
        }
    }
    MonoDebugPrintf("\n");
    return 1;
}

// The stream file stays open and nStreamMusicKind keeps its value, so the next track of the same
// kind starts without a reopen.
void StopMusic(int) {
    MonoDebugPrintf("StopMusic ");
    nMusicTrack = -1;
    s_back->song_stop();
    StopStreamMusic();
    MonoDebugPrintf("\n");
}

// Kept from the DOS build, where they loaded, freed or cued a scene's music.
int LoadSceneMusic(int) {
    return 0;
}
int FreeSceneMusic(int) {
    return 0;
}
int CueResidentMusic(int) {
    return 0;
}

void SetMusicOn(int on) {
    MonoDebugPrintf("SetMusicOn %d\n", on);
}
void SetMusBreakpt(const void*, const void*) {
    MonoDebugPrintf("SetMusBreakpt\n");
}
void MusicIdleStub() {}

// The stop goes through the sound mode test; the flag is cleared in every mode.
void MusicOff() {
    RequestMusicStop();
    nMusicOn = 0;
    SetMusicOn(0);
}

// Starts no track by itself; it makes the two waits below wait again.
void MusicOn() {
    nMusicOn = 1;
    SetMusicOn(1);
}

void WaitMusicBreakpoint(const void* a, const void* b) {
    if (!MusicPlays()) return;
    if (nMusicOn) {
        SetMusBreakpt(a, b);
        // The stream's end is seen by its poll, which no present makes while this waits.
        while ((PollStreamMusic(), !sMusicDone) && !cEscapePressed && !KeyHit()) {
        }
    }
    StopMusic(0);
}

void WaitMusicKey() {
    if (!MusicPlays()) return;
    if (!nMusicOn) {
        RequestMusicStop();
        return;
    }
    for (;;) {
        // Asked before the key test, so a key that arrives between the two is still seen and does
        // not end in QuitForNoInput.
        const bool input_can_come = InputCanCome();
        if (cEscapePressed || KeyHit()) break;
        if (!input_can_come) QuitForNoInput("Waiting for a key over the music");
    }
    StopMusic(0);
}

// ---- The streamed music ----

void StartStreamMusic(SDL_Window* window) {
    if (!nWin95SoundLibrary) return;
    s_back->streamer_set_option(3, 1);
    s_back->streamer_set_option(0, reinterpret_cast<uintptr_t>(window));
    // Zero means success. DestroyStreamMusic relies on this flag to shut down only what was
    // started.
    if (s_back->streamer_init() == 0) bStreamerStarted = 1;
    s_back->streamer_set_intensity(25);
}

void DestroyStreamMusic() {
    if (!nWin95SoundLibrary || !bStreamerStarted) return;
    s_back->streamer_destroy();
    bStreamerStarted = 0;
}

void OpenStreamMusic(const char* name) {
    if (!nWin95SoundLibrary) return;
    const char* folder = s_back->streams_path();
    // This must not return, as the null folder would be formatted next.
    if (!folder) FatalNotice("Unable to locate streamed music.\n");
    char path[4096 + 64];
    // The folder already ends in '/', so the name follows directly.
    std::snprintf(path, sizeof path, "%s%s", folder, name);
    MonoDebugPrintf("Streamer_open %s", path);
    // The disc's names are upper case; the game asks for lower case.
    s_back->streamer_open(ResolveDataPath(path).c_str());
    nStreamMusicPlaying = 0;
}

void PlayStreamMusic() {
    if (!nWin95SoundLibrary || (nStreamMusicPlaying & 1)) return;
    nStreamMusicPlaying = 1;
    MonoDebugPrintf("Streamer_play");
    s_back->streamer_play();
}

void StopStreamMusic() {
    if (!nWin95SoundLibrary || !(nStreamMusicPlaying & 1)) return;
    MonoDebugPrintf("Streamer_stop");
    s_back->streamer_stop();
    nStreamMusicPlaying = 0;
}

// A stopped stream has no playing point to branch from, so the packet is forced instead.
void TriggerStreamMusic(int packet) {
    if (!nWin95SoundLibrary) return;
    if (!(nStreamMusicPlaying & 1)) {
        ForceStreamMusic(packet);
        return;
    }
    MonoDebugPrintf("Streamer_trigger %d", packet);
    if (packet >= 0) s_back->streamer_trigger(packet);
}

void ForceStreamMusic(int packet) {
    if (!nWin95SoundLibrary) return;
    MonoDebugPrintf("FORCE");
    // The jump comes before the play, so a stopped stream starts at the asked packet.
    if (packet >= 0) s_back->streamer_jump(packet);
    PlayStreamMusic();
}

void SetStreamMusicIntensity(int value) {
    if (!nWin95SoundLibrary) return;
    s_back->streamer_set_intensity(value);
    if (!(nStreamMusicPlaying & 1)) PlayStreamMusic();
}

// Calls the back end directly, since TriggerStreamMusic would start a stopped stream.
void ClearStreamMusicTrigger() {
    if (!nWin95SoundLibrary) return;
    s_back->streamer_trigger(255);
}

int GetStreamMusicTrigger() {
    return nWin95SoundLibrary ? s_back->streamer_get_trigger() : 0;
}

int GetMusicVolume() {
    return nWin95SoundLibrary ? s_back->streamer_get_volume() : 0;
}

void SetMusicVolume(uint16_t volume) {
    if (!nWin95SoundLibrary) return;
    s_back->streamer_set_volume(volume);
}

void CloseStreamMusic() {
    if (!nWin95SoundLibrary) return;
    MonoDebugPrintf("Streamer_close");
    s_back->streamer_close();
}

// Without the sound library sMusicDone keeps its value, 1 from the start, so WaitMusicBreakpoint
// does not hang.
void PollStreamMusic() {
    if (!nWin95SoundLibrary) return;
    sMusicDone = s_back->streamer_is_playing() ? 0 : 1;
}

// Resets variables only: no stream is stopped or closed, and the back-end table and the sound
// placement stay as set.
void ResetMusicTriggerState() {
    nSoundMode = 4;
    nMusicTrack = -1;
    sMusicDone = 1;
    bStreamerStarted = 0;
    nMusicOn = 1;
    nStreamMusicKind = STREAM_NONE;
    nStreamMusicPlaying = 0;
}
