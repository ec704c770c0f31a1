#pragma once

#include "web/asio_compat.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace web::http_detail {

/// Moves the first `n` bytes of `from` to the end of `to`.
void move_bytes(asio::streambuf& from, asio::streambuf& to, std::size_t n);

/// The number at the start of `text` in `base` (white space, sign and, for base 16, "0x" allowed,
/// text after the digits ignored); empty when there are no digits or it exceeds 64 bits.
std::optional<std::uint64_t> parse_unsigned(const std::string& text, int base);

} // namespace web::http_detail
