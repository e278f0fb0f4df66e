/*
 * Synthesises the sample's sounds from sines and seeded noise: numbered "snd " chunks, the
 * afterburner's run-down and spoken lines as AIFF files. Effects are built as waves of doubles,
 * brought to a set peak, turned into bytes and wrapped by Snd. Speech goes from text through Words
 * and Speak, which also reports where each word's marker lies; Radio uses the same voice with a
 * narrower band. The public getters build their results on first use and keep them. Each noise
 * source starts from a fixed seed, so changing a seed or the order of draws changes the sound.
 */
#include "tools/writers/sample_nebulon_sound.h"

#include "tools/writers/nbl_audio_writers.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kEffectRate = 22050;
constexpr int kVoiceRate = 11025;
// The afterburner's loop, in samples at its rate: 0..13044 once, then 9208..13044 for ever.
constexpr int kBurnLoopStart = 9208, kBurnLoopEnd = 13045;
// 3837 samples, about 0.35 seconds at the voice rate. The end is one past the last sample played,
// so no further 1 is needed.
constexpr int kBurnPeriod = kBurnLoopEnd - kBurnLoopStart;

using Wave = std::vector<double>;

// A small generator with its state in the open: the same seed gives the same noise on each run.
// The state wraps at 32 bits by the rules of unsigned arithmetic.
struct Random {
    uint32_t state;
    double Next() {
        state = state * 1664525u + 1013904223u;
        // The upper 24 bits over 2^24 give 0 up to but not including 1, so scaling by an array's
        // length yields a valid index.
        return double(state >> 8) / double(1u << 24);
    }
    double Signed() { return 2 * Next() - 1; }
};

// Whole part in the upper 16 bits, fraction in the lower: 11025 becomes 0x2B110000. Rates must
// stay below 65536.
uint32_t Fixed(int rate_hz) {
    return uint32_t(rate_hz) << 16;
}

// Soft edges, so that no effect starts or stops with a click.
double Edge(double t, double length, double attack, double release) {
    // A gain from 0 to 1. Where attack and release overlap in a short sound, the lower of the two
    // counts; beyond the end the gain stays 0.
    double e = 1;
    if (t < attack) e = t / attack;
    if (t > length - release) e = std::min(e, std::max(0.0, (length - t) / release));
    return e;
}

void LowPass(Wave& w, int rate, double cutoff_hz) {
    // A one-pole filter in place, starting from silence. The share of each new sample follows from
    // the cutoff: 900 Hz at 11025 samples a second gives an `a` of about 0.40.
    const double a = 1 - std::exp(-2 * kPi * cutoff_hz / rate);
    double y = 0;
    for (double& x : w)
        x = y += a * (x - y);
}

void HighPass(Wave& w, int rate, double cutoff_hz) {
    // What the low-pass lets through is taken away from the original, hence the copy, as LowPass
    // overwrites its argument.
    Wave low = w;
    LowPass(low, rate, cutoff_hz);
    for (size_t i = 0; i < w.size(); ++i)
        w[i] -= low[i];
}

// Scaled so that its loudest sample reaches `peak`.
void Normalise(Wave& w, double peak) {
    // The tiny floor keeps a silent or empty wave from dividing by zero.
    double most = 1e-9;
    for (double x : w)
        most = std::max(most, std::fabs(x));
    for (double& x : w)
        x *= peak / most;
}

Bytes Unsigned8(const Wave& w) {
    Bytes out(w.size());
    // Silence is 128 and full scale runs from 1 to 255; 0.5 gives 192. The clamp stops louder
    // samples from wrapping round in the byte.
    for (size_t i = 0; i < w.size(); ++i)
        out[i] = uint8_t(std::lround(128 + 127 * std::clamp(w[i], -1.0, 1.0)));
    return out;
}

