/*
 * Exercises the game server's text protocol through a harness that opens named connections,
 * delivers their messages with say(), and records the outgoing deliveries (recipient name, text)
 * and the server's log lines, which takeSent() and takeLog() hand back in order. The commands
 * under test are "rooms", "create N", "join N" and "check N sum", and any other text from a seated
 * player is relayed to that player's room. Most tests call settle() after setup, before the step
 * whose output they compare. Helpers such as createRoom() and playingRoom() return room numbers,
 * and game.state() exposes rooms, lobby and nextRoomNum for checks on server state.
 */
#include "support/game_harness.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace {

using test::Connection;
using test::Delivery;
using test::GameTest;
using Lines = std::vector<std::string>;
using Sent = std::vector<Delivery>;

// The creator gets "1 room 1" first, then each lobby member gets "2 rooms 1 " in the order they
// entered the lobby, carol before alice. The list holds room numbers, each followed by a space, so
// one waiting room gives "1 ".
TEST_F(GameTest, CreateAnswersTheCreatorThenUpdatesTheLobbyInOrder) {
  const auto carol = connect("carol");
  const auto alice = connect("alice");
  say(carol, "rooms");
  say(alice, "rooms");
  settle();

  say(alice, "create 5");

  EXPECT_EQ(takeSent(),
            (Sent{{"alice", "1 room 1"}, {"carol", "2 rooms 1 "}, {"alice", "2 rooms 1 "}}));
  EXPECT_EQ(takeLog(), (Lines{"Creating room 1 hosted by " + id(alice),
                              "Sending rooms update message to: " + id(carol),
                              "Sending rooms update message to: " + id(alice)}));
  // A new room has the requested level, no second player and no stored checksums, and creating it
  // does not take alice out of the lobby.
  const auto& room = game.state().rooms.at(0);
  EXPECT_EQ(room.number, 1);
  EXPECT_EQ(room.level, 5);
  EXPECT_EQ(room.p1Conn, alice);
  EXPECT_FALSE(room.p2Conn);
  EXPECT_TRUE(room.checksumMap.empty());
  EXPECT_EQ(lobbyNames(), (Lines{"carol", "alice"}));
}

// Closing alice removes room 1, yet bob's next room is 3, not 1. nextRoomNum then reads 3, so it
// holds the last number handed out, not the next one. A negative level is accepted unchanged.
TEST_F(GameTest, RoomNumbersAreNeverReused) {
  const auto alice = connect("alice");
  const auto bob = connect("bob");
  EXPECT_EQ(createRoom(alice), 1);
  EXPECT_EQ(createRoom(bob), 2);
  game.on_close(alice, 1000, "");
  settle();

  say(bob, "create -7");

  EXPECT_EQ(roomNumbers(), (std::vector<std::int32_t>{2, 3}));
  EXPECT_EQ(game.state().rooms.back().level, -7);
  EXPECT_EQ(game.state().nextRoomNum, 3);
}

// Eleven creators plus the twelfth fill twelve rooms. The thirteenth create gets "1 full" and
// leaves both the room count and nextRoomNum at 12. Once a room closes, the same request succeeds
// with 13, so a refusal consumes no number and freed numbers are not reused.
TEST_F(GameTest, TwelfthRoomIsTheLastAndRefusalConsumesNoNumber) {
  const auto watcher = connect("watcher");
  say(watcher, "rooms");
  settle();
  std::vector<Connection> creators;
  for (int i = 0; i < 11; ++i) {
    creators.push_back(connect("creator" + std::to_string(i)));
    createRoom(creators.back());
  }
  const auto twelfth = connect("twelfth");
  const auto refused = connect("refused");

  say(twelfth, "create 5");
  // Only the creator's reply is checked; the watcher's lobby update comes after it in the same
  // batch.
  EXPECT_EQ(takeSent().front(), (Delivery{"twelfth", "1 room 12"}));
  settle();

  say(refused, "create 5");
  EXPECT_EQ(takeSent(), (Sent{{"refused", "1 full"}}));
  EXPECT_EQ(takeLog(), (Lines{"Room limit reached"}));
  EXPECT_EQ(game.state().rooms.size(), 12u);
  EXPECT_EQ(game.state().nextRoomNum, 12);

  game.on_close(creators.front(), 1000, "");
  settle();
  say(refused, "create 5");
  EXPECT_EQ(takeSent().front(), (Delivery{"refused", "1 room 13"}));
}

