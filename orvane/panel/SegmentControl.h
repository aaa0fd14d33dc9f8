// The segmented selector bound to a list parameter (SRT mode, SRT codec): one rounded segment per
// choice, left to right with 6 points between neighbours; the chosen one is filled in the accent.
// A left click on another segment chooses it; so does a double click, which is a click on a
// segment like any other, not a return to the default. [main-thread]
#pragma once

#include "platform/igraphics/IControl.h"

#include <string>
#include <vector>

namespace stream_panel
{

class SegmentControl : public iplug::igraphics::IControl
{
public:
  SegmentControl(const iplug::igraphics::IRECT& bounds, int paramIdx,
                 std::vector<std::string> labels, std::vector<float> widths,
                 const iplug::igraphics::IText& text, const iplug::igraphics::IColor& accent,
                 const iplug::igraphics::IColor& outline, const iplug::igraphics::IColor& dim);
  ~SegmentControl() override;

  void OnMouseDown(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void OnMouseDblClick(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void Draw(iplug::igraphics::IGraphics& g) override;

  // The segment that the value chooses.
  int selected() const;
  // Segment i's rectangle; segments are as many as there are both labels and widths.
  iplug::igraphics::IRECT segmentRect(int i) const;
  int segments() const;

private:
  std::vector<std::string> labels;
  std::vector<float> widths;
  iplug::igraphics::IText text;
  iplug::igraphics::IColor accent;
  iplug::igraphics::IColor outline;
  iplug::igraphics::IColor dim;
};

} // namespace stream_panel
