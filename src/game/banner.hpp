#pragma once

#include <cstdint>
#include <ostream>
#include <string>

namespace game {

/// Writes the start-up banner: the bound port and the served directory, then, when `ip` is not
/// empty, the address to browse to. Each line is flushed as it is written.
void writeBanner(std::ostream& out, std::uint16_t bound_port, const std::string& static_file_root,
                 std::uint16_t static_file_port, const std::string& ip);

} // namespace game
