/*
 * Hands each upgraded connection the server's shared handler gate and idle time-out before
 * answering its handshake. It also keeps each endpoint's set of open connections up to date as
 * connections open, close or fail, and calls the matching endpoint handler after the set's lock is
 * released.
 */
#include "web/ws_server/socket_server_base.hpp"

namespace web {

SocketServerBase::SocketServerBase(unsigned short port)
    : config(port), handler_runner(std::make_shared<ScopeRunner>()) {}

void SocketServerBase::upgrade(const std::shared_ptr<Connection>& connection) {
  // Every connection shares the server's gate, so all of their completion handlers pass the same
  // gate.
  connection->handler_runner = handler_runner;
  connection->timeout_idle = config.timeout_idle;
  write_handshake(connection);
}

void SocketServerBase::connection_open(const std::shared_ptr<Connection>& connection,
                                       Endpoint& endpoint) const {
  {
    // The lock covers only the set update, so on_open runs without holding it.
    LockGuard lock(endpoint.connections_mutex);
    endpoint.connections.insert(connection);
  }
  if (endpoint.on_open)
    endpoint.on_open(connection);
}

void SocketServerBase::connection_close(const std::shared_ptr<Connection>& connection,
                                        Endpoint& endpoint, int status,
                                        const std::string& reason) const {
  {
    LockGuard lock(endpoint.connections_mutex);
    endpoint.connections.erase(connection);
  }
  if (endpoint.on_close)
    endpoint.on_close(connection, status, reason);
}

void SocketServerBase::connection_error(const std::shared_ptr<Connection>& connection,
                                        Endpoint& endpoint, const error_code& error) const {
  {
    LockGuard lock(endpoint.connections_mutex);
    endpoint.connections.erase(connection);
  }
  if (endpoint.on_error)
    endpoint.on_error(connection, error);
}

} // namespace web
