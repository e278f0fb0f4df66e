// The test lobby itself, which every co-op test trusts, spoken to by a bare WebSocket client of
// this file in a fresh network namespace: a pilot seated anew is not ready, a launch's object
// goes on whole, a signal goes on only with an object, and signals and relay frames only
// between the host and a joiner.
#include "tests/support/background.h"
#include "tests/support/net_namespace.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// One client of the lobby: masked frames out, the server's frames in (fragments joined).
class LobbyClient {
  public:
    explicit LobbyClient(int port) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(uint16_t(port));
        if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return;
        const std::string request = "GET /lobby/ws HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                    "Upgrade: websocket\r\nConnection: Upgrade\r\n"
                                    "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                                    "Sec-WebSocket-Version: 13\r\n\r\n";
        if (!Write(request)) return;
        std::string answer;
        while (answer.find("\r\n\r\n") == std::string::npos) {
            std::string byte;
            if (!Read(1, &byte)) return;
            answer += byte;
        }
        open_ = answer.rfind("HTTP/1.1 101", 0) == 0;
    }
    ~LobbyClient() {
        if (fd_ >= 0) close(fd_);
    }
    bool open() const { return open_; }

    void Send(const std::string& payload, bool text = true) {
        std::string frame(1, char(0x80 | (text ? 1 : 2)));
        if (payload.size() < 126) {
            frame += char(0x80 | payload.size());
        } else {
            frame += char(0x80 | 126);
            frame += char(payload.size() >> 8);
            frame += char(payload.size() & 255);
        }
        const char mask[4] = {0x11, 0x22, 0x33, 0x44};
        frame.append(mask, 4);
        for (size_t i = 0; i < payload.size(); ++i)
            frame += char(payload[i] ^ mask[i % 4]);
        Write(frame);
    }

    // The next whole message ("" when none came within the time); `binary` says its kind.
    std::string Next(bool* binary = nullptr) {
        std::string message;
        for (;;) {
            std::string head;
            if (!Read(2, &head)) return "";
            const int opcode = head[0] & 15;
            uint64_t length = uint8_t(head[1]) & 127;
            std::string extended;
            if (length == 126) {
                if (!Read(2, &extended)) return "";
                length = (uint8_t(extended[0]) << 8) | uint8_t(extended[1]);
            } else if (length == 127) {
                if (!Read(8, &extended)) return "";
                length = 0;
                for (char c : extended)
                    length = (length << 8) | uint8_t(c);
            }
            std::string part;
            if (!Read(size_t(length), &part)) return "";
            if (opcode == 1 || opcode == 2) {
                if (binary) *binary = opcode == 2;
            }
            message += part;
            if (head[0] & 0x80) return message;
        }
    }

    // Messages until one beginning with `prefix`, which is returned ("" when none came).
    std::string NextStartingWith(const std::string& prefix) {
        for (;;) {
            const std::string m = Next();
            if (m.empty() || m.rfind(prefix, 0) == 0) return m;
        }
    }

  private:
    bool Write(const std::string& bytes) {
        return send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
    }
    bool Read(size_t size, std::string* out) {
        out->clear();
        while (out->size() < size) {
            pollfd waiting = {fd_, POLLIN, 0};
            if (poll(&waiting, 1, 10000) <= 0) return false;
            char buffer[4096];
            const size_t want = std::min(sizeof buffer, size - out->size());
            const ssize_t n = recv(fd_, buffer, want, 0);
            if (n <= 0) return false;
            out->append(buffer, size_t(n));
        }
        return true;
    }

    int fd_ = -1;
    bool open_ = false;
};

int StartedLobbyPort(Background& lobby) {
    const std::string line = lobby.Line("port ");
    return line.empty() ? 0 : std::atoi(line.c_str() + 5);
}

std::string Field(const std::string& message, const std::string& key) {
    const std::string pattern = "\"" + key + "\":\"";
    const size_t at = message.find(pattern);
    if (at == std::string::npos) return "";
    const size_t from = at + pattern.size();
    return message.substr(from, message.find('"', from) - from);
}

// A pilot named `name` who has said hello.
struct Pilot {
    Pilot(int port, const std::string& name) : client(port) {
        client.Send(R"({"t":"hello","name":")" + name + R"(","version":"prism-coop-1"})");
    }
    LobbyClient client;
};

// Hosts a listed game and returns its code.
std::string Host(Pilot& host) {
    host.client.Send(R"({"t":"host","mission":"M","private":false})");
    const std::string hosted = host.client.NextStartingWith(R"({"t":"hosted")");
    host.client.NextStartingWith(R"({"t":"players")");
    return Field(hosted, "code");
}

// Joins the game of `code` and returns the first players message this pilot is sent.
std::string Join(Pilot& pilot, const std::string& code) {
    pilot.client.Send(R"({"t":"join","code":")" + code + "\"}");
    EXPECT_NE(pilot.client.NextStartingWith(R"({"t":"joined")"), "");
    return pilot.client.NextStartingWith(R"({"t":"players")");
}

