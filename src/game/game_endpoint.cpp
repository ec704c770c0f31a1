/*
 * Wires a Game to the WebSocket server's game endpoint and turns an upgraded HTTP request into a
 * WebSocket connection. The four handlers forward to a game held by reference, so that game must
 * outlive them or they must be replaced. The upgrade hook moves the request's socket and fields
 * into a new connection and passes it to `server.upgrade`.
 */
#include "game/game_endpoint.hpp"

#include <utility>

namespace game {

using Connection = web::SocketServerBase::Connection;

web::SocketServerBase::Endpoint& registerGameEndpoint(web::SocketServer& server, Game& game) {
  // `operator[]` creates the endpoint on first use; a later call overwrites the handlers of that
  // same entry.
  auto& endpoint = server.endpoint[game_endpoint_pattern];
  endpoint.on_open = [&game](std::shared_ptr<Connection> connection) { game.on_open(connection); };
  endpoint.on_close = [&game](std::shared_ptr<Connection> connection, int status,
                              const std::string& reason) {
    game.on_close(connection, status, reason);
  };
  endpoint.on_error = [&game](std::shared_ptr<Connection> connection,
                              const web::error_code& error) { game.on_error(connection, error); };
  endpoint.on_message = [&game](std::shared_ptr<Connection> connection,
                                std::shared_ptr<web::SocketServerBase::InMessage> message) {
    game.on_message(connection, message);
  };
  // Handing back the endpoint lets a caller wrap or clear these handlers afterwards.
  return endpoint;
}

decltype(web::ServerBase::on_upgrade) makeUpgradeHook(web::SocketServer& server) {
  // `server` is captured by reference and must outlive the returned hook.
  return [&server](std::unique_ptr<asio::ip::tcp::socket>& socket,
                   std::shared_ptr<web::ServerBase::Request> request) {
    // Moving the socket out leaves the caller's pointer empty, and the request's fields are moved
    // out in turn.
    auto connection = std::make_shared<Connection>(std::move(socket));
    connection->method = std::move(request->method);
    connection->path = std::move(request->path);
    connection->query_string = std::move(request->query_string);
    connection->http_version = std::move(request->http_version);
    connection->header = std::move(request->header);
    server.upgrade(connection);
  };
}

} // namespace game
