// The NDI runtime of the process: loaded from the bundle's Frameworks folder the first time a
// sender needs it, checked, started and kept, or the reason why it cannot be used. The record is
// written once, inside Runtime::get, and read-only afterwards.
#pragma once

#include "platform/ndi/NdiLib.h"

#include <string>

namespace orvane::ndi
{

// A byte in the plug-in's own image; its address tells the loader which file holds the plug-in.
extern const unsigned char kAnchor;

struct Runtime
{
  // The runtime's function table once it loaded, passed the processor check and started; null
  // otherwise.
  const NDIlib_v6* table = nullptr;
  // Why `table` is null, in the user's words; empty on success.
  std::string error;
  // The runtime's own version text; empty when it gave none.
  std::string version;

  // [any-thread] The process's runtime. The first call loads it and returns when done (callers
  // arriving meanwhile wait); every later call returns the same record.
  static const Runtime* get();
};

// [any-thread] The text for a runtime file that could not be opened; `loaderMessage` is the
// dynamic loader's reason, or null when it gave none.
std::string openFailureText(const char* loaderMessage);

} // namespace orvane::ndi
