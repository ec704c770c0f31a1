#include "web/crypto.hpp"

#include <algorithm>
#include <climits>
#include <memory>

namespace web {

std::string Crypto::Base64::encode(const std::string& input) {
  if (input.size() > INT_MAX / 4 * 3)
    return {};
  // EVP_EncodeBlock writes the padded text and a terminating NUL, and never breaks lines.
  std::string result((input.size() + 2) / 3 * 4 + 1, '\0');
  const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(result.data()),
                                      reinterpret_cast<const unsigned char*>(input.data()),
                                      static_cast<int>(input.size()));
  result.resize(written > 0 ? static_cast<std::size_t>(written) : 0);
  return result;
}

std::string Crypto::message_digest(const std::string& str, const EVP_MD* evp_md,
                                   std::size_t digest_length) {
  std::string md(digest_length, '\0');
  const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                        &EVP_MD_CTX_free);
  if (!context)
    return md;
  // A failing step leaves zero bytes in the result. Finishing into a full-size buffer keeps a
  // short `digest_length` from being overrun.
  unsigned char digest[EVP_MAX_MD_SIZE] = {};
  unsigned int written = 0;
  EVP_MD_CTX_reset(context.get());
  EVP_DigestInit_ex(context.get(), evp_md, nullptr);
  EVP_DigestUpdate(context.get(), str.data(), str.size());
  EVP_DigestFinal_ex(context.get(), digest, &written);
  md.replace(0, std::min<std::size_t>(written, digest_length),
             reinterpret_cast<const char*>(digest), std::min<std::size_t>(written, digest_length));
  return md;
}

std::string Crypto::sha1(const std::string& input, std::size_t iterations) {
  const EVP_MD* const evp_md = EVP_sha1();
  auto hash = message_digest(input, evp_md, 20);
  for (std::size_t i = 1; i < iterations; ++i)
    hash = message_digest(hash, evp_md, 20);
  return hash;
}

} // namespace web
