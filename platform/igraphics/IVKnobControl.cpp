/*
 * Draws a knob bound to a parameter and turns drags and wheel turns into new normalized values.
 * OnResize splits the rectangle into label, widget and value strips, and Draw reads those strips
 * back. DrawWidget derives the track radius, handle size and current angle once, then hands them
 * to the track, handle and pointer draws in that order. Subclasses can replace any of these steps.
 * Mouse down and up only toggle the pressed colour and the cursor; the value changes in drag and
 * wheel.
 */
#include "platform/igraphics/IVKnobControl.h"

#include "platform/igraphics/IGraphics.h"
#include "platform/iplug/IParam.h"
#include "platform/iplug/WDL_String.h"

#include <algorithm>
#include <cmath>

namespace iplug::igraphics
{

namespace
{

// Gap in points between the inner edge of the track and the handle.
constexpr float kTrackToHandle = 4.f;
constexpr float kPointerInner = 0.1f;
constexpr float kPointerOuter = 0.95f;
constexpr float kPointerThickness = 2.5f;
constexpr float kTextAreaFraction = 0.2f;
constexpr double kFineFactor = 10.0;
constexpr double kWheelStep = 0.01;
constexpr double kFineWheelStep = 0.001;

} // namespace

IVKnobControl::IVKnobControl(const IRECT& bounds, int paramIdx, const char* label,
                             const IVStyle& style, bool, bool, float a1, float a2, float aAnchor,
                             EDirection direction, double gearing, float trackSize)
    : IControl(bounds, paramIdx)
    , mLabel(label ? label : "")
    , mStyle(style)
    , mAngle1(a1)
    , mAngle2(a2)
    , mAnchorAngle(aAnchor)
    , mDirection(direction)
    , mGearing(gearing)
    , mTrackSize(trackSize)
{
  // Runs once here so the strips exist before the first Draw, even if no resize ever comes.
  OnResize();
}

void IVKnobControl::OnResize()
{
  IRECT area = mRECT;
  // Each text strip is a fifth of the full height: for a 100-tall knob, 20 goes to the label, 20
  // to the value and 60 to the widget.
  const float textH = kTextAreaFraction * mRECT.H();
  // An all-zero rectangle counts as Empty, so Draw skips a strip left cleared here.
  mLabelBounds = IRECT();
  mValueBounds = IRECT();
  if (mStyle.showLabel && !mLabel.empty())
  {
    mLabelBounds = IRECT(area.L, area.T, area.R, area.T + textH);
    area.T += textH;
  }
  if (mStyle.showValue)
  {
    mValueBounds = IRECT(area.L, area.B - textH, area.R, area.B);
    area.B -= textH;
  }
  // The widget is a square of the shorter side times widgetFrac, centred in what remains of the
  // area.
  const float side = std::min(area.W(), area.H()) * mStyle.widgetFrac;
  mWidgetBounds = area.GetCentredInside(side, side);
}

float IVKnobControl::GetAngle() const
{
  // Linear in the normalized value: with -135 to 135, value 0.5 gives 0 and value 1 gives 135.
  return mAngle1 + static_cast<float>(GetValue()) * (mAngle2 - mAngle1);
}

void IVKnobControl::Draw(IGraphics& g)
{
  g.FillRect(GetColor(kBG), mRECT, &mBlend);
  DrawWidget(g);
  if (!mLabelBounds.Empty())
    g.DrawText(mStyle.labelText, mLabel.c_str(), mLabelBounds, &mBlend);
  if (!mValueBounds.Empty())
  {
    if (const IParam* param = GetParam())
    {
      WDL_String display;
      param->GetDisplay(display);
      g.DrawText(mStyle.valueText, display.Get(), mValueBounds, &mBlend);
    }
  }
}

void IVKnobControl::DrawWidget(IGraphics& g)
{
  // Half the track width is taken off so the stroke stays inside the widget: width 60 and track 2
  // give radius 29.
  const float radius = 0.5f * (mWidgetBounds.W() - mTrackSize);
  const float cx = mWidgetBounds.MW();
  const float cy = mWidgetBounds.MH();
  // The handle's diameter sits inside the track with a gap of kTrackToHandle: 2 * (29 - 2 - 4) =
  // 46. It is clamped at 0 for tiny knobs.
  const float handle = std::max(0.f, 2.f * (radius - mTrackSize - kTrackToHandle));
  const IRECT handleBounds = mWidgetBounds.GetCentredInside(handle, handle);
  const float angle = GetAngle();
  DrawIndicatorTrack(g, angle, cx, cy, radius);
  DrawHandle(g, handleBounds);
  DrawPointer(g, angle, cx, cy, 0.5f * handleBounds.W());
}

void IVKnobControl::DrawHandle(IGraphics& g, const IRECT& bounds)
{
  g.FillEllipse(GetColor(mMouseDown ? kPR : kFG), bounds, &mBlend);
  if (mStyle.drawFrame)
    g.DrawEllipse(GetColor(kFR), bounds, &mBlend, mStyle.frameThickness);
}

void IVKnobControl::DrawIndicatorTrack(IGraphics& g, float angle, float cx, float cy, float radius)
{
  // The arc is always drawn from the smaller to the larger angle, so it fills between the anchor
  // and the value on either side of the anchor.
  if (mTrackSize > 0.f)
    g.DrawArc(GetColor(kX1), cx, cy, radius, std::min(angle, mAnchorAngle),
              std::max(angle, mAnchorAngle), &mBlend, mTrackSize);
}

void IVKnobControl::DrawPointer(IGraphics& g, float angle, float cx, float cy, float radius)
{
  g.DrawRadialLine(GetColor(kFR), cx, cy, angle, kPointerInner * radius, kPointerOuter * radius,
                   &mBlend, kPointerThickness);
}

void IVKnobControl::OnMouseDown(float, float, const IMouseMod&)
{
  mMouseDown = true;
  if (mStyle.hideCursor && GetUI())
    GetUI()->SetMouseCursor(ECursor::INO);
  SetDirty(false);
}

void IVKnobControl::OnMouseUp(float, float, const IMouseMod&)
{
  if (mStyle.hideCursor && GetUI())
    GetUI()->SetMouseCursor(ECursor::ARROW);
  mMouseDown = false;
  SetDirty(false);
}

void IVKnobControl::OnMouseDrag(float, float, float dX, float dY, const IMouseMod& mod)
{
  // With C or S held, the gearing is ten times larger, so the same drag moves the value a tenth as
  // far.
  const double gearing = (mod.C || mod.S) ? mGearing * kFineFactor : mGearing;
  const IRECT drag = GetKnobDragBounds();
  double delta = 0.0;
  // The denominator T - B is negative, so dragging up, which gives a negative dY, raises the
  // value. For example, a 60-tall widget, gearing 4 and dY -15 give -15 / -60 / 4 = 0.0625. A
  // zero-size drag area leaves delta at 0.
  if (mDirection == EDirection::Vertical && drag.H() > 0.f)
    delta = double(dY) / double(drag.T - drag.B) / gearing;
  else if (mDirection == EDirection::Horizontal && drag.W() > 0.f)
    delta = double(dX) / double(drag.R - drag.L) / gearing;
  SetValue(GetValue() + delta);
  SetDirty();
}

void IVKnobControl::OnMouseWheel(float, float, const IMouseMod& mod, float delta)
{
  const IParam* param = GetParam();
  if (param && param->IsStepped() && param->GetStepCount() > 0)
  {
    // A fraction of the range would round back to the step it came from: a notch is a step.
    const double notches = std::max(1.0, std::round(std::abs(double(delta))));
    const double steps = delta > 0.f ? notches : delta < 0.f ? -notches : 0.0;
    const double value = param->FromNormalized(GetValue()) + steps * param->GetStep();
    // The stepped value is clamped to the parameter's range in real units before it is normalized
    // back.
    SetValue(param->ToNormalized(std::clamp(value, param->GetMin(), param->GetMax())));
  }
  else
    SetValue(GetValue() + ((mod.C || mod.S) ? kFineWheelStep : kWheelStep) * delta);
  SetDirty();
}

} // namespace iplug::igraphics
