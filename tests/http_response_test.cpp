/*
 * Checks, over a real socket to a test server, the exact bytes a handler's response puts on the
 * wire, when the server keeps or closes a connection, what a throwing handler leaves behind, and
 * when a response held outside its handler is finally sent. Parameterized cases pair a handler
 * action with the expected bytes or keep-alive outcome. Each test installs a GET default resource,
 * starts the server, then drives a raw TCP client. DeferredResponseTest parks the response in a
 * mutex-guarded field so the test thread can write it later; take_response must be called after
 * the request has been sent.
 */
#include "support/http_test_server.hpp"
#include "support/tcp_client.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {

using namespace std::chrono_literals;
using Request = web::ServerBase::Request;
using Response = web::ServerBase::Response;
using web::StatusCode;

// One wire case: answer runs inside the handler on the server's response, and expected is the
// whole byte stream up to the close. PrintTo makes gtest print only the name instead of dumping
// the lambda.
struct WriteCase {
  std::string name;
  std::function<void(Response&)> answer;
  std::string expected;
  friend void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }
};

class ResponseBytesTest : public ::testing::TestWithParam<WriteCase> {
protected:
  test::HttpTestServer http;
};

// The request asks for the connection to be closed, so everything up to the close is the answer.
TEST_P(ResponseBytesTest, HandlerWritesExactlyTheseBytes) {
  http.server.default_resource["GET"] = [](std::shared_ptr<Response> response,
                                           std::shared_ptr<Request>) {
    // The lambda captures nothing and fetches the current case through GetParam when the request
    // arrives on the server's side.
    GetParam().answer(*response);
  };
  test::TcpClient client(http.start());
  client.send("GET / HTTP/1.1\r\nConnection: close\r\n\r\n");
  std::string answer;
  // closed_by_peer collects everything received until the server closes, so any extra bytes, such
  // as a second header, would fail the comparison.
  EXPECT_TRUE(client.closed_by_peer(&answer));
  EXPECT_EQ(answer, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Writes, ResponseBytesTest,
    ::testing::Values(
        WriteCase{"StringBody",
                  [](Response& r) { r.write(StatusCode::success_ok, std::string("abc")); },
                  "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabc"},
        WriteCase{"NoBody", [](Response& r) { r.write(StatusCode::success_ok); },
                  "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"},
        WriteCase{"BinaryStringBody",
                  [](Response& r) { r.write(StatusCode::success_ok, std::string("a\0b", 3)); },
                  "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\n" + std::string("a\0b", 3)},
        WriteCase{"OwnFieldBeforeTheGeneratedLength",
                  [](Response& r) {
                    // Handler fields are written first, and the server then appends its own
                    // Content-Length of 4 for "gone".
                    r.write(StatusCode::client_error_not_found, "gone", {{"X-Reason", "why"}});
                  },
                  "HTTP/1.1 404 Not Found\r\nX-Reason: why\r\nContent-Length: 4\r\n\r\ngone"},
        WriteCase{"StatusWithoutText",
                  [](Response& r) { r.write(static_cast<StatusCode>(299), "x"); },
                  "HTTP/1.1 \r\nContent-Length: 1\r\n\r\nx"},
        WriteCase{"OwnContentLengthInAnyCase",
                  [](Response& r) {
                    // A Content-Length given by the handler, matched in any letter case, replaces
                    // the generated one; its 10 stays as written while 3 body bytes follow and the
                    // close ends them.
                    r.write(StatusCode::success_ok, "abc", {{"content-LENGTH", "10"}});
                  },
                  "HTTP/1.1 200 OK\r\ncontent-LENGTH: 10\r\n\r\nabc"},
        WriteCase{"ChunkedCoding",
                  [](Response& r) {
                    // A Transfer-Encoding of chunked, in any case, leaves Content-Length out and
                    // the body to the handler's later writes.
                    r.write(StatusCode::success_ok, {{"Transfer-Encoding", "CHUNKED"}});
                  },
                  "HTTP/1.1 200 OK\r\nTransfer-Encoding: CHUNKED\r\n\r\n"},
        WriteCase{
            "CodingListEndingInChunked",
            [](Response& r) {
              // Only a value that is chunked as a whole suppresses the length; a list, even one
              // ending in chunked, still gets Content-Length: 0.
              r.write(StatusCode::success_ok, {{"Transfer-Encoding", "gzip, chunked"}});
            },
            "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\nContent-Length: 0\r\n\r\n"},
        WriteCase{"EventStream",
                  [](Response& r) {
                    // A content-type of text/event-stream, compared without regard to case, also
                    // leaves the length out.
                    r.write(StatusCode::success_ok, {{"content-type", "Text/Event-Stream"}});
                  },
                  "HTTP/1.1 200 OK\r\ncontent-type: Text/Event-Stream\r\n\r\n"},
        WriteCase{"CloseAfterResponse",
                  [](Response& r) {
                    // When the connection closes after the response, no Content-Length is
                    // generated; the close marks the end of the body.
                    r.close_connection_after_response = true;
                    r.write(StatusCode::success_ok, "abc", {{"X", "y"}});
                  },
                  "HTTP/1.1 200 OK\r\nX: y\r\n\r\nabc"},
        WriteCase{"StreamBodyFromItsFirstByte",
                  [](Response& r) {
                    std::istringstream body("hello");
                    // The read position is moved to 3, yet the whole stream is sent from its first
                    // byte and measured as 5.
                    body.seekg(3);
                    r.write(StatusCode::success_ok, body);
                  },
                  "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello"},
        WriteCase{"StreamBodyAlreadyReadToTheEnd",
                  [](Response& r) {
                    std::istringstream body("hello");
                    std::string all;
                    // getline reads to the end without finding a newline and sets eofbit; the
                    // write still sends all 5 bytes.
                    std::getline(body, all);
                    r.write(StatusCode::success_ok, body);
                  },
                  "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello"},
        WriteCase{"EmptyStreamBody",
                  [](Response& r) {
                    std::istringstream body;
                    r.write(StatusCode::success_ok, body);
                    // An empty stream gives Content-Length 0, and text streamed in afterwards with
                    // << goes out after the header as it is.
                    r << "!";
                  },
                  "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n!"}),
    [](const auto& info) { return info.param.name; });

// connection_fields holds complete header lines with their CRLF, placed between the request line
// and the blank line; kept says whether a second request on the same socket must be answered.
struct KeepAliveCase {
  std::string name;
  std::string version;
  std::string connection_fields;
  bool kept;
  friend void PrintTo(const KeepAliveCase& c, std::ostream* os) { *os << c.name; }
};

class KeepAliveTest : public ::testing::TestWithParam<KeepAliveCase> {
protected:
  test::HttpTestServer http;
};

TEST_P(KeepAliveTest, RequestHeaderThenVersionDecides) {
  http.server.default_resource["GET"] = [](std::shared_ptr<Response> response,
                                           std::shared_ptr<Request> request) {
    // The handler's own "Connection" field does not count, only the request's.
    response->write(StatusCode::success_ok, request->path, {{"Connection", "close"}});
  };
  test::TcpClient client(http.start());
  // For Http10KeepAlive this sends "GET /first HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n".
  client.send("GET /first HTTP/" + GetParam().version + "\r\n" + GetParam().connection_fields +
              "\r\n");
  EXPECT_EQ(test::read_response_body(client), "/first");
  // A kept connection must answer a second request, and any other must be closed by the server
  // after the first answer.
  if (GetParam().kept) {
    client.send("GET /second HTTP/1.1\r\n\r\n");
    EXPECT_EQ(test::read_response_body(client), "/second");
  } else {
    EXPECT_TRUE(client.closed_by_peer());
  }
}

// The cases show that close and keep-alive match only as a whole value and in any case, that a
// list matches neither so the version decides (1.0 closes, 1.1 and 2 keep), and that a later close
// field closes despite an earlier unrelated one.
INSTANTIATE_TEST_SUITE_P(
    Rules, KeepAliveTest,
    ::testing::Values(
        KeepAliveCase{"Http11", "1.1", "", true}, KeepAliveCase{"Http10", "1.0", "", false},
        KeepAliveCase{"Http10KeepAlive", "1.0", "Connection: Keep-Alive\r\n", true},
        KeepAliveCase{"Http11Close", "1.1", "Connection: CLOSE\r\n", false},
        KeepAliveCase{"Http10ListIsNoMatch", "1.0", "Connection: keep-alive, Upgrade\r\n", false},
        KeepAliveCase{"Http11ListIsNoMatch", "1.1", "Connection: keep-alive, Upgrade\r\n", true},
        KeepAliveCase{"Http11LaterFieldCloses", "1.1",
                      "Connection: upgrade\r\nconnection: close\r\n", false},
        KeepAliveCase{"Http2", "2", "", true}),
    [](const auto& info) { return info.param.name; });

TEST(ResponseTest, ThrowingHandlerIsReportedAndWhatItWroteIsStillSent) {
  test::HttpTestServer http;
  http.server.default_resource["GET"] = [](std::shared_ptr<Response> response,
                                           std::shared_ptr<Request> request) {
    if (request->path == "/throw") {
      // What was written before the throw still goes out as a complete 500 with Content-Length 7.
      response->write(StatusCode::server_error_internal_server_error, "partial");
      throw std::runtime_error("handler failed");
    }
    response->write(StatusCode::success_ok, request->path);
  };
  test::TcpClient client(http.start());
  // Both requests go in one send, so /after is already buffered when the first handler throws; its
  // answer shows the connection survives the throw.
  client.send("GET /throw HTTP/1.1\r\n\r\nGET /after HTTP/1.1\r\n\r\n");
  EXPECT_EQ(test::read_response(client),
            "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 7\r\n\r\npartial");
  EXPECT_EQ(test::read_response_body(client), "/after");
  // The throw is recorded as exactly one operation_canceled error rather than as the exception's
  // text.
  EXPECT_EQ(http.errors.wait_for(1),
            std::vector<std::error_code>{make_error_code(std::errc::operation_canceled)});
}

// A handler that hands its response to the test, which answers later from its own thread.
class DeferredResponseTest : public ::testing::Test {
protected:
  // The handler stores the response under the mutex and notifies, so a take_response waiting on
  // the test thread wakes.
  DeferredResponseTest() {
    http.server.default_resource["GET"] = [this](std::shared_ptr<Response> response,
                                                 std::shared_ptr<Request>) {
      std::lock_guard<std::mutex> lock(mutex);
      held = response;
      handed_over.notify_all();
    };
  }

  std::shared_ptr<Response> take_response() {
    std::unique_lock<std::mutex> lock(mutex);
    // Waits up to 5 s and returns null if nothing arrived, which the callers' ASSERT_NE catches;
    // moving out clears held, so the next call waits for a fresh request.
    handed_over.wait_for(lock, 5s, [&] { return held != nullptr; });
    return std::move(held);
  }

  test::HttpTestServer http;
  std::mutex mutex;
  std::condition_variable handed_over;
  std::shared_ptr<Response> held;
};

TEST_F(DeferredResponseTest, ResponseIsSentWhenItsLastOwnerLetsGo) {
  test::TcpClient client(http.start());
  client.send("GET / HTTP/1.1\r\n\r\n");
  auto response = take_response();
  ASSERT_NE(response, nullptr);
  response->write(StatusCode::success_ok, "late");
  // Writing alone sends nothing while another owner remains; after dropping one of two owners the
  // client must hear nothing for 50 ms.
  auto second_owner = response;
  response = nullptr;
  EXPECT_TRUE(client.silent_for(50ms));

  // Dropping the last owner sends the response, and the same connection then serves a second
  // deferred request.
  second_owner = nullptr;
  EXPECT_EQ(test::read_response_body(client), "late");
  client.send("GET / HTTP/1.1\r\n\r\n");
  response = take_response();
  ASSERT_NE(response, nullptr);
  response->write(StatusCode::success_ok, "kept alive");
  response = nullptr;
  EXPECT_EQ(test::read_response_body(client), "kept alive");
}

TEST_F(DeferredResponseTest, ContentTimeoutClosesAConnectionWhoseResponseNeverComes) {
  // With a content time-out of 1 the server closes the socket while the test still holds the
  // response; writing and releasing it afterwards must reopen nothing and produce exactly one
  // reported error.
  http.server.config.timeout_content = 1;
  test::TcpClient client(http.start());
  client.send("GET / HTTP/1.1\r\n\r\n");
  auto response = take_response();
  ASSERT_NE(response, nullptr);
  EXPECT_TRUE(client.closed_by_peer());

  response->write(StatusCode::success_ok, "too late");
  response = nullptr;
  EXPECT_EQ(http.errors.wait_for(1).size(), 1u);
}

} // namespace
