#include "tools/writers/sample_sounds.h"

#include "tools/writers/sound_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRate = SAMPLE_SOUND_RATE_HZ;

struct Effect {
    int file;
    SampleSoundKind kind;
    int frames;
};

// The effects the flight plays most, by file (effect number - 1); the lengths stay well inside
// the disc's files of these names.
constexpr Effect kEffects[] = {
    {0, SAMPLE_SOUND_MISSILE, 8820},      // effect 1: a missile away
    {3, SAMPLE_SOUND_EXPLOSION, 13230},   // effect 4: a ship blows up
    {4, SAMPLE_SOUND_CANNON, 2646},       // effect 5: mass driver
    {6, SAMPLE_SOUND_PUFF, 1764},         // effect 7: a damaged ship's smoke
    {7, SAMPLE_SOUND_LASER, 3087},        // effect 8: laser
    {8, SAMPLE_SOUND_HULL_HIT, 2646},     // effect 9: a shot through to the armour
    {9, SAMPLE_SOUND_SHIELD_HIT, 4410},   // effect 10: a shot on the shields
    {11, SAMPLE_SOUND_AFTERBURNER, 7717}, // effect 12: afterburner
    {22, SAMPLE_SOUND_STATIC, 6615},      // effect 23: the displays' static
    {27, SAMPLE_SOUND_THUD, 2205},        // effect 28: a collision
};

const Effect* Find(int file) {
    for (const Effect& e : kEffects)
        if (e.file == file) return &e;
    return nullptr;
}

// A small fixed generator: the same noise on every run and machine.
struct Noise {
    uint32_t state;
    double next() {
        state = state * 1664525u + 1013904223u;
        return double(int32_t(state)) / 2147483648.0;
    }
};

// A one-pole low-pass over the noise: `cutoff_hz` sets how dark it sounds.
struct LowPass {
    double y = 0;
    double step(double x, double cutoff_hz) {
        const double a = 1.0 - std::exp(-2 * kPi * cutoff_hz / kRate);
        y += a * (x - y);
        return y;
    }
};

// Attack and release ramps in frames, so no effect starts or stops with a click.
double Edges(int i, int frames, int attack, int release) {
    double g = 1.0;
    if (i < attack) g = double(i) / attack;
    if (i >= frames - release) g = std::min(g, double(frames - 1 - i) / release);
    return std::max(g, 0.0);
}

