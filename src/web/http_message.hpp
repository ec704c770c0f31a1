#pragma once

#include <cstddef>
#include <istream>
#include <string>
#include <unordered_map>

namespace web {

/// True when both strings are equal once ASCII upper-case letters are folded to lower case.
bool case_insensitive_equal(const std::string& str1, const std::string& str2) noexcept;

/// Header field name equality that ignores ASCII letter case.
class CaseInsensitiveEqual {
public:
  /// Compares the two names with `case_insensitive_equal`.
  bool operator()(const std::string& str1, const std::string& str2) const noexcept {
    return case_insensitive_equal(str1, str2);
  }
};

/// Header field name hash that ignores ASCII letter case.
class CaseInsensitiveHash {
public:
  /// Golden-ratio hash-combine over the folded bytes of the name.
  std::size_t operator()(const std::string& str) const noexcept;
};

/// Header fields: name to value, names compared without regard to ASCII case, repeats kept.
using CaseInsensitiveMultimap =
    std::unordered_multimap<std::string, std::string, CaseInsensitiveHash, CaseInsensitiveEqual>;

/// Parser for a block of header lines.
class HttpHeader {
public:
  /// Reads header lines up to and including the first line without a colon, or to end of stream.
  static CaseInsensitiveMultimap parse(std::istream& stream);
};

/// Parser for a request line followed by its header block.
class RequestMessage {
public:
  /// Fills the outputs from the stream; false when the request line is malformed. Outputs set
  /// before the failing step keep their new values.
  static bool parse(std::istream& stream, std::string& method, std::string& path,
                    std::string& query_string, std::string& version,
                    CaseInsensitiveMultimap& header);
};

} // namespace web
