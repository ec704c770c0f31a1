/*
 * Encodes server frame headers, decodes the big-endian length fields of received frames, and
 * checks an announced frame length against the message size limit before any payload is read.
 */
#include "web/ws_server/frame_format.hpp"

#include <limits>

namespace web::websocket {

namespace {

// Writes the low `count` bytes of `value`, most significant first; for 300 with count 2 it puts
// 0x01 then 0x2C.
void put_big_endian(OutMessage& out, std::uint64_t value, std::size_t count) {
  for (std::size_t i = count; i-- > 0;)
    out.put(static_cast<char>((value >> (8 * i)) & 0xFF));
}

} // namespace

std::shared_ptr<OutMessage> encode_frame_header(unsigned char fin_rsv_opcode,
                                                std::size_t payload_size) {
  auto header = std::make_shared<OutMessage>(max_header_size);
  header->put(static_cast<char>(fin_rsv_opcode));
  // Picks the shortest form: below 126 the length fits in the second byte itself, 126 to 65535
  // takes marker 126 plus 2 bytes, and anything larger takes 127 plus 8 bytes. The mask bit is
  // never set, since server frames go out unmasked.
  if (payload_size < length_16_bit)
    header->put(static_cast<char>(payload_size));
  else if (payload_size <= 0xFFFF) {
    header->put(static_cast<char>(length_16_bit));
    put_big_endian(*header, payload_size, 2);
  } else {
    header->put(static_cast<char>(length_64_bit));
    put_big_endian(*header, payload_size, 8);
  }
  return header;
}

std::uint64_t decode_big_endian(const unsigned char* bytes, std::size_t count) noexcept {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < count; ++i)
    value = (value << 8) | bytes[i];
  return value;
}

bool exceeds_message_limit(std::size_t in_progress, std::size_t length,
                           std::size_t limit) noexcept {
  constexpr auto size_max = std::numeric_limits<std::size_t>::max();
  // Rejects a length that adding the 4-byte key would overflow, so the key-plus-payload count the
  // reader asks for cannot wrap.
  if (length > size_max - masking_key_size)
    return true;
  // Subtracts instead of adding so the sum cannot wrap: with limit 100 and length 60, having 50 in
  // progress gives 50 > 40, so the frame is too big.
  return length > limit || in_progress > limit - length;
}

} // namespace web::websocket
