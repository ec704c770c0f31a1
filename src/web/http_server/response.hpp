#pragma once

#include "web/http_server/server_base.hpp"
#include "web/status_code.hpp"

#include <cstddef>
#include <functional>
#include <istream>
#include <memory>
#include <ostream>
#include <string>

namespace web {

/// A whole response, buffered in memory and sent in one write once its last owner lets go.
class ServerBase::Response : public std::ostream, public std::enable_shared_from_this<Response> {
  friend class ServerBase;

  /// Head and body as written so far.
  std::unique_ptr<asio::streambuf> streambuf;
  /// The exchange this response answers.
  std::shared_ptr<Session> session;

  /// An empty response to the request of `session`.
  explicit Response(std::shared_ptr<Session> session);

  /// "HTTP/1.1 " and the status text.
  void write_status_line(StatusCode status_code);
  /// The header fields, then a generated "Content-Length" of `size` unless something rules it out.
  void write_header(const CaseInsensitiveMultimap& header, std::size_t size);
  /// Writes the buffered bytes to the connection, then calls `callback` (optional).
  void send_on_delete(const std::function<void(const error_code&)>& callback);
  /// Starts the one write of the buffered bytes; runs on the connection's write strand.
  void do_write(const std::function<void(const error_code&)>& callback);

public:
  Response(const Response&) = delete;
  Response& operator=(const Response&) = delete;

  /// Status line and header block of a response without body.
  void write(StatusCode status_code, const CaseInsensitiveMultimap& header = {});
  /// Status line, header block and `content` as the body.
  void write(StatusCode status_code, const std::string& content,
             const CaseInsensitiveMultimap& header = {});
  /// Status line, header block and everything `content` holds from its first byte as the body.
  void write(StatusCode status_code, std::istream& content,
             const CaseInsensitiveMultimap& header = {});

  /// Leaves out the generated "Content-Length" and closes the connection after this response.
  bool close_connection_after_response = false;
};

} // namespace web
