// A word-wrapped note whose text comes from a getter (the listener's and the PCM codec's notes
// of the SRT column). It polls its getter every frame and redraws only on change; lines that do
// not fit above its bottom are left out. Display only: it ignores the mouse. [main-thread]
#pragma once

#include "platform/igraphics/IControl.h"

#include <functional>
#include <string>

namespace stream_panel
{

class NoteControl : public iplug::igraphics::IControl
{
public:
  NoteControl(const iplug::igraphics::IRECT& bounds, const iplug::igraphics::IText& text,
              std::function<std::string()> getter);
  ~NoteControl() override;

  void Draw(iplug::igraphics::IGraphics& g) override;
  bool IsDirty() override;

private:
  iplug::igraphics::IText text;
  std::function<std::string()> getter;
  std::string cached;
};

} // namespace stream_panel
