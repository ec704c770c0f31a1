#pragma once

#include "web/asio_compat.hpp"
#include "web/http_message.hpp"
#include "web/regex_orderable.hpp"
#include "web/scope_runner.hpp"
#include "web/ws_server/connection.hpp"
#include "web/ws_server/endpoint.hpp"
#include "web/ws_server/in_message.hpp"
#include "web/ws_server/out_message.hpp"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <string>

namespace web {

/// Server side of RFC 6455 for connections handed over by an HTTP server through `upgrade`.
class SocketServerBase {
public:
  /// Endpoint pattern, ordered by its source text.
  using regex_orderable = web::regex_orderable;
  /// A received message.
  using InMessage = websocket::InMessage;
  /// A message being built for sending.
  using OutMessage = websocket::OutMessage;
  /// One WebSocket connection.
  using Connection = websocket::Connection;
  /// Handlers and open connections of one path pattern.
  using Endpoint = websocket::Endpoint;

  /// Server settings; set them before the first connection arrives.
  class Config {
    friend class SocketServerBase;
    /// Defaults, with `port` for a listener of the server's own.
    explicit Config(unsigned short port) noexcept : port(port) {}

  public:
    /// Port of a listener of the server's own; connections arriving through `upgrade` ignore it.
    unsigned short port;
    /// Worker threads of a listener of the server's own.
    std::size_t thread_pool_size = 1;
    /// Seconds allowed for writing the handshake response; 0 for no limit.
    std::int64_t timeout_request = 5;
    /// Seconds a connection may wait on a read or write; 0 for no limit.
    std::int64_t timeout_idle = 0;
    /// Largest payload of a received message, fragments added up.
    std::size_t max_message_size = std::numeric_limits<std::size_t>::max();
    /// Extra header lines of every "101" response.
    CaseInsensitiveMultimap header;
    /// Address of a listener of the server's own.
    std::string address;
    /// Address reuse on a listener of the server's own.
    bool reuse_address = true;
    /// TCP fast open on a listener of the server's own.
    bool fast_open = false;
  };

  SocketServerBase(const SocketServerBase&) = delete;
  SocketServerBase& operator=(const SocketServerBase&) = delete;
  /// Destroys the members only; connections own themselves.
  virtual ~SocketServerBase() = default;

  /// Server settings.
  Config config;
  /// Endpoints by path pattern; complete it before the first connection arrives.
  std::map<regex_orderable, Endpoint> endpoint;

  /// Takes a connected connection with its request fields filled and answers its handshake.
  void upgrade(const std::shared_ptr<Connection>& connection);

protected:
  /// Builds the configuration for `port`.
  explicit SocketServerBase(unsigned short port);

  /// Gate that every completion handler passes first; this server never closes it.
  std::shared_ptr<ScopeRunner> handler_runner;

  /// Picks the endpoint by the path and answers the handshake; on success opens the connection.
  void write_handshake(const std::shared_ptr<Connection>& connection);
  /// Starts reading the next frame.
  void read_message(const std::shared_ptr<Connection>& connection, Endpoint& endpoint) const;
  /// Reads the masking key and the payload of a frame of `length` bytes, then dispatches it.
  void read_message_content(const std::shared_ptr<Connection>& connection, std::size_t length,
                            Endpoint& endpoint, unsigned char fin_rsv_opcode) const;

  /// Registers an open connection with its endpoint and calls `on_open`.
  void connection_open(const std::shared_ptr<Connection>& connection, Endpoint& endpoint) const;
  /// Forgets a closed connection and calls `on_close`.
  void connection_close(const std::shared_ptr<Connection>& connection, Endpoint& endpoint,
                        int status, const std::string& reason) const;
  /// Forgets a failed connection and calls `on_error`.
  void connection_error(const std::shared_ptr<Connection>& connection, Endpoint& endpoint,
                        const error_code& error) const;

private:
  /// Opens the connection once a "101" response has been written.
  void on_handshake_written(const std::shared_ptr<Connection>& connection, Endpoint& endpoint,
                            StatusCode status_code, const error_code& error) const;
  /// Ends a read's time-out; the gate's lock when the server admits the completion and the
  /// read succeeded, else nothing (a failed read has been reported to the endpoint).
  std::unique_ptr<ScopeRunner::SharedLock>
  enter_read_completion(const std::shared_ptr<Connection>& connection, Endpoint& endpoint,
                        const error_code& error) const;
  /// Checks the mask and reads the extended length or the content of a frame.
  void on_frame_header(const std::shared_ptr<Connection>& connection, Endpoint& endpoint,
                       const error_code& error, std::size_t bytes_transferred) const;
  /// Reads a 16-bit or 64-bit frame length of `length_size` bytes.
  void read_extended_length(const std::shared_ptr<Connection>& connection, Endpoint& endpoint,
                            unsigned char fin_rsv_opcode, std::size_t length_size) const;
  /// Goes on with the content once the extended length has arrived.
  void on_extended_length(const std::shared_ptr<Connection>& connection, Endpoint& endpoint,
                          unsigned char fin_rsv_opcode, std::size_t length_size,
                          const error_code& error) const;
  /// Unmasks a frame's payload into its message.
  void on_message_content(const std::shared_ptr<Connection>& connection, Endpoint& endpoint,
                          std::size_t length, unsigned char fin_rsv_opcode,
                          const error_code& error) const;
  /// Acts on a frame by its opcode: close, ping, pong or data.
  void dispatch_frame(const std::shared_ptr<Connection>& connection, Endpoint& endpoint,
                      const std::shared_ptr<InMessage>& message, std::size_t length,
                      unsigned char fin_rsv_opcode) const;
};

} // namespace web
