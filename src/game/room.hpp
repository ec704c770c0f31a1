#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace game {

/// One game of two players; a plain value whose copies share the players' connections.
template <class Connection> struct Room {
  /// A waiting room for `level`, created by player 1.
  Room(std::int32_t number, std::int32_t level, std::shared_ptr<Connection> p1Conn)
      : number(number), level(level), p1Conn(std::move(p1Conn)) {}

  /// Unique for the life of the process.
  std::int32_t number;
  /// Chosen by the creator; handed to both players, never interpreted.
  std::int32_t level;
  /// The creator; set for as long as the room exists.
  std::shared_ptr<Connection> p1Conn;
  /// Empty while the room waits for a second player.
  std::shared_ptr<Connection> p2Conn;
  /// Per game message number, the first checksum reported and not yet matched.
  std::map<std::int32_t, std::string> checksumMap;
};

} // namespace game
