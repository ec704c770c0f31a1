#pragma once

#include "game/protocol_text.hpp"
#include "game/room_registry.hpp"

#include <algorithm>
#include <ctime>
#include <memory>
#include <optional>
#include <string>

namespace game {

/// The game's text protocol over the room registry: creating, listing and joining rooms,
/// relaying game messages and comparing checksums. `InMessage` needs only `string()`.
template <class Connection, class InMessage> class GameProtocol : public RoomRegistry<Connection> {
public:
  /// Shared handle to a connection; handles are compared by object identity.
  using ConnectionPtr = typename RoomRegistry<Connection>::ConnectionPtr;

  /// No rooms and an empty lobby; `output_file` must outlive every send still in flight.
  using RoomRegistry<Connection>::RoomRegistry;

  /// Handles one complete text message from `connection`.
  void on_message(const ConnectionPtr& connection, const std::shared_ptr<InMessage>& message);

private:
  /// "create <level>": a new waiting room with the sender as player 1, unless the limit is reached.
  void createRoom(const ConnectionPtr& connection, const std::string& inStr);
  /// "rooms": the room list to the sender, who joins the lobby.
  void answerRoomsRequest(const ConnectionPtr& connection);
  /// "join <number>": the sender becomes player 2 and both players get level and seed.
  void joinRoom(const ConnectionPtr& connection, const std::string& inStr);
  /// Anything else: a checksum report or a game message for each room the sender plays in.
  void relayToRooms(const ConnectionPtr& connection, const std::string& inStr);
  /// Stores or settles `report` in `room`; true when it contradicts the stored checksum.
  bool isChecksumMismatch(Room<Connection>& room, const ChecksumReport& report);
  /// Sends `out_message` to both players of `room`.
  void relay(const Room<Connection>& room, const std::string& out_message);
  /// Notes a command whose number cannot be read; the state stays as it was.
  void logIgnored(const ConnectionPtr& connection, const std::string& inStr);
};

template <class Connection, class InMessage>
void GameProtocol<Connection, InMessage>::on_message(const ConnectionPtr& connection,
                                                     const std::shared_ptr<InMessage>& message) {
  const std::string inStr = message->string();
  if (inStr.starts_with("create"))
    createRoom(connection, inStr);
  else if (inStr.starts_with("rooms"))
    answerRoomsRequest(connection);
  else if (inStr.starts_with("join"))
    joinRoom(connection, inStr);
  else
    relayToRooms(connection, inStr);
}

template <class Connection, class InMessage>
void GameProtocol<Connection, InMessage>::createRoom(const ConnectionPtr& connection,
                                                     const std::string& inStr) {
  const auto level = readCommandNumber(inStr);
  if (!level)
    return logIgnored(connection, inStr);
  auto& state = this->game_state;
  if (state.rooms.size() >= max_rooms) {
    this->log("Room limit reached");
    this->sendFrame(connection, "1 full", "Error sending full message.");
    return;
  }
  const std::int32_t number = ++state.nextRoomNum;
  this->log("Creating room " + std::to_string(number) + " hosted by " + this->identity(connection));
  state.rooms.emplace_back(number, *level, connection);
  const std::string reply = "1 room " + std::to_string(number);
  this->sendFrame(connection, reply, "Server: Error sending room number message: " + reply);
  this->sendRoomListUpdate();
}

template <class Connection, class InMessage>
void GameProtocol<Connection, InMessage>::answerRoomsRequest(const ConnectionPtr& connection) {
  const std::string out_message = this->getRoomsMessage();
  this->log("Sending rooms message to " + this->identity(connection) +
            " and adding them to the lobby.");
  this->sendFrame(connection, out_message, "Server: Error sending rooms message: " + out_message);
  auto& lobby = this->game_state.lobby;
  if (std::find(lobby.begin(), lobby.end(), connection) == lobby.end())
    lobby.push_back(connection);
}

template <class Connection, class InMessage>
void GameProtocol<Connection, InMessage>::joinRoom(const ConnectionPtr& connection,
                                                   const std::string& inStr) {
  const auto number = readCommandNumber(inStr);
  if (!number)
    return logIgnored(connection, inStr);
  auto& rooms = this->game_state.rooms;
  const auto room = std::find_if(rooms.begin(), rooms.end(), [&](const Room<Connection>& each) {
    return each.number == *number;
  });
  // A full room keeps its players; the late joiner stays in the lobby and hears the next update.
  if (room == rooms.end() || room->p2Conn)
    return;
  this->removeFromLobby(connection);
  room->p2Conn = connection;
  const std::string seed = std::to_string(static_cast<std::int32_t>(std::time(nullptr)));
  this->log("Randomizing with seed: " + seed);
  this->log("Player 2 joined room " + std::to_string(room->number) +
            ", sending message to each player...");
  const std::string levelAndSeed = std::to_string(room->level) + ' ' + seed;
  this->sendFrame(room->p1Conn, "1 init " + levelAndSeed,
                  "Server: Error sending Player 1 string. ");
  this->sendFrame(room->p2Conn, "2 init " + levelAndSeed,
                  "Server: Error sending Player 2 string. ");
  this->sendRoomListUpdate();
}

template <class Connection, class InMessage>
void GameProtocol<Connection, InMessage>::relayToRooms(const ConnectionPtr& connection,
                                                       const std::string& inStr) {
  auto& rooms = this->game_state.rooms;
  const auto isSender = [&](const Room<Connection>& room) {
    return this->isPlayer(room, connection);
  };
  if (std::none_of(rooms.begin(), rooms.end(), isSender))
    return;
  // Read once: every room of the sender judges the same report.
  std::optional<ChecksumReport> report;
  if (inStr.starts_with("check")) {
    report = readChecksumReport(inStr);
    if (!report)
      return logIgnored(connection, inStr);
  }
  for (auto& room : rooms) {
    if (!isSender(room))
      continue;
    std::string out_message = inStr;
    if (report) {
      if (!isChecksumMismatch(room, *report))
        return;
      out_message = "fail " + std::to_string(report->messageNumber);
    }
    relay(room, (room.p1Conn == connection ? "1 " : "2 ") + out_message);
  }
}

template <class Connection, class InMessage>
bool GameProtocol<Connection, InMessage>::isChecksumMismatch(Room<Connection>& room,
                                                             const ChecksumReport& report) {
  auto& checksums = room.checksumMap;
  const auto stored = checksums.find(report.messageNumber);
  if (stored == checksums.end()) {
    checksums.emplace(report.messageNumber, report.checksum);
    return false;
  }
  if (stored->second == report.checksum) {
    checksums.erase(stored);
    return false;
  }
  this->log("Checksum failure.  Room: " + std::to_string(room.number) + ", Message number " +
            std::to_string(report.messageNumber) + ", Checksums " + escapeForLog(report.checksum) +
            " and " + escapeForLog(stored->second));
  return true;
}

template <class Connection, class InMessage>
void GameProtocol<Connection, InMessage>::relay(const Room<Connection>& room,
                                                const std::string& out_message) {
  const std::string logged = escapeForLog(out_message);
  this->log("Room " + std::to_string(room.number) + ": Message: " + logged);
  this->sendFrame(room.p1Conn, out_message,
                  "Server: Error sending message " + logged + " to player 1. ");
  if (room.p2Conn)
    this->sendFrame(room.p2Conn, out_message,
                    "Server: Error sending message " + logged + " to player 2. ");
}

template <class Connection, class InMessage>
void GameProtocol<Connection, InMessage>::logIgnored(const ConnectionPtr& connection,
                                                     const std::string& inStr) {
  this->log("Ignored malformed message from " + this->identity(connection) + ": " +
            escapeForLog(inStr));
}

} // namespace game
