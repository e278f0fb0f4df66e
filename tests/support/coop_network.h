// What a test of real co-op networking starts beside itself, inside its fresh network namespace
// (tests/support/net_namespace.h), all on 127.0.0.1: coturn as the STUN server, the test lobby,
// nftables rules on loopback, and a capture of the UDP datagrams loopback carries.
#pragma once

#include "tests/support/background.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

constexpr int kStunPort = 3478;

// coturn, STUN only, once it listens; null when turnserver is not installed or never listened
// (its words are in `dir`/stun.err).
std::unique_ptr<Background> StartStun(const TempDir& dir);
// The test lobby's port, once it listens; 0 when it did not say one.
int LobbyPort(Background& lobby);
// The addresses the game and the network layer take (SR1_PRISM_LOBBY, SR1_PRISM_STUN).
std::string LobbyAddress(int lobby_port);
std::string StunAddress();

// nft over a rules file (`nft -f`); false with nft's words in `error` when it failed or nft is
// not installed.
bool LoadNftRules(const TempDir& dir, const std::string& rules, std::string* error);
// The packets a named counter of an inet table counted; -1 when it can't be read.
long NftCounterPackets(const std::string& table, const std::string& counter);

// One UDP datagram that loopback carried.
struct LoopbackDatagram {
    uint16_t source_port = 0, destination_port = 0;
    size_t length = 0;         // the UDP payload's bytes
    std::vector<uint8_t> head; // its first bytes, up to 64
};

// Every IPv4 UDP datagram sent on loopback from its start to Stop(), read from a packet socket
// (the test runs as root in its own namespace). A datagram on loopback is seen once, going out.
class LoopbackCapture {
  public:
    LoopbackCapture();
    ~LoopbackCapture();
    LoopbackCapture(const LoopbackCapture&) = delete;
    LoopbackCapture& operator=(const LoopbackCapture&) = delete;
    // False with the reason when the socket could not be opened.
    bool Ok(std::string* why) const;
    // Ends the capture; what it saw, in order, and how many the socket had to drop.
    std::vector<LoopbackDatagram> Stop(unsigned* dropped = nullptr);

  private:
    void Read();
    int socket_ = -1;
    std::string why_;
    std::atomic<bool> stop_{false};
    std::vector<LoopbackDatagram> seen_;
    std::thread reader_;
};
