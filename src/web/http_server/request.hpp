#pragma once

#include "web/http_server/server_base.hpp"

#include <chrono>
#include <cstddef>
#include <istream>
#include <memory>
#include <regex>
#include <string>

namespace web {

/// The request body as an input stream; what is read from it is consumed.
class ServerBase::Content : public std::istream {
public:
  /// A stream over `streambuf`.
  explicit Content(asio::streambuf& streambuf) : std::istream(&streambuf) {}
  Content(const Content&) = delete;
  Content& operator=(const Content&) = delete;
};

/// One parsed request with its body, shared between the server, the handlers and the hooks.
class ServerBase::Request {
  friend class ServerBase;

  /// Header block, then the bytes of further requests that already arrived.
  std::unique_ptr<asio::streambuf> streambuf;
  /// The body as received.
  asio::streambuf content_streambuf;

public:
  /// An empty request whose buffers hold at most `max_request_streambuf_size` bytes each.
  explicit Request(std::size_t max_request_streambuf_size);
  /// An empty request that goes on reading from the previous request's header buffer.
  Request(std::size_t max_request_streambuf_size,
          std::unique_ptr<asio::streambuf> previous_streambuf);
  Request(const Request&) = delete;
  Request& operator=(const Request&) = delete;

  /// Method as received, such as "GET".
  std::string method;
  /// Target up to the first "?", not decoded.
  std::string path;
  /// Target text after the first "?", or empty.
  std::string query_string;
  /// Protocol version text after "HTTP/", such as "1.1".
  std::string http_version;
  /// The body.
  Content content;
  /// Header fields.
  CaseInsensitiveMultimap header;
  /// Captures of the pattern resource that took the request; empty otherwise.
  std::smatch path_match;
  /// When the header block read completed (also when it failed); the epoch before that.
  std::chrono::time_point<std::chrono::system_clock, std::chrono::nanoseconds> header_read_time;
};

/// One request and its answer on one connection.
class ServerBase::Session {
public:
  /// The first request of `connection`.
  Session(std::size_t max_request_streambuf_size, std::shared_ptr<Connection> connection);
  /// A further request of `connection` that starts with the bytes left in `previous_streambuf`.
  Session(std::size_t max_request_streambuf_size, std::shared_ptr<Connection> connection,
          std::unique_ptr<asio::streambuf> previous_streambuf);

  /// The connection, kept open while the session lives.
  std::shared_ptr<Connection> connection;
  /// The request being read or answered.
  std::shared_ptr<Request> request;
};

} // namespace web
