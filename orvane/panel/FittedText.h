// Keeps the panel's texts inside their rectangles, so that a long problem text or host name
// never draws over a neighbouring control: a text that is too wide is cut and ends in "…", or,
// for a number, drawn smaller. [main-thread]
#pragma once

#include "platform/igraphics/IGraphics.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace stream_panel
{

inline constexpr std::string_view kEllipsis = "\xE2\x80\xA6";

float textWidth(const iplug::igraphics::IGraphics& g, const iplug::igraphics::IText& style,
                const std::string& s);

// The byte lengths at which `s` can be cut without halving a UTF-8 character, 0 to s.size().
std::vector<size_t> characterCuts(const std::string& s);

// The longest of `cuts` (ascending) that `fits` accepts, where a cut longer than one that fails
// fails too; nullopt when none is accepted.
std::optional<size_t> longestFitting(const std::vector<size_t>& cuts,
                                     const std::function<bool(size_t)>& fits);

// `s` when it is at most `width` wide; else its longest start (whole UTF-8 characters, blanks at
// its end dropped) followed by "…" that is; empty when not even "…" is.
std::string fittedText(const iplug::igraphics::IGraphics& g, const iplug::igraphics::IText& style,
                       const std::string& s, float width);

// `style`, made smaller when `s` would be wider than `width`.
iplug::igraphics::IText shrunkToFit(const iplug::igraphics::IGraphics& g,
                                    const iplug::igraphics::IText& style, const std::string& s,
                                    float width);

// Draws `s` in `r` with the style's alignment, cut to r's width as fittedText does.
void drawFittedText(iplug::igraphics::IGraphics& g, const iplug::igraphics::IText& style,
                    const std::string& s, const iplug::igraphics::IRECT& r,
                    const iplug::igraphics::IBlend* blend = nullptr);

} // namespace stream_panel
