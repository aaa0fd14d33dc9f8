// How this plug-in's preset files look: their extension, header line, folder and the name the
// reader's error texts use. The preset glue hands it to every call of the preset store. A
// constant; any thread.
#pragma once

#include "telmarro/presets/Format.h"

namespace orvane::offline
{

inline constexpr telmarro::presets::Format kPresetFormat{".cvnpreset", "Orvane preset 1", "Orvane",
                                                         "Orvane"};

} // namespace orvane::offline
