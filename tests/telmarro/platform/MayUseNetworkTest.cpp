/*
 * Checks that this unsandboxed test process may use the network. It also checks networkPermitted
 * with a callback that says whether an entitlement is held. Across all four combinations, only the
 * sandbox without network-client is refused.
 */
#include "telmarro/platform/mayUseNetwork.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace
{

TEST(MayUseNetwork, AnUnsandboxedProcessMay)
{
  EXPECT_TRUE(telmarro::platform::mayUseNetwork());
}

// A sandboxed process needs the network-client entitlement; without a sandbox nothing is needed.
TEST(MayUseNetwork, SandboxNeedsTheNetworkClientEntitlement)
{
  const std::string sandbox = "com.apple.security.app-sandbox";
  const std::string client = "com.apple.security.network.client";
  const struct
  {
    std::set<std::string> held;
    bool permitted;
  } cases[] = {
      {{}, true},
      {{client}, true},
      {{sandbox}, false},
      {{sandbox, client}, true},
  };
  for (const auto& c : cases)
  {
    const auto entitled = [&](const std::string& name)
    {
      // Answers each entitlement query from the case's set.
      return c.held.count(name) > 0;
    };
    EXPECT_EQ(telmarro::platform::networkPermitted(entitled), c.permitted) << c.held.size();
  }
}

} // namespace
