// The network layer for real, each test in a fresh network namespace (only loopback exists):
// four PCs (processes of sr1-coopnet-peer) meet in the test lobby, learn their addresses from
// coturn's STUN, link directly or fall back to the relay, and exchange signed data both ways;
// hostile packets, and relay frames under a false seat, are dropped and counted; the lobby over
// wss:// with its certificate checked; a misbehaving lobby; a stop during the connection, and
// one right after a burst of sends, which still go out first.
#include "coop/coopnet_state.h"
#include "tests/support/background.h"
#include "tests/support/coop_network.h"
#include "tests/support/lobby_client.h"
#include "tests/support/net_namespace.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

struct PeerRun {
    int status;
    std::string output, errors;
};

// A host and its joiners, each its own process, to their end.
std::vector<PeerRun> RunFourPeers(const TempDir& dir, int lobby_port,
                                  const std::vector<std::string>& host_args,
                                  const std::vector<std::vector<std::string>>& joiner_args) {
    setenv("SR1_PRISM_LOBBY", LobbyAddress(lobby_port).c_str(), 1);
    setenv("SR1_PRISM_STUN", StunAddress().c_str(), 1);
    const std::string peer = BuiltProgram("sr1-coopnet-peer");
    std::vector<std::unique_ptr<Background>> peers;
    std::vector<std::string> host = {peer, "host", "Host"};
    host.insert(host.end(), host_args.begin(), host_args.end());
    peers.push_back(std::make_unique<Background>(dir, "host", host));
    for (size_t i = 0; i < joiner_args.size(); ++i) {
        std::vector<std::string> joiner = {peer, "join", "Wing" + std::to_string(i + 1)};
        joiner.insert(joiner.end(), joiner_args[i].begin(), joiner_args[i].end());
        peers.push_back(std::make_unique<Background>(dir, "join" + std::to_string(i + 1), joiner));
    }
    std::vector<PeerRun> runs;
    for (auto& p : peers) {
        const int status = p->Wait(60000);
        runs.push_back({status, p->Output(), p->Errors()});
    }
    return runs;
}

TEST(CoopnetEndToEnd, FourPeersLinkDirectlyAndDropHostilePackets) {
    RUN_IN_FRESH_NET_NAMESPACE();
    TempDir dir;
    auto stun = StartStun(dir);
    if (!stun) SKIP_OR_FAIL_IN_CI("coturn (turnserver) is not installed");
    Background lobby(dir, "lobby", {BuiltProgram("sr1-test-lobby")});
    const int port = LobbyPort(lobby);
    ASSERT_GT(port, 0) << lobby.Errors();
    // Over a link that loses and reorders a fifth of the datagrams each way.
    const std::vector<std::string> lossy = {"--link", "direct", "--loss", "20", "--reorder", "20"};
    std::vector<std::string> hostile = lossy;
    hostile.push_back("--hostile");
    const std::vector<PeerRun> runs = RunFourPeers(dir, port, lossy, {lossy, hostile, lossy});
    for (const PeerRun& run : runs) {
        EXPECT_EQ(run.status, 0) << run.errors;
        EXPECT_NE(run.output.find("link 2 ok"), std::string::npos) << run.output;
        EXPECT_NE(run.errors.find("co-op net: the world sees this PC at 127.0.0.1:"),
                  std::string::npos)
            << run.errors;
        EXPECT_NE(run.errors.find("straight through at 127.0.0.1:"), std::string::npos)
            << run.errors;
    }
    // The replayed copy, the forged tag and the seat claimed falsely were refused; the one good
    // copy came through.
    EXPECT_NE(runs[0].output.find("hostile 1\n"), std::string::npos) << runs[0].output;
    const size_t at = runs[0].output.find("dropped ");
    ASSERT_NE(at, std::string::npos);
    EXPECT_GE(std::atoi(runs[0].output.c_str() + at + 8), 3);
}