// A tone gliding from f0 to f1 with a few overtones, dying away at `decay` per second.
Wave Glide(double seconds, double f0, double f1, double decay, double bright) {
    const int n = int(seconds * kEffectRate);
    Wave w(static_cast<size_t>(n));
    double phase = 0;
    for (int i = 0; i < n; ++i) {
        const double t = double(i) / kEffectRate;
        // The pitch moves by equal ratios in equal times: from 1800 to 320 Hz it passes about 759
        // Hz halfway. Both ends must be above 0.
        const double f = f0 * std::pow(f1 / f0, t / seconds);
        // Phase is summed step by step because the frequency changes; multiplying the current
        // frequency by the time would bend the pitch away from the glide.
        phase += 2 * kPi * f / kEffectRate;
        const double v = std::sin(phase) + bright * std::sin(2 * phase) / 2 +
                         bright * bright * std::sin(3 * phase) / 3;
        w[size_t(i)] = v * std::exp(-decay * t) * Edge(t, seconds, 0.004, 0.03);
    }
    return w;
}

// Noise through a low-pass whose cutoff moves from c0 to c1, swelling and fading.
Wave Rush(double seconds, double c0, double c1, double attack, uint32_t seed) {
    const int n = int(seconds * kEffectRate);
    Wave w(static_cast<size_t>(n));
    Random r{seed};
    double y = 0, z = 0;
    for (int i = 0; i < n; ++i) {
        const double t = double(i) / kEffectRate;
        const double c = c0 * std::pow(c1 / c0, t / seconds);
        // The cutoff moves with each sample, so the coefficient is worked out anew here instead of
        // calling LowPass. Two such filters in a row make the slope steeper.
        const double a = 1 - std::exp(-2 * kPi * c / kEffectRate);
        y += a * (r.Signed() - y);
        z += a * (y - z);
        // The release takes all the time the attack leaves, so the noise fades as soon as it has
        // swelled.
        w[size_t(i)] = z * Edge(t, seconds, attack, seconds - attack);
    }
    return w;
}

Wave Mix(const Wave& a, const Wave& b, double gain_b) {
    // The longer wave sets the length and the shorter one counts as silence after its end. The sum
    // may pass 1; BuildChunks brings effects back to 0.8.
    Wave w(std::max(a.size(), b.size()), 0.0);
    for (size_t i = 0; i < a.size(); ++i)
        w[i] += a[i];
    for (size_t i = 0; i < b.size(); ++i)
        w[i] += gain_b * b[i];
    return w;
}

// A bell-like ping: partials at inharmonic ratios, each dying at its own pace.
Wave Bell(double seconds, double f) {
    const int n = int(seconds * kEffectRate);
    Wave w(static_cast<size_t>(n));
    const double ratio[] = {1, 2.76, 5.40}, level[] = {1, 0.4, 0.15}, decay[] = {4, 7, 11};
    for (int i = 0; i < n; ++i) {
        const double t = double(i) / kEffectRate;
        double v = 0;
        // The higher partials start quieter and die faster, which leaves the lowest one ringing
        // alone.
        for (int k = 0; k < 3; ++k)
            v += level[k] * std::sin(2 * kPi * f * ratio[k] * t) * std::exp(-decay[k] * t);
        w[size_t(i)] = v * Edge(t, seconds, 0.003, 0.05);
    }
    return w;
}

// `count` soft beeps of `on` seconds, `gap` apart, alternating between f and g.
Wave Beeps(int count, double on, double gap, double f, double g) {
    Wave w;
    for (int k = 0; k < count; ++k) {
        const double pitch = k % 2 ? g : f;
        for (int i = 0; i < int(on * kEffectRate); ++i) {
            const double t = double(i) / kEffectRate;
            w.push_back(0.8 * std::sin(2 * kPi * pitch * t) * Edge(t, on, 0.008, 0.02));
        }
        // The gap follows each beep, the last one too: four beeps of 0.06 with gaps of 0.07
        // seconds last 0.52 seconds.
        w.resize(w.size() + size_t(gap * kEffectRate), 0.0);
    }
    return w;
}

