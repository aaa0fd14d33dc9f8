// The two-bar peak meter of one output: bars on a linear dB scale from -60 to 0 that rise at once
// and fall at 20 dB a second, peak-hold lines that stay 1.5 s, scale labels and a readout of the
// held peak. Its getter hands it the peaks since the last frame; a peak that is not a finite
// number reads as silence. Time comes from its clock. Display only: it ignores the mouse.
// [main-thread]
#pragma once

#include "orvane/panel/PanelClock.h"
#include "platform/igraphics/IControl.h"

#include <array>
#include <functional>
#include <string>
#include <utility>

namespace stream_panel
{

class FeedMeterControl : public iplug::igraphics::IControl
{
public:
  using Peaks = std::pair<std::array<float, 2>, int>; // two linear peaks, the channel count

  static constexpr float kFloorDb = -60.f;

  // The ballistics of one bar or of the readout.
  struct MeterTracker
  {
    float level = kFloorDb; // dB
    float held = kFloorDb;  // dB
    float holdLeft = 0.f;   // seconds
    PanelClock::TimePoint lastUpdate;

    void update(float target, PanelClock::TimePoint now);
  };

  FeedMeterControl(const iplug::igraphics::IRECT& bounds, const iplug::igraphics::IRECT& meter,
                   const iplug::igraphics::IColor& colour, const iplug::igraphics::IText& scale,
                   const iplug::igraphics::IText& readout, std::function<Peaks()> getter,
                   PanelClock clock = {});
  ~FeedMeterControl() override;

  void Draw(iplug::igraphics::IGraphics& g) override;
  bool IsDirty() override;
  // After a change of the levels alone: the bars' rows that moved and the readout, if its text
  // changed; otherwise the whole meter.
  size_t ChangedArea(ChangedParts& parts) const override;

  // 0: bar 1, 1: bar 2, 2: the readout.
  const MeterTracker& tracker(int i) const { return trackers.at(i); }

  // A linear peak in dB, floored at -60; not a finite number, or 1e-6 and less, is -60.
  static float peakDb(float peak);
  // The readout's text for a held value in dB.
  static std::string readoutLabel(float heldDb);

private:
  void drawBar(iplug::igraphics::IGraphics& g, const MeterTracker& t, float left) const;
  // Notes the rows of the bar at left that a change of its tracker from before to after redraws.
  void noteBarChange(const MeterTracker& before, const MeterTracker& after, float left);
  float rowOf(float db) const;
  iplug::igraphics::IRECT scaleLabelRect(float f) const;
  iplug::igraphics::IRECT readoutRect() const;

  iplug::igraphics::IRECT meterRect;
  iplug::igraphics::IColor barColour;
  iplug::igraphics::IText scaleText;
  iplug::igraphics::IText readoutText;
  std::function<Peaks()> getter;
  std::array<MeterTracker, 3> trackers;
  int channels = 2;
  iplug::igraphics::IColor trackColour;
  iplug::igraphics::IColor holdColour;
  PanelClock clock;
  ChangedParts changedParts;
  size_t changedCount = 0;
};

} // namespace stream_panel
