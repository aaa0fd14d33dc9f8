// The editor page's size limits and the one rule that fits a requested window size to them and
// to the page's aspect. Every size is in window points (the platform's pixel scale never enters).
// Pure functions; any thread.
#pragma once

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

// Clamps each side to its limits, then shrinks one side to the design aspect. There is no second
// clamp, so the narrowest result is 660 x 422.
EditorSize fitEditorSize(int width, int height);

// Whether the size lies within the limits as requested.
bool editorSizeInRange(int width, int height);

// The page scale that fits a window size: the smaller of the two side ratios.
float editorScaleFor(int width, int height);

} // namespace orvane::plugin
