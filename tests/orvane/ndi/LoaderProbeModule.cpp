// A plug-in-like module that holds the runtime loader: a host opens it and asks for the runtime.
#include "orvane/ndi/Runtime.h"

#include <cstdio>

extern "C" __attribute__((visibility("default"))) void probeNdiRuntime(void)
{
  const orvane::ndi::Runtime* runtime = orvane::ndi::Runtime::get();
  std::printf("table=%d\nerror=%s\nversion=%s\n", runtime->table != nullptr ? 1 : 0,
              runtime->error.c_str(), runtime->version.c_str());
}
