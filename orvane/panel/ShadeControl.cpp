/*
 * Fills its bounds with a translucent veil while a getter reports true. IsDirty polls the getter
 * each frame into shown, which Draw reads, and asks for a redraw only on a change or when the base
 * control is dirty.
 */
#include "orvane/panel/ShadeControl.h"

#include "orvane/panel/SafeCall.h"
#include "platform/igraphics/IGraphics.h"

namespace stream_panel
{

using iplug::igraphics::IColor;
using iplug::igraphics::IGraphics;
using iplug::igraphics::IRECT;

namespace
{

constexpr IColor kVeil(173, 20, 20, 20);

} // namespace

ShadeControl::ShadeControl(const IRECT& bounds, std::function<bool()> getter)
    : IControl(bounds)
    , getter(std::move(getter))
    , veil(kVeil)
{
  mIgnoreMouse = true;
}

ShadeControl::~ShadeControl() = default;

bool ShadeControl::IsDirty()
{
  const bool v = safeCall(getter, [this] { return shown; });
  const bool changed = v != shown;
  shown = v;
  return changed || IControl::IsDirty();
}

void ShadeControl::Draw(IGraphics& g)
{
  if (shown)
    g.FillRect(veil, mRECT, &mBlend);
}

} // namespace stream_panel
