#pragma once

#include <cstddef>
#include <string>

#include <openssl/evp.h>

namespace web {

/// Digest and Base64 helpers of the WebSocket handshake.
class Crypto {
public:
  /// Base64 as RFC 4648 defines it.
  class Base64 {
  public:
    /// Padded Base64 text of `input` without line breaks; empty when the encoder fails.
    static std::string encode(const std::string& input);
  };

  /// The `digest_length` bytes of `evp_md` applied to `str`.
  static std::string message_digest(const std::string& str, const EVP_MD* evp_md,
                                    std::size_t digest_length);

  /// SHA-1 applied `iterations` times in all (at least once); 20 raw bytes.
  static std::string sha1(const std::string& input, std::size_t iterations = 1);
};

} // namespace web
