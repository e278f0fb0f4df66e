// The lock-step's messages on any bytes: the readers of the five kinds, and the handling of a
// run of messages from any seats on a host or a joiner, in a flight (with its exchanges) or at
// a sortie's start. The first byte picks the side, the pilot count and this PC's seat; then each
// message is its sender's seat, a 16-bit length and its bytes. Every reader takes only its exact
// length and writes back what it read; whatever comes in, every command the flight is given and
// step input stays in the ranges the host's steps are held to, and every wait ends.
#include "coop/coop_services.h"
#include "coop/recorder.h"
#include "flight/coop.h"
#include "tests/fuzz/fuzz_init.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

namespace {

struct Payload {
    int seat;
    std::vector<uint8_t> bytes;
};
std::deque<Payload> g_inbox;
int g_stderr = 2; // the real standard error while the lock-step's lines go nowhere

// Says which promise broke, past the muted log, and ends the run.
[[noreturn]] void Broke(int line) {
    char text[64];
    const int n = std::snprintf(text, sizeof text, "lockstep fuzz: check at line %d\n", line);
    if (write(g_stderr, text, size_t(n)) < 0) {
    }
    std::abort();
}
#define CHECK(condition)                                                                           \
    do {                                                                                           \
        if (!(condition)) Broke(__LINE__);                                                         \
    } while (0)
uint32_t g_now = 0;

// Every wait ends within a few turns: each sleep moves the clock by seconds.
const CoopNetPort kPort = {
    [](const char*) { return 1; },
    [] {},
    [] { return int(COOPNET_LAUNCHED); },
    [] { return "fuzz"; },
    [] { return coop_local_pilot(); },
    [] { return "FUZZ"; },
    [](const char*) {},
    [](const char*) {},
    [](int) {},
    [] { return 0u; },
    [](char (*)[COOPNET_NAME_SIZE]) { return 15u; },
    [](int) { return 1; },
    [](const char*) {},
    [](char*, size_t) { return 0; },
    [](int, const void*, int) {},
    [](int* seat, void* buffer, int capacity) {
        if (g_inbox.empty()) return 0;
        const Payload next = std::move(g_inbox.front());
        g_inbox.pop_front();
        const int length = int(next.bytes.size()) < capacity ? int(next.bytes.size()) : capacity;
        if (length > 0) std::memcpy(buffer, next.bytes.data(), size_t(length));
        *seat = next.seat;
        return length;
    },
    [] { return g_now; },
    [](uint32_t) { g_now += 7000; },
    [] { return 1; },
};

void CheckCommand(const PilotCommand& c) {
    CHECK(c.yaw >= -9 && c.yaw <= 9 && c.pitch >= -9 && c.pitch <= 9 && c.roll >= -9 &&
          c.roll <= 9);
    CHECK(c.speed == 127 || (c.speed >= -100 && c.speed <= 100));
    CHECK(c.guns <= 1 && c.afterburner <= 1 && c.missile <= 1 && c.target <= 1);
}

// Each reader on the bytes as they are: taken only at its length, and written back the same.
void CheckReaders(const uint8_t* data, int length) {
    uint8_t out[COOP_SHARED_STEPS_BYTES];
    CoopPilotSteps pilot;
    if (DecodeCoopPilotSteps(data, length, &pilot)) {
        CHECK(length == COOP_PILOT_STEPS_BYTES && pilot.count >= 1 && pilot.count <= 4);
        CHECK(EncodeCoopPilotSteps(pilot, out) == length);
        const int used = 6 + pilot.count * PILOT_COMMAND_BYTES;
        CHECK(std::memcmp(out, data, size_t(used)) == 0);
        CHECK(std::memcmp(out + 38, data + 38, 8) == 0);
    }
    CoopSharedSteps shared;
    if (DecodeCoopSharedSteps(data, length, &shared)) {
        CHECK(length == COOP_SHARED_STEPS_BYTES && shared.count >= 1 && shared.count <= 4);
        CHECK(EncodeCoopSharedSteps(shared, out) == length);
        CHECK(std::memcmp(out, data, size_t(6 + shared.count * COOP_SHARED_STEP_BYTES)) == 0);
    }
    for (uint8_t kind : {COOP_MISSIONS_DIFFER, COOP_READY}) {
        uint32_t value;
        if (!DecodeCoopWordMessage(data, length, kind, &value)) continue;
        CHECK(length == COOP_READY_BYTES && EncodeCoopWordMessage(kind, value, out) == length);
        CHECK(std::memcmp(out, data, size_t(length)) == 0);
    }
    CoopLaunch launch;
    if (DecodeCoopLaunch(data, length, &launch)) {
        std::vector<uint8_t> again(COOP_LAUNCH_BYTES);
        CHECK(length == COOP_LAUNCH_BYTES && EncodeCoopLaunch(launch, again.data()) == length);
        CHECK(std::memcmp(again.data(), data, size_t(length)) == 0);
    }
}

void CheckFlightInput() {
    for (int p = 0; p < COOP_MAX_PILOTS; ++p)
        CheckCommand(coop_pilot_command(p));
    // What the host's step is held to (its spare byte and unused action slots are not).
    const StepRecord& r = replay_current_step();
    for (int16_t axis : {r.yaw, r.pitch, r.roll, r.last_yaw, r.last_pitch, r.last_roll})
        CHECK(axis >= -STEP_AXIS_LIMIT && axis <= STEP_AXIS_LIMIT);
    CHECK(r.ctrl <= 1 && r.f1 <= 1 && r.action_count <= STEP_MAX_ACTIONS);
    for (const PilotAction& a : r.actions)
        CHECK(a.kind <= ACTION_GUNS && a.value >= -STEP_ACTION_VALUE_LIMIT &&
              a.value <= STEP_ACTION_VALUE_LIMIT);
}

} // namespace

