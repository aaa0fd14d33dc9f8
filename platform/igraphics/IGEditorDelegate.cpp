/*
 * Builds and tears down the editor's drawing surface through the plug-in's two hooks: OpenWindow
 * makes and lays out at most one surface, and CloseWindow deletes it.
 */
#include "platform/igraphics/IGEditorDelegate.h"

#include "platform/igraphics/IGraphics.h"

namespace iplug::igraphics
{

IGEditorDelegate::IGEditorDelegate(int nParams)
    : IEditorDelegate(nParams)
{
}

IGEditorDelegate::~IGEditorDelegate()
{
  CloseWindow();
}

void* IGEditorDelegate::OpenWindow(void*)
{
  // Reopening returns the existing surface, so layout runs once per surface.
  if (mGraphics)
    return mGraphics;
  if (!mMakeGraphicsFunc)
    return nullptr;
  mGraphics = mMakeGraphicsFunc();
  if (mGraphics && mLayoutFunc)
    mLayoutFunc(mGraphics);
  return mGraphics;
}

void IGEditorDelegate::CloseWindow()
{
  IGraphics* graphics = mGraphics;
  // Cleared before the delete, so GetUI is already null while the surface's destructor runs.
  mGraphics = nullptr;
  delete graphics;
}

void IGEditorDelegate::EditorResizeFromUI(int width, int height, bool)
{
  SetEditorSize(width, height);
}

} // namespace iplug::igraphics