std::vector<double> Synthesise(int file, SampleSoundKind kind, int frames) {
    std::vector<double> out(size_t(frames), 0.0);
    Noise noise{uint32_t(2026u + 977u * uint32_t(file))};
    LowPass low, low2;
    double phase = 0, phase2 = 0;
    for (int i = 0; i < frames; ++i) {
        const double t = double(i) / kRate;
        const double u = double(i) / frames; // 0..1 through the effect
        double v = 0;
        switch (kind) {
        case SAMPLE_SOUND_MISSILE: {
            // Hiss brightening as the motor lights, under a tone climbing 300 -> 900 Hz.
            const double hiss = low.step(noise.next(), 800 + 4000 * u);
            phase += 2 * kPi * (300 + 600 * u) / kRate;
            v = (1.6 * hiss + 0.35 * std::sin(phase)) * (u < 0.1 ? u / 0.1 : 1.0 - 0.7 * u);
            break;
        }
        case SAMPLE_SOUND_EXPLOSION: {
            const double rumble = low.step(noise.next(), 900 * std::exp(-3 * u) + 120);
            const double crack = low2.step(noise.next(), 3000) * std::exp(-t * 40);
            v = (3.0 * rumble + 0.8 * crack) * std::exp(-4.5 * u);
            break;
        }
        case SAMPLE_SOUND_CANNON:
            phase += 2 * kPi * (220 * std::exp(-5 * u) + 50) / kRate;
            v = (std::sin(phase) > 0 ? 1.0 : -1.0) * 0.7 * std::exp(-6 * u) +
                0.3 * low.step(noise.next(), 1500) * std::exp(-30 * t);
            break;
        case SAMPLE_SOUND_LASER:
            phase += 2 * kPi * (2400 * std::exp(-2.6 * u) + 180) / kRate;
            v = (std::sin(phase) + 0.3 * std::sin(3 * phase)) * std::exp(-2 * u);
            break;
        case SAMPLE_SOUND_HULL_HIT:
            phase += 2 * kPi * 140 / kRate;
            v = 1.2 * low.step(noise.next(), 5000) * std::exp(-50 * t) +
                0.6 * std::sin(phase) * std::exp(-12 * t);
            break;
        case SAMPLE_SOUND_SHIELD_HIT:
            // Two partials that do not make a chord: a ring, not a note.
            phase += 2 * kPi * 1250 / kRate;
            phase2 += 2 * kPi * 1873 / kRate;
            v = (0.6 * std::sin(phase) + 0.4 * std::sin(phase2)) * std::exp(-9 * u) +
                0.3 * noise.next() * std::exp(-120 * t);
            break;
        case SAMPLE_SOUND_AFTERBURNER:
            // A steady rumble with a slow flutter.
            v = low2.step(low.step(noise.next(), 300), 300) *
                (0.85 + 0.15 * std::sin(2 * kPi * 18 * t));
            break;
        case SAMPLE_SOUND_PUFF:
            v = low.step(noise.next(), 1200) * std::sin(kPi * u);
            break;
        case SAMPLE_SOUND_THUD:
            phase += 2 * kPi * (90 + 60 * (1 - u)) / kRate;
            v = std::sin(phase) * std::exp(-7 * u) + 0.5 * low.step(noise.next(), 600) * (1 - u);
            break;
        case SAMPLE_SOUND_STATIC:
            v = 0.6 * noise.next() * (0.8 + 0.2 * std::sin(2 * kPi * 50 * t));
            break;
        case SAMPLE_SOUND_BEEP:
        default: {
            // Each file its own semitone from middle C up, two quick pulses or one.
            const double pitch = 262.0 * std::pow(2.0, file / 12.0);
            phase += 2 * kPi * pitch / kRate;
            const double pulse = (file % 2 && u > 0.45 && u < 0.55) ? 0.0 : 1.0;
            v = std::sin(phase) * (1.0 - 0.5 * u) * pulse;
            break;
        }
        }
        out[size_t(i)] = v;
    }
    return out;
}

} // namespace

SampleSoundKind sample_sound_kind(int file) {
    const Effect* e = Find(file);
    return e ? e->kind : SAMPLE_SOUND_BEEP;
}

int sample_sound_frames(int file) {
    const Effect* e = Find(file);
    return e ? e->frames : SAMPLE_SOUND_FRAMES;
}

Bytes sample_sound_wav(int file) {
    const int frames = sample_sound_frames(file);
    std::vector<double> v = Synthesise(file, sample_sound_kind(file), frames);
    // No offset: the mean taken out, then ramps at both ends and the peak set.
    double mean = 0;
    for (double x : v)
        mean += x;
    mean /= frames;
    double peak = 1e-9;
    for (int i = 0; i < frames; ++i) {
        v[size_t(i)] = (v[size_t(i)] - mean) * Edges(i, frames, 44, 110);
        peak = std::max(peak, std::fabs(v[size_t(i)]));
    }
    std::vector<int16_t> samples(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
        samples[size_t(i)] = int16_t(std::lround(v[size_t(i)] / peak * SAMPLE_SOUND_PEAK));
    return wav_file(SAMPLE_SOUND_RATE_HZ, 16, 1, pcm16_le(samples));
}

bool sample_add_sounds(SampleData& set, std::string* error) {
    for (int file = 0; file < SAMPLE_SOUND_FILES; ++file) {
        char name[32];
        std::snprintf(name, sizeof name, "%s/SFX%02d.WAV", SAMPLE_DATA_FOLDER, file);
        if (!sample_put_file(set, name, sample_sound_wav(file), error)) return false;
    }
    return true;
}
