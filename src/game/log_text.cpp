/*
 * Formats text for the log. escapeForLog keeps peer text on one line, errorReport and
 * connectionIdentity build the parts of event lines, and writeLogLine writes and flushes each
 * line.
 */
#include "game/log_text.hpp"

#include <sstream>

namespace game {

std::string escapeForLog(std::string_view text) {
  constexpr char hex_digits[] = "0123456789abcdef";
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    // Read as unsigned, so bytes from 0x80 up pass through unchanged; byte 0x1B becomes \x1b.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\')
      escaped += "\\\\";
    else if (c == '\n')
      escaped += "\\n";
    else if (c == '\r')
      escaped += "\\r";
    else if (c == '\t')
      escaped += "\\t";
    else if (byte < 0x20 || byte == 0x7F)
      escaped += {'\\', 'x', hex_digits[byte >> 4], hex_digits[byte & 0x0F]};
    else
      escaped += c;
  }
  return escaped;
}

std::string errorReport(const std::error_code& error) {
  return std::string("Error: ") + error.category().name() + ":" + std::to_string(error.value()) +
         ", error message: " + error.message();
}

std::string connectionIdentity(const void* connection) {
  std::ostringstream identity;
  identity << connection;
  return identity.str();
}

void writeLogLine(std::ostream& log, std::string_view line) {
  log << line << '\n' << std::flush;
}

} // namespace game
