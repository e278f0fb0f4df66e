/*
 * Builds the music and instrument files of the sample set in memory, and repacks the mission file
 * for the DOS edition. Each tune writes its events into an SmfWriter through Setup, Play, Chord
 * and Drums, and Build turns them into MIDI bytes; sample_add_fm_music packs the tracks in number
 * order and the timbre bank beside them. Program numbers link the two halves: the melodic programs
 * Setup selects need their timbres in sample_fm_timbres. The DOS step needs a set that
 * sample_compose has already filled, because it replaces a mission file that must exist.
 */
#include "tools/writers/sample_dos.h"

#include "tools/writers/mission_writer.h"
#include "tools/writers/sample_missions.h"
#include "tools/writers/smf_writer.h"

#include <utility>

namespace {

// Returns false in every case, so a caller can report and leave in one statement; with a null
// error the text is dropped.
bool Fail(std::string* error, const std::string& why) {
    if (error) *error = why;
    return false;
}

// Lengths are integer fractions of the division. A multiple of 16 keeps them whole, down to the
// 7/8 of an eighth that Play uses.
constexpr int kQuarter = SMF_DEFAULT_DIVISION;
constexpr int kEighth = kQuarter / 2;
constexpr int kSixteenth = kQuarter / 4;

// The tunes' programs and channels.
constexpr int kLeadProgram = 80, kBassProgram = 33, kPadProgram = 48, kBellProgram = 88;
// Channels count from zero, so 9 is the one MIDI calls channel 10, for percussion. Setup needs the
// first four to stay 0 to 3, since it indexes its tables by channel.
constexpr int kLead = 0, kBass = 1, kPad = 2, kBell = 3, kDrums = 9;
// The drum programs the percussion channels carry.
constexpr int kBassDrumProgram = 128, kSnareProgram = 114, kTomProgram = 113, kCymbalProgram = 135,
              kHiHatProgram = 132;

// Sets what the melodic timbres share. Drum, EffectTimbre and the pad overwrite some of these
// fields afterwards, so the values here are defaults.
FmTimbre Timbre(uint8_t program, FmOperator modulator, FmOperator carrier, uint8_t feedback) {
    FmTimbre t;
    t.program = program;
    t.modulator = modulator;
    t.carrier = carrier;
    t.feedback_connection = feedback;
    t.carrier_sensitivity = 4;
    t.bend_range = 16;
    return t;
}

// A drum of rhythm mode. The single-operator drums take the modulator's registers and the
// carrier's level from one operator, so both halves carry the same values.
FmTimbre Drum(uint8_t program, uint8_t voice, FmOperator op, FmOperator carrier) {
    // Only the bass drum uses the carrier argument; for the other voices op fills both places,
    // which is why their callers pass an empty one.
    FmTimbre t = Timbre(program, op, voice == FM_RHYTHM_BASS_DRUM ? carrier : op, 0x08);
    t.rhythm_voice = voice;
    t.carrier_sensitivity = 2;
    t.bend_range = 0;
    return t;
}

enum class EffectKind { zap, boom, hum, beep, clank, whistle };

// An effect's timbre: one of six kinds, varied by `variant` so that no two sound alike.
FmTimbre EffectTimbre(uint8_t program, EffectKind kind, int variant) {
    // The variant is the effect's index in kEffectPrograms, not its program number. The multiple
    // cycles through 1 to 4 and fills the low bits of the modulator's first byte for zap, boom and
    // beep; variant 6 gives 3.
    const uint8_t multiple = uint8_t(1 + variant % 4);
    FmTimbre t;
    switch (kind) {
    case EffectKind::zap: // a bright falling blip
        t = Timbre(program, {uint8_t(0x30 | multiple), 0x10, 0xF2, 0x17, 0x00},
                   {0x21, 0x00, 0xF4, 0x18, 0x00}, 0x0E);
        // The envelope starts between 2400 and 3424 and its first segment leads to 0. Variant 4
        // starts at 2400 + 1024 = 3424, with 200 as the segment's first value.
        t.envelope_start = int16_t(2400 + 256 * (variant % 5));
        t.segments[0] = {uint16_t(180 + 20 * (variant % 3)), 0};
        break;
    case EffectKind::boom: // noisy feedback sinking in pitch
        t = Timbre(program, {uint8_t(0x00 | multiple), 0x00, 0xF3, 0x05, 0x00},
                   {0x01, 0x00, 0xF2, 0x04, 0x00}, 0x0E);
        // The reverse of the zap: the start keeps its default and the segment leads below zero,
        // between -3000 and -3768. Variant 2 gives -3512.
        t.segments[0] = {40, int16_t(-3000 - 256 * (variant % 4))};
        break;
    case EffectKind::hum: // a sustained engine tone with a slow wobble
        // The second byte runs from 0x0C to 0x11 and the vibrato speed from 3 to 5, both taken
        // from the variant.
        t = Timbre(program, {uint8_t(0x22 | 0x20), uint8_t(0x0C + variant % 6), 0xF0, 0x0F, 0x00},
                   {0x21 | 0x20, 0x00, 0xF0, 0x0F, 0x00}, 0x0A);
        t.vibrato_speed = uint8_t(3 + variant % 3);
        t.vibrato_depth = 20;
        break;
    case EffectKind::beep: // a plain tone
        t = Timbre(program, {uint8_t(0x20 | multiple), 0x3F, 0xF0, 0x0F, 0x00},
                   {0x21 | 0x20, 0x00, 0xF0, 0x0F, 0x00}, 0x01);
        break;
    case EffectKind::clank: // inharmonic, ringing
        t = Timbre(program, {uint8_t(0x07 + variant % 3), 0x1A, 0xF5, 0x25, 0x02},
                   {0x01, 0x00, 0xF2, 0x34, 0x00}, 0x06);
        break;
    case EffectKind::whistle: // follows the sweeps of the effect scripts
        t = Timbre(program, {0x21 | 0x20, 0x28, 0xF1, 0x0F, 0x00},
                   {0x22 | 0x20, 0x00, 0xF1, 0x0F, 0x00}, 0x03);
        t.vibrato_speed = 6;
        t.vibrato_depth = 8;
        break;
    }
    // Set after the switch because each case assigns t afresh through Timbre, which puts the
    // sensitivity back to 4.
    t.carrier_sensitivity = 7;
    return t;
}

// The programs of the 36 effects (effect n at n - 1) and their kinds.
struct EffectProgram {
    // Tunes, drums and effects share one bank, so no number here repeats one of the programs
    // defined above.
    uint8_t program;
    EffectKind kind;
};
// Position counts: sample_fm_timbres passes the index as the variant, so moving a row changes its
// sound as well as the effect it serves. Effect 3 is index 2: program 38, a boom with multiple 3.
constexpr EffectProgram kEffectPrograms[36] = {
    {0, EffectKind::zap},    {1, EffectKind::whistle},  {38, EffectKind::boom},
    {3, EffectKind::clank},  {6, EffectKind::zap},      {7, EffectKind::boom},
    {8, EffectKind::beep},   {9, EffectKind::zap},      {10, EffectKind::clank},
    {11, EffectKind::beep},  {12, EffectKind::hum},     {13, EffectKind::hum},
    {14, EffectKind::zap},   {18, EffectKind::beep},    {19, EffectKind::hum},
    {20, EffectKind::boom},  {21, EffectKind::hum},     {22, EffectKind::whistle},
    {23, EffectKind::clank}, {40, EffectKind::whistle}, {41, EffectKind::boom},
    {42, EffectKind::zap},   {44, EffectKind::beep},    {45, EffectKind::beep},
    {46, EffectKind::clank}, {47, EffectKind::boom},    {63, EffectKind::zap},
    {124, EffectKind::beep}, {61, EffectKind::clank},   {62, EffectKind::boom},
    {105, EffectKind::zap},  {106, EffectKind::beep},   {108, EffectKind::boom},
    {109, EffectKind::boom}, {110, EffectKind::clank},  {111, EffectKind::zap},
};

// Notes as (MIDI note, length in eighths); note 0 is a rest. Each note sounds for 7/8 of its
// length.
using Phrase = std::vector<std::pair<int, int>>;

// Lays the notes end to end from tick `at` and returns the tick after the last one, so that
// phrases can be chained bar by bar.
uint32_t Play(SmfWriter& smf, int channel, uint32_t at, const Phrase& notes, int velocity) {
    for (const auto& [note, eighths] : notes) {
        const uint32_t length = uint32_t(eighths * kEighth);
        // A rest writes no event but still moves the time on. A note of 2 eighths sounds for 7/8
        // of a quarter, and the next one starts a full quarter after it.
        if (note) smf_note(smf, at, length * 7 / 8, channel, note, velocity);
        at += length;
    }
    return at;
}

// Strikes the notes together and releases them a sixteenth early, leaving a gap before the next
// chord. The length must exceed a sixteenth, as the subtraction is unsigned and would wrap; the
// shortest chord here lasts two beats.
void Chord(SmfWriter& smf, int channel, uint32_t at, uint32_t length,
           std::initializer_list<int> notes, int velocity) {
    for (int note : notes)
        smf_note(smf, at, length - kSixteenth, channel, note, velocity);
}

// A bar of sixteenths: K bass drum, S snare, h closed hi-hat, o open hi-hat, C crash, T tom,
// anything else a rest.
uint32_t Drums(SmfWriter& smf, uint32_t at, const char* pattern, int velocity) {
    // One character is one sixteenth, so 16 characters fill a bar of four beats. Rests advance the
    // time too, and the returned tick is where the next bar starts.
    for (const char* p = pattern; *p; ++p, at += kSixteenth) {
        int note = 0;
        // These are General MIDI percussion keys: on the drum channel the key picks the
        // instrument, not a pitch.
        switch (*p) {
        case 'K':
            note = 36;
            break;
        case 'S':
            note = 38;
            break;
        case 'h':
            note = 42;
            break;
        case 'o':
            note = 46;
            break;
        case 'C':
            note = 49;
            break;
        case 'T':
            note = 45;
            break;
        default:
            break;
        }
        // Four ticks short of the step, so that in a run such as SSSS each stroke is released
        // before the next one falls.
        if (note) smf_note(smf, at, kSixteenth - 4, kDrums, note, velocity);
    }
    return at;
}

// Each tune calls this before it writes notes. The tempo is in microseconds per quarter note, so
// 60,000,000 divided by it gives beats per minute: 500000 is 120.
void Setup(SmfWriter& smf, uint32_t tempo_us) {
    smf_tempo(smf, 0, tempo_us);
    const int programs[4] = {kLeadProgram, kBassProgram, kPadProgram, kBellProgram};
    const int volumes[4] = {112, 120, 84, 96};
    for (int channel = 0; channel < 4; ++channel) {
        smf_program(smf, 0, channel, programs[channel]);
        // Controller 7 is the channel volume; controller 10 is the pan, with 64 as the centre.
        smf_controller(smf, 0, channel, 7, volumes[channel]);
        smf_controller(smf, 0, channel, 10, 64);
    }
    // The drum channel gets a volume but no program change, since the key of each note chooses the
    // drum.
    smf_controller(smf, 0, kDrums, 7, 120);
}

Bytes Build(const SmfWriter& smf, uint32_t end_tick) {
    SmfBuildOptions options;
    // Each tune passes its nominal length, such as 16 beats for the logo, rather than the tick
    // where its last note stops.
    options.end_tick = end_tick;
    // Running status omits a status byte equal to the one before it, which shortens the track.
    options.running_status = true;
    Bytes out;
    // No error text is requested here; sample_add_fm_music judges a track by whether its bytes are
    // empty.
    smf_build(smf, &out, nullptr, options);
    return out;
}

// The opening logo: eight seconds in A minor. The cues 1..5 fall where the logo moves on: the
// letters settle (1), the glint (2), the fly-in ends (3), the sparkles burst (4) and fade (5).
Bytes LogoTrack() {
    SmfWriter smf;
    Setup(smf, 500000);
    const uint32_t beat = kQuarter;
    // The voices are written one by one and stay together only because their lengths add up: the
    // bell fills beats 0 to 8 with 16 eighths, the lead fills beats 8 to 16 with another 16, and
    // the bass has 32. Changing one length shifts the rest of that phrase against the others.
    Chord(smf, kPad, 0, 4 * beat, {57, 60, 64}, 80);
    Chord(smf, kPad, 4 * beat, 4 * beat, {53, 57, 60}, 80);
    Chord(smf, kPad, 8 * beat, 4 * beat, {55, 60, 64}, 84);
    Chord(smf, kPad, 12 * beat, 2 * beat, {55, 59, 62}, 84);
    Chord(smf, kPad, 14 * beat, 2 * beat, {57, 60, 64}, 90);
    Play(smf, kBell, 0,
         {{69, 1},
          {72, 1},
          {76, 1},
          {81, 1},
          {76, 1},
          {72, 1},
          {69, 1},
          {72, 1},
          {65, 1},
          {69, 1},
          {72, 1},
          {77, 1},
          {72, 1},
          {69, 1},
          {65, 1},
          {69, 1}},
         88);
    Play(smf, kBass, 0,
         {{45, 2},
          {45, 2},
          {45, 2},
          {45, 2},
          {41, 2},
          {41, 2},
          {41, 2},
          {41, 2},
          {48, 2},
          {48, 2},
          {48, 2},
          {48, 2},
          {43, 2},
          {43, 2},
          {45, 4}},
         110);
    Play(smf, kLead, 8 * beat, {{76, 2}, {74, 1}, {72, 1}, {74, 2}, {76, 2}, {79, 4}, {81, 4}},
         104);
    // The long note bends up a tone and comes back, with a touch of modulation.
    smf_controller(smf, 12 * beat, kLead, 1, 40);
    // Eight steps of 512, a thirty-second apart, take the bend from 8192, its centre, to 12288 at
    // beat 13. It holds there for the second half of note 79, which lasts from beat 12 to 14.
    for (int step = 1; step <= 8; ++step)
        smf_pitch_bend(smf, 12 * beat + uint32_t(step * kSixteenth / 2), kLead, 8192 + step * 512);
    // Bend and modulation belong to the channel, not to a note. Both are reset at beat 14, where
    // note 81 starts, or that note would begin bent.
    smf_pitch_bend(smf, 14 * beat, kLead, 8192);
    smf_controller(smf, 14 * beat, kLead, 1, 0);
    uint32_t at = 8 * beat;
    at = Drums(smf, at, "C.h.S.h.K.h.S.hh", 112);
    at = Drums(smf, at, "K.h.S.hKK.o.SSTT", 112);
    Drums(smf, at, "C...............", 120);
    // At half a second a beat the cues fall at 1, 3, 4.5, 5.5 and 6.5 seconds. A new tempo would
    // move them, so change both together.
    const uint32_t cues[SAMPLE_LOGO_CUES] = {2 * beat, 6 * beat, 9 * beat, 11 * beat, 13 * beat};
    for (int cue = 0; cue < SAMPLE_LOGO_CUES; ++cue)
        smf_marker(smf, cues[cue], uint8_t(cue + 1));
    return Build(smf, 16 * beat);
}

// The title: a marching tune in D minor, sixteen beats at 105 to the minute.
Bytes TitleTrack() {
    SmfWriter smf;
    // 60,000,000 / 105, rounded, is 571429 microseconds a beat.
    Setup(smf, 571429);
    const uint32_t beat = kQuarter;
    // Each phrase has 8 eighths, exactly one bar. Four chained bars therefore match the 32 eighths
    // of the lead and the four pad chords.
    const Phrase bass = {{38, 1}, {38, 1}, {50, 1}, {38, 1}, {38, 1}, {38, 1}, {50, 1}, {38, 1}};
    const Phrase bass_b = {{34, 1}, {34, 1}, {46, 1}, {34, 1}, {36, 1}, {36, 1}, {48, 1}, {36, 1}};
    uint32_t at = 0;
    for (int bar = 0; bar < 4; ++bar)
        at = Play(smf, kBass, at, bar % 2 ? bass_b : bass, 112);
    Play(smf, kLead, 0,
         {{62, 3},
          {65, 1},
          {69, 2},
          {67, 2},
          {65, 3},
          {64, 1},
          {62, 4},
          {70, 3},
          {69, 1},
          {67, 2},
          {65, 2},
          {64, 2},
          {65, 2},
          {62, 4}},
         108);
    Chord(smf, kPad, 0, 4 * beat, {50, 53, 57}, 70);
    Chord(smf, kPad, 4 * beat, 4 * beat, {46, 50, 53}, 70);
    Chord(smf, kPad, 8 * beat, 4 * beat, {50, 53, 57}, 70);
    Chord(smf, kPad, 12 * beat, 4 * beat, {45, 49, 52}, 74);
    at = 0;
    for (int bar = 0; bar < 3; ++bar)
        at = Drums(smf, at, "K...S.K.K...S...", 104);
    Drums(smf, at, "K...S.K.S.S.SSSS", 110);
    return Build(smf, 16 * beat);
}

// The briefing: slow chords under a bell, a cymbal and a tom roll, twelve beats.
Bytes BriefingTrack() {
    SmfWriter smf;
    // 80 beats a minute, so 12 beats take 9 seconds. Bell and bass each add up to 24 eighths,
    // counting the bell's rest.
    Setup(smf, 750000);
    const uint32_t beat = kQuarter;
    Chord(smf, kPad, 0, 4 * beat, {48, 55, 64}, 76);
    Chord(smf, kPad, 4 * beat, 4 * beat, {45, 52, 60}, 76);
    Chord(smf, kPad, 8 * beat, 4 * beat, {43, 50, 59}, 76);
    Play(smf, kBell, 0, {{76, 4}, {74, 2}, {72, 2}, {71, 6}, {0, 2}, {67, 4}, {71, 4}}, 80);
    Play(smf, kBass, 0, {{36, 8}, {33, 8}, {31, 8}}, 96);
    Drums(smf, 0, "C...............", 64);
    // Starts at beat 8 by its own tick instead of chaining from the call above, which leaves the
    // middle bar without drums.
    Drums(smf, 8 * beat, "T...T...T.T.C...", 72);
    return Build(smf, 12 * beat);
}

// The barracks: a swinging bass line and a lazy lead, twelve beats.
Bytes BarracksTrack() {
    SmfWriter smf;
    // 100 beats a minute, or 7.2 seconds for the 12 beats.
    Setup(smf, 600000);
    const uint32_t beat = kQuarter;
    Play(smf, kBass, 0,
         {{43, 2},
          {47, 1},
          {50, 1},
          {52, 2},
          {50, 2},
          {48, 2},
          {52, 1},
          {55, 1},
          {57, 2},
          {55, 2},
          {43, 2},
          {47, 1},
          {50, 1},
          {52, 2},
          {50, 2}},
         110);
    // Enters two beats after the bass; its 20 eighths then end at beat 12 together with the bass
    // line.
    Play(smf, kLead, 2 * beat,
         {{67, 3}, {69, 1}, {71, 4}, {72, 2}, {71, 2}, {67, 4}, {0, 2}, {62, 2}}, 96);
    uint32_t at = 0;
    for (int bar = 0; bar < 3; ++bar)
        at = Drums(smf, at, "K..hS..hK.KhS..h", 96);
    return Build(smf, 12 * beat);
}

// Every other track: four beats of its own, an arpeggio from a root that depends on the track.
Bytes MotifTrack(int track) {
    // The track must not be negative, because % keeps the sign and would index before kSteps.
    // Tempo, root and starting step repeat every 7, 12 and 8 tracks, so together only after 168,
    // which keeps the motifs among tracks 0 to 40 distinct.
    SmfWriter smf;
    Setup(smf, uint32_t(450000 + 10000 * (track % 7)));
    static const int kSteps[8] = {0, 3, 7, 10, 12, 10, 7, 3};
    const int root = 48 + track % 12;
    Phrase line;
    // The track rotates the arpeggio. Track 3 has tempo 480000 and root 51 and starts at step 10,
    // giving 61, 63, 61, 58, 54, 51, 54, 58.
    for (int i = 0; i < 8; ++i)
        line.push_back({root + kSteps[(i + track) % 8], 1});
    Play(smf, kLead, 0, line, 100);
    // An octave below the root, then five semitones lower; the lowest root, 48, reaches 31. Two
    // notes of 4 eighths match the line's eight.
    Play(smf, kBass, 0, {{root - 12, 4}, {root - 17, 4}}, 104);
    Drums(smf, 0, track % 2 ? "K...S...K.K.S..." : "K.h.S.h.K.h.S.h.", 100);
    return Build(smf, 4 * kQuarter);
}

} // namespace

