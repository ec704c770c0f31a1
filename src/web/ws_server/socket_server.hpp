#pragma once

#include "web/ws_server/socket_server_base.hpp"

namespace web {

/// The WebSocket server over plain TCP sockets.
class SocketServer : public SocketServerBase {
public:
  /// A server configured for port 80.
  SocketServer() : SocketServerBase(80) {}
};

} // namespace web
