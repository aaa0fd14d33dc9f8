// The settings menu behind the preset bar's menu button: an invisible control that fills its popup
// menu each time it opens (accent colours, window sizes, the update items, the product and NDI
// lines, the NDI vendor's page) and hands the choice to the page's callbacks. It knows nothing of
// the plug-in. Everything here is [main-thread].
#pragma once

#include "platform/igraphics/IControl.h"
#include "platform/igraphics/IPopupMenu.h"

#include <array>
#include <functional>
#include <vector>

class SettingsMenuControl : public iplug::igraphics::IControl
{
public:
  // What the menu reads and changes. Each may be empty; an empty one is skipped.
  struct Actions
  {
    std::function<float()> getScale;
    std::function<void(float)> setScale;
    // The accent index, 0 to 5.
    std::function<int()> getColour;
    std::function<void(int)> setColour;
    // Appends the update items to the menu being filled.
    std::function<void(iplug::igraphics::IPopupMenu&)> addUpdateItems;
    // One of the items addUpdateItems added was chosen; the index counts from the first of them.
    std::function<void(int)> updateChosen;
    std::function<void()> openNdiSite;
  };

  struct Size
  {
    const char* label;
    float scale;
  };

  static constexpr std::array<Size, 4> kSizes{{
      {"Window 0.75x", 0.75f},
      {"Window 1x", 1.f},
      {"Window 1.5x", 1.5f},
      {"Window 2x", 2.f},
  }};
  // A size carries the check mark while the editor's scale is this close to it.
  static constexpr float kSizeTolerance = 0.02f;
  static constexpr const char* kProductPrefix = "Orvane ";

  // `version` is kept, not copied; null shows no version.
  SettingsMenuControl(Actions actions, const char* version);
  ~SettingsMenuControl() override;

  // The framework's answer to OpenAt: the chosen item, or no menu when the user dismissed it.
  void OnPopupMenuSelection(iplug::igraphics::IPopupMenu* menu, int valIdx) override;
  void Draw(iplug::igraphics::IGraphics& g) override;

  // Fills the menu afresh, so its marks show the current accent, scale and update setting, and
  // opens it at the anchor, the rectangle of the button that asked for it.
  void OpenAt(const iplug::igraphics::IRECT& anchor);

private:
  // What choosing the item at one position does; recorded as the items are added, so the
  // positions follow however many items addUpdateItems adds.
  struct Choice
  {
    enum class Kind
    {
      Nothing,
      Colour,
      Size,
      Update,
      NdiSite
    };
    Kind kind;
    int index;
  };

  void addItem(const char* text, int flags, Choice choice);
  void addSeparator();

  Actions mActions;
  const char* mVersion;
  iplug::igraphics::IPopupMenu mMenu;
  std::vector<Choice> mChoices;
};
