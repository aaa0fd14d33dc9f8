// Renders the preset bar in its main states, one bar above the other, and compares the picture
// with the stored ones at scales 1 and 2.
// Set ORVANE_UPDATE_PICTURES=1 to store new pictures.
#include "telmarro/controls/PresetBarControl.h"

#include "platform/igraphics/IGEditorDelegate.h"
#include "platform/igraphics/IGraphics.h"
#include "tests/platform/igraphics/Picture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace telmarro::controls
{
namespace
{

using iplug::igraphics::IGraphics;
using iplug::igraphics::IRECT;

// Roboto is loaded from this folder, and the ASSERT on LoadFont stops the test when the font
// cannot be loaded, before any picture is compared.
const std::string kFontDir = "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF";
// Each state gets one strip this tall, and the surface is one strip per state: with the five
// states below it is 160 points high.
constexpr float kBarHeight = 32.f;

// One bar's inputs: the hooks' answers, the style's title, the region to hover (kNoRegion for
// none), and whether that region is also pressed.
struct BarState
{
  std::vector<std::string> names;
  std::string current;
  bool modified;
  const char* title;
  int hover;
  bool armDelete;
};

const BarState kStates[] = {
    {{}, "", false, "", PresetBarControl::kNoRegion, false},
    {{"Bass", "Live", "Talk"}, "Live", false, "", PresetBarControl::kNext, false},
    {{"Bass", "Live", "Talk"}, "Live", true, "", PresetBarControl::kSave, false},
    {{"Bass", "Live", "Talk"}, "Live", false, "", PresetBarControl::kDelete, true},
    {{"Live"},
     "Sunday service \xC2\xB7 main hall \xC2\xB7 second microphone",
     true,
     "PRESET",
     PresetBarControl::kMenu,
     false},
};

class PresetBarPicture : public ::testing::TestWithParam<float>
{
};

TEST_P(PresetBarPicture, MainStatesAsStored)
{
  const float scale = GetParam();
  constexpr int kStateCount = int(std::size(kStates));
  iplug::igraphics::IGEditorDelegate delegate(0);
  // The bars are stacked top to bottom in the order of kStates.
  IGraphics g(delegate, 880, int(kBarHeight) * kStateCount, 60, scale);
  g.AddResourcePath(kFontDir);
  ASSERT_TRUE(g.LoadFont("Roboto-Regular", "Roboto-Regular.ttf"));
  for (int i = 0; i < kStateCount; ++i)
  {
    const BarState& state = kStates[i];
    PresetHooks hooks;
    // The hooks capture the row by reference, which holds because kStates has static storage and
    // outlives the controls.
    hooks.list = [&state]
    {
      return state.names;
    };
    hooks.current = [&state]
    {
      return state.current;
    };
    hooks.modified = [&state]
    {
      return state.modified;
    };
    PresetBarControl::Style style;
    style.title = state.title;
    const IRECT bounds(0, kBarHeight * float(i), 880, kBarHeight * float(i + 1));
    auto* bar = new PresetBarControl(bounds, style, hooks, [](const IRECT&) {});
    g.AttachControl(bar);
    if (state.hover != PresetBarControl::kNoRegion)
    {
      // The test reads region value k from layout()[k - 1], so kNoRegion must stay excluded by the
      // check above.
      const IRECT r = bar->layout()[std::size_t(state.hover - 1)];
      bar->OnMouseOver(r.MW(), r.MH(), {});
      // The press goes to the centre of the hovered region, as the kDelete row uses it.
      if (state.armDelete)
        bar->OnMouseDown(r.MW(), r.MH(), {});
    }
  }
  // The integer scale names the file, giving presetbar-1x.png and presetbar-2x.png, written under
  // the binary folder and compared with the copy under the test folder.
  const std::string name = "presetbar-" + std::to_string(int(scale)) + "x.png";
  iplug::igraphics::test::expectStoredPicture(g, std::string(ORVANE_BINARY_DIR) + "/" + name,
                                              std::string(ORVANE_TEST_DIR) + "/" + name);
}

INSTANTIATE_TEST_SUITE_P(Scales, PresetBarPicture, ::testing::Values(1.f, 2.f));

} // namespace
} // namespace telmarro::controls
