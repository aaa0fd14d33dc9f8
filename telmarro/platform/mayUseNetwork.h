// Whether this process may act as a network client. [any-thread]
#pragma once

#include <functional>
#include <string>

namespace telmarro::platform
{

// Computed once per process and remembered. There is no sandbox here, so it is true.
bool mayUseNetwork();

// The rule behind it, given a lookup of the process's boolean entitlements: a sandboxed process
// may use the network only with the network-client entitlement; any other process may.
bool networkPermitted(const std::function<bool(const std::string& name)>& entitled);

} // namespace telmarro::platform