// Crackling static: noise in short bursts of random loudness.
Wave Static(double seconds, uint32_t seed) {
    Wave w = Rush(seconds, 3000, 2000, 0.01, seed);
    // A seed of its own, so that the bursts don't follow the same numbers as the noise they shape.
    Random r{seed * 7 + 1};
    double level = 0;
    for (size_t i = 0; i < w.size(); ++i) {
        // A new level about every 10 milliseconds: three times in ten it drops to a fifth,
        // otherwise the noise passes at full strength.
        if (i % 220 == 0) level = r.Next() < 0.3 ? 0.2 : 1;
        w[i] *= level;
    }
    HighPass(w, kEffectRate, 400);
    return w;
}

// Numbers with a sound of their own come first; the others fall into one of six families by
// remainder, with pitch or noise seed drawn from the number in most of them. So 7 is a glide from
// 1680 Hz and 9 a bell at 620 Hz. The loudness varies here and is evened out by the caller.
Wave Effect(int id) {
    switch (id) {
    case 8: // the player's laser
        return Glide(0.28, 1800, 320, 6, 0.6);
    case 26: // a laser fired by the other side
        return Glide(0.30, 1100, 180, 5, 0.9);
    case 21: // seeking a lock
        return Beeps(4, 0.06, 0.07, 1040, 1040);
    case 22: // locked
        return Beeps(1, 0.45, 0.02, 1560, 1560);
    case 23: // the screen's static
        return Static(0.45, 23);
    case 24: // the cockpit hit
        return Mix(Glide(0.5, 110, 45, 6, 0.3), Rush(0.4, 3000, 200, 0.005, 24), 1.6);
    case 25: // the ejector jams: two dull knocks
        return Mix(
            Bell(0.18, 180),
            [] {
                // Leading silence sets the second knock 0.12 seconds after the first, which is
                // still ringing then.
                Wave w(size_t(0.12 * kEffectRate), 0.0);
                const Wave knock = Bell(0.2, 150);
                w.insert(w.end(), knock.begin(), knock.end());
                return w;
            }(),
            1.0);
    case 32: // damage alarm
        return Beeps(6, 0.12, 0.03, 620, 830);
    default:
        break;
    }
    // The first game's effects by number: a family of shots, explosions, rushes and signals.
    switch (id % 6) {
    case 0:
        return Mix(Rush(0.9, 2500, 90, 0.005, uint32_t(id)), Glide(0.8, 70, 35, 4, 0.2), 0.8);
    case 1:
        return Glide(0.22, 1400.0 + 40 * id, 400, 7, 0.5);
    case 2:
        return Rush(0.7, 300, 2400, 0.3, uint32_t(id));
    case 3:
        return Bell(0.5, 440.0 + 20 * id);
    case 4:
        return Beeps(2, 0.08, 0.05, 700.0 + 15 * id, 900.0 + 15 * id);
    default:
        return Mix(Glide(0.35, 200, 90, 8, 0.4), Rush(0.3, 1500, 300, 0.005, uint32_t(id)), 0.7);
    }
}

// The afterburner's steady roar: partials whose period is the loop's, so that the loop joins.
const Wave& BurnPeriod() {
    // Built once, as both the burn and its run-down read it.
    static const Wave period = [] {
        // Noise filtered round a circle (each filter settles over one turn first, so its state
        // wraps): a roar that darkens upwards, with a deep hum of whole cycles under it.
        Wave w(static_cast<size_t>(kBurnPeriod));
        Random r{12};
        for (double& x : w)
            x = r.Signed();
        // The first pass only brings `y` to the state it has at the end of a turn; the second
        // writes. Starting from 0 instead would leave a step where the last sample meets the
        // first.
        for (const double cutoff : {1800.0, 700.0}) {
            const double a = 1 - std::exp(-2 * kPi * cutoff / kVoiceRate);
            double y = 0;
            for (const double x : w) // once round to settle
                y += a * (x - y);
            for (double& x : w)
                x = y += a * (x - y);
        }
        // Bringing the noise to 1 first makes the hum's levels a half and a quarter of its peak,
        // whatever the filters took away.
        Normalise(w, 1.0);
        for (int i = 0; i < kBurnPeriod; ++i)
            for (const auto& [cycles, level] : {std::pair{24, 0.5}, std::pair{48, 0.25}})
                w[size_t(i)] += level * std::sin(2 * kPi * cycles * i / kBurnPeriod);
        Normalise(w, 0.55);
        return w;
    }();
    return period;
}

