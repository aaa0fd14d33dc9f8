// The editor page: the header, the card with the NDI and SRT columns, and the footer, attached in
// drawing order (later controls lie on top). Built whole at the design size, rebuilt whole when
// the SRT mode, the SRT codec or the accent changes. Main thread only.
#include "orvane/Orvane.h"

#include "orvane/SettingsActions.h"
#include "orvane/panel/AttributionControl.h"
#include "orvane/panel/CornerScaleControl.h"
#include "orvane/panel/DropoutsControl.h"
#include "orvane/panel/FeedMeterControl.h"
#include "orvane/panel/FeedNameControl.h"
#include "orvane/panel/HoldButtonControl.h"
#include "orvane/panel/NoteControl.h"
#include "orvane/panel/PanelColours.h"
#include "orvane/panel/PillToggleControl.h"
#include "orvane/panel/RingKnobControl.h"
#include "orvane/panel/SegmentControl.h"
#include "orvane/panel/SettingsMenuControl.h"
#include "orvane/panel/ShadeControl.h"
#include "orvane/panel/StateLineControl.h"
#include "orvane/panel/TextFieldControl.h"
#include "orvane/plugin/TypedCaptionControl.h"
#include "platform/igraphics/ICaptionControl.h"
#include "platform/igraphics/IGraphics.h"
#include "platform/igraphics/IPanelControl.h"
#include "platform/igraphics/ISVG.h"
#include "platform/igraphics/ISVGControl.h"
#include "platform/igraphics/ITextControl.h"
#include "telmarro/controls/PresetBarControl.h"
#include "telmarro/controls/UpdatePillControl.h"

