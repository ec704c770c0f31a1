#pragma once

#include <asio.hpp>

#include <cstddef>
#include <ostream>

namespace web::websocket {

class Connection;

/// A message being built for sending: an output stream into its own growable buffer.
class OutMessage : public std::ostream {
  friend class Connection;

  /// The bytes written so far.
  asio::streambuf streambuf;

public:
  /// An empty message.
  OutMessage();
  /// An empty message with room for `capacity` bytes reserved.
  explicit OutMessage(std::size_t capacity);
  OutMessage(const OutMessage&) = delete;
  OutMessage& operator=(const OutMessage&) = delete;

  /// Number of bytes written so far.
  std::size_t size() const noexcept { return streambuf.size(); }
};

} // namespace web::websocket
