/*
 * Reads a chunked request body. do_read_chunked moves the bytes already received past the header
 * into a separate size-line buffer. Each round then reads one size line, moves that many data
 * bytes into the request's content buffer and drops the two bytes that end the chunk, looping
 * until a zero size. Every asynchronous step is wrapped by `gated`, and each handler keeps the
 * session and the size-line buffer alive by capturing their owners. Errors go to report_error, and
 * a body too large for the content buffer gets a 413 answer.
 */
#include "web/http_server/connection.hpp"
#include "web/http_server/handler_gate.hpp"
#include "web/http_server/request.hpp"
#include "web/http_server/stream_buffers.hpp"

#include <algorithm>
#include <array>

namespace web {

namespace {
// Sixteen hexadecimal digits and CRLF: the longest chunk-size line without extensions.
constexpr std::size_t min_chunk_size_streambuf_size = 18;
} // namespace

void ServerBase::do_read_chunked(const std::shared_ptr<Session>& session) {
  auto& streambuf = *session->request->streambuf;
  auto chunk_size_streambuf =
      std::make_shared<asio::streambuf>(std::max(min_chunk_size_streambuf_size, streambuf.size()));
  http_detail::move_bytes(streambuf, *chunk_size_streambuf, streambuf.size());
  read_chunked_transfer_encoded(session, chunk_size_streambuf);
}

void ServerBase::read_chunked_transfer_encoded(
    const std::shared_ptr<Session>& session,
    const std::shared_ptr<asio::streambuf>& chunk_size_streambuf) {
  asio::async_read_until(
      *session->connection->socket, *chunk_size_streambuf, "\r\n",
      http_detail::gated(handler_runner, [this, session, chunk_size_streambuf](
                                             const error_code& ec, std::size_t bytes_transferred) {
        if (ec)
          report_error(session->request, ec);
        else
          on_chunk_size_line_read(session, chunk_size_streambuf, bytes_transferred);
      }));
}

void ServerBase::on_chunk_size_line_read(
    const std::shared_ptr<Session>& session,
    const std::shared_ptr<asio::streambuf>& chunk_size_streambuf, std::size_t bytes_transferred) {
  std::istream stream(chunk_size_streambuf.get());
  std::string line;
  std::getline(stream, line);
  // getline has consumed the line and its newline. This is what remains of the bytes counted up to
  // the delimiter, normally 0, so `received` below is the data that arrived along with the size
  // line.
  bytes_transferred -= line.size() + 1;

  const auto chunk_size = http_detail::parse_unsigned(line, 16);
  if (!chunk_size) {
    report_error(session->request, make_error_code(errc::protocol_error));
    return;
  }
  auto& content_streambuf = session->request->content_streambuf;
  // Written as a subtraction so that a huge chunk size cannot overflow a sum.
  if (*chunk_size > content_streambuf.max_size() - content_streambuf.size()) {
    answer_payload_too_large(session);
    return;
  }

  const std::size_t received = chunk_size_streambuf->size() - bytes_transferred;
  const std::size_t size = *chunk_size;
  http_detail::move_bytes(*chunk_size_streambuf, content_streambuf, std::min(size, received));
  const bool last_chunk = size == 0;
  // The three cases depend on how much of the chunk and its two end bytes is already buffered.
  // With size 5: received 3 reads 2 more data bytes and then skips 2; received 6 drops the one
  // buffered end byte and skips 1; received 7 or more drops both end bytes. The end bytes are
  // discarded without being checked.
  if (received < size) {
    asio::async_read(
        *session->connection->socket, content_streambuf, asio::transfer_exactly(size - received),
        http_detail::gated(handler_runner, [this, session, chunk_size_streambuf,
                                            last_chunk](const error_code& ec, std::size_t) {
          if (ec)
            report_error(session->request, ec);
          else
            do_skip_chunk_end(session, chunk_size_streambuf, 2, last_chunk);
        }));
  } else if (received < size + 2) {
    if (received == size + 1)
      chunk_size_streambuf->consume(1);
    do_skip_chunk_end(session, chunk_size_streambuf, size + 2 - received, last_chunk);
  } else {
    chunk_size_streambuf->consume(2);
    on_chunk_read(session, chunk_size_streambuf, last_chunk);
  }
}

void ServerBase::do_skip_chunk_end(const std::shared_ptr<Session>& session,
                                   const std::shared_ptr<asio::streambuf>& chunk_size_streambuf,
                                   std::size_t bytes_to_skip, bool last_chunk) {
  // The scratch array is owned through the handler so that it outlives the read. bytes_to_skip is
  // 1 or 2, which fits its size.
  auto skipped = std::make_shared<std::array<char, 2>>();
  asio::async_read(
      *session->connection->socket, asio::buffer(*skipped, bytes_to_skip),
      http_detail::gated(handler_runner, [this, session, chunk_size_streambuf, skipped,
                                          last_chunk](const error_code& ec, std::size_t) {
        if (ec)
          report_error(session->request, ec);
        else
          on_chunk_read(session, chunk_size_streambuf, last_chunk);
      }));
}

void ServerBase::on_chunk_read(const std::shared_ptr<Session>& session,
                               const std::shared_ptr<asio::streambuf>& chunk_size_streambuf,
                               bool last_chunk) {
  if (!last_chunk) {
    read_chunked_transfer_encoded(session, chunk_size_streambuf);
    return;
  }
  // Bytes after the final chunk's end go back into the request buffer, where they start the next
  // request on this connection.
  http_detail::move_bytes(*chunk_size_streambuf, *session->request->streambuf,
                          chunk_size_streambuf->size());
  find_resource(session);
}

} // namespace web
