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
      {880, 562, {880, 562}},
      {1320, 843, {1320, 843}},
      {660, 429, {660, 422}},
      {660, 422, {660, 422}},
      {5000, 5000, {1760, 1124}},
      {1000, 562, {880, 562}},
      {1000, 700, {1000, 639}},
      {3000, 1000, {1566, 1000}},
      {0, 0, {660, 422}},
      {-5, 100000, {660, 422}},
      {1100, 703, {1100, 703}},
      // Sizes the page shows at some scale stay, below the minimum height too; others are fitted
      // once and for all.
      {1100, 702, {1100, 702}},
      {660, 421, {660, 421}},
      {1000, 638, {1000, 638}},
      {879, 562, {879, 561}},
      {879, 561, {879, 561}},
      {661, 421, {661, 422}},
      {1760, 1125, {1760, 1124}},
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

// The window size the page shows at a draw scale: each side of the design size times the scale,
// truncated, as the surface measures its window.
EditorSize shownAt(float scale)
{
  return {int(float(kDesignWidth) * scale), int(float(kDesignHeight) * scale)};
}

// Every window the page shows between 0.75 and 2 times its design size (the corner's and the
// menu's range) passes the rule unchanged, and a scale is found that shows it again.
TEST(EditorSize, SizesThePageShowsPassUnchanged)
{
  constexpr int kSteps = 125000;
  for (int i = 0; i <= kSteps; ++i)
  {
    const float scale = 0.75f + 1.25f * float(i) / float(kSteps);
    const EditorSize shown = shownAt(scale);
    ASSERT_EQ(fitEditorSize(shown.width, shown.height), shown) << scale;
    const std::optional<float> again = scaleShowing(shown);
    ASSERT_TRUE(again) << scale;
    ASSERT_EQ(shownAt(*again), shown) << scale;
    ASSERT_LE(*again, scale) << scale;
  }
}

// Whatever is asked for, the rule's answer is a size the page shows, and the rule leaves its own
// answers alone.
TEST(EditorSize, TheRuleIsIdempotent)
{
  for (int w = 600; w <= 1800; ++w)
  {
    for (int h = 380; h <= 1200; h += 1)
    {
      const EditorSize fitted = fitEditorSize(w, h);
      const std::optional<float> scale = scaleShowing(fitted);
      ASSERT_TRUE(scale) << w << " x " << h;
      ASSERT_EQ(shownAt(*scale), fitted) << w << " x " << h;
      ASSERT_EQ(fitEditorSize(fitted.width, fitted.height), fitted) << w << " x " << h;
    }
  }
}

// Sizes no scale shows: the sides disagree, or a side is not positive.
TEST(EditorSize, SomeSizesNoScaleShows)
{
  for (const EditorSize size : {EditorSize{879, 562}, EditorSize{1000, 639 + 1},
                                EditorSize{1000, 562}, EditorSize{0, 0}, EditorSize{-880, -562}})
    EXPECT_FALSE(scaleShowing(size)) << size.width << " x " << size.height;
  EXPECT_EQ(scaleShowing({1100, 702}), 1.25f);
  EXPECT_EQ(scaleShowing({880, 562}), 1.f);
  EXPECT_EQ(scaleShowing({660, 421}), 0.75f);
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
