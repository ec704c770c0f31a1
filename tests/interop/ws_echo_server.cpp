// Echo server for interoperability checks with independent WebSocket clients: it prints
// "port N" once it listens on 127.0.0.1, echoes every message with its own first frame byte,
// prints "close STATUS REASON" or "error MESSAGE" when a connection ends, and exits cleanly on
// SIGTERM or SIGINT.
#include "support/upgrade_acceptor.hpp"
#include "web/ws_server.hpp"

#include <asio.hpp>

#include <csignal>
#include <iostream>

int main() {
  asio::io_context context;
  web::SocketServer server;
  auto& echo = server.endpoint["^/echo$"];
  echo.on_message = [](auto connection, auto message) {
    connection->send(message->string(), nullptr, message->fin_rsv_opcode);
  };
  echo.on_close = [](auto, int status, const std::string& reason) {
    std::cout << "close " << status << ' ' << reason << std::endl;
  };
  echo.on_error = [](auto, const std::error_code& error) {
    std::cout << "error " << error.message() << std::endl;
  };

  test::UpgradeAcceptor acceptor(context, server);
  asio::signal_set signals(context, SIGTERM, SIGINT);
  signals.async_wait([&acceptor](const std::error_code&, int) { acceptor.close_all(); });
  acceptor.start();
  std::cout << "port " << acceptor.port() << std::endl;
  context.run();
}
