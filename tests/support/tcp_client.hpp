#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace test {

/// Blocking loopback TCP client for byte-exact checks; every wait is bounded by `timeout`.
class TcpClient {
public:
  /// Connects to 127.0.0.1:`port`.
  explicit TcpClient(std::uint16_t port,
                     std::chrono::milliseconds timeout = std::chrono::milliseconds(5000))
      : timeout(timeout), fd(::socket(AF_INET, SOCK_STREAM, 0)) {
    if (fd < 0)
      throw std::runtime_error("socket failed");
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      ::close(fd);
      throw std::runtime_error("connect failed");
    }
  }
  TcpClient(const TcpClient&) = delete;
  TcpClient& operator=(const TcpClient&) = delete;
  ~TcpClient() { ::close(fd); }

  /// The local port of the connection.
  std::uint16_t local_port() const {
    sockaddr_in address{};
    socklen_t size = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    return ntohs(address.sin_port);
  }

  /// Writes all of `bytes` (a failure, such as a reset by the peer, is ignored).
  void send(std::string_view bytes) {
    while (!bytes.empty()) {
      const auto n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0)
        return;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }

  /// Ends the sending direction, as a client does after its last request.
  void shutdown_write() { ::shutdown(fd, SHUT_WR); }

  /// Exactly `n` bytes, or fewer when the peer closed or the time-out passed first.
  std::string read_exactly(std::size_t n) {
    while (buffer.size() < n && fill()) {
    }
    return take(std::min(n, buffer.size()));
  }

  /// Bytes up to and including `delimiter`, or everything received when it never came.
  std::string read_until(std::string_view delimiter) {
    std::size_t found;
    while ((found = buffer.find(delimiter)) == std::string::npos && fill()) {
    }
    return take(found == std::string::npos ? buffer.size() : found + delimiter.size());
  }

  /// Everything until the peer closes (or the time-out passes).
  std::string read_all() {
    while (fill()) {
    }
    return take(buffer.size());
  }

  /// True when the peer closed the connection (end of stream or reset) within the time-out,
  /// after any bytes still to come; those bytes are returned through `rest` when given.
  bool closed_by_peer(std::string* rest = nullptr) {
    while (fill()) {
    }
    if (rest)
      *rest = take(buffer.size());
    return peer_closed;
  }

  /// True when nothing arrives and the connection stays open for `wait`.
  bool silent_for(std::chrono::milliseconds wait) {
    pollfd p{fd, POLLIN, 0};
    return buffer.empty() && ::poll(&p, 1, static_cast<int>(wait.count())) == 0;
  }

private:
  // One receive; false when the peer closed or nothing came within the time-out.
  bool fill() {
    if (peer_closed)
      return false;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0)
      return false;
    char chunk[65536];
    const auto n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) {
      peer_closed = true;
      return false;
    }
    buffer.append(chunk, static_cast<std::size_t>(n));
    return true;
  }

  std::string take(std::size_t n) {
    std::string head = buffer.substr(0, n);
    buffer.erase(0, n);
    return head;
  }

  std::chrono::milliseconds timeout;
  int fd;
  std::string buffer;
  bool peer_closed = false;
};

} // namespace test
