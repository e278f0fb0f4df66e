// The lobby's WebSocket runs over TCP or over TLS, chosen at run time. Beast's WebSocket stream is
// a template on the layer below it and by far the costliest code to compile: instantiated once
// per layer type it is compiled twice. WsLayer is one layer type for both, a TLS stream that
// passes its bytes straight to the socket unless it was made secure, so the WebSocket's code is
// compiled once. Included only by coop/coopnet_ws.cpp and the co-op tests' lobby.
#pragma once

#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <utility>

class WsLayer {
  public:
    using Tls = boost::beast::ssl_stream<boost::beast::tcp_stream>;
    using executor_type = Tls::executor_type;

    // A plain layer still holds a TLS stream (never used for its bytes) over its socket.
    WsLayer(boost::asio::ip::tcp::socket&& socket, boost::asio::ssl::context& tls, bool secure)
        : tls_(std::move(socket), tls), secure_(secure) {}
    WsLayer(boost::asio::io_context& context, boost::asio::ssl::context& tls, bool secure)
        : tls_(context, tls), secure_(secure) {}

    bool secure() const { return secure_; }
    executor_type get_executor() noexcept { return tls_.get_executor(); }
    // What beast::get_lowest_layer walks down: this, the TLS stream, the TCP stream.
    Tls& next_layer() noexcept { return tls_; }
    const Tls& next_layer() const noexcept { return tls_; }

    template <class Buffers, class Handler>
    void async_read_some(const Buffers& buffers, Handler&& handler) {
        if (secure_)
            tls_.async_read_some(buffers, std::forward<Handler>(handler));
        else
            tls_.next_layer().async_read_some(buffers, std::forward<Handler>(handler));
    }

    template <class Buffers, class Handler>
    void async_write_some(const Buffers& buffers, Handler&& handler) {
        if (secure_)
            tls_.async_write_some(buffers, std::forward<Handler>(handler));
        else
            tls_.next_layer().async_write_some(buffers, std::forward<Handler>(handler));
    }

    // The closing handshake's end: TLS's close_notify first when secure, then the socket.
    friend void teardown(boost::beast::role_type role, WsLayer& layer,
                         boost::beast::error_code& ec) {
        using boost::beast::websocket::teardown;
        if (layer.secure_)
            teardown(role, layer.tls_, ec);
        else
            teardown(role, layer.tls_.next_layer().socket(), ec);
    }

    template <class Handler>
    friend void async_teardown(boost::beast::role_type role, WsLayer& layer, Handler&& handler) {
        using boost::beast::websocket::async_teardown;
        if (layer.secure_)
            async_teardown(role, layer.tls_, std::forward<Handler>(handler));
        else
            async_teardown(role, layer.tls_.next_layer().socket(), std::forward<Handler>(handler));
    }

  private:
    Tls tls_;
    bool secure_;
};

using WsStream = boost::beast::websocket::stream<WsLayer>;
