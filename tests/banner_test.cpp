/*
 * Checks that game::writeBanner writes exactly the expected text for each case, given the bound
 * port, the file root, the configured port and an address.
 */
#include "game/banner.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace {

struct BannerCase {
  std::uint16_t bound_port;
  const char* root;
  std::uint16_t configured_port;
  const char* ip;
  const char* banner;
};

class Banner : public testing::TestWithParam<BannerCase> {};

TEST_P(Banner, IsWrittenExactly) {
  const auto& c = GetParam();
  std::ostringstream out;
  game::writeBanner(out, c.bound_port, c.root, c.configured_port, c.ip);
  EXPECT_EQ(out.str(), c.banner);
}

// The cases show that port 80 is left out of the link and other ports are kept. A configured port
// of 0 is replaced by the bound port, as with 43117, and an empty address drops the browsing line
// entirely.
INSTANTIATE_TEST_SUITE_P(
    Arguments, Banner,
    testing::Values(
        BannerCase{80, ".", 80, "192.168.1.7",
                   "Server (client files + game server) listening on port 80, serving files from "
                   "\".\"\n\nPlay Zentrolux by browsing to http://192.168.1.7 on your tablet / "
                   "phone / computer on this network\n\n"},
        BannerCase{8080, "www", 8080, "10.1.2.3",
                   "Server (client files + game server) listening on port 8080, serving files "
                   "from \"www\"\n\nPlay Zentrolux by browsing to http://10.1.2.3:8080 on your "
                   "tablet / phone / computer on this network\n\n"},
        BannerCase{43117, "client", 0, "10.1.2.3",
                   "Server (client files + game server) listening on port 43117, serving files "
                   "from \"client\"\n\nPlay Zentrolux by browsing to http://10.1.2.3:43117 on your "
                   "tablet / phone / computer on this network\n\n"},
        BannerCase{8080, "www", 8080, "",
                   "Server (client files + game server) listening on port 8080, serving files "
                   "from \"www\"\n\n"}));

} // namespace
