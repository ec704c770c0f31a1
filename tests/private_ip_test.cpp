/*
 * Checks which address game::preferredPrivateIP picks from a host's address list, one
 * parameterized test per case. The cases show that 192.168. beats 10. and 172., and that 10. beats
 * 172. Among 10. addresses the later one wins, while among 192.168. or 172. addresses the earlier
 * one wins. A list with no matching text prefix gives the empty string.
 */
#include "game/private_ip.hpp"

#include <gtest/gtest.h>

namespace {

struct PreferenceCase {
  std::vector<std::string> addresses;
  std::string shown;
};

class PreferredPrivateIP : public testing::TestWithParam<PreferenceCase> {};

TEST_P(PreferredPrivateIP, FollowsThePreferenceRules) {
  EXPECT_EQ(game::preferredPrivateIP(GetParam().addresses), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, PreferredPrivateIP,
    testing::Values(PreferenceCase{{}, ""},
                    PreferenceCase{{"10.0.0.5", "192.168.1.7"}, "192.168.1.7"},
                    PreferenceCase{{"192.168.1.7", "192.168.2.9"}, "192.168.1.7"},
                    PreferenceCase{{"172.20.0.2", "10.1.2.3"}, "10.1.2.3"},
                    PreferenceCase{{"10.1.2.3", "172.20.0.2"}, "10.1.2.3"},
                    PreferenceCase{{"10.1.2.3", "10.9.9.9"}, "10.9.9.9"},
                    PreferenceCase{{"172.20.0.2", "172.31.0.1"}, "172.20.0.2"},
                    // Only the text prefix counts: 172.1.x is outside the private range but shown.
                    PreferenceCase{{"172.1.2.3"}, "172.1.2.3"},
                    PreferenceCase{{"8.8.8.8", "169.254.1.1", "100.64.0.1"}, ""},
                    PreferenceCase{{"192.169.0.1", "1.10.0.1"}, ""}));

} // namespace