namespace
{

using iplug::igraphics::COLOR_TRANSPARENT;
using iplug::igraphics::DEFAULT_BGCOLOR;
using iplug::igraphics::EAlign;
using iplug::igraphics::EVAlign;
using iplug::igraphics::IColor;
using iplug::igraphics::IGraphics;
using iplug::igraphics::IRECT;
using iplug::igraphics::IText;
using iplug::igraphics::ITextControl;

// These are font ids. layout loads these names from their .ttf files before any control draws with
// them.
constexpr const char* kRegular = "Roboto-Regular";
constexpr const char* kCondensedBold = "RobotoCondensed-Bold";
constexpr const char* kLogoFile = "orvane-lockup.svg";
constexpr float kLogoDpi = 72.f;
// Shown as the title when the track label is empty, and in the footer when the logo does not load.
constexpr const char* kWordmark = "ORVANE";

// Colours of the page beside those its controls share (stream_panel's panel colours).
using stream_panel::kPanelCard;
using stream_panel::kPanelDim;
using stream_panel::kPanelFaint;
using stream_panel::kPanelFaintLine;
using stream_panel::kPanelOffGrey;
using stream_panel::kPanelWhite;
const IColor kPageBackground(255, 10, 10, 10);
// Field text is drawn slightly translucent, at alpha 219 of 255.
const IColor kFieldText(219, 250, 250, 250);
const IColor kEntryBackground(255, 30, 30, 30);

// Every page style is vertically centred; only font, size, colour and horizontal alignment vary.
IText style(const char* font, float size, const IColor& colour, EAlign align)
{
  return IText(size, colour, font, align, EVAlign::Middle);
}

// The style for a field's text entry: white text on kEntryBackground, the two colours the edit box
// uses while typing.
IText entryStyle(float size, EAlign align)
{
  return IText(size, kPanelWhite, kRegular, align, EVAlign::Middle, 0.f, kEntryBackground,
               kPanelWhite);
}

// Header and footer.
const IText kTitleStyle = style(kCondensedBold, 25, kPanelWhite, EAlign::Near);
const IText kPillStyle = style(kRegular, 11, kPanelWhite, EAlign::Center);
const IText kWordmarkStyle = style(kCondensedBold, 15, kPanelDim, EAlign::Near);
const IText kStatusStyle = style(kRegular, 12, kPanelFaint, EAlign::Far);

// The columns' styles, named by letter as the page's design sheet names them.
const IText kStyleA = style(kCondensedBold, 19, kPanelWhite, EAlign::Near);
const IText kStyleB = style(kRegular, 10, kPanelWhite, EAlign::Center);
const IText kStyleC = style(kRegular, 10.5f, kPanelDim, EAlign::Near);
const IText kStyleD = style(kRegular, 12.5f, kPanelWhite, EAlign::Near);
const IText kStyleE = style(kRegular, 12.5f, kPanelDim, EAlign::Near);
const IText kStyleF = style(kRegular, 14, kPanelWhite, EAlign::Near);
const IText kStyleG = style(kRegular, 10.5f, kPanelWhite, EAlign::Center);
const IText kStyleH = style(kRegular, 12, kFieldText, EAlign::Near);
const IText kStyleI = style(kRegular, 11, kPanelDim, EAlign::Near);
const IText kStyleJ = style(kRegular, 13, kPanelWhite, EAlign::Center);
const IText kStyleK = style(kRegular, 11.5f, kPanelDim, EAlign::Center);
const IText kStyleL = style(kRegular, 9, kPanelFaint, EAlign::Far);
const IText kStyleM = style(kRegular, 10.5f, kPanelWhite, EAlign::Center);
const IText kStyleN = entryStyle(11.5f, EAlign::Center);
const IText kStyleP = style(kRegular, 12, kFieldText, EAlign::Near);
const IText kStyleQ = entryStyle(12, EAlign::Near);
const IText kSegmentStyle = style(kRegular, 11, kPanelWhite, EAlign::Center);

// Rectangles of the page, in design points.
const IRECT kPresetBarRect(0, 0, 880, 32);
// The title's right edge at 716 runs under the update pill, which starts at 576. placeTitle pulls
// it in to the visible pill's left edge less kTitleGapToPill, e.g. to 566.
const IRECT kTitleRect(28, 48, 716, 82);
constexpr float kTitleGapToPill = 10;
const IRECT kUpdatePillRect(576, 47, 736, 77);
const IRECT kBypassPillRect(746, 47, 852, 77);
// The card holds both columns; the last shade in layoutOutputs covers exactly this rectangle.
const IRECT kCardRect(14, 96, 866, 508);
// The logo is 22 points tall, from 524 to 546. Its width follows from the SVG's aspect ratio.
constexpr float kLogoLeft = 28;
constexpr float kLogoTop = 524;
constexpr float kLogoBottom = 546;
const IRECT kWordmarkRect(28, 526, 300, 544);
const IRECT kStatusRect(300, 527, 852, 543);
// The attribution overlaps the status rectangle, and both sit on the footer's line.
const IRECT kAttributionRect(230, 527, 650, 543);
const IRECT kCornerRect(866, 548, 878, 560);

// A knob group: the knob, its label and its typed caption, about the column's centre x.
constexpr float kKnobHalfWidth = 30;
constexpr float kKnobTop = 394;
constexpr float kKnobBottom = 454;
constexpr float kKnobLabelHalfWidth = 48;
constexpr float kKnobLabelTop = 462;
constexpr float kKnobLabelBottom = 478;
constexpr float kKnobCaptionHalfWidth = 52;
constexpr float kKnobCaptionTop = 480;
constexpr float kKnobCaptionBottom = 494;
// These are the column centres of the knob groups. For example, NDI level at 70 puts the knob at
// 40 to 100, its label at 22 to 118 and its caption at 18 to 122.
constexpr float kNdiLevelX = 70;
constexpr float kNdiBufferX = 170;
constexpr float kSrtLevelX = 438;
constexpr float kSrtBufferX = 534;
constexpr float kBitrateX = 630;

// A static text label on the default background; the caller attaches it.
ITextControl* label(const IRECT& bounds, const char* text, const IText& textStyle)
{
  return new ITextControl(bounds, text, textStyle, DEFAULT_BGCOLOR);
}

// Builds a rectangle centred horizontally on x, e.g. around(70, 30, 394, 454) is (40, 394, 100,
// 454).
IRECT around(float x, float halfWidth, float top, float bottom)
{
  return IRECT(x - halfWidth, top, x + halfWidth, bottom);
}

} // namespace

