#pragma once

#include "web/asio_compat.hpp"

#include <cstdint>
#include <memory>

namespace web {

/// A timer on `socket`'s executor that closes `connection` once `seconds` have passed, unless it
/// is cancelled or destroyed first. It holds the connection weakly: an armed time-out must not
/// keep a connection alive that nobody else holds.
template <class Connection>
std::unique_ptr<asio::steady_timer> make_closing_timer(asio::ip::tcp::socket& socket,
                                                       std::weak_ptr<Connection> connection,
                                                       std::int64_t seconds) {
  auto timer = make_steady_timer(socket, static_cast<long>(seconds));
  timer->async_wait([connection = std::move(connection)](const error_code& error) {
    if (error)
      return;
    if (auto alive = connection.lock())
      alive->close();
  });
  return timer;
}

} // namespace web
