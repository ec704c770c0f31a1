#pragma once

#include "web/http_server/server_base.hpp"

namespace web {

/// The HTTP server over plain TCP.
class Server : public ServerBase {
public:
  /// A server for port 80 with every other setting at its default.
  Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

protected:
  /// Accepts one connection, issues the next accept, then reads the connection's first request.
  void accept() override;
};

} // namespace web
