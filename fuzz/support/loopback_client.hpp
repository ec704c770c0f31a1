#pragma once

#include <asio.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <system_error>

namespace fuzz {

/// A TCP client on the fuzz target's own event loop, talking to 127.0.0.1. Each `do_*` starts an
/// operation; its flag turns true once the operation has completed, successfully or not.
class LoopbackClient : public std::enable_shared_from_this<LoopbackClient> {
public:
  /// An unconnected client on `io`.
  explicit LoopbackClient(asio::io_context& io) : socket(io) {}

  /// Connects to 127.0.0.1:`port`.
  void do_connect(std::uint16_t port) {
    const asio::ip::tcp::endpoint server(asio::ip::address_v4::loopback(), port);
    socket.async_connect(server, [self = shared_from_this()](const std::error_code& error) {
      self->connect_error = error;
      self->connected = true;
    });
  }

  /// Writes all of `bytes`, then shuts the sending side down when `then_shutdown` is set.
  void do_write(std::string bytes, bool then_shutdown) {
    written = false;
    outgoing = std::move(bytes);
    asio::async_write(
        socket, asio::buffer(outgoing),
        [self = shared_from_this(), then_shutdown](const std::error_code&, std::size_t) {
          std::error_code ignored;
          if (then_shutdown)
            self->socket.shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
          self->written = true;
        });
  }

  /// Appends to `received` until it holds `delimiter`, the peer closes or the read fails.
  void do_read_until(const std::string& delimiter) {
    read_done = false;
    asio::async_read_until(socket, asio::dynamic_buffer(received), delimiter,
                           [self = shared_from_this()](const std::error_code& error, std::size_t) {
                             self->on_read(error);
                           });
  }

  /// Appends everything to `received` until the peer closes or the read fails.
  void do_read_to_end() {
    read_done = false;
    asio::async_read(socket, asio::dynamic_buffer(received), asio::transfer_all(),
                     [self = shared_from_this()](const std::error_code& error, std::size_t) {
                       self->on_read(error);
                     });
  }

  /// Closes the socket; pending operations complete as aborted.
  void close() {
    std::error_code ignored;
    socket.close(ignored);
  }

  /// Whether the connect has completed.
  bool connected = false;
  /// How the connect ended.
  std::error_code connect_error;
  /// Whether the last write has completed.
  bool written = false;
  /// Whether the last read has completed.
  bool read_done = false;
  /// Whether the last read ended on anything but the peer's orderly close.
  bool read_failed = false;
  /// Every byte received so far.
  std::string received;

private:
  /// Notes how a read ended.
  void on_read(const std::error_code& error) {
    read_failed = error && error != asio::error::eof;
    read_done = true;
  }

  /// The client's end of the connection.
  asio::ip::tcp::socket socket;
  /// The bytes of the write in progress.
  std::string outgoing;
};

} // namespace fuzz
