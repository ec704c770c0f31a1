// End-to-end checks of the game through the real program: upgrade routing and a whole game.
#include "support/running_program.hpp"
#include "support/tcp_client.hpp"
#include "support/ws_client.hpp"

#include <gtest/gtest.h>

#include <regex>

namespace {

using namespace std::chrono_literals;

// Each test starts the program on the fixture's temporary directory with port argument 0, and
// later reaches it through program.port.
class ProgramGame : public testing::Test {
protected:
  // The next text frame's payload, or a marker text that no assertion expects.
  static std::string next_text(test::WsClient& client) {
    const auto frame = client.read_frame();
    if (!frame)
      return "<no frame>";
    // 0x81 is a final, unmasked text frame as a server must send it; anything else becomes a
    // marker text that fails the caller's comparison.
    if (frame->fin_rsv_opcode != 0x81 || frame->masked)
      return "<unexpected frame>";
    return frame->payload;
  }

  test::TempDir directory;
  test::RunningProgram program{directory, {".", "0"}};
};

TEST_F(ProgramGame, UpgradesOnlyTheGameEndpoint) {
  // The exact path, a trailing slash and a query string are all upgraded with status 101.
  for (const char* path : {"/zentrolux_server", "/zentrolux_server/", "/zentrolux_server?x=1"}) {
    test::WsClient client(program.port);
    EXPECT_EQ(client.handshake(path).rfind("HTTP/1.1 101 Web Socket Protocol Handshake\r\n", 0), 0u)
        << path;
  }
  // A doubled slash, extra characters after the name or another path are refused.
  for (const char* path : {"/zentrolux_server//", "/zentrolux_serverX", "/other"}) {
    test::WsClient client(program.port);
    client.handshake(path);
    std::string rest;
    // A refused upgrade gets no HTTP error reply at all; the server just closes the connection.
    EXPECT_TRUE(client.tcp().closed_by_peer(&rest)) << path;
    EXPECT_EQ(rest, "") << path;
  }
  // Only the three upgrades accepted by the first loop log an opened connection.
  const auto log = program.log_when("Server: Opened connection 0x", 3);
  EXPECT_EQ(test::RunningProgram::occurrences(log, "Server: Opened connection 0x"), 3u) << log;
}

TEST_F(ProgramGame, APlainGetOfTheGamePathIsAFileRequest) {
  test::TcpClient client(program.port);
  // Without upgrade headers the game path goes to the file handler, which has no such file and
  // names it in a 404.
  client.send("GET /zentrolux_server HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  const auto reply = client.read_all();
  EXPECT_EQ(reply.rfind("HTTP/1.1 404 Not Found\r\n", 0), 0u) << reply;
  EXPECT_NE(reply.find("Not found: /zentrolux_server"), std::string::npos);
}

TEST_F(ProgramGame, TwoPlayersPlayAWholeGame) {
  test::WsClient one(program.port), two(program.port);
  ASSERT_TRUE(one.open("/zentrolux_server"));
  ASSERT_TRUE(two.open("/zentrolux_server"));

  one.send_text("rooms");
  EXPECT_EQ(next_text(one), "2 rooms ");
  one.send_text("create 3");
  EXPECT_EQ(next_text(one), "1 room 1");
  // A room list is "2 rooms " followed by each open room number and a space.
  EXPECT_EQ(next_text(one), "2 rooms 1 "); // the creator stays in the lobby

  two.send_text("rooms");
  EXPECT_EQ(next_text(two), "2 rooms 1 ");
  two.send_text("join 1");
  // The join sends each player its player number, the level and a shared seed; the seed is kept
  // for the log check below.
  const std::string init1 = next_text(one), init2 = next_text(two);
  std::smatch seed;
  ASSERT_TRUE(std::regex_match(init1, seed, std::regex(R"(1 init 3 (-?\d+))"))) << init1;
  EXPECT_EQ(init2, "2 init 3 " + seed[1].str());
  // The creator is still in the lobby and learns that room 1 is no longer open.
  EXPECT_EQ(next_text(one), "2 rooms "); // the room is no longer open

  // Each step waits for its relay, so the server sees the two players' messages in this order.
  one.send_text("move a");
  for (auto* player : {&one, &two})
    EXPECT_EQ(next_text(*player), "1 move a");
  two.send_text("move b");
  for (auto* player : {&one, &two})
    EXPECT_EQ(next_text(*player), "2 move b");

  // Both players agree on message 1. Player 1 also reports message 2 and sends synced, which is
  // relayed before player 2's differing checksum for message 2 produces a fail seen by both.
  one.send_text("check 1 abc");
  two.send_text("check 1 abc");
  one.send_text("check 2 abc");
  one.send_text("synced");
  for (auto* player : {&one, &two})
    EXPECT_EQ(next_text(*player), "1 synced");
  two.send_text("check 2 abd");
  for (auto* player : {&one, &two})
    EXPECT_EQ(next_text(*player), "2 fail 2");

  // A close frame with code 1000 is echoed back unchanged, and the partner is told the game is
  // over.
  two.send_frame(0x88, test::close_payload(1000, "bye"));
  const auto echo = two.read_frame();
  ASSERT_TRUE(echo);
  EXPECT_EQ(echo->fin_rsv_opcode, 0x88);
  EXPECT_EQ(echo->payload, test::close_payload(1000, "bye"));
  EXPECT_EQ(next_text(one), "2 gameover");

  const auto log = program.log_when(" with status code 1000");
  const std::vector<std::string> expected_in_order = {
      "Server: Opened connection 0x",
      "Sending rooms message to 0x",
      "Creating room 1 hosted by 0x",
      "Sending rooms update message to: 0x",
      "Randomizing with seed: " + seed[1].str(),
      "Player 2 joined room 1, sending message to each player...",
      "Room 1: Message: 1 move a",
      "Room 1: Message: 2 move b",
      "Room 1: Message: 1 synced",
      "Checksum failure.  Room: 1, Message number 2, Checksums abd and abc",
      "Room 1: Message: 2 fail 2",
      " with status code 1000",
  };
  // Each search starts at the previous match, so a fragment found only before it fails as out of
  // order.
  std::size_t at = 0;
  for (const auto& fragment : expected_in_order) {
    at = log.find(fragment, at);
    ASSERT_NE(at, std::string::npos) << "missing or out of order: " << fragment << "\n" << log;
  }
}

} // namespace
