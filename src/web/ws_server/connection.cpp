/*
 * Builds a WebSocket connection around its socket, arms or disarms its single closing timer under
 * `timer_mutex`, and shuts the socket down.
 */
#include "web/ws_server/connection.hpp"

#include "web/closing_timer.hpp"

namespace web::websocket {

// The strand takes `this->socket`'s executor, because the parameter is already moved from;
// `socket` is declared before the strand, so it is set first.
Connection::Connection(std::unique_ptr<asio::ip::tcp::socket>&& socket)
    : socket(std::move(socket)), read_write_strand(get_executor(*this->socket)) {}

void Connection::set_timeout(std::int64_t seconds) {
  if (seconds == -1)
    seconds = timeout_idle;
  LockGuard lock(timer_mutex);
  if (seconds == 0) {
    timer = nullptr;
    return;
  }
  timer = make_closing_timer(*socket, weak_from_this(), seconds);
}

void Connection::cancel_timeout() {
  LockGuard lock(timer_mutex);
  if (timer)
    timer->cancel();
}

void Connection::close() noexcept {
  error_code ignored;
  socket->shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
  socket->cancel(ignored);
}

} // namespace web::websocket