std::vector<FmTimbre> sample_fm_timbres() {
    std::vector<FmTimbre> bank;
    bank.push_back(
        Timbre(kLeadProgram, {0x21, 0x1A, 0xF4, 0x56, 0x00}, {0x21, 0x00, 0xF3, 0x46, 0x00}, 0x0C));
    bank.push_back(
        Timbre(kBassProgram, {0x01, 0x14, 0xF8, 0x77, 0x00}, {0x01, 0x00, 0xF6, 0x68, 0x00}, 0x08));
    FmTimbre pad = Timbre(kPadProgram, {0x61 | 0x20, 0x1E, 0x71, 0x24, 0x00},
                          {0x61 | 0x20, 0x02, 0x62, 0x15, 0x00}, 0x06);
    pad.vibrato_speed = 4;
    pad.vibrato_depth = 12;
    pad.modulation_factor = 64;
    bank.push_back(pad);
    bank.push_back(
        Timbre(kBellProgram, {0x07, 0x22, 0xF5, 0x25, 0x00}, {0x01, 0x00, 0xF2, 0x34, 0x00}, 0x02));
    bank.push_back(Drum(kBassDrumProgram, FM_RHYTHM_BASS_DRUM, {0x00, 0x0B, 0xF8, 0x66, 0x00},
                        {0x00, 0x00, 0xF6, 0x67, 0x00}));
    bank.push_back(Drum(kSnareProgram, FM_RHYTHM_SNARE, {0x0C, 0x00, 0xF8, 0xB5, 0x00}, {}));
    bank.push_back(Drum(kTomProgram, FM_RHYTHM_TOM, {0x04, 0x00, 0xF7, 0xB5, 0x00}, {}));
    bank.push_back(Drum(kCymbalProgram, FM_RHYTHM_CYMBAL, {0x01, 0x00, 0xF5, 0x35, 0x00}, {}));
    bank.push_back(Drum(kHiHatProgram, FM_RHYTHM_HI_HAT, {0x01, 0x00, 0xF8, 0x77, 0x00}, {}));
    for (int e = 0; e < 36; ++e)
        bank.push_back(EffectTimbre(kEffectPrograms[e].program, kEffectPrograms[e].kind, e));
    return bank;
}