// Fonts are loaded first because the styles name them. With layout on resize turned off, a resize
// does not run this function again. Attach order sets stacking: the card, then both columns, then
// the header, then the footer, with the corner scale control last and so topmost.
void Orvane::layout(IGraphics* g)
{
  g->LoadFont(kRegular, "Roboto-Regular.ttf");
  g->LoadFont(kCondensedBold, "RobotoCondensed-Bold.ttf");
  g->SetLayoutOnResize(false);
  // The accent is resolved once per build, so a new accent takes a rebuild to show.
  const IColor accent = resolvedAccent(255);
  g->AttachPanelBackground(kPageBackground);
  g->EnableMouseOver(true);

  g->AttachControl(new iplug::igraphics::IPanelControl(kCardRect, kPanelCard));
  layoutOutputs(g);

  // Tagged so placeTitle can find it later. The text is the track label, or the wordmark when the
  // label is empty.
  g->AttachControl(
      label(kTitleRect, mTrackLabel.GetLength() > 0 ? mTrackLabel.Get() : kWordmark, kTitleStyle),
      kTitleTag);
  g->AttachControl(new PillToggleControl(kBypassPillRect, kParamBypass, "ACTIVE", "BYPASSED",
                                         kPillStyle, 1.f, accent, true));
  // The pill reports the rectangle it occupies, and placeTitle narrows the title to stay clear of
  // it.
  auto* pill = new telmarro::controls::UpdatePillControl(
      kUpdatePillRect, kPillStyle, mUpdateCheck.get(),
      [this](const IRECT& visible) { placeTitle(visible); });
  // The settings menu is built from actions that use the update pill. The preset bar opens the
  // menu at the anchor it is given.
  auto* menu = new SettingsMenuControl(orvane::settingsActions(*this, *pill), kVersionText);
  g->AttachControl(menu);
  g->AttachControl(pill);
  // The bar's defaults are this page's look.
  g->AttachControl(new telmarro::controls::PresetBarControl(
      kPresetBarRect, {}, presetHooks(), [menu](const IRECT& anchor) { menu->OpenAt(anchor); }));

  const iplug::igraphics::ISVG logo = g->LoadSVG(kLogoFile, "px", kLogoDpi);
  // The size checks guard the aspect-ratio division. A logo 100 wide and 25 tall gives a width of
  // 22 * 100 / 25 = 88 points. A logo that fails to load or has no size falls back to the wordmark
  // text.
  if (logo.IsValid() && logo.W() > 0.f && logo.H() > 0.f)
  {
    const float width = (kLogoBottom - kLogoTop) * logo.W() / logo.H();
    g->AttachControl(new iplug::igraphics::ISVGControl(
        IRECT(kLogoLeft, kLogoTop, kLogoLeft + width, kLogoBottom), logo));
  }
  else
    g->AttachControl(label(kWordmarkRect, kWordmark, kWordmarkStyle));

  // Tagged so the status text can be set later. It starts empty, and mStatusText is cleared to
  // match.
  g->AttachControl(label(kStatusRect, "", kStatusStyle), kStatusTag);
  // The footer's controls default to the page's look.
  g->AttachControl(new stream_panel::AttributionControl(kAttributionRect));
  mStatusText.clear();
  noteSurfaceSize();
  g->AttachControl(new CornerScaleControl(kCornerRect));
}

// Fits the title beside the update pill. An all-zero rectangle means no visible pill, and the
// title keeps its full width; otherwise its right edge moves to 10 points left of the pill. Draw
// and target rectangles are both set so the hit area follows, and the mouse-over flag is cleared.
// Returns quietly when there is no UI or no tagged title.
void Orvane::placeTitle(const IRECT& pill)
{
  IGraphics* g = GetUI();
  iplug::igraphics::IControl* title = g ? g->GetControlWithTag(kTitleTag) : nullptr;
  if (!title)
    return;
  const bool empty = pill.L == 0.f && pill.T == 0.f && pill.R == 0.f && pill.B == 0.f;
  IRECT bounds = kTitleRect;
  if (!empty)
    bounds.R = pill.L - kTitleGapToPill;
  title->SetRECT(bounds);
  title->SetTargetRECT(bounds);
  title->SetMouseIsOver(false);
  title->OnResize();
  g->SetAllControlsDirty();
}

