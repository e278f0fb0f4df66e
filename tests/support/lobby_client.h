// A bare WebSocket client of the test lobby, for tests that speak its messages themselves: masked
// frames out, the server's frames in (fragments joined), on 127.0.0.1.
#pragma once

#include <string>

class LobbyClient {
  public:
    explicit LobbyClient(int port);
    ~LobbyClient();
    LobbyClient(const LobbyClient&) = delete;
    LobbyClient& operator=(const LobbyClient&) = delete;
    bool open() const { return open_; }

    void Send(const std::string& payload, bool text = true);
    // The next whole message ("" when none came within 10 s); `binary` says its kind.
    std::string Next(bool* binary = nullptr);
    // Messages until one beginning with `prefix`, which is returned ("" when none came).
    std::string NextStartingWith(const std::string& prefix);

  private:
    bool Write(const std::string& bytes);
    bool Read(size_t size, std::string* out);

    int fd_ = -1;
    bool open_ = false;
};

// The text of a string field of a lobby message ("" when it has none).
std::string LobbyField(const std::string& message, const std::string& key);

// A pilot named `name` who has said hello.
struct Pilot {
    Pilot(int port, const std::string& name);
    LobbyClient client;
};

// Hosts a listed game and returns its code.
std::string HostGame(Pilot& host);
// Joins the game of `code` and returns the first players message this pilot is sent.
std::string JoinGame(Pilot& pilot, const std::string& code);
