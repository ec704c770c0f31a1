/*
 * Reads one request head and a fixed-length body, then passes the session to find_resource. `read`
 * arms the header time-out and waits for the blank line. on_header_read switches to the content
 * time-out, parses the head, and picks Content-Length first, then chunked coding, and otherwise no
 * body. Bytes beyond what this request needs stay in the header buffer for the next request on the
 * connection.
 */
#include "web/http_server/connection.hpp"
#include "web/http_server/handler_gate.hpp"
#include "web/http_server/request.hpp"
#include "web/http_server/response.hpp"
#include "web/http_server/stream_buffers.hpp"

#include <algorithm>

namespace web {

void ServerBase::read(const std::shared_ptr<Session>& session) {
  session->connection->set_timeout(config.timeout_request);
  asio::async_read_until(
      *session->connection->socket, *session->request->streambuf, "\r\n\r\n",
      http_detail::gated(handler_runner,
                         [this, session](const error_code& ec, std::size_t bytes_transferred) {
                           // The time is recorded before the error check, so failed reads carry it
                           // too.
                           session->request->header_read_time = std::chrono::system_clock::now();
                           if (ec) {
                             report_error(session->request, ec);
                             return;
                           }
                           on_header_read(session, bytes_transferred);
                         }));
}

void ServerBase::on_header_read(const std::shared_ptr<Session>& session, std::size_t header_size) {
  session->connection->set_timeout(config.timeout_content);
  auto& request = *session->request;
  // bytes_transferred counts up to and including the blank line. Any bytes beyond it belong to the
  // body or to a later request.
  const std::size_t num_additional_bytes = request.streambuf->size() - header_size;

  std::istream stream(request.streambuf.get());
  if (!RequestMessage::parse(stream, request.method, request.path, request.query_string,
                             request.http_version, request.header)) {
    report_error(session->request, make_error_code(errc::protocol_error));
    return;
  }
  // A line without a colon ends the parsed fields early; dropping the rest of the block keeps
  // those lines out of the body and out of the next request.
  request.streambuf->consume(request.streambuf->size() - num_additional_bytes);

  // When Content-Length is present it decides the body, even if Transfer-Encoding is sent as well.
  // With several Content-Length fields, find returns one of them.
  if (const auto content_length = request.header.find("Content-Length");
      content_length != request.header.end()) {
    do_read_content(session, content_length->second, num_additional_bytes);
    return;
  }
  const auto encodings = request.header.equal_range("Transfer-Encoding");
  // The value must be exactly "chunked": case and spacing count, and a list such as "gzip,
  // chunked" does not match.
  if (std::any_of(encodings.first, encodings.second,
                  [](const auto& field) { return field.second == "chunked"; })) {
    do_read_chunked(session);
    return;
  }
  find_resource(session);
}

void ServerBase::do_read_content(const std::shared_ptr<Session>& session,
                                 const std::string& content_length,
                                 std::size_t num_additional_bytes) {
  const auto length = http_detail::parse_unsigned(content_length, 10);
  if (!length) {
    report_error(session->request, make_error_code(errc::protocol_error));
    return;
  }
  auto& request = *session->request;
  if (*length > request.streambuf->max_size()) {
    answer_payload_too_large(session);
    return;
  }
  // With Content-Length 10 and 25 bytes buffered, 10 go to the body and 15 stay for the next
  // request. With 4 buffered, all 4 move and 6 are read from the socket.
  http_detail::move_bytes(*request.streambuf, request.content_streambuf,
                          std::min<std::size_t>(*length, num_additional_bytes));
  if (*length <= num_additional_bytes) {
    find_resource(session);
    return;
  }
  // Read in steps as the bytes arrive: an announced length reserves nothing up front.
  asio::async_read(
      *session->connection->socket, request.content_streambuf,
      asio::transfer_exactly(*length - num_additional_bytes),
      http_detail::gated(handler_runner, [this, session](const error_code& ec, std::size_t) {
        if (ec)
          report_error(session->request, ec);
        else
          find_resource(session);
      }));
}

void ServerBase::answer_payload_too_large(const std::shared_ptr<Session>& session) {
  // This is a plain owner, not the sending one that write uses, so nothing follows this answer: it
  // carries "Content-Length: 0", its callback is empty, and no further request is read.
  auto response = std::shared_ptr<Response>(new Response(session));
  response->write(StatusCode::client_error_payload_too_large);
  response->send_on_delete(nullptr);
  report_error(session->request, make_error_code(errc::message_size));
}

} // namespace web
