/*
 * Exercises the server's life cycle over real sockets: starting on port 0 and reporting the bound
 * port, failing to bind or parse an address, stopping and restarting, a thread pool, an event loop
 * supplied from outside, time-outs, handing a socket to an upgrade hook, and destruction while
 * connections or held responses are live. Helpers install a path-echoing GET handler, open clients
 * stopped at different stages of a request, and check that they are closed with nothing sent.
 * ExternalLoop owns an io_context kept busy by a work guard until drains_within releases it, which
 * lets a test see whether the server left work behind.
 */
#include "support/http_test_server.hpp"
#include "support/tcp_client.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Request = web::ServerBase::Request;
using Response = web::ServerBase::Response;

const std::string get_hello = "GET /hello HTTP/1.1\r\n\r\n";

// Every GET answers 200 with the request path as body, so /hello gives a 6-byte body.
void answer_with_path(web::ServerBase& server) {
  server.default_resource["GET"] = [](std::shared_ptr<Response> response,
                                      std::shared_ptr<Request> request) {
    response->write(web::StatusCode::success_ok, request->path);
  };
}

// Clients caught at every stage before an answer: connected only, half a header, half a body.
std::vector<std::unique_ptr<test::TcpClient>> open_clients_in_flight(std::uint16_t port) {
  std::vector<std::unique_ptr<test::TcpClient>> clients;
  clients.push_back(std::make_unique<test::TcpClient>(port));
  clients.push_back(std::make_unique<test::TcpClient>(port));
  // Stops inside a header name, before the header's end.
  clients.back()->send("GET / HTTP/1.1\r\nHo");
  clients.push_back(std::make_unique<test::TcpClient>(port));
  // Announces 100 body bytes but sends 7, so the server keeps waiting for content.
  clients.back()->send("POST / HTTP/1.1\r\nContent-Length: 100\r\n\r\npartial");
  return clients;
}

void expect_closed_without_answer(std::vector<std::unique_ptr<test::TcpClient>>& clients) {
  for (auto& client : clients) {
    std::string rest;
    EXPECT_TRUE(client->closed_by_peer(&rest));
    // rest must be empty: these clients are closed without even a status line.
    EXPECT_EQ(rest, "");
  }
}

// An event loop owned by the test, run on a thread of its own once `run` is called.
class ExternalLoop {
public:
  ExternalLoop() = default;
  ExternalLoop(const ExternalLoop&) = delete;
  ExternalLoop& operator=(const ExternalLoop&) = delete;
  // Stopping the context makes run return even though the work guard still holds it, so the join
  // cannot hang; if run was never called the thread is not joinable.
  ~ExternalLoop() {
    context->stop();
    if (thread.joinable())
      thread.join();
  }

  void run() {
    // finished is set only when context->run returns, which is what drains_within waits for.
    thread = std::thread([this] {
      context->run();
      finished.set_value();
    });
  }

  // Lets `run` return once no work is left; true when it did within `timeout`.
  bool drains_within(std::chrono::milliseconds timeout) {
    // Dropping the guard lets run return once no handlers or operations remain; anything the
    // server left pending keeps the loop running past the timeout.
    work.reset();
    return done.wait_for(timeout) == std::future_status::ready;
  }

  // Shared so that a server can be given the same context through its io_service.
  std::shared_ptr<asio::io_context> context = std::make_shared<asio::io_context>();

private:
  // Declared after context, so it is built on an existing context; it keeps run from returning
  // while the loop is idle.
  asio::executor_work_guard<asio::io_context::executor_type> work = asio::make_work_guard(*context);
  std::promise<void> finished;
  std::future<void> done = finished.get_future();
  std::thread thread;
};

TEST(HttpServerStart, PortZeroReportsTheBoundPortAndServesOnIt) {
  test::HttpTestServer http;
  answer_with_path(http.server);
  const auto port = http.start();
  // Port 0 lets the system pick a free port, and start returns the one actually bound.
  ASSERT_NE(port, 0);

  test::TcpClient client(port);
  client.send(get_hello);
  EXPECT_EQ(test::read_response(client), "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\n/hello");
}

