#include "web/ws_server/connection.hpp"

namespace web::websocket {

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
  timer = make_steady_timer(*socket, seconds);
  // The timer must not keep the connection alive: a connection nobody holds is closed anyway.
  timer->async_wait([weak_connection = weak_from_this()](const error_code& error) {
    if (error)
      return;
    if (auto connection = weak_connection.lock())
      connection->close();
  });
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
