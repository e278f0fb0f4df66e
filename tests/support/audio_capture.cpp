/*
 * Turns captured stereo bytes into left-channel samples and measures them. Positions count samples
 * of that one channel, so what FindSamples returns can go straight to RmsLevel or
 * PitchClassProfile, whose results ProfileDistance compares. No state is kept between calls.
 */
#include "tests/support/audio_capture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

std::vector<float> CaptureLeftChannel(const std::string& raw) {
    // A frame is 8 bytes, and the division drops an incomplete one at the end: 20 bytes give 2
    // samples.
    std::vector<float> left(raw.size() / (2 * sizeof(float)));
    for (size_t k = 0; k < left.size(); ++k)
        std::memcpy(&left[k], raw.data() + 2 * sizeof(float) * k, sizeof(float));
    return left;
}

size_t FindSamples(const std::vector<float>& heard, const std::vector<float>& wanted,
                   size_t from) {
    // std::search would report an empty pattern as found at once, so that is refused first.
    if (wanted.empty() || heard.size() < wanted.size()) return std::string::npos;
    // Clamped because an iterator beyond the end would be undefined behaviour.
    const auto at = std::search(heard.begin() + std::ptrdiff_t(std::min(from, heard.size())),
                                heard.end(), wanted.begin(), wanted.end());
    return at == heard.end() ? std::string::npos : size_t(at - heard.begin());
}

double RmsLevel(const std::vector<float>& heard, size_t at, size_t count) {
    double sum = 0;
    size_t n = 0;
    for (size_t k = at; k < heard.size() && k < at + count; ++k, ++n)
        sum += double(heard[k]) * double(heard[k]);
    // Divides by the samples really read, so a range cut short by the end is not made quieter.
    return n ? std::sqrt(sum / double(n)) : 0;
}

std::vector<double> PitchClassProfile(const std::vector<float>& heard, size_t at, size_t count,
                                      int rate) {
    constexpr double kPi = 3.14159265358979323846;
    std::vector<double> profile(12, 0.0);
    if (at >= heard.size()) return profile;
    count = std::min(count, heard.size() - at);
    // The window below divides by count - 1, which would be 0 for one sample.
    if (count < 2) return profile;
    std::vector<double> windowed(count);
    for (size_t k = 0; k < count; ++k)
        windowed[k] = heard[at + k] * (0.5 - 0.5 * std::cos(2 * kPi * double(k) / double(count - 1)));
    // Five whole octaves, so each pitch class sums five keys; key 69 is 440 Hz and adds to class
    // 9.
    for (int key = 36; key < 96; ++key) {
        const double hz = 440.0 * std::pow(2.0, (key - 69) / 12.0);
        // Goertzel's recurrence at the key's frequency.
        const double w = 2 * kPi * hz / rate, c = 2 * std::cos(w);
        double s1 = 0, s2 = 0;
        for (double x : windowed) {
            const double s0 = x + c * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        // Power taken from the last two states alone, so the phase of the tone does not matter.
        profile[size_t(key % 12)] += s1 * s1 + s2 * s2 - c * s1 * s2;
    }
    double total = 0;
    for (double p : profile)
        total += p;
    // Scaling removes loudness from the comparison; the test keeps silence from dividing by 0.
    if (total > 0)
        for (double& p : profile)
            p /= total;
    return profile;
}

double ProfileDistance(const std::vector<double>& a, const std::vector<double>& b) {
    double sum = 0;
    for (size_t k = 0; k < a.size() && k < b.size(); ++k)
        sum += (a[k] - b[k]) * (a[k] - b[k]);
    return std::sqrt(sum);
}
