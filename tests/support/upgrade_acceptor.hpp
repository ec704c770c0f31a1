#pragma once

#include "web/http_message.hpp"
#include "web/ws_server.hpp"

#include <asio.hpp>

#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <utility>
#include <vector>

namespace test {

/// Accepts loopback TCP connections, reads each one's HTTP request and hands the socket with the
/// request's fields to a WebSocket server's `upgrade`, as an HTTP server's upgrade hook does.
/// Used on the event loop's thread only.
class UpgradeAcceptor {
public:
  /// Called with each accepted socket before its request is read.
  using SocketSetup = std::function<void(asio::ip::tcp::socket&)>;

  /// Listens on 127.0.0.1 on a free port; accepting starts with `start`.
  UpgradeAcceptor(asio::io_context& context, web::SocketServerBase& server,
                  SocketSetup setup = nullptr)
      : context(context), server(server), setup(std::move(setup)),
        acceptor(context, {asio::ip::address_v4::loopback(), 0}) {}

  /// The port it listens on.
  std::uint16_t port() const { return acceptor.local_endpoint().port(); }

  /// Starts accepting.
  void start() { do_accept(); }

  /// Stops accepting and closes every connection it handed over or is still reading, so that
  /// the event loop runs out of work.
  void close_all() {
    asio::error_code ignored;
    acceptor.close(ignored);
    for (const auto& weak_request : requests) {
      if (const auto request = weak_request.lock(); request && request->socket)
        request->socket->close(ignored);
    }
    for (const auto& weak_connection : connections) {
      if (const auto connection = weak_connection.lock())
        connection->close();
    }
  }

private:
  struct PendingRequest {
    std::unique_ptr<asio::ip::tcp::socket> socket;
    asio::streambuf buffer;
  };

  void do_accept() {
    auto request = std::make_shared<PendingRequest>();
    request->socket = std::make_unique<asio::ip::tcp::socket>(context);
    acceptor.async_accept(*request->socket, [this, request](const asio::error_code& error) {
      if (error)
        return;
      if (setup)
        setup(*request->socket);
      do_read_request(request);
      do_accept();
    });
  }

  void do_read_request(const std::shared_ptr<PendingRequest>& request) {
    requests.push_back(request);
    asio::async_read_until(*request->socket, request->buffer, "\r\n\r\n",
                           [this, request](const asio::error_code& error, std::size_t) {
                             if (!error)
                               on_request(*request);
                           });
  }

  void on_request(PendingRequest& request) {
    auto connection =
        std::make_shared<web::SocketServerBase::Connection>(std::move(request.socket));
    std::istream stream(&request.buffer);
    if (!web::RequestMessage::parse(stream, connection->method, connection->path,
                                    connection->query_string, connection->http_version,
                                    connection->header))
      return;
    connections.push_back(connection);
    server.upgrade(connection);
  }

  asio::io_context& context;
  web::SocketServerBase& server;
  SocketSetup setup;
  asio::ip::tcp::acceptor acceptor;
  std::vector<std::weak_ptr<PendingRequest>> requests;
  std::vector<std::weak_ptr<web::SocketServerBase::Connection>> connections;
};

} // namespace test
