// The NDI vendor's web page and the label that names it: the settings menu's vendor item and the
// footer's attribution link open the same page. Constants; any thread.
#pragma once

namespace stream_panel
{

inline constexpr const char* kNdiSiteLabel = "ndi.video";
inline constexpr const char* kNdiSiteUrl = "https://ndi.video/";

} // namespace stream_panel
