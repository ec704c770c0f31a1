/*
 * Exercises the game's room list and lobby through GameTest, which feeds messages from fake
 * connections and collects the frames sent and the lines logged. The tests cover the rooms
 * message, the order of lobby updates, and what becomes of rooms, lobby and partner when a
 * connection closes or errors. They also check the failure lines logged when the sends left
 * pending then complete with a broken pipe. GameTest's teardown checks the state invariants after
 * every test.
 */
#include "support/game_harness.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using test::Connection;
using test::Delivery;
using test::GameTest;
using Lines = std::vector<std::string>;
using Sent = std::vector<Delivery>;

TEST_F(GameTest, RoomListNamesOnlyRoomsWaitingForPlayer2) {
  // With no rooms the list is just the header and its trailing space.
  EXPECT_EQ(game.getRoomsMessage(), "2 rooms ");

  const auto alice = connect("alice");
  const auto bob = connect("bob");
  const auto carol = connect("carol");
  // Room 1 is playing and so unlisted; carol's room 2 and alice's room 3 are listed in creation
  // order.
  playingRoom(alice, bob);
  EXPECT_EQ(game.getRoomsMessage(), "2 rooms ");

  createRoom(carol);
  createRoom(alice);
  EXPECT_EQ(game.getRoomsMessage(), "2 rooms 2 3 ");
}

TEST_F(GameTest, RoomListUpdateGoesToEveryLobbyMemberInOrder) {
  const auto alice = connect("alice");
  const auto bob = connect("bob");
  createRoom(alice);
  // bob asks first, so he is first in the lobby and gets the update first.
  say(bob, "rooms");
  say(alice, "rooms");
  settle();

  game.sendRoomListUpdate();

  EXPECT_EQ(takeSent(), (Sent{{"bob", "2 rooms 1 "}, {"alice", "2 rooms 1 "}}));
  EXPECT_EQ(takeLog(), (Lines{"Sending rooms update message to: " + id(bob),
                              "Sending rooms update message to: " + id(alice)}));

  // Removing a connection that is no longer in the lobby changes nothing.
  game.removeFromLobby(bob);
  game.removeFromLobby(bob);
  EXPECT_EQ(lobbyNames(), (Lines{"alice"}));
}

// Whether the departure comes through on_close or on_error.
enum class Departure { close, error };

// gameover holds the frames expected first, and roomsLeft and lobbyLeft the state afterwards.
// broadcast says whether each remaining lobby member gets a rooms update. failureLines are the
// prefixes of the lines logged when those sends fail.
struct DepartureCase {
  const char* name;
  Departure departure;
  const char* leaver;
  bool roomPlaying;
  Sent gameover;
  std::vector<std::int32_t> roomsLeft;
  Lines lobbyLeft;
  bool broadcast;
  Lines failureLines;
};

class DepartureTest : public GameTest, public ::testing::WithParamInterface<DepartureCase> {
protected:
  // Gives nullptr for a name that belongs to none of the four.
  Connection named(const std::string& name) const {
    for (const auto& connection : {alice, bob, carol, dave})
      if (connection->name == name)
        return connection;
    return nullptr;
  }
  Connection alice;
  Connection bob;
  Connection carol;
  Connection dave;
};

// alice asked for the list and then made room 1 (bob joins it when the room plays); carol is in
// the lobby; dave is a bystander in no room and not in the lobby.
TEST_P(DepartureTest, RemovesTheRoomAndTellsWhoMustKnow) {
  const auto& param = GetParam();
  alice = connect("alice");
  bob = connect("bob");
  carol = connect("carol");
  dave = connect("dave");
  say(alice, "rooms");
  say(carol, "rooms");
  createRoom(alice);
  if (param.roomPlaying) {
    say(bob, "join 1");
    settle();
  }
  const auto leaver = named(param.leaver);

  if (param.departure == Departure::close)
    game.on_close(leaver, 1001, "gone");
  else
    game.on_error(leaver, test::broken_pipe);

  // The first log line reports the close status or the connection error.
  Lines log{param.departure == Departure::close
                ? "Server: Closed connection " + id(leaver) + " with status code 1001"
                : "Server: Error in connection " + id(leaver) + ". " + test::broken_pipe_report};
  Sent sent = param.gameover;
  if (param.broadcast) {
    // The update lists room 1 only when that room survived the departure.
    const std::string list = param.roomsLeft.empty() ? "2 rooms " : "2 rooms 1 ";
    for (const auto& member : param.lobbyLeft) {
      log.push_back("Sending rooms update message to: " + id(named(member)));
      sent.push_back({member, list});
    }
  }
  EXPECT_EQ(takeLog(), log);
  EXPECT_EQ(takeSent(), sent);
  EXPECT_EQ(roomNumbers(), param.roomsLeft);
  EXPECT_EQ(lobbyNames(), param.lobbyLeft);

  // The frames taken above now all fail, each logging its failure line in the order of the sends.
  completeSends(test::broken_pipe);
  Lines failures;
  for (const auto& line : param.failureLines)
    failures.push_back(line + test::broken_pipe_report);
  EXPECT_EQ(takeLog(), failures);
}

