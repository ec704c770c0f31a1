#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <system_error>

namespace game {

/// `text` with backslashes and control bytes escaped (\\, \n, \r, \t, \x01), so that peer text
/// can neither split a log line nor forge one.
std::string escapeForLog(std::string_view text);

/// "Error: <category>:<value>, error message: <message>" for `error`.
std::string errorReport(const std::error_code& error);

/// A connection's identity in the log: the address of its object, in hexadecimal with 0x.
std::string connectionIdentity(const void* connection);

/// Appends `line` and a line end to `log` and flushes, so every event reaches the file at once.
void writeLogLine(std::ostream& log, std::string_view line);

} // namespace game
