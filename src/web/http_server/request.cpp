/*
 * Builds requests and sessions. A follow-up session takes over the previous request's header
 * buffer, so bytes already received for the next request are read first.
 */
#include "web/http_server/request.hpp"

namespace web {

ServerBase::Request::Request(std::size_t max_request_streambuf_size)
    : Request(max_request_streambuf_size,
              std::make_unique<asio::streambuf>(max_request_streambuf_size)) {}

// `content` is declared after content_streambuf, so the stream is built over a buffer that already
// exists. An inherited header buffer keeps its own cap.
ServerBase::Request::Request(std::size_t max_request_streambuf_size,
                             std::unique_ptr<asio::streambuf> previous_streambuf)
    : streambuf(std::move(previous_streambuf)), content_streambuf(max_request_streambuf_size),
      content(content_streambuf) {}

ServerBase::Session::Session(std::size_t max_request_streambuf_size,
                             std::shared_ptr<Connection> connection)
    : connection(std::move(connection)),
      request(std::make_shared<Request>(max_request_streambuf_size)) {}

ServerBase::Session::Session(std::size_t max_request_streambuf_size,
                             std::shared_ptr<Connection> connection,
                             std::unique_ptr<asio::streambuf> previous_streambuf)
    : connection(std::move(connection)),
      request(
          std::make_shared<Request>(max_request_streambuf_size, std::move(previous_streambuf))) {}

} // namespace web
