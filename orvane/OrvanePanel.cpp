// The stream panel's getters: what the editor's status lines, counters, meters, shades and notes
// show, read from the parameters and the senders. Main thread only.
#include "orvane/Orvane.h"

#include "orvane/srt/Chain.h"
#include "orvane/stream/SrtAddress.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace
{

// The stream's own rate; a host running at exactly this rate needs no resampling note.
constexpr double kStreamRate = 48000.0;
constexpr double kHertzPerKilohertz = 1000.0;
// Buffer size for the short rate texts built with snprintf.
constexpr size_t kRateTextSize = 16;
constexpr const char* kProductName = "Orvane";
constexpr const char* kQuote = "\"";

using stream_panel::StateLine;

StateLine line(int kind, std::string text, std::string detail = {})
{
  return StateLine{kind, std::move(text), std::move(detail)};
}

// 0 gives "no receivers yet", 1 gives the singular, and any other count gives its number, e.g. "3
// receivers".
std::string receiversText(int receivers)
{
  if (receivers == 0)
    return "no receivers yet";
  if (receivers == 1)
    return "1 receiver";
  return std::to_string(receivers) + " receivers";
}

// The closing sentence of the PCM note: what the stream puts on the link.
std::string pcmStreamRate()
{
  // Prints the chain's PCM rate to one decimal place, worded as the note's closing sentence with a
  // leading space.
  char mbps[kRateTextSize];
  std::snprintf(mbps, sizeof mbps, "%.1f", orvane::srt::Chain::kPcmStreamMbps);
  return std::string(" About ") + mbps + " Mbit/s.";
}

// Returns channels 0 and 1 plus the feed's channel count, taken each time the meter asks.
stream_panel::FeedMeterControl::Peaks takePeaks(orvane::stream::FeedInput& input)
{
  return {{input.takePeak(0), input.takePeak(1)}, input.channels()};
}

} // namespace

// Bypass is checked before the NDI switch, so a bypassed plugin shows Off with its reason even
// while NDI is on. States not listed show as Starting.
StateLine Orvane::ndiStateLine() const
{
  using orvane::ndi::NdiOutput;
  if (GetParam(kParamBypass)->Bool())
    return line(StateLine::kOff, "Off", "Orvane is bypassed");
  if (!GetParam(kParamNdi)->Bool())
    return line(StateLine::kOff, "Off");
  switch (mNdi.state())
  {
  case NdiOutput::kCreateFailed:
    return line(StateLine::kError, "No NDI source", "trying again");
  case NdiOutput::kUnavailable:
    return line(StateLine::kError, "NDI is unavailable");
  case NdiOutput::kSending:
    return line(StateLine::kLive, "Sending", receiversText(mNdi.receivers()));
  default:
    return line(StateLine::kWaiting, "Starting");
  }
}

StateLine Orvane::srtStateLine() const
{
  using orvane::srt::SrtOutput;
  if (GetParam(kParamBypass)->Bool())
    return line(StateLine::kOff, "Off", "Orvane is bypassed");
  if (!GetParam(kParamSrt)->Bool())
    return line(StateLine::kOff, "Off");
  // The port comes from the parameter, not the sender, for both the calling line and the listening
  // line.
  const int port = static_cast<int>(GetParam(kParamSrtPort)->Value());
  const SrtOutput::Status status = mSrt.status();
  switch (status.state)
  {
  case SrtOutput::kStateNoHost:
    return line(StateLine::kOff, "Type the receiver's host to call");
  case SrtOutput::kStateCalling:
    // The host the sender calls: an address restored into the field keeps its query (and any
    // passphrase in it) out of the line.
    return line(StateLine::kWaiting,
                "Calling " + orvane::stream::joinHostPort(
                                 orvane::stream::splitSrtAddress(srtText().host).host, port));
  case SrtOutput::kStateListening:
    return line(StateLine::kWaiting, "Waiting for a receiver", "on port " + std::to_string(port));
  case SrtOutput::kStateConnected:
    // Worded by the connection itself: a mode switched a moment ago applies to the next one.
    return line(StateLine::kLive, "Sending to " + status.peer,
                status.calledIn ? "it called in" : "");
  // A failure shows the sender's problem text with a retry detail; bad settings show the text
  // alone.
  case SrtOutput::kStateFailed:
    return line(StateLine::kError, status.problem, "trying again");
  case SrtOutput::kStateBadSettings:
    return line(StateLine::kError, status.problem);
  default:
    return line(StateLine::kWaiting, "Starting");
  }
}

