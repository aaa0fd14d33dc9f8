/*
 * Opens a delegate's editor either in an X11 window or on an offscreen surface and gives the host
 * an opaque view with three C functions. create builds an OpenView, has the delegate open its
 * surface, then attaches a window, or a scripted responder as the surface's platform. The view
 * pointer goes out in out->view and only closeView takes it back and frees it. pump drives window
 * events or one offscreen frame; writeSnapshot draws a frame before writing the PNG.
 */
#include "platform/igraphics/EditorView.h"

#include "platform/igraphics/IGEditorDelegate.h"
#include "platform/igraphics/IGraphics.h"
#include "platform/igraphics/ScriptedResponder.h"
#include "platform/igraphics/XlibWindow.h"

#include <memory>

namespace iplug::igraphics
{

namespace
{

const char* const kWindowTitle = "Orvane";

// One open editor: the surface belongs to the delegate; the window or the responder to us.
struct OpenView
{
  IGEditorDelegate* delegate;
  std::unique_ptr<XlibWindow> window;
  std::unique_ptr<ScriptedResponder> responder;
};

// Returns 0 when there is no surface or the window's pump says to stop; offscreen it draws one
// frame and returns 1.
int pump(void* view, int timeoutMs)
{
  auto* v = static_cast<OpenView*>(view);
  IGraphics* g = v->delegate->GetUI();
  if (!g)
    return 0;
  if (v->window)
    return v->window->pump(timeoutMs) ? 1 : 0;
  g->OnFrame();
  return 1;
}

int writeSnapshot(void* view, const char* path)
{
  auto* v = static_cast<OpenView*>(view);
  IGraphics* g = v->delegate->GetUI();
  if (!g || !path)
    return 0;
  g->OnFrame();
  return g->WritePNG(path) ? 1 : 0;
}

void closeView(void* view)
{
  // Taking ownership back means the OpenView, and its responder, are deleted when this returns.
  std::unique_ptr<OpenView> v(static_cast<OpenView*>(view));
  if (IGraphics* g = v->delegate->GetUI())
    g->SetPlatform(nullptr);
  v->window.reset();
  v->delegate->CloseWindow();
}

} // namespace

au::OSStatus EditorView::create(IGEditorDelegate& delegate, uint32_t kind, au::EditorView* out)
{
  if (!out || (kind != au::kEditorViewWindow && kind != au::kEditorViewOffscreen))
    return au::kParamErr;
  // Only one editor at a time: a delegate that already has a surface is refused.
  if (delegate.GetUI())
    return au::kCannotDoInCurrentContext;
  auto view = std::make_unique<OpenView>(OpenView{&delegate, nullptr, nullptr});
  IGraphics* g = nullptr;
  try
  {
    g = static_cast<IGraphics*>(delegate.OpenWindow(nullptr));
    if (g && kind == au::kEditorViewWindow)
    {
      view->window = XlibWindow::open(*g, kWindowTitle);
      if (!view->window)
      {
        delegate.CloseWindow();
        return au::kNoConnection;
      }
    }
    else if (g)
    {
      view->responder = std::make_unique<ScriptedResponder>();
      g->SetPlatform(view->responder.get());
    }
  }
  catch (...)
  {
    // Any exception while opening releases the window and closes the editor, so nothing stays
    // open.
    view->window.reset();
    delegate.CloseWindow();
    return au::kFailedInitialization;
  }
  // A null surface leaves nothing to close; the OpenView is freed on return.
  if (!g)
    return au::kFailedInitialization;
  out->view = view.release();
  out->pump = &pump;
  out->writeSnapshot = &writeSnapshot;
  out->close = &closeView;
  return au::kNoErr;
}

} // namespace iplug::igraphics