Bytes Afterburner() {
    const Wave& roar = BurnPeriod();
    Random r{1212};
    double y = 0;
    Wave w(static_cast<size_t>(kBurnLoopEnd));
    // Must stay below kBurnLoopStart. From sample 7000 on the whoosh has gone and only the
    // periodic roar is left, which is what makes the loop join.
    constexpr int kSwell = 7000; // ignition's whoosh into the steady roar
    for (int i = 0; i < kBurnLoopEnd; ++i) {
        const double cut = 200 + 2200 * std::min(1.0, double(i) / 3000);
        y += (1 - std::exp(-2 * kPi * cut / kVoiceRate)) * (r.Signed() - y);
        const double blend = std::min(1.0, double(i) / kSwell);
        const double whoosh = y * 1.4 * std::min(1.0, i / 400.0) * (1 - blend);
        // Indexing by the remainder joins the loop although its start is no multiple of the
        // period: samples 9208 and 13045 both read place 1534 of the roar.
        w[size_t(i)] = roar[size_t(i % kBurnPeriod)] * blend + whoosh;
    }
    return Unsigned8(w);
}

// The roar running down after the afterburner: its partials, darker and fading.
Bytes AfterburnerEnd() {
    const Wave& roar = BurnPeriod();
    const int n = int(0.8 * kVoiceRate);
    Wave w(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        w[size_t(i)] = roar[size_t(i % kBurnPeriod)] * std::exp(-4.0 * i / kVoiceRate);
    LowPass(w, kVoiceRate, 900);
    Normalise(w, 0.6);
    // The edges come last, after the filter and the scaling, so that the finished sound starts and
    // ends at silence.
    for (int i = 0; i < n; ++i)
        w[size_t(i)] *= Edge(double(i) / kVoiceRate, 0.8, 0.002, 0.1);
    return Unsigned8(w);
}

// ---- A small formant voice for the spoken lines and the radio --------------------------------

struct Formants {
    double f1, f2, f3, level;
};

// Expects lower case, so callers convert first. Letters not listed still get formants, and with
// them a usable table, but no voice.
Formants LetterFormants(char c) {
    switch (c) {
    case 'a':
        return {730, 1090, 2440, 1};
    case 'e':
        return {530, 1840, 2480, 1};
    case 'i':
    case 'y':
        return {300, 2250, 3000, 0.9};
    case 'o':
        return {570, 840, 2410, 1};
    case 'u':
    case 'w':
        return {320, 870, 2240, 0.9};
    case 'm':
    case 'n':
        return {280, 1200, 2500, 0.45};
    case 'l':
    case 'r':
        return {380, 1300, 1700, 0.6};
    case 'b':
    case 'd':
    case 'g':
    case 'v':
    case 'z':
    case 'j':
        return {300, 1500, 2500, 0.4};
    default:
        return {500, 1500, 2500, 0}; // breath only
    }
}

// Letters spoken with stronger noise. "z" and "j" are voiced as well, so they get both.
bool Hissed(char c) {
    return std::string("sfthckpxqzj").find(c) != std::string::npos;
}

// One pitch period of a voiced sound with these formants, at 256 points.
std::array<double, 256> PeriodOf(const Formants& f) {
    constexpr double kReference = 120;
    std::array<double, 256> table{};
    // Harmonics 1 to 41 of 120 Hz, 4920 Hz being the last below the limit. Each is as strong as
    // its nearness to the formants makes it, then weakened by its number. The table is played
    // faster for a higher pitch and the formants rise with it: at 150 Hz the one at 730 sounds
    // near 912.
    for (int k = 1; k * kReference < 5000; ++k) {
        const double h = k * kReference;
        double gain = 0;
        for (const auto& [centre, width] :
             {std::pair{f.f1, 90.0}, std::pair{f.f2, 110.0}, std::pair{f.f3, 160.0}})
            gain += 1 / (1 + std::pow((h - centre) / width, 2));
        for (int i = 0; i < 256; ++i)
            table[size_t(i)] += gain / k * std::sin(2 * kPi * k * i / 256.0);
    }
    return table;
}

// One table for each byte value, made on the first call, so upper and lower case give equal
// tables. The tables stay in place afterwards, which lets Speak hold pointers to them. The index
// is cast because a plain char may be negative.
const std::array<double, 256>& Period(char c) { // any case
    static const std::vector<std::array<double, 256>> tables = [] {
        std::vector<std::array<double, 256>> all;
        for (int k = 0; k < 256; ++k)
            all.push_back(PeriodOf(LetterFormants(char(std::tolower(k)))));
        return all;
    }();
    return tables[uint8_t(c)];
}

// Speaks `words`: each word starts one letter after its marker (the mouth shows a letter when
// it ends), a letter lasting `letter_ticks` 60ths of a second; gaps between words. Marker frames
// come back through `at`.
Wave Speak(const std::vector<std::string>& words, double pitch, uint32_t seed, int letter_ticks,
           std::vector<uint32_t>* at) {
    const double kLetter = letter_ticks / 60.0;
    // Samples in a letter, rounded down: 5 ticks give 918.
    const int letter = int(kLetter * kVoiceRate);
    // An eighth of a second of silence leads in, so the first marker is at sample 1378 and, with 5
    // ticks, the first word sounds from 2296.
    Wave w(size_t(kVoiceRate / 8), 0.0);
    Random r{seed};
    double phase = 0, noise = 0;
    // Each word counts as its letters plus 3 for the gap, the same sum `spoken` goes through
    // below, so that the pitch falls evenly from 1.1 towards 0.9 of its base across the line.
    const double total = [&] {
        double letters = 0;
        for (const std::string& word : words)
            letters += double(word.size() + 3);
        return letters;
    }();
    double spoken = 0;
    for (const std::string& word : words) {
        // Marked before the pause of one letter goes in, which is what puts the marker ahead of
        // the sound.
        at->push_back(uint32_t(w.size()));
        w.resize(w.size() + size_t(letter), 0.0);
        const double length = double(word.size()) * kLetter;
        // Words must not be empty, as the first letter is read here. Starting from that letter
        // itself means there is no glide into it.
        const std::array<double, 256>* from = &Period(word[0]);
        double from_level = LetterFormants(char(std::tolower(uint8_t(word[0])))).level;
        for (size_t k = 0; k < word.size(); ++k) {
            const Formants f = LetterFormants(char(std::tolower(uint8_t(word[k]))));
            const std::array<double, 256>* to = &Period(word[k]);
            const bool hiss = Hissed(char(std::tolower(uint8_t(word[k]))));
            for (int i = 0; i < letter; ++i) {
                const double t = (double(k) * letter + i) / kVoiceRate;
                // The first 35 hundredths of a letter cross-fade from the one before; the rest
                // holds the new sound.
                const double blend = std::min(1.0, i / (0.35 * letter));
                // The voice falls through the line, with a little lilt on each word.
                const double f0 =
                    pitch * (1.1 - 0.2 * spoken / total) * (1 + 0.05 * std::sin(kPi * t / length));
                // Counted in table points, 256 to a pitch period, and carried on over letters and
                // words so the wave doesn't jump. At 110 Hz a sample moves on by about 2.6 points.
                phase += 256 * f0 / kVoiceRate;
                const size_t p = size_t(phase) & 255;
                const double voiced =
                    (*from)[p] * from_level * (1 - blend) + (*to)[p] * f.level * blend;
                // `noise` follows the random values slowly; taking it from a fresh one leaves
                // mostly the high part, which sounds like breath.
                noise += 0.6 * (r.Signed() - noise);
                const double breath = (hiss ? 0.1 : 0.015) * (r.Signed() - noise);
                w.push_back((0.25 * voiced + breath) * Edge(t, length, 0.02, 0.05));
            }
            from = to;
            from_level = f.level;
            spoken += 1;
        }
        spoken += 3;
        w.resize(w.size() + size_t(0.12 * kVoiceRate), 0.0);
    }
    return w;
}

std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    size_t at = 0;
    while (at < text.size()) {
        // Without a further space the search gives npos, and the smaller value is the text's end,
        // which also ends the loop. Repeated spaces yield no empty words, as Speak needs.
        const size_t end = std::min(text.find(' ', at), text.size());
        if (end > at) words.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return words;
}

// A radio line: a few words of the wing's talk through a narrow band, with the squelch's clicks.
Bytes Radio(int id) {
    static const char* const kTalk[] = {
        "roger",   "copy", "lead", "engaging", "break",  "left",  "right",    "cover",  "me",
        "on",      "it",   "two",  "three",    "nav",    "point", "clear",    "bandit", "target",
        "heading", "home", "wing", "holding",  "moving", "in",    "negative", "affirm"};
    Random r{uint32_t(id) * 2654435761u};
    std::vector<std::string> words;
    // One or two words: the product stays below 1.9, and a draw from about 0.53 up gives the
    // second.
    const int count = 1 + int(r.Next() * 1.9);
    for (int k = 0; k < count; ++k)
        words.push_back(kTalk[size_t(r.Next() * (sizeof kTalk / sizeof kTalk[0]))]);
    std::vector<uint32_t> at;
    // Pitch between 95 and 165 Hz, and 4 ticks a letter against the 5 of the spoken lines. The
    // markers are not used here.
    Wave w = Speak(words, 95 + 70 * r.Next(), uint32_t(id), 4, &at);
    HighPass(w, kVoiceRate, 350);
    LowPass(w, kVoiceRate, 2800);
    Normalise(w, 0.7);
    Random hiss{uint32_t(id) + 99};
    for (size_t i = 0; i < w.size(); ++i) {
        // About 15 milliseconds at each end are louder noise, the middle a faint hiss. The peak of
        // 0.7 set above leaves room for the click's 0.25 without clipping.
        const bool click = i < 160 || i + 160 > w.size();
        w[i] += (click ? 0.25 : 0.02) * hiss.Signed();
    }
    return Unsigned8(w);
}

// The loop points are sample positions, the end being one past the last; just the afterburner's
// burn passes them.
Bytes Snd(const Bytes& samples, int rate_hz, uint32_t loop_start = 0, uint32_t loop_end = 0) {
    NblSndSpec spec;
    spec.samples = samples;
    spec.rate = Fixed(rate_hz);
    spec.loop_start = loop_start;
    spec.loop_end = loop_end;
    return nbl_snd_resource_bytes(spec);
}

bool IsSpeechId(int id) {
    return (id >= 79 && id <= 86) || (id >= 90 && id <= 394) || (id >= 483 && id <= 494);
}

std::vector<CmfChunk> BuildChunks() {
    // Thirty-two radio lines, taken in turn by the 325 numbers that speak.
    std::vector<Bytes> radio;
    // Made once and copied into the chunks that share them, rather than spoken again for each
    // number.
    for (int k = 0; k < 32; ++k)
        radio.push_back(Snd(Radio(k), kVoiceRate));
    std::vector<CmfChunk> chunks;
    // Number 12 is tested first, or it would fall among the effects up to 36. Numbers above 36
    // that don't speak, such as 37 to 78, get no chunk.
    for (int id = 1; id < 500; ++id) {
        if (id == 12) {
            chunks.push_back(
                {"snd ", 12, Snd(Afterburner(), kVoiceRate, kBurnLoopStart, kBurnLoopEnd), false});
        } else if (IsSpeechId(id)) {
            chunks.push_back({"snd ", uint32_t(id), radio[size_t(id % 32)], false});
        } else if (id <= 36) {
            Wave w = Effect(id);
            Normalise(w, 0.8);
            chunks.push_back({"snd ", uint32_t(id), Snd(Unsigned8(w), kEffectRate), false});
        }
    }
    return chunks;
}

struct Line {
    const char* path;
    const char* text;
    double pitch;
};
constexpr Line kLines[] = {
    {"AIFF/intro.03", "welcome aboard the carrier pilot", 120},
    {"AIFF/intro.04", "the nebulon front needs every wing", 135},
    {"AIFF/intro.05", "our patrol leaves at dawn", 120},
    {"AIFF/intro.06", "fly close and watch the scanner", 150},
    {"AIFF/intro.07", "the enemy hides in the dust", 135},
    {"AIFF/intro.08", "keep your guns cool and your head clear", 120},
    {"AIFF/intro.09", "good luck out there", 150},
    {"AIFF/intro.10", "the briefing starts now", 110},
    {"AIFF/intro.11", "follow me to the flight deck", 140},
    {"AIFF/Stranded.aif", "this is pilot calling any ship I am stranded", 125},
    {"AIFF/camp.0/04/04000000.AIF", "report to the rec room", 110},
    {"AIFF/camp.0/04/04000100.AIF", "well done pilot", 140},
};

} // namespace

