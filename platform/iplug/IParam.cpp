/*
 * Implements a parameter. init stores the range and picks a display precision from the step. It
 * then clones the shape and initialises it against that range, and finally snaps and clamps the
 * default. Each conversion to a plain value ends in Constrain, and each normalised value passes
 * through the shape. Display and parsing share one list of value/text pairs.
 */
#include "platform/iplug/IParam.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <strings.h>

namespace iplug
{

namespace
{

constexpr int kMaxDisplayPrecision = 6;
constexpr double kDecimalBase = 10.0;
constexpr double kPrecisionTolerance = 1.0e-9;

// Decimals needed to show multiples of `step` exactly (0.1 -> 1, 1 -> 0).
int precisionForStep(double step)
{
  // A zero, negative or NaN step needs no decimals.
  if (!(step > 0.0))
    return 0;
  double scaled = step;
  for (int digits = 0; digits < kMaxDisplayPrecision; ++digits)
  {
    // A step of 0.25 becomes 2.5, then 25, which is whole at two digits, so it returns 2. The
    // tolerance grows with the scaled value, so rounding noise from repeated multiplication is
    // ignored.
    if (std::fabs(scaled - std::round(scaled)) < kPrecisionTolerance * std::max(1.0, scaled))
      return digits;
    scaled *= kDecimalBase;
  }
  return kMaxDisplayPrecision;
}

bool parseNumber(const char* text, double& value)
{
  char* end = nullptr;
  const double parsed = std::strtod(text, &end);
  if (end == text)
    return false;
  // Trailing spaces are allowed. Anything else after the number, such as "3dB", rejects the whole
  // text.
  while (*end != '\0' && std::isspace(static_cast<unsigned char>(*end)))
    ++end;
  // NaN is rejected. Infinity passes and is later clamped by Constrain.
  if (*end != '\0' || std::isnan(parsed))
    return false;
  value = parsed;
  return true;
}

} // namespace

double IParam::ShapeLinear::NormalizedToValue(double normalized, const IParam& param) const
{
  return param.GetMin() + normalized * param.GetRange();
}

double IParam::ShapeLinear::ValueToNormalized(double value, const IParam& param) const
{
  const double range = param.GetRange();
  // An empty range maps every value to 0.
  return range > 0.0 ? (value - param.GetMin()) / range : 0.0;
}

void IParam::ShapeExp::Init(const IParam& param)
{
  // For a range of 20..20000, mAdd is ln 20 and mMul is ln 1000. Normalised 0.5 then gives 20 *
  // sqrt(1000), which is about 632.5.
  const double start = std::max(param.GetMin(), kExpMinimum);
  const double end = std::max(param.GetMax(), start);
  mAdd = std::log(start);
  mMul = std::log(end / start);
}

double IParam::ShapeExp::NormalizedToValue(double normalized, const IParam&) const
{
  return std::exp(mAdd + normalized * mMul);
}

double IParam::ShapeExp::ValueToNormalized(double value, const IParam&) const
{
  if (mMul <= 0.0)
    return 0.0;
  return (std::log(std::max(value, kExpMinimum)) - mAdd) / mMul;
}

IParam::IParam()
    : mShape(std::make_unique<ShapeLinear>())
{
}

void IParam::init(EParamType type, const char* name, double defaultValue, double minValue,
                  double maxValue, double step, const char* label, int flags, const char* group,
                  const Shape& shape, EParamUnit unit)
{
  mType = type;
  mName = name != nullptr ? name : "";
  mLabel = label != nullptr ? label : "";
  mGroup = group != nullptr ? group : "";
  mFlags = flags;
  // Reversed bounds are swapped rather than rejected.
  mMin = std::min(minValue, maxValue);
  mMax = std::max(minValue, maxValue);
  mStep = step;
  mUnit = unit;
  mDisplayPrecision = type == kTypeDouble ? precisionForStep(step) : 0;
  // Re-initialising drops display texts left over from an earlier init.
  mDisplayTexts.clear();
  mShape = shape.Clone();
  // The shape is initialised only after mMin and mMax are stored, because its Init reads them.
  mShape->Init(*this);
  mDefault = Constrain(defaultValue);
  mValue.store(mDefault, std::memory_order_relaxed);
}

void IParam::InitBool(const char* name, bool defaultValue, const char* label, int flags,
                      const char* group, const char* offText, const char* onText)
{
  init(kTypeBool, name, defaultValue ? 1.0 : 0.0, 0.0, 1.0, 1.0, label, flags, group, ShapeLinear(),
       kUnitGeneric);
  SetDisplayText(0.0, offText);
  SetDisplayText(1.0, onText);
}

void IParam::InitEnum(const char* name, int defaultValue, std::initializer_list<const char*> items,
                      const char* label, int flags, const char* group)
{
  const int count = static_cast<int>(items.size());
  // Three items give a range of 0..2. An empty list gives 0..0.
  init(kTypeEnum, name, defaultValue, 0.0, std::max(count - 1, 0), 1.0, label, flags, group,
       ShapeLinear(), kUnitGeneric);
  int index = 0;
  for (const char* item : items)
    SetDisplayText(index++, item);
}

void IParam::InitInt(const char* name, int defaultValue, int minValue, int maxValue,
                     const char* label, int flags, const char* group)
{
  init(kTypeInt, name, defaultValue, minValue, maxValue, 1.0, label, flags, group, ShapeLinear(),
       kUnitGeneric);
}

void IParam::InitDouble(const char* name, double defaultValue, double minValue, double maxValue,
                        double step, const char* label, int flags, const char* group,
                        const Shape& shape, EParamUnit unit, DisplayFunc displayFunc)
{
  init(kTypeDouble, name, defaultValue, minValue, maxValue, step, label, flags, group, shape, unit);
  mDisplayFunction = std::move(displayFunc);
}

void IParam::SetDisplayText(double value, const char* text)
{
  const std::string entry = text != nullptr ? text : "";
  for (auto& [existing, existingText] : mDisplayTexts)
  {
    // A value that is already listed gets its text replaced in place, so the order of the texts
    // stays stable.
    if (existing == value)
    {
      existingText = entry;
      return;
    }
  }
  mDisplayTexts.emplace_back(value, entry);
}

double IParam::Constrain(double value) const
{
  // NaN maps to the minimum.
  if (std::isnan(value))
    return mMin;
  if (IsStepped() && mStep > 0.0)
    value = std::round(value / mStep) * mStep;
  return std::clamp(value, mMin, mMax);
}

void IParam::Set(double value)
{
  if (std::isnan(value))
    return;
  mValue.store(Constrain(value), std::memory_order_relaxed);
}

void IParam::SetNormalized(double normalized)
{
  if (ToNormalized(Value()) == normalized)
    return;
  Set(FromNormalized(normalized));
}

double IParam::ToNormalized(double value) const
{
  // The value is constrained first, so out-of-range input maps to 0 or 1. The final clamp covers
  // any shape that overshoots.
  return std::clamp(mShape->ValueToNormalized(Constrain(value), *this), 0.0, 1.0);
}

double IParam::FromNormalized(double normalized) const
{
  // A NaN normalised value is taken as 0, which is the start of the range.
  if (std::isnan(normalized))
    normalized = 0.0;
  return Constrain(mShape->NormalizedToValue(std::clamp(normalized, 0.0, 1.0), *this));
}

int IParam::GetStepCount() const
{
  if (!IsStepped() || !(mStep > 0.0))
    return 0;
  // An int range of 0..10 gives 10 steps, a bool gives 1, and a three-item enum gives 2.
  return static_cast<int>(std::lround(GetRange() / mStep));
}

const char* IParam::GetDisplayTextAtIdx(int index, double* value) const
{
  if (index < 0 || index >= NDisplayTexts())
    return nullptr;
  if (value != nullptr)
    *value = mDisplayTexts[static_cast<size_t>(index)].first;
  return mDisplayTexts[static_cast<size_t>(index)].second.c_str();
}

const char* IParam::GetDisplayText(double value) const
{
  for (const auto& [textValue, text] : mDisplayTexts)
  {
    if (textValue == value)
      return text.c_str();
  }
  return nullptr;
}

void IParam::GetDisplay(WDL_String& display, bool withDisplayText) const
{
  GetDisplay(Value(), false, display, withDisplayText);
}

void IParam::GetDisplay(double value, bool normalized, WDL_String& display,
                        bool withDisplayText) const
{
  // The value is snapped before the lookup. A bool given 0.7 becomes 1.0 and therefore finds the
  // "on" text.
  value = normalized ? FromNormalized(value) : Constrain(value);
  if (mDisplayFunction)
  {
    display.Clear();
    mDisplayFunction(value, display);
    return;
  }
  if (withDisplayText)
  {
    if (const char* text = GetDisplayText(value))
    {
      display.Set(text);
      return;
    }
  }
  if (mType == kTypeDouble)
    display.SetFormatted(0, "%.*f", mDisplayPrecision, value);
  else
    display.SetFormatted(0, "%d", static_cast<int>(value));
}

bool IParam::StringToValue(const char* text, double& value) const
{
  if (text == nullptr)
    return false;
  // Only leading whitespace is skipped here, so a display text followed by trailing spaces will
  // not match.
  while (std::isspace(static_cast<unsigned char>(*text)))
    ++text;
  for (const auto& [textValue, displayText] : mDisplayTexts)
  {
    if (displayText == text)
    {
      value = Constrain(textValue);
      return true;
    }
  }
  // Empty display texts are skipped here, although an empty input can still match one exactly in
  // the first pass.
  for (const auto& [textValue, displayText] : mDisplayTexts)
  {
    if (!displayText.empty() && strcasecmp(displayText.c_str(), text) == 0)
    {
      value = Constrain(textValue);
      return true;
    }
  }
  double parsed = 0.0;
  if (!parseNumber(text, parsed))
    return false;
  value = Constrain(parsed);
  return true;
}

} // namespace iplug
