// The host's side of a plug-in's editor, as an Audio Unit host reaches it: the instance names its
// view factory in the Cocoa UI property, the factory's entry "<name>_Create" is looked up in the
// plug-in's own executable, and the view it makes is driven through the view ABI. Nothing of the
// plug-in is linked in. [main-thread]
#pragma once

#include "platform/iplug/AudioUnitABI.h"

#include <memory>
#include <string>

namespace orvane::host
{

class EditorClient
{
public:
  enum class Kind
  {
    Window,
    Offscreen
  };

  // Opens the editor of the instance `plug` (made by the executable loaded as `library`); null
  // with a one-line reason in `error` when there is none.
  static std::unique_ptr<EditorClient> open(void* library,
                                            iplug::au::AudioComponentPlugInInterface* plug,
                                            Kind kind, std::string& error);
  ~EditorClient();
  EditorClient(const EditorClient&) = delete;
  EditorClient& operator=(const EditorClient&) = delete;

  // Handles the window's events and frames for up to timeoutMs; false once the user closed it.
  bool pump(int timeoutMs);
  bool writeSnapshot(const std::string& pngPath);

private:
  explicit EditorClient(const iplug::au::EditorView& view)
      : mView(view)
  {
  }

  iplug::au::EditorView mView;
};

} // namespace orvane::host