SampleNblSpeech sample_nbl_spoken_line(const std::string& path, const std::string& text,
                                       double pitch, uint32_t seed) {
    SampleNblSpeech s;
    s.path = path;
    const std::vector<std::string> words = Words(text);
    std::vector<uint32_t> at;
    Wave w = Speak(words, pitch, seed, 5, &at);
    // Takes out the lowest rumble before scaling, so that it doesn't use up part of the peak.
    HighPass(w, kVoiceRate, 90);
    Normalise(w, 0.8);
    std::vector<int16_t> pcm(w.size());
    for (size_t i = 0; i < w.size(); ++i)
        pcm[i] = int16_t(std::lround(32767 * std::clamp(w[i], -1.0, 1.0)));
    std::vector<AiffMarker> markers;
    for (size_t k = 0; k < words.size(); ++k)
        s.words.push_back({at[k], words[k]});
    // A loop of its own, run once s.words is full: c_str() points into those strings, and a vector
    // that still grew could move them. Marker ids start at 1, as AIFF wants them above 0.
    for (size_t k = 0; k < words.size(); ++k)
        markers.push_back({uint16_t(k + 1), s.words[k].first, s.words[k].second.c_str()});
    s.file = nbl_speech_aiff_bytes(pcm, markers);
    return s;
}

