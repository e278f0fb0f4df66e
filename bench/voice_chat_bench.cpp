// The voice path's processor time for one second of talk on four seats, seen from the host: its
// own microphone's 50 frames coded, queued and sent (signed) to three joiners; 50 packets from
// each joiner taken through the rate limit, decoded into their rings and relayed (signed) to the
// two others; and the second of playback mixed from the four rings. Beside it, interleaved, the
// floor: the same four seconds of raw samples summed, scaled and clamped into the output with no
// coding, rings or network.
#include "bench/interleaved.h"
#include "coop/coopnet_json.h"
#include "coop/coop_services.h"
#include "coop/coopnet_state.h"
#include "coop/voice_chat.h"

#include <benchmark/benchmark.h>

#include <SDL.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kRounds = 40;
constexpr int kFramesPerSecond = VCHAT_RATE_HZ / VCHAT_FRAME_SAMPLES;

uint32_t g_now = 0;
size_t g_bytes_out = 0;

const CoopnetSendHooks kHooks = {
    [](const uint8_t*, size_t size, const CoopnetAddress&) { g_bytes_out += size; },
    [](const void*, size_t length, int) { g_bytes_out += length; },
};

std::vector<int16_t> Speech(double hz, uint32_t seed) {
    std::vector<int16_t> out(VCHAT_RATE_HZ);
    uint32_t noise = seed;
    for (int i = 0; i < VCHAT_RATE_HZ; ++i) {
        noise = noise * 1664525u + 1013904223u;
        const double v = 7000.0 * std::sin(2.0 * M_PI * hz * i / VCHAT_RATE_HZ) +
                         double(int(noise >> 20) - 2048);
        out[size_t(i)] = int16_t(v);
    }
    return out;
}

struct Talk {
    std::vector<int16_t> own;                      // this PC's microphone
    std::vector<std::vector<uint8_t>> joiners[3]; // each joiner's packets for the second
    std::vector<int16_t> raw[4];                  // the same speech uncoded, for the floor
};

Talk MakeTalk() {
    Talk t;
    t.own = Speech(220, 1);
    t.raw[0] = t.own;
    for (int j = 0; j < 3; ++j) {
        const auto speech = Speech(300 + 90 * j, uint32_t(7 + j));
        t.raw[j + 1] = speech;
        ImaAdpcmState coder;
        for (int f = 0; f < kFramesPerSecond; ++f) {
            std::vector<uint8_t> packet(VCHAT_PACKET_SIZE);
            vchat_build_packet(j + 1, uint16_t(f), &coder, &speech[size_t(f) * VCHAT_FRAME_SAMPLES],
                               packet.data());
            t.joiners[j].push_back(packet);
        }
    }
    return t;
}

// One second at the host: frame by frame, the network thread's turn after each.
void VoiceSecond(const Talk& t, int16_t* out) {
    for (int f = 0; f < kFramesPerSecond; ++f) {
        g_now += 20;
        vchat_capture(&t.own[size_t(f) * VCHAT_FRAME_SAMPLES], VCHAT_FRAME_SAMPLES);
        vchat_flush_sends();
        for (int j = 0; j < 3; ++j)
            vchat_handle_packet(j + 1, t.joiners[j][size_t(f)].data(), VCHAT_PACKET_SIZE);
        vchat_mix(out + f * VCHAT_FRAME_SAMPLES, VCHAT_FRAME_SAMPLES);
    }
}

void FloorSecond(const Talk& t, int16_t* out) {
    const float gain = VCHAT_DEFAULT_GAIN;
    for (int i = 0; i < VCHAT_RATE_HZ; ++i) {
        int sum = 0;
        for (const auto& seat : t.raw)
            sum += seat[size_t(i)];
        const float mixed = float(sum) * gain;
        out[i] = int16_t(mixed > 32767.0f ? 32767 : mixed < -32768.0f ? -32768 : int(mixed));
    }
}

void BM_VoiceSecondOnFourSeats(benchmark::State& state) {
    const Talk talk = MakeTalk();
    std::vector<int16_t> out(VCHAT_RATE_HZ);
    for (auto _ : state) {
        g_now = 1000;
        coopnet_set_clock([] { return g_now; });
        coopnet_set_send_hooks(&kHooks);
        coopnet_reset_state("Bench");
        coopnet_handle_lobby_message(R"({"t":"hosted","code":"BENCH","seat":0})");
        const std::string key(64, 'b');
        for (int s = 1; s < COOPNET_SEATS; ++s) {
            SeatLink& link = g_coopnet.links[s];
            coopnet_parse_hex_key(key.c_str(), link.key);
            link.key_valid = 1;
            link.present = 1;
            link.link_state = COOPNET_DIRECT;
            link.chosen = {0x7F000001u, uint16_t(4000 + s)};
        }
        // Open for talking without devices: the test tone's path is not taken, the
        // microphone's is (the capture callback's work is called here).
        static const VchatDevices kNoDevices = {
            [](int, int, VoicePlaybackCallback, void*) -> VoiceAudioDevice* { return nullptr; },
            [](int, int, VoiceCaptureCallback, void*) {
                static char token;
                return reinterpret_cast<VoiceAudioDevice*>(&token);
            },
            [](VoiceAudioDevice*) {},
            [] { return 1; },
        };
        vchat_set_devices(&kNoDevices);
        vchat_reset_state();
        vchat_update();
        SDL_Event press{};
        press.type = SDL_KEYDOWN;
        press.key.keysym.scancode = SDL_SCANCODE_GRAVE;
        vchat_handle_push_to_talk(&press);
        if (!vchat_seat_talking(0)) {
            state.SkipWithError("voice chat did not start talking");
            break;
        }
        g_bytes_out = 0;
        const InterleavedTimes t = MeasureInterleaved(
            [&](int) { VoiceSecond(talk, out.data()); },
            [&](int) { FloorSecond(talk, out.data()); }, kRounds, 1, BenchClock::ProcessCpu);
        state.SetIterationTime(t.measured_s);
        ReportInterleaved(state, t, "voice_second", "raw four-seat mix of the same second");
        state.counters["cpu_percent_of_talk"] = t.measured_s * 100.0;
        state.counters["bytes_out_per_s"] = double(g_bytes_out) / kRounds;
        vchat_reset_state();
        vchat_set_devices(nullptr);
        coopnet_reset_state("");
        g_coopnet.lobby_state = COOPNET_OFF;
        coopnet_set_send_hooks(nullptr);
        coopnet_set_clock(nullptr);
    }
}
BENCHMARK(BM_VoiceSecondOnFourSeats)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3);

} // namespace
