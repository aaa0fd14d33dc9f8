// One editable text of the stream panel (an SRT host, port, latency, stream id or passphrase): a
// dark rounded box showing what a getter returns, with an optional dim suffix, that opens a text
// entry over itself on a click and hands the finished text to a setter, unless it is the text the
// entry opened with (committing what was shown changes nothing). A masked field shows
// bullets, and edits in a secure entry, unless its reveal getter says otherwise.
// Everything here is [main-thread].
#pragma once

#include "platform/igraphics/IControl.h"

#include <functional>
#include <string>

namespace stream_panel
{

class TextFieldControl : public iplug::igraphics::IControl
{
public:
  using IRECT = iplug::igraphics::IRECT;
  using IText = iplug::igraphics::IText;
  using IColor = iplug::igraphics::IColor;

  // maxLength limits the entry in characters; a masked field's limit counts UTF-8 bytes, as the
  // SRT library counts a passphrase. maxBytes, when above 0, limits the entry's UTF-8 bytes as
  // well (the entry stops at a whole character). revealed may be empty (never revealed) and
  // suffix null. An empty get reads as an empty text and an empty set ignores the entry.
  TextFieldControl(IRECT bounds, IText valueText, IText entryText, std::function<std::string()> get,
                   std::function<void(const std::string&)> set, int maxLength, bool masked,
                   std::function<bool()> revealed, const char* suffix, int maxBytes = 0);
  ~TextFieldControl() override;

  void OnMouseDown(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void OnMouseOver(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void OnMouseOut() override;
  void OnTextEntryCompletion(const char* str, int valIdx) override;
  void Draw(iplug::igraphics::IGraphics& g) override;
  bool IsDirty() override;

  // What the box shows for a value: the value, or one bullet per byte while masked.
  std::string displayText() const;

  IColor boxFill{255, 14, 14, 14};
  IColor outline{56, 250, 250, 250};
  IColor hoverOutline{107, 250, 250, 250};
  IColor suffixColour{107, 250, 250, 250};

private:
  IText valueText;
  IText entryText;
  std::function<std::string()> get;
  std::function<void(const std::string&)> set;
  int maxLength;
  int maxBytes;
  bool masked;
  std::function<bool()> revealed;
  std::string suffix;
  std::string shown;
  std::string entryOpenedWith; // what the last entry opened with
  bool shownRevealed = false;
};

} // namespace stream_panel
