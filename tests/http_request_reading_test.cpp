/*
 * Runs an HTTP server from the test support on a local port and talks to it over raw TCP, so
 * requests can be pipelined, split or cut short byte by byte. The fixture's default resources
 * answer GET with the request path and POST with the received body, so each response shows what
 * the server read. Errors the server reports are collected in http.errors and checked against the
 * expected code, while a dropped connection shows as the peer closing without sending anything.
 */
#include "support/http_test_server.hpp"
#include "support/tcp_client.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Request = web::ServerBase::Request;
using Response = web::ServerBase::Response;

// Sent after a request under test; its "/next" answer shows the bytes after that request's end
// were kept for the next request.
const std::string next_request = "GET /next HTTP/1.1\r\n\r\n";

// Reads whatever is left in the request's content stream.
std::string content_of(Request& request) {
  return std::string(std::istreambuf_iterator<char>(request.content), {});
}

// GET answers with the path, POST with the body it received.
class HttpRequestReadingTest : public ::testing::Test {
protected:
  // Handlers are registered here, before start(), which each test calls itself.
  HttpRequestReadingTest() {
    http.server.default_resource["GET"] = [](std::shared_ptr<Response> response,
                                             std::shared_ptr<Request> request) {
      response->write(web::StatusCode::success_ok, request->path);
    };
    http.server.default_resource["POST"] = [](std::shared_ptr<Response> response,
                                              std::shared_ptr<Request> request) {
      response->write(web::StatusCode::success_ok, content_of(*request));
    };
  }

  // Expects the connection to end without a byte of answer.
  static void expect_dropped(test::TcpClient& client) {
    std::string rest;
    EXPECT_TRUE(client.closed_by_peer(&rest));
    EXPECT_EQ(rest, "");
  }

  test::HttpTestServer http;
};

// Three requests arrive in one send and are answered in order.
TEST_F(HttpRequestReadingTest, PipelinedRequestsInOneSegmentAreAnsweredInOrder) {
  test::TcpClient client(http.start());
  client.send("GET /first HTTP/1.1\r\n\r\nGET /second HTTP/1.1\r\n\r\n" + next_request);
  EXPECT_EQ(test::read_response_body(client), "/first");
  EXPECT_EQ(test::read_response_body(client), "/second");
  EXPECT_EQ(test::read_response_body(client), "/next");
}

// PrintTo makes gtest show the case name instead of the request bytes.
struct BodyCase {
  std::string name;
  std::string request;
  std::string expected_body;
  friend void PrintTo(const BodyCase& c, std::ostream* os) { *os << c.name; }
};

class BodyTest : public HttpRequestReadingTest, public ::testing::WithParamInterface<BodyCase> {};

// Every request is followed in the same segment by another, which must be answered next.
TEST_P(BodyTest, ReadsTheBodyAndCarriesTheFollowingBytesToTheNextRequest) {
  test::TcpClient client(http.start());
  client.send(GetParam().request + next_request);
  EXPECT_EQ(test::read_response_body(client), GetParam().expected_body);
  EXPECT_EQ(test::read_response_body(client), "/next");
  // No error may be reported for a well-formed request.
  EXPECT_TRUE(http.errors.wait_for(0, 0ms).empty());
}

const std::string chunked_header = "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n";
const std::string alphabet = "abcdefghijklmnopqrstuvwxyz";

