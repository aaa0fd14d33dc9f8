// A top-level X11 window that shows a drawing surface: it turns pointer and key events into the
// surface's input (positions in design points, double clicks from event times; only the left and
// right buttons press and only the vertical wheel scrolls), runs its frames at the surface's
// rate, shows cursors, opens URLs, copies and pastes text entries through the CLIPBOARD
// selection, and runs the modal loop of a message box. While any window is open X protocol errors
// are ignored; the error handler in force before comes back when the last one closes.
// The platform scale is 1. Everything here is [main-thread].
#pragma once

#include "platform/igraphics/IGraphicsPlatform.h"
#include "platform/igraphics/PointerButtons.h"

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

typedef struct _XDisplay Display;
typedef struct _XIM* XIM;
typedef struct _XIC* XIC;
typedef union _XEvent XEvent;

namespace iplug::igraphics
{

class XlibWindow : public IGraphicsPlatform
{
public:
  // Opens a window on $DISPLAY for the surface and becomes its platform; null without a display.
  static std::unique_ptr<XlibWindow> open(IGraphics& graphics, const std::string& title);
  ~XlibWindow() override;
  XlibWindow(const XlibWindow&) = delete;
  XlibWindow& operator=(const XlibWindow&) = delete;

  // Handles waiting events and runs a frame when one is due, sleeping on the X connection in
  // between for up to timeoutMs in all; a frame puts on screen only what it drew. Returns false
  // once the user has closed the window.
  bool pump(int timeoutMs);
  bool closed() const { return mClosed; }
  unsigned long windowId() const { return mWindow; }

  void setCursor(ECursor cursor) override;
  bool openUrl(const std::string& url) override;
  EMsgBoxResult runMessageBox(IGraphics& g) override;
  void resizeWindow(int pixelWidth, int pixelHeight) override;

private:
  using Clock = std::chrono::steady_clock;

  XlibWindow(IGraphics& graphics, Display* display);

  void handle(XEvent& event);
  // Ctrl+C and Ctrl+V in an open text entry, through the CLIPBOARD selection; true when taken.
  bool clipboardKey(char letter);
  void answerSelectionRequest(XEvent& event);
  void receivePaste(XEvent& event);
  // Handles the events Xlib holds, first reading the connection when it is readable; whether
  // there were any.
  bool handleEvents(bool readable);
  // Puts the whole surface on screen, or only what the last frame drew; the caller flushes.
  void present(bool whole);
  // Sends what requests are buffered (with `flush`) and sleeps until an event can be read (true)
  // or until `until`.
  bool waitForEvents(Clock::time_point until, bool flush);
  float toPoints(int pixels) const;

  IGraphics& mGraphics;
  Display* mDisplay;
  unsigned long mWindow = 0;
  void* mGC = nullptr;
  unsigned long mDeleteAtom = 0;
  unsigned long mClipboardAtom = 0;
  unsigned long mUtf8Atom = 0;
  unsigned long mTargetsAtom = 0;
  unsigned long mPasteAtom = 0;
  std::string mClipboard; // what this window offers as the CLIPBOARD selection
  XIM mInputMethod = nullptr;
  XIC mInputContext = nullptr;
  bool mClosed = false;
  bool mExposed = false;
  std::map<ECursor, unsigned long> mCursors;
  std::chrono::steady_clock::time_point mNextFrame;
  PointerButtons mButtons;
  // Pixel sizes this window asked for and whose ConfigureNotify has not come yet, oldest first.
  std::vector<std::pair<int, int>> mRequestedSizes;
};

} // namespace iplug::igraphics
