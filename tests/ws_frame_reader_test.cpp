/*
 * Drives a WebSocket server's frame reading from a raw TCP client and checks what its endpoint
 * reports. Each test opens a fresh session, writes hand-built frames in a single send, then
 * compares the events recorded after the open event and, for control frames, the bytes the server
 * writes back. The cases cover payload lengths in each length form, fragments with frames in
 * between, ping, pong and close handling, refusal of unmasked or oversized messages, reserved
 * bits, a peer that leaves mid-frame, and the idle timeout.
 */
#include "support/ws_client.hpp"
#include "support/ws_server_harness.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

namespace {

using test::LengthForm;
using test::masked_frame;
using test::WsEvent;

// Bytes that differ from their neighbours, so that a shifted or partly lost payload shows.
std::string payload_of(std::size_t size) {
  std::string payload(size, '\0');
  // Each byte mixes its index with the size, so payloads of different sizes differ as well; for
  // size 3 the bytes are 3, 10 and 17.
  for (std::size_t i = 0; i < size; ++i)
    payload[i] = static_cast<char>((i * 7 + size) % 251);
  return payload;
}

// One expected delivery: the first header byte as the endpoint reports it, and the assembled
// payload.
struct Message {
  unsigned char fin_rsv_opcode;
  std::string payload;
};

// Sends `frames` in one write and checks the messages delivered, in order, after `on_open`.
void expect_messages(test::WsSession& session, const std::vector<std::string>& frames,
                     const std::vector<Message>& expected) {
  // All frames go out as one write, so the reader must find frame boundaries inside a single chunk
  // of bytes.
  std::string bytes;
  for (const auto& frame : frames)
    bytes += frame;
  session.client->tcp().send(bytes);
  const auto events = session.events_after_open(expected.size());
  // Asserting the count first keeps the loop below from indexing past a short result, and the
  // trailing << i names the failing message.
  ASSERT_EQ(events.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(events[i].kind, WsEvent::Kind::message) << i;
    EXPECT_EQ(events[i].fin_rsv_opcode, expected[i].fin_rsv_opcode) << i;
    EXPECT_EQ(events[i].text, expected[i].payload) << i;
  }
}

TEST(WsFrameReader, DeliversTheMaskedSampleFrameAsAStreamThatStringDoesNotConsume) {
  test::WsSession session;
  ASSERT_TRUE(session.opened);
  session.harness.server.endpoint["^/ws$"].on_message =
      [&session](auto, std::shared_ptr<web::SocketServerBase::InMessage> message) {
        // Calling string() twice and then streaming shows that string() leaves the stream intact.
        // The final string() shows that streaming drains it, which gives the empty last field in
        // Hello|Hello|Hello|.
        const std::string first = message->string();
        const std::string second = message->string();
        const std::string streamed{std::istreambuf_iterator<char>(*message), {}};
        session.harness.record({WsEvent::Kind::message, message->fin_rsv_opcode,
                                first + "|" + second + "|" + streamed + "|" + message->string()});
      };
  // The single-frame masked text example of RFC 6455, section 5.7.
  session.client->tcp().send("\x81\x85\x37\xfa\x21\x3d\x7f\x9f\x4d\x51\x58");

  const auto events = session.events_after_open(1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].fin_rsv_opcode, 0x81);
  EXPECT_EQ(events[0].text, "Hello|Hello|Hello|");
}

TEST(WsFrameReader, ReadsEveryPayloadLengthInEveryLengthFormThatHoldsIt) {
  test::WsSession session;
  ASSERT_TRUE(session.opened);
  std::vector<std::string> frames;
  std::vector<Message> expected;
  // Sizes sit on both sides of the 125 and 65535 length limits. The 16-bit form is skipped above
  // 0xFFFF because it cannot hold those sizes, which gives 5 × 3 + 2 × 2 = 19 frames.
  for (const std::size_t size : {0, 1, 125, 126, 65535, 65536, 200000}) {
    for (const auto form :
         {LengthForm::shortest, LengthForm::extended_16, LengthForm::extended_64}) {
      if (form == LengthForm::extended_16 && size > 0xFFFF)
        continue;
      frames.push_back(masked_frame(0x82, payload_of(size), form));
      expected.push_back({0x82, payload_of(size)});
    }
  }
  expect_messages(session, frames, expected);
}

