/*
 * Keeps one string and draws it with the control's text style over an optional background. SetStr
 * is the single path for changes: it skips strings that are unchanged, refits the bounds when
 * asked, and marks the control dirty. SetStrFmt formats into a buffer and hands the result to
 * SetStr. The bounds can only be refitted once a UI is attached.
 */
#include "platform/igraphics/ITextControl.h"

#include "platform/igraphics/IGraphics.h"

#include <cstdarg>
#include <vector>

namespace iplug::igraphics
{

ITextControl::ITextControl(const IRECT& bounds, const char* str, const IText& text,
                           const IColor& BGColor, bool setBoundsBasedOnStr)
    : IControl(bounds)
    , mStr(str ? str : "")
    , mBGColor(BGColor)
    , mSetBoundsBasedOnStr(setBoundsBasedOnStr)
{
  mText = text;
  mIgnoreMouse = true;
}

void ITextControl::Draw(IGraphics& g)
{
  // A background with alpha 0, the default DEFAULT_BGCOLOR, is not filled at all.
  if (mBGColor.A > 0)
    g.FillRect(mBGColor, mRECT, &mBlend);
  if (!mStr.empty())
    g.DrawText(mText, mStr.c_str(), mRECT, &mBlend);
}

void ITextControl::OnInit()
{
  if (mSetBoundsBasedOnStr)
    SetBoundsBasedOnStr();
}

void ITextControl::SetStr(const char* str)
{
  const std::string next = str ? str : "";
  // An equal string returns early, so setting the same text again neither refits nor redraws.
  if (next == mStr)
    return;
  mStr = next;
  if (mSetBoundsBasedOnStr)
    SetBoundsBasedOnStr();
  SetDirty(false);
}

void ITextControl::SetStrFmt(int maxlen, const char* fmt, ...)
{
  if (maxlen <= 0 || !fmt)
    return;
  // One byte more than maxlen leaves room for the terminator; vsnprintf truncates longer output,
  // so maxlen 4 with "12345" stores "1234".
  std::vector<char> buffer(static_cast<size_t>(maxlen) + 1, '\0');
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(buffer.data(), buffer.size(), fmt, args);
  va_end(args);
  SetStr(buffer.data());
}

void ITextControl::SetBoundsBasedOnStr()
{
  // Measuring needs the attached UI, so with none this does nothing; OnInit repeats the fit once
  // the control is attached.
  if (!GetUI())
    return;
  IRECT r = mRECT;
  GetUI()->MeasureText(mText, mStr.c_str(), r);
  SetTargetAndDrawRECTs(r);
}

} // namespace iplug::igraphics