// Room 1 already has two players, so only carol's waiting room 2 is listed. Asking twice repeats
// the answer and the log line, but dave appears in the lobby once, and closing his connection
// empties the lobby.
TEST_F(GameTest, RoomsRequestListsOpenRoomsAndEntersTheLobbyOnce) {
  const auto alice = connect("alice");
  const auto bob = connect("bob");
  const auto carol = connect("carol");
  const auto dave = connect("dave");
  playingRoom(alice, bob);
  createRoom(carol);

  for (int request = 0; request < 2; ++request) {
    say(dave, "rooms");
    EXPECT_EQ(takeSent(), (Sent{{"dave", "2 rooms 2 "}}));
    EXPECT_EQ(takeLog(),
              (Lines{"Sending rooms message to " + id(dave) + " and adding them to the lobby."}));
  }
  EXPECT_EQ(lobbyNames(), (Lines{"dave"}));

  game.on_close(dave, 1000, "");
  EXPECT_TRUE(game.state().lobby.empty());
}

// The seed is the decimal number in the first log line and must lie between clock readings taken
// before and after the join, at one-second resolution. Both players get the same "init <level>
// <seed>", tagged 1 for the creator and 2 for the joiner. carol, still in the lobby, gets a list
// without room 1, while bob leaves the lobby and gets no update.
TEST_F(GameTest, JoinGivesBothPlayersTheSameLevelAndSeed) {
  const auto alice = connect("alice");
  const auto bob = connect("bob");
  const auto carol = connect("carol");
  createRoom(alice, 5);
  createRoom(carol);
  say(bob, "rooms");
  say(carol, "rooms");
  settle();

  const auto before = static_cast<std::int32_t>(std::time(nullptr));
  say(bob, "join 1");
  const auto after = static_cast<std::int32_t>(std::time(nullptr));

  const Lines log = takeLog();
  ASSERT_EQ(log.size(), 3u);
  const std::string seed_prefix = "Randomizing with seed: ";
  ASSERT_TRUE(log[0].starts_with(seed_prefix)) << log[0];
  const std::string seed = log[0].substr(seed_prefix.size());
  const std::int32_t seed_value = std::stoi(seed);
  EXPECT_GE(seed_value, before);
  EXPECT_LE(seed_value, after);
  EXPECT_EQ(log[1], "Player 2 joined room 1, sending message to each player...");
  EXPECT_EQ(log[2], "Sending rooms update message to: " + id(carol));
  EXPECT_EQ(
      takeSent(),
      (Sent{{"alice", "1 init 5 " + seed}, {"bob", "2 init 5 " + seed}, {"carol", "2 rooms 2 "}}));
  EXPECT_EQ(game.state().rooms.at(0).p2Conn, bob);
  EXPECT_EQ(lobbyNames(), (Lines{"carol"}));
}

// Parameter: a name for the test and a join message that must have no effect.
struct IgnoredJoin {
  const char* name;
  const char* message;
};

class JoinIgnoredTest : public GameTest, public ::testing::WithParamInterface<IgnoredJoin> {};

// carol asks to join room 2, which does not exist, or room 1, which already has two players;
// neither request sends, logs, seats her or takes her out of the lobby.
TEST_P(JoinIgnoredTest, LeavesEverythingAsItWas) {
  const auto alice = connect("alice");
  const auto bob = connect("bob");
  const auto carol = connect("carol");
  playingRoom(alice, bob);
  say(carol, "rooms");
  settle();

  say(carol, GetParam().message);

  EXPECT_TRUE(takeSent().empty());
  EXPECT_TRUE(takeLog().empty());
  const auto& room = game.state().rooms.at(0);
  EXPECT_EQ(room.p1Conn, alice);
  EXPECT_EQ(room.p2Conn, bob);
  EXPECT_EQ(lobbyNames(), (Lines{"carol"}));
}