TEST(WsFrameReader, AssemblesFragmentsAndHandlesFramesArrivingInBetween) {
  const struct {
    const char* name;
    std::vector<std::string> frames;
    std::vector<Message> messages;
  } cases[] = {
      {"three text fragments, then a fresh fragmented message",
       {masked_frame(0x01, "Hel"), masked_frame(0x00, "lo, "), masked_frame(0x80, "world"),
        masked_frame(0x02, "a"), masked_frame(0x80, "b")},
       {{0x81, "Hello, world"}, {0x82, "ab"}}},
      {"a complete data frame amid fragments is delivered alone and drops them",
       {masked_frame(0x01, "ab"), masked_frame(0x81, "X"), masked_frame(0x80, "cd")},
       {{0x81, "X"}, {0x80, "cd"}}},
  };
  // Each case gets a fresh session so leftover fragments cannot leak between cases. In the second
  // case the complete frame arrives alone and the earlier fragment is dropped, so the final
  // continuation is delivered by itself with first byte 0x80.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::WsSession session;
    ASSERT_TRUE(session.opened);
    expect_messages(session, c.frames, c.messages);
  }
}

TEST(WsFrameReader, AnswersPingsWithPongsThroughTheSendQueueAndReadsOn) {
  // The pong echoes the ping's payload unmasked. In the last case a ping without FIN is folded
  // into the text in progress, so its pong carries abcd and the text goes on to abcdef.
  const struct {
    const char* name;
    std::vector<std::string> frames;
    std::string pong;
    Message message;
  } cases[] = {
      {"ping alone",
       {masked_frame(0x89, "abc"), masked_frame(0x81, "after")},
       std::string("\x8A\x03"
                   "abc",
                   5),
       {0x81, "after"}},
      {"ping between fragments",
       {masked_frame(0x01, "Hel"), masked_frame(0x89, "p"), masked_frame(0x80, "lo")},
       std::string("\x8A\x01p", 3),
       {0x81, "Hello"}},
      {"ping without FIN joins the message in progress",
       {masked_frame(0x01, "ab"), masked_frame(0x09, "cd"), masked_frame(0x80, "ef")},
       std::string("\x0A\x04"
                   "abcd",
                   6),
       {0x81, "abcdef"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::WsSession session;
    ASSERT_TRUE(session.opened);
    std::string bytes;
    for (const auto& frame : c.frames)
      bytes += frame;
    session.client->tcp().send(bytes);

    // The pong is read off the wire before the events are checked, because it leaves through the
    // send queue and not through endpoint callbacks. Its length is two header bytes plus the
    // payload: 5, 3 and 6 here.
    EXPECT_EQ(session.client->tcp().read_exactly(c.pong.size()), c.pong);
    const auto events = session.events_after_open(2);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, WsEvent::Kind::ping);
    EXPECT_EQ(events[1].kind, WsEvent::Kind::message);
    EXPECT_EQ(events[1].fin_rsv_opcode, c.message.fin_rsv_opcode);
    EXPECT_EQ(events[1].text, c.message.payload);
  }
}

TEST(WsFrameReader, ReportsAPongAndReadsOn) {
  test::WsSession session;
  ASSERT_TRUE(session.opened);
  // A pong is only reported and nothing is written back; the text after it is still read.
  session.client->tcp().send(masked_frame(0x8A, "x") + masked_frame(0x81, "after"));

  const auto events = session.events_after_open(2);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].kind, WsEvent::Kind::pong);
  EXPECT_EQ(events[1].text, "after");
}

