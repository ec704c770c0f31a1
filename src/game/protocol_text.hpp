#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace game {

/// A player's checksum for one game message, as read from a "check" message.
struct ChecksumReport {
  /// The game message the checksum belongs to.
  std::int32_t messageNumber;
  /// Everything after the message number, blanks included; may be empty.
  std::string checksum;
};

/// Cuts the first blank-separated word off `text` and returns it; without a blank, takes it all.
std::string nextWord(std::string& text);

/// Decimal int32 after optional white space and sign, up to the first non-digit; empty when
/// there is no digit or the value does not fit.
std::optional<std::int32_t> readNumber(std::string_view text);

/// The number that follows the first word of a command such as "create 3" or "join 2".
std::optional<std::int32_t> readCommandNumber(std::string payload);

/// The message number and checksum of a "check <number> <checksum>" payload.
std::optional<ChecksumReport> readChecksumReport(std::string payload);

} // namespace game
