#pragma once

#include "web/http_server/server_base.hpp"
#include "web/mutex.hpp"

#include <cstdint>
#include <memory>
#include <unordered_set>

namespace web {

/// One accepted TCP connection: its socket, write strand and time-out timer.
class ServerBase::Connection : public std::enable_shared_from_this<Connection> {
public:
  /// A connection whose socket is not yet connected, on `context`.
  Connection(std::shared_ptr<ScopeRunner> handler_runner, io_context& context);

  /// Gate of the server, shared so that late handlers can still consult it.
  std::shared_ptr<ScopeRunner> handler_runner;
  /// The socket; empty once handed to the upgrade hook.
  std::unique_ptr<asio::ip::tcp::socket> socket;
  /// Every response write of this connection starts here.
  asio::strand<asio::ip::tcp::socket::executor_type> write_strand;
  /// The armed time-out; empty while none is armed.
  std::unique_ptr<asio::steady_timer> timer;

  /// Shuts the socket down both ways and cancels what is pending on it; errors are ignored.
  void close() noexcept;
  /// Closes the connection after `seconds` (replacing an armed time-out); 0 disarms.
  void set_timeout(std::int64_t seconds);
  /// Cancels the armed time-out, if any.
  void cancel_timeout() noexcept;
};

/// Every live connection of a server that has not been handed to the upgrade hook.
class ServerBase::Connections {
public:
  /// Guards `set`.
  Mutex mutex;
  /// Non-owning; a connection removes itself when its last owner goes.
  std::unordered_set<Connection*> set;
};

} // namespace web