TEST(HttpServerStart, ThrowsWhenThePortIsInUseAndNeverReportsAPort) {
  test::HttpTestServer first;
  const auto port = first.start();

  web::Server second;
  second.config.port = port;
  second.config.address = "127.0.0.1";
  bool reported = false;
  try {
    // Binding a port that first already holds makes start itself throw address_in_use.
    second.start([&](std::uint16_t) { reported = true; });
    ADD_FAILURE() << "start returned on a port in use";
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code(), asio::error::address_in_use);
  }
  // Polling runs any handlers already queued, showing that no port report was ever scheduled.
  second.io_service->poll();
  EXPECT_FALSE(reported);
}

TEST(HttpServerStart, ThrowsOnAnAddressThatDoesNotParse) {
  web::Server server;
  // A name that is not a numeric address fails to parse, and start throws system_error.
  server.config.address = "not-an-address";
  EXPECT_THROW(server.start(), std::system_error);
}

TEST(HttpServerStop, ClosesLiveConnectionsAndStartListensAgain) {
  test::HttpTestServer http;
  answer_with_path(http.server);
  test::TcpClient kept_alive(http.start());
  kept_alive.send(get_hello);
  ASSERT_EQ(test::read_response_body(kept_alive), "/hello");

  // stop closes the kept-alive connection, and a following start listens again and serves.
  http.stop();
  EXPECT_TRUE(kept_alive.closed_by_peer());

  test::TcpClient client(http.start());
  client.send(get_hello);
  EXPECT_EQ(test::read_response_body(client), "/hello");
}

TEST(HttpServerThreads, ThreadPoolRunsHandlersOnSeveralThreadsAtOnce) {
  test::HttpTestServer http;
  http.server.config.thread_pool_size = 3;
  std::mutex mutex;
  std::condition_variable entered;
  std::set<std::thread::id> threads_inside;
  // Each handler waits for the others: only three threads can hold three handlers at once.
  http.server.default_resource["GET"] = [&](std::shared_ptr<Response> response,
                                            std::shared_ptr<Request>) {
    std::unique_lock<std::mutex> lock(mutex);
    threads_inside.insert(std::this_thread::get_id());
    entered.notify_all();
    // Each handler waits up to 5 s for all three to be inside; with fewer threads the wait times
    // out and the answer is "alone".
    const bool together = entered.wait_for(lock, 5s, [&] { return threads_inside.size() == 3; });
    response->write(web::StatusCode::success_ok, together ? "together" : "alone");
  };
  const auto port = http.start();

  std::vector<std::unique_ptr<test::TcpClient>> clients;
  for (int i = 0; i < 3; ++i) {
    // Each client is given 10s, more than the handlers' 5 s wait.
    clients.push_back(std::make_unique<test::TcpClient>(port, 10s));
    clients.back()->send(get_hello);
  }
  for (auto& client : clients)
    EXPECT_EQ(test::read_response_body(*client), "together");
}

TEST(HttpServerThreads, ExternalEventLoopIsRunByItsOwnerAndLeftRunningByStop) {
  ExternalLoop loop;
  web::Server server;
  server.config.port = 0;
  server.config.address = "127.0.0.1";
  server.io_service = loop.context;
  answer_with_path(server);

  std::promise<std::uint16_t> port_promise;
  auto reported = port_promise.get_future();
  server.start([&](std::uint16_t port) { port_promise.set_value(port); });
  // With an outside loop, start only queues its work, so nothing, including the port report,
  // happens until the loop thread runs.
  EXPECT_EQ(reported.wait_for(0s), std::future_status::timeout);

  loop.run();
  ASSERT_EQ(reported.wait_for(5s), std::future_status::ready);
  test::TcpClient client(reported.get());
  client.send(get_hello);
  EXPECT_EQ(test::read_response_body(client), "/hello");

  server.stop();
  EXPECT_TRUE(client.closed_by_peer());
  // stop closes the connections but leaves running the context it was handed.
  EXPECT_FALSE(loop.context->stopped());
}

TEST(HttpServerTimeout, RequestTimeoutClosesAClientThatStopsMidHeader) {
  test::HttpTestServer http;
  http.server.config.timeout_request = 1;
  answer_with_path(http.server);
  test::TcpClient slow(http.start());

  const auto began = std::chrono::steady_clock::now();
  slow.send("GET /hello HTTP/1.1\r\nHost: x\r\n");
  std::string rest;
  EXPECT_TRUE(slow.closed_by_peer(&rest));
  // The close must come no sooner than the configured 1 second, allowing 100 ms of slack.
  EXPECT_GE(std::chrono::steady_clock::now() - began, 900ms);
  EXPECT_EQ(rest, "");
  EXPECT_EQ(http.errors.wait_for(1).size(), 1u);
}

