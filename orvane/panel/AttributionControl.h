// The NDI trademark line in the page's footer, followed by an underlined link to the NDI
// vendor's web site; the link brightens while the pointer is over the line, and a left click on
// it opens the site in the browser. [main-thread]
#pragma once

#include "orvane/panel/NdiSite.h"
#include "platform/igraphics/IControl.h"

namespace stream_panel
{

class AttributionControl : public iplug::igraphics::IControl
{
public:
  static constexpr const char* kNotice = kNdiTrademarkLine;
  // The link's label and the page it opens (also the settings menu's NDI item).
  static constexpr const char* kLinkLabel = kNdiSiteLabel;
  static constexpr const char* kLinkUrl = kNdiSiteUrl;
  static constexpr float kGap = 4.f;
  static constexpr float kTextSize = 10.5f;
  static constexpr iplug::igraphics::IColor kNoticeColour{97, 250, 250, 250};
  static constexpr iplug::igraphics::IColor kLinkColour{158, 250, 250, 250};

  static iplug::igraphics::IText defaultNoticeText();
  static iplug::igraphics::IText defaultLinkText();

  explicit AttributionControl(const iplug::igraphics::IRECT& bounds,
                              const iplug::igraphics::IText& noticeText = defaultNoticeText(),
                              const iplug::igraphics::IText& linkText = defaultLinkText());
  ~AttributionControl() override;

  void OnMouseDown(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void Draw(iplug::igraphics::IGraphics& g) override;

  // Where the link label was last drawn (empty before the first frame): the click target.
  const iplug::igraphics::IRECT& GetLinkRect() const { return linkRect; }

private:
  iplug::igraphics::IText noticeText;
  iplug::igraphics::IText linkText;
  iplug::igraphics::IRECT linkRect;
};

} // namespace stream_panel
