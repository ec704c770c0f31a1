#pragma once

#include <asio.hpp>

#include <cstddef>
#include <istream>
#include <string>

namespace web {
class SocketServerBase;
} // namespace web

namespace web::websocket {

/// One received message: an input stream over its unmasked payload.
class InMessage : public std::istream {
  friend class web::SocketServerBase;

public:
  /// First frame byte (FIN, RSV1-3, opcode); FIN is set for a message put together from fragments.
  unsigned char fin_rsv_opcode;

private:
  /// Payload bytes received so far, fragments added up.
  std::size_t length;
  /// The unmasked payload.
  asio::streambuf streambuf;

public:
  /// An empty message announced with `length` payload bytes.
  InMessage(unsigned char fin_rsv_opcode, std::size_t length);
  InMessage(const InMessage&) = delete;
  InMessage& operator=(const InMessage&) = delete;

  /// The payload bytes not yet read through the stream; does not consume them.
  std::string string() const;
};

} // namespace web::websocket
