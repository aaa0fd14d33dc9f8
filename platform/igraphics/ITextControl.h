// A control that shows one line of text in a style over an optional background. It ignores the
// mouse. [main-thread]
#pragma once

#include "platform/igraphics/IControl.h"

#include <string>

namespace iplug::igraphics
{

class ITextControl : public IControl
{
public:
  ITextControl(const IRECT& bounds, const char* str = "", const IText& text = IText(),
               const IColor& BGColor = DEFAULT_BGCOLOR, bool setBoundsBasedOnStr = false);

  void Draw(IGraphics& g) override;
  void OnInit() override;

  virtual void SetStr(const char* str);
  void SetStrFmt(int maxlen, const char* fmt, ...);
  void ClearStr() { SetStr(""); }
  const char* GetStr() const { return mStr.c_str(); }
  void SetBoundsBasedOnStr();

protected:
  std::string mStr;
  IColor mBGColor;
  bool mSetBoundsBasedOnStr;
};

} // namespace iplug::igraphics
