/*
 * Queues outgoing frames per connection and writes them one at a time. Each send encodes a header
 * and appends header and payload to send_queue under its mutex, and only the send that finds the
 * queue empty starts a write. Each completed write pops the front entry, starts the next one and
 * runs the callback outside the lock. A failed write drops the whole queue and passes the error to
 * every pending callback.
 */
#include "web/ws_server/connection.hpp"
#include "web/ws_server/frame_format.hpp"

#include <array>
#include <vector>

namespace web::websocket {

void Connection::send(const std::string& out_message_str,
                      const std::function<void(const error_code&)>& callback,
                      unsigned char fin_rsv_opcode) {
  auto out_message = std::make_shared<OutMessage>();
  out_message->write(out_message_str.data(), static_cast<std::streamsize>(out_message_str.size()));
  send(out_message, callback, fin_rsv_opcode);
}

void Connection::send(const std::shared_ptr<OutMessage>& out_message,
                      const std::function<void(const error_code&)>& callback,
                      unsigned char fin_rsv_opcode) {
  auto out_header = encode_frame_header(fin_rsv_opcode, out_message->size());
  LockGuard lock(send_queue_mutex);
  send_queue.emplace_back(std::move(out_header), out_message, callback);
  // A queue of one means no write is running, so this send starts one; otherwise on_write picks
  // the frame up later.
  if (send_queue.size() == 1)
    send_from_queue();
}

void Connection::send_close(int status, const std::string& reason,
                            const std::function<void(const error_code&)>& callback) {
  // One atomic step, so that two threads closing at once still queue a single close frame.
  if (close_sent.exchange(true))
    return;
  auto out_message = std::make_shared<OutMessage>();
  // The close payload is the status high byte, then the low byte, then the reason; 1009 becomes
  // 0x03 0xF1.
  out_message->put(static_cast<char>((status >> 8) & 0xFF));
  out_message->put(static_cast<char>(status & 0xFF));
  *out_message << reason;
  send(out_message, callback, close_frame);
}

// Called with send_queue_mutex held; the front entry keeps both buffers alive until its write
// has completed, so the write refers to them without copying.
void Connection::send_from_queue() {
  const auto& front = send_queue.front();
  const std::array<asio::const_buffer, 2> buffers{front.out_header->streambuf.data(),
                                                  front.out_message->streambuf.data()};
  set_timeout();
  // Copies the two buffer views into the handler and posts it to the strand that also runs the
  // read handlers.
  asio::post(read_write_strand, [connection = shared_from_this(), buffers] {
    auto lock = connection->handler_runner->continue_lock();
    if (!lock)
      return;
    auto& socket = *connection->socket;
    asio::async_write(socket, buffers, [connection](const error_code& error, std::size_t) {
      connection->on_write(error);
    });
  });
}

void Connection::on_write(const error_code& error) {
  set_timeout();
  auto lock = handler_runner->continue_lock();
  if (!lock)
    return;
  LockGuard queue_lock(send_queue_mutex);
  if (!error) {
    // Moves the callback out before popping, and runs it only after the mutex is released, so the
    // callback can call send, which takes the same mutex.
    auto callback = std::move(send_queue.front().callback);
    send_queue.pop_front();
    if (!send_queue.empty())
      send_from_queue();
    queue_lock.unlock();
    if (callback)
      callback(error);
    return;
  }
  // Nothing is retried: every queued frame is discarded, and each pending callback, including the
  // one for the frame whose write failed, gets the error.
  std::vector<std::function<void(const error_code&)>> callbacks;
  for (auto& out_data : send_queue) {
    if (out_data.callback)
      callbacks.push_back(std::move(out_data.callback));
  }
  send_queue.clear();
  queue_lock.unlock();
  for (const auto& callback : callbacks)
    callback(error);
}

} // namespace web::websocket
