#pragma once

#include <regex>
#include <string>
#include <utility>

namespace web {

/// An ECMAScript pattern that orders by its source text, so routing tables walk in text order.
class regex_orderable : public std::regex {
public:
  /// The pattern's source text.
  std::string str;

  /// Compiles `regex_cstr`.
  regex_orderable(const char* regex_cstr) : std::regex(regex_cstr), str(regex_cstr) {}
  /// Compiles `regex_str`.
  regex_orderable(std::string regex_str) : std::regex(regex_str), str(std::move(regex_str)) {}

  /// Byte-wise comparison of the source texts.
  bool operator<(const regex_orderable& rhs) const noexcept { return str < rhs.str; }
};

} // namespace web
