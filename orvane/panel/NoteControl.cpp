/*
 * The framework polls IsDirty each frame, and IsDirty pulls the note's text from the getter there.
 * Draw paints only the cached copy, as a paragraph starting at the top of the rectangle.
 */
#include "orvane/panel/NoteControl.h"

#include "orvane/panel/SafeCall.h"
#include "orvane/panel/WordWrap.h"
#include "platform/igraphics/IGraphics.h"

namespace stream_panel
{

using iplug::igraphics::IGraphics;
using iplug::igraphics::IRECT;
using iplug::igraphics::IText;

NoteControl::NoteControl(const IRECT& bounds, const IText& text,
                         std::function<std::string()> getter)
    : IControl(bounds)
    , text(text)
    , getter(std::move(getter))
{
  mIgnoreMouse = true;
}

NoteControl::~NoteControl() = default;

bool NoteControl::IsDirty()
{
  // A missing or throwing getter gives back the cached text, so the note keeps what it showed and
  // is not redrawn.
  std::string v = safeCall(getter, [this] { return cached; });
  if (v == cached)
    return IControl::IsDirty();
  cached = std::move(v);
  return true;
}

void NoteControl::Draw(IGraphics& g)
{
  drawParagraph(g, text, cached, mRECT, mRECT.T, &mBlend);
}

} // namespace stream_panel
