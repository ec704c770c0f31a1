#pragma once

#include <asio.hpp>

#include <chrono>
#include <memory>
#include <string>
#include <system_error>
#include <utility>

namespace web {

using io_context = asio::io_context;
using error_code = std::error_code;
using errc = std::errc;
using system_error = std::system_error;
using std::make_error_code;

/// Makes a stopped event loop runnable again.
inline void restart(io_context& context) {
  context.restart();
}

/// Parses a textual IPv4 or IPv6 address; throws `system_error` when it is not one.
inline asio::ip::address make_address(const std::string& str) {
  return asio::ip::make_address(str);
}

/// The executor a socket's operations run on.
template <class Socket> auto get_executor(Socket& socket) {
  return socket.get_executor();
}

/// A steady timer on the socket's executor that expires `seconds` from now.
template <class Socket>
std::unique_ptr<asio::steady_timer> make_steady_timer(Socket& socket, long seconds) {
  return std::make_unique<asio::steady_timer>(get_executor(socket), std::chrono::seconds(seconds));
}

/// Queues `handler` on the event loop.
template <class Handler> void post(io_context& context, Handler&& handler) {
  asio::post(context, std::forward<Handler>(handler));
}

} // namespace web
