#pragma once

#include "web/ws_server/out_message.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace web::websocket {

/// FIN bit of the first frame byte: the last frame of a message.
inline constexpr unsigned char fin_bit = 0x80;
/// Opcode bits of the first frame byte.
inline constexpr unsigned char opcode_bits = 0x0F;
/// MASK bit of the second frame byte.
inline constexpr unsigned char mask_bit = 0x80;
/// Length bits of the second frame byte.
inline constexpr unsigned char length_bits = 0x7F;
/// 7-bit length announcing a 16-bit length.
inline constexpr unsigned char length_16_bit = 126;
/// 7-bit length announcing a 64-bit length.
inline constexpr unsigned char length_64_bit = 127;
/// Bytes of a client frame's masking key.
inline constexpr std::size_t masking_key_size = 4;
/// Longest server frame header.
inline constexpr std::size_t max_header_size = 10;

/// Frame opcodes that the server acts on; every other value is handled as data.
enum class Opcode : unsigned char { continuation = 0, close = 8, ping = 9, pong = 10 };

/// The opcode of a first frame byte.
constexpr Opcode opcode(unsigned char fin_rsv_opcode) noexcept {
  return static_cast<Opcode>(fin_rsv_opcode & opcode_bits);
}

/// First frame byte of a close frame.
inline constexpr unsigned char close_frame = fin_bit | static_cast<unsigned char>(Opcode::close);

/// The header of an unmasked server frame with `payload_size` bytes, in the shortest length form.
std::shared_ptr<OutMessage> encode_frame_header(unsigned char fin_rsv_opcode,
                                                std::size_t payload_size);

/// The unsigned big-endian number held in `count` bytes (at most 8).
std::uint64_t decode_big_endian(const unsigned char* bytes, std::size_t count) noexcept;

/// True when a frame of `length` bytes added to `in_progress` bytes of its message goes over
/// `limit`, or when the frame with its masking key could not be counted in memory at all.
bool exceeds_message_limit(std::size_t in_progress, std::size_t length, std::size_t limit) noexcept;

} // namespace web::websocket
