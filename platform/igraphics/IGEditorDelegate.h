// The editor delegate of the drawing layer: it holds the plug-in's two editor hooks (make the
// drawing surface, lay the page out) and owns the surface while an editor is open. Main thread
// only.
#pragma once

#include "platform/iplug/IEditorDelegate.h"

#include <functional>

namespace iplug::igraphics
{

class IGraphics;

class IGEditorDelegate : public IEditorDelegate
{
public:
  using MakeGraphicsFunc = std::function<IGraphics*()>;
  using LayoutFunc = std::function<void(IGraphics*)>;

  explicit IGEditorDelegate(int nParams);
  ~IGEditorDelegate() override;

  // The open editor's surface; null while no editor is open.
  IGraphics* GetUI() const { return mGraphics; }

  // Makes the surface through the make-graphics hook and lays it out through the layout hook.
  // Returns the surface (the one already open, if any); null without a make-graphics hook.
  virtual void* OpenWindow(void* parent);
  // Destroys the surface and its controls.
  virtual void CloseWindow();

  // The surface changed its window size (in points).
  virtual void EditorResizeFromUI(int width, int height, bool needsPlatformResize);

  MakeGraphicsFunc mMakeGraphicsFunc; // installed by the plug-in
  LayoutFunc mLayoutFunc;             // installed by the plug-in

protected:
  IGraphics* mGraphics = nullptr;
};

} // namespace iplug::igraphics