TEST(CoopnetEndToEnd, DeadCandidatesFallBackToTheRelay) {
    RUN_IN_FRESH_NET_NAMESPACE();
    TempDir dir;
    auto stun = StartStun(dir);
    if (!stun) SKIP_OR_FAIL_IN_CI("coturn (turnserver) is not installed");
    // Every candidate the lobby forwards is a port no one listens on.
    Background lobby(dir, "lobby", {BuiltProgram("sr1-test-lobby"), "--dead-candidates", "9"});
    const int port = LobbyPort(lobby);
    ASSERT_GT(port, 0) << lobby.Errors();
    const std::vector<PeerRun> runs =
        RunFourPeers(dir, port, {"--link", "relay"},
                     {{"--link", "relay"}, {"--link", "relay"}, {"--link", "relay"}});
    for (const PeerRun& run : runs) {
        EXPECT_EQ(run.status, 0) << run.errors;
        EXPECT_NE(run.output.find("link 1 ok"), std::string::npos) << run.output;
        EXPECT_NE(run.errors.find("through the lobby (no way straight through)"), std::string::npos)
            << run.errors;
        EXPECT_EQ(run.errors.find("straight through at"), std::string::npos) << run.errors;
    }
}

// However the test ends, the layer's threads are joined before the program's end.
struct StopAtEnd {
    ~StopAtEnd() { coopnet_stop(); }
};

TEST(CoopnetEndToEnd, RelayFramesClaimingAnotherSeatAreDropped) {
    RUN_IN_FRESH_NET_NAMESPACE();
    TempDir dir;
    auto stun = StartStun(dir);
    if (!stun) SKIP_OR_FAIL_IN_CI("coturn (turnserver) is not installed");
    // The lobby relays every frame under a seat that is not its sender's.
    Background lobby(dir, "lobby",
                     {BuiltProgram("sr1-test-lobby"), "--dead-candidates", "9", "--impersonate"});
    const int port = LobbyPort(lobby);
    ASSERT_GT(port, 0) << lobby.Errors();
    const std::vector<std::string> args = {"--pilots", "2",  "--link",     "relay",
                                           "--count",  "20", "--patience", "1000"};
    const std::vector<PeerRun> runs = RunFourPeers(dir, port, args, {args});
    for (const PeerRun& run : runs) {
        EXPECT_EQ(run.status, 1) << run.errors;
        EXPECT_NE(run.errors.find("payloads missing"), std::string::npos) << run.errors;
        const size_t at = run.output.find("dropped ");
        ASSERT_NE(at, std::string::npos) << run.output;
        EXPECT_GE(std::atoi(run.output.c_str() + at + 8), 20) << "every relayed payload";
    }
}