Bytes sample_music_track(int track) {
    switch (track) {
    case SAMPLE_LOGO_TRACK:
        return LogoTrack();
    case SAMPLE_TITLE_TRACK:
        return TitleTrack();
    case SAMPLE_BRIEFING_TRACK:
        return BriefingTrack();
    case SAMPLE_BARRACKS_TRACK:
        return BarracksTrack();
    // A number without a written tune gets a motif, so there are no holes in the range that
    // sample_add_fm_music walks.
    default:
        return MotifTrack(track);
    }
}

// Both files go in through sample_put_file, without an install record of their own. A false return
// can leave MUSIC.MID in the set without its timbres, so a set that failed here should be dropped.
bool sample_add_fm_music(SampleData& set, std::string* error) {
    const std::string data = std::string(SAMPLE_DATA_FOLDER) + "/";
    std::string why;
    PacketWriter music;
    for (int track = 0; track < SAMPLE_MUSIC_TRACKS; ++track) {
        const Bytes midi = sample_music_track(track);
        // Entry number and track number are the same, so an empty track ends the step; skipping it
        // would renumber the later ones.
        if (midi.empty()) return Fail(error, "music track " + std::to_string(track) + " is empty");
        packet_add_lzw(music, midi);
    }
    Bytes music_file;
    if (!packet_build(music, &music_file, &why))
        return Fail(error, std::string(SAMPLE_MUSIC_NAME) + ": " + why);
    if (!sample_put_file(set, data + SAMPLE_MUSIC_NAME, music_file, error)) return false;

    Bytes bank;
    if (!fm_bank_bytes(sample_fm_timbres(), &bank, &why)) return Fail(error, why);
    PacketWriter timbres;
    // This text only occupies entry 0, so that the bank becomes entry 1. The sizeof less 1 leaves
    // off the terminating zero.
    const char label[] = "Skyreach Prism FM timbres";
    Bytes head;
    put_bytes(head, label, sizeof label - 1);
    packet_add_stored(timbres, head); // entry 0: not read
    packet_add_lzw(timbres, bank);
    Bytes timbre_file;
    if (!packet_build(timbres, &timbre_file, &why))
        return Fail(error, std::string(SAMPLE_TIMBRE_NAME) + ": " + why);
    return sample_put_file(set, data + SAMPLE_TIMBRE_NAME, timbre_file, error);
}

