#pragma once

#include "web/asio_compat.hpp"
#include "web/http_message.hpp"
#include "web/regex_orderable.hpp"
#include "web/scope_runner.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace web {

/// Asynchronous HTTP/1.1 server over plain TCP: listening, request reading, routing, responses.
class ServerBase {
public:
  class Content;
  class Request;
  class Response;

  /// Settings read by `start` and by every connection; set them before `start`.
  class Config {
    friend class ServerBase;
    explicit Config(std::uint16_t port) noexcept : port(port) {}

  public:
    /// TCP port to listen on; 0 lets the operating system choose.
    std::uint16_t port;
    /// Threads that run an internal event loop, the one calling `start` included.
    std::size_t thread_pool_size = 1;
    /// Seconds allowed for a request's header block to arrive; 0 means no limit.
    std::int64_t timeout_request = 5;
    /// Seconds from the header's arrival for body, handler and response; 0 means no limit.
    std::int64_t timeout_content = 300;
    /// Largest read buffer of a request's header block, and of its body.
    std::size_t max_request_streambuf_size = std::numeric_limits<std::size_t>::max();
    /// IPv4 or IPv6 address to bind to; empty means every address.
    std::string address;
    /// Value of the listening socket's reuse-address option.
    bool reuse_address = true;
    /// Whether to ask for TCP Fast Open on the listening socket.
    bool fast_open = false;
  };

  /// The routing key: a pattern ordered by its source text.
  using regex_orderable = web::regex_orderable;
  /// A resource handler: answers the request through the response.
  using ResourceHandler =
      std::function<void(std::shared_ptr<Response> response, std::shared_ptr<Request> request)>;

  ServerBase(const ServerBase&) = delete;
  ServerBase& operator=(const ServerBase&) = delete;
  /// Closes the handler gate, then stops; handlers still queued do nothing.
  virtual ~ServerBase();

  /// Listens and accepts; with an internal loop runs it and returns once it stops. Throws
  /// `system_error` when the listening socket cannot be opened, configured, bound or listened on.
  void start(const std::function<void(std::uint16_t port)>& callback = nullptr);
  /// Closes the listening socket and every live connection; stops an internal loop.
  void stop() noexcept;

  /// Settings; set before `start`.
  Config config;
  /// Pattern resources, tried in pattern text order against the whole path, by exact method.
  std::map<regex_orderable, std::map<std::string, ResourceHandler>> resource;
  /// Handlers by method for requests that no pattern resource takes.
  std::map<std::string, ResourceHandler> default_resource;
  /// Receives every failure of accepting, reading or writing; optional.
  std::function<void(std::shared_ptr<Request> request, const error_code& ec)> on_error;
  /// Takes over the socket of every request with an "Upgrade" field; optional.
  std::function<void(std::unique_ptr<asio::ip::tcp::socket>& socket,
                     std::shared_ptr<Request> request)>
      on_upgrade;
  /// Event loop; set before `start` to use an external loop that the caller runs.
  std::shared_ptr<io_context> io_service;

protected:
  class Connection;
  class Connections;
  class Session;

  /// A server listening on `port` once started, with every other setting at its default.
  explicit ServerBase(std::uint16_t port);

  /// Hook between binding and listening.
  virtual void after_bind() {}
  /// Issues one asynchronous accept that serves the connection and accepts the next.
  virtual void accept() = 0;

  /// A new connection on `context`, registered until its last owner lets it go.
  std::shared_ptr<Connection> create_connection(io_context& context);

  /// Reads one request's header block, then its body, then routes it.
  void read(const std::shared_ptr<Session>& session);
  /// Reads one chunk of a chunked body, and the following ones until the last.
  void read_chunked_transfer_encoded(const std::shared_ptr<Session>& session,
                                     const std::shared_ptr<asio::streambuf>& chunk_size_streambuf);
  /// Hands the request to the upgrade hook, a pattern resource or the default resource.
  void find_resource(const std::shared_ptr<Session>& session);
  /// Runs `resource_function` on a new response that is sent once its last owner lets go.
  void write(const std::shared_ptr<Session>& session, const ResourceHandler& resource_function);

  /// Passes `ec` to `on_error` when it is set.
  void report_error(const std::shared_ptr<Request>& request, const error_code& ec);

  /// Serialises `start` and `stop`.
  std::mutex start_stop_mutex;
  /// True once `start` created the event loop itself.
  bool internal_io_service = false;
  /// Listening socket, kept across `stop` and a later `start`.
  std::unique_ptr<asio::ip::tcp::acceptor> acceptor;
  /// The extra event-loop threads of the last `start`.
  std::vector<std::thread> threads;
  /// Registry of live connections, so that `stop` reaches every open socket.
  std::shared_ptr<Connections> connections;
  /// Gate that every completion handler passes first.
  std::shared_ptr<ScopeRunner> handler_runner;

private:
  /// Parses a received header block and starts reading the body it announces.
  void on_header_read(const std::shared_ptr<Session>& session, std::size_t header_size);
  /// Reads a body of the announced "Content-Length".
  void do_read_content(const std::shared_ptr<Session>& session, const std::string& content_length,
                       std::size_t num_additional_bytes);
  /// Starts reading a chunked body with the bytes that followed the header block.
  void do_read_chunked(const std::shared_ptr<Session>& session);
  /// Takes a chunk-size line and the chunk data already received, then reads the rest.
  void on_chunk_size_line_read(const std::shared_ptr<Session>& session,
                               const std::shared_ptr<asio::streambuf>& chunk_size_streambuf,
                               std::size_t bytes_transferred);
  /// Skips the chunk's closing CRLF bytes that are still to come from the socket.
  void do_skip_chunk_end(const std::shared_ptr<Session>& session,
                         const std::shared_ptr<asio::streambuf>& chunk_size_streambuf,
                         std::size_t bytes_to_skip, bool last_chunk);
  /// Goes on to the next chunk, or routes the request after the last one.
  void on_chunk_read(const std::shared_ptr<Session>& session,
                     const std::shared_ptr<asio::streambuf>& chunk_size_streambuf, bool last_chunk);
  /// Answers 413 and ends the connection once the answer is written.
  void answer_payload_too_large(const std::shared_ptr<Session>& session);
  /// Ends the exchange after a response: reports a failure, or reads the next request.
  void on_response_sent(const std::shared_ptr<Response>& response, const error_code& ec);
};

} // namespace web
