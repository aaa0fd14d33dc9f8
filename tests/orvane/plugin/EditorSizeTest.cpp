#include "orvane/plugin/EditorSize.h"
#include "orvane/plugin/Accents.h"

#include <gtest/gtest.h>

namespace orvane::plugin
{
namespace
{

// Requests and what the rule makes of them: both sides clamped, then one side shrunk to the
// page's aspect, with no clamp afterwards (hence 660 x 422).
TEST(EditorSize, FitsRequestsToTheLimitsAndTheAspect)
{
  const struct
  {
    int w, h;
    EditorSize fitted;
  } cases[] = {
      {880, 562, {880, 562}},   {1320, 843, {1320, 843}},   {660, 429, {660, 422}},
      {660, 422, {660, 422}},   {5000, 5000, {1760, 1124}}, {1000, 562, {880, 562}},
      {1000, 700, {1000, 639}}, {3000, 1000, {1566, 1000}}, {0, 0, {660, 422}},
      {-5, 100000, {660, 422}}, {1100, 703, {1100, 703}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(fitEditorSize(c.w, c.h), c.fitted) << c.w << " x " << c.h;
}

TEST(EditorSize, ScaleIsTheSmallerRatio)
{
  EXPECT_FLOAT_EQ(editorScaleFor(1000, 639), 1000.f / 880.f);
  EXPECT_FLOAT_EQ(editorScaleFor(1320, 843), 1.5f);
  EXPECT_FLOAT_EQ(editorScaleFor(660, 422), 660.f / 880.f);
}

TEST(Accents, OutOfRangeIndicesBecomeGreen)
{
  for (int i : {-1, 6, 7, 255})
    EXPECT_EQ(validAccentIndex(i), 0) << i;
  EXPECT_EQ(validAccentIndex(5), 5);
  EXPECT_STREQ(kAccents[5].name, "DAW color");
}

} // namespace
} // namespace orvane::plugin
