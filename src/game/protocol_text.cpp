/*
 * Reads the words and numbers of game commands. nextWord splits a payload at blanks, readNumber
 * turns text into an int32 without overflowing, and the two command readers skip the command word
 * first.
 */
#include "game/protocol_text.hpp"

#include <cctype>
#include <utility>

namespace game {

std::string nextWord(std::string& text) {
  const auto blank = text.find(' ');
  if (blank == std::string::npos)
    return std::exchange(text, {});
  std::string word = text.substr(0, blank);
  // Drops the blank as well, so "join  2" leaves " 2", which readNumber still accepts after
  // skipping white space.
  text.erase(0, blank + 1);
  return word;
}

std::optional<std::int32_t> readNumber(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
    ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    negative = text[at] == '-';
    ++at;
  }
  // The magnitude of INT32_MIN still fits; anything beyond it is refused before it can overflow.
  constexpr std::int64_t largest_magnitude = std::int64_t{1} << 31;
  const std::size_t first_digit = at;
  std::int64_t magnitude = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    magnitude = magnitude * 10 + (text[at] - '0');
    if (magnitude > largest_magnitude)
      return std::nullopt;
  }
  // Without a minus sign, 2147483648 does not fit in an int32 and is refused; with one, it is
  // INT32_MIN.
  if (at == first_digit || (!negative && magnitude == largest_magnitude))
    return std::nullopt;
  return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

std::optional<std::int32_t> readCommandNumber(std::string payload) {
  nextWord(payload);
  return readNumber(payload);
}

std::optional<ChecksumReport> readChecksumReport(std::string payload) {
  nextWord(payload);
  // The number must be a word of its own: "check 5x y" reads 5, while "check" alone leaves nothing
  // and fails.
  const auto messageNumber = readNumber(nextWord(payload));
  if (!messageNumber)
    return std::nullopt;
  return ChecksumReport{*messageNumber, std::move(payload)};
}

} // namespace game
