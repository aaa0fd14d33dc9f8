#include "platform/igraphics/IGraphics.h"

#include "platform/igraphics/IGraphicsOverlayLook.h"
#include "platform/igraphics/IGraphicsPlatform.h"

#include <algorithm>

namespace iplug::igraphics
{

using namespace overlay_look;

// ---- message box

std::vector<std::pair<std::string, EMsgBoxResult>> IGraphics::MessageBoxButtons(EMsgBoxType type)
{
  switch (type)
  {
  case kMB_OKCANCEL:
    return {{"OK", kOK}, {"Cancel", kCANCEL}};
  case kMB_ABORTRETRYIGNORE:
    return {{"Abort", kABORT}, {"Retry", kRETRY}, {"Ignore", kIGNORE}};
  case kMB_YESNOCANCEL:
    return {{"Yes", kYES}, {"No", kNO}, {"Cancel", kCANCEL}};
  case kMB_YESNO:
    return {{"Yes", kYES}, {"No", kNO}};
  case kMB_RETRYCANCEL:
    return {{"Retry", kRETRY}, {"Cancel", kCANCEL}};
  case kMB_OK:
  default:
    return {{"OK", kOK}};
  }
}

EMsgBoxResult IGraphics::ShowMessageBox(const char* str, const char* title, EMsgBoxType type,
                                        IMsgBoxCompletionHandlerFunc completionHandler)
{
  if (mMessageBox || !mPlatform)
    return kNoResult;
  if (mMenu)
    DismissPopupMenu();
  mMessageBox = MessageBox{str ? str : "", title ? title : "", type, 0};
  mNeedsFullRedraw = true;
  EMsgBoxResult result = kNoResult;
  try
  {
    result = mPlatform->runMessageBox(*this);
  }
  catch (...)
  {
    // A box the platform could not show must not stay open: it would take every press from then on.
    mMessageBox.reset();
    throw;
  }
  mMessageBox.reset();
  mNeedsFullRedraw = true;
  // The press that led here was answered by the box; its release went to the box too. Where
  // the pointer went meanwhile is not known: the control it was over is told it left, and the
  // next move finds the one it is over now.
  ReleaseMouseCapture();
  OnMouseOut();
  if (completionHandler)
    completionHandler(result);
  return result;
}

IRECT IGraphics::messageBoxRect() const
{
  const float w = std::min(kBoxWidth, float(mWidth));
  const float h = std::min(kBoxHeight, float(mHeight));
  return IRECT(0, 0, float(mWidth), float(mHeight)).GetCentredInside(w, h);
}

std::vector<IRECT> IGraphics::MessageBoxButtonRects() const
{
  std::vector<IRECT> rects;
  if (!mMessageBox)
    return rects;
  const IRECT box = messageBoxRect();
  const auto buttons = MessageBoxButtons(mMessageBox->type);
  float right = box.R - kBoxPadding;
  const float bottom = box.B - kBoxPadding;
  for (size_t i = buttons.size(); i-- > 0;)
  {
    rects.insert(rects.begin(), IRECT(right - kButtonWidth, bottom - kButtonHeight, right, bottom));
    right -= kButtonWidth + kButtonGap;
  }
  return rects;
}

std::optional<EMsgBoxResult> IGraphics::MessageBoxClick(float x, float y)
{
  if (!mMessageBox)
    return std::nullopt;
  const auto buttons = MessageBoxButtons(mMessageBox->type);
  const std::vector<IRECT> rects = MessageBoxButtonRects();
  for (size_t i = 0; i < rects.size(); ++i)
  {
    if (rects[i].Contains(x, y))
      return buttons[i].second;
  }
  return std::nullopt;
}

std::optional<EMsgBoxResult> IGraphics::MessageBoxKey(const IKeyPress& key)
{
  if (!mMessageBox)
    return std::nullopt;
  const auto buttons = MessageBoxButtons(mMessageBox->type);
  const int n = int(buttons.size());
  switch (key.key)
  {
  case EKey::Enter:
    return buttons[std::clamp(mMessageBox->highlighted, 0, n - 1)].second;
  case EKey::Escape:
    return buttons.back().second;
  case EKey::Tab:
  case EKey::Right:
    mMessageBox->highlighted = (mMessageBox->highlighted + 1) % n;
    mNeedsFullRedraw = true;
    return std::nullopt;
  case EKey::Left:
    mMessageBox->highlighted = (mMessageBox->highlighted + n - 1) % n;
    mNeedsFullRedraw = true;
    return std::nullopt;
  default:
    return std::nullopt;
  }
}

} // namespace iplug::igraphics