template <class Done> bool WaitFor(Done done, int timeout_ms) {
    for (int waited = 0; !done(); waited += 10) {
        if (waited > timeout_ms) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// A self-signed certificate for `host`, made here and trusted through SSL_CERT_FILE.
bool MakeCertificate(const TempDir& dir, const std::string& name, const std::string& host) {
    const ProgramRun run =
        RunProgram({FindOnPath("openssl"), "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days",
                    "2", "-subj", "/CN=" + host, "-addext", "subjectAltName=DNS:" + host, "-keyout",
                    dir / (name + ".key"), "-out", dir / (name + ".pem")},
                   dir.path());
    return run.status == 0;
}

TEST(CoopnetEndToEnd, SecureLobbyChecksTheCertificatesHost) {
    RUN_IN_FRESH_NET_NAMESPACE();
    if (FindOnPath("openssl").empty()) SKIP_OR_FAIL_IN_CI("openssl is not installed");
    TempDir dir;
    ASSERT_TRUE(MakeCertificate(dir, "right", "localhost"));
    ASSERT_TRUE(MakeCertificate(dir, "wrong", "elsewhere.test"));
    struct Case {
        const char* certificate;
        int state;
        const char* status;
    };
    for (const Case& c :
         {Case{"right", COOPNET_IN_LOBBY, ""}, Case{"wrong", COOPNET_FAILED, "no lobby ("}}) {
        Background lobby(dir, std::string("lobby-") + c.certificate,
                         {BuiltProgram("sr1-test-lobby"), "--tls",
                          dir / (std::string(c.certificate) + ".pem"),
                          dir / (std::string(c.certificate) + ".key")});
        const int port = LobbyPort(lobby);
        ASSERT_GT(port, 0) << lobby.Errors();
        setenv("SSL_CERT_FILE", (dir / (std::string(c.certificate) + ".pem")).c_str(), 1);
        setenv("SR1_PRISM_LOBBY", ("wss://localhost:" + std::to_string(port) + "/lobby/ws").c_str(),
               1);
        StopAtEnd stop;
        ASSERT_EQ(coopnet_start("Secure"), 1);
        EXPECT_TRUE(WaitFor([] { return coopnet_lobby_state() > COOPNET_CONNECTING; }, 10000));
        EXPECT_EQ(coopnet_lobby_state(), c.state) << c.certificate;
        EXPECT_EQ(std::string(coopnet_status_text()).rfind(c.status, 0), 0u)
            << coopnet_status_text();
        if (c.state == COOPNET_IN_LOBBY) {
            coopnet_host_game("Over TLS", 1);
            EXPECT_TRUE(WaitFor([] { return coopnet_lobby_state() == COOPNET_IN_GAME; }, 5000));
            EXPECT_EQ(std::strlen(coopnet_game_code()), 8u) << "a private game's code";
        }
        coopnet_stop();
        EXPECT_EQ(coopnet_lobby_state(), COOPNET_OFF);
    }
    unsetenv("SSL_CERT_FILE");
}

TEST(CoopnetEndToEnd, MisbehavingLobbyEndsInTheStatesItsMessagesMean) {
    RUN_IN_FRESH_NET_NAMESPACE();
    TempDir dir;
    Background lobby(dir, "lobby", {BuiltProgram("sr1-test-lobby"), "--oversized", "--malformed"});
    const int port = LobbyPort(lobby);
    ASSERT_GT(port, 0) << lobby.Errors();
    setenv("SR1_PRISM_LOBBY", ("ws://127.0.0.1:" + std::to_string(port) + "/").c_str(), 1);
    StopAtEnd stop;
    ASSERT_EQ(coopnet_start("Brave"), 1);
    ASSERT_TRUE(WaitFor([] { return coopnet_error_count() >= 2; }, 10000)) << coopnet_status_text();
    // The 70000-byte error is dropped whole: only the two after it count.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(coopnet_error_count(), 2);
    EXPECT_STREQ(coopnet_status_text(), "bell and[31m escape") << "control characters filtered";
    // A "hosted" without a seat fails the game; the unbalanced "start" still launches.
    char launch[COOPNET_LAUNCH_SIZE];
    EXPECT_EQ(coopnet_get_launch(launch, sizeof launch), 1);
    EXPECT_STREQ(launch, "{\"a\":");
    EXPECT_EQ(coopnet_lobby_state(), COOPNET_LAUNCHED);
    EXPECT_EQ(coopnet_own_seat(), -1);
    GameListEntry games[4];
    int serial = 0;
    EXPECT_EQ(coopnet_get_game_list(games, 4, &serial), 0);
    EXPECT_EQ(serial, 1);
    coopnet_stop();
    EXPECT_EQ(coopnet_lobby_state(), COOPNET_OFF);
}

// Standard error into a file for the scope, for the lines the layer writes.
class CaptureErrors {
  public:
    explicit CaptureErrors(const std::string& path) : path_(path) {
        std::fflush(stderr);
        saved_ = dup(2);
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 2);
        close(fd);
    }
    ~CaptureErrors() { End(); }
    std::string End() {
        if (saved_ >= 0) {
            std::fflush(stderr);
            dup2(saved_, 2);
            close(saved_);
            saved_ = -1;
        }
        return ReadFile(path_);
    }

  private:
    std::string path_;
    int saved_ = -1;
};

TEST(CoopnetEndToEnd, LobbyFramesBreakingTheProtocolDropTheConnection) {
    RUN_IN_FRESH_NET_NAMESPACE();
    TempDir dir;
    // The lobby sends the frame and then reads nothing, not even the close it is sent.
    for (const std::string kind : {"length", "opcode", "masked"}) {
        Background lobby(dir, "lobby-" + kind,
                         {BuiltProgram("sr1-test-lobby"), "--bad-frame", kind});
        const int port = LobbyPort(lobby);
        ASSERT_GT(port, 0) << lobby.Errors();
        setenv("SR1_PRISM_LOBBY", ("ws://127.0.0.1:" + std::to_string(port) + "/").c_str(), 1);
        CaptureErrors errors(dir / (kind + ".err"));
        StopAtEnd stop;
        ASSERT_EQ(coopnet_start("Brave"), 1);
        EXPECT_TRUE(WaitFor([] { return coopnet_lobby_state() == COOPNET_FAILED; }, 5000))
            << kind << ": state " << coopnet_lobby_state();
        EXPECT_STREQ(coopnet_status_text(), "the lobby connection dropped") << kind;
        coopnet_stop();
        const std::string lines = errors.End();
        EXPECT_NE(lines.find("co-op net: the lobby's connection ended: "), std::string::npos)
            << kind << ": " << lines;
        EXPECT_NE(lines.find("co-op net: the lobby connection dropped\n"), std::string::npos)
            << kind << ": " << lines;
    }
}

TEST(CoopnetEndToEnd, SendsToAStalledLobbyAreBounded) {
    RUN_IN_FRESH_NET_NAMESPACE();
    TempDir dir;
    Background lobby(dir, "lobby", {BuiltProgram("sr1-test-lobby"), "--deaf"});
    const int port = LobbyPort(lobby);
    ASSERT_GT(port, 0) << lobby.Errors();
    setenv("SR1_PRISM_LOBBY", ("ws://127.0.0.1:" + std::to_string(port) + "/").c_str(), 1);
    CaptureErrors errors(dir / "errors");
    StopAtEnd stop;
    ASSERT_EQ(coopnet_start("Chatty"), 1);
    ASSERT_TRUE(WaitFor([] { return coopnet_lobby_state() == COOPNET_IN_LOBBY; }, 10000));
    // Far more than the socket's buffers hold: the rest waits in the layer's queue.
    const std::vector<uint8_t> frame(1201, 1);
    for (int i = 0; i < 40000; ++i)
        coopnet_ws_send(frame.data(), frame.size(), 0);
    const auto start = std::chrono::steady_clock::now();
    coopnet_stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(3000));
    const std::string lines = errors.End();
    const std::string overflow = "co-op net: the lobby takes no more messages (";
    EXPECT_NE(lines.find(overflow), std::string::npos) << lines.substr(0, 2000);
    int count = 0;
    for (const std::string& line : Lines(lines))
        count += line.rfind(overflow, 0) == 0;
    EXPECT_LT(count, 100) << "a line when it overflows, not one per message dropped";
}

