/*
 * Opens, configures and tears down the listening side of `ServerBase`. `start` opens, binds and
 * listens, issues the first accept and posts the port callback. With an internal loop, it then
 * runs that loop on `config.thread_pool_size` threads and joins them. `stop` closes the acceptor
 * and every registered connection, then stops an internal loop. `start_stop_mutex` keeps the two
 * apart, except while the loop runs.
 */
#include "web/http_server/server_base.hpp"

#include "web/http_server/connection.hpp"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace web {

namespace {
constexpr int listen_backlog = 4096;
constexpr int fast_open_queue_length = 5;
} // namespace

ServerBase::ServerBase(std::uint16_t port)
    : config(port), connections(std::make_shared<Connections>()),
      handler_runner(std::make_shared<ScopeRunner>()) {}

// Closing the gate first waits out handlers already inside and turns away later ones, so none
// touches the server while it is stopped and destroyed.
ServerBase::~ServerBase() {
  handler_runner->stop();
  stop();
}

void ServerBase::start(const std::function<void(std::uint16_t port)>& callback) {
  std::unique_lock<std::mutex> lock(start_stop_mutex);

  // An empty address means IPv6 any; the retry below falls back to IPv4 when that family is
  // unsupported.
  asio::ip::tcp::endpoint endpoint =
      config.address.empty() ? asio::ip::tcp::endpoint(asio::ip::tcp::v6(), config.port)
                             : asio::ip::tcp::endpoint(make_address(config.address), config.port);
  if (!io_service) {
    io_service = std::make_shared<io_context>();
    internal_io_service = true;
  }
  if (!acceptor)
    acceptor = std::make_unique<asio::ip::tcp::acceptor>(*io_service);

  error_code ec;
  acceptor->open(endpoint.protocol(), ec);
  if (ec == asio::error::address_family_not_supported && config.address.empty()) {
    endpoint = asio::ip::tcp::endpoint(asio::ip::tcp::v4(), config.port);
    ec.clear();
    acceptor->open(endpoint.protocol(), ec);
  }
  if (ec)
    throw system_error(ec, "open");
  acceptor->set_option(asio::socket_base::reuse_address(config.reuse_address));
  if (config.fast_open) {
    // Fast Open is an optimisation; a kernel that refuses it still serves.
    const int queue_length = fast_open_queue_length;
    ::setsockopt(acceptor->native_handle(), IPPROTO_TCP, TCP_FASTOPEN, &queue_length,
                 sizeof queue_length);
  }
  acceptor->bind(endpoint);
  after_bind();
  // Read after binding, so a configured port 0 reports the port the system chose.
  const std::uint16_t port = acceptor->local_endpoint().port();
  acceptor->listen(listen_backlog);
  accept();

  // A loop stopped by an earlier `stop` must be restarted, or `run` would return at once.
  if (internal_io_service && io_service->stopped())
    restart(*io_service);
  if (callback)
    post(*io_service, [callback, port] { callback(port); });
  if (!internal_io_service)
    return;

  threads.clear();
  for (std::size_t c = 1; c < config.thread_pool_size; ++c)
    threads.emplace_back([context = io_service] { context->run(); });
  // Unlocked while running so `stop` can take the mutex. A pool size of 3 runs two extra threads
  // plus this one; a size of 0 runs none here.
  lock.unlock();
  if (config.thread_pool_size > 0)
    io_service->run();
  lock.lock();
  for (auto& thread : threads)
    thread.join();
}

void ServerBase::stop() noexcept {
  std::lock_guard<std::mutex> lock(start_stop_mutex);
  if (!acceptor)
    return;
  error_code ignored;
  acceptor->close(ignored);
  {
    LockGuard connections_lock(connections->mutex);
    for (auto* connection : connections->set)
      connection->close();
    connections->set.clear();
  }
  if (internal_io_service)
    io_service->stop();
}

void ServerBase::report_error(const std::shared_ptr<Request>& request, const error_code& ec) {
  if (on_error)
    on_error(request, ec);
}

} // namespace web
