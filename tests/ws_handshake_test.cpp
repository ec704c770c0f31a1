/*
 * Checks the server's opening handshake from a raw client. It covers the 101 response and its
 * exact header lines, key lookup whatever the case of its name, and refusal with 426 when the key
 * is missing. It also covers the on_handshake hook refusing or adding lines, which path patterns
 * open a connection and which one wins, the capture groups kept on the connection, and a response
 * that cannot be written in time. Each test builds its own harness, registers endpoints before
 * start(), and inspects the response bytes together with the recorded events.
 */
#include "support/ws_client.hpp"
#include "support/ws_server_harness.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

namespace {

using test::WsEvent;

// The header lines of a response head, sorted, without the status line and the final empty line.
std::vector<std::string> header_lines(const std::string& head) {
  // Skips the status line by starting after the first CRLF, then takes each line up to the next
  // CRLF until the empty line that ends the head. Sorting makes the comparison independent of
  // header order.
  std::vector<std::string> lines;
  std::size_t start = head.find("\r\n") + 2;
  for (std::size_t end; (end = head.find("\r\n", start)) != std::string::npos && end != start;
       start = end + 2)
    lines.push_back(head.substr(start, end - start));
  std::sort(lines.begin(), lines.end());
  return lines;
}

TEST(WsHandshake, AnswersTheSampleKeyWithTheAcceptValueAndOnlyTheExpectedLines) {
  test::WsServerHarness harness;
  harness.recording_endpoint("^/chat$");
  harness.server.config.header.emplace("X-Served-By", "zentrolux");
  harness.start();
  test::WsClient client(harness.port());

  const std::string head = client.handshake("/chat");

  // rfind(..., 0) == 0 tests that the head starts with this status line.
  EXPECT_EQ(head.rfind("HTTP/1.1 101 Web Socket Protocol Handshake\r\n", 0), 0u) << head;
  EXPECT_TRUE(head.ends_with("\r\n\r\n"));
  // Exactly these four lines, the configured extra header included, and nothing else.
  const std::vector<std::string> expected{
      "Connection: Upgrade", "Sec-WebSocket-Accept: " + std::string(test::sample_websocket_accept),
      "Upgrade: websocket", "X-Served-By: zentrolux"};
  EXPECT_EQ(header_lines(head), expected);
  const auto connection = harness.opened_connection();
  ASSERT_NE(connection, nullptr);
  EXPECT_EQ(connection->remote_endpoint().address().to_string(), "127.0.0.1");
  // The connection's remote endpoint is the client's own socket.
  EXPECT_EQ(connection->remote_endpoint().port(), client.tcp().local_port());
}

TEST(WsHandshake, FindsTheKeyWhateverTheLetterCaseOfItsName) {
  for (const std::string name : {"sec-websocket-key", "SEC-WEBSOCKET-KEY", "Sec-Websocket-Key"}) {
    test::WsServerHarness harness;
    harness.recording_endpoint("^/chat$");
    harness.start();
    test::WsClient client(harness.port());

    // The key is sent in a header line written with this name.
    const std::string head = client.handshake(
        "/chat", "", name + ": " + std::string(test::sample_websocket_key) + "\r\n");

    EXPECT_NE(head.find("\r\nSec-WebSocket-Accept: " + std::string(test::sample_websocket_accept) +
                        "\r\n"),
              std::string::npos)
        << name << "\n"
        << head;
  }
}

TEST(WsHandshake, RefusesARequestWithoutKeyWith426AndNoHeaderLines) {
  test::WsServerHarness harness;
  auto& endpoint = harness.recording_endpoint("^/chat$");
  std::atomic<bool> handshake_hook_called{false};
  endpoint.on_handshake = [&](auto, web::CaseInsensitiveMultimap&) {
    handshake_hook_called = true;
    return web::StatusCode::information_switching_protocols;
  };
  harness.start();
  test::WsClient client(harness.port());
  client.tcp().send(test::handshake_request("/chat", ""));

  std::string answer;
  EXPECT_TRUE(client.tcp().closed_by_peer(&answer));
  EXPECT_EQ(answer, "HTTP/1.1 426 Upgrade Required\r\n\r\n");
  // The size pins the answer to the status line and the blank line, 31 + 2 = 33 bytes, with no
  // header lines.
  EXPECT_EQ(answer.size(), 33u);
  // The refusal comes before the hook and before any open event; a zero wait checks the events at
  // once.
  EXPECT_FALSE(handshake_hook_called);
  EXPECT_TRUE(harness.wait_for_events(1, std::chrono::milliseconds(0)).empty());
}

TEST(WsHandshake, LetsTheHandshakeHookRefuseOrAddHeaderLines) {
  test::WsServerHarness harness;
  auto& endpoint = harness.recording_endpoint("^/chat$");
  endpoint.on_handshake = [](std::shared_ptr<web::SocketServerBase::Connection> connection,
                             web::CaseInsensitiveMultimap& response_header) {
    // Any status other than switching protocols refuses with just the status line. The accepted
    // path adds its line to the 101 response.
    if (connection->query_string == "refuse")
      return web::StatusCode::client_error_forbidden;
    response_header.emplace("X-Room", "7");
    return web::StatusCode::information_switching_protocols;
  };
  harness.start();

  test::WsClient refused(harness.port());
  refused.tcp().send(test::handshake_request("/chat?refuse"));
  std::string answer;
  EXPECT_TRUE(refused.tcp().closed_by_peer(&answer));
  EXPECT_EQ(answer, "HTTP/1.1 403 Forbidden\r\n\r\n");

  test::WsClient accepted(harness.port());
  EXPECT_NE(accepted.handshake("/chat").find("\r\nX-Room: 7\r\n"), std::string::npos);
  const auto events = harness.wait_for_events(1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, WsEvent::Kind::open);
}

TEST(WsHandshake, OpensOnlyPathsTheWholePatternMatchesAndClosesOthersSilently) {
  const struct {
    const char* pattern;
    const char* path;
    bool opens;
  } cases[] = {{"^/zentrolux_server/?$", "/zentrolux_server", true},
               {"^/zentrolux_server/?$", "/zentrolux_server/", true},
               {"^/zentrolux_server/?$", "/zentrolux_server//", false},
               {"^/zentrolux_server/?$", "/Zentrolux_server", false},
               {"^/zentrolux_server/?$", "/zentrolux_serverX", false},
               {"/chat", "/chat", true},
               {"/chat", "/chat/room", false},
               {"/chat", "/x/chat", false}};
  // Patterns must match the whole path, so the unanchored /chat opens neither /chat/room nor
  // /x/chat. An unmatched path is closed with no bytes written and no event.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " " + c.path);
    test::WsServerHarness harness;
    harness.recording_endpoint(c.pattern);
    harness.start();
    test::WsClient client(harness.port());
    client.tcp().send(test::handshake_request(c.path));

    if (c.opens) {
      EXPECT_EQ(client.tcp().read_until("\r\n").rfind("HTTP/1.1 101 ", 0), 0u);
      EXPECT_NE(harness.opened_connection(), nullptr);
    } else {
      std::string answer;
      EXPECT_TRUE(client.tcp().closed_by_peer(&answer));
      EXPECT_EQ(answer, "");
      EXPECT_TRUE(harness.wait_for_events(1, std::chrono::milliseconds(0)).empty());
    }
  }
}

