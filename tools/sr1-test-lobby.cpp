// A lobby for the co-op tests, on 127.0.0.1 only: it speaks the lobby's side of the protocol
// (games with four seats, a fresh key per joiner occupancy sent only to that joiner and to the
// host, a pilot seated anew not ready, "flying" between start and reopen, signals with an object
// and relay frames forwarded only between the host and a joiner of one game, a frame only when
// the packet's seat byte is the sender's) over ws:// or, given a certificate and key, wss://. It
// can be told to misbehave for the tests.
//   sr1-test-lobby [--port N] [--tls CERT KEY] [--dead-candidates PORT] [--oversized]
//                  [--malformed] [--impersonate] [--deaf] [--bad-frame length|opcode|masked]
// --deaf never reads what a client sends; --bad-frame answers the hello with a frame that
// breaks the protocol and then reads nothing more.
// It prints "port N" once it listens, and runs until its standard input closes.
// One WebSocket stream type for ws:// and wss://, as the game's: Beast's code compiles once.
#include "coop/coopnet_ws_stream.h"

#include <openssl/rand.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace net = boost::asio;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;

struct Options {
    int port = 0;
    std::string cert, key;
    int dead_candidates = 0;
    bool oversized = false, malformed = false, impersonate = false, deaf = false;
    std::string bad_frame;
} g_options;

// A frame no server may send: a length of 2^63, a reserved opcode, a masked frame.
std::string BadFrame(const std::string& kind) {
    if (kind == "length") return std::string("\x82\x7f\x80\0\0\0\0\0\0\0", 10);
    if (kind == "opcode") return std::string("\x83\x00", 2);
    if (kind == "masked") return std::string("\x81\x82\x01\x02\x03\x04\x69\x6b", 8);
    return "";
}

struct Game;

struct Client {
    virtual ~Client() = default;
    virtual void Send(std::string message, bool text) = 0;
    // Bytes straight onto the connection, past the WebSocket's framing; the lobby reads
    // nothing more from this client, as a broken server would not.
    virtual void SendRawAndGoDeaf(std::string bytes) = 0;
    std::string name = "Pilot";
    Game* game = nullptr;
    int seat = -1;
    bool ready = false;
};

struct Game {
    std::string code, mission;
    bool listed = true, flying = false;
    Client* seats[4] = {};
    std::string keys[4];
};

std::vector<std::unique_ptr<Game>> g_games;

// Printable, without the characters the client's text search would stumble on.
std::string Clean(const std::string& text, size_t limit) {
    std::string out;
    for (char c : text)
        if (c >= 32 && c <= 126 && !std::strchr("\"\\{}[]", c) && out.size() < limit) out += c;
    return out;
}

// The compact JSON the clients send: the string or number after "key":.
std::string Field(const std::string& message, const std::string& key) {
    const std::string pattern = "\"" + key + "\":";
    const size_t at = message.find(pattern);
    if (at == std::string::npos) return "";
    size_t p = at + pattern.size();
    if (p < message.size() && message[p] == '"') {
        const size_t end = message.find('"', p + 1);
        return message.substr(p + 1, end == std::string::npos ? std::string::npos : end - p - 1);
    }
    if (p < message.size() && message[p] == '{') {
        // Braces inside strings are text, and a backslash in a string hides the next character.
        int depth = 0;
        bool in_string = false;
        for (size_t i = p; i < message.size(); ++i) {
            const char c = message[i];
            if (in_string) {
                if (c == '\\')
                    ++i;
                else if (c == '"')
                    in_string = false;
            } else if (c == '"') {
                in_string = true;
            } else if (c == '{') {
                ++depth;
            } else if (c == '}' && --depth == 0) {
                return message.substr(p, i - p + 1);
            }
        }
        return "";
    }
    size_t end = p;
    while (end < message.size() && message[end] != ',' && message[end] != '}')
        ++end;
    return message.substr(p, end - p);
}

std::string RandomHex(size_t bytes) {
    std::vector<uint8_t> raw(bytes);
    if (RAND_bytes(raw.data(), int(bytes)) != 1) std::abort();
    std::string out;
    char two[3];
    for (uint8_t b : raw) {
        std::snprintf(two, sizeof two, "%02x", b);
        out += two;
    }
    return out;
}