// Failure line prefixes; the test appends the broken pipe report to each.
const char* const update_failure = "Server: Error sending rooms update message: 2 rooms ";
const char* const update_failure_listed = "Server: Error sending rooms update message: 2 rooms 1 ";
const char* const p1_gameover_failure = "Server: Error sending Player 1 gameover message. ";
const char* const p2_gameover_failure = "Server: Error sending Player 2 gameover message. ";

// Closing a bystander or a lobby member leaves room 1. Closing its creator or either player
// removes it, and only the waiting creator's close broadcasts. Every error broadcasts, even a
// bystander's, which still lists room 1.
INSTANTIATE_TEST_SUITE_P(
    Departures, DepartureTest,
    ::testing::Values(
        DepartureCase{"CloseOfBystander",
                      Departure::close,
                      "dave",
                      false,
                      {},
                      {1},
                      {"alice", "carol"},
                      false,
                      {}},
        DepartureCase{
            "CloseOfLobbyMember", Departure::close, "carol", false, {}, {1}, {"alice"}, false, {}},
        DepartureCase{"CloseOfWaitingCreator",
                      Departure::close,
                      "alice",
                      false,
                      {},
                      {},
                      {"carol"},
                      true,
                      {update_failure}},
        DepartureCase{"CloseOfPlayer1",
                      Departure::close,
                      "alice",
                      true,
                      {{"bob", "2 gameover"}},
                      {},
                      {"carol"},
                      false,
                      {p2_gameover_failure}},
        DepartureCase{"CloseOfPlayer2",
                      Departure::close,
                      "bob",
                      true,
                      {{"alice", "2 gameover"}},
                      {},
                      {"alice", "carol"},
                      false,
                      {p1_gameover_failure}},
        DepartureCase{"ErrorOfBystander",
                      Departure::error,
                      "dave",
                      false,
                      {},
                      {1},
                      {"alice", "carol"},
                      true,
                      {update_failure_listed, update_failure_listed}},
        DepartureCase{"ErrorOfWaitingCreator",
                      Departure::error,
                      "alice",
                      false,
                      {},
                      {},
                      {"carol"},
                      true,
                      {update_failure}},
        DepartureCase{"ErrorOfPlayer1",
                      Departure::error,
                      "alice",
                      true,
                      {{"bob", "2 gameover"}},
                      {},
                      {"carol"},
                      true,
                      {p2_gameover_failure, update_failure}},
        DepartureCase{"ErrorOfPlayer2",
                      Departure::error,
                      "bob",
                      true,
                      {{"alice", "2 gameover"}},
                      {},
                      {"alice", "carol"},
                      true,
                      {p1_gameover_failure, update_failure, update_failure}}),
    [](const auto& info) { return std::string(info.param.name); });

// After alice's close has removed the room, bob's close sends nothing, but his error still sends
// carol the list.
TEST_F(GameTest, PartnerLeavingAfterGameoverFindsNoRoom) {
  const auto alice = connect("alice");
  const auto bob = connect("bob");
  const auto carol = connect("carol");
  say(carol, "rooms");
  playingRoom(alice, bob);
  game.on_close(alice, 1000, "");
  settle();

  game.on_close(bob, 1006, "");
  EXPECT_TRUE(takeSent().empty());

  game.on_error(bob, test::broken_pipe);
  EXPECT_EQ(takeSent(), (Sent{{"carol", "2 rooms "}}));
}

// alice made rooms 1 and 2; her close removes only room 1, and carol is sent a list with room 2.
TEST_F(GameTest, CreatorOfTwoRoomsLeavingRemovesOnlyTheEarlierRoom) {
  const auto alice = connect("alice");
  const auto carol = connect("carol");
  say(carol, "rooms");
  createRoom(alice);
  createRoom(alice);

  game.on_close(alice, 1000, "");

  EXPECT_EQ(roomNumbers(), (std::vector<std::int32_t>{2}));
  EXPECT_EQ(takeSent(), (Sent{{"carol", "2 rooms 2 "}}));
}

} // namespace
