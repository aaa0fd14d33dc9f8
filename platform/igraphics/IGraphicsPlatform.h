// What a drawing surface needs from the place it is shown in: a window on screen, or the scripted
// responder of an offscreen surface. The surface calls these on the main thread.
#pragma once

#include "platform/igraphics/IGraphicsStructs.h"

#include <string>

namespace iplug::igraphics
{

class IGraphics;

class IGraphicsPlatform
{
public:
  virtual ~IGraphicsPlatform() = default;

  virtual void setCursor(ECursor cursor) = 0;
  // Opens an address the surface has already checked (https only).
  virtual bool openUrl(const std::string& url) = 0;
  // Blocks until the user answers the message box that the surface holds open (its text, title
  // and buttons are in g.OpenMessageBox()); returns the answer.
  virtual EMsgBoxResult runMessageBox(IGraphics& g) = 0;
  // The window is to take this size in pixels.
  virtual void resizeWindow(int pixelWidth, int pixelHeight) = 0;
  // Called at the start of every frame, before controls are polled.
  virtual void onFrame(IGraphics&) {}
};

} // namespace iplug::igraphics
