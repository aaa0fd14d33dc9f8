// The editor as a host reaches it through the view factory: opens the delegate's editor in an X11
// window or on an offscreen surface and fills the view ABI's functions. [main-thread]
#pragma once

#include "platform/iplug/AudioUnitABI.h"

namespace iplug::igraphics
{

class IGEditorDelegate;

class EditorView
{
public:
  // Opens the editor of `delegate`; kNoErr and a filled `out`, or an error with the editor closed.
  static au::OSStatus create(IGEditorDelegate& delegate, uint32_t kind, au::EditorView* out);
};

} // namespace iplug::igraphics
