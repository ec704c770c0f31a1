#pragma once

#include "support/upgrade_acceptor.hpp"
#include "support/ws_client.hpp"
#include "web/ws_server.hpp"

#include <asio.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace test {

/// One handler call seen by a recording endpoint.
struct WsEvent {
  /// Which handler ran.
  enum class Kind { open, message, ping, pong, close, error };
  /// Which handler ran.
  Kind kind{};
  /// The message's first frame byte (message events).
  unsigned char fin_rsv_opcode = 0;
  /// The message's payload (message events) or the close reason (close events).
  std::string text{};
  /// The close status (close events).
  int status = 0;
  /// The error (error events).
  std::error_code error{};
};

/// A WebSocket server on a loopback port with its event loop on a thread of its own. Connections
/// arrive as an HTTP server's upgrade hook would hand them over. Configure `server` before
/// `start`; on destruction every connection is closed and the loop is left to run out of work,
/// so nothing outlives the event loop.
class WsServerHarness {
  asio::io_context context;

  static constexpr std::chrono::milliseconds default_timeout{5000};

public:
  /// The server under test.
  web::SocketServer server;

  /// A harness whose accepted sockets pass through `setup` first.
  explicit WsServerHarness(UpgradeAcceptor::SocketSetup setup = nullptr)
      : acceptor(context, server, std::move(setup)) {}
  WsServerHarness(const WsServerHarness&) = delete;
  WsServerHarness& operator=(const WsServerHarness&) = delete;
  ~WsServerHarness() { stop(); }

  /// The endpoint for `pattern`, with handlers that record every call (replace any as needed).
  web::SocketServerBase::Endpoint& recording_endpoint(const std::string& pattern) {
    auto& endpoint = server.endpoint[pattern];
    endpoint.on_open = [this](std::shared_ptr<web::SocketServerBase::Connection> connection) {
      std::lock_guard lock(mutex);
      opened = connection;
      events.push_back({WsEvent::Kind::open});
      changed.notify_all();
    };
    endpoint.on_message = [this](auto, std::shared_ptr<web::SocketServerBase::InMessage> message) {
      record({WsEvent::Kind::message, message->fin_rsv_opcode, message->string()});
    };
    endpoint.on_ping = [this](auto) { record({WsEvent::Kind::ping}); };
    endpoint.on_pong = [this](auto) { record({WsEvent::Kind::pong}); };
    endpoint.on_close = [this](auto, int status, const std::string& reason) {
      record({WsEvent::Kind::close, 0, reason, status});
    };
    endpoint.on_error = [this](auto, const std::error_code& error) {
      record({WsEvent::Kind::error, 0, {}, 0, error});
    };
    return endpoint;
  }

  /// Starts accepting and runs the event loop on its own thread.
  void start() {
    acceptor.start();
    loop = std::thread([this, done = std::move(loop_done)]() mutable {
      context.run();
      done.set_value();
    });
  }

  /// The loopback port to connect to.
  std::uint16_t port() const { return acceptor.port(); }

  /// Adds an event to the record.
  void record(WsEvent event) {
    std::lock_guard lock(mutex);
    events.push_back(std::move(event));
    changed.notify_all();
  }

  /// Every event recorded once at least `count` were, or within `timeout`.
  std::vector<WsEvent> wait_for_events(std::size_t count,
                                       std::chrono::milliseconds timeout = default_timeout) {
    std::unique_lock lock(mutex);
    changed.wait_for(lock, timeout, [&] { return events.size() >= count; });
    return events;
  }

  /// The connection most recently opened, waiting for `on_open` within `timeout`.
  std::shared_ptr<web::SocketServerBase::Connection>
  opened_connection(std::chrono::milliseconds timeout = default_timeout) {
    std::unique_lock lock(mutex);
    changed.wait_for(lock, timeout, [&] { return !opened.expired(); });
    return opened.lock();
  }

  /// Runs `job` on the event loop's thread and waits for it; false when it did not run in time.
  bool run_on_loop(std::function<void()> job) {
    auto ran = std::make_shared<std::promise<void>>();
    auto done = ran->get_future();
    asio::post(context, [job = std::move(job), ran] {
      job();
      ran->set_value();
    });
    return done.wait_for(default_timeout) == std::future_status::ready;
  }

private:
  void stop() {
    if (!loop.joinable())
      return;
    asio::post(context, [this] { acceptor.close_all(); });
    if (loop_finished.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      ADD_FAILURE() << "the event loop still had work after every connection was closed";
      context.stop();
    }
    loop.join();
  }

  UpgradeAcceptor acceptor;
  std::promise<void> loop_done;
  std::future<void> loop_finished = loop_done.get_future();
  std::thread loop;
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<WsEvent> events;
  std::weak_ptr<web::SocketServerBase::Connection> opened;
};

/// A harness with a recording endpoint for "^/ws$" and one client that completed the handshake.
class WsSession {
public:
  /// The server side.
  WsServerHarness harness;
  /// The client side; it connects once `configure` has set the server up.
  std::optional<WsClient> client;
  /// Whether the handshake succeeded and the server called `on_open`.
  bool opened = false;

  /// Sets up the endpoint, lets `configure` adjust the server, starts it and opens the client.
  explicit WsSession(const std::function<void(web::SocketServer&)>& configure = nullptr,
                     UpgradeAcceptor::SocketSetup setup = nullptr)
      : harness(std::move(setup)) {
    harness.recording_endpoint("^/ws$");
    if (configure)
      configure(harness.server);
    harness.start();
    client.emplace(harness.port());
    opened = client->open("/ws") && harness.opened_connection() != nullptr;
  }

  /// The events after `on_open`, once there are `count` of them (or the time-out passed).
  std::vector<WsEvent> events_after_open(std::size_t count) {
    auto events = harness.wait_for_events(count + 1);
    if (!events.empty())
      events.erase(events.begin());
    return events;
  }
};

} // namespace test
