/*
 * Keeps the ordered list of attached controls, which also gives their draw order. Attaching takes
 * ownership and forces a whole redraw, and lookups go by tag or index. RemoveAllControls moves the
 * controls into mRemoved instead of destroying them, so a handler that triggers the removal goes
 * on running on a live object. mGeneration counts removals, so a walk over the list can tell when
 * the list was replaced under it.
 */
#include "platform/igraphics/IGraphics.h"

#include "platform/igraphics/IControl.h"

namespace iplug::igraphics
{

// ---- controls

IControl* IGraphics::AttachControl(IControl* control, int tag, const char* group)
{
  if (!control)
    return nullptr;
  // The control is in the list before Attach runs, so lookups made during Attach already find it.
  mControls.push_back({std::unique_ptr<IControl>(control), tag});
  control->Attach(*this, tag, group);
  mNeedsFullRedraw = true;
  return control;
}

IControl* IGraphics::AttachPanelBackground(const IPattern& pattern)
{
  class Background : public IControl
  {
  public:
    Background(const IRECT& r, const IColor& c)
        : IControl(r)
        , mColour(c)
    {
      // Ignoring the mouse lets hit testing pass through the background to controls beneath it.
      mIgnoreMouse = true;
    }
    // Uses the page size at draw time rather than its own rectangle, so it still covers the page
    // after a resize.
    void Draw(IGraphics& g) override { g.FillRect(mColour, IRECT(0, 0, g.Width(), g.Height())); }

  private:
    IColor mColour;
  };
  // Only the pattern's colour is used.
  return AttachControl(new Background(IRECT(0, 0, float(mWidth), float(mHeight)), pattern.mColor));
}

IControl* IGraphics::GetControlWithTag(int tag) const
{
  // kNoTag never matches, even if controls were attached with it; among duplicate tags the first
  // attached wins.
  if (tag == kNoTag)
    return nullptr;
  for (const auto& a : mControls)
  {
    if (a.tag == tag)
      return a.control.get();
  }
  return nullptr;
}

IControl* IGraphics::GetControl(int index) const
{
  return index >= 0 && index < NControls() ? mControls[index].control.get() : nullptr;
}

void IGraphics::RemoveAllControls()
{
  // The capture goes first, so the captured control hears of it while it is still attached.
  ReleaseMouseCapture();
  IControl* hovered = mMouseOver;
  mMouseOver = nullptr;
  mMenu.reset();
  mEntry.reset();
  if (hovered)
    hovered->OnMouseOut();
  for (auto& a : mControls)
    mRemoved.push_back(std::move(a.control));
  mControls.clear();
  ++mGeneration;
  mNeedsFullRedraw = true;
}

void IGraphics::SetAllControlsDirty()
{
  for (auto& a : mControls)
    a.control->SetDirty(false);
  mNeedsFullRedraw = true;
}

void IGraphics::ForControlWithParam(int paramIdx, const std::function<void(IControl&)>& f)
{
  const unsigned generation = mGeneration;
  // Stops if f removed the controls (the generation changed), since index i would then point into
  // a different list.
  for (size_t i = 0; i < mControls.size() && generation == mGeneration; ++i)
  {
    IControl& c = *mControls[i].control;
    for (int v = 0; v < c.NVals(); ++v)
    {
      if (c.GetParamIdx(v) == paramIdx)
      {
        f(c);
        // Each control is called once, even if several of its values use the parameter.
        break;
      }
    }
  }
}

} // namespace iplug::igraphics