TEST(WsFrameReader, EchoesACloseFrameAndStopsReading) {
  // The reply echoes the close payload after a two-byte status. An empty or one-byte payload is
  // answered with a zero status, and the one byte is kept as the reason, so x gives 2 + 2 + 1 = 5
  // reply bytes.
  const struct {
    std::string payload;
    std::string reply;
    int status;
    std::string reason;
  } cases[] = {
      {test::close_payload(1000, "bye"),
       std::string("\x88\x05\x03\xE8"
                   "bye",
                   7),
       1000, "bye"},
      {"", std::string("\x88\x02\x00\x00", 4), 0, ""},
      {"x", std::string("\x88\x03\x00\x00x", 5), 0, "x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    test::WsSession session;
    ASSERT_TRUE(session.opened);
    session.client->send_frame(0x88, c.payload);

    EXPECT_EQ(session.client->tcp().read_exactly(c.reply.size()), c.reply);
    // A text frame sent after the close must not be read. The server closes with no further bytes,
    // so rest stays empty and only the close event is recorded.
    session.client->send_text("ignored");
    std::string rest;
    EXPECT_TRUE(session.client->tcp().closed_by_peer(&rest));
    EXPECT_EQ(rest, "");
    const auto events = session.events_after_open(1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, WsEvent::Kind::close);
    EXPECT_EQ(events[0].status, c.status);
    EXPECT_EQ(events[0].text, c.reason);
  }
}

TEST(WsFrameReader, ClosesWith1002OnAnUnmaskedFrame) {
  test::WsSession session;
  ASSERT_TRUE(session.opened);
  session.client->tcp().send(test::unmasked_frame(0x81, "hi"));

  // The refusal is a close frame made of two header bytes, two status bytes and this reason, hence
  // 4 + reason.size() bytes, followed by the socket closing.
  const std::string reason = "message from client not masked";
  EXPECT_EQ(session.client->tcp().read_exactly(4 + reason.size()),
            std::string("\x88\x20\x03\xEA", 4) + reason);
  EXPECT_TRUE(session.client->tcp().closed_by_peer());
  const auto events = session.events_after_open(1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, WsEvent::Kind::close);
  EXPECT_EQ(events[0].status, 1002);
  EXPECT_EQ(events[0].text, reason);
}

// The error, close frame and close event of a message over the size limit.
void expect_refused_as_too_big(test::WsSession& session) {
  // The error event, carrying message_size (EMSGSIZE), is recorded before the close event with
  // status 1009.
  const std::string reason = "message too big";
  EXPECT_EQ(session.client->tcp().read_exactly(4 + reason.size()),
            std::string("\x88\x11\x03\xF1", 4) + reason);
  const auto events = session.events_after_open(2);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].kind, WsEvent::Kind::error);
  EXPECT_EQ(events[0].error, std::make_error_code(std::errc::message_size));
  EXPECT_EQ(events[0].error.value(), EMSGSIZE);
  EXPECT_EQ(events[1].kind, WsEvent::Kind::close);
  EXPECT_EQ(events[1].status, 1009);
  EXPECT_EQ(events[1].text, reason);
}

TEST(WsFrameReader, HoldsMessagesToTheSizeLimitWithFragmentsAddedUp) {
  // With a limit of 10, exactly 10 bytes pass. Eleven bytes are refused whether they come in one
  // frame or in fragments of 6 and 5, so the limit applies to the sum of a message's fragments.
  const auto limit_10 = [](web::SocketServer& server) { server.config.max_message_size = 10; };
  {
    SCOPED_TRACE("10 bytes");
    test::WsSession session(limit_10);
    ASSERT_TRUE(session.opened);
    expect_messages(session, {masked_frame(0x81, "0123456789")}, {{0x81, "0123456789"}});
  }
  for (const auto& frames :
       {std::vector<std::string>{masked_frame(0x81, "0123456789A")},
        std::vector<std::string>{masked_frame(0x01, "012345"), masked_frame(0x80, "67890")}}) {
    SCOPED_TRACE(frames.size());
    test::WsSession session(limit_10);
    ASSERT_TRUE(session.opened);
    std::string bytes;
    for (const auto& frame : frames)
      bytes += frame;
    session.client->tcp().send(bytes);
    expect_refused_as_too_big(session);
  }
}