namespace {

std::vector<SampleNblSpeech> BuildSpeech() {
    std::vector<SampleNblSpeech> lines;
    uint32_t seed = 300;
    // The seed depends on a line's place in the table, so a line put in the middle changes the
    // noise of those after it.
    for (const Line& line : kLines)
        lines.push_back(sample_nbl_spoken_line(line.path, line.text, line.pitch, ++seed));
    return lines;
}

} // namespace

// The first call does the whole synthesis; later ones return the same vector, which lives until
// the program ends.
const std::vector<CmfChunk>& sample_nbl_sound_chunks() {
    static const std::vector<CmfChunk> chunks = BuildChunks();
    return chunks;
}

const Bytes& sample_nbl_afterburner_end() {
    static const Bytes resource = Snd(AfterburnerEnd(), kVoiceRate);
    return resource;
}

const std::vector<SampleNblSpeech>& sample_nbl_speech() {
    static const std::vector<SampleNblSpeech> lines = BuildSpeech();
    return lines;
}

bool sample_nbl_write_spoken_lines(const std::string& dir, const std::vector<SampleNblLine>& lines,
                                   uint32_t seed, std::string* error) {
    // Stops at the first file that can't be written and leaves the earlier ones on disk. The seed
    // rises before use, so the first line gets `seed` + 1.
    for (const SampleNblLine& line : lines)
        if (!WriteBytesToFile(
                dir + "/" + line.path,
                sample_nbl_spoken_line(line.path, line.words, line.pitch, ++seed).file)) {
            *error = "can't write " + dir + "/" + line.path;
            return false;
        }
    return true;
}

bool sample_nebulon_sound_write(const std::string& dir, std::string* error) {
    // Writes the speech alone; the "snd " chunks and the run-down are for callers to fetch and
    // store.
    for (const SampleNblSpeech& line : sample_nbl_speech())
        if (!WriteBytesToFile(dir + "/" + line.path, line.file)) {
            *error = "can't write " + dir + "/" + line.path;
            return false;
        }
    return true;
}
