// The program: serves the client files and runs the game's lobby and relay on one port.
#include "game/banner.hpp"
#include "game/game_endpoint.hpp"
#include "game/private_ip.hpp"
#include "game/protocol_text.hpp"
#include "game/static_file_handler.hpp"

#include <cstdint>
#include <exception>
#include <fstream>
#include <future>
#include <iostream>
#include <optional>
#include <string>
#include <thread>

namespace {

// Opened in append mode, so each run adds its lines after those of earlier runs.
constexpr const char* log_file_name = "zentrolux_server_output.txt";

// The port argument read as a decimal number, or nothing when it is not one in 0..65535.
std::optional<std::uint16_t> readPort(const char* argument) {
  const auto number = game::readNumber(argument);
  // readNumber stops at the first non-digit, so "8080x" gives 8080; the range test then refuses
  // values such as 70000 or -1.
  if (!number || *number < 0 || *number > 65535)
    return std::nullopt;
  return static_cast<std::uint16_t>(*number);
}

} // namespace

int main(int argc, char* argv[]) {
  std::ofstream output_file(log_file_name, std::ios::app);
  if (!output_file)
    std::cerr << "Cannot open the log file " << log_file_name
              << "; the server runs without a log.\n";

  web::SocketServer server;
  game::Game game(output_file);
  game::registerGameEndpoint(server, game);

  const std::string static_file_root = argc > 1 ? argv[1] : ".";
  std::uint16_t static_file_port = 80;
  if (argc > 2) {
    const auto port = readPort(argv[2]);
    if (!port) {
      std::cerr << "Invalid port \"" << argv[2] << "\": expected a number from 0 to 65535.\n";
      return 2;
    }
    static_file_port = *port;
  }

  web::Server http_server;
  http_server.config.port = static_file_port;
  http_server.default_resource["GET"] = game::makeStaticFileHandler(static_file_root);
  // The HTTP server takes WebSocket upgrades on its own port and hands them to server, which lives
  // until main returns.
  http_server.on_upgrade = game::makeUpgradeHook(server);

  std::promise<std::uint16_t> server_port;
  // The listen callback runs once the socket is bound; the promise tells main whether start got
  // that far.
  std::thread server_thread([&] {
    bool listening = false;
    try {
      http_server.start([&](std::uint16_t port) {
        listening = true;
        server_port.set_value(port);
      });
    } catch (...) {
      // Once the port has been reported, the promise is already satisfied and cannot take the
      // exception, so it is rethrown instead.
      if (listening)
        throw;
      server_port.set_exception(std::current_exception());
    }
  });

  std::uint16_t bound_port = 0;
  try {
    // Blocks until the server either listens and reports the port it actually bound, or fails
    // before that.
    bound_port = server_port.get_future().get();
  } catch (const std::exception& error) {
    std::cerr << "Cannot listen on port " << static_file_port << ": " << error.what() << '\n';
    // The exception was stored only after start threw, so the thread is already finishing and join
    // returns promptly.
    server_thread.join();
    return 1;
  }
  game::writeBanner(std::cout, bound_port, static_file_root, static_file_port,
                    game::getPrivateIP());
  // Keeps main alive for as long as the HTTP server runs.
  server_thread.join();
  return 0;
}
