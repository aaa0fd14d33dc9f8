// The editor page's size limits and the one rule that fits a requested window size to them and
// to the page's aspect. Every size is in window points (the platform's pixel scale never enters).
// Pure functions; any thread.
#pragma once

#include <optional>

namespace orvane::plugin
{

constexpr int kDesignWidth = 880;
constexpr int kDesignHeight = 562;
constexpr float kDesignAspect = float(kDesignWidth) / float(kDesignHeight);
constexpr int kMinEditorWidth = 660;
constexpr int kMinEditorHeight = 429;
constexpr int kMaxEditorWidth = 1760;
constexpr int kMaxEditorHeight = 1144;

struct EditorSize
{
  int width;
  int height;
  bool operator==(const EditorSize&) const = default;
};

// A size that the page shows at some draw scale, no narrower than the minimum width and no wider
// than the maximum, is kept as it is, so a size the rule or the page made passes unchanged.
// Any other size has each side clamped to its limits and then one side shrunk to the design
// aspect; there is no second clamp, so the narrowest result is 660 x 422.
EditorSize fitEditorSize(int width, int height);

// Whether the size lies within the limits as requested.
bool editorSizeInRange(int width, int height);

// The page scale that fits a window size: the smaller of the two side ratios.
float editorScaleFor(int width, int height);

// The draw scale at which the page shows exactly this window size: its design size times the
// scale, each side truncated to whole points as the surface measures its window. The least such
// scale; nullopt when no scale shows the size.
std::optional<float> scaleShowing(EditorSize size);

// The draw scale for a window size: the one that shows it exactly, else the smaller side ratio.
float drawScaleFor(EditorSize size);

} // namespace orvane::plugin
