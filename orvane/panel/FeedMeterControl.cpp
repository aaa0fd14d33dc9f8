/*
 * Turns the peaks its getter reports into meter ballistics and redraws only what moved. IsDirty
 * drives each frame: it fetches the peaks, converts them to dB, and advances three trackers
 * against the clock (bar 1, bar 2, and the readout following the louder channel). It then notes in
 * changedParts the bar rows and the readout that differ from the previous frame; ChangedArea hands
 * out those rectangles. Draw paints both bars with their hold lines, and draws a scale label or
 * the readout only when its area is being redrawn. With one channel, the second bar shows the
 * first tracker.
 */
#include "orvane/panel/FeedMeterControl.h"

#include "orvane/panel/FittedText.h"
#include "orvane/panel/PanelColours.h"
#include "orvane/panel/SafeCall.h"
#include "platform/igraphics/IGraphics.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace stream_panel
{

using iplug::igraphics::IColor;
using iplug::igraphics::IGraphics;
using iplug::igraphics::IRECT;
using iplug::igraphics::IText;

namespace
{

constexpr float kSilence = 1e-6f;
constexpr float kDbPerDecade = 20.f;
constexpr float kFallDbPerSecond = 20.f;
constexpr float kHoldSeconds = 1.5f;
constexpr float kMaxFrameGapSeconds = 1.f;
constexpr int kBarAlpha = 229;
constexpr float kBarWidth = 10.f;
constexpr float kBarGap = 3.f;
constexpr float kHoldHalfThickness = 0.5f;
constexpr IColor kTrackColour(18, 250, 250, 250);
constexpr IColor kHoldColour(255, 250, 250, 250);

struct ScaleMark
{
  float f; // fraction of the height from the top
  const char* label;
};
// Each fraction is the label's dB divided by -60: -12 dB is 0.2 and -48 dB is 0.8.
constexpr std::array<ScaleMark, 4> kScaleMarks{{{0.f, "0"},
                                                {0.2f, "\xE2\x88\x92"
                                                       "12"},
                                                {0.4f, "\xE2\x88\x92"
                                                       "24"},
                                                {0.8f, "\xE2\x88\x92"
                                                       "48"}}};
constexpr float kScaleLeft = 30.f; // labels end this far left of the bars...
constexpr float kScaleRight = 6.f; // ...and stop this far short of them
constexpr float kScaleHalfHeight = 6.f;

constexpr float kReadoutCentre = 11.5f; // the gap between the bars
constexpr float kReadoutHalfWidth = 24.f;
constexpr float kReadoutTop = 6.f;
constexpr float kReadoutBottom = 20.f;
constexpr float kReadoutSilent = -59.5f;
constexpr float kReadoutZero = -0.05f;
constexpr size_t kReadoutBufferSize = 32;
// How far past its rectangle a bar's edge, a hold line or a text may reach on screen.
constexpr float kBarReach = 1.f;
constexpr float kTextReach = 2.f;

float fraction(float db)
{
  // 0 dB maps to 0 (top) and -60 dB to 1 (bottom); anything above 0 or below -60 clamps.
  return std::clamp(db / FeedMeterControl::kFloorDb, 0.f, 1.f);
}

} // namespace

void FeedMeterControl::MeterTracker::update(float target, PanelClock::TimePoint now)
{
  // Elapsed time is clamped to 0..1 s, so a stalled frame or a clock that runs backwards cannot
  // drop a bar more than 20 dB in one step.
  const float dt =
      std::clamp(std::chrono::duration<float>(now - lastUpdate).count(), 0.f, kMaxFrameGapSeconds);
  lastUpdate = now;
  // Rises to the target at once but falls at most 20 dB per second, never below the floor.
  // Example: level -10, target -40, dt 0.5 gives max(-40, -20) = -20.
  level = std::max(kFloorDb, std::max(target, level - kFallDbPerSecond * dt));
  // A peak at or above the hold line moves it there and restarts the 1.5 s timer. Otherwise the
  // timer runs down, and once it is spent the hold line follows the falling bar each frame.
  if (target >= held)
  {
    held = target;
    holdLeft = kHoldSeconds;
    return;
  }
  holdLeft -= dt;
  if (holdLeft <= 0.f)
    held = level;
}

FeedMeterControl::FeedMeterControl(const IRECT& bounds, const IRECT& meter, const IColor& colour,
                                   const IText& scale, const IText& readout,
                                   std::function<Peaks()> getter, PanelClock clock)
    : IControl(bounds)
    , meterRect(meter)
    , barColour(colour.WithAlpha(kBarAlpha))
    , scaleText(scale)
    , readoutText(readout)
    , getter(std::move(getter))
    , trackColour(kTrackColour)
    , holdColour(kHoldColour)
    , clock(std::move(clock))
{
  mIgnoreMouse = true;
  // All trackers start timed from construction, so the first update does not measure dt from a
  // default time point.
  const PanelClock::TimePoint now = this->clock.now();
  for (MeterTracker& t : trackers)
    t.lastUpdate = now;
}

FeedMeterControl::~FeedMeterControl() = default;

float FeedMeterControl::peakDb(float peak)
{
  // NaN, infinities, zero, negatives and anything at or below 1e-6 become the floor. Example: a
  // peak of 0.5 gives 20·log10(0.5) ≈ -6.02 dB.
  if (!std::isfinite(peak) || !(peak > kSilence))
    return kFloorDb;
  return std::max(kFloorDb, kDbPerDecade * std::log10(peak));
}

std::string FeedMeterControl::readoutLabel(float heldDb)
{
  char text[kReadoutBufferSize];
  // Also catches NaN, since the comparison is false for it.
  if (!(heldDb > kReadoutSilent))
    return "-inf";
  // Values from -0.05 up to 0 go through the else branch and print as 0.0, so no value prints with
  // a sign at zero. Example: -0.03 gives 0.0, while -6.02 gives the minus prefix and 6.0.
  if (heldDb < kReadoutZero)
    std::snprintf(text, sizeof text, "\xE2\x88\x92%.1f", -heldDb);
  else
    std::snprintf(text, sizeof text, "%.1f", std::max(heldDb, 0.f));
  return text;
}

bool FeedMeterControl::IsDirty()
{
  // If the getter fails, the fallback is silence with the current channel count, so the bars decay
  // without the layout changing.
  const Peaks silence{{0.f, 0.f}, channels};
  const auto [peaks, n] = safeCall(getter, [&] { return silence; });
  const int wasChannels = channels;
  // Any count below 2, including 0 or a negative count, is treated as one channel.
  channels = n >= 2 ? 2 : 1;
  const float db1 = peakDb(peaks[0]);
  const float db2 = peakDb(peaks[1]);
  const PanelClock::TimePoint now = clock.now();
  // The readout follows the louder of the two channels.
  const std::array<float, 3> targets{db1, db2, std::max(db1, db2)};
  // A snapshot from before the update, so that only rows that actually moved are noted.
  const std::array<MeterTracker, 3> before = trackers;
  for (size_t i = 0; i < trackers.size(); ++i)
    trackers[i].update(targets[i], now);
  // A channel change or a pending base redraw returns with changedCount 0, so ChangedArea reports
  // no partial rectangles.
  changedCount = 0;
  if (channels != wasChannels || IControl::IsDirty())
    return true;
  const float mL = meterRect.L;
  noteBarChange(before[0], trackers[0], mL);
  // With one channel, the second bar draws tracker 0, so its before and after states come from
  // tracker 0 as well.
  noteBarChange(channels == 1 ? before[0] : before[1], channels == 1 ? trackers[0] : trackers[1],
                mL + kBarWidth + kBarGap);
  // The readout redraws only when its printed text changes, not on every small change of the held
  // value.
  if (readoutLabel(before[2].held) != readoutLabel(trackers[2].held))
    changedParts[changedCount++] = readoutRect().GetPadded(kTextReach);
  // What is not shown (the readout's level, a second tracker of one channel) changes nothing.
  return changedCount > 0;
}

size_t FeedMeterControl::ChangedArea(ChangedParts& parts) const
{
  // Copies only the rectangles noted by the most recent IsDirty.
  std::copy_n(changedParts.begin(), changedCount, parts.begin());
  return changedCount;
}

float FeedMeterControl::rowOf(float db) const
{
  return meterRect.T + meterRect.H() * fraction(db);
}

void FeedMeterControl::noteBarChange(const MeterTracker& before, const MeterTracker& after,
                                     float left)
{
  // Starts inverted (top at the bottom edge), so when neither value moved top stays above bottom's
  // end and nothing is noted. Example: level -12 to -24 on a 100-point meter at T=0 notes rows 20
  // to 40, padded by 1.
  float top = meterRect.B;
  float bottom = meterRect.T;
  const auto take = [&](float was, float is)
  {
    if (was == is)
      return;
    top = std::min({top, rowOf(was), rowOf(is)});
    bottom = std::max({bottom, rowOf(was), rowOf(is)});
  };
  take(before.level, after.level);
  take(before.held, after.held);
  if (top <= bottom)
    changedParts[changedCount++] = IRECT(left, top, left + kBarWidth, bottom).GetPadded(kBarReach);
}

IRECT FeedMeterControl::scaleLabelRect(float f) const
{
  const float y = meterRect.T + meterRect.H() * f;
  return IRECT(meterRect.L - kScaleLeft, y - kScaleHalfHeight, meterRect.L - kScaleRight,
               y + kScaleHalfHeight);
}

IRECT FeedMeterControl::readoutRect() const
{
  const float cx = meterRect.L + kReadoutCentre;
  return IRECT(cx - kReadoutHalfWidth, meterRect.B + kReadoutTop, cx + kReadoutHalfWidth,
               meterRect.B + kReadoutBottom);
}

// Draws the track first, then the bar from the level's row down to the bottom, then a 1-point hold
// line; neither the bar nor the hold line is drawn at the floor.
void FeedMeterControl::drawBar(IGraphics& g, const MeterTracker& t, float left) const
{
  const float h = meterRect.H();
  g.FillRect(trackColour, IRECT(left, meterRect.T, left + kBarWidth, meterRect.B), &mBlend);
  if (t.level > kFloorDb)
    g.FillRect(barColour,
               IRECT(left, meterRect.T + h * fraction(t.level), left + kBarWidth, meterRect.B),
               &mBlend);
  if (t.held > kFloorDb)
  {
    const float y = meterRect.T + h * fraction(t.held);
    g.FillRect(holdColour,
               IRECT(left, y - kHoldHalfThickness, left + kBarWidth, y + kHoldHalfThickness),
               &mBlend);
  }
}

void FeedMeterControl::Draw(IGraphics& g)
{
  const float mL = meterRect.L;
  drawBar(g, trackers[0], mL);
  drawBar(g, channels == 1 ? trackers[0] : trackers[1], mL + kBarWidth + kBarGap);
  // A label is drawn where this frame draws; one that runs past its rectangle runs to the left.
  for (const ScaleMark& mark : kScaleMarks)
  {
    const IRECT r = scaleLabelRect(mark.f);
    // The test spans from the control's left edge, because a label too long for its rectangle runs
    // to the left.
    if (g.InDrawnArea(IRECT(mRECT.L, r.T, r.R, r.B).GetPadded(kTextReach)))
      g.DrawText(scaleText, mark.label, r, &mBlend);
  }
  // The readout's text is only built when its area is part of this frame.
  if (g.InDrawnArea(readoutRect().GetPadded(kTextReach)))
    drawFittedText(g, readoutText, readoutLabel(trackers[2].held), readoutRect(), &mBlend);
}

} // namespace stream_panel
