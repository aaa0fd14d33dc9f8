// The editor delegate of the drawing layer: it holds the plug-in's two editor hooks (make the
// drawing surface, lay the page out) and the surface while an editor is open. Main thread only.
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

  // Opens the editor inside `parent` and returns its view; null when there is none.
  virtual void* OpenWindow(void* parent);
  virtual void CloseWindow();

  MakeGraphicsFunc mMakeGraphicsFunc; // installed by the plug-in
  LayoutFunc mLayoutFunc;             // installed by the plug-in

protected:
  IGraphics* mGraphics = nullptr;
};

} // namespace iplug::igraphics
