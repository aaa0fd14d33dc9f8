// A text control that shows its parameter's display text (and unit label). A click offers the
// parameter's display texts in a popup menu, or a text entry for a parameter without them.
// [main-thread]
#pragma once

#include "platform/igraphics/IPopupMenu.h"
#include "platform/igraphics/ITextControl.h"

namespace iplug::igraphics
{

class ICaptionControl : public ITextControl
{
public:
  ICaptionControl(const IRECT& bounds, int paramIdx, const IText& text = IText(),
                  const IColor& BGColor = DEFAULT_BGCOLOR, bool showParamLabel = true);

  void Draw(IGraphics& g) override;
  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnPopupMenuSelection(IPopupMenu* menu, int valIdx) override;
  void OnTextEntryCompletion(const char* str, int valIdx) override;

protected:
  // The display text of the current value, with the unit label when shown.
  std::string captionText() const;
  // Sets the parameter from the user as one host gesture.
  void applyUserValue(double value);

  bool mShowParamLabel;
  IPopupMenu mMenu;
};

} // namespace iplug::igraphics
