// The caption under a level or buffer knob: its parameter's value with the unit, brightened under
// the pointer and kept whole inside its box; a click or double click opens a small entry over it,
// and the typed number is sent to the host. [main-thread]
#pragma once

#include "platform/igraphics/ICaptionControl.h"

#include <string>
#include <string_view>

namespace typed_value
{

class TypedCaptionControl : public iplug::igraphics::ICaptionControl
{
public:
  static constexpr float kEntryHeight = 18.f;
  static constexpr int kEntryLength = 16;
  // Between a value and a second reading of it, such as a buffer's length in samples.
  static constexpr std::string_view kSecondReading = " \u00b7 ";

  // entryText: the entry's font, size, alignment and colours; its foreground colour is also the
  // caption's colour while the pointer is over it.
  TypedCaptionControl(const iplug::igraphics::IRECT& bounds, int paramIdx,
                      const iplug::igraphics::IText& text, const iplug::igraphics::IColor& BGColor,
                      bool showParamLabel, const iplug::igraphics::IText& entryText);
  ~TypedCaptionControl() override;

  void OnMouseDown(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void OnMouseDblClick(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void OnTextEntryCompletion(const char* str, int valIdx) override;
  void Draw(iplug::igraphics::IGraphics& g) override;

  // Where the entry opens: the control's width, kEntryHeight tall about its vertical middle.
  iplug::igraphics::IRECT entryRect() const;

  // How a caption `width` wide draws `text`: all of it when it fits, if need be a hair smaller
  // (down to kLeastSize of its size); else the text before its second reading (the milliseconds
  // of a buffer without its samples). No number is ever cut: a text that still does not fit is
  // drawn smaller.
  static constexpr float kLeastSize = 0.95f;
  struct Shown
  {
    std::string text;
    iplug::igraphics::IText style;
  };
  static Shown shown(const iplug::igraphics::IGraphics& g, const iplug::igraphics::IText& style,
                     const std::string& text, float width);

private:
  iplug::igraphics::IText entryText;
};

} // namespace typed_value