TEST(WsFrameReader, RefusesAnOversizedFrameBeforeItsPayloadArrives) {
  test::WsSession session([](web::SocketServer& server) { server.config.max_message_size = 10; });
  ASSERT_TRUE(session.opened);
  // Only the header: a reader that buffered the payload first would still be waiting.
  session.client->tcp().send(
      test::encode_frame_header(0x81, 1000000, LengthForm::extended_64, &test::sample_masking_key));
  // The refusal must arrive without any payload byte being sent, so the check rests on the
  // announced length alone.
  expect_refused_as_too_big(session);
}

TEST(WsFrameReader, RefusesALengthThatCannotBeCountedEvenWithoutALimit) {
  test::WsSession session;
  ASSERT_TRUE(session.opened);
  // ~0 is 2^64 − 1, the largest length the 64-bit field can announce; it is refused even though no
  // size limit is set.
  session.client->tcp().send(test::encode_frame_header(
      0x81, ~std::uint64_t{0}, LengthForm::extended_64, &test::sample_masking_key));
  expect_refused_as_too_big(session);
}

TEST(WsFrameReader, GrowsItsBufferOnlyWithTheBytesThatArrive) {
  test::WsSession session;
  ASSERT_TRUE(session.opened);
  // Announcing 2^62 bytes is allowed without a limit; reserving them up front would fail.
  const std::uint64_t announced = std::uint64_t{1} << 62;
  session.client->tcp().send(test::encode_frame_header(0x82, announced, LengthForm::extended_64,
                                                       &test::sample_masking_key) +
                             std::string(100000, 'x'));
  // Shutting the write side ends the stream mid-payload, so the expected outcome is an eof error
  // rather than a message.
  session.client->tcp().shutdown_write();

  const auto events = session.events_after_open(1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, WsEvent::Kind::error);
  EXPECT_EQ(events[0].error, asio::error::eof);
}

TEST(WsFrameReader, DeliversReservedBitsAndOpcodesAsTheyCame) {
  test::WsSession session;
  ASSERT_TRUE(session.opened);
  std::vector<std::string> frames;
  std::vector<Message> expected;
  // These bytes set reserved bits or use opcodes other than text and binary. Each is delivered
  // unchanged as fin_rsv_opcode instead of being refused.
  for (const unsigned char fin_rsv_opcode : {0xC1, 0xB2, 0xF1, 0x83, 0x87, 0x8B, 0x8F}) {
    frames.push_back(masked_frame(fin_rsv_opcode, "data"));
    expected.push_back({fin_rsv_opcode, "data"});
  }
  expect_messages(session, frames, expected);
}

TEST(WsFrameReader, ReportsAPeerThatGoesAwayAsAnError) {
  test::WsSession session;
  ASSERT_TRUE(session.opened);
  // The second frame is cut to 5 bytes, so the first message is delivered and the shutdown then
  // surfaces as an eof error.
  session.client->tcp().send(masked_frame(0x81, "last") +
                             masked_frame(0x81, "cut off").substr(0, 5));
  session.client->tcp().shutdown_write();

  const auto events = session.events_after_open(2);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].text, "last");
  EXPECT_EQ(events[1].kind, WsEvent::Kind::error);
  EXPECT_EQ(events[1].error, asio::error::eof);
}

TEST(WsFrameReader, ShutsAnIdleConnectionDownAfterTheIdleLimit) {
  test::WsSession session([](web::SocketServer& server) { server.config.timeout_idle = 1; });
  ASSERT_TRUE(session.opened);
  const auto opened_at = std::chrono::steady_clock::now();

  EXPECT_TRUE(session.client->tcp().closed_by_peer());
  const auto events = session.events_after_open(1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, WsEvent::Kind::error);
  // The 500 ms lower bound shows the close waited for the idle timer and did not come at once.
  EXPECT_GE(std::chrono::steady_clock::now() - opened_at, std::chrono::milliseconds(500));
}

} // namespace
