// The colours that the stream panel's controls share with the rest of the page, as
// (alpha, red, green, blue).
#pragma once

#include "platform/igraphics/IGraphicsStructs.h"

namespace stream_panel
{

constexpr iplug::igraphics::IColor kPanelWhite(255, 250, 250, 250);
constexpr iplug::igraphics::IColor kPanelDim(107, 250, 250, 250);
constexpr iplug::igraphics::IColor kPanelFaint(77, 250, 250, 250);
constexpr iplug::igraphics::IColor kPanelOffGrey(56, 250, 250, 250);
constexpr iplug::igraphics::IColor kPanelFaintLine(18, 250, 250, 250);
constexpr iplug::igraphics::IColor kPanelHoverFill(20, 250, 250, 250);
constexpr iplug::igraphics::IColor kPanelAmber(255, 255, 157, 46);
constexpr iplug::igraphics::IColor kPanelRed(255, 255, 90, 90);
constexpr iplug::igraphics::IColor kPanelCard(255, 20, 20, 20);

} // namespace stream_panel
