/*
 * Starts and inspects what a co-op network test runs beside itself on loopback. The STUN server is
 * launched and then polled for through /proc/net/udp, firewall rules and counters go through the
 * nft program, and LoopbackCapture records UDP datagrams from a packet socket. Its constructor
 * starts a thread in Read, which appends to seen_ until stop_ is set. Stop joins that thread
 * before it touches seen_ or closes the socket, and that order is what lets the list do without a
 * lock.
 */
#include "tests/support/coop_network.h"

#include <arpa/inet.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <netinet/ip.h>
#include <netinet/udp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Whether /proc/net/udp holds a socket bound to 127.0.0.1:port.
bool UdpBound(int port) {
    char want[32];
    std::snprintf(want, sizeof want, "0100007F:%04X", port);
    return ReadFile("/proc/net/udp").find(want) != std::string::npos;
}

} // namespace

std::unique_ptr<Background> StartStun(const TempDir& dir) {
    const std::string turnserver = FindOnPath("turnserver");
    if (turnserver.empty()) return nullptr;
    auto stun = std::make_unique<Background>(
        dir, "stun",
        std::vector<std::string>{turnserver, "-n", "--stun-only", "--listening-ip=127.0.0.1",
                                 "--listening-port=" + std::to_string(kStunPort), "--no-cli",
                                 "--no-tls", "--no-dtls", "--log-file=stdout", "--simple-log",
                                 "--no-stdout-log"});
    // coturn prints nothing to wait on before it listens; its socket shows when it does.
    for (int waited = 0; !UdpBound(kStunPort); waited += 10) {
        // Counts sleeps of 10 ms, so it gives up after roughly ten seconds. The process itself is
        // not looked at: a server that exits at once still costs the full wait.
        if (waited > 10000) return nullptr;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return stun;
}

int LobbyPort(Background& lobby) {
    const std::string line = lobby.Line("port ");
    // Skips the five characters of "port "; text that is not a number also gives 0, the same
    // answer as no line at all.
    return line.empty() ? 0 : std::atoi(line.c_str() + 5);
}

std::string LobbyAddress(int lobby_port) {
    return "ws://127.0.0.1:" + std::to_string(lobby_port) + "/lobby/ws";
}

std::string StunAddress() {
    return "127.0.0.1:" + std::to_string(kStunPort);
}

// `error` must not be null; it is written only on failure.
bool LoadNftRules(const TempDir& dir, const std::string& rules, std::string* error) {
    const std::string nft = FindOnPath("nft");
    if (nft.empty()) {
        *error = "nftables (nft) is not installed";
        return false;
    }
    const std::string file = dir / "rules.nft";
    if (!WriteFile(file, rules)) {
        *error = "can't write " + file;
        return false;
    }
    const ProgramRun run = RunProgram({nft, "-f", file}, dir.path());
    if (run.status != 0) *error = "nft -f: " + run.errors;
    return run.status == 0;
}

long NftCounterPackets(const std::string& table, const std::string& counter) {
    const std::string nft = FindOnPath("nft");
    if (nft.empty()) return -1;
    const ProgramRun run = RunProgram({nft, "list", "counter", "inet", table, counter}, ".");
    const size_t at = run.output.find("packets ");
    // Skips the eight characters of "packets ", and atol stops at the first non-digit: "packets 12
    // bytes 840" gives 12.
    return run.status == 0 && at != std::string::npos ? std::atol(run.output.c_str() + at + 8) : -1;
}

LoopbackCapture::LoopbackCapture() {
    // SOCK_DGRAM strips the link header, so a packet starts at its IP header, as Read expects.
    // ETH_P_ALL is needed because Linux shows outgoing frames only to sockets that take all
    // protocols.
    socket_ = socket(AF_PACKET, SOCK_DGRAM, htons(ETH_P_ALL));
    if (socket_ < 0) {
        why_ = std::string("no packet socket: ") + std::strerror(errno);
        return;
    }
    sockaddr_ll address = {};
    address.sll_family = AF_PACKET;
    address.sll_protocol = htons(ETH_P_ALL);
    address.sll_ifindex = int(if_nametoindex("lo"));
    // Room for a burst of frames while the reader is behind.
    const int buffer_bytes = 8 << 20;
    // The FORCE variant may exceed the system's receive buffer limit but needs privilege; if it
    // fails, the capture goes on with the default size.
    setsockopt(socket_, SOL_SOCKET, SO_RCVBUFFORCE, &buffer_bytes, sizeof buffer_bytes);
    timeval slice = {0, 50000};
    // The 50 ms timeout makes recvfrom return on a quiet interface, so that Read gets to see
    // stop_; without it the join in Stop could wait forever.
    setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, &slice, sizeof slice);
    // Index 0 would bind to every interface instead of failing, so it is ruled out first.
    if (address.sll_ifindex == 0 ||
        bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        why_ = std::string("can't capture on lo: ") + std::strerror(errno);
        close(socket_);
        socket_ = -1;
        return;
    }
    reader_ = std::thread([this] { Read(); });
}

