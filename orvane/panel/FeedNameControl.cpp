/*
 * Draws the feed-name panel from a FeedName value cached by IsDirty. Each frame the getter's
 * result is compared with the shown value and stored, and Draw reads only the stored copy. Layout
 * runs top to bottom: the label in the first 14 points, the name box from 16 to 42, then the note
 * and the warning as wrapped paragraphs, each starting below the previous one's last line.
 */
#include "orvane/panel/FeedNameControl.h"

#include "orvane/panel/FittedText.h"
#include "orvane/panel/PanelColours.h"
#include "orvane/panel/SafeCall.h"
#include "orvane/panel/WordWrap.h"
#include "platform/igraphics/IGraphics.h"

namespace stream_panel
{

using iplug::igraphics::IColor;
using iplug::igraphics::IGraphics;
using iplug::igraphics::IRECT;
using iplug::igraphics::IText;

namespace
{

constexpr float kLabelHeight = 14.f;
constexpr float kBoxTop = 16.f;
constexpr float kBoxBottom = 42.f;
constexpr float kBoxRadius = 5.f;
constexpr float kNameInset = 9.f;
constexpr float kNoteGap = 6.f;
constexpr float kWarningGap = 4.f;
constexpr IColor kBoxFill(255, 14, 14, 14);
constexpr const char* kLabel = "FEED NAME";

} // namespace

FeedNameControl::FeedNameControl(const IRECT& bounds, const IText& label, const IText& name,
                                 const IText& note, std::function<FeedName()> getter)
    : IControl(bounds)
    , labelText(label)
    , nameText(name)
    , noteText(note)
    , getter(std::move(getter))
    , boxFill(kBoxFill)
    , boxOutline(kPanelFaintLine)
    , amber(kPanelAmber)
    , red(kPanelRed)
{
  mIgnoreMouse = true;
}

FeedNameControl::~FeedNameControl() = default;

bool FeedNameControl::IsDirty()
{
  // A failing getter falls back to the value already shown, so a failure reads as unchanged.
  FeedName v = safeCall(getter, [this] { return shown; });
  const bool changed = !(v == shown);
  shown = std::move(v);
  // The value is stored even when equal; a pending base redraw still forces a draw.
  return changed || IControl::IsDirty();
}

float FeedNameControl::paragraph(IGraphics& g, const IText& style, const std::string& s, float y)
{
  return drawParagraph(g, style, s, mRECT, y, &mBlend);
}

void FeedNameControl::Draw(IGraphics& g)
{
  const IRECT& r = mRECT;
  drawFittedText(g, labelText, kLabel, IRECT(r.L, r.T, r.R, r.T + kLabelHeight), &mBlend);
  const IRECT box(r.L, r.T + kBoxTop, r.R, r.T + kBoxBottom);
  g.FillRoundRect(boxFill, box, kBoxRadius, &mBlend);
  g.DrawRoundRect(boxOutline, box, kBoxRadius, &mBlend, 1.f);
  // Inset 9 points on each side of the box and cut with an ellipsis when too wide.
  drawFittedText(g, nameText, shown.name, box.GetPadded(kNameInset, 0, -kNameInset, 0), &mBlend);
  float y = box.B + kNoteGap;
  if (!shown.note.empty())
    y = paragraph(g, shown.problem ? noteText.WithFGColor(red) : noteText, shown.note, y);
  if (!shown.warning.empty())
    paragraph(g, noteText.WithFGColor(amber), shown.warning, y + kWarningGap);
}

} // namespace stream_panel
