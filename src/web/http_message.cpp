/*
 * Parses an HTTP request head from a stream and supplies the ASCII case-folding equality and hash
 * that key the header multimap. RequestMessage::parse reads the request line, then hands the same
 * stream to HttpHeader::parse, so the header block must follow directly. `fold` is the only case
 * rule, and both the equality and the hash use it, so names that compare equal always land in the
 * same bucket.
 */
#include "web/http_message.hpp"

#include <algorithm>
#include <cstdint>

namespace web {
namespace {

// The C locale's tolower: only 'A' to 'Z' change, so no locale can fold other bytes.
constexpr unsigned char fold(unsigned char byte) noexcept {
  return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte + ('a' - 'A')) : byte;
}

} // namespace

bool case_insensitive_equal(const std::string& str1, const std::string& str2) noexcept {
  // Comparing sizes first rejects strings of different length without a scan. Only ASCII letters
  // fold, so "Host" equals "hOST", but bytes outside 'A' to 'Z' must match exactly.
  return str1.size() == str2.size() &&
         std::equal(str1.begin(), str1.end(), str2.begin(), [](char a, char b) {
           return fold(static_cast<unsigned char>(a)) == fold(static_cast<unsigned char>(b));
         });
}

std::size_t CaseInsensitiveHash::operator()(const std::string& str) const noexcept {
  std::uint64_t h = 0;
  for (char c : str) {
    const unsigned char folded = fold(static_cast<unsigned char>(c));
    // 0xFF widens to all bits set, as the folding function's EOF-valued result did historically;
    // bucket placement of stored maps depends on the exact value.
    const std::uint64_t v = folded == 0xFF ? ~std::uint64_t{0} : folded;
    // The shifts feed every earlier byte into each step, so order matters. "AB" and "ab" fold to
    // the same bytes and so hash alike.
    h ^= v + 0x9E3779B9u + (h << 6) + (h >> 2);
  }
  return static_cast<std::size_t>(h);
}

CaseInsensitiveMultimap HttpHeader::parse(std::istream& stream) {
  CaseInsensitiveMultimap result;
  std::string line;
  // Each getline consumes its line, including the colon-less line that ends the block, so the
  // stream is left just after that line.
  while (std::getline(stream, line)) {
    const auto colon = line.find(':');
    if (colon == std::string::npos)
      break;
    auto value_start = colon + 1;
    // Leading spaces are skipped, but at least one byte is kept. For "Host: x\r" the colon is at
    // 4, value_start moves from 5 to 6, and the value is "x".
    while (value_start + 1 < line.size() && line[value_start] == ' ')
      ++value_start;
    // "A:" with nothing after the colon is dropped, while "A:\r" is kept with an empty value.
    // Names are taken verbatim, spaces included.
    if (value_start < line.size()) {
      const auto value_end = line.size() - (line.back() == '\r' ? 1 : 0);
      result.emplace(line.substr(0, colon), line.substr(value_start, value_end - value_start));
    }
  }
  return result;
}

bool RequestMessage::parse(std::istream& stream, std::string& method, std::string& path,
                           std::string& query_string, std::string& version,
                           CaseInsensitiveMultimap& header) {
  std::string line;
  if (!std::getline(stream, line))
    return false;
  const auto method_end = line.find(' ');
  if (method_end == std::string::npos)
    return false;
  method = line.substr(0, method_end);

  std::size_t query_start = std::string::npos;
  std::size_t path_and_query_string_end = std::string::npos;
  // Only the first "?" splits the target, and later ones stay in the query string. For "GET /a?b=1
  // HTTP/1.1" the path is "/a" and the query string is "b=1".
  for (auto i = method_end + 1; i < line.size(); ++i) {
    if (line[i] == '?' && query_start == std::string::npos && i + 1 < line.size())
      query_start = i + 1;
    else if (line[i] == ' ') {
      path_and_query_string_end = i;
      break;
    }
  }
  if (path_and_query_string_end == std::string::npos)
    return false;
  // Without a "?", the query string output keeps whatever the caller passed in.
  if (query_start != std::string::npos) {
    path = line.substr(method_end + 1, query_start - 1 - (method_end + 1));
    query_string = line.substr(query_start, path_and_query_string_end - query_start);
  } else {
    path = line.substr(method_end + 1, path_and_query_string_end - (method_end + 1));
  }

  // The text between that space and the next "/" must be exactly "HTTP", case included.
  const auto protocol_end = line.find('/', path_and_query_string_end + 1);
  if (protocol_end == std::string::npos)
    return false;
  if (line.compare(path_and_query_string_end + 1, protocol_end - path_and_query_string_end - 1,
                   "HTTP") != 0)
    return false;
  // The request line's last byte is its carriage return and is dropped unseen.
  const auto version_start = protocol_end + 1;
  version = version_start < line.size()
                ? line.substr(version_start, line.size() - version_start - 1)
                : std::string();
  header = HttpHeader::parse(stream);
  return true;
}

} // namespace web
