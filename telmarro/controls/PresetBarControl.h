// The strip across the top of the editor through which the user works with presets: previous and
// next buttons around a name box (a click lists the presets), "Save", "Save as" with a name
// prompt, a two-click "Delete" and, when a menu callback is given, a menu button at the right end.
// It knows nothing of files or the plug-in: everything goes through its PresetHooks, whose
// exceptions it never lets out. It does not poll; it marks itself dirty after its own actions.
// Everything here is [main-thread].
#pragma once

#include "platform/igraphics/IControl.h"
#include "platform/igraphics/IGraphicsStructs.h"
#include "platform/igraphics/IPopupMenu.h"
#include "telmarro/controls/PresetHooks.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace telmarro::controls
{

class PresetBarControl : public iplug::igraphics::IControl
{
public:
  // The parts of the bar, as hit testing, hover and drawing number them.
  enum Region
  {
    kNoRegion = 0,
    kPrevious,
    kNameBox,
    kNext,
    kSave,
    kSaveAs,
    kDelete,
    kMenu
  };
  static constexpr int kRegionCount = 7;
  // The longest name the prompt takes, in characters.
  static constexpr int kNameEntryLength = 80;

  // Colours are (alpha, red, green, blue); the defaults are the editor's.
  struct Style
  {
    iplug::igraphics::IColor fieldFill{255, 20, 20, 20};
    iplug::igraphics::IColor outline{77, 250, 250, 250};
    iplug::igraphics::IColor textColour{255, 250, 250, 250};
    iplug::igraphics::IColor dimColour{107, 250, 250, 250};
    iplug::igraphics::IColor hoverFill{20, 250, 250, 250};
    iplug::igraphics::IColor warningColour{255, 255, 157, 46};
    iplug::igraphics::IText textStyle{11.f,
                                      iplug::igraphics::IColor(255, 250, 250, 250),
                                      "Roboto-Regular",
                                      iplug::igraphics::EAlign::Center,
                                      iplug::igraphics::EVAlign::Middle,
                                      0.f,
                                      iplug::igraphics::IColor(255, 30, 30, 30),
                                      iplug::igraphics::IColor(255, 250, 250, 250)};
    // Width factor for the title space, the name box and the name prompt.
    float scale = 1.f;
    // An optional label left of the buttons.
    std::string title;
    iplug::igraphics::IColor background{255, 17, 17, 17};
    iplug::igraphics::IColor bottomLine{26, 250, 250, 250};
    float leftInset = 28.f;
    float rightInset = 28.f;
  };

  using MenuFunc = std::function<void(const iplug::igraphics::IRECT&)>;

  // onMenu is called with the menu button's rectangle; without it there is no menu button.
  PresetBarControl(const iplug::igraphics::IRECT& bounds, Style style, PresetHooks hooks,
                   MenuFunc onMenu);
  ~PresetBarControl() override;

  void OnMouseDown(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void OnMouseOver(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void OnMouseOut() override;
  void OnPopupMenuSelection(iplug::igraphics::IPopupMenu* menu, int valIdx) override;
  void OnTextEntryCompletion(const char* str, int valIdx) override;
  void Draw(iplug::igraphics::IGraphics& g) override;

  // The rectangles of regions 1 to 7 in order; the menu's is all zero without onMenu.
  std::array<iplug::igraphics::IRECT, kRegionCount> layout() const;
  // The region under the point, kNoRegion outside every one.
  int regionAt(float x, float y) const;
  // Loads the preset after (+1) or before (-1) the current one, wrapping at both ends.
  void step(int direction);
  // Opens the list of presets under the name box, the current one checked.
  void openList();
  // Opens the name prompt over the name box for "Save as".
  void promptForName();
  // The text as it fits into width: whole, or shortened at a character boundary with "…" (the
  // last result is kept for the same text and a width within half a point).
  std::string fitted(iplug::igraphics::IGraphics& g, const iplug::igraphics::IText& style,
                     const std::string& text, float width);
  void drawHamburger(iplug::igraphics::IGraphics& g, const iplug::igraphics::IRECT& r,
                     bool hovered);

  // The name armed for deletion ("" for none) and the region under the pointer.
  const std::string& armedForDeletion() const { return pendingDelete; }
  int hoveredRegion() const { return hover; }

private:
  // The hooks, each turning a missing hook or an exception into an empty result.
  void readList();
  std::string currentName() const;
  bool isModified() const;
  void call(const std::function<void(const std::string&)>& hook, const std::string& name);
  float padding() const;
  void markDirty() { SetDirty(false); }

  Style style;
  PresetHooks hooks;
  MenuFunc onMenu;
  iplug::igraphics::IPopupMenu menu;
  std::vector<std::string> menuNames;
  std::string pendingDelete;
  std::vector<std::string> names;
  bool hasNames = false;
  bool namesLoaded = false;
  std::string fitKey;
  std::string fitResult;
  float fitWidth = -1.f;
  int hover = kNoRegion;
};

} // namespace telmarro::controls
