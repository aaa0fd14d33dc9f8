#include "orvane/plugin/EditorSize.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orvane::plugin
{

namespace
{

// Dividing a side by its design size may land a float step or two below the least scale that
// shows it; the search starts that far below and walks up.
constexpr int kStepsBelow = 2;
constexpr int kSteps = 8;

EditorSize shownAt(float scale)
{
  return {static_cast<int>(float(kDesignWidth) * scale),
          static_cast<int>(float(kDesignHeight) * scale)};
}

} // namespace

std::optional<float> scaleShowing(EditorSize size)
{
  if (size.width <= 0 || size.height <= 0)
    return std::nullopt;
  // Both shown sides grow with the scale, so the scales that show the size form one run that
  // begins at the larger side ratio.
  float scale =
      std::max(float(size.width) / float(kDesignWidth), float(size.height) / float(kDesignHeight));
  for (int i = 0; i < kStepsBelow; ++i)
    scale = std::nextafter(scale, 0.f);
  for (int i = 0; i < kSteps; ++i)
  {
    const EditorSize shown = shownAt(scale);
    if (shown == size)
      return scale;
    if (shown.width > size.width || shown.height > size.height)
      break;
    scale = std::nextafter(scale, std::numeric_limits<float>::infinity());
  }
  return std::nullopt;
}

float drawScaleFor(EditorSize size)
{
  return scaleShowing(size).value_or(editorScaleFor(size.width, size.height));
}

EditorSize fitEditorSize(int width, int height)
{
  if (width >= kMinEditorWidth && width <= kMaxEditorWidth && scaleShowing({width, height}))
    return {width, height};
  int w = width < kMinEditorWidth ? kMinEditorWidth : std::min(width, kMaxEditorWidth);
  int h = height < kMinEditorHeight ? kMinEditorHeight : std::min(height, kMaxEditorHeight);
  if (float(w) / float(h) > kDesignAspect)
    w = int(std::lroundf(float(h) * kDesignAspect));
  else
    h = int(std::lroundf(float(w) / kDesignAspect));
  return {w, h};
}

bool editorSizeInRange(int width, int height)
{
  return width >= kMinEditorWidth && width <= kMaxEditorWidth && height >= kMinEditorHeight &&
         height <= kMaxEditorHeight;
}

float editorScaleFor(int width, int height)
{
  return std::min(float(height) / float(kDesignHeight), float(width) / float(kDesignWidth));
}

} // namespace orvane::plugin