std::string RandomCode(size_t letters) {
    std::vector<uint8_t> raw(letters);
    if (RAND_bytes(raw.data(), int(letters)) != 1) std::abort();
    std::string out;
    for (uint8_t b : raw)
        out += char('A' + b % 26);
    return out;
}

void SendPlayers(Game* game) {
    for (int to = 0; to < 4; ++to) {
        if (!game->seats[to]) continue;
        std::string m = "{\"t\":\"players\",\"mission\":\"" + game->mission + "\",\"state\":\"" +
                        (game->flying ? "flying" : "open") + "\",\"players\":[";
        bool first = true;
        for (int s = 0; s < 4; ++s) {
            Client* c = game->seats[s];
            if (!c) continue;
            m += std::string(first ? "" : ",") + "{\"seat\":" + std::to_string(s) + ",\"name\":\"" +
                 c->name + "\",\"ready\":" + (c->ready ? "true" : "false");
            if (to == 0 && s != 0) m += ",\"key\":\"" + game->keys[s] + "\"";
            m += "}";
            first = false;
        }
        game->seats[to]->Send(m + "]}", true);
    }
}

void Leave(Client* client) {
    Game* game = client->game;
    if (!game) return;
    game->seats[client->seat] = nullptr;
    client->game = nullptr;
    client->ready = false;
    if (client->seat == 0) {
        for (Client* c : game->seats)
            if (c) {
                c->Send("{\"t\":\"closed\"}", true);
                c->game = nullptr;
                c->seat = -1;
                c->ready = false;
            }
        for (auto& g : g_games)
            if (g.get() == game) {
                g.reset();
            }
    } else {
        SendPlayers(game);
    }
    client->seat = -1;
}

Game* Find(const std::string& code) {
    for (auto& g : g_games) {
        if (!g || g->flying) continue;
        bool free_seat = !g->seats[1] || !g->seats[2] || !g->seats[3];
        if (!free_seat) continue;
        if ((code == "any" && g->listed) || g->code == code) return g.get();
    }
    return nullptr;
}

