#include "game/private_ip.hpp"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <memory>

namespace game {
namespace {

bool startsWith(const std::string& text, const char* prefix) {
  return text.rfind(prefix, 0) == 0;
}

// The non-loopback IPv4 addresses of the host's interfaces, up or down, in the system's order.
std::vector<std::string> interfaceIPv4Addresses() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0)
    return {};
  const std::unique_ptr<ifaddrs, decltype(&freeifaddrs)> owner(list, &freeifaddrs);
  std::vector<std::string> addresses;
  for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
    if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET ||
        (entry->ifa_flags & IFF_LOOPBACK))
      continue;
    char text[INET_ADDRSTRLEN];
    const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
    if (inet_ntop(AF_INET, &address->sin_addr, text, sizeof text))
      addresses.emplace_back(text);
  }
  return addresses;
}

} // namespace

std::string preferredPrivateIP(const std::vector<std::string>& ipv4_addresses) {
  std::string fallback;
  for (const auto& address : ipv4_addresses) {
    if (startsWith(address, "192.168."))
      return address;
    // Only the first four characters are tested for 172, not the private range 172.16-31.
    if (startsWith(address, "10."))
      fallback = address;
    else if (startsWith(address, "172.") && fallback.empty())
      fallback = address;
  }
  return fallback;
}

std::string getPrivateIP() {
  return preferredPrivateIP(interfaceIPv4Addresses());
}

} // namespace game