void Orvane::layoutOutputs(IGraphics* g)
{
  const IColor accent = resolvedAccent(255);

  // Each knob group is three controls: the ring knob, its label below, and a typed caption that
  // takes entry in kStyleN.
  const auto addKnob = [g, &accent](int paramIdx, float x, const char* text)
  {
    g->AttachControl(new RingKnobControl(around(x, kKnobHalfWidth, kKnobTop, kKnobBottom), paramIdx,
                                         RingKnobControl::pageStyle(accent)));
    g->AttachControl(
        label(around(x, kKnobLabelHalfWidth, kKnobLabelTop, kKnobLabelBottom), text, kStyleJ));
    g->AttachControl(new typed_value::TypedCaptionControl(
        around(x, kKnobCaptionHalfWidth, kKnobCaptionTop, kKnobCaptionBottom), paramIdx, kStyleK,
        COLOR_TRANSPARENT, true, kStyleN));
  };
  // Text fields and parameter fields share kStyleP for their shown value and kStyleQ for entry.
  const auto addTextField = [this, g](const IRECT& bounds, SrtField field, bool masked)
  {
    g->AttachControl(makeSrtTextField(bounds, field, masked, kStyleP, kStyleQ));
  };
  const auto addParamField = [this, g](int paramIdx, const IRECT& bounds, const char* suffix)
  {
    g->AttachControl(makeParamField(paramIdx, bounds, suffix, kStyleP, kStyleQ));
  };

  // NDI column
  g->AttachControl(new iplug::igraphics::IPanelControl(IRECT(380, 108, 381, 496), kPanelFaintLine));
  // The column's controls read live values through callbacks into this object; the state line and
  // the meter also take mPanelClock.
  g->AttachControl(new stream_panel::StateLineControl(
      IRECT(28, 144, 366, 164), kStyleD, kStyleE, accent, [this] { return ndiStateLine(); },
      mPanelClock));
  g->AttachControl(new stream_panel::DropoutsControl(
      IRECT(28, 176, 366, 196), kStyleC, kStyleF, kStyleG, [this] { return ndiDropouts(); },
      [this] { resetNdiDropouts(); }));
  // The panel reaches down to the meter's top, so that a long problem text (a path) has the room
  // the column has below the name box.
  g->AttachControl(new stream_panel::FeedNameControl(IRECT(28, 214, 366, 376), kStyleC, kStyleH,
                                                     kStyleI, [this] { return ndiFeedName(); }));
  addKnob(kParamNdiLevel, kNdiLevelX, "LEVEL");
  addKnob(kParamNdiBuffer, kNdiBufferX, "BUFFER");
  // The meter takes two rectangles: the whole control, and within it the bar area.
  g->AttachControl(new stream_panel::FeedMeterControl(
      IRECT(300, 376, 372, 502), IRECT(341, 384, 364, 474), accent, kStyleL, kStyleM,
      [this] { return ndiMeter(); }, mPanelClock));
  // Attached after the column's controls so it draws over them. It covers the NDI column below its
  // heading row.
  g->AttachControl(
      new stream_panel::ShadeControl(IRECT(14, 136, 379, 508), [this] { return ndiShaded(); }));
  g->AttachControl(label(IRECT(28, 110, 200, 134), "NDI\xC2\xAE", kStyleA));
  g->AttachControl(new PillToggleControl(IRECT(268, 108, 364, 132), kParamNdi, "OFF", "SENDING",
                                         kStyleB, 1.f, accent, false));

  // The variants this layout shows; a change of either rebuilds the page.
  const int mode = static_cast<int>(GetParam(kParamSrtMode)->Value());
  const int codec = static_cast<int>(GetParam(kParamSrtCodec)->Value());
  mLaidOutSrtMode.store(mode);
  mLaidOutSrtCodec.store(codec);

  // SRT column
  g->AttachControl(new stream_panel::StateLineControl(
      IRECT(396, 144, 852, 164), kStyleD, kStyleE, accent, [this] { return srtStateLine(); },
      mPanelClock));
  g->AttachControl(new stream_panel::DropoutsControl(
      IRECT(396, 176, 852, 196), kStyleC, kStyleF, kStyleG, [this] { return srtDropouts(); },
      [this] { resetSrtDropouts(); }));
  g->AttachControl(label(IRECT(396, 214, 520, 228), "MODE", kStyleC));
  g->AttachControl(new stream_panel::SegmentControl(
      IRECT(396, 230, 562, 256), kParamSrtMode, {"CALLER", "LISTENER"}, {74.f, 86.f}, kSegmentStyle,
      accent, kPanelOffGrey, kPanelDim));
  g->AttachControl(label(IRECT(624, 214, 760, 228), "CODEC", kStyleC));
  g->AttachControl(new stream_panel::SegmentControl(IRECT(624, 230, 778, 256), kParamSrtCodec,
                                                    {"AAC", "PCM"}, {74.f, 74.f}, kSegmentStyle,
                                                    accent, kPanelOffGrey, kPanelDim));
  // Listener mode shows a note instead of the host field. Port and latency are shown in both
  // modes.
  if (mode == orvane::srt::Settings::kModeListener)
  {
    g->AttachControl(label(IRECT(396, 270, 612, 284), "LISTENING ON", kStyleC));
    g->AttachControl(new stream_panel::NoteControl(IRECT(396, 291, 612, 322), kStyleI,
                                                   [] { return listenerNote(); }));
  }
  else
  {
    g->AttachControl(label(IRECT(396, 270, 612, 284), "HOST", kStyleC));
    addTextField(IRECT(396, 286, 612, 312), SrtField::Host, false);
  }
  g->AttachControl(label(IRECT(624, 270, 708, 284), "PORT", kStyleC));
  addParamField(kParamSrtPort, IRECT(624, 286, 708, 312), nullptr);
  g->AttachControl(label(IRECT(720, 270, 852, 284), "LATENCY", kStyleC));
  addParamField(kParamSrtLatency, IRECT(720, 286, 852, 312), "ms");
  g->AttachControl(label(IRECT(396, 322, 612, 336), "STREAM ID", kStyleC));
  addTextField(IRECT(396, 338, 612, 364), SrtField::StreamId, false);
  g->AttachControl(label(IRECT(624, 322, 796, 336), "PASSPHRASE", kStyleC));
  addTextField(IRECT(624, 338, 796, 364), SrtField::Passphrase, true);
  // Passes the hold state to revealPassphrase; the passphrase field asks passphraseRevealed
  // whether to unmask.
  g->AttachControl(new stream_panel::HoldButtonControl(
      IRECT(804, 341, 850, 361), "Show", kStyleG, [this](bool held) { revealPassphrase(held); }));
  addKnob(kParamSrtLevel, kSrtLevelX, "LEVEL");
  addKnob(kParamSrtBuffer, kSrtBufferX, "BUFFER");
  // PCM has no bitrate, so a note takes the bitrate knob's place. The AAC bitrate caption is a
  // plain ICaptionControl, not the typed caption the other knobs use.
  if (codec == orvane::srt::Settings::kCodecPcm)
    g->AttachControl(new stream_panel::NoteControl(IRECT(592, 400, 712, 462), kStyleI,
                                                   [this] { return pcmNote(); }));
  else
  {
    g->AttachControl(new RingKnobControl(around(kBitrateX, kKnobHalfWidth, kKnobTop, kKnobBottom),
                                         kParamSrtBitrate, RingKnobControl::pageStyle(accent)));
    g->AttachControl(label(around(kBitrateX, kKnobLabelHalfWidth, kKnobLabelTop, kKnobLabelBottom),
                           "BITRATE", kStyleJ));
    g->AttachControl(new iplug::igraphics::ICaptionControl(
        around(kBitrateX, kKnobCaptionHalfWidth, kKnobCaptionTop, kKnobCaptionBottom),
        kParamSrtBitrate, kStyleK, COLOR_TRANSPARENT, true));
  }
  g->AttachControl(new stream_panel::FeedMeterControl(
      IRECT(786, 376, 858, 502), IRECT(827, 384, 850, 474), accent, kStyleL, kStyleM,
      [this] { return srtMeter(); }, mPanelClock));
  g->AttachControl(
      new stream_panel::ShadeControl(IRECT(381, 136, 866, 508), [this] { return srtShaded(); }));
  g->AttachControl(label(IRECT(396, 110, 520, 134), "SRT", kStyleA));
  g->AttachControl(new PillToggleControl(IRECT(756, 108, 852, 132), kParamSrt, "OFF", "SENDING",
                                         kStyleB, 1.f, accent, false));
  // Attached last so it lies over both columns, heading pills included.
  g->AttachControl(new stream_panel::ShadeControl(kCardRect, [this] { return cardShaded(); }));
}