void HandleText(Client* client, const std::string& m) {
    const std::string t = Field(m, "t");
    Game* game = client->game;
    if (t == "hello") {
        client->name = Clean(Field(m, "name"), 23);
        if (!g_options.bad_frame.empty())
            return client->SendRawAndGoDeaf(BadFrame(g_options.bad_frame));
        if (g_options.oversized) {
            // A message far over the client's limit, in several frames, then a real one.
            client->Send("{\"t\":\"error\",\"text\":\"" + std::string(70000, 'x') + "\"}", true);
            client->Send("{\"t\":\"error\",\"text\":\"after the big one\"}", true);
        }
        if (g_options.malformed) {
            for (const char* bad :
                 {"{\"t\":\"hosted\",\"code\":\"AB", "{\"t\":\"players\",\"players\":[{",
                  "{\"t\":\"signal\",\"from\":9,\"data\":{}}", "{\"t\":\"start\",\"data\":{\"a\":",
                  "\x01{}", "{\"t\":\"games\",\"games\":[{\"code\":\"\"}]}"})
                client->Send(bad, true);
            client->Send("{\"t\":\"error\",\"text\":\"bell\x07 and\x1b[31m escape\"}", true);
        }
    } else if (t == "host" && !game) {
        auto g = std::make_unique<Game>();
        g->listed = Field(m, "private") != "true";
        g->code = RandomCode(g->listed ? 4 : 8);
        g->mission = Clean(Field(m, "mission"), 63);
        g->seats[0] = client;
        client->game = g.get();
        client->seat = 0;
        client->ready = false;
        client->Send("{\"t\":\"hosted\",\"code\":\"" + g->code + "\",\"seat\":0}", true);
        SendPlayers(g.get());
        g_games.push_back(std::move(g));
    } else if (t == "join" && !game) {
        Game* g = Find(Field(m, "code"));
        if (!g) return client->Send("{\"t\":\"error\",\"text\":\"no open game\"}", true);
        int seat = 1;
        while (g->seats[seat])
            ++seat;
        g->seats[seat] = client;
        g->keys[seat] = RandomHex(32);
        client->game = g;
        client->seat = seat;
        client->ready = false;
        client->Send("{\"t\":\"joined\",\"code\":\"" + g->code + "\",\"seat\":" +
                         std::to_string(seat) + ",\"key\":\"" + g->keys[seat] + "\"}",
                     true);
        SendPlayers(g);
    } else if (t == "list") {
        std::string out = "{\"t\":\"games\",\"games\":[";
        bool first = true;
        for (auto& g : g_games) {
            if (!g || !g->listed) continue;
            int pilots = 0;
            for (Client* c : g->seats)
                pilots += c != nullptr;
            out += std::string(first ? "" : ",") + "{\"code\":\"" + g->code + "\",\"host\":\"" +
                   g->seats[0]->name + "\",\"mission\":\"" + g->mission + "\",\"state\":\"" +
                   (g->flying ? "flying" : "open") + "\",\"players\":" + std::to_string(pilots) +
                   ",\"max\":4}";
            first = false;
        }
        client->Send(out + "]}", true);
    } else if (t == "leave") {
        Leave(client);
    } else if (!game) {
        return;
    } else if (t == "ready") {
        client->ready = Field(m, "ready") == "true";
        SendPlayers(game);
    } else if (t == "mission" && client->seat == 0) {
        game->mission = Clean(Field(m, "mission"), 63);
        SendPlayers(game);
    } else if (t == "kick" && client->seat == 0) {
        const int seat = std::atoi(Field(m, "seat").c_str());
        if (seat < 1 || seat > 3 || !game->seats[seat]) return;
        Client* gone = game->seats[seat];
        gone->Send("{\"t\":\"kicked\"}", true);
        game->seats[seat] = nullptr;
        gone->game = nullptr;
        gone->seat = -1;
        gone->ready = false;
        SendPlayers(game);
    } else if (t == "reopen" && client->seat == 0) {
        game->flying = false;
        SendPlayers(game);
    } else if (t == "start" && client->seat == 0) {
        const std::string data = Field(m, "data");
        if (data.empty() || data[0] != '{') return;
        game->flying = true;
        const std::string forward = "{\"t\":\"start\",\"data\":" + data + "}";
        for (int s = 1; s < 4; ++s)
            if (game->seats[s]) game->seats[s]->Send(forward, true);
        SendPlayers(game);
    } else if (t == "signal") {
        const int to = std::atoi(Field(m, "to").c_str());
        if (to < 0 || to > 3 || !game->seats[to] || to == client->seat) return;
        // The links are a star: a joiner signals the host only.
        if (client->seat != 0 && to != 0) return;
        std::string data = Field(m, "data");
        // Only a whole object goes on: anything else would make the forward broken JSON.
        if (data.empty() || data[0] != '{') return;
        if (g_options.dead_candidates)
            data = "{\"c\":[\"127.0.0.1:" + std::to_string(g_options.dead_candidates) + "\"]}";
        game->seats[to]->Send("{\"t\":\"signal\",\"from\":" + std::to_string(client->seat) +
                                  ",\"data\":" + data + "}",
                              true);
    }
}

void HandleBinary(Client* client, const std::string& frame) {
    Game* game = client->game;
    if (!game || frame.size() < 33 || frame.size() > 1233) return;
    const int to = uint8_t(frame[0]);
    if (to > 3 || !game->seats[to] || to == client->seat) return;
    // The star again: joiners relay to the host only.
    if (client->seat != 0 && to != 0) return;
    if (uint8_t(frame[1 + 9]) != client->seat && !g_options.impersonate) return;
    std::string out = frame;
    // Impersonating: the frame claims to come from a seat other than its sender's.
    out[0] = char(g_options.impersonate ? (client->seat + 1) % 4 : client->seat);
    game->seats[to]->Send(out, false);
}

// The deaf connections, kept open with no read pending to hold them.
std::vector<std::shared_ptr<void>> g_deaf_sessions;

class Session : public Client, public std::enable_shared_from_this<Session> {
  public:
    Session(tcp::socket&& socket, ssl::context& tls, bool secure)
        : ws_(std::move(socket), tls, secure) {}

    void Start() {
        auto self = this->shared_from_this();
        if (!ws_.next_layer().secure()) {
            Accept();
        } else {
            ws_.next_layer().next_layer().async_handshake(ssl::stream_base::server,
                                             [self](beast::error_code ec) {
                                                 if (!ec) self->Accept();
                                             });
        }
    }

    void Send(std::string message, bool text) override {
        queue_.push_back({std::move(message), text});
        if (queue_.size() == 1) WriteNext();
    }

