// The look of the in-window popup menu, text entry and message box, shared by the parts of
// the surface that lay them out and draw them. [main-thread]
#pragma once

#include "platform/igraphics/IGraphicsStructs.h"

namespace iplug::igraphics::overlay_look
{

// The in-window popup menu, text entry and message box.
constexpr float kMenuPadding = 12.f;
constexpr float kMenuCheckWidth = 16.f;
constexpr float kMenuTextSize = 12.f;
constexpr float kMenuRadius = 4.f;
constexpr float kMenuArrowWidth = 10.f;
constexpr IColor kMenuFill(255, 34, 34, 36);
constexpr IColor kMenuOutline(255, 70, 70, 74);
constexpr IColor kMenuHighlight(255, 58, 92, 160);
constexpr IColor kMenuText(255, 236, 236, 236);
constexpr IColor kMenuDisabledText(255, 125, 125, 125);
constexpr IColor kEntryOutline(255, 120, 150, 220);
constexpr IColor kEntrySelection(110, 90, 140, 255);
constexpr float kEntryPadding = 4.f;
constexpr float kBoxWidth = 380.f;
constexpr float kBoxHeight = 150.f;
constexpr float kBoxPadding = 18.f;
constexpr float kBoxTitleSize = 14.f;
constexpr float kBoxTextSize = 12.f;
constexpr float kBoxLineFactor = 1.4f;
constexpr float kButtonWidth = 76.f;
constexpr float kButtonHeight = 26.f;
constexpr float kButtonGap = 10.f;
constexpr IColor kBoxVeil(150, 0, 0, 0);
constexpr IColor kBoxFill(255, 40, 40, 43);
constexpr IColor kButtonFill(255, 64, 64, 68);
constexpr IColor kButtonDefault(255, 58, 92, 160);

const char* const kOverlayFont = "";

} // namespace iplug::igraphics::overlay_look
