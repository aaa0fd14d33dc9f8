/*
 * Checks IParam's value rules on six fresh parameters per test: a bool, an enum, two ints, a
 * linear double and an exponential double. It covers how Set snaps and clamps and how values map
 * to and from the normalised range through the shape. It also covers how values turn into display
 * text, and text back into values.
 */
#include "platform/iplug/IParam.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using iplug::IParam;

namespace
{

struct Params : ::testing::Test
{
  Params()
  {
    toggle.InitBool("Toggle", false);
    mode.InitEnum("Mode", 0, {"Caller", "Listener", "Rendezvous"});
    port.InitInt("Port", 9000, 1, 65535);
    level.InitDouble("Level", 0.0, -60.0, 12.0, 0.1, "dB");
    buffer.InitDouble("Buffer", 40.0, 10.0, 1000.0, 1.0, "smp", 0, "", IParam::ShapeExp());
    signedInt.InitInt("Offset", 0, -10, 10);
  }
  IParam toggle, mode, port, level, buffer, signedInt;
};

} // namespace

// Stepped types snap to the nearest step with halves away from zero, then clamp; continuous ones
// only clamp; NaN is refused.
TEST_F(Params, SetSnapsSteppedTypesAndClamps)
{
  struct Case
  {
    IParam* param;
    double set;
    double expected;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // Worked: -2.5 on signedInt becomes -3, not the -2 that adding 0.5 and flooring would give;
  // port's 0 snaps to 0, then clamps to 1; level keeps -6.25 despite its 0.1 step.
  const Case cases[] = {
      {&toggle, 0.5, 1.0},      {&toggle, 0.4999, 0.0},  {&toggle, 7.0, 1.0},
      {&mode, 1.5, 2.0},        {&mode, 0.5, 1.0},       {&mode, -3.0, 0.0},
      {&port, 9000.5, 9001.0},  {&port, 0.0, 1.0},       {&port, inf, 65535.0},
      {&signedInt, -2.5, -3.0}, {&signedInt, 2.5, 3.0},  {&signedInt, -2.4, -2.0},
      {&level, -6.25, -6.25},   {&level, -inf, -60.0},   {&level, 100.0, 12.0},
      {&buffer, 5.0, 10.0},     {&buffer, 123.4, 123.4},
  };
  for (const Case& c : cases)
  {
    c.param->Set(c.set);
    EXPECT_EQ(c.param->Value(), c.expected) << c.param->GetName() << " " << c.set;
  }
  level.Set(-3.0);
  // A NaN leaves the previous -3.0 in place.
  level.Set(std::nan(""));
  EXPECT_EQ(level.Value(), -3.0);
  level.SetToDefault();
  EXPECT_EQ(level.Value(), 0.0);
}

TEST_F(Params, NormalisesBothWaysThroughTheShape)
{
  // Linear over a span of 72: -24 is 36 above -60, so 0.5; and 0.25 gives -60 + 18 = -42.
  EXPECT_DOUBLE_EQ(level.ToNormalized(-60.0), 0.0);
  EXPECT_DOUBLE_EQ(level.ToNormalized(12.0), 1.0);
  EXPECT_DOUBLE_EQ(level.ToNormalized(-24.0), 0.5);
  EXPECT_DOUBLE_EQ(level.FromNormalized(0.25), -42.0);

  // Exponential: equal ratios per equal distance; 100 is the geometric middle of 10..1000.
  EXPECT_NEAR(buffer.ToNormalized(100.0), 0.5, 1e-12);
  EXPECT_NEAR(buffer.FromNormalized(0.5), 100.0, 1e-9);
  EXPECT_NEAR(buffer.FromNormalized(0.0), 10.0, 1e-9);
  EXPECT_NEAR(buffer.FromNormalized(1.0), 1000.0, 1e-9);
  // Steps of 0.125 are exact in binary, so the loop reaches 1.0 exactly and checks nine points.
  for (double n = 0.0; n <= 1.0; n += 0.125)
    EXPECT_NEAR(buffer.ToNormalized(buffer.FromNormalized(n)), n, 1e-12) << n;

  // Out-of-range normalised values clamp; stepped types snap on the way back.
  EXPECT_EQ(mode.FromNormalized(1.7), 2.0);
  EXPECT_EQ(mode.FromNormalized(-0.2), 0.0);
  // The enum spans 0..2, so 0.26 maps to 0.52 and snaps to 1; 1.7 and -0.2 end at the range's
  // ends.
  EXPECT_EQ(mode.FromNormalized(0.26), 1.0);
  EXPECT_EQ(mode.ToNormalized(1.0), 0.5);
  // The int's minimum of 1 is normalised 0.
  EXPECT_EQ(port.ToNormalized(1.0), 0.0);

  buffer.SetNormalized(0.5);
  EXPECT_NEAR(buffer.Value(), 100.0, 1e-9);
  EXPECT_NEAR(buffer.GetNormalized(), 0.5, 1e-12);
}

// A value set again through its own normalised value stays exactly as it was, however the shape
// rounds on the way there and back (a curved shape does not map every value onto itself).
TEST_F(Params, ItsOwnNormalisedValueLeavesAValueExactlyAsItWas)
{
  int moved = 0;
  for (double ms = 10.0; ms <= 1000.0; ms += 1.0)
  {
    buffer.Set(ms);
    // Counts values the plain round trip changes; at least one is required, so the exactness of
    // SetNormalized below is actually exercised.
    moved += buffer.FromNormalized(buffer.GetNormalized()) != ms;
    buffer.SetNormalized(buffer.GetNormalized());
    EXPECT_EQ(buffer.Value(), ms);
  }
  EXPECT_GT(moved, 0) << "the shape should round some values on the way there and back";
}

TEST_F(Params, DisplayTextsAndNumbers)
{
  struct Case
  {
    IParam* param;
    double value;
    const char* text;
  };
  // 1.6 on the enum snaps to 2; level shows one decimal and buffer none, so 40.4 reads "40".
  const Case cases[] = {
      {&toggle, 0, "off"},        {&toggle, 1, "on"},    {&mode, 1, "Listener"},
      {&mode, 1.6, "Rendezvous"}, {&port, 9000, "9000"}, {&level, -6.25, "-6.2"},
      {&level, 3, "3.0"},         {&buffer, 40.4, "40"},
  };
  WDL_String display;
  for (const Case& c : cases)
  {
    c.param->GetDisplay(c.value, false, display);
    EXPECT_STREQ(display.Get(), c.text) << c.param->GetName() << " " << c.value;
  }
  // With true the value is taken as normalised, so 1.0 is the enum's last entry.
  mode.GetDisplay(1.0, true, display);
  EXPECT_STREQ(display.Get(), "Rendezvous");
  // With the last argument false the enum shows its number instead of its label.
  mode.GetDisplay(1.0, false, display, false);
  EXPECT_STREQ(display.Get(), "1");

  level.SetDisplayFunc([](double value, WDL_String& out) { out.SetFormatted(0, "<%g>", value); });
  level.Set(-100.0);
  level.GetDisplay(display);
  EXPECT_STREQ(display.Get(), "<-60>") << "the display function gets the constrained value";
}

TEST_F(Params, TextToValue)
{
  struct Case
  {
    IParam* param;
    const char* text;
    bool ok;
    double value;
  };
  // Matching ignores case for the toggle and surrounding spaces for the int; "70000" and "-inf"
  // are accepted and clamped, while trailing letters, an empty string and "nan" are refused.
  const Case cases[] = {
      {&toggle, "on", true, 1},     {&toggle, "OFF", true, 0},     {&toggle, "1", true, 1},
      {&mode, "Listener", true, 1}, {&mode, "2", true, 2},         {&mode, "Sideways", false, 0},
      {&port, " 443 ", true, 443},  {&port, "70000", true, 65535}, {&port, "80x", false, 0},
      {&level, "-inf", true, -60},  {&level, "-6.5", true, -6.5},  {&level, "", false, 0},
      {&level, "nan", false, 0},
  };
  for (const Case& c : cases)
  {
    // The sentinel shows that a refused text leaves the output untouched.
    double value = -1234.0;
    EXPECT_EQ(c.param->StringToValue(c.text, value), c.ok) << c.text;
    if (c.ok)
      EXPECT_EQ(value, c.value) << c.text;
    else
      EXPECT_EQ(value, -1234.0) << c.text;
  }
}
