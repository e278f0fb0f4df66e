// The lobby's WebSocket on Boost.Beast: the only file of the game that sees Beast, which is slow
// to compile (one WebSocket stream type for ws:// and wss://, coop/coopnet_ws_stream.h). One
// connection at a time, run by the lobby thread on its own I/O context; sends from other threads
// are posted to it and written one after the other.
#include "coop/coopnet_state.h"
#include "coop/coopnet_ws_stream.h"

#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace net = boost::asio;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;

struct Outgoing {
    std::vector<uint8_t> bytes;
    bool text;
};

class Connection {
  public:
    virtual ~Connection() = default;
    virtual void Queue(std::shared_ptr<Outgoing> message) = 0;
    virtual void Close() = 0;
};

// Guards the running connection's context and its open flag; never held while taking the
// state lock.
std::mutex g_send_lock;
net::io_context* g_context = nullptr;
Connection* g_connection = nullptr;
bool g_open = false;
// Messages handed to the connection and not yet written (or dropped); the overflow's line is
// written once until the queue has room again.
std::atomic<size_t> g_pending{0};
bool g_overflowing = false;

void Written() {
    --g_pending;
}

class Session : public Connection {
  public:
    Session(net::io_context& context, WsStream* ws, const CoopnetWsEvents& events, std::string host,
            int port, std::string path)
        : context_(context), ws_(*ws), events_(events), resolver_(context), close_timer_(context),
          watch_timer_(context), host_(std::move(host)), port_(port), path_(std::move(path)) {}

    void Start() {
        resolver_.async_resolve(host_, std::to_string(port_),
                                net::ip::resolver_base::numeric_service,
                                [this](beast::error_code ec, tcp::resolver::results_type results) {
                                    if (ec) return Fail(ec);
                                    Connect(results);
                                });
    }

    void Queue(std::shared_ptr<Outgoing> message) override {
        if (!opened_ || closing_) return Written();
        queue_.push_back(std::move(message));
        if (queue_.size() == 1) WriteNext();
    }

    void Close() override {
        if (closing_) return;
        closing_ = true;
        close_timer_.expires_after(std::chrono::milliseconds(1000));
        close_timer_.async_wait([this](beast::error_code ec) {
            if (!ec) context_.stop();
        });
        if (opened_) {
            // What was handed over before the close goes first (a host's last step, its leave):
            // the close follows the last write, and the timer bounds a lobby that reads nothing.
            if (queue_.empty()) CloseNow();
        } else {
            beast::error_code ignored;
            resolver_.cancel();
            beast::get_lowest_layer(ws_).socket().close(ignored);
        }
    }

  private:
    void CloseNow() {
        ws_.async_close(websocket::close_code::normal, [](beast::error_code) {});
    }

    void Connect(const tcp::resolver::results_type& results) {
        beast::get_lowest_layer(ws_).expires_after(std::chrono::seconds(10));
        beast::get_lowest_layer(ws_).async_connect(
            results, [this](beast::error_code ec, const tcp::endpoint&) {
                if (ec) return Fail(ec);
                if (ws_.next_layer().secure()) {
                    SSL* native = ws_.next_layer().next_layer().native_handle();
                    SSL_set_tlsext_host_name(native, host_.c_str());
                    X509_VERIFY_PARAM* param = SSL_get0_param(native);
                    // The certificate must name the host we asked for, as a name or an address.
                    if (!X509_VERIFY_PARAM_set1_ip_asc(param, host_.c_str()))
                        SSL_set1_host(native, host_.c_str());
                    ws_.next_layer().next_layer().async_handshake(ssl::stream_base::client,
                                                     [this](beast::error_code ec2) {
                                                         if (ec2) return Fail(ec2);
                                                         Upgrade();
                                                     });
                } else {
                    Upgrade();
                }
            });
    }

