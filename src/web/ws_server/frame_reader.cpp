/*
 * Reads client frames in steps on the connection's strand: a 2-byte header, then an optional 2- or
 * 8-byte extended length, then the masking key together with the payload. Each completion first
 * passes enter_read_completion, which ends the time-out, takes the handler gate's lock and reports
 * read errors. The payload is unmasked into an InMessage. That is a fresh one, or the connection's
 * fragmented_in_message when the frame belongs to a fragmented message. dispatch_frame then
 * answers control frames, hands finished data messages to the endpoint and starts the next read,
 * except after a close.
 */
#include "web/ws_server/frame_format.hpp"
#include "web/ws_server/socket_server_base.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>

namespace web {

namespace {

const std::string not_masked_reason = "message from client not masked";
const std::string too_big_reason = "message too big";

// Without this, passing a decoded 8-byte length on as std::size_t could truncate it, and the size
// check would see a smaller frame than the one read.
static_assert(sizeof(std::size_t) >= sizeof(std::uint64_t),
              "a 64-bit frame length must be countable in std::size_t");

// asio::streambuf moves its positions by an int, so counts beyond that go in steps.
constexpr std::size_t max_position_step = std::numeric_limits<int>::max();

// Splits a count into steps of at most INT_MAX; a count of 2^31 + 5 goes as 2^31 − 1 and then 6.
void consume(asio::streambuf& buffer, std::size_t count) {
  for (std::size_t step; count > 0; count -= step)
    buffer.consume(step = std::min(count, max_position_step));
}

void commit(asio::streambuf& buffer, std::size_t count) {
  for (std::size_t step; count > 0; count -= step)
    buffer.commit(step = std::min(count, max_position_step));
}

// Reads are exact, so the receive buffer holds exactly the bytes the current step asked for.
void take_bytes(asio::streambuf& buffer, unsigned char* bytes, std::size_t count) {
  // Copies the front bytes out and then drops them, so the next step's read starts on an empty
  // buffer.
  asio::buffer_copy(asio::buffer(bytes, count), buffer.data());
  buffer.consume(count);
}

void unmask(asio::streambuf& source, const std::array<unsigned char, 4>& key, std::size_t length,
            asio::streambuf& target) {
  // XORs each payload byte with the key byte at its position modulo 4, so byte 5 uses key[1].
  // Output space for the full length is prepared before writing and committed afterwards, and then
  // the masked input is dropped.
  const auto* masked = static_cast<const unsigned char*>(source.data().data());
  auto* unmasked = static_cast<unsigned char*>(target.prepare(length).data());
  for (std::size_t i = 0; i < length; ++i)
    unmasked[i] = masked[i] ^ key[i % 4];
  commit(target, length);
  consume(source, length);
}

} // namespace

void SocketServerBase::read_message(const std::shared_ptr<Connection>& connection,
                                    Endpoint& endpoint) const {
  // The idle time-out covers the wait for the next frame. Posting to the strand keeps the read
  // from running alongside the connection's write handlers.
  connection->set_timeout();
  asio::post(connection->read_write_strand, [this, connection, &endpoint] {
    auto lock = connection->handler_runner->continue_lock();
    if (!lock)
      return;
    // Exactly two bytes: the FIN/RSV/opcode byte, and the byte holding the mask bit and the 7-bit
    // length.
    asio::async_read(
        *connection->socket, connection->streambuf, asio::transfer_exactly(2),
        asio::bind_executor(
            connection->read_write_strand,
            [this, connection, &endpoint](const error_code& error, std::size_t bytes_transferred) {
              on_frame_header(connection, endpoint, error, bytes_transferred);
            }));
  });
}

std::unique_ptr<ScopeRunner::SharedLock>
SocketServerBase::enter_read_completion(const std::shared_ptr<Connection>& connection,
                                        Endpoint& endpoint, const error_code& error) const {
  // Cancels the time-out first so it cannot fire while the frame is being handled. A closed gate
  // returns nothing with no report; an error is reported through connection_error.
  connection->cancel_timeout();
  auto lock = connection->handler_runner->continue_lock();
  if (!lock)
    return nullptr;
  if (error) {
    connection_error(connection, endpoint, error);
    return nullptr;
  }
  return lock;
}

void SocketServerBase::on_frame_header(const std::shared_ptr<Connection>& connection,
                                       Endpoint& endpoint, const error_code& error,
                                       std::size_t bytes_transferred) const {
  const auto lock = enter_read_completion(connection, endpoint, error);
  if (!lock)
    return;
  // Zero bytes with no error starts over with a fresh header read instead of parsing.
  if (bytes_transferred == 0) {
    read_message(connection, endpoint);
    return;
  }
  unsigned char header[2];
  take_bytes(connection->streambuf, header, sizeof header);
  const unsigned char fin_rsv_opcode = header[0];
  const unsigned char mask_and_length = header[1];
  // Client frames must be masked. An unmasked one gets close status 1002 sent and the close
  // reported, and no further read is started.
  if (!(mask_and_length & websocket::mask_bit)) {
    connection->send_close(1002, not_masked_reason);
    connection_close(connection, endpoint, 1002, not_masked_reason);
    return;
  }
  // The low 7 bits are either the length itself (0–125) or a marker for an extended form; for
  // example 0xFE gives 126 and leads to a 2-byte read.
  const std::size_t length = mask_and_length & websocket::length_bits;
  if (length == websocket::length_16_bit)
    read_extended_length(connection, endpoint, fin_rsv_opcode, 2);
  else if (length == websocket::length_64_bit)
    read_extended_length(connection, endpoint, fin_rsv_opcode, 8);
  else
    read_message_content(connection, length, endpoint, fin_rsv_opcode);
}

void SocketServerBase::read_extended_length(const std::shared_ptr<Connection>& connection,
                                            Endpoint& endpoint, unsigned char fin_rsv_opcode,
                                            std::size_t length_size) const {
  connection->set_timeout();
  asio::async_read(*connection->socket, connection->streambuf, asio::transfer_exactly(length_size),
                   asio::bind_executor(connection->read_write_strand,
                                       [this, connection, &endpoint, fin_rsv_opcode,
                                        length_size](const error_code& error, std::size_t) {
                                         on_extended_length(connection, endpoint, fin_rsv_opcode,
                                                            length_size, error);
                                       }));
}

void SocketServerBase::on_extended_length(const std::shared_ptr<Connection>& connection,
                                          Endpoint& endpoint, unsigned char fin_rsv_opcode,
                                          std::size_t length_size, const error_code& error) const {
  const auto lock = enter_read_completion(connection, endpoint, error);
  if (!lock)
    return;
  // Big enough for the 8-byte form; only `length_size` bytes are filled and decoded.
  unsigned char bytes[8];
  take_bytes(connection->streambuf, bytes, length_size);
  read_message_content(connection, websocket::decode_big_endian(bytes, length_size), endpoint,
                       fin_rsv_opcode);
}

void SocketServerBase::read_message_content(const std::shared_ptr<Connection>& connection,
                                            std::size_t length, Endpoint& endpoint,
                                            unsigned char fin_rsv_opcode) const {
  // Counts as 0 when no fragmented message is in progress, so a single frame is checked on its
  // own.
  const auto& in_progress = connection->fragmented_in_message;
  // Checked before any payload byte is read, so an oversized frame costs no memory.
  if (websocket::exceeds_message_limit(in_progress ? in_progress->length : 0, length,
                                       config.max_message_size)) {
    // Reports message_size to on_error, then sends status 1009 and reports the close. No next read
    // is started, which ends this connection's read loop.
    connection_error(connection, endpoint, make_error_code(errc::message_size));
    connection->send_close(1009, too_big_reason);
    connection_close(connection, endpoint, 1009, too_big_reason);
    return;
  }
  // The key and the payload come in one read of 4 + length bytes, for example 129 for a 125-byte
  // frame.
  connection->set_timeout();
  // The buffer grows with the bytes as they arrive, never ahead of them for the announced length.
  asio::async_read(
      *connection->socket, connection->streambuf,
      asio::transfer_exactly(websocket::masking_key_size + length),
      [this, connection, &endpoint, length, fin_rsv_opcode](const error_code& error, std::size_t) {
        on_message_content(connection, endpoint, length, fin_rsv_opcode, error);
      });
}

void SocketServerBase::on_message_content(const std::shared_ptr<Connection>& connection,
                                          Endpoint& endpoint, std::size_t length,
                                          unsigned char fin_rsv_opcode,
                                          const error_code& error) const {
  const auto lock = enter_read_completion(connection, endpoint, error);
  if (!lock)
    return;
  std::array<unsigned char, websocket::masking_key_size> key;
  // The key sits first in the buffer, ahead of the payload bytes.
  take_bytes(connection->streambuf, key.data(), key.size());

  std::shared_ptr<InMessage> message;
  const bool fin = fin_rsv_opcode & websocket::fin_bit;
  // An unfragmented non-continuation frame gets its own message, and any other frame joins
  // fragmented_in_message. The first fragment creates that message with FIN forced on, so the
  // assembled message reads as final and keeps the first frame's opcode. Later fragments only add
  // to its length.
  if (fin && websocket::opcode(fin_rsv_opcode) != websocket::Opcode::continuation)
    message = std::make_shared<InMessage>(fin_rsv_opcode, length);
  else {
    auto& in_progress = connection->fragmented_in_message;
    if (!in_progress)
      in_progress = std::make_shared<InMessage>(fin_rsv_opcode | websocket::fin_bit, length);
    else
      in_progress->length += length;
    message = in_progress;
  }
  // Appends the unmasked payload to the message, after any earlier fragments.
  unmask(connection->streambuf, key, length, message->streambuf);
  dispatch_frame(connection, endpoint, message, length, fin_rsv_opcode);
}

void SocketServerBase::dispatch_frame(const std::shared_ptr<Connection>& connection,
                                      Endpoint& endpoint, const std::shared_ptr<InMessage>& message,
                                      std::size_t length, unsigned char fin_rsv_opcode) const {
  switch (websocket::opcode(fin_rsv_opcode)) {
  case websocket::Opcode::close: {
    int status = 0;
    // A close payload starts with a 2-byte status, high byte first, so 0x03 0xE8 gives 1000. A
    // shorter payload leaves the status at 0, and whatever bytes remain become the reason.
    if (length >= 2) {
      const int high = message->get();
      const int low = message->get();
      status = high * 256 + low;
    }
    const auto reason = message->string();
    // Echoes the close with the same status and reason; the return skips the next read.
    connection->send_close(status, reason);
    connection_close(connection, endpoint, status, reason);
    return;
  }
  case websocket::Opcode::ping:
    // Answers with a pong carrying the same payload: adding one to the first byte turns opcode 9
    // into 10 and keeps FIN, so 0x89 becomes 0x8A.
    connection->send(message->string(), nullptr, static_cast<unsigned char>(fin_rsv_opcode + 1));
    if (endpoint.on_ping)
      endpoint.on_ping(connection);
    break;
  case websocket::Opcode::pong:
    if (endpoint.on_pong)
      endpoint.on_pong(connection);
    break;
  default:
    // Only a final frame delivers the message. Clearing fragmented_in_message lets the next
    // fragmented message start fresh, while non-final fragments just wait for more.
    if (fin_rsv_opcode & websocket::fin_bit) {
      if (endpoint.on_message)
        endpoint.on_message(connection, message);
      connection->fragmented_in_message = nullptr;
    }
    break;
  }
  // Every frame except a close loops back here to read the next frame.
  read_message(connection, endpoint);
}

} // namespace web
