/*
 * Opens a plug-in's editor through its plug-in interface. open asks the plug-in's property getter
 * for the view info and checks the factory class name it gives. It then looks up that name plus
 * "_Create" in the loaded library and calls it for a window or an offscreen view. The returned
 * view's callbacks then serve pump, writeSnapshot and the destructor's close.
 */
#include "host/EditorClient.h"

#include <dlfcn.h>

#include <cctype>
#include <cstring>

namespace orvane::host
{

namespace
{

constexpr const char* kCreateSuffix = "_Create";

// A factory name is an identifier; anything else is not looked up.
bool isIdentifier(const char* text, size_t capacity)
{
  const size_t n = strnlen(text, capacity);
  // n equal to capacity means there is no terminator inside the field, so the name would run past
  // it when the suffix is appended.
  if (n == 0 || n == capacity)
    return false;
  for (size_t i = 0; i < n; ++i)
  {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (!std::isalnum(c) && c != '_')
      return false;
  }
  return true;
}

} // namespace

std::unique_ptr<EditorClient> EditorClient::open(void* library,
                                                 iplug::au::AudioComponentPlugInInterface* plug,
                                                 Kind kind, std::string& error)
{
  using namespace iplug::au;
  // Through the generic function pointer type, which converts to every signature.
  using AnyFunction = void (*)();
  auto getProperty = reinterpret_cast<GetPropertyProc>(
      reinterpret_cast<AnyFunction>(plug->Lookup(kGetPropertySelect)));
  ViewInfo info{};
  uint32_t size = sizeof(info);
  // A size other than the struct's means the plug-in did not fill the info that the code below
  // reads.
  if (!getProperty || getProperty(plug, kPropCocoaUI, kScopeGlobal, 0, &info, &size) != kNoErr ||
      size != sizeof(info))
  {
    error = "the plug-in has no editor";
    return nullptr;
  }
  if (!isIdentifier(info.factoryClassName, sizeof(info.factoryClassName)))
  {
    error = "the plug-in names no valid view factory";
    return nullptr;
  }
  const std::string symbol = std::string(info.factoryClassName) + kCreateSuffix;
  auto create = reinterpret_cast<ViewCreateProc>(dlsym(library, symbol.c_str()));
  if (!create)
  {
    error = "the plug-in does not export " + symbol;
    return nullptr;
  }
  EditorView view{};
  const OSStatus status =
      create(plug, kind == Kind::Window ? kEditorViewWindow : kEditorViewOffscreen, &view);
  if (status != kNoErr || !view.view || !view.pump || !view.writeSnapshot || !view.close)
  {
    error = status == kNoConnection
                ? "cannot open a window: no X display (is DISPLAY set?)"
                : "the editor could not be opened (status " + std::to_string(status) + ")";
    // A view that was made but lacks a callback is closed here, since no EditorClient will own it.
    if (status == kNoErr && view.view && view.close)
      view.close(view.view);
    return nullptr;
  }
  return std::unique_ptr<EditorClient>(new EditorClient(view));
}

EditorClient::~EditorClient()
{
  mView.close(mView.view);
}

bool EditorClient::pump(int timeoutMs)
{
  return mView.pump(mView.view, timeoutMs) != 0;
}

bool EditorClient::writeSnapshot(const std::string& pngPath)
{
  return mView.writeSnapshot(mView.view, pngPath.c_str()) != 0;
}

} // namespace orvane::host