LoopbackCapture::~LoopbackCapture() {
    // Destroying a thread that is still joinable ends the process. After an earlier Stop this call
    // finds no thread and no socket and does nothing more.
    Stop();
}

bool LoopbackCapture::Ok(std::string* why) const {
    // Stop also sets socket_ to -1, so ask this before stopping; afterwards it answers false even
    // for a capture that worked.
    if (socket_ < 0 && why) *why = why_;
    return socket_ >= 0;
}

void LoopbackCapture::Read() {
    uint8_t packet[65536];
    while (!stop_) {
        sockaddr_ll from = {};
        socklen_t from_length = sizeof from;
        const ssize_t size = recvfrom(socket_, packet, sizeof packet, 0,
                                      reinterpret_cast<sockaddr*>(&from), &from_length);
        // A timeout lands here as -1 and goes round to test stop_ again. Loopback shows each frame
        // going out and coming in; the incoming copy is skipped.
        if (size <= 0 || from.sll_pkttype != PACKET_OUTGOING) continue;
        if (size < ssize_t(sizeof(iphdr)) || ntohs(from.sll_protocol) != ETH_P_IP) continue;
        iphdr ip;
        std::memcpy(&ip, packet, sizeof ip);
        // ihl counts 4-byte words: the usual 5 means 20 bytes, and options make it larger, so the
        // UDP header has no fixed offset.
        const size_t ip_bytes = size_t(ip.ihl) * 4;
        if (ip.version != 4 || ip.protocol != IPPROTO_UDP || size_t(size) < ip_bytes + 8) continue;
        udphdr udp;
        std::memcpy(&udp, packet + ip_bytes, sizeof udp);
        LoopbackDatagram datagram;
        datagram.source_port = ntohs(udp.source);
        datagram.destination_port = ntohs(udp.dest);
        // The UDP length field includes its own 8-byte header: 108 means 100 bytes of payload.
        datagram.length = ntohs(udp.len) - sizeof udp;
        const uint8_t* payload = packet + ip_bytes + sizeof udp;
        const size_t have = size_t(size) - ip_bytes - sizeof udp;
        datagram.head.assign(payload, payload + (have < 64 ? have : 64));
        seen_.push_back(std::move(datagram));
    }
}

std::vector<LoopbackDatagram> LoopbackCapture::Stop(unsigned* dropped) {
    stop_ = true;
    if (reader_.joinable()) reader_.join();
    if (dropped) *dropped = 0;
    if (socket_ >= 0) {
        tpacket_stats stats = {};
        socklen_t length = sizeof stats;
        // The drop count belongs to the socket, so it has to be read before the close.
        if (dropped && getsockopt(socket_, SOL_PACKET, PACKET_STATISTICS, &stats, &length) == 0)
            *dropped = stats.tp_drops;
        close(socket_);
        socket_ = -1;
    }
    return std::move(seen_);
}
