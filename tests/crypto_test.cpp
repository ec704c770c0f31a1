/*
 * Tests the Base64 encoder, SHA-1 with repeated passes and the generic message digest against
 * known values. It also checks the WebSocket accept-key computation for a sample key.
 */
#include "web/crypto.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using web::Crypto;

// Renders bytes as lowercase hex, high nibble first, so digests compare as readable text.
std::string hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

TEST(Base64, MatchesTheRfc4648Vectors) {
  const std::pair<std::string, std::string> vectors[] = {{"", ""},
                                                         {"f", "Zg=="},
                                                         {"fo", "Zm8="},
                                                         {"foo", "Zm9v"},
                                                         {"foob", "Zm9vYg=="},
                                                         {"fooba", "Zm9vYmE="},
                                                         {"foobar", "Zm9vYmFy"}};
  for (const auto& [input, expected] : vectors)
    EXPECT_EQ(Crypto::Base64::encode(input), expected) << input;
}

// Zero bytes must not end the input early, and 0xFB 0xFF produces the '+' and '/' characters and
// one '=' of padding.
TEST(Base64, EncodesZeroBytesAndHighBytesInFull) {
  EXPECT_EQ(Crypto::Base64::encode(std::string("\0\0\0", 3)), "AAAA");
  EXPECT_EQ(Crypto::Base64::encode(std::string("\xFB\xFF", 2)), "+/8=");
}

// 333 full groups of 3 plus one leftover byte give 333 × 4 + 4 = 1336 characters, all on one line.
TEST(Base64, NeverBreaksLongOutputIntoLines) {
  const std::string input(1000, 'x');
  const auto encoded = Crypto::Base64::encode(input);
  EXPECT_EQ(encoded.size(), 1336u);
  EXPECT_EQ(encoded.find_first_of("\r\n"), std::string::npos);
}

TEST(Sha1, MatchesKnownDigests) {
  EXPECT_EQ(hex(Crypto::sha1("abc")), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(hex(Crypto::sha1("")), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  // A zero byte in the middle is hashed, not taken as the end of the input.
  EXPECT_NE(Crypto::sha1(std::string("a\0b", 3)), Crypto::sha1("a"));
  EXPECT_EQ(Crypto::sha1(std::string("a\0b", 3)).size(), 20u);
}

// A count of 0 behaves like 1, and each further pass hashes the previous digest again.
TEST(Sha1, IterationsCountTheTotalPasses) {
  const auto once = Crypto::sha1("abc", 1);
  EXPECT_EQ(Crypto::sha1("abc", 0), once);
  EXPECT_EQ(Crypto::sha1("abc", 2), Crypto::sha1(once, 1));
  EXPECT_EQ(Crypto::sha1("abc", 3), Crypto::sha1(Crypto::sha1(once)));
}

TEST(MessageDigest, ReturnsExactlyTheRequestedLength) {
  EXPECT_EQ(Crypto::message_digest("abc", EVP_sha1(), 20), Crypto::sha1("abc"));
  // A shorter length than the digest's size is not overrun; it keeps the leading bytes.
  EXPECT_EQ(Crypto::message_digest("abc", EVP_sha1(), 4), Crypto::sha1("abc").substr(0, 4));
  // A SHA-256 digest is 32 bytes, shown as 64 hex digits.
  EXPECT_EQ(hex(Crypto::message_digest("abc", EVP_sha256(), 32)),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// Does the same computation as accept_key: appends the fixed GUID to the key, hashes it once and
// Base64-encodes the digest.
TEST(HandshakeAccept, GivesThePublishedValueForTheSampleKey) {
  const std::string key = "dGhlIHNhbXBsZSBub25jZQ==";
  EXPECT_EQ(Crypto::Base64::encode(Crypto::sha1(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11")),
            "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
}

} // namespace
