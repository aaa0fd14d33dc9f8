// Renders the text fields and the "Show" button in their main states, as the SRT column places
// them, and compares the picture with the stored one. ORVANE_UPDATE_PICTURES=1 stores a new one;
// ORVANE_GALLERY_SCALE renders at another scale for a look (then nothing is compared).
#include "orvane/panel/HoldButtonControl.h"
#include "orvane/panel/TextFieldControl.h"
#include "platform/igraphics/IGraphics.h"
#include "platform/igraphics/IPanelControl.h"
#include "platform/igraphics/ITextControl.h"
#include "tests/orvane/panel/FieldStyles.h"
#include "tests/platform/igraphics/Picture.h"
#include "tests/platform/igraphics/TestDelegate.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace stream_panel
{
namespace
{

using iplug::igraphics::EAlign;
using iplug::igraphics::IColor;
using iplug::igraphics::IGraphics;
using iplug::igraphics::IMouseMod;
using iplug::igraphics::IRECT;
using iplug::igraphics::IText;
using namespace stream_panel::field_test;
using iplug::igraphics::ITextControl;

// The stored picture sits in the test source folder; it is compared only when ORVANE_GALLERY_SCALE
// is unset.
const std::string kPicture = std::string(ORVANE_TEST_DIR) + "/fields.png";
constexpr int kWidth = 486;
constexpr int kHeight = 222;
// The scale the stored picture is taken at; any other scale from the environment only writes a
// picture.
constexpr float kScale = 2.f;
// An alpha of 107 out of 255 dims the labels against the panel background.
const IColor kDim(107, 250, 250, 250);
const IText kLabel(10.5f, kDim, "Roboto-Regular", EAlign::Near);

// The value and the revealed state are copied into their lambdas, so each field shows one fixed
// text and one fixed mask state; edits go to a setter that drops them. The pointer is returned for
// direct calls, such as the press that opens the editing field.
TextFieldControl* field(IGraphics& g, const IRECT& r, std::string value, bool masked, bool revealed,
                        const char* suffix)
{
  auto* f = new TextFieldControl(
      r, kValue, kEntry, [value] { return value; }, [](const std::string&) {}, 255, masked,
      [revealed] { return revealed; }, suffix);
  g.AttachControl(f);
  return f;
}

void label(IGraphics& g, const IRECT& r, const char* text)
{
  g.AttachControl(new ITextControl(r, text, kLabel));
}

TEST(FieldGallery, RendersTheFieldsAsStored)
{
  const char* scaleText = std::getenv("ORVANE_GALLERY_SCALE");
  // When the variable is set, its text is read as a float; that scale then applies to the whole
  // page.
  const float scale = scaleText ? std::strtof(scaleText, nullptr) : kScale;
  iplug::igraphics::test::TestDelegate delegate;
  IGraphics g(delegate, kWidth, kHeight, 60, scale);
  g.AddResourcePath(kFontDir + "/RobotoTTF");
  ASSERT_TRUE(g.LoadFont("Roboto-Regular", "Roboto-Regular.ttf"));
  // Without mouse-over tracking, the OnMouseOver call below would not mark the empty host field as
  // under the pointer.
  g.EnableMouseOver(true);
  g.AttachPanelBackground(IColor(255, 20, 20, 20));

  label(g, IRECT(15, 10, 231, 24), "HOST");
  field(g, IRECT(15, 26, 231, 52), "rx.example.net", false, false, nullptr);
  label(g, IRECT(243, 10, 327, 24), "PORT");
  field(g, IRECT(243, 26, 327, 52), "9000", false, false, nullptr);
  label(g, IRECT(339, 10, 471, 24), "LATENCY");
  field(g, IRECT(339, 26, 471, 52), "200", false, false, "ms");

  label(g, IRECT(15, 62, 231, 76), "STREAM ID");
  field(g, IRECT(15, 78, 231, 104), "studio-b/programme-feed/main-output-left-right", false, false,
        nullptr);
  label(g, IRECT(243, 62, 415, 76), "PASSPHRASE");
  field(g, IRECT(243, 78, 415, 104), "correct horse", true, false, nullptr);
  g.AttachControl(new HoldButtonControl(IRECT(423, 81, 469, 101), "Show", kShowStyle, nullptr));

  label(g, IRECT(15, 114, 231, 128), "HOST (POINTER OVER, EMPTY)");
  field(g, IRECT(15, 130, 231, 156), "", false, false, nullptr);
  label(g, IRECT(243, 114, 415, 128), "PASSPHRASE (SHOW HELD)");
  field(g, IRECT(243, 130, 415, 156), "correct horse", true, true, nullptr);
  g.AttachControl(new HoldButtonControl(IRECT(423, 133, 469, 153), "Show", kShowStyle, nullptr));

  label(g, IRECT(15, 166, 231, 180), "LATENCY (EMPTY)");
  field(g, IRECT(15, 182, 147, 208), "", false, false, "ms");
  label(g, IRECT(243, 166, 415, 180), "PASSPHRASE (EDITING)");
  TextFieldControl* editing =
      field(g, IRECT(243, 182, 415, 208), "correct horse", true, false, nullptr);

  // A first frame before any input, so the later events act on a page that has already been drawn.
  g.OnFrame();
  // Point (100, 143) lies inside the empty host field, which spans 15..231 by 130..156.
  g.OnMouseOver(100, 143, IMouseMod());
  // Point (446, 143) lies inside the second "Show" button, which spans 423..469 by 133..153. The
  // button has no action, so the field beside it shows its text only because its lambda returns
  // true.
  g.OnMouseDown(446, 143, IMouseMod(true));
  // The press on "Show" holds the mouse, so the entry is opened the way a click would open it.
  editing->OnMouseDown(300, 195, IMouseMod(true));
  // Moves the caret to the end, then types "!" into the open entry, so the picture shows a value
  // being edited.
  g.OnKeyDown({iplug::igraphics::EKey::End});
  g.OnKeyDown({iplug::igraphics::EKey::None, "!"});
  g.OnFrame();

  const std::string out = std::string(ORVANE_BINARY_DIR) + "/fields-actual.png";
  // A custom scale produces a picture to look at, not one to compare.
  if (scaleText)
  {
    ASSERT_TRUE(g.WritePNG(out));
    return;
  }
  iplug::igraphics::test::expectStoredPicture(g, out, kPicture);
}

} // namespace
} // namespace stream_panel