TEST(TestLobby, PilotSeatedAnewIsNotReady) {
    RUN_IN_FRESH_NET_NAMESPACE();
    TempDir dir;
    Background lobby(dir, "lobby", {BuiltProgram("sr1-test-lobby")});
    const int port = StartedLobbyPort(lobby);
    ASSERT_GT(port, 0) << lobby.Errors();
    // How the pilot lost the seat: let go by the host, or the host's game closed.
    for (const std::string how : {"kick", "close"}) {
        Pilot host(port, "Host"), wing(port, "Wing");
        ASSERT_TRUE(host.client.open() && wing.client.open());
        const std::string code = Host(host);
        Join(wing, code);
        wing.client.Send(R"({"t":"ready","ready":true})");
        ASSERT_NE(wing.client.NextStartingWith(R"({"t":"players")")
                      .find(R"({"seat":1,"name":"Wing","ready":true)"),
                  std::string::npos)
            << how;
        std::string again = code;
        if (how == "kick") {
            host.client.Send(R"({"t":"kick","seat":1})");
            EXPECT_EQ(wing.client.NextStartingWith(R"({"t":"kicked")"), R"({"t":"kicked"})");
        } else {
            host.client.Send(R"({"t":"leave"})");
            EXPECT_EQ(wing.client.NextStartingWith(R"({"t":"closed")"), R"({"t":"closed"})");
            Pilot other(port, "Other");
            again = Host(other);
            const std::string players = Join(wing, again);
            EXPECT_NE(players.find(R"({"seat":1,"name":"Wing","ready":false)"), std::string::npos)
                << how << ": " << players;
            continue;
        }
        const std::string players = Join(wing, again);
        EXPECT_NE(players.find(R"({"seat":1,"name":"Wing","ready":false)"), std::string::npos)
            << how << ": " << players;
    }
}

TEST(TestLobby, LaunchObjectGoesOnWholeWithBracesInItsStrings) {
    RUN_IN_FRESH_NET_NAMESPACE();
    TempDir dir;
    Background lobby(dir, "lobby", {BuiltProgram("sr1-test-lobby")});
    const int port = StartedLobbyPort(lobby);
    ASSERT_GT(port, 0) << lobby.Errors();
    Pilot host(port, "Host"), wing(port, "Wing");
    Join(wing, Host(host));
    for (const std::string data :
         {R"({"m":"a}b","n":{"k":1}})", R"({"q":"x\"}{","r":2})", R"({"s":"}}}"})"}) {
        host.client.Send(R"({"t":"start","data":)" + data + "}");
        EXPECT_EQ(wing.client.NextStartingWith(R"({"t":"start")"),
                  R"({"t":"start","data":)" + data + "}");
        host.client.Send(R"({"t":"reopen"})");
    }
}

TEST(TestLobby, SignalsAndRelayFramesOnlyBetweenHostAndJoinerAndOnlyWhole) {
    RUN_IN_FRESH_NET_NAMESPACE();
    TempDir dir;
    Background lobby(dir, "lobby", {BuiltProgram("sr1-test-lobby")});
    const int port = StartedLobbyPort(lobby);
    ASSERT_GT(port, 0) << lobby.Errors();
    Pilot host(port, "Host"), one(port, "One"), two(port, "Two");
    const std::string code = Host(host);
    Join(one, code);
    Join(two, code);
    host.client.NextStartingWith(R"({"t":"players")"); // one's arrival
    host.client.NextStartingWith(R"({"t":"players")"); // two's
    one.client.NextStartingWith(R"({"t":"players")");  // two's arrival, at one
    // A relay frame from seat 1 to seat 2: the packet's seat byte is its sender's.
    std::string frame(1 + 40, '\0');
    frame[0] = 2;
    frame[1 + 9] = 1;
    const std::string refused[] = {R"({"t":"signal","to":0,"data":"x}"})",
                                   R"({"t":"signal","to":0,"data":5})", R"({"t":"signal","to":0})",
                                   R"({"t":"signal","to":2,"data":{"c":["127.0.0.1:9"]}})"};
    for (const std::string& m : refused)
        one.client.Send(m);
    one.client.Send(frame, false);
    // What may go on, after them: the host hears the whole signal first, seat 2 only the
    // players message the ready brings.
    one.client.Send(R"({"t":"signal","to":0,"data":{"c":["127.0.0.1:7"]}})");
    one.client.Send(R"({"t":"ready","ready":true})");
    EXPECT_EQ(host.client.NextStartingWith(R"({"t":"signal")"),
              R"({"t":"signal","from":1,"data":{"c":["127.0.0.1:7"]}})");
    bool binary = false;
    const std::string at_two = two.client.Next(&binary);
    EXPECT_FALSE(binary) << "a joiner's relay frame reached another joiner";
    EXPECT_EQ(at_two.rfind(R"({"t":"players")", 0), 0u) << at_two;
    // The host's own signals and frames still reach each joiner.
    frame[0] = 2;
    frame[1 + 9] = 0;
    host.client.Send(frame, false);
    EXPECT_EQ(two.client.Next(&binary).size(), frame.size());
    EXPECT_TRUE(binary);
}

} // namespace
