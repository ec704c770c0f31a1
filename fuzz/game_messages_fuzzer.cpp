// Drives the game's four handlers with a sequence of events on fake connections, decoded from the
// input, and checks the game's invariants after every event.
//
// Input format, one event after another:
//   control byte: bits 0-1 kind (0 open, 1 message, 2 close, 3 error), bits 2-4 connection slot,
//                 bit 5 the slot's sends start or stop failing, bit 6 completions of this event's
//                 sends wait for a later event;
//   a message's text follows its control byte and runs to the next zero byte or the input's end.
// As the WebSocket server does, a connection gets nothing after its close, and after an error
// nothing but possibly one close; a message to an empty slot first opens a connection there.
#include "game/game_protocol.hpp"
#include "support/check.hpp"
#include "support/log_line_checker.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

using fuzz::require;
using Callback = std::function<void(const std::error_code&)>;

/// A send's callback with the outcome the sending connection will report.
struct PendingSend {
  Callback callback;
  std::error_code outcome;
};

/// Stands in for a WebSocket connection; like the real one it completes sends later, never inline.
class FakeConnection {
public:
  FakeConnection(std::vector<PendingSend>& pending, bool failing)
      : pending(pending), failing(failing) {}

  void send(const std::string&, const Callback& callback, unsigned char fin_rsv_opcode) {
    require(fin_rsv_opcode == 129, "the game sent something other than a final text frame");
    require(static_cast<bool>(callback), "the game sent without a callback");
    pending.push_back(
        {callback, failing ? std::make_error_code(std::errc::broken_pipe) : std::error_code{}});
  }

  std::vector<PendingSend>& pending;
  bool failing;
};

/// Stands in for a received message.
class FakeMessage {
public:
  explicit FakeMessage(std::string text) : text(std::move(text)) {}
  std::string string() const { return text; }

private:
  std::string text;
};

using Game = game::GameProtocol<FakeConnection, FakeMessage>;
using ConnectionPtr = std::shared_ptr<FakeConnection>;

enum class Kind { open, message, close, error };

struct Event {
  Kind kind;
  std::size_t slot;
  bool toggle_failing;
  bool defer_completions;
  std::string text;
};

/// Splits the input into events; see the format at the top of this file.
class EventReader {
public:
  explicit EventReader(std::string_view input) : rest(input) {}

  bool next(Event& event) {
    if (rest.empty())
      return false;
    const auto control = static_cast<unsigned char>(rest.front());
    rest.remove_prefix(1);
    event.kind = static_cast<Kind>(control & 3);
    event.slot = (control >> 2) & 7;
    event.toggle_failing = control & 0x20;
    event.defer_completions = control & 0x40;
    event.text.clear();
    if (event.kind == Kind::message) {
      const auto end = std::min(rest.find('\0'), rest.size());
      event.text = rest.substr(0, end);
      rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    return true;
  }

private:
  std::string_view rest;
};

/// What the server may still deliver to a slot's connection.
enum class SlotState { empty, open, failed };

struct Slot {
  ConnectionPtr connection;
  SlotState state = SlotState::empty;
};

class Session {
public:
  void apply(const Event& event) {
    auto& slot = slots[event.slot];
    if (slot.state == SlotState::failed && event.kind != Kind::close)
      slot = {};
    if (slot.state == SlotState::empty && (event.kind == Kind::open || event.kind == Kind::message))
      open(slot);
    if (slot.state == SlotState::empty)
      return;
    if (event.toggle_failing)
      slot.connection->failing = !slot.connection->failing;
    const auto number_before = game->state().nextRoomNum;
    switch (event.kind) {
    case Kind::open:
      break;
    case Kind::message:
      game->on_message(slot.connection, std::make_shared<FakeMessage>(event.text));
      break;
    case Kind::close:
    case Kind::error:
      depart(slot, event.kind);
      break;
    }
    const auto number_after = game->state().nextRoomNum;
    require(number_after == number_before || number_after == number_before + 1,
            "the room counter moved by more than one step");
    if (!event.defer_completions)
      complete_sends();
    check_invariants();
  }

  /// Completes what is still pending, drops the game, and checks that nothing kept a connection.
  void finish() {
    complete_sends();
    for (auto& slot : slots)
      slot = {};
    game.reset();
    for (const auto& connection : all_connections)
      require(connection.expired(), "something still holds a connection after the game is gone");
  }

private:
  void open(Slot& slot) {
    slot.connection = std::make_shared<FakeConnection>(pending, false);
    slot.state = SlotState::open;
    all_connections.push_back(slot.connection);
    game->on_open(slot.connection);
  }

  // A departing connection leaves the lobby and its first room; a later room it created stays.
  void depart(Slot& slot, Kind kind) {
    const auto& rooms = game->state().rooms;
    const auto first_room = std::find_if(rooms.begin(), rooms.end(), [&](const auto& room) {
      return room.p1Conn == slot.connection || room.p2Conn == slot.connection;
    });
    const auto departed_room = first_room == rooms.end() ? 0 : first_room->number;
    if (kind == Kind::close)
      game->on_close(slot.connection, 1000, "");
    else
      game->on_error(slot.connection, std::make_error_code(std::errc::connection_reset));
    require(std::none_of(rooms.begin(), rooms.end(),
                         [&](const auto& room) { return room.number == departed_room; }),
            "the first room of a departed connection is still there");
    const auto& lobby = game->state().lobby;
    require(std::find(lobby.begin(), lobby.end(), slot.connection) == lobby.end(),
            "a departed connection is still in the lobby");
    if (kind == Kind::close)
      slot = {};
    else
      slot.state = SlotState::failed;
  }

  void complete_sends() {
    // A callback may not send, but if it did, what it sends completes in the next round.
    for (const auto& send : std::exchange(pending, {}))
      send.callback(send.outcome);
  }

  bool is_open(const ConnectionPtr& connection) const {
    return std::any_of(slots.begin(), slots.end(), [&](const Slot& slot) {
      return slot.state == SlotState::open && slot.connection == connection;
    });
  }

  void check_invariants() const {
    const auto& state = game->state();
    require(state.rooms.size() <= game::max_rooms, "more rooms than the limit");
    const std::set<ConnectionPtr> distinct(state.lobby.begin(), state.lobby.end());
    require(distinct.size() == state.lobby.size(), "a connection stands twice in the lobby");
    require(std::all_of(state.lobby.begin(), state.lobby.end(),
                        [&](const ConnectionPtr& member) { return is_open(member); }),
            "the lobby holds a connection that is gone");
    std::int32_t previous = 0;
    for (const auto& room : state.rooms) {
      require(room.number > previous, "room numbers are not increasing in list order");
      require(room.number <= state.nextRoomNum, "a room number was never handed out");
      require(static_cast<bool>(room.p1Conn), "a room has no player 1");
      previous = room.number;
    }
  }

  fuzz::LineCheckingLog log;
  std::vector<PendingSend> pending;
  std::array<Slot, 8> slots;
  std::vector<std::weak_ptr<FakeConnection>> all_connections;
  std::unique_ptr<Game> game = std::make_unique<Game>(log);
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Session session;
  EventReader reader(std::string_view(reinterpret_cast<const char*>(data), size));
  for (Event event; reader.next(event);)
    session.apply(event);
  session.finish();
  return 0;
}
