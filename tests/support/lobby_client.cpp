#include "tests/support/lobby_client.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

LobbyClient::LobbyClient(int port) {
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
    // Reads byte by byte to stop exactly at the blank line: a frame sent right behind the answer
    // stays in the socket for Next.
    while (answer.find("\r\n\r\n") == std::string::npos) {
        std::string byte;
        if (!Read(1, &byte)) return;
        answer += byte;
    }
    open_ = answer.rfind("HTTP/1.1 101", 0) == 0;
}

LobbyClient::~LobbyClient() {
    if (fd_ >= 0) close(fd_);
}

void LobbyClient::Send(const std::string& payload, bool text) {
    // 0x80 marks the final fragment, so each message is a single frame: 0x81 for text, 0x82 for
    // binary.
    std::string frame(1, char(0x80 | (text ? 1 : 2)));
    if (payload.size() < 126) {
        frame += char(0x80 | payload.size());
    } else {
        // 126 announces a two-byte length, high byte first: 300 is sent as 0x01 0x2C. Payloads
        // must stay below 65536 bytes.
        frame += char(0x80 | 126);
        frame += char(payload.size() >> 8);
        frame += char(payload.size() & 255);
    }
    // The protocol requires clients to mask what they send; the server undoes the XOR with the key
    // carried in the frame, so a fixed key will do.
    const char mask[4] = {0x11, 0x22, 0x33, 0x44};
    frame.append(mask, 4);
    for (size_t i = 0; i < payload.size(); ++i)
        frame += char(payload[i] ^ mask[i % 4]);
    Write(frame);
}

// Returns "" when the connection ends or stays silent too long, which looks the same as an empty
// message. Frames are taken as unmasked, as servers must send them.
std::string LobbyClient::Next(bool* binary) {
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
        // Continuation frames carry opcode 0, so `binary` keeps the kind given by the first
        // fragment.
        if (opcode == 1 || opcode == 2) {
            if (binary) *binary = opcode == 2;
        }
        message += part;
        if (head[0] & 0x80) return message;
    }
}

std::string LobbyClient::NextStartingWith(const std::string& prefix) {
    for (;;) {
        const std::string m = Next();
        // Messages that do not match are discarded for good; the empty check ends the loop once
        // the connection is gone.
        if (m.empty() || m.rfind(prefix, 0) == 0) return m;
    }
}

bool LobbyClient::Write(const std::string& bytes) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE that
    // would end the test program. A partial send counts as failure.
    return send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
}

bool LobbyClient::Read(size_t size, std::string* out) {
    out->clear();
    while (out->size() < size) {
        pollfd waiting = {fd_, POLLIN, 0};
        // The ten seconds apply to each wait for more data, not to the whole read.
        if (poll(&waiting, 1, 10000) <= 0) return false;
        char buffer[4096];
        // Never asks for more than is still missing, so the start of the next frame is not
        // swallowed.
        const size_t want = std::min(sizeof buffer, size - out->size());
        const ssize_t n = recv(fd_, buffer, want, 0);
        if (n <= 0) return false;
        out->append(buffer, size_t(n));
    }
    return true;
}

// A plain text search, not a JSON parser: it finds string values written with no space after the
// colon, so "code":"AB12" gives AB12. A missing key gives "".
std::string LobbyField(const std::string& message, const std::string& key) {
    const std::string pattern = "\"" + key + "\":\"";
    const size_t at = message.find(pattern);
    if (at == std::string::npos) return "";
    const size_t from = at + pattern.size();
    return message.substr(from, message.find('"', from) - from);
}

Pilot::Pilot(int port, const std::string& name) : client(port) {
    // The name goes into the JSON unescaped, so it must not contain quotes or backslashes.
    client.Send(R"({"t":"hello","name":")" + name + R"(","version":"prism-coop-1"})");
}

std::string HostGame(Pilot& host) {
    host.client.Send(R"({"t":"host","mission":"M","private":false})");
    const std::string hosted = host.client.NextStartingWith(R"({"t":"hosted")");
    // Consumes the player list that follows hosting, so that a later wait for one gets a newer
    // list.
    host.client.NextStartingWith(R"({"t":"players")");
    return LobbyField(hosted, "code");
}

std::string JoinGame(Pilot& pilot, const std::string& code) {
    pilot.client.Send(R"({"t":"join","code":")" + code + "\"}");
    // A failed expectation does not return, so the wait below still runs; it gives "" if the
    // connection has ended.
    EXPECT_NE(pilot.client.NextStartingWith(R"({"t":"joined")"), "");
    return pilot.client.NextStartingWith(R"({"t":"players")");
}
