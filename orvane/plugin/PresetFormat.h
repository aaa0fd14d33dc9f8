// How this plug-in's preset files look: their extension, first line, folder and the name the
// reader's errors use.
#pragma once

#include "telmarro/presets/Format.h"

namespace orvane::offline
{

inline constexpr telmarro::presets::Format kPresetFormat{".cvnpreset", "Orvane preset 1", "Orvane",
                                                         "Orvane"};

} // namespace orvane::offline