// Worked cases: "12abc" yields length 12 from its leading digits; chunk size "1a" is hex for 26,
// the alphabet's length; Content-Length beats chunked coding; a field line without a colon stops
// the parsed fields, yet the block is still consumed up to its blank line, so "X: y" does not
// become a request; text after ';' in a size line is ignored.
INSTANTIATE_TEST_SUITE_P(
    Bodies, BodyTest,
    ::testing::Values(
        BodyCase{"ByLength", "POST / HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello", "hello"},
        BodyCase{"TextAfterTheLengthDigits",
                 "POST / HTTP/1.1\r\ncontent-length: 12abc\r\n\r\nhello world!", "hello world!"},
        BodyCase{"ZeroLength", "POST / HTTP/1.1\r\nContent-Length: 0\r\n\r\n", ""},
        BodyCase{"NoBodyField", "POST / HTTP/1.1\r\n\r\n", ""},
        BodyCase{"LengthWinsOverChunked",
                 "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\nContent-Length: 3\r\n\r\nabc",
                 "abc"},
        BodyCase{"FieldWithoutColonEndsTheParsedFieldsButNotTheBlock",
                 "POST / HTTP/1.1\r\nContent-Length: 5\r\nno colon here\r\nX: y\r\n\r\nhello",
                 "hello"},
        BodyCase{"Chunked", chunked_header + "1a\r\n" + alphabet + "\r\n5\r\nhello\r\n0\r\n\r\n",
                 alphabet + "hello"},
        BodyCase{"ChunkExtensionsIgnored",
                 chunked_header + "1a;name=value\r\n" + alphabet + "\r\n5;x\r\nhello\r\n0\r\n\r\n",
                 alphabet + "hello"},
        BodyCase{"ChunkedWithoutChunks", chunked_header + "0\r\n\r\n", ""}),
    [](const auto& info) { return info.param.name; });

// The same chunked request, cut at every awkward place; each piece must wait for the next.
class ChunkedSegmentsTest : public HttpRequestReadingTest,
                            public ::testing::WithParamInterface<std::vector<std::string>> {};

// Before each piece the server must stay silent for 30 ms, showing it waits for more input instead
// of answering early.
TEST_P(ChunkedSegmentsTest, CompletesTheBodyWhateverTheSegmentsBoundaries) {
  test::TcpClient client(http.start());
  const auto& segments = GetParam();
  client.send(chunked_header);
  for (const auto& segment : segments) {
    EXPECT_TRUE(client.silent_for(30ms));
    client.send(segment);
  }
  client.send(next_request);
  EXPECT_EQ(test::read_response_body(client), "hello world");
  EXPECT_EQ(test::read_response_body(client), "/next");
}

// The cuts fall inside the size line, inside the data, between the data and its CRLF, and inside
// the final empty line.
INSTANTIATE_TEST_SUITE_P(
    Cuts, ChunkedSegmentsTest,
    ::testing::Values(std::vector<std::string>{"5", "\r\nhello\r\n6\r\n world\r\n0\r\n\r\n"},
                      std::vector<std::string>{"5\r\nhe", "llo\r\n6\r\n world\r\n0\r\n\r\n"},
                      std::vector<std::string>{"5\r\nhello", "\r\n6\r\n world\r\n0\r\n\r\n"},
                      std::vector<std::string>{"5\r\nhello\r", "\n6\r\n world\r\n0\r\n\r\n"},
                      std::vector<std::string>{"5\r\nhello\r\n6\r\n world\r\n0\r\n", "\r\n"},
                      std::vector<std::string>{"5\r\nhello\r\n6\r\n world\r\n0\r\n\r", "\n"},
                      std::vector<std::string>{"5\r\nhello\r\n6\r\n world\r\n0\r\n", "\r", "\n"}));

TEST_F(HttpRequestReadingTest, BytesAfterTheLastChunkStartTheNextRequest) {
  test::TcpClient client(http.start());
  client.send(chunked_header + "5\r\nhello\r\n0\r\nX-Trailer: 1\r\n\r\n");
  EXPECT_EQ(test::read_response_body(client), "hello");
  // Two bytes after the last chunk are its CRLF; the rest of the trailer is no request.
  expect_dropped(client);
  EXPECT_TRUE(http.errors.saw(make_error_code(std::errc::protocol_error)));
}

