#pragma once

#include "game/room.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace game {

/// The most rooms that may exist at once.
inline constexpr std::size_t max_rooms = 12;

/// Frame-flag byte of every message the game sends: a final text frame.
inline constexpr unsigned char final_text_frame = 129;

/// Everything the game remembers; it lives in memory only.
template <class Connection> struct GameState {
  /// Number of the most recently created room; numbers are never reused.
  std::int32_t nextRoomNum = 0;
  /// At most `max_rooms` rooms, in creation order.
  std::vector<Room<Connection>> rooms;
  /// Connections that receive room-list updates, each at most once, in order of their requests.
  std::vector<std::shared_ptr<Connection>> lobby;
};

} // namespace game
