// The SRT column's text fields: the getters and setters behind the host, stream id, passphrase,
// port and latency fields.
#include "orvane/Orvane.h"

#include "orvane/panel/RedactPassphrase.h"
#include "orvane/panel/TextFieldControl.h"
#include "orvane/plugin/TypedValue.h"
#include "orvane/srt/Settings.h"
#include "orvane/stream/SrtAddress.h"
#include "platform/iplug/IParam.h"

#include <algorithm>
#include <optional>

namespace
{

// Maps a field to its string inside the given SrtText. Passphrase, and any value other than Host
// and StreamId, lands on the passphrase, so the switch always returns a reference into text.
std::string& fieldOf(Orvane::SrtText& text, Orvane::SrtField field)
{
  switch (field)
  {
  case Orvane::SrtField::Host:
    return text.host;
  case Orvane::SrtField::StreamId:
    return text.streamId;
  case Orvane::SrtField::Passphrase:
  default:
    return text.passphrase;
  }
}

} // namespace

// Reads from a copy of the stored SRT text. The host goes through redactHostText before it reaches
// the field, while stream id and passphrase come back as stored; the passphrase field hides its
// own text through its masked flag.
std::string Orvane::srtFieldText(SrtField field) const
{
  SrtText copy = srtText();
  const std::string& text = fieldOf(copy, field);
  return field == SrtField::Host ? stream_panel::redactHostText(text) : text;
}

// Stream id and passphrase are stored as typed. A host entry is split by splitSrtAddress, and each
// part it carries overwrites its own place: host, stream id and passphrase in the SRT text, port
// and latency in their parameters. Parts it lacks leave the stored values alone.
void Orvane::setSrtFieldText(SrtField field, const std::string& entered)
{
  SrtText copy = srtText();
  if (field != SrtField::Host)
  {
    fieldOf(copy, field) = entered;
    setSrtText(copy);
    return;
  }
  orvane::stream::SrtAddress address = orvane::stream::splitSrtAddress(entered);
  if (address.passphrase && *address.passphrase == stream_panel::kHiddenPassphrase)
  {
    // The bullets the field showed for the stored address stand for its passphrase.
    const orvane::stream::SrtAddress stored = orvane::stream::splitSrtAddress(copy.host);
    // With no passphrase in the stored host, the entered one is kept as it came.
    if (stored.passphrase)
      address.passphrase = stored.passphrase;
  }
  copy.host = address.host;
  if (address.streamId)
    copy.streamId = *address.streamId;
  if (address.passphrase)
    copy.passphrase = *address.passphrase;
  setSrtText(copy);
  if (address.port)
    sendParamValueFromUI(kParamSrtPort, *address.port);
  // Latency is clamped into its parameter's range before sending, so an out-of-range value in the
  // address lands on the nearer limit. The port goes out as parsed.
  if (address.latency)
  {
    const iplug::IParam* latency = GetParam(kParamSrtLatency);
    sendParamValueFromUI(kParamSrtLatency, std::clamp(double(*address.latency), latency->GetMin(),
                                                      latency->GetMax()));
  }
}

// Shows the parameter's current value as IParam::GetDisplay formats it, display text included. An
// unknown index gives an empty string.
std::string Orvane::paramFieldText(int paramIdx) const
{
  const iplug::IParam* param = GetParam(paramIdx);
  if (!param)
    return {};
  WDL_String display;
  param->GetDisplay(param->Value(), false, display, true);
  return display.Get();
}

// Parses the entry within the parameter's range. An unknown index, or text that does not parse,
// returns false and leaves the value unchanged. The field's setter lambda ignores the result.
bool Orvane::setParamFieldText(int paramIdx, const std::string& entered)
{
  const iplug::IParam* param = GetParam(paramIdx);
  if (!param)
    return false;
  const std::optional<double> value =
      orvane::plugin::parseTypedValue(entered, param->GetMin(), param->GetMax(), false);
  if (!value)
    return false;
  sendParamValueFromUI(paramIdx, *value);
  return true;
}

// Takes a plain value and converts it to normalized. The send is bracketed by the begin and end
// inform calls so the host sees one complete gesture.
void Orvane::sendParamValueFromUI(int paramIdx, double value)
{
  const iplug::IParam* param = GetParam(paramIdx);
  if (!param)
    return;
  BeginInformHostOfParamChangeFromUI(paramIdx);
  SendParameterValueFromUI(paramIdx, param->ToNormalized(value));
  EndInformHostOfParamChangeFromUI(paramIdx);
}

stream_panel::TextFieldControl* Orvane::makeSrtTextField(const iplug::igraphics::IRECT& bounds,
                                                         SrtField field, bool masked,
                                                         const iplug::igraphics::IText& valueText,
                                                         const iplug::igraphics::IText& entryText)
{
  // Stays empty for unmasked fields; the masked passphrase field asks passphraseRevealed whether
  // to show its text.
  std::function<bool()> revealed;
  if (masked)
    revealed = [this]
    {
      return passphraseRevealed();
    };
  // The control reads and writes through srtFieldText and setSrtFieldText, so every edit takes
  // setSrtFieldText's path. Only the stream id field gets a byte limit; the others pass 0.
  return new stream_panel::TextFieldControl(
      bounds, valueText, entryText, [this, field] { return srtFieldText(field); },
      [this, field](const std::string& entered) { setSrtFieldText(field, entered); },
      masked ? kPassphraseMaxLength : kSrtTextMaxLength, masked, std::move(revealed), nullptr,
      field == SrtField::StreamId ? int(orvane::srt::Settings::kMaxStreamIdBytes) : 0);
}

stream_panel::TextFieldControl* Orvane::makeParamField(int paramIdx,
                                                       const iplug::igraphics::IRECT& bounds,
                                                       const char* suffix,
                                                       const iplug::igraphics::IText& valueText,
                                                       const iplug::igraphics::IText& entryText)
{
  // The same control as an SRT field, but unmasked, with no reveal callback and with the given
  // unit suffix.
  return new stream_panel::TextFieldControl(
      bounds, valueText, entryText, [this, paramIdx] { return paramFieldText(paramIdx); },
      [this, paramIdx](const std::string& entered) { setParamFieldText(paramIdx, entered); },
      kParamFieldMaxLength, false, nullptr, suffix);
}