// "Chunked" with a capital C is not taken as the chunked coding, so the body is empty and the next
// request is read straight after the header.
TEST_F(HttpRequestReadingTest, OnlyAnExactChunkedCodingMakesAChunkedBody) {
  test::TcpClient client(http.start());
  client.send("POST / HTTP/1.1\r\nTransfer-Encoding: Chunked\r\n\r\n" + next_request);
  EXPECT_EQ(test::read_response_body(client), "");
  EXPECT_EQ(test::read_response_body(client), "/next");
}

struct MalformedCase {
  std::string name;
  std::string request;
  std::error_code reported;
  friend void PrintTo(const MalformedCase& c, std::ostream* os) { *os << c.name; }
};

class MalformedRequestTest : public HttpRequestReadingTest,
                             public ::testing::WithParamInterface<MalformedCase> {};

// Closing the write side makes a body that is cut short end in eof instead of a wait.
TEST_P(MalformedRequestTest, IsDroppedWithoutAnswerAndReported) {
  test::TcpClient client(http.start());
  client.send(GetParam().request);
  client.shutdown_write();
  expect_dropped(client);
  EXPECT_TRUE(http.errors.saw(GetParam().reported));
}

const auto protocol_error = make_error_code(std::errc::protocol_error);

// Worked cases: a length with no digits, an empty length, or a value beyond 2^64 - 1 is a protocol
// error, as is a chunk size with no hex digits; a stream ending five bytes into a ten-byte body
// reports asio's eof.
INSTANTIATE_TEST_SUITE_P(
    Requests, MalformedRequestTest,
    ::testing::Values(
        MalformedCase{"NoProtocol", "GET /index.html\r\n\r\n", protocol_error},
        MalformedCase{"OtherProtocol", "GET / FTP/1.1\r\n\r\n", protocol_error},
        MalformedCase{"NoSpace", "GARBAGE\r\n\r\n", protocol_error},
        MalformedCase{"LengthWithoutDigits",
                      "POST / HTTP/1.1\r\nContent-Length: abc\r\n\r\n" + next_request,
                      protocol_error},
        MalformedCase{"EmptyLength", "POST / HTTP/1.1\r\nContent-Length: \r\n\r\n" + next_request,
                      protocol_error},
        MalformedCase{"LengthBeyond64Bits",
                      "POST / HTTP/1.1\r\nContent-Length: 18446744073709551616\r\n\r\n",
                      protocol_error},
        MalformedCase{"ChunkSizeWithoutDigits", chunked_header + "xyz\r\nhello\r\n0\r\n\r\n",
                      protocol_error},
        MalformedCase{"EndOfStreamInTheBody", "POST / HTTP/1.1\r\nContent-Length: 10\r\n\r\nshort",
                      asio::error::eof}),
    [](const auto& info) { return info.param.name; });

// The 22-character size line does not fit the buffer the server reads it into, so reading the line
// fails with asio's not_found before any chunk is parsed.
TEST_F(HttpRequestReadingTest, ChunkSizeLineLongerThanItsBufferIsDropped) {
  test::TcpClient client(http.start());
  client.send(chunked_header);
  EXPECT_TRUE(client.silent_for(30ms));
  client.send("0000000000000000000005\r\nhello\r\n0\r\n\r\n");
  expect_dropped(client);
  EXPECT_TRUE(http.errors.saw(asio::error::not_found));
}

// No DELETE handler exists, so the connection closes with neither an answer nor an error report.
TEST_F(HttpRequestReadingTest, RequestWithoutHandlerIsDroppedUnreported) {
  test::TcpClient client(http.start());
  client.send("DELETE /thing HTTP/1.1\r\n\r\n");
  expect_dropped(client);
  EXPECT_TRUE(http.errors.wait_for(0, 0ms).empty());
}

// The limit applies to the header buffer and to the body, so the header must fit in it.
class RequestLimitTest : public HttpRequestReadingTest {
protected:
  static constexpr std::size_t limit = 256;
  // Set before start(), so the server runs with the 256-byte limit.
  RequestLimitTest() { http.server.config.max_request_streambuf_size = limit; }

