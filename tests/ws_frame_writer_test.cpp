/*
 * Exercises the server's frame writing through a connection's send queue and reads the output on a
 * raw client socket. The tests check that headers are unmasked and use the shortest length form.
 * They also check that frames are written whole and in call order, with each completion callback
 * run once off the test thread. A failed write fails every queued callback while later sends still
 * complete, only the first close frame is sent, and pong and close replies queue behind frames
 * already pending.
 */
#include "support/ws_client.hpp"
#include "support/ws_server_harness.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

using test::WsEvent;

// Records send callbacks from the event loop's thread for a test thread to wait on.
class CallbackLog {
public:
  struct Call {
    int id;
    std::error_code error;
    std::thread::id thread;
  };

  // The returned callback captures this, so the log must outlive every send it is handed to. The
  // mutex guards calls because callbacks run on the event loop's thread.
  std::function<void(const std::error_code&)> callback(int id) {
    return [this, id](const std::error_code& error) {
      std::lock_guard lock(mutex);
      calls.push_back({id, error, std::this_thread::get_id()});
      changed.notify_all();
    };
  }

  // Waits at most five seconds and returns a copy of whatever was recorded, possibly fewer than
  // count, so callers assert the size.
  std::vector<Call> wait_for(std::size_t count) {
    std::unique_lock lock(mutex);
    changed.wait_for(lock, std::chrono::seconds(5), [&] { return calls.size() >= count; });
    return calls;
  }

private:
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Call> calls;
};

TEST(WsFrameWriter, EncodesEachLengthInTheShortestFormWithoutMask) {
  test::WsSession session;
  ASSERT_TRUE(session.opened);
  const auto connection = session.harness.opened_connection();
  const struct {
    std::size_t size;
    std::string header;
  } cases[] = {
      {0, std::string("\x81\x00", 2)},
      {125, "\x81\x7D"},
      {126, std::string("\x81\x7E\x00\x7E", 4)},
      {65535, "\x81\x7E\xFF\xFF"},
      {65536, std::string("\x81\x7F\x00\x00\x00\x00\x00\x01\x00\x00", 10)},
  };
  for (const auto& c : cases) {
    // The fill character varies with size, e.g. 126 gives 'a' + 22 = 'w', so one frame's bytes
    // cannot pass for the previous one's.
    const std::string payload(c.size, static_cast<char>('a' + c.size % 26));
    // 129 is 0x81, the byte every expected header starts with. Sizes of 126 and above switch to
    // the 2- and 8-byte extended lengths.
    connection->send(payload, nullptr, 129);
    EXPECT_EQ(session.client->tcp().read_exactly(c.header.size()), c.header) << c.size;
    EXPECT_EQ(session.client->tcp().read_exactly(c.size), payload) << c.size;
  }
}

TEST(WsFrameWriter, WritesFramesWholeInCallOrderAndCallsEachCallbackOnceAfterwards) {
  test::WsSession session;
  ASSERT_TRUE(session.opened);
  const auto connection = session.harness.opened_connection();
  CallbackLog log;
  // Large frames take several writes each, so two writes in flight at once would mix them.
  const std::vector<std::string> payloads{std::string(300000, 'a'), std::string(300000, 'b'),
                                          std::string(300000, 'c')};
  for (int id = 0; id < 3; ++id)
    connection->send(payloads[id], log.callback(id), 0x82);

  for (const auto& payload : payloads) {
    const auto frame = session.client->read_frame();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->fin_rsv_opcode, 0x82);
    EXPECT_FALSE(frame->masked);
    EXPECT_EQ(frame->payload, payload);
  }
  // A fourth frame's callback comes after any repeated call of the first three.
  connection->send("", log.callback(3), 0x82);
  ASSERT_TRUE(session.client->read_frame());
  const auto calls = log.wait_for(4);
  ASSERT_EQ(calls.size(), 4u);
  for (int id = 0; id < 4; ++id) {
    EXPECT_EQ(calls[id].id, id);
    EXPECT_FALSE(calls[id].error);
    EXPECT_NE(calls[id].thread, std::this_thread::get_id());
  }
}

TEST(WsFrameWriter, FailsEveryQueuedCallbackInOrderAndStartsAfreshAfterAFailedWrite) {
  test::WsSession session;
  ASSERT_TRUE(session.opened);
  const auto connection = session.harness.opened_connection();
  CallbackLog log;
  // On the loop's thread the first write cannot start before all three frames are queued.
  ASSERT_TRUE(session.harness.run_on_loop([&] {
    connection->close();
    for (int id = 0; id < 3; ++id)
      connection->send("frame", log.callback(id), 129);
  }));

  // All three fail in queue order with the same error, so one failed write empties the whole
  // queue.
  const auto calls = log.wait_for(3);
  ASSERT_EQ(calls.size(), 3u);
  for (int id = 0; id < 3; ++id) {
    EXPECT_EQ(calls[id].id, id);
    EXPECT_TRUE(calls[id].error);
    EXPECT_EQ(calls[id].error, calls[0].error);
  }
  // A send after the failure must still reach its callback, which shows the queue is not stuck
  // behind the failed write.
  connection->send("later", log.callback(3), 129);
  const auto later = log.wait_for(4);
  ASSERT_EQ(later.size(), 4u);
  EXPECT_EQ(later[3].id, 3);
  EXPECT_TRUE(later[3].error);
}

TEST(WsFrameWriter, SendsOneCloseFrameAndKeepsSendingAfterIt) {
  test::WsSession session;
  ASSERT_TRUE(session.opened);
  const auto connection = session.harness.opened_connection();
  CallbackLog log;
  // The second close is dropped and its callback is never run, yet a plain frame sent after it
  // still goes out.
  connection->send_close(1000, "", log.callback(0));
  connection->send_close(1001, "again", log.callback(1));
  connection->send("after", log.callback(2), 129);

  EXPECT_EQ(session.client->tcp().read_exactly(4), "\x88\x02\x03\xE8");
  EXPECT_EQ(session.client->tcp().read_exactly(7), "\x81\x05"
                                                   "after");
  // Callbacks run in queue order, so a queued second close frame would have been called by now.
  const auto calls = log.wait_for(2);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].id, 0);
  EXPECT_EQ(calls[1].id, 2);
}

TEST(WsFrameWriter, QueuesPongAndCloseRepliesBehindFramesAlreadyQueued) {
  test::WsSession session;
  ASSERT_TRUE(session.opened);
  const std::string big(1 << 20, 'm');
  // Each message received queues three 1 MiB frames, so the ping and close that follow in the same
  // write are answered while those frames are still pending.
  session.harness.server.endpoint["^/ws$"].on_message = [&big](auto connection, auto) {
    for (int i = 0; i < 3; ++i)
      connection->send(big, nullptr, 129);
  };
  session.client->tcp().send(test::masked_frame(0x81, "burst") + test::masked_frame(0x89, "p") +
                             test::masked_frame(0x88, test::close_payload(1000, "bye")));

  for (int i = 0; i < 3; ++i) {
    const auto frame = session.client->read_frame();
    ASSERT_TRUE(frame) << i;
    EXPECT_EQ(frame->fin_rsv_opcode, 0x81) << i;
    EXPECT_EQ(frame->payload, big) << i;
  }
  // The pong and the close reply come only after all three big frames, and the socket closes after
  // the close reply.
  EXPECT_EQ(session.client->tcp().read_exactly(3), "\x8A\x01p");
  EXPECT_EQ(session.client->tcp().read_exactly(7), "\x88\x05\x03\xE8"
                                                   "bye");
  EXPECT_TRUE(session.client->tcp().closed_by_peer());
}

} // namespace