    void SendRawAndGoDeaf(std::string bytes) override {
        deaf_ = true;
        auto self = this->shared_from_this();
        g_deaf_sessions.push_back(self);
        auto kept = std::make_shared<std::string>(std::move(bytes));
        net::async_write(beast::get_lowest_layer(ws_).socket(), net::buffer(*kept),
                         [self, kept](beast::error_code, size_t) {});
    }

  private:
    void Accept() {
        auto self = this->shared_from_this();
        ws_.async_accept([self](beast::error_code ec) {
            if (ec) return;
            // Deaf: the connection stays open and is never read, so the client's sends stall.
            if (g_options.deaf)
                g_deaf_sessions.push_back(self);
            else
                self->Read();
        });
    }

    void Read() {
        auto self = this->shared_from_this();
        ws_.async_read(buffer_, [self](beast::error_code ec, size_t) {
            if (ec) {
                Leave(self.get());
                return;
            }
            const std::string message = beast::buffers_to_string(self->buffer_.data());
            self->buffer_.consume(self->buffer_.size());
            if (self->ws_.got_text())
                HandleText(self.get(), message);
            else
                HandleBinary(self.get(), message);
            if (!self->deaf_) self->Read();
        });
    }

    void WriteNext() {
        auto self = this->shared_from_this();
        ws_.text(queue_.front().second);
        // Big messages go out in several frames, as a real server's would.
        ws_.auto_fragment(true);
        ws_.write_buffer_bytes(16384);
        ws_.async_write(net::buffer(queue_.front().first), [self](beast::error_code ec, size_t) {
            self->queue_.pop_front();
            if (!ec && !self->queue_.empty()) self->WriteNext();
        });
    }

    WsStream ws_;
    beast::flat_buffer buffer_;
    std::deque<std::pair<std::string, bool>> queue_;
    bool deaf_ = false;
};

// Without a certificate the sessions' TLS layers are never used, but each still needs a context.
void AcceptLoop(tcp::acceptor& acceptor, ssl::context& tls, bool secure) {
    acceptor.async_accept([&acceptor, &tls, secure](beast::error_code ec, tcp::socket socket) {
        if (!ec) std::make_shared<Session>(std::move(socket), tls, secure)->Start();
        AcceptLoop(acceptor, tls, secure);
    });
}

} // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--port" && i + 1 < argc)
            g_options.port = std::atoi(argv[++i]);
        else if (a == "--tls" && i + 2 < argc) {
            g_options.cert = argv[++i];
            g_options.key = argv[++i];
        } else if (a == "--dead-candidates" && i + 1 < argc)
            g_options.dead_candidates = std::atoi(argv[++i]);
        else if (a == "--oversized")
            g_options.oversized = true;
        else if (a == "--malformed")
            g_options.malformed = true;
        else if (a == "--impersonate")
            g_options.impersonate = true;
        else if (a == "--deaf")
            g_options.deaf = true;
        else if (a == "--bad-frame" && i + 1 < argc && !BadFrame(argv[i + 1]).empty())
            g_options.bad_frame = argv[++i];
        else {
            std::fprintf(stderr, "sr1-test-lobby: unknown argument %s\n", argv[i]);
            return 2;
        }
    }
    net::io_context context;
    ssl::context tls(ssl::context::tls_server);
    const bool secure = !g_options.cert.empty();
    if (secure) {
        beast::error_code ec;
        tls.use_certificate_chain_file(g_options.cert, ec);
        if (!ec) tls.use_private_key_file(g_options.key, ssl::context::pem, ec);
        if (ec) {
            std::fprintf(stderr, "sr1-test-lobby: %s: %s\n", g_options.cert.c_str(),
                         ec.message().c_str());
            return 1;
        }
    }
    // Loopback only: this lobby is for tests on this PC.
    tcp::acceptor acceptor(
        context, tcp::endpoint(net::ip::make_address("127.0.0.1"), uint16_t(g_options.port)));
    std::printf("port %u\n", unsigned(acceptor.local_endpoint().port()));
    std::fflush(stdout);
    AcceptLoop(acceptor, tls, secure);
    // Ends when the test closes our standard input.
    std::thread([&context] {
        char byte;
        while (read(0, &byte, 1) > 0) {
        }
        context.stop();
    }).detach();
    context.run();
    return 0;
}