FUZZ_TARGET(data, size) {
    if (size < 1) return 0;
    const int host = data[0] & 1;
    const int pilots = 2 + (data[0] >> 1) % 3;
    const int seat = host ? 0 : 1 + (data[0] >> 3) % (pilots - 1);
    const int sortie = (data[0] >> 5) & 1;

    std::fflush(stderr);
    const int saved_stderr = dup(2);
    g_stderr = saved_stderr;
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    close(null);

    ResetCoopState();
    replay_reset_state();
    g_inbox.clear();
    g_now = 1000;
    coop_set_net_port(&kPort);
    coop_set_on(1);
    coop_set_net_role(host ? 1 : 2);
    coop_set_lobby_seat(seat, pilots);

    size_t at = 1;
    std::vector<Payload> messages;
    while (at + 3 <= size) {
        const int from = data[at] % 5 - (data[at] >= 250 ? 1 : 0); // -1..4: any seat
        size_t length = size_t(data[at + 1]) | size_t(data[at + 2]) << 8;
        at += 3;
        if (length > size - at) length = size - at;
        if (length > size_t(COOPNET_MAX_PAYLOAD)) length = COOPNET_MAX_PAYLOAD;
        CheckReaders(data + at, int(length));
        messages.push_back({from, std::vector<uint8_t>(data + at, data + at + length)});
        at += length;
    }

    if (sortie) {
        CoopSortie s{};
        s.number = 1;
        s.pilot_count = pilots;
        s.present = (1u << pilots) - 1;
        s.series = 1;
        std::strcpy(s.series_name, "Fuzz");
        coop_set_sortie(&s);
        for (const Payload& m : messages)
            g_inbox.push_back(m);
        coop_start(0x1234);
        coop_set_sortie(nullptr);
    } else {
        for (const Payload& m : messages) {
            g_inbox.push_back(m);
            coop_poll_messages();
            if (coop_exchange()) CheckFlightInput();
            replay_end_step();
        }
        for (int i = 0; i < 4 && coop_exchange(); ++i) {
            CheckFlightInput();
            replay_end_step();
        }
    }
    coop_set_net_port(nullptr);
    ResetCoopState();
    replay_reset_state();
    g_inbox.clear();

    std::fflush(stderr);
    dup2(saved_stderr, 2);
    close(saved_stderr);
    g_stderr = 2;
    return 0;
}
