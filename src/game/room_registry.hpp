#pragma once

#include "game/game_state.hpp"
#include "game/log_text.hpp"

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace game {

/// Rooms and lobby of the game: the room list, its broadcast, and what happens when a
/// connection opens, closes or fails. `Connection` needs only
/// `send(text, callback, fin_rsv_opcode)`.
template <class Connection> class RoomRegistry {
public:
  /// Shared handle to a connection; handles are compared by object identity.
  using ConnectionPtr = std::shared_ptr<Connection>;

  /// No rooms and an empty lobby; `output_file` must outlive every send still in flight.
  explicit RoomRegistry(std::ostream& output_file) : output_file(output_file) {}

  /// Read-only view of the rooms, the lobby and the room counter.
  const GameState<Connection>& state() const { return game_state; }

  /// "2 rooms " followed by the number and a blank of each room still waiting for player 2.
  std::string getRoomsMessage() const;
  /// Sends the current room list to every lobby member.
  void sendRoomListUpdate();
  /// Takes `connection` out of the lobby if it stands there.
  void removeFromLobby(const ConnectionPtr& connection);

  /// Logs the new connection.
  void on_open(const ConnectionPtr& connection);
  /// Takes a closed connection out of the lobby and its room, telling the partner the game is over.
  void on_close(const ConnectionPtr& connection, int status, const std::string& reason);
  /// As `on_close`, but always refreshes the lobby's room list.
  void on_error(const ConnectionPtr& connection, const std::error_code& error);

protected:
  /// Sends `text` as one final text frame; a failed write logs `failure_line` + the error report.
  void sendFrame(const ConnectionPtr& to, const std::string& text, std::string failure_line);
  /// Appends one line to the log.
  void log(std::string_view line) { writeLogLine(output_file, line); }
  /// Whether `connection` plays in `room`, as either player.
  static bool isPlayer(const Room<Connection>& room, const ConnectionPtr& connection);
  /// How `connection` is named in the log.
  static std::string identity(const ConnectionPtr& connection);

  /// The state the protocol changes.
  GameState<Connection> game_state;

private:
  /// Takes `connection` out of the lobby and out of the first room it plays in; true when that
  /// room was still listed, so the lobby must hear of its removal.
  bool removeDeparted(const ConnectionPtr& connection);

  std::ostream& output_file;
};

template <class Connection> std::string RoomRegistry<Connection>::getRoomsMessage() const {
  std::string message = "2 rooms ";
  for (const auto& room : game_state.rooms) {
    if (!room.p2Conn)
      message += std::to_string(room.number) + ' ';
  }
  return message;
}

template <class Connection> void RoomRegistry<Connection>::sendRoomListUpdate() {
  const std::string message = getRoomsMessage();
  for (const auto& member : game_state.lobby) {
    log("Sending rooms update message to: " + identity(member));
    sendFrame(member, message, "Server: Error sending rooms update message: " + message);
  }
}

template <class Connection>
void RoomRegistry<Connection>::removeFromLobby(const ConnectionPtr& connection) {
  auto& lobby = game_state.lobby;
  const auto entry = std::find(lobby.begin(), lobby.end(), connection);
  if (entry != lobby.end())
    lobby.erase(entry);
}

template <class Connection>
void RoomRegistry<Connection>::on_open(const ConnectionPtr& connection) {
  log("Server: Opened connection " + identity(connection));
}

template <class Connection>
void RoomRegistry<Connection>::on_close(const ConnectionPtr& connection, int status,
                                        const std::string&) {
  log("Server: Closed connection " + identity(connection) + " with status code " +
      std::to_string(status));
  if (removeDeparted(connection))
    sendRoomListUpdate();
}

template <class Connection>
void RoomRegistry<Connection>::on_error(const ConnectionPtr& connection,
                                        const std::error_code& error) {
  log("Server: Error in connection " + identity(connection) + ". " + errorReport(error));
  removeDeparted(connection);
  sendRoomListUpdate();
}

template <class Connection>
void RoomRegistry<Connection>::sendFrame(const ConnectionPtr& to, const std::string& text,
                                         std::string failure_line) {
  // The callback may run after this handler and its texts are gone, so it owns its line.
  to->send(
      text,
      [&log = output_file, failure_line = std::move(failure_line)](const std::error_code& error) {
        if (error)
          writeLogLine(log, failure_line + errorReport(error));
      },
      final_text_frame);
}

template <class Connection>
bool RoomRegistry<Connection>::isPlayer(const Room<Connection>& room,
                                        const ConnectionPtr& connection) {
  return room.p1Conn == connection || room.p2Conn == connection;
}

template <class Connection>
std::string RoomRegistry<Connection>::identity(const ConnectionPtr& connection) {
  return connectionIdentity(connection.get());
}

template <class Connection>
bool RoomRegistry<Connection>::removeDeparted(const ConnectionPtr& connection) {
  removeFromLobby(connection);
  auto& rooms = game_state.rooms;
  const auto room = std::find_if(rooms.begin(), rooms.end(), [&](const Room<Connection>& each) {
    return isPlayer(each, connection);
  });
  if (room == rooms.end())
    return false;
  const bool wasWaiting = !room->p2Conn;
  if (room->p1Conn != connection)
    sendFrame(room->p1Conn, "2 gameover", "Server: Error sending Player 1 gameover message. ");
  else if (!wasWaiting)
    sendFrame(room->p2Conn, "2 gameover", "Server: Error sending Player 2 gameover message. ");
  rooms.erase(room);
  return wasWaiting;
}

} // namespace game
