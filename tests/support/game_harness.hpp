#pragma once

#include "game/game_protocol.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace test {

/// Completion callback of one send.
using SendCallback = std::function<void(const std::error_code&)>;

/// One frame handed to a fake connection, in the order of all sends of a test.
struct SentFrame {
  /// Name of the receiving connection.
  std::string to;
  /// Payload as given to `send`.
  std::string text;
  /// First byte of the frame.
  unsigned char fin_rsv_opcode;
  /// The callback that the real connection would complete after the write.
  SendCallback callback;
};

/// Stand-in for a WebSocket connection: records every send on a wire shared by all of a test.
class FakeConnection {
public:
  /// A connection called `name` whose sends are appended to `wire`.
  FakeConnection(std::string name, std::vector<SentFrame>& wire)
      : name(std::move(name)), wire(wire) {}

  /// Records the frame; like the real connection it never completes the callback inline.
  void send(const std::string& text, const SendCallback& callback, unsigned char fin_rsv_opcode) {
    wire.push_back({name, text, fin_rsv_opcode, callback});
  }

  /// Readable name for expectations.
  const std::string name;

private:
  std::vector<SentFrame>& wire;
};

/// Stand-in for a received WebSocket message.
class FakeMessage {
public:
  /// A message carrying `payload`.
  explicit FakeMessage(std::string payload) : payload(std::move(payload)) {}
  /// The whole payload.
  std::string string() const { return payload; }

private:
  std::string payload;
};

/// The game under test with fake connections.
using Game = game::GameProtocol<FakeConnection, FakeMessage>;
/// Shared handle to a fake connection.
using Connection = std::shared_ptr<FakeConnection>;
/// A frame as (receiver name, text).
using Delivery = std::pair<std::string, std::string>;

/// Drives the game handlers with fake connections and captures frames and log lines.
class GameHarness {
public:
  /// Opens a connection named `name`, checking its log line.
  Connection connect(const std::string& name) {
    auto connection = std::make_shared<FakeConnection>(name, wire);
    game.on_open(connection);
    EXPECT_EQ(takeLog(), std::vector<std::string>{"Server: Opened connection " + id(connection)});
    return connection;
  }

  /// Delivers the text message `text` from `from`.
  void say(const Connection& from, const std::string& text) {
    game.on_message(from, std::make_shared<FakeMessage>(text));
  }

  /// Frames sent since the last call, in order; each must be a final text frame with a callback.
  /// Their callbacks stay pending until `completeSends`.
  std::vector<Delivery> takeSent() {
    std::vector<Delivery> deliveries;
    for (auto& frame : wire) {
      EXPECT_EQ(frame.fin_rsv_opcode, 129) << frame.text;
      EXPECT_TRUE(frame.callback) << frame.text;
      deliveries.emplace_back(frame.to, frame.text);
      pending.push_back(std::move(frame.callback));
    }
    wire.clear();
    return deliveries;
  }

  /// Completes every pending send with `error` (or success), as the real connection would.
  void completeSends(const std::error_code& error) {
    takeSent();
    for (const auto& callback : std::exchange(pending, {}))
      callback(error);
  }

  /// Log lines written since the last call; every line must have ended with a line end.
  std::vector<std::string> takeLog() {
    const std::string text = log.str();
    log.str({});
    EXPECT_TRUE(text.empty() || text.back() == '\n') << text;
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
      lines.push_back(line);
    return lines;
  }

  /// Forgets what was sent and logged so far, completing the sends successfully.
  void settle() {
    completeSends({});
    takeLog();
  }

  /// `creator` asks for a room of `level`; returns its number.
  std::int32_t createRoom(const Connection& creator, std::int32_t level = 1) {
    say(creator, "create " + std::to_string(level));
    settle();
    return game.state().nextRoomNum;
  }

  /// `creator` makes a room and `joiner` joins it; returns its number.
  std::int32_t playingRoom(const Connection& creator, const Connection& joiner,
                           std::int32_t level = 1) {
    const std::int32_t number = createRoom(creator, level);
    say(joiner, "join " + std::to_string(number));
    settle();
    return number;
  }

  /// Room numbers in list order.
  std::vector<std::int32_t> roomNumbers() const {
    std::vector<std::int32_t> numbers;
    for (const auto& room : game.state().rooms)
      numbers.push_back(room.number);
    return numbers;
  }

  /// Names of the lobby members in order.
  std::vector<std::string> lobbyNames() const {
    std::vector<std::string> names;
    for (const auto& member : game.state().lobby)
      names.push_back(member->name);
    return names;
  }

  /// The log's name for `connection`, written the way the standard stream writes a pointer.
  static std::string id(const Connection& connection) {
    std::ostringstream identity;
    identity << static_cast<const void*>(connection.get());
    return identity.str();
  }

  /// Checks what must hold after every handler: room limit, unique lobby, numbering, creators.
  void expectInvariants() const {
    const auto& state = game.state();
    EXPECT_LE(state.rooms.size(), 12u);
    const std::set<Connection> distinct(state.lobby.begin(), state.lobby.end());
    EXPECT_EQ(distinct.size(), state.lobby.size());
    const auto numbers = roomNumbers();
    EXPECT_TRUE(std::adjacent_find(numbers.begin(), numbers.end(), std::greater_equal<>()) ==
                numbers.end());
    if (!numbers.empty()) {
      EXPECT_LE(numbers.back(), state.nextRoomNum);
    }
    for (const auto& room : state.rooms)
      EXPECT_TRUE(room.p1Conn) << "room " << room.number;
  }

  /// Each test's own log.
  std::ostringstream log;
  /// Frames sent and not yet taken.
  std::vector<SentFrame> wire;
  /// Callbacks of taken frames, not yet completed.
  std::vector<SendCallback> pending;
  /// The game under test.
  Game game{log};
};

/// Fixture that checks the game's invariants after every test.
class GameTest : public ::testing::Test, public GameHarness {
protected:
  void TearDown() override { expectInvariants(); }
};

/// The error that failed sends complete with, and its report in the log.
inline const std::error_code broken_pipe = std::make_error_code(std::errc::broken_pipe);
/// How `broken_pipe` appears at the end of a log line.
inline const std::string broken_pipe_report = "Error: generic:32, error message: Broken pipe";

} // namespace test
