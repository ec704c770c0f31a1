#pragma once

#include "support/tcp_client.hpp"
#include "web/http_server.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace test {

/// Collects what a server reports to `on_error`, so that a test can wait for the reports.
class ErrorLog {
public:
  /// Makes `server` report to this log.
  void attach(web::ServerBase& server) {
    server.on_error = [this](std::shared_ptr<web::ServerBase::Request>, const std::error_code& ec) {
      std::lock_guard<std::mutex> lock(mutex);
      codes.push_back(ec);
      changed.notify_all();
    };
  }

  /// The reports so far, after waiting up to `timeout` for at least `count` of them.
  std::vector<std::error_code>
  wait_for(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait_for(lock, timeout, [&] { return codes.size() >= count; });
    return codes;
  }

  /// True once `ec` has been reported, waiting up to `timeout` for it.
  bool saw(std::error_code ec, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(
        lock, timeout, [&] { return std::find(codes.begin(), codes.end(), ec) != codes.end(); });
  }

private:
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::error_code> codes;
};

/// Runs a server's `start` on a thread of its own; stops it and joins the thread when destroyed.
class ServerThread {
public:
  /// Starts `server` and waits for its port; rethrows what `start` threw.
  explicit ServerThread(web::ServerBase& server) : server(server) {
    auto port_reported = port_promise.get_future();
    thread = std::thread([this] {
      try {
        this->server.start([this](std::uint16_t port) { port_promise.set_value(port); });
      } catch (...) {
        port_promise.set_exception(std::current_exception());
      }
    });
    try {
      if (port_reported.wait_for(std::chrono::seconds(5)) != std::future_status::ready)
        throw std::runtime_error("the server reported no port");
      bound_port = port_reported.get();
    } catch (...) {
      stop();
      throw;
    }
  }
  ServerThread(const ServerThread&) = delete;
  ServerThread& operator=(const ServerThread&) = delete;
  ~ServerThread() { stop(); }

  /// The port the server reported.
  std::uint16_t port() const { return bound_port; }

  /// Stops the server and waits until `start` has returned.
  void stop() {
    if (!thread.joinable())
      return;
    server.stop();
    thread.join();
  }

private:
  web::ServerBase& server;
  std::promise<std::uint16_t> port_promise;
  std::thread thread;
  std::uint16_t bound_port = 0;
};

/// One response: the head up to the blank line, then as many body bytes as its
/// "Content-Length: " line announces.
inline std::string read_response(TcpClient& client) {
  std::string head = client.read_until("\r\n\r\n");
  const std::string field = "Content-Length: ";
  const auto at = head.find(field);
  if (at == std::string::npos)
    return head;
  const auto length = std::stoul(head.substr(at + field.size()));
  return head + client.read_exactly(length);
}

/// The body of one response.
inline std::string read_response_body(TcpClient& client) {
  const std::string response = read_response(client);
  const auto blank_line = response.find("\r\n\r\n");
  return blank_line == std::string::npos ? std::string() : response.substr(blank_line + 4);
}

/// A `web::Server` on an ephemeral loopback port with its errors logged.
class HttpTestServer {
public:
  /// A server with test-friendly settings; install handlers, then call `start`.
  HttpTestServer() {
    server.config.port = 0;
    server.config.address = "127.0.0.1";
    errors.attach(server);
  }

  /// Starts the server on its own thread and returns its port.
  std::uint16_t start() {
    running = std::make_unique<ServerThread>(server);
    return running->port();
  }

  /// Stops the server and waits for its thread.
  void stop() { running = nullptr; }

  ErrorLog errors;
  web::Server server;

private:
  std::unique_ptr<ServerThread> running;
};

} // namespace test
