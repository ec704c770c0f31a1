// Opens a WebSocket connection to the game's endpoint through the real HTTP server and its
// upgrade hook, then writes the input as the client's frames, exactly as given (unmasked frames
// included), and shuts the sending side down. Checks that the frame reader ends, that the game
// lets go of the connection, that nothing else keeps it alive, and that every byte the server
// sent back is a well-formed server frame.
#include "game/game_endpoint.hpp"
#include "support/check.hpp"
#include "support/event_loop.hpp"
#include "support/log_line_checker.hpp"
#include "support/loopback_client.hpp"
#include "web/http_server.hpp"
#include "web/ws_server.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace {

using fuzz::require;
using Connection = web::SocketServerBase::Connection;
using Endpoint = web::SocketServerBase::Endpoint;

constexpr std::string_view handshake_request =
    "GET /zentrolux_server HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
    "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
    "Sec-WebSocket-Version: 13\r\n\r\n";

/// Both servers wired as the program wires them, for the whole process, on an event loop that
/// each input drives.
struct Fixture {
  Fixture() {
    http.io_service = io;
    http.config.address = "127.0.0.1";
    http.config.port = 0;
    http.config.timeout_request = 1;
    http.config.timeout_content = 1;
    http.on_upgrade = game::makeUpgradeHook(sockets);
    http.start([this](std::uint16_t bound) { port = bound; });
    require(fuzz::drive_until(*io, [this] { return port != 0; }), "the server did not start");
  }

  // The game's sends still in flight write to the log, so it outlives every input.
  fuzz::LineCheckingLog log;
  std::shared_ptr<asio::io_context> io = std::make_shared<asio::io_context>();
  web::SocketServer sockets;
  web::Server http;
  std::uint16_t port = 0;
};

/// What the endpoint reported about the one connection of an input.
struct Observed {
  std::weak_ptr<Connection> connection;
  bool opened = false;
  bool ended = false;
};

// Wraps the game's handlers to see the connection open and the reader end.
void observe(Endpoint& endpoint, Observed& observed) {
  endpoint.on_open = [&observed, open = endpoint.on_open](std::shared_ptr<Connection> connection) {
    observed.connection = connection;
    observed.opened = true;
    open(std::move(connection));
  };
  endpoint.on_close = [&observed, close = endpoint.on_close](std::shared_ptr<Connection> connection,
                                                             int status,
                                                             const std::string& reason) {
    observed.ended = true;
    close(std::move(connection), status, reason);
  };
  endpoint.on_error = [&observed, error = endpoint.on_error](std::shared_ptr<Connection> connection,
                                                             const web::error_code& code) {
    observed.ended = true;
    error(std::move(connection), code);
  };
}

void forget_handlers(Endpoint& endpoint) {
  endpoint.on_open = nullptr;
  endpoint.on_close = nullptr;
  endpoint.on_error = nullptr;
  endpoint.on_message = nullptr;
}

// What the game sends to a lone connection all begins with a player number.
void check_frame(unsigned char fin_rsv_opcode, std::string_view payload) {
  const auto opcode = fin_rsv_opcode & 0x0F;
  if (opcode == 0x0A)
    return;
  if (opcode == 0x08) {
    require(fin_rsv_opcode == 0x88 && payload.size() >= 2, "a close frame without a status");
    return;
  }
  require(fin_rsv_opcode == 0x81, "the server sent a frame it has no reason to send");
  require(payload.starts_with("1 ") || payload.starts_with("2 "),
          "a game message without a player number");
}

// Frames come whole unless the read ended in a reset; lengths use the shortest form.
void check_frames(std::string_view received, bool cut_short) {
  while (!received.empty()) {
    if (received.size() < 2) {
      require(cut_short, "the server's last frame ends inside its head");
      return;
    }
    const auto second = static_cast<unsigned char>(received[1]);
    require(!(second & 0x80), "the server masked a frame");
    std::uint64_t length = second & 0x7F;
    std::size_t head = 2;
    if (length >= 126) {
      const std::size_t length_bytes = length == 126 ? 2 : 8;
      if (received.size() < 2 + length_bytes) {
        require(cut_short, "the server's last frame ends inside its length");
        return;
      }
      length = 0;
      for (std::size_t i = 0; i < length_bytes; ++i)
        length = (length << 8) | static_cast<unsigned char>(received[2 + i]);
      require(length >= (length_bytes == 2 ? 126u : 0x10000u), "a length in a longer form");
      head += length_bytes;
    }
    if (received.size() - head < length) {
      require(cut_short, "the server's last frame ends inside its payload");
      return;
    }
    check_frame(static_cast<unsigned char>(received[0]), received.substr(head, length));
    received.remove_prefix(head + length);
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Fixture fixture;
  auto& io = *fixture.io;

  // A fresh game each time, so that no room or lobby entry carries over to the next input.
  auto game = std::make_unique<game::Game>(fixture.log);
  auto& endpoint = game::registerGameEndpoint(fixture.sockets, *game);
  Observed observed;
  observe(endpoint, observed);

  auto client = std::make_shared<fuzz::LoopbackClient>(io);
  client->do_connect(fixture.port);
  require(fuzz::drive_until(io, [&] { return client->connected; }), "the connect hung");
  require(!client->connect_error, "the connect failed");
  client->do_write(std::string(handshake_request), false);
  client->do_read_until("\r\n\r\n");
  require(fuzz::drive_until(io, [&] { return client->read_done && observed.opened; }),
          "the handshake hung");
  require(client->received.starts_with("HTTP/1.1 101 "), "the handshake was refused");
  client->received.erase(0, client->received.find("\r\n\r\n") + 4);

  client->do_write(std::string(reinterpret_cast<const char*>(data), size), true);
  client->do_read_to_end();
  require(fuzz::drive_until(io, [&] { return observed.ended && client->written; }),
          "the frame reader did not end after the client stopped sending");
  require(game->state().lobby.empty(), "the lobby still holds the departed connection");

  forget_handlers(endpoint);
  game.reset();
  require(fuzz::drive_until(io, [&] { return client->read_done && observed.connection.expired(); }),
          "the connection outlived the game");
  check_frames(client->received, client->read_failed);

  client->close();
  fuzz::drain_ready(io);
  return 0;
}
