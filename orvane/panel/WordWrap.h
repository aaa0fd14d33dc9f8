// The greedy word wrap of the panel's paragraphs (the feed-name panel's note and warning, the
// notes of the SRT column). Words are split at the space byte only; a line breaks before the word
// that would make it wider than the area. A word wider than the whole area (a path) starts a line
// and is broken across as many as it needs: after its last "/" that fits when that leaves the
// line at least half full, else after the last character that fits. Lines that would end below the
// area's bottom are not drawn, and the last line drawn ends in "…" when text is left over.
// [main-thread]
#pragma once

#include "platform/igraphics/IGraphics.h"

#include <string>
#include <vector>

namespace stream_panel
{

inline constexpr float kLineHeightFactor = 1.45f;

// The lines of `s` wrapped at `width`, measured with `style`; each is at most `width` wide
// unless not even one character is.
std::vector<std::string> wrapWords(const iplug::igraphics::IGraphics& g,
                                   const iplug::igraphics::IText& style, const std::string& s,
                                   float width);

// Draws `s` wrapped at area's width, the first line's top at `y`, each line in
// [area.L, y, area.R, y + style size × 1.45]. A line is drawn while its text (the style's size
// around the line's middle) ends inside the area. Returns the y below the last line drawn.
float drawParagraph(iplug::igraphics::IGraphics& g, const iplug::igraphics::IText& style,
                    const std::string& s, const iplug::igraphics::IRECT& area, float y,
                    const iplug::igraphics::IBlend* blend);

} // namespace stream_panel
