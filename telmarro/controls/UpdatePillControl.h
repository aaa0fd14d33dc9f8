// The editor's view of the update check: while the check offers a notice it draws a pill reading
// "<version> AVAILABLE" at the right end of its bounds, and a click opens the download page on the
// maker's site; without one it draws nothing and lets every click through. It tells the page
// whenever the visible pill moves, and supplies the settings menu's update items.
// Everything here is [main-thread].
#pragma once

#include "platform/igraphics/IControl.h"
#include "platform/igraphics/IPopupMenu.h"
#include "telmarro/updates/UpdateCheck.h"

#include <cstdint>
#include <functional>
#include <string>

namespace telmarro::controls
{

class UpdatePillControl : public iplug::igraphics::IControl
{
public:
  // Told the visible pill whenever it changes; an empty rectangle when the pill goes away.
  using PillMoved = std::function<void(const iplug::igraphics::IRECT&)>;

  static constexpr const char* kAvailableSuffix = " AVAILABLE";
  static constexpr const char* kMenuItemText = "Check for updates";

  // `check` is not owned and must outlive the control (the plug-in owns it and outlives its
  // editor); null shows nothing.
  UpdatePillControl(const iplug::igraphics::IRECT& bounds, const iplug::igraphics::IText& style,
                    updates::UpdateCheck* check, PillMoved onPillMoved);
  ~UpdatePillControl() override;

  void OnMouseDown(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void OnMouseOver(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void OnMouseOut() override;
  void OnResize() override;
  void Draw(iplug::igraphics::IGraphics& g) override;
  void SetText(const iplug::igraphics::IText& text) override;
  bool IsHit(float x, float y) const override;
  bool IsDirty() override;

  // Recomputes the label, the page and the pill from the check's notice.
  void relayout();
  // Appends "Check for updates" (checked while the check is enabled) and a separator.
  void addMenuItems(iplug::igraphics::IPopupMenu& menu) const;
  // The settings menu's update item at `index` (counted from the first) was chosen: the first
  // switches the check off or on; the others do nothing.
  void chooseMenuItem(int index);

  const iplug::igraphics::IRECT& visiblePill() const { return pill; }
  const std::string& labelText() const { return label; }
  const std::string& pageUrl() const { return url; }
  bool isHovered() const { return hover; }

  iplug::igraphics::IColor fill{255, 252, 120, 92};
  iplug::igraphics::IColor hoverFill{255, 253, 146, 124};
  // Replaces the style's colour when the label is drawn.
  iplug::igraphics::IColor textColour{255, 10, 10, 10};
  iplug::igraphics::IText style;

private:
  updates::UpdateCheck* check;
  PillMoved onPillMoved;
  // The check's generation at the last relayout; -1 lays out on the first frame.
  std::int32_t lastGeneration = -1;
  iplug::igraphics::IRECT pill;
  std::string label;
  std::string url;
  bool hover = false;
};

} // namespace telmarro::controls
