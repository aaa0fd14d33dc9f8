/*
 * Decides from an entitlement lookup whether the process may use the network, and keeps the answer
 * in a function-local static computed on first call.
 */
#include "telmarro/platform/mayUseNetwork.h"

namespace telmarro::platform
{

namespace
{
constexpr const char* kSandboxEntitlement = "com.apple.security.app-sandbox";
constexpr const char* kNetworkClientEntitlement = "com.apple.security.network.client";

// A Linux process holds no entitlements.
bool entitled(const std::string&)
{
  return false;
}
} // namespace

bool networkPermitted(const std::function<bool(const std::string& name)>& entitledTo)
{
  // Only a sandboxed process needs the network-client entitlement; without the sandbox entitlement
  // the answer is true.
  if (entitledTo(kSandboxEntitlement))
    return entitledTo(kNetworkClientEntitlement);
  return true;
}

bool mayUseNetwork()
{
  static const bool permitted = networkPermitted(entitled);
  return permitted;
}

} // namespace telmarro::platform
