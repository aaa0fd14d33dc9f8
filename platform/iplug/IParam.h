// One host-automatable parameter: its type, range, shape between value and normalised value, its
// display texts and display function, and its current value as a lock-free atomic double.
// Init* and SetDisplay* run on the main thread before the host sees the parameter; Value, Set and
// the conversions may be called from any thread.
#pragma once

#include "platform/iplug/WDL_String.h"

#include <atomic>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace iplug
{

class IParam
{
public:
  enum EParamType
  {
    kTypeNone,
    kTypeBool,
    kTypeInt,
    kTypeEnum,
    kTypeDouble
  };

  enum EParamUnit
  {
    kUnitGeneric,
    kUnitCustom
  };

  // Fills the text for a (not normalised) value.
  using DisplayFunc = std::function<void(double value, WDL_String& display)>;

  // Maps a normalised value 0..1 to the parameter's range and back.
  struct Shape
  {
    virtual ~Shape() = default;
    virtual std::unique_ptr<Shape> Clone() const = 0;
    virtual void Init(const IParam&) {}
    virtual double NormalizedToValue(double normalized, const IParam& param) const = 0;
    virtual double ValueToNormalized(double value, const IParam& param) const = 0;
  };

  struct ShapeLinear : Shape
  {
    std::unique_ptr<Shape> Clone() const override { return std::make_unique<ShapeLinear>(*this); }
    double NormalizedToValue(double normalized, const IParam& param) const override;
    double ValueToNormalized(double value, const IParam& param) const override;
  };

  // Equal ratios per equal distance: value = min * (max / min)^normalized. A range that starts at
  // or below zero is treated as starting at kExpMinimum.
  struct ShapeExp : Shape
  {
    static constexpr double kExpMinimum = 1.0e-6;
    std::unique_ptr<Shape> Clone() const override { return std::make_unique<ShapeExp>(*this); }
    void Init(const IParam& param) override;
    double NormalizedToValue(double normalized, const IParam& param) const override;
    double ValueToNormalized(double value, const IParam& param) const override;

    double mAdd = 0.0; // log of the range's start
    double mMul = 1.0; // log of the range's ratio
  };

  IParam();
  IParam(const IParam&) = delete;
  IParam& operator=(const IParam&) = delete;

  // [main-thread]
  void InitBool(const char* name, bool defaultValue, const char* label = "", int flags = 0,
                const char* group = "", const char* offText = "off", const char* onText = "on");
  void InitEnum(const char* name, int defaultValue, std::initializer_list<const char*> items,
                const char* label = "", int flags = 0, const char* group = "");
  void InitInt(const char* name, int defaultValue, int minValue, int maxValue,
               const char* label = "", int flags = 0, const char* group = "");
  void InitDouble(const char* name, double defaultValue, double minValue, double maxValue,
                  double step, const char* label = "", int flags = 0, const char* group = "",
                  const Shape& shape = ShapeLinear(), EParamUnit unit = kUnitCustom,
                  DisplayFunc displayFunc = nullptr);
  void SetDisplayText(double value, const char* text);
  void SetDisplayFunc(DisplayFunc func) { mDisplayFunction = std::move(func); }

  // [any-thread] The current value, not normalised.
  double Value() const { return mValue.load(std::memory_order_relaxed); }
  bool Bool() const { return Value() >= 0.5; }
  int Int() const { return static_cast<int>(Value()); }
  double GetNormalized() const { return ToNormalized(Value()); }

  // [any-thread] Stores the value snapped (bool, enum, int: nearest step, halves away from zero)
  // and clamped to the range. A NaN leaves the value unchanged. The normalised value that the
  // current value already has leaves it exactly as it is: a curved shape does not map every value
  // back onto itself, so a host echo or a re-announcement must not move it.
  void Set(double value);
  void SetNormalized(double normalized);
  void SetToDefault() { Set(mDefault); }

  // [any-thread] Conversions; both clamp and snap like Set.
  double ToNormalized(double value) const;
  double FromNormalized(double normalized) const;
  double Constrain(double value) const;

  // [any-thread] The display text of the current value, or of `value` (normalised or not). The
  // display function wins; then a display text for exactly that value; then the number.
  void GetDisplay(WDL_String& display, bool withDisplayText = true) const;
  void GetDisplay(double value, bool normalized, WDL_String& display,
                  bool withDisplayText = true) const;

  // [any-thread] Text to value: one of the display texts (exact, then ignoring case), else a
  // number (surrounding spaces allowed). The result is constrained. False when neither fits.
  bool StringToValue(const char* text, double& value) const;

  const char* GetName() const { return mName.c_str(); }
  const char* GetLabel() const { return mLabel.c_str(); }
  const char* GetGroup() const { return mGroup.c_str(); }
  int GetFlags() const { return mFlags; }
  EParamType Type() const { return mType; }
  EParamUnit Unit() const { return mUnit; }
  double GetMin() const { return mMin; }
  double GetMax() const { return mMax; }
  double GetRange() const { return mMax - mMin; }
  double GetStep() const { return mStep; }
  double GetDefault(bool normalized = false) const
  {
    return normalized ? ToNormalized(mDefault) : mDefault;
  }
  bool IsStepped() const { return mType == kTypeBool || mType == kTypeInt || mType == kTypeEnum; }
  // Number of steps across the range for stepped types, 0 for continuous ones.
  int GetStepCount() const;
  int NDisplayTexts() const { return static_cast<int>(mDisplayTexts.size()); }
  const char* GetDisplayTextAtIdx(int index, double* value = nullptr) const;
  const char* GetDisplayText(double value) const;

private:
  void init(EParamType type, const char* name, double defaultValue, double minValue,
            double maxValue, double step, const char* label, int flags, const char* group,
            const Shape& shape, EParamUnit unit);

  EParamType mType = kTypeNone;
  EParamUnit mUnit = kUnitCustom;
  std::string mName;
  std::string mLabel;
  std::string mGroup;
  int mFlags = 0;
  double mMin = 0.0;
  double mMax = 1.0;
  double mStep = 1.0;
  double mDefault = 0.0;
  int mDisplayPrecision = 0;
  std::unique_ptr<Shape> mShape;
  std::vector<std::pair<double, std::string>> mDisplayTexts;
  DisplayFunc mDisplayFunction;
  std::atomic<double> mValue{0.0}; // written by whoever sets the parameter
};

} // namespace iplug