TEST(WsHandshake, PicksTheMatchingPatternWhoseTextSortsFirst) {
  test::WsServerHarness harness;
  // Registered in the opposite order of their texts: "^/a.*$" sorts before "^/ab$".
  for (const std::string pattern : {"^/ab$", "^/a.*$"})
    harness.server.endpoint[pattern].on_open = [&harness, pattern](auto) {
      harness.record({WsEvent::Kind::open, 0, pattern});
    };
  harness.start();
  test::WsClient client(harness.port());

  ASSERT_TRUE(client.open("/ab"));
  const auto events = harness.wait_for_events(1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].text, "^/a.*$");
}

TEST(WsHandshake, KeepsTheCaptureGroupsOfTheMatchedPattern) {
  test::WsServerHarness harness;
  harness.recording_endpoint("^/room/([0-9]+)$");
  harness.start();
  test::WsClient client(harness.port());

  ASSERT_TRUE(client.open("/room/42"));
  const auto connection = harness.opened_connection();
  ASSERT_NE(connection, nullptr);
  // Index 0 holds the whole path and index 1 the single capture group.
  ASSERT_EQ(connection->path_match.size(), 2u);
  EXPECT_EQ(connection->path_match[0], "/room/42");
  EXPECT_EQ(connection->path_match[1], "42");
}

TEST(WsHandshake, AResponseNotWrittenInTimeEndsInAnErrorWithoutOpen) {
  // A small send buffer and a peer that never reads keep the response write from completing.
  test::WsServerHarness harness([](asio::ip::tcp::socket& socket) {
    socket.set_option(asio::socket_base::send_buffer_size(4096));
  });
  harness.recording_endpoint("^/chat$");
  harness.server.config.timeout_request = 1;
  // The 16 MiB header line is far larger than the 4096-byte send buffer and the client never
  // reads, so the write stalls until timeout_request fires.
  harness.server.config.header.emplace("X-Padding", std::string(16 << 20, 'p'));
  harness.start();
  test::WsClient client(harness.port());
  client.tcp().send(test::handshake_request("/chat"));

  const auto events = harness.wait_for_events(1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, WsEvent::Kind::error);
  EXPECT_TRUE(events[0].error);
  // The failed handshake records only an error, and no connection is ever opened.
  EXPECT_EQ(harness.opened_connection(std::chrono::milliseconds(0)), nullptr);
}

} // namespace
