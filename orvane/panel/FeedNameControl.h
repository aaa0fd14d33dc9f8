// The feed-name panel of the NDI column: "FEED NAME", the source's name in a box, and below it
// the explanation (red when it is the sender's problem text) and an optional amber name-clash
// warning, word-wrapped at the panel's width and cut at its bottom. It polls its getter every
// frame and redraws only on change. Display only: it ignores the mouse. [main-thread]
#pragma once

#include "orvane/panel/FeedName.h"
#include "platform/igraphics/IControl.h"

#include <functional>
#include <string>

namespace stream_panel
{

class FeedNameControl : public iplug::igraphics::IControl
{
public:
  FeedNameControl(const iplug::igraphics::IRECT& bounds, const iplug::igraphics::IText& label,
                  const iplug::igraphics::IText& name, const iplug::igraphics::IText& note,
                  std::function<FeedName()> getter);
  ~FeedNameControl() override;

  void Draw(iplug::igraphics::IGraphics& g) override;
  bool IsDirty() override;

  // Draws `s` word-wrapped at the panel's width from `y` down; returns the y below the last line
  // drawn.
  float paragraph(iplug::igraphics::IGraphics& g, const iplug::igraphics::IText& style,
                  const std::string& s, float y);

private:
  iplug::igraphics::IText labelText;
  iplug::igraphics::IText nameText;
  iplug::igraphics::IText noteText;
  std::function<FeedName()> getter;
  FeedName shown;
  iplug::igraphics::IColor boxFill;
  iplug::igraphics::IColor boxOutline;
  iplug::igraphics::IColor amber;
  iplug::igraphics::IColor red;
};

} // namespace stream_panel