TEST(HttpServerUpgrade, HookTakesTheSocketAndTheServerLetsGoOfIt) {
  test::HttpTestServer http;
  http.server.config.timeout_content = 1;
  answer_with_path(http.server);
  http.server.resource["^/chat$"]["GET"] = [](std::shared_ptr<Response> response,
                                              std::shared_ptr<Request>) {
    response->write(web::StatusCode::success_ok, "resource");
  };
  std::mutex mutex;
  std::condition_variable upgraded;
  std::unique_ptr<asio::ip::tcp::socket> taken;
  std::string taken_path;
  http.server.on_upgrade = [&](std::unique_ptr<asio::ip::tcp::socket>& socket,
                               std::shared_ptr<Request> request) {
    std::lock_guard<std::mutex> lock(mutex);
    taken = std::move(socket);
    taken_path = request->path;
    upgraded.notify_all();
  };
  const auto port = http.start();
  test::TcpClient upgrading(port);
  test::TcpClient plain(port);

  upgrading.send("GET /chat HTTP/1.1\r\nupgrade: websocket\r\n\r\n");
  {
    std::unique_lock<std::mutex> lock(mutex);
    ASSERT_TRUE(upgraded.wait_for(lock, 5s, [&] { return taken != nullptr; }));
  }
  EXPECT_EQ(taken_path, "/chat");
  // Longer than the content time-out that was armed when the header arrived.
  EXPECT_TRUE(upgrading.silent_for(1500ms));

  http.stop();
  // stop closes the plain client but not the taken socket, which can still write to the upgrading
  // client.
  EXPECT_TRUE(plain.closed_by_peer());
  EXPECT_TRUE(upgrading.silent_for(100ms));
  asio::write(*taken, asio::buffer(std::string("still mine")));
  EXPECT_EQ(upgrading.read_exactly(10), "still mine");
}

TEST(HttpServerLifetime, DestroyedWithAnInternalLoopWhileRequestsAreInFlight) {
  auto http = std::make_unique<test::HttpTestServer>();
  answer_with_path(http->server);
  const auto port = http->start();
  test::TcpClient kept_alive(port);
  kept_alive.send(get_hello);
  ASSERT_EQ(test::read_response_body(kept_alive), "/hello");
  auto clients = open_clients_in_flight(port);

  // Destroying the server closes every connection, including those stopped mid-request, without
  // answering them.
  http = nullptr;
  EXPECT_TRUE(kept_alive.closed_by_peer());
  expect_closed_without_answer(clients);
}

TEST(HttpServerLifetime, DestroyedWhileItsExternalLoopRunsAndAHandlerStillHoldsAResponse) {
  ExternalLoop loop;
  loop.run();
  std::mutex mutex;
  std::condition_variable handed_over;
  std::shared_ptr<Response> held;
  auto server = std::make_unique<web::Server>();
  server->config.port = 0;
  server->config.address = "127.0.0.1";
  server->io_service = loop.context;
  server->default_resource["GET"] = [&](std::shared_ptr<Response> response,
                                        std::shared_ptr<Request>) {
    std::lock_guard<std::mutex> lock(mutex);
    held = response;
    handed_over.notify_all();
  };
  std::promise<std::uint16_t> port_promise;
  auto reported = port_promise.get_future();
  server->start([&](std::uint16_t port) { port_promise.set_value(port); });
  ASSERT_EQ(reported.wait_for(5s), std::future_status::ready);
  const auto port = reported.get();

  auto clients = open_clients_in_flight(port);
  clients.push_back(std::make_unique<test::TcpClient>(port));
  clients.back()->send(get_hello);
  {
    std::unique_lock<std::mutex> lock(mutex);
    ASSERT_TRUE(handed_over.wait_for(lock, 5s, [&] { return held != nullptr; }));
  }

  // The server goes away while the loop thread keeps running and the handler's response is still
  // held.
  server = nullptr;
  // Released after the server is gone: nothing may be written, called or touched.
  {
    std::lock_guard<std::mutex> lock(mutex);
    held->write(web::StatusCode::success_ok, "too late");
    held = nullptr;
  }
  expect_closed_without_answer(clients);
  // drains_within drops the guard; the loop ending in time shows the destroyed server left no
  // pending operations.
  EXPECT_TRUE(loop.drains_within(5s)) << "handlers of the destroyed server kept the loop busy";
}

} // namespace
