/*
 * Sets up, times out and closes a connection, and keeps the server's registry of live connections
 * current as connections are created and destroyed.
 */
#include "web/http_server/connection.hpp"

#include "web/closing_timer.hpp"

namespace web {

// Members are initialised in declaration order, so the socket exists before its executor seeds the
// write strand.
ServerBase::Connection::Connection(std::shared_ptr<ScopeRunner> handler_runner, io_context& context)
    : handler_runner(std::move(handler_runner)),
      socket(std::make_unique<asio::ip::tcp::socket>(context)),
      write_strand(asio::make_strand(socket->get_executor())) {}

void ServerBase::Connection::close() noexcept {
  error_code ignored;
  socket->shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
  // Cancelling makes the socket's pending asynchronous operations complete with operation_aborted.
  socket->cancel(ignored);
}

void ServerBase::Connection::set_timeout(std::int64_t seconds) {
  if (seconds == 0) {
    timer = nullptr;
    return;
  }
  // Assigning the new timer destroys any armed one, which cancels its wait.
  timer = make_closing_timer(*socket, weak_from_this(), seconds);
}

void ServerBase::Connection::cancel_timeout() noexcept {
  if (!timer)
    return;
  // The catch keeps the function noexcept if cancelling throws.
  try {
    timer->cancel();
  } catch (...) {
  }
}

std::shared_ptr<ServerBase::Connection> ServerBase::create_connection(io_context& context) {
  auto registry = connections;
  // The deleter captures `connections` by value. It removes the pointer under the lock before
  // deleting, so the set never holds a freed connection.
  std::shared_ptr<Connection> connection(new Connection(handler_runner, context),
                                         [registry](Connection* connection) {
                                           {
                                             LockGuard lock(registry->mutex);
                                             registry->set.erase(connection);
                                           }
                                           delete connection;
                                         });
  LockGuard lock(connections->mutex);
  connections->set.insert(connection.get());
  return connection;
}

} // namespace web
