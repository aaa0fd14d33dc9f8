// Orvane's editor in a real X11 window with the settings menu and the update pill attached as the
// page attaches them, and a menu button, drawn in the page's accent, that opens the menu. The idle
// driver runs every 20 ms, so an accent choice rebuilds the page. On standard output: "ready
// <window id>", then at each opening of the menu one line "item <index> <x> <y>" per item with its
// centre in window pixels, and "shown". Argument: seconds to run.
#include "orvane/Orvane.h"
#include "orvane/SettingsActions.h"
#include "orvane/panel/SettingsMenuControl.h"
#include "platform/igraphics/IControl.h"
#include "platform/igraphics/IGraphics.h"
#include "platform/igraphics/XlibWindow.h"
#include "telmarro/controls/UpdatePillControl.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace
{

using iplug::igraphics::IColor;
using iplug::igraphics::IControl;
using iplug::igraphics::IGraphics;
using iplug::igraphics::IMouseMod;
using iplug::igraphics::IRECT;
using iplug::igraphics::IText;

const std::string kFontDir = "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF";
constexpr IRECT kMenuButton(820, 6, 852, 26);
constexpr IRECT kPillBounds(576, 47, 736, 77);
constexpr int kIdleMs = 20;

void report(const std::string& line)
{
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

class MenuButton : public IControl
{
public:
  MenuButton(const IRECT& r, const IColor& colour, SettingsMenuControl& menu)
      : IControl(r)
      , mColour(colour)
      , mMenu(menu)
  {
  }
  void Draw(IGraphics& g) override { g.FillRect(mColour, mRECT); }
  void OnMouseDown(float, float, const IMouseMod&) override
  {
    mMenu.OpenAt(mRECT);
    const float s = GetUI()->GetDrawScale() * GetUI()->GetPlatformWindowScale();
    const auto rects = GetUI()->PopupMenuItemRects();
    for (size_t i = 0; i < rects.size(); ++i)
    {
      report("item " + std::to_string(i) + " " +
             std::to_string(int(std::lround(rects[i].MW() * s))) + " " +
             std::to_string(int(std::lround(rects[i].MH() * s))));
    }
    report("shown");
  }

private:
  IColor mColour;
  SettingsMenuControl& mMenu;
};

void attachSettings(Orvane& plug, IGraphics& g)
{
  g.AddResourcePath(kFontDir);
  g.LoadFont("Roboto-Regular", "Roboto-Regular.ttf");
  auto* pill = new telmarro::controls::UpdatePillControl(
      kPillBounds, IText(11, IColor(255, 250, 250, 250), "Roboto-Regular"), &plug.updateCheck(),
      nullptr);
  auto* menu = new SettingsMenuControl(orvane::settingsActions(plug, *pill), "0.4.2");
  g.AttachControl(menu);
  g.AttachControl(pill);
  g.AttachControl(new MenuButton(kMenuButton, plug.resolvedAccent(255), *menu));
}

} // namespace

int main(int argc, char** argv)
{
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 30;
  std::unique_ptr<Orvane> plug(iplug::MakePlug(nullptr));
  const auto page = plug->mLayoutFunc;
  plug->mLayoutFunc = [&plug, page](IGraphics* g)
  {
    page(g);
    attachSettings(*plug, *g);
  };
  auto* g = static_cast<IGraphics*>(plug->OpenWindow(nullptr));
  auto window = iplug::igraphics::XlibWindow::open(*g, "Orvane settings");
  if (!window)
  {
    report("no display");
    return 1;
  }
  report("ready " + std::to_string(window->windowId()));
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < end && window->pump(kIdleMs))
    plug->OnIdleTick();
  window.reset();
  plug->CloseWindow();
  return 0;
}
