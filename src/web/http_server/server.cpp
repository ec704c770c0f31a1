#include "web/http_server/server.hpp"

#include "web/http_server/connection.hpp"
#include "web/http_server/handler_gate.hpp"
#include "web/http_server/request.hpp"

namespace web {

Server::Server() : ServerBase(80) {}

void Server::accept() {
  auto connection = create_connection(*io_service);
  acceptor->async_accept(
      *connection->socket,
      http_detail::gated(handler_runner, [this, connection](const error_code& ec) {
        // Only a closed acceptor ends the loop; the next accept waits while this one is served.
        if (ec != asio::error::operation_aborted)
          accept();
        auto session = std::make_shared<Session>(config.max_request_streambuf_size, connection);
        if (ec) {
          report_error(session->request, ec);
          return;
        }
        error_code ignored;
        connection->socket->set_option(asio::ip::tcp::no_delay(true), ignored);
        read(session);
      }));
}

} // namespace web
