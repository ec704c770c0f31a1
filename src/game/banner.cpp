#include "game/banner.hpp"

namespace game {

void writeBanner(std::ostream& out, std::uint16_t bound_port, const std::string& static_file_root,
                 std::uint16_t static_file_port, const std::string& ip) {
  // Flushed line by line: standard output is often a pipe or a file watched while we run.
  out << "Server (client files + game server) listening on port " << bound_port
      << ", serving files from \"" << static_file_root << "\"\n\n"
      << std::flush;
  if (ip.empty())
    return;
  // With port 0 the configured value would be useless to a player, so show the bound one.
  const std::uint16_t shown_port = static_file_port == 0 ? bound_port : static_file_port;
  out << "Play Zentrolux by browsing to http://" << ip;
  if (shown_port != 80)
    out << ':' << shown_port;
  out << " on your tablet / phone / computer on this network\n\n" << std::flush;
}

} // namespace game
