/*
 * Helpers for reading requests: moving bytes between stream buffers, and parsing unsigned numbers
 * from text.
 */
#include "web/http_server/stream_buffers.hpp"

#include <cerrno>
#include <cstdlib>

namespace web::http_detail {

void move_bytes(asio::streambuf& from, asio::streambuf& to, std::size_t n) {
  to.commit(asio::buffer_copy(to.prepare(n), from.data(), n));
  from.consume(n);
}

std::optional<std::uint64_t> parse_unsigned(const std::string& text, int base) {
  const char* begin = text.c_str();
  char* end = nullptr;
  // Cleared so that an ERANGE left by an earlier call is not mistaken for overflow here.
  errno = 0;
  const auto value = std::strtoull(begin, &end, base);
  if (end == begin || errno == ERANGE)
    return std::nullopt;
  return value;
}

} // namespace web::http_detail