INSTANTIATE_TEST_SUITE_P(Joins, JoinIgnoredTest,
                         ::testing::Values(IgnoredJoin{"UnknownRoom", "join 2"},
                                           IgnoredJoin{"RoomAlreadyFull", "join 1"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Parameter: which seat speaks, and the tagged text both players must receive.
struct RelayCase {
  const char* name;
  bool fromPlayer2;
  const char* expected;
};

class RelayTest : public GameTest, public ::testing::WithParamInterface<RelayCase> {};

// Three earlier rooms make the played room number 4, so the log shows the room number, not a
// position. The text is prefixed with the sender's seat, 1 or 2, and goes to player 1 and then
// player 2, the sender included.
TEST_P(RelayTest, TagsTheSenderAndReachesPlayer1ThenPlayer2) {
  std::vector<Connection> others;
  for (int i = 0; i < 3; ++i) {
    others.push_back(connect("other" + std::to_string(i)));
    createRoom(others.back());
  }
  const auto alice = connect("alice");
  const auto bob = connect("bob");
  ASSERT_EQ(playingRoom(alice, bob), 4);

  say(GetParam().fromPlayer2 ? bob : alice, "move 3 left");

  EXPECT_EQ(takeLog(), (Lines{std::string("Room 4: Message: ") + GetParam().expected}));
  EXPECT_EQ(takeSent(), (Sent{{"alice", GetParam().expected}, {"bob", GetParam().expected}}));
}

INSTANTIATE_TEST_SUITE_P(Senders, RelayTest,
                         ::testing::Values(RelayCase{"Player1", false, "1 move 3 left"},
                                           RelayCase{"Player2", true, "2 move 3 left"}),
                         [](const auto& info) { return std::string(info.param.name); });

// With no second player, the relay reaches only player 1, who is also the sender.
TEST_F(GameTest, WaitingCreatorHearsItsOwnMessage) {
  const auto alice = connect("alice");
  createRoom(alice);

  say(alice, "hello");

  EXPECT_EQ(takeSent(), (Sent{{"alice", "1 hello"}}));
  EXPECT_EQ(takeLog(), (Lines{"Room 1: Message: 1 hello"}));
}

// The stranger sits in no room, so nothing is relayed or stored. Unlike the malformed cases below,
// whose sender is seated, even a bare "check" logs nothing here; "room", "Rooms" and "creat 1" are
// not commands either.
TEST_F(GameTest, MessagesOfConnectionsInNoRoomAreIgnoredSilently) {
  const auto alice = connect("alice");
  const auto bob = connect("bob");
  const auto stranger = connect("stranger");
  playingRoom(alice, bob);

  for (const char* text : {"hello", "check 7 abc", "check", "room", "Rooms", "creat 1", ""})
    say(stranger, text);

  EXPECT_TRUE(takeSent().empty());
  EXPECT_TRUE(takeLog().empty());
  EXPECT_TRUE(game.state().rooms.at(0).checksumMap.empty());
}

// Seats alice as player 1 and bob as player 2 in room 1; checksums() reads that room's map from
// message number to the reported checksum.
class ChecksumTest : public GameTest {
protected:
  void SetUp() override {
    alice = connect("alice");
    bob = connect("bob");
    playingRoom(alice, bob);
  }
  const std::map<std::int32_t, std::string>& checksums() const {
    return game.state().rooms.at(0).checksumMap;
  }
  Connection alice;
  Connection bob;
};

// The first report for number 7 is stored, an equal second report erases it whoever sends it, and
// a later report for 7 starts a fresh entry. Agreement produces no send and no log line.
TEST_F(ChecksumTest, MatchingReportsAreSilentAndClearTheEntry) {
  say(alice, "check 7 abc");
  EXPECT_EQ(checksums(), (std::map<std::int32_t, std::string>{{7, "abc"}}));
  say(bob, "check 7 abc");
  EXPECT_TRUE(checksums().empty());
  say(bob, "check 7 xyz");
  EXPECT_EQ(checksums(), (std::map<std::int32_t, std::string>{{7, "xyz"}}));

  EXPECT_TRUE(takeSent().empty());
  EXPECT_TRUE(takeLog().empty());
}

// The log names the new checksum first and the stored one second. "fail 7" is tagged with the
// reporter's seat, 2 for bob, goes to both players and is also logged as a relay, while the stored
// "abc" stays in place.
TEST_F(ChecksumTest, MismatchTellsBothPlayersAndKeepsTheFirstReport) {
  say(alice, "check 7 abc");
  say(bob, "check 7 abd");

  EXPECT_EQ(takeLog(), (Lines{"Checksum failure.  Room: 1, Message number 7, Checksums abd and abc",
                              "Room 1: Message: 2 fail 7"}));
  EXPECT_EQ(takeSent(), (Sent{{"alice", "2 fail 7"}, {"bob", "2 fail 7"}}));
  EXPECT_EQ(checksums(), (std::map<std::int32_t, std::string>{{7, "abc"}}));
}

// The checksum is every byte after the number and one space: "check 7" and "check 8 " both store
// "", "a b " keeps its inner and trailing blanks, and a negative number is a valid key. bob's "x"
// then differs from the stored empty report and fails.
TEST_F(ChecksumTest, ChecksumIsEverythingAfterTheNumber) {
  say(alice, "check 7");
  say(alice, "check 8 ");
  say(alice, "check 9 a b ");
  say(alice, "checkXYZ -3 z");
  EXPECT_EQ(checksums(),
            (std::map<std::int32_t, std::string>{{-3, "z"}, {7, ""}, {8, ""}, {9, "a b "}}));

  say(bob, "check 7 x");
  EXPECT_EQ(takeSent(), (Sent{{"alice", "2 fail 7"}, {"bob", "2 fail 7"}}));
  EXPECT_EQ(takeLog().front(), "Checksum failure.  Room: 1, Message number 7, Checksums x and ");
}

// alice is player 1 in rooms 1 and 2, so her mismatching report fails in both, and each room's
// players are told in room order. A report with no stored counterpart is stored in the first room
// only, because storing ends the handling, whereas a relay reaches every room she sits in.
TEST_F(GameTest, SenderInSeveralRoomsIsHeardInEachWithItsOwnChecksums) {
  const auto alice = connect("alice");
  const auto bob = connect("bob");
  const auto carol = connect("carol");
  playingRoom(alice, bob);
  playingRoom(alice, carol);
  say(bob, "check 7 abc");
  say(carol, "check 7 abc");

  say(alice, "check 7 xyz");
  EXPECT_EQ(takeSent(), (Sent{{"alice", "1 fail 7"},
                              {"bob", "1 fail 7"},
                              {"alice", "1 fail 7"},
                              {"carol", "1 fail 7"}}));
  settle();

  say(alice, "check 8 abc");
  EXPECT_EQ(game.state().rooms[0].checksumMap.count(8), 1u);
  EXPECT_EQ(game.state().rooms[1].checksumMap.count(8), 0u) << "a stored report ends the handling";

  say(alice, "go");
  EXPECT_EQ(takeSent(),
            (Sent{{"alice", "1 go"}, {"bob", "1 go"}, {"alice", "1 go"}, {"carol", "1 go"}}));
  EXPECT_EQ(takeLog(), (Lines{"Room 1: Message: 1 go", "Room 2: Message: 1 go"}));
}

// Parameter: a message from bob, who must receive the first send and how its text starts; a null
// recipient means nothing may be sent.
struct PrefixCase {
  const char* name;
  const char* message;
  const char* firstTo;
  const char* firstTextStart;
};

class PrefixTest : public GameTest, public ::testing::WithParamInterface<PrefixCase> {};

// The sender plays in room 1 and stands in no lobby; room 2 waits for a player.
TEST_P(PrefixTest, CommandsAreRecognisedByTheirFirstCharacters) {
  const auto alice = connect("alice");
  const auto bob = connect("bob");
  const auto carol = connect("carol");
  playingRoom(alice, bob);
  createRoom(carol);

  say(bob, GetParam().message);

  const Sent sent = takeSent();
  if (GetParam().firstTo == nullptr) {
    EXPECT_TRUE(sent.empty());
    return;
  }
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent[0].first, GetParam().firstTo);
  EXPECT_TRUE(sent[0].second.starts_with(GetParam().firstTextStart)) << sent[0].second;
}

// Worked cases: "roomsXYZ" lists carol's room 2 to bob, "createXYZ 2" makes room 3, "joinXYZ 2"
// seats bob in room 2 so that its player carol gets "1 init 1 ", and "checkXYZ" stores a checksum
// silently. "ROOMS" and "joi" are not commands and are relayed as bob's player-2 text, reaching
// alice first. "create 1" from a seated player creates a room instead of being relayed.
INSTANTIATE_TEST_SUITE_P(
    Prefixes, PrefixTest,
    ::testing::Values(PrefixCase{"RoomsWithTail", "roomsXYZ", "bob", "2 rooms 2 "},
                      PrefixCase{"CreateWithTail", "createXYZ 2", "bob", "1 room 3"},
                      PrefixCase{"JoinWithTail", "joinXYZ 2", "carol", "1 init 1 "},
                      PrefixCase{"CheckWithTail", "checkXYZ 7 abc", nullptr, nullptr},
                      PrefixCase{"CaseMatters", "ROOMS", "alice", "2 ROOMS"},
                      PrefixCase{"ShorterThanCommand", "joi", "alice", "2 joi"},
                      PrefixCase{"CommandNeverRelayed", "create 1", "bob", "1 room 3"}),
    [](const auto& info) { return std::string(info.param.name); });

// The number after the first word sets the level: "createXYZ 2" gives 2, "create  3" with two
// spaces gives 3, text after 4 is ignored, and "+5" gives 5. A tab in place of the space is
// malformed, as the cases below show.
TEST_F(GameTest, LevelIsReadAfterTheFirstWord) {
  const auto alice = connect("alice");
  for (const char* text : {"createXYZ 2", "create  3", "create 4 extra", "create +5"})
    say(alice, text);
  std::vector<std::int32_t> levels;
  for (const auto& room : game.state().rooms)
    levels.push_back(room.level);
  EXPECT_EQ(levels, (std::vector<std::int32_t>{2, 3, 4, 5}));
}

// Parameter: the message, and how it appears in the log with control bytes written as escapes.
struct MalformedCase {
  const char* name;
  const char* message;
  const char* logged;
};

class MalformedTest : public GameTest, public ::testing::WithParamInterface<MalformedCase> {};

// The sender plays in room 1, stands in the lobby, and has one checksum stored.
TEST_P(MalformedTest, IsLoggedOnceAndChangesNothing) {
  const auto alice = connect("alice");
  const auto bob = connect("bob");
  const auto carol = connect("carol");
  playingRoom(alice, bob);
  createRoom(carol);
  say(bob, "rooms");
  say(bob, "check 1 abc");
  settle();
  // A copy of the whole state, compared field by field after the malformed message.
  const auto before = game.state();

  say(bob, GetParam().message);

  EXPECT_EQ(takeLog(),
            (Lines{"Ignored malformed message from " + id(bob) + ": " + GetParam().logged}));
  EXPECT_TRUE(takeSent().empty());
  const auto& after = game.state();
  EXPECT_EQ(after.nextRoomNum, before.nextRoomNum);
  EXPECT_EQ(after.lobby, before.lobby);
  ASSERT_EQ(after.rooms.size(), before.rooms.size());
  for (std::size_t i = 0; i < after.rooms.size(); ++i) {
    EXPECT_EQ(after.rooms[i].p2Conn, before.rooms[i].p2Conn);
    EXPECT_EQ(after.rooms[i].checksumMap, before.rooms[i].checksumMap);
  }
}

// Numbers must fit a signed 32-bit value, so 2147483648 and -2147483649 are rejected. A bare sign,
// a word, a tab in place of the space and two blanks before the check number are malformed too.
// "\x7f" shows that bytes without a short escape are logged in hex.
INSTANTIATE_TEST_SUITE_P(
    Numbers, MalformedTest,
    ::testing::Values(MalformedCase{"CreateAlone", "create", "create"},
                      MalformedCase{"CreateWord", "create x", "create x"},
                      MalformedCase{"CreateSignOnly", "create -", "create -"},
                      MalformedCase{"CreateTooLarge", "create 2147483648", "create 2147483648"},
                      MalformedCase{"CreateTab", "create\t5", "create\\t5"},
                      MalformedCase{"JoinWord", "join x", "join x"},
                      MalformedCase{"JoinTooSmall", "join -2147483649", "join -2147483649"},
                      MalformedCase{"CheckAlone", "check", "check"},
                      MalformedCase{"CheckWord", "check x abc", "check x abc"},
                      MalformedCase{"CheckTwoBlanks", "check  1 abd", "check  1 abd"},
                      MalformedCase{"CheckControlBytes", "check\n1\x7f", "check\\n1\\x7f"}),
    [](const auto& info) { return std::string(info.param.name); });

// The log escapes CR, LF, tab, backslash and other control bytes so each entry stays on one line:
// a backslash becomes two backslashes and byte 0x01 becomes "\x01". The players still receive the
// raw text with only the seat tag added. The four sends are the two fail notices followed by the
// two relays.
TEST_F(GameTest, PeerTextIsSentAsIsButLoggedOnOneLine) {
  const auto alice = connect("alice");
  const auto bob = connect("bob");
  playingRoom(alice, bob);
  say(alice, "check 1 a\nb");
  const std::string forged = "x\nServer: Opened connection 0x1\\\r\t\x01";

  say(bob, "check 1 a\rb");
  say(bob, forged);

  EXPECT_EQ(takeLog(),
            (Lines{"Checksum failure.  Room: 1, Message number 1, Checksums a\\rb and a\\nb",
                   "Room 1: Message: 2 fail 1",
                   "Room 1: Message: 2 x\\nServer: Opened connection 0x1\\\\\\r\\t\\x01"}));
  const Sent sent = takeSent();
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[2], (Delivery{"alice", "2 " + forged}));
  EXPECT_EQ(sent[3], (Delivery{"bob", "2 " + forged}));
}

/// Connections of the failed-send scenario.
struct Players {
  Connection alice;
  Connection bob;
  Connection carol;
  Connection dave;
};

// act drives the scenario on the harness; failureLines are the expected log lines, each of which
// gains test::broken_pipe_report at its end.
struct FailedSendCase {
  const char* name;
  std::function<void(test::GameHarness&, const Players&)> act;
  Lines failureLines;
};

class FailedSendTest : public GameTest, public ::testing::WithParamInterface<FailedSendCase> {};

// alice stands in the lobby and waits in room 1; bob and carol play in room 2.
TEST_P(FailedSendTest, IsOnlyLogged) {
  const Players players{connect("alice"), connect("bob"), connect("carol"), connect("dave")};
  say(players.alice, "rooms");
  createRoom(players.alice);
  playingRoom(players.bob, players.carol);
  // The act's own log lines are dropped, and room numbers and lobby are recorded, so only what the
  // failed sends add is compared.
  GetParam().act(*this, players);
  takeLog();
  const auto rooms = roomNumbers();
  const auto lobby = lobbyNames();

  // Every pending send completes with the broken-pipe error; each failure is only logged, and no
  // connection leaves a room or the lobby.
  completeSends(test::broken_pipe);

  Lines expected;
  for (const auto& line : GetParam().failureLines)
    expected.push_back(line + test::broken_pipe_report);
  EXPECT_EQ(takeLog(), expected);
  EXPECT_TRUE(takeSent().empty());
  EXPECT_EQ(roomNumbers(), rooms);
  EXPECT_EQ(lobbyNames(), lobby);
}

// Worked lines: dave's new room is 3, and alice, the lobby's only member, is sent "1 3 ", the list
// of waiting rooms. For Init, dave fills room 1, so alice's update lists no rooms. For Relay, the
// text is logged with its newline escaped.
INSTANTIATE_TEST_SUITE_P(
    Sends, FailedSendTest,
    ::testing::Values(FailedSendCase{"RoomNumber",
                                     [](auto& h, const Players& p) { h.say(p.dave, "create 1"); },
                                     {"Server: Error sending room number message: 1 room 3",
                                      "Server: Error sending rooms update message: 2 rooms 1 3 "}},
                      FailedSendCase{"Full",
                                     [](auto& h, const Players& p) {
                                       // Ten more rooms bring the total to twelve, so dave's next
                                       // create is refused.
                                       for (int i = 0; i < 10; ++i)
                                         h.createRoom(p.dave);
                                       h.say(p.dave, "create 1");
                                     },
                                     {"Error sending full message."}},
                      FailedSendCase{"Rooms",
                                     [](auto& h, const Players& p) { h.say(p.dave, "rooms"); },
                                     {"Server: Error sending rooms message: 2 rooms 1 "}},
                      FailedSendCase{"Init",
                                     [](auto& h, const Players& p) { h.say(p.dave, "join 1"); },
                                     {"Server: Error sending Player 1 string. ",
                                      "Server: Error sending Player 2 string. ",
                                      "Server: Error sending rooms update message: 2 rooms "}},
                      FailedSendCase{"Relay",
                                     [](auto& h, const Players& p) { h.say(p.carol, "a\nb"); },
                                     {"Server: Error sending message 2 a\\nb to player 1. ",
                                      "Server: Error sending message 2 a\\nb to player 2. "}}),
    [](const auto& info) { return std::string(info.param.name); });

// Completing every kind of send without an error adds nothing to the log.
TEST_F(GameTest, SuccessfulSendsLogNothing) {
  const auto alice = connect("alice");
  const auto bob = connect("bob");
  say(alice, "rooms");
  say(bob, "rooms");
  say(alice, "create 1");
  say(bob, "join 1");
  say(bob, "check 1 a");
  say(alice, "check 1 b");
  say(alice, "move");
  game.on_close(bob, 1000, "");
  takeLog();
  ASSERT_FALSE(takeSent().empty());

  completeSends({});

  EXPECT_TRUE(takeLog().empty());
}

} // namespace
