#pragma once

#include <string>
#include <vector>

namespace game {

/// The address to show players: the first 192.168.x, else the last 10.x, else the first 172.x,
/// else empty. `ipv4_addresses` are dotted-decimal texts in the order the system lists them.
std::string preferredPrivateIP(const std::vector<std::string>& ipv4_addresses);

/// The host's preferred private IPv4 address in dotted-decimal text, or empty when there is none.
std::string getPrivateIP();

} // namespace game
