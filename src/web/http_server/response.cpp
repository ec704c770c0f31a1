/*
 * Builds a response in memory and writes it to the socket. The write overloads put the status
 * line, the caller's fields, a generated Content-Length when allowed, and the body into the
 * buffer. send_on_delete then posts do_write to the connection's write strand, which sends the
 * buffer in one asynchronous write and passes the result to the callback. Both handlers are gated,
 * so nothing is written or reported once the server is stopping.
 */
#include "web/http_server/response.hpp"

#include "web/http_server/connection.hpp"
#include "web/http_server/handler_gate.hpp"
#include "web/http_server/request.hpp"

namespace web {

ServerBase::Response::Response(std::shared_ptr<Session> session)
    : std::ostream(nullptr), streambuf(std::make_unique<asio::streambuf>()),
      session(std::move(session)) {
  // Base classes are built before members, so the ostream starts without a buffer and is pointed
  // at `streambuf` only here.
  rdbuf(streambuf.get());
}

void ServerBase::Response::write(StatusCode status_code, const CaseInsensitiveMultimap& header) {
  write_status_line(status_code);
  write_header(header, 0);
}

void ServerBase::Response::write(StatusCode status_code, const std::string& content,
                                 const CaseInsensitiveMultimap& header) {
  write_status_line(status_code);
  write_header(header, content.size());
  if (!content.empty())
    *this << content;
}

void ServerBase::Response::write(StatusCode status_code, std::istream& content,
                                 const CaseInsensitiveMultimap& header) {
  // The size is measured by seeking, and the body is copied from the first byte, whatever was read
  // before.
  content.seekg(0, std::ios::end);
  const auto size = static_cast<std::size_t>(content.tellg());
  content.seekg(0, std::ios::beg);
  write_status_line(status_code);
  write_header(header, size);
  // Copying nothing would mark this stream failed.
  if (size != 0)
    *this << content.rdbuf();
}

void ServerBase::Response::write_status_line(StatusCode status_code) {
  *this << "HTTP/1.1 " << web::status_code(status_code) << "\r\n";
}

void ServerBase::Response::write_header(const CaseInsensitiveMultimap& header, std::size_t size) {
  bool content_length_written = false;
  bool chunked = false;
  bool event_stream = false;
  for (const auto& [name, value] : header) {
    if (!content_length_written && case_insensitive_equal(name, "content-length"))
      content_length_written = true;
    else if (!chunked && case_insensitive_equal(name, "transfer-encoding") &&
             case_insensitive_equal(value, "chunked"))
      chunked = true;
    else if (!event_stream && case_insensitive_equal(name, "content-type") &&
             case_insensitive_equal(value, "text/event-stream"))
      event_stream = true;
    *this << name << ": " << value << "\r\n";
  }
  // The flags only decide whether a length is generated; the caller's fields are written as given.
  // close_connection_after_response is read at this point, so it must be set before the write call
  // to have an effect. A header with only "Content-Type: text/event-stream" ends with a bare blank
  // line.
  if (!content_length_written && !chunked && !event_stream && !close_connection_after_response)
    *this << "Content-Length: " << size << "\r\n\r\n";
  else
    *this << "\r\n";
}

void ServerBase::Response::send_on_delete(const std::function<void(const error_code&)>& callback) {
  const auto& connection = session->connection;
  // Posting runs do_write on the connection's write strand. The captured owner keeps the response
  // alive until then.
  asio::post(connection->write_strand,
             http_detail::gated(connection->handler_runner, [self = shared_from_this(), callback] {
               self->do_write(callback);
             }));
}

void ServerBase::Response::do_write(const std::function<void(const error_code&)>& callback) {
  const auto& connection = session->connection;
  // The owner held by the completion handler keeps the written bytes alive until the write is over.
  asio::async_write(
      *connection->socket, streambuf->data(),
      http_detail::gated(connection->handler_runner,
                         [self = shared_from_this(), callback](const error_code& ec, std::size_t) {
                           // An empty callback, as with the 413 answer, ends the exchange here.
                           if (callback)
                             callback(ec);
                         }));
}

} // namespace web
