#include "orvane/plugin/EditorSize.h"

#include <algorithm>
#include <cmath>

namespace orvane::plugin
{

EditorSize fitEditorSize(int width, int height)
{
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