bool sample_add_dos_edition(SampleData& set, std::string* error) {
    const std::string data = std::string(SAMPLE_DATA_FOLDER) + "/";
    // The mission file as the DOS edition packs it: its first entry's kind tells the editions
    // apart. Same name and game file index, so INSTALL.DAT stays as it is.
    const std::string module = data + SAMPLE_MISSION_NAME;
    // Tested first because set.files[module] below would create a missing entry, while this step
    // is meant to replace one that already has its install record.
    if (!set.files.count(module)) return Fail(error, module + " is missing before the DOS step");
    PacketWriter missions;
    if (!mission_file_packets(sample_mission_file(), &missions, error, false)) return false;
    std::string why;
    // Written straight into the map slot, as sample_put_file refuses a path that is already taken.
    if (!packet_build(missions, &set.files[module], &why)) return Fail(error, module + ": " + why);
    // The FM music comes with both layouts; a set composed without it gets it here.
    if (set.files.count(data + SAMPLE_MUSIC_NAME)) return true;
    // MUSIC.MID stands for both music files in the test above. Running this step on a set that has
    // it would fail on the taken path.
    return sample_add_fm_music(set, error);
}

bool sample_compose_dos(SampleData& set, std::string* error) {
    // The order matters: the DOS step needs the mission file that the composition adds.
    return sample_compose(set, error) && sample_add_dos_edition(set, error);
}

bool sample_data_write_dos(const std::string& dir, std::string* error) {
    SampleData set;
    // The write is reached only when every composing step has succeeded.
    return sample_compose_dos(set, error) && sample_write(set, dir, error);
}