TEST(CoopnetEndToEnd, WhatIsSentBeforeAStopReachesTheLobbyBeforeTheClose) {
    RUN_IN_FRESH_NET_NAMESPACE();
    TempDir dir;
    Background lobby(dir, "lobby", {BuiltProgram("sr1-test-lobby")});
    const int port = LobbyPort(lobby);
    ASSERT_GT(port, 0) << lobby.Errors();
    Pilot host(port, "Host");
    const std::string code = HostGame(host);
    setenv("SR1_PRISM_LOBBY", LobbyAddress(port).c_str(), 1);
    StopAtEnd stop;
    ASSERT_EQ(coopnet_start("Wing"), 1);
    ASSERT_TRUE(WaitFor([] { return coopnet_lobby_state() == COOPNET_IN_LOBBY; }, 10000));
    coopnet_join_game(code.c_str());
    ASSERT_TRUE(WaitFor([] { return coopnet_lobby_state() == COOPNET_IN_GAME; }, 10000));
    ASSERT_NE(host.client.NextStartingWith(R"({"t":"players")"), "") << "the wing's arrival";
    // A burst of relay frames to the host (seat 1's packets), then at once the stop, as a PC
    // leaves when its flight ends: every frame goes out before the close.
    constexpr int kFrames = 300;
    std::string frame(1 + 40, '\0');
    frame[0] = 0;
    frame[1 + 9] = 1;
    for (int i = 0; i < kFrames; ++i) {
        frame[1 + 20] = char(i);
        coopnet_ws_send(frame.data(), frame.size(), 0);
    }
    coopnet_stop();
    int relayed = 0;
    for (;;) {
        bool binary = false;
        const std::string m = host.client.Next(&binary);
        if (m.empty() || !binary) break; // the lobby's word that the wing left follows them
        EXPECT_EQ(uint8_t(m[1 + 20]), uint8_t(relayed)) << "in order";
        ++relayed;
    }
    EXPECT_EQ(relayed, kFrames);
}

TEST(CoopnetEndToEnd, StopDuringTheConnectionAndRestart) {
    RUN_IN_FRESH_NET_NAMESPACE();
    // A listener that takes the connection and never answers the upgrade.
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    setenv("SR1_PRISM_LOBBY",
           ("ws://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/").c_str(), 1);
    for (int round = 0; round < 2; ++round) {
        StopAtEnd stop;
        ASSERT_EQ(coopnet_start("Patient"), 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(coopnet_lobby_state(), COOPNET_CONNECTING);
        const auto start = std::chrono::steady_clock::now();
        coopnet_stop();
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_LT(took, std::chrono::milliseconds(2000));
        EXPECT_EQ(coopnet_lobby_state(), COOPNET_OFF);
    }
    close(listener);
}

} // namespace