// The shown name prefers the sender's actual source name, then the requested name, then the
// product name. A failed or unavailable sender turns the note into its problem text. The
// shared-name warning takes precedence over the numbered one.
stream_panel::FeedName Orvane::ndiFeedName() const
{
  using orvane::ndi::NdiOutput;
  stream_panel::FeedName feed;
  const std::string requested = mNdi.name();
  feed.name = mNdi.sourceName();
  if (feed.name.empty())
    feed.name = requested.empty() ? kProductName : requested;

  const int state = mNdi.state();
  const std::string base = feedBaseName();
  if (state == NdiOutput::kUnavailable || state == NdiOutput::kCreateFailed)
  {
    feed.note = mNdi.problem();
    feed.problem = true;
  }
  else if (base == kProductName)
    feed.note = "The host gives no track name, so the feed is called Orvane.";
  else
    feed.note = "Follows the track name. Renaming the track renames the feed.";

  if (mNdiNameShared)
    feed.warning = std::string("Another Orvane here also sends ") + kQuote + base + kQuote +
                   ". This one is " + kQuote + requested + kQuote +
                   ". After a reopen the two can swap: give the tracks unique names.";
  else if (mNdi.numbered())
    feed.warning = std::string("Another program on this computer already sends ") + kQuote +
                   requested + kQuote +
                   ", so this one is numbered. Give the track a name of its own.";
  return feed;
}

// Counts are cast to uint32_t for the dropout controls, and resets go straight to the senders.
uint32_t Orvane::ndiDropouts() const
{
  return static_cast<uint32_t>(mNdi.dropouts());
}

uint32_t Orvane::srtDropouts() const
{
  return static_cast<uint32_t>(mSrt.dropouts());
}

void Orvane::resetNdiDropouts()
{
  mNdi.resetDropouts();
}

void Orvane::resetSrtDropouts()
{
  mSrt.resetDropouts();
}

stream_panel::FeedMeterControl::Peaks Orvane::ndiMeter()
{
  return takePeaks(mNdi.input());
}

stream_panel::FeedMeterControl::Peaks Orvane::srtMeter()
{
  return takePeaks(mSrt.input());
}

// Column shades apply only while not bypassed. In bypass the card shade covers both columns
// instead, so the two never stack.
bool Orvane::ndiShaded() const
{
  return !GetParam(kParamNdi)->Bool() && !GetParam(kParamBypass)->Bool();
}

bool Orvane::srtShaded() const
{
  return !GetParam(kParamSrt)->Bool() && !GetParam(kParamBypass)->Bool();
}

bool Orvane::cardShaded() const
{
  return GetParam(kParamBypass)->Bool();
}

std::string Orvane::listenerNote()
{
  return "Every interface, one receiver at a time";
}

// A non-finite host rate gives no note. At exactly 48000 the note says 48 kHz. Otherwise whole
// kilohertz print without a decimal, e.g. 96000 as "96 kHz", and other rates with one, e.g. 44100
// as "44.1 kHz". A failed or truncated format gives no note.
std::string Orvane::pcmNote() const
{
  const double rate = GetSampleRate();
  if (!std::isfinite(rate))
    return {};
  const std::string streamRate = pcmStreamRate();
  if (rate == kStreamRate)
    return std::string("PCM, 24-bit, 48 kHz.") + streamRate;
  char kilohertz[kRateTextSize];
  const bool whole = std::fmod(rate, kHertzPerKilohertz) == 0.0;
  const int length = std::snprintf(kilohertz, sizeof kilohertz, whole ? "%.0f kHz" : "%.1f kHz",
                                   rate / kHertzPerKilohertz);
  if (length < 0 || size_t(length) >= sizeof kilohertz)
    return {};
  return std::string("PCM, 24-bit, resampled from ") + kilohertz + " to 48 kHz." + streamRate;
}
