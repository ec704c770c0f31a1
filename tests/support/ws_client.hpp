#pragma once

#include "support/tcp_client.hpp"

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace test {

/// The key of the sample handshake in RFC 6455, section 1.3.
inline constexpr std::string_view sample_websocket_key = "dGhlIHNhbXBsZSBub25jZQ==";
/// The accept value that RFC 6455 gives for `sample_websocket_key`.
inline constexpr std::string_view sample_websocket_accept = "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=";

/// How a frame announces its payload length.
enum class LengthForm { shortest, extended_16, extended_64 };

/// A masking key as four bytes.
using MaskingKey = std::array<unsigned char, 4>;

/// The masking key of the masked example in RFC 6455, section 5.7.
inline constexpr MaskingKey sample_masking_key{0x37, 0xfa, 0x21, 0x3d};

/// Appends the low `count` bytes of `value`, most significant first.
inline void append_big_endian(std::string& bytes, std::uint64_t value, int count) {
  for (int i = count - 1; i >= 0; --i)
    bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
}

/// Frame header bytes for a payload of `size` bytes; a `key` makes it a masked frame's header.
inline std::string encode_frame_header(unsigned char fin_rsv_opcode, std::uint64_t size,
                                       LengthForm form, const MaskingKey* key) {
  if (form == LengthForm::shortest && size >= 126)
    form = size <= 0xFFFF ? LengthForm::extended_16 : LengthForm::extended_64;
  const unsigned char mask = key ? 0x80 : 0x00;
  std::string header(1, static_cast<char>(fin_rsv_opcode));
  switch (form) {
  case LengthForm::shortest:
    header += static_cast<char>(mask | size);
    break;
  case LengthForm::extended_16:
    header += static_cast<char>(mask | 126);
    append_big_endian(header, size, 2);
    break;
  case LengthForm::extended_64:
    header += static_cast<char>(mask | 127);
    append_big_endian(header, size, 8);
    break;
  }
  if (key)
    header.append(reinterpret_cast<const char*>(key->data()), key->size());
  return header;
}

/// A client frame: `payload` masked with `key`, its length in the requested form.
inline std::string masked_frame(unsigned char fin_rsv_opcode, std::string_view payload,
                                LengthForm form = LengthForm::shortest,
                                const MaskingKey& key = sample_masking_key) {
  std::string frame = encode_frame_header(fin_rsv_opcode, payload.size(), form, &key);
  for (std::size_t i = 0; i < payload.size(); ++i)
    frame += static_cast<char>(static_cast<unsigned char>(payload[i]) ^ key[i % 4]);
  return frame;
}

/// A frame as a server sends it: unmasked, shortest length form.
inline std::string unmasked_frame(unsigned char fin_rsv_opcode, std::string_view payload) {
  return encode_frame_header(fin_rsv_opcode, payload.size(), LengthForm::shortest, nullptr)
      .append(payload);
}

/// The payload of a close frame: the status, most significant byte first, then the reason.
inline std::string close_payload(std::uint16_t status, std::string_view reason = "") {
  std::string payload{static_cast<char>(status >> 8), static_cast<char>(status & 0xFF)};
  return payload.append(reason);
}

/// An opening handshake request; `extra_lines` are whole header lines, each ending in "\r\n".
inline std::string handshake_request(std::string_view path,
                                     std::string_view key = sample_websocket_key,
                                     std::string_view extra_lines = "") {
  std::string request = "GET ";
  request.append(path).append(" HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n");
  request.append("Connection: Upgrade\r\nSec-WebSocket-Version: 13\r\n");
  if (!key.empty())
    request.append("Sec-WebSocket-Key: ").append(key).append("\r\n");
  return request.append(extra_lines).append("\r\n");
}

/// One frame received from a server.
struct WsFrame {
  /// First byte: FIN, RSV1-3, opcode.
  unsigned char fin_rsv_opcode = 0;
  /// Whether the mask bit was set (a server must never set it).
  bool masked = false;
  /// The payload, unmasked when it was masked.
  std::string payload;
};

/// Blocking loopback WebSocket client for byte-exact checks; every wait is bounded.
class WsClient {
public:
  /// Connects to 127.0.0.1:`port`; no handshake yet.
  explicit WsClient(std::uint16_t port,
                    std::chrono::milliseconds timeout = std::chrono::milliseconds(5000))
      : tcp_client(port, timeout) {}

  /// Sends an opening handshake request and returns the response head up to its empty line
  /// (or what arrived before the peer closed or the time-out passed).
  std::string handshake(std::string_view path, std::string_view key = sample_websocket_key,
                        std::string_view extra_lines = "") {
    tcp_client.send(handshake_request(path, key, extra_lines));
    return tcp_client.read_until("\r\n\r\n");
  }

  /// Handshakes and tells whether the server switched protocols.
  bool open(std::string_view path) { return handshake(path).rfind("HTTP/1.1 101 ", 0) == 0; }

  /// Sends one masked frame.
  void send_frame(unsigned char fin_rsv_opcode, std::string_view payload,
                  LengthForm form = LengthForm::shortest) {
    tcp_client.send(masked_frame(fin_rsv_opcode, payload, form));
  }

  /// Sends a final text frame.
  void send_text(std::string_view text) { send_frame(0x81, text); }

  /// The next frame, or nothing when it did not arrive whole within the time-out.
  std::optional<WsFrame> read_frame() {
    const std::string head = tcp_client.read_exactly(2);
    if (head.size() != 2)
      return std::nullopt;
    WsFrame frame;
    frame.fin_rsv_opcode = static_cast<unsigned char>(head[0]);
    frame.masked = static_cast<unsigned char>(head[1]) & 0x80;
    std::uint64_t size = static_cast<unsigned char>(head[1]) & 0x7F;
    const std::size_t length_bytes = size == 126 ? 2 : (size == 127 ? 8 : 0);
    if (length_bytes) {
      const std::string extended = tcp_client.read_exactly(length_bytes);
      if (extended.size() != length_bytes)
        return std::nullopt;
      size = 0;
      for (unsigned char byte : extended)
        size = (size << 8) | byte;
    }
    std::string key;
    if (frame.masked && (key = tcp_client.read_exactly(4)).size() != 4)
      return std::nullopt;
    frame.payload = tcp_client.read_exactly(size);
    if (frame.payload.size() != size)
      return std::nullopt;
    for (std::size_t i = 0; frame.masked && i < size; ++i)
      frame.payload[i] = static_cast<char>(frame.payload[i] ^ key[i % 4]);
    return frame;
  }

  /// The underlying TCP client, for raw bytes and end-of-connection checks.
  TcpClient& tcp() { return tcp_client; }

private:
  TcpClient tcp_client;
};

} // namespace test
