#pragma once

#include "web/asio_compat.hpp"
#include "web/http_message.hpp"
#include "web/mutex.hpp"
#include "web/scope_runner.hpp"
#include "web/ws_server/in_message.hpp"
#include "web/ws_server/out_message.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <regex>
#include <string>

namespace web {
class SocketServerBase;
} // namespace web

namespace web::websocket {

/// One WebSocket connection; always held by shared owners, which its pending operations are.
class Connection : public std::enable_shared_from_this<Connection> {
  friend class web::SocketServerBase;

public:
  /// Request method of the handshake request.
  std::string method;
  /// Request path, matched against the endpoint patterns.
  std::string path;
  /// Query string of the request target.
  std::string query_string;
  /// HTTP version of the request line.
  std::string http_version;
  /// Header fields of the handshake request.
  CaseInsensitiveMultimap header;
  /// The matched endpoint pattern's whole match and capture groups over `path`.
  std::smatch path_match;

  /// One frame waiting in the send queue.
  class OutData {
  public:
    /// The encoded frame header.
    std::shared_ptr<OutMessage> out_header;
    /// The payload.
    std::shared_ptr<OutMessage> out_message;
    /// Told the result of the write, once; may be empty.
    std::function<void(const error_code&)> callback;

    /// Takes over the three parts of a queued frame.
    OutData(std::shared_ptr<OutMessage> out_header, std::shared_ptr<OutMessage> out_message,
            std::function<void(const error_code&)> callback) noexcept
        : out_header(std::move(out_header)), out_message(std::move(out_message)),
          callback(std::move(callback)) {}
  };

private:
  /// The server's handler gate, set by `upgrade`.
  std::shared_ptr<ScopeRunner> handler_runner;
  /// The TCP connection; destroying it closes it.
  std::unique_ptr<asio::ip::tcp::socket> socket;
  /// Serialises the start of every read and write.
  asio::strand<asio::ip::tcp::socket::executor_type> read_write_strand;
  /// Bytes read and not yet consumed.
  asio::streambuf streambuf;
  /// The message whose fragments are being put together, if any.
  std::shared_ptr<InMessage> fragmented_in_message;
  /// Idle limit in seconds; 0 for none.
  std::int64_t timeout_idle = 0;
  /// Guards `timer`.
  Mutex timer_mutex;
  /// The one time-out timer, if armed.
  std::unique_ptr<asio::steady_timer> timer;
  /// Set once a close frame has been queued.
  std::atomic<bool> close_sent{false};
  /// The peer's address.
  asio::ip::tcp::endpoint endpoint;
  /// Guards `send_queue`.
  Mutex send_queue_mutex;
  /// Frames waiting to be written, the one being written first.
  std::list<OutData> send_queue;

public:
  /// Takes over a connected socket; the request fields are filled by the creator before upgrade.
  explicit Connection(std::unique_ptr<asio::ip::tcp::socket>&& socket);
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  /// Queues `out_message_str` as one frame with first byte `fin_rsv_opcode`; `callback` gets the
  /// result of its write.
  void send(const std::string& out_message_str,
            const std::function<void(const error_code&)>& callback = nullptr,
            unsigned char fin_rsv_opcode = 129);
  /// Queues the bytes of `out_message` as one frame with first byte `fin_rsv_opcode`.
  void send(const std::shared_ptr<OutMessage>& out_message,
            const std::function<void(const error_code&)>& callback = nullptr,
            unsigned char fin_rsv_opcode = 129);
  /// Queues a close frame with `status` and `reason`; does nothing after the first call.
  void send_close(int status, const std::string& reason = "",
                  const std::function<void(const error_code&)>& callback = nullptr);

  /// Shuts the socket down both ways and cancels its pending operations; errors are ignored.
  void close() noexcept;

  /// The peer's address as recorded during the handshake.
  const asio::ip::tcp::endpoint& remote_endpoint() const noexcept { return endpoint; }

private:
  /// Arms the timer to close the connection in `seconds` (-1: the idle limit; 0: disarms it).
  void set_timeout(std::int64_t seconds = -1);
  /// Cancels the timer's pending wait.
  void cancel_timeout();
  /// Starts writing the front frame; called with `send_queue_mutex` held.
  void send_from_queue();
  /// Completes the front frame's write and starts the next.
  void on_write(const error_code& error);
};

} // namespace web::websocket