  // One chunk of 0x100 = 256 bytes, plus a one-byte chunk when size exceeds 256, so the body is
  // 256 or 257 bytes.
  static std::string chunked_body_of(std::size_t size) {
    return chunked_header + "100\r\n" + std::string(256, 'a') + "\r\n" +
           (size > 256 ? "1\r\nb\r\n" : "") + "0\r\n\r\n";
  }
};

const std::string payload_too_large = "HTTP/1.1 413 Payload Too Large\r\nContent-Length: 0\r\n\r\n";

// A length of 256 is served, while 257 is answered with 413 and a close before any body byte,
// since next_request is sent in the body's place.
TEST_F(RequestLimitTest, BodyOfTheLimitIsAcceptedAndOneMoreByLengthIsRefused) {
  const auto port = http.start();
  test::TcpClient at_limit(port);
  at_limit.send("POST / HTTP/1.1\r\nContent-Length: 256\r\n\r\n" + std::string(limit, 'a'));
  EXPECT_EQ(test::read_response_body(at_limit), std::string(limit, 'a'));

  test::TcpClient over_limit(port);
  over_limit.send("POST / HTTP/1.1\r\nContent-Length: 257\r\n\r\n" + next_request);
  std::string answer;
  EXPECT_TRUE(over_limit.closed_by_peer(&answer));
  EXPECT_EQ(answer, payload_too_large);
  EXPECT_TRUE(http.errors.saw(make_error_code(std::errc::message_size)));
}

// The limit applies to the sum of the chunks: the 257th byte, arriving in a second chunk, is
// refused.
TEST_F(RequestLimitTest, ChunkedBodyOfTheLimitIsAcceptedAndOneMoreIsRefused) {
  const auto port = http.start();
  test::TcpClient at_limit(port);
  at_limit.send(chunked_body_of(limit));
  EXPECT_EQ(test::read_response_body(at_limit), std::string(limit, 'a'));

  test::TcpClient over_limit(port);
  over_limit.send(chunked_body_of(limit + 1));
  std::string answer;
  EXPECT_TRUE(over_limit.closed_by_peer(&answer));
  EXPECT_EQ(answer, payload_too_large);
  EXPECT_TRUE(http.errors.saw(make_error_code(std::errc::message_size)));
}

// The 256 'x's alone fill the buffer, so the header read fails with not_found and no 413 is sent.
TEST_F(RequestLimitTest, HeaderBlockThatFillsTheBufferIsDropped) {
  test::TcpClient client(http.start());
  client.send("GET / HTTP/1.1\r\nX-Long: " + std::string(limit, 'x') + "\r\n\r\n");
  expect_dropped(client);
  EXPECT_TRUE(http.errors.saw(asio::error::not_found));
}

// A length of 10^12 with four bytes sent draws neither answer nor refusal within 100 ms; only the
// client's end of stream produces the eof report.
TEST_F(HttpRequestReadingTest, BodyAnnouncedHugeCostsNothingUntilItArrives) {
  test::TcpClient client(http.start());
  client.send("POST / HTTP/1.1\r\nContent-Length: 1000000000000\r\n\r\nsome");
  EXPECT_TRUE(client.silent_for(100ms));
  client.shutdown_write();
  expect_dropped(client);
  EXPECT_TRUE(http.errors.saw(asio::error::eof));
}

class RoutingTest : public HttpRequestReadingTest {
protected:
  // A handler that answers with its name and the path's captures.
  static web::ServerBase::ResourceHandler named(std::string name) {
    return [name](std::shared_ptr<Response> response, std::shared_ptr<Request> request) {
      std::string answer = name;
      // Capture 0 is the whole match, so "/a/x" under the one-group pattern answers "word|/a/x|x".
      for (const auto& capture : request->path_match)
        answer += "|" + capture.str();
      response->write(web::StatusCode::success_ok, answer);
    };
  }

