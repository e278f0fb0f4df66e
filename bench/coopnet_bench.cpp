// The peer links' signed packets between two processes on loopback (127.0.0.1 only): packets
// signed, sent and verified per second, and the round trip of a 46-byte payload (median and
// 99th percentile), beside a plain UDP echo of a datagram of the same size, the two by turns.
#include "coop/coopnet_packet.h"
#include "bench/interleaved.h"
#include "bench/loopback.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kPayload = 46;
constexpr int kBatch = 64;

enum class Mode { Plain, SignedEcho, SignedStream };

void Keys(SeatLink links[COOPNET_SEATS]) {
    for (int s = 0; s < COOPNET_SEATS; ++s) {
        links[s] = SeatLink{};
        std::memset(links[s].key, 0x42, COOPNET_KEY_SIZE);
        links[s].key_valid = 1;
    }
}

const uint32_t kGame = coopnet_game_id("BENCH");

// The other PC: seat 1, answering each packet (or each batch) from seat 0 until killed.
void Peer(int fd, Mode mode) {
    SeatLink links[COOPNET_SEATS];
    Keys(links);
    uint8_t in[COOPNET_MAX_PACKET], out[COOPNET_MAX_PACKET];
    int in_batch = 0;
    for (;;) {
        sockaddr_in from = {};
        socklen_t length = sizeof from;
        const ssize_t n =
            recvfrom(fd, in, sizeof in, 0, reinterpret_cast<sockaddr*>(&from), &length);
        if (n <= 0) continue;
        if (mode == Mode::Plain) {
            sendto(fd, in, size_t(n), 0, reinterpret_cast<sockaddr*>(&from), length);
            continue;
        }
        PeerPacket header;
        if (coopnet_verify_packet(in, size_t(n), kGame, 1, links, &header) != 0) continue;
        if (mode == Mode::SignedStream && ++in_batch < kBatch) continue;
        in_batch = 0;
        const size_t size =
            coopnet_build_packet(&links[0], kGame, COOPNET_DATA, 1, in + COOPNET_HEADER_SIZE,
                                 size_t(header.payload_length), out);
        sendto(fd, out, size, 0, reinterpret_cast<sockaddr*>(&from), length);
    }
}

// The other process, answering on its own socket until killed.
struct PeerProcess {
    pid_t pid = -1;
    sockaddr_in address{};
    explicit PeerProcess(Mode mode) {
        const int peer_fd = LoopbackSocket(&address);
        pid = fork();
        if (pid == 0) Peer(peer_fd, mode);
        close(peer_fd);
    }
    ~PeerProcess() {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
};

// Our end towards one peer: sends one packet (or a batch) and waits for the answer.
struct Link {
    Mode mode;
    const PeerProcess& peer;
    int fd;
    SeatLink links[COOPNET_SEATS];
    uint8_t payload[kPayload] = {'B'};
    uint8_t out[COOPNET_MAX_PACKET], in[COOPNET_MAX_PACKET];
    Link(Mode m, const PeerProcess& p) : mode(m), peer(p) {
        sockaddr_in own;
        fd = LoopbackSocket(&own);
        Keys(links);
    }
    ~Link() { close(fd); }

    // False when the answer was lost or did not verify.
    bool Exchange() {
        const int sends = mode == Mode::SignedStream ? kBatch : 1;
        for (int i = 0; i < sends; ++i) {
            size_t size = COOPNET_HEADER_SIZE + kPayload;
            if (mode == Mode::Plain)
                std::memset(out, 0x5A, size);
            else
                size =
                    coopnet_build_packet(&links[1], kGame, COOPNET_DATA, 0, payload, kPayload, out);
            sendto(fd, out, size, 0, reinterpret_cast<const sockaddr*>(&peer.address),
                   sizeof peer.address);
        }
        const ssize_t n = recv(fd, in, sizeof in, 0);
        return n > 0 && (mode == Mode::Plain ||
                         coopnet_verify_packet(in, size_t(n), kGame, 0, links, nullptr) == 1);
    }
};

// Microseconds of each exchange, for the median and the 99th percentile.
struct RoundTrips {
    std::vector<double> us;
    bool lost = false;
    void Time(Link& link) {
        const auto start = std::chrono::steady_clock::now();
        lost = !link.Exchange() || lost;
        us.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                .count());
    }
    void Report(benchmark::State& state, const std::string& prefix) {
        std::sort(us.begin(), us.end());
        if (us.empty()) return;
        state.counters[prefix + "median_us"] = us[us.size() / 2];
        state.counters[prefix + "p99_us"] = us[us.size() * 99 / 100];
    }
};

void Run(benchmark::State& state, Mode mode) {
    state.SetLabel("no baseline: an absolute figure");
    OwnNetNamespace();
    PeerProcess peer(mode);
    Link link(mode, peer);
    RoundTrips trips;
    for (auto _ : state) {
        trips.Time(link);
        if (trips.lost) break;
    }
    if (trips.lost) {
        state.SkipWithError("a datagram was lost on loopback");
        return;
    }
    if (mode == Mode::SignedStream)
        state.SetItemsProcessed(state.iterations() * kBatch);
    else
        trips.Report(state, "");
}

void BM_PlainUdpEchoRoundTrip(benchmark::State& state) {
    Run(state, Mode::Plain);
}

// Signed round trips beside plain UDP echoes of the same size, by turns in short rounds on the
// wall clock (the time is spent waiting on the other process).
void BM_CoopnetSignedRoundTrip(benchmark::State& state) {
    OwnNetNamespace();
    PeerProcess signed_peer(Mode::SignedEcho), plain_peer(Mode::Plain);
    Link signed_link(Mode::SignedEcho, signed_peer), plain_link(Mode::Plain, plain_peer);
    RoundTrips signed_trips, plain_trips;
    InterleavedTimes t;
    for (auto _ : state) {
        t = MeasureInterleaved([&](int) { signed_trips.Time(signed_link); },
                               [&](int) { plain_trips.Time(plain_link); }, 200, 25,
                               BenchClock::Wall);
        state.SetIterationTime(t.measured_s);
    }
    if (signed_trips.lost || plain_trips.lost) {
        state.SkipWithError("a datagram was lost on loopback");
        return;
    }
    ReportInterleaved(state, t, "signed", "a plain UDP echo of a datagram of the same size");
    signed_trips.Report(state, "");
    plain_trips.Report(state, "baseline_");
}

// Items per second: packets signed, sent and verified by the other process.
void BM_CoopnetSignedPacketsPerSecond(benchmark::State& state) {
    Run(state, Mode::SignedStream);
}

BENCHMARK(BM_PlainUdpEchoRoundTrip)->Iterations(5000)->UseRealTime();
BENCHMARK(BM_CoopnetSignedRoundTrip)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CoopnetSignedPacketsPerSecond)->Iterations(300)->UseRealTime();

} // namespace
