// The text styles the SRT column gives its fields and its "Show" button, for the field tests.
#pragma once

#include "platform/igraphics/IGraphicsStructs.h"

#include <string>

namespace stream_panel::field_test
{

inline const std::string kFontDir = "/usr/share/fonts/truetype/roboto/unhinted";
inline const iplug::igraphics::IColor kWhite(255, 250, 250, 250);
// The value text is drawn with an alpha of 219, a little dimmer than the entry text.
inline const iplug::igraphics::IText kValue(12, iplug::igraphics::IColor(219, 250, 250, 250),
                                            "Roboto-Regular", iplug::igraphics::EAlign::Near);
// The style of the open entry: white text in 12 points, left-aligned and centred vertically, with
// no rotation, on a dark grey entry background.
inline const iplug::igraphics::IText kEntry(12, kWhite, "Roboto-Regular",
                                            iplug::igraphics::EAlign::Near,
                                            iplug::igraphics::EVAlign::Middle, 0.f,
                                            iplug::igraphics::IColor(255, 30, 30, 30), kWhite);
// The "Show" label is centred in its button and is smaller than the field text.
inline const iplug::igraphics::IText kShowStyle(10.5f, kWhite, "Roboto-Regular",
                                                iplug::igraphics::EAlign::Center);

} // namespace stream_panel::field_test
