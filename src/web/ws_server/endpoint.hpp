#pragma once

#include "web/asio_compat.hpp"
#include "web/http_message.hpp"
#include "web/mutex.hpp"
#include "web/status_code.hpp"
#include "web/ws_server/connection.hpp"
#include "web/ws_server/in_message.hpp"

#include <functional>
#include <memory>
#include <string>
#include <unordered_set>

namespace web {
class SocketServerBase;
} // namespace web

namespace web::websocket {

/// The handlers and the open connections of one path pattern.
class Endpoint {
  friend class web::SocketServerBase;

  /// Guards `connections`.
  Mutex connections_mutex;
  /// Connections that completed the handshake and have not closed or failed yet.
  std::unordered_set<std::shared_ptr<Connection>> connections;

public:
  /// Decides the handshake answer (101 to accept); may add header lines to the "101" response.
  std::function<StatusCode(std::shared_ptr<Connection>, CaseInsensitiveMultimap&)> on_handshake;
  /// The "101" response has been written.
  std::function<void(std::shared_ptr<Connection>)> on_open;
  /// A complete data message has arrived.
  std::function<void(std::shared_ptr<Connection>, std::shared_ptr<InMessage>)> on_message;
  /// The connection ended by a close frame, an unmasked frame or an oversized message.
  std::function<void(std::shared_ptr<Connection>, int status, const std::string& reason)> on_close;
  /// The connection failed: a read error, a failed handshake write or an oversized message.
  std::function<void(std::shared_ptr<Connection>, const error_code&)> on_error;
  /// A ping has been answered.
  std::function<void(std::shared_ptr<Connection>)> on_ping;
  /// A pong has arrived.
  std::function<void(std::shared_ptr<Connection>)> on_pong;
};

} // namespace web::websocket
