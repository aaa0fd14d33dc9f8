// The X window's error handler is the process's one: it is installed while a window is open and
// the host's comes back when the last window closes. Runs on a display (xvfb_gtest.py gives it a
// private Xvfb).
#include "platform/igraphics/XlibWindow.h"
#include "platform/igraphics/IGraphics.h"
#include "tests/platform/igraphics/TestDelegate.h"

#include <gtest/gtest.h>

#include <memory>

// After GoogleTest: Xlib's macros (None, Bool) would break its headers.
#include <X11/Xlib.h>

namespace iplug::igraphics
{
namespace
{

constexpr int kWidth = 120;
constexpr int kHeight = 80;
constexpr int kFps = 30;

int hostHandler(Display*, XErrorEvent*)
{
  return 0;
}

int laterHostHandler(Display*, XErrorEvent*)
{
  return 0;
}

// The handler in force, left in force.
XErrorHandler currentHandler()
{
  const XErrorHandler current = XSetErrorHandler(&hostHandler);
  XSetErrorHandler(current);
  return current;
}

// The host's own connection stays open throughout, as a host's would: the windows come and go
// beside it (and the server does not reset when the last window's connection closes).
class XlibWindowTest : public ::testing::Test
{
protected:
  static void SetUpTestSuite() { sHostDisplay = XOpenDisplay(nullptr); }
  static void TearDownTestSuite()
  {
    if (sHostDisplay != nullptr)
      XCloseDisplay(sHostDisplay);
    sHostDisplay = nullptr;
  }
  void SetUp() override
  {
    ASSERT_NE(sHostDisplay, nullptr) << "no display: run this test through xvfb_gtest.py";
    XSetErrorHandler(&hostHandler);
  }
  void TearDown() override { XSetErrorHandler(nullptr); }

  std::unique_ptr<XlibWindow> openWindow(IGraphics& graphics)
  {
    auto window = XlibWindow::open(graphics, "Orvane error handler test");
    EXPECT_NE(window, nullptr);
    return window;
  }

  static inline Display* sHostDisplay = nullptr;

  test::TestDelegate delegate;
  IGraphics first{delegate, kWidth, kHeight, kFps, 1.f};
  IGraphics second{delegate, kWidth, kHeight, kFps, 1.f};
};

TEST_F(XlibWindowTest, TheLastWindowToCloseGivesTheHostsHandlerBack)
{
  auto a = openWindow(first);
  ASSERT_NE(a, nullptr);
  const XErrorHandler windows = currentHandler();
  EXPECT_NE(windows, &hostHandler) << "an open window must catch the X errors itself";
  auto b = openWindow(second);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(currentHandler(), windows);

  a.reset();
  EXPECT_EQ(currentHandler(), windows) << "a window is still open";
  b.reset();
  EXPECT_EQ(currentHandler(), &hostHandler);

  // And again for a window opened afterwards.
  a = openWindow(first);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(currentHandler(), windows);
  a.reset();
  EXPECT_EQ(currentHandler(), &hostHandler);
}

TEST_F(XlibWindowTest, AHandlerTheHostInstallsMeanwhileStays)
{
  auto window = openWindow(first);
  ASSERT_NE(window, nullptr);
  XSetErrorHandler(&laterHostHandler);
  window.reset();
  EXPECT_EQ(currentHandler(), &laterHostHandler);
}

} // namespace
} // namespace iplug::igraphics
