// The NDI trademark line, the NDI vendor's web page and the label that names it: the settings menu
// and the footer's attribution line show the same line and open the same page. Constants; any
// thread.
#pragma once

namespace stream_panel
{

inline constexpr const char* kNdiTrademarkLine =
    "NDI\u00ae is a registered trademark of Vizrt NDI AB.";
inline constexpr const char* kNdiSiteLabel = "ndi.video";
inline constexpr const char* kNdiSiteUrl = "https://ndi.video/";

} // namespace stream_panel
