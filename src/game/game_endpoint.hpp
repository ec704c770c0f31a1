#pragma once

#include "game/game_protocol.hpp"
#include "web/http_server.hpp"
#include "web/ws_server.hpp"

namespace game {

/// The game as the program runs it, on the WebSocket server's connections.
using Game = GameProtocol<web::SocketServerBase::Connection, web::SocketServerBase::InMessage>;

/// Path pattern of the game's WebSocket endpoint.
inline constexpr const char* game_endpoint_pattern = "^/zentrolux_server/?$";

/// Registers the game's endpoint on `server` with the four handlers of `game`; returns it.
web::SocketServerBase::Endpoint& registerGameEndpoint(web::SocketServer& server, Game& game);

/// The HTTP server's upgrade hook: moves the socket and the request into a new WebSocket
/// connection and hands it to `server`, which must outlive the hook.
decltype(web::ServerBase::on_upgrade) makeUpgradeHook(web::SocketServer& server);

} // namespace game