    void Upgrade() {
        beast::get_lowest_layer(ws_).expires_never();
        ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::client));
        ws_.set_option(websocket::stream_base::decorator([](websocket::request_type& request) {
            request.set(beast::http::field::user_agent, "SkyreachPRISM-coop/1");
        }));
        // The lobby's limit is ours to enforce (whole messages of 65535 bytes or more are
        // dropped), so Beast's own limit stays far above it.
        ws_.read_message_max(std::uint64_t(1) << 32);
        const std::string host_header = host_ + ":" + std::to_string(port_);
        ws_.async_handshake(host_header, path_, [this](beast::error_code ec) {
            if (ec) return Fail(ec);
            if (closing_) return;
            {
                std::lock_guard<std::mutex> lock(g_send_lock);
                g_open = true;
            }
            opened_ = true;
            events_.opened();
            Read();
            Watch();
        });
    }

    // A stream that is closing though we did not close it met a close from the lobby or a frame
    // that broke the protocol; it then waits for the lobby to hang up, which a broken lobby
    // never does. After a second of that the socket is closed, so the read ends and the
    // connection counts as dropped.
    void Watch() {
        watch_timer_.expires_after(std::chrono::milliseconds(250));
        watch_timer_.async_wait([this](beast::error_code ec) {
            if (ec || failed_ || closing_) return;
            if (!ws_.is_open() && ++closing_turns_ >= 4) {
                beast::error_code ignored;
                beast::get_lowest_layer(ws_).socket().close(ignored);
                return;
            }
            Watch();
        });
    }

    void Read() {
        ws_.async_read_some(buffer_, 16384, [this](beast::error_code ec, size_t) {
            if (ec) return Fail(ec);
            const auto data = buffer_.data();
            events_.fragment(static_cast<const uint8_t*>(data.data()), data.size(), ws_.got_text(),
                             ws_.is_message_done());
            buffer_.consume(buffer_.size());
            Read();
        });
    }

    void WriteNext() {
        const std::shared_ptr<Outgoing> message = queue_.front();
        ws_.text(message->text);
        ws_.async_write(net::buffer(message->bytes), [this, message](beast::error_code ec, size_t) {
            queue_.pop_front();
            Written();
            if (ec) return;
            if (!queue_.empty())
                WriteNext();
            else if (closing_)
                CloseNow();
        });
    }

    void Fail(beast::error_code ec) {
        if (failed_) return;
        failed_ = true;
        {
            std::lock_guard<std::mutex> lock(g_send_lock);
            g_open = false;
        }
        events_.failed(ec.message().c_str());
        context_.stop();
    }

    net::io_context& context_;
    WsStream& ws_;
    const CoopnetWsEvents& events_;
    tcp::resolver resolver_;
    net::steady_timer close_timer_;
    net::steady_timer watch_timer_;
    int closing_turns_ = 0;
    std::string host_;
    int port_;
    std::string path_;
    beast::flat_buffer buffer_;
    std::deque<std::shared_ptr<Outgoing>> queue_;
    bool opened_ = false;
    bool closing_ = false;
    bool failed_ = false;
};

void Run(net::io_context& context, WsStream& ws, const CoopnetWsEvents& events, const char* host,
         int port, const char* path) {
    Session session(context, &ws, events, host, port, path);
    {
        std::lock_guard<std::mutex> lock(g_send_lock);
        if (g_coopnet.stop) return;
        g_context = &context;
        g_connection = &session;
        g_open = false;
    }
    session.Start();
    context.run();
    std::lock_guard<std::mutex> lock(g_send_lock);
    g_context = nullptr;
    g_connection = nullptr;
    g_open = false;
    g_pending = 0;
    g_overflowing = false;
}

} // namespace

void coopnet_ws_run(const char* host, int port, const char* path, int secure,
                    const CoopnetWsEvents& events) {
    net::io_context context;
    ssl::context tls(ssl::context::tls_client);
    if (secure) {
        tls.set_default_verify_paths();
        tls.set_verify_mode(ssl::verify_peer);
    }
    WsStream ws(context, tls, secure != 0);
    Run(context, ws, events, host, port, path);
}

void coopnet_ws_stop() {
    std::lock_guard<std::mutex> lock(g_send_lock);
    if (!g_context) return;
    Connection* connection = g_connection;
    net::post(*g_context, [connection] { connection->Close(); });
}

void coopnet_ws_send(const void* bytes, size_t length, int text) {
    const CoopnetSendHooks* hooks = coopnet_send_hooks();
    if (hooks && hooks->lobby) {
        if (bytes) hooks->lobby(bytes, length, text);
        return;
    }
    std::lock_guard<std::mutex> lock(g_send_lock);
    if (!g_context || !g_open || !bytes) return;
    if (g_pending >= COOPNET_WS_QUEUE_MAX) {
        if (!g_overflowing)
            std::fprintf(stderr,
                         "co-op net: the lobby takes no more messages (%zu waiting); dropping "
                         "what is sent until it does\n",
                         size_t(g_pending));
        g_overflowing = true;
        return;
    }
    if (g_pending < COOPNET_WS_QUEUE_MAX / 2) g_overflowing = false;
    ++g_pending;
    auto message = std::make_shared<Outgoing>();
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    message->bytes.assign(p, p + length);
    message->text = text != 0;
    Connection* connection = g_connection;
    net::post(*g_context, [connection, message] { connection->Queue(message); });
}