  // Each call opens its own connection and reads one response.
  std::string answer_to(std::uint16_t port, const std::string& request) {
    test::TcpClient client(port);
    client.send(request);
    return test::read_response_body(client);
  }
};

// Patterns are tried in the sorted order of their text: "^/a/(" sorts before "^/a/." because '('
// is below '.', so "/a/x" reaches "word", while "/a/x/y" fails \w+ and falls to "any". Only the
// path is matched, never the query, and it must match whole, so "/bb" goes to the default. A
// request with an Upgrade header still reaches the HTTP resource.
TEST_F(RoutingTest, PatternsInTextOrderWithFullMatchesThenTheDefaultResource) {
  http.server.resource["^/a/.*$"]["GET"] = named("any");
  http.server.resource["^/a/(\\w+)$"]["GET"] = named("word");
  http.server.resource["^/a/(\\w+)$"]["PUT"] = named("put");
  http.server.resource["/b"]["GET"] = named("b");
  http.server.default_resource["GET"] = named("default");
  const auto port = http.start();

  EXPECT_EQ(answer_to(port, "GET /a/x HTTP/1.1\r\n\r\n"), "word|/a/x|x");
  EXPECT_EQ(answer_to(port, "GET /a/x/y HTTP/1.1\r\n\r\n"), "any|/a/x/y");
  EXPECT_EQ(answer_to(port, "PUT /a/x HTTP/1.1\r\n\r\n"), "put|/a/x|x");
  EXPECT_EQ(answer_to(port, "GET /a/x?q=/b HTTP/1.1\r\n\r\n"), "word|/a/x|x");
  EXPECT_EQ(answer_to(port, "GET /bb HTTP/1.1\r\n\r\n"), "default");
  EXPECT_EQ(answer_to(port, "GET /b HTTP/1.1\r\nUpgrade: websocket\r\n\r\n"), "b|/b");
}

TEST_F(HttpRequestReadingTest, HandlerSeesTheParsedRequest) {
  std::shared_ptr<Request> seen;
  http.server.default_resource["PUT"] = [&](std::shared_ptr<Response> response,
                                            std::shared_ptr<Request> request) {
    seen = request;
    response->write(web::StatusCode::success_no_content);
  };
  test::TcpClient client(http.start());
  client.send("PUT /a/b?x=1&y=2 HTTP/1.0\r\nHost: example\r\nContent-Length: 3\r\n\r\nabc");
  // An HTTP/1.0 request still gets an HTTP/1.1 status line, and the 204 carries Content-Length: 0.
  ASSERT_EQ(test::read_response(client), "HTTP/1.1 204 No Content\r\nContent-Length: 0\r\n\r\n");
  http.stop();
  ASSERT_NE(seen, nullptr);
  EXPECT_EQ(seen->method, "PUT");
  EXPECT_EQ(seen->path, "/a/b");
  EXPECT_EQ(seen->query_string, "x=1&y=2");
  EXPECT_EQ(seen->http_version, "1.0");
  EXPECT_EQ(seen->header.find("HOST")->second, "example");
  EXPECT_EQ(content_of(*seen), "abc");
  // The default resource matched no pattern, so there are no captures.
  EXPECT_TRUE(seen->path_match.empty());
  EXPECT_NE(seen->header_read_time.time_since_epoch().count(), 0);
}

TEST_F(HttpRequestReadingTest, FailedHeaderReadStillRecordsWhenItEnded) {
  std::shared_ptr<Request> failed;
  // Only the first report: stopping adds one for the accept it cancels.
  http.server.on_error = [&](std::shared_ptr<Request> request, const std::error_code&) {
    if (!failed)
      failed = request;
  };
  test::TcpClient client(http.start());
  client.send("GET / HTTP/1.1\r\n");
  client.shutdown_write();
  expect_dropped(client);
  http.stop();
  ASSERT_NE(failed, nullptr);
  // header_read_time is set even though the header never completed.
  EXPECT_NE(failed->header_read_time.time_since_epoch().count(), 0);
}

} // namespace
