/*
 * Runs an editor surface in its own X window. It turns X events into IGraphics mouse, key and
 * resize calls, copies the cairo surface's pixels to the window, and serves as the surface's
 * platform for cursors, addresses, resizes, clipboard and message boxes. The host calls pump
 * repeatedly: each call handles queued events, runs frames at the surface's FPS, and sleeps in
 * ppoll on the connection until the next frame or the deadline. Xlib's process-wide error handler
 * is replaced while any window is open. Copy and paste work only for an open text entry, through
 * the CLIPBOARD selection.
 */
#include "platform/igraphics/XlibWindow.h"

#include "platform/igraphics/IGEditorDelegate.h"
#include "platform/igraphics/IGraphics.h"
#include "platform/igraphics/TextEntry.h"
#include "platform/igraphics/UrlOpener.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>
#include <cairo.h>
#include <poll.h>
#undef None // X11's macro would hide EKey::None

#include <algorithm>
#include <cmath>

namespace iplug::igraphics
{

namespace
{

// open refuses a screen whose default depth is below this, because present puts 32-bit surface
// pixels into an image of the default visual and depth.
constexpr int kTrueColourDepth = 24;
constexpr int kPixelBits = 32;
// The buttons that press controls; the middle one, held, drags nothing.
constexpr unsigned kPressingButtons = Button1Mask | Button3Mask;
// One byte is held back from the lookup, and the buffer starts zeroed.
constexpr int kKeyBufferSize = 64;
constexpr int kMillisPerSecond = 1000;
// Resizes awaiting their answer that are remembered; one the server never answers (a resize to
// the size the window has) drops out after this many more.
constexpr size_t kMostRequestedSizes = 16;
constexpr unsigned char kLatin1High = 0x80;
constexpr int kByteBits = 8;
constexpr int kAtomBits = 32;
constexpr long kMaxPasteWords = 4096; // 16 KiB, far more than any field takes

// Cursors not listed fall back to the plain arrow.
unsigned cursorShape(ECursor cursor)
{
  switch (cursor)
  {
  case ECursor::IBEAM:
    return XC_xterm;
  case ECursor::WAIT:
  case ECursor::APPSTARTING:
    return XC_watch;
  case ECursor::CROSS:
    return XC_crosshair;
  case ECursor::UPARROW:
    return XC_sb_up_arrow;
  case ECursor::SIZENWSE:
    return XC_bottom_right_corner;
  case ECursor::SIZENESW:
    return XC_bottom_left_corner;
  case ECursor::SIZEWE:
    return XC_sb_h_double_arrow;
  case ECursor::SIZENS:
    return XC_sb_v_double_arrow;
  case ECursor::SIZEALL:
    return XC_fleur;
  case ECursor::INO:
    return XC_X_cursor;
  case ECursor::HAND:
    return XC_hand2;
  case ECursor::HELP:
    return XC_question_arrow;
  case ECursor::ARROW:
  default:
    return XC_left_ptr;
  }
}

// Only keys with their own EKey are named. Letters, digits and the rest come back as None and
// travel as text.
EKey namedKey(KeySym sym)
{
  switch (sym)
  {
  case XK_Return:
  case XK_KP_Enter:
    return EKey::Enter;
  case XK_Escape:
    return EKey::Escape;
  case XK_BackSpace:
    return EKey::Backspace;
  case XK_Delete:
  case XK_KP_Delete:
    return EKey::Delete;
  case XK_Left:
    return EKey::Left;
  case XK_Right:
    return EKey::Right;
  case XK_Up:
    return EKey::Up;
  case XK_Down:
    return EKey::Down;
  case XK_Home:
    return EKey::Home;
  case XK_End:
    return EKey::End;
  case XK_Tab:
    return EKey::Tab;
  default:
    return EKey::None;
  }
}

// Used when no input method is open. Bytes below 0x80 stay as they are, and others become two
// bytes: 0xE9 gives 0xC3 then 0xA9.
std::string latin1ToUtf8(const char* s, int n)
{
  std::string out;
  for (int i = 0; i < n; ++i)
  {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < kLatin1High)
      out += char(c);
    else
    {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

} // namespace

// A protocol error (say, the window destroyed by another client) must not end the host's process,
// which is what Xlib's default handler does.
static int ignoreXError(Display*, XErrorEvent*)
{
  return 0;
}

namespace
{

// Xlib's error handler is one for the whole process: the windows install theirs while any of them
// is open and give the host's back when the last one closes.
int sOpenWindows = 0;
XErrorHandler sHostErrorHandler = nullptr;

void holdErrorHandler()
{
  // Only the first window to open saves the host's handler and installs ignoreXError.
  if (sOpenWindows++ == 0)
    sHostErrorHandler = XSetErrorHandler(&ignoreXError);
}

void releaseErrorHandler()
{
  if (--sOpenWindows > 0)
    return;
  // A handler the host installed meanwhile stays; only the windows' own goes.
  const XErrorHandler current = XSetErrorHandler(sHostErrorHandler);
  // XSetErrorHandler returns the handler it replaced. If that is not ignoreXError, the host's
  // newer handler is put back.
  if (current != &ignoreXError)
    XSetErrorHandler(current);
  sHostErrorHandler = nullptr;
}

} // namespace

// Returns null when no display opens, or when its default depth is under 24 bits; in that case the
// display is closed first. After construction, the window owns the display.
std::unique_ptr<XlibWindow> XlibWindow::open(IGraphics& graphics, const std::string& title)
{
  Display* display = XOpenDisplay(nullptr);
  if (!display)
    return nullptr;
  if (DefaultDepth(display, DefaultScreen(display)) < kTrueColourDepth)
  {
    XCloseDisplay(display);
    return nullptr;
  }
  std::unique_ptr<XlibWindow> w(new XlibWindow(graphics, display));
  XStoreName(display, w->mWindow, title.c_str());
  XMapWindow(display, w->mWindow);
  XFlush(display);
  return w;
}

XlibWindow::XlibWindow(IGraphics& graphics, Display* display)
    : mGraphics(graphics)
    , mDisplay(display)
{
  holdErrorHandler();
  const int screen = DefaultScreen(display);
  // The window's size in pixels, as a resize asks for it and as the surface is drawn.
  const unsigned w = unsigned(mGraphics.PixelWidth());
  const unsigned h = unsigned(mGraphics.PixelHeight());
  mWindow = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, w, h, 0,
                                BlackPixel(display, screen), BlackPixel(display, screen));
  XSelectInput(display, mWindow,
               ExposureMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask |
                   PointerMotionMask | LeaveWindowMask | StructureNotifyMask | FocusChangeMask);
  // Listing WM_DELETE_WINDOW as a protocol makes a close request arrive as a ClientMessage, which
  // handle turns into mClosed.
  mDeleteAtom = XInternAtom(display, "WM_DELETE_WINDOW", False);
  mClipboardAtom = XInternAtom(display, "CLIPBOARD", False);
  mUtf8Atom = XInternAtom(display, "UTF8_STRING", False);
  mTargetsAtom = XInternAtom(display, "TARGETS", False);
  mPasteAtom = XInternAtom(display, "ORVANE_PASTE", False);
  Atom deleteAtom = mDeleteAtom;
  XSetWMProtocols(display, mWindow, &deleteAtom, 1);
  mGC = XCreateGC(display, mWindow, 0, nullptr);
  // The input method is optional. Without one, keys are read with XLookupString and converted from
  // Latin-1.
  XSetLocaleModifiers("");
  mInputMethod = XOpenIM(display, nullptr, nullptr, nullptr);
  if (mInputMethod)
    mInputContext = XCreateIC(mInputMethod, XNInputStyle, XIMPreeditNothing | XIMStatusNothing,
                              XNClientWindow, mWindow, XNFocusWindow, mWindow, nullptr);
  // From here on, the surface's cursor, address, resize and message-box calls come to this window.
  // The destructor clears the platform only if it is still this window.
  mGraphics.SetPlatform(this);
  mNextFrame = Clock::now();
}

XlibWindow::~XlibWindow()
{
  if (mGraphics.GetPlatform() == this)
    mGraphics.SetPlatform(nullptr);
  // The input context goes before its input method; cursors and the GC go before the window, and
  // the window before the display. The error handler is released last, so errors during teardown
  // are still ignored.
  if (mInputContext)
    XDestroyIC(mInputContext);
  if (mInputMethod)
    XCloseIM(mInputMethod);
  for (auto& [kind, cursor] : mCursors)
    XFreeCursor(mDisplay, cursor);
  XFreeGC(mDisplay, static_cast<GC>(mGC));
  XDestroyWindow(mDisplay, mWindow);
  XCloseDisplay(mDisplay);
  releaseErrorHandler();
}

// Divides by draw scale times platform window scale: 300 pixels at scales 1.5 and 2 give 100
// points.
float XlibWindow::toPoints(int pixels) const
{
  return float(pixels) / (mGraphics.GetDrawScale() * mGraphics.GetPlatformWindowScale());
}

// Returns false once the window has been closed. With a timeout of 0, the loop makes exactly one
// pass.
bool XlibWindow::pump(int timeoutMs)
{
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  // For example, 60 FPS gives 16666 microseconds; an FPS below 1 counts as 1.
  const auto interval =
      std::chrono::microseconds(kMillisPerSecond * kMillisPerSecond / std::max(1, mGraphics.FPS()));
  // What came while the caller was busy shows as a readable connection; whatever in the surface
  // makes a request flushes it (cursors, resizing).
  bool readable = false;
  bool requested = false;
  while (!mClosed)
  {
    // On the first pass only events Xlib already holds are handled. Later passes read the socket
    // when ppoll found it readable. Any handled event is treated as possibly having made requests.
    requested = handleEvents(readable) || requested;
    const auto now = Clock::now();
    if (now >= mNextFrame)
    {
      // A frame that draws nothing makes no request.
      const bool drawn = mGraphics.OnFrame();
      if (mExposed || drawn)
      {
        present(mExposed);
        requested = true;
      }
      mExposed = false;
      // The next frame is due one interval after the last scheduled one, never earlier than now,
      // so a late frame does not set off a burst of catch-up frames.
      mNextFrame = std::max(mNextFrame + interval, now);
    }
    if (now >= deadline)
      break;
    // Waits until the next frame or the deadline, whichever comes first, flushing this pass's
    // requests before it sleeps.
    readable = waitForEvents(std::min(deadline, mNextFrame), requested);
    requested = false;
  }
  // The pass that broke at the deadline did not wait, so its requests are flushed here.
  if (requested)
    XFlush(mDisplay);
  return !mClosed;
}

bool XlibWindow::handleEvents(bool readable)
{
  // Reading the connection is a system call; without news from poll only what Xlib has already
  // read (say, events that came with a reply) is handled.
  int queued = XEventsQueued(mDisplay, readable ? QueuedAfterReading : QueuedAlready);
  const bool any = queued > 0;
  while (!mClosed && queued > 0)
  {
    XEvent event;
    XNextEvent(mDisplay, &event);
    handle(event);
    queued = XEventsQueued(mDisplay, QueuedAlready);
  }
  return any;
}

bool XlibWindow::waitForEvents(Clock::time_point until, bool flush)
{
  // XFlush also reads the connection, so it is left out when nothing can be waiting to go.
  if (flush)
    XFlush(mDisplay);
  // Events already queued would not wake ppoll, so the wait is skipped. Returning false keeps the
  // next handleEvents from reading the socket.
  if (XEventsQueued(mDisplay, QueuedAlready) > 0)
    return false;
  // A past time gives a zero timeout, so ppoll only checks the connection. The rest is split into
  // seconds and nanoseconds for the timespec.
  const auto left = std::max(Clock::duration::zero(), until - Clock::now());
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
  const timespec timeout{
      seconds.count(),
      long(std::chrono::duration_cast<std::chrono::nanoseconds>(left - seconds).count())};
  pollfd connection{ConnectionNumber(mDisplay), POLLIN, 0};
  // True only when ppoll reports activity on the connection; a timeout or an error gives false.
  return ppoll(&connection, 1, &timeout, nullptr) > 0 && connection.revents != 0;
}

void XlibWindow::present(bool whole)
{
  // Wraps the surface's own pixel buffer in an XImage, then sends either all of it (after an
  // Expose) or only the rectangles from LastDrawnArea.
  cairo_surface_t* surface = mGraphics.Surface();
  if (!surface)
    return;
  // Makes cairo's pending drawing reach the buffer before X reads it.
  cairo_surface_flush(surface);
  const int w = cairo_image_surface_get_width(surface);
  const int h = cairo_image_surface_get_height(surface);
  XImage* image =
      XCreateImage(mDisplay, DefaultVisual(mDisplay, DefaultScreen(mDisplay)),
                   unsigned(DefaultDepth(mDisplay, DefaultScreen(mDisplay))), ZPixmap, 0,
                   reinterpret_cast<char*>(cairo_image_surface_get_data(surface)), unsigned(w),
                   unsigned(h), kPixelBits, cairo_image_surface_get_stride(surface));
  if (!image)
    return;
  if (whole)
    XPutImage(mDisplay, mWindow, static_cast<GC>(mGC), image, 0, 0, 0, 0, unsigned(w), unsigned(h));
  else
    for (const IGraphics::PixelRect& r : mGraphics.LastDrawnArea())
      XPutImage(mDisplay, mWindow, static_cast<GC>(mGC), image, r.x, r.y, r.x, r.y, unsigned(r.w),
                unsigned(r.h));
  // With data cleared, XDestroyImage frees only the XImage structure.
  image->data = nullptr; // the pixels belong to the surface
  XDestroyImage(image);
}

void XlibWindow::handle(XEvent& event)
{
  switch (event.type)
  {
  case Expose:
    mExposed = true;
    break;
  case ClientMessage:
    // Only WM_DELETE_WINDOW is acted on. pump and runMessageBox stop at their next check of
    // mClosed.
    if (static_cast<unsigned long>(event.xclient.data.l[0]) == mDeleteAtom)
      mClosed = true;
    break;
  case ConfigureNotify:
  {
    // The answer to one of this window's own resizes while a later one is still to come is
    // stale: the surface has moved on, and taking it as the host's would bounce the page back.
    const std::pair<int, int> pixels{event.xconfigure.width, event.xconfigure.height};
    const auto own = std::find(mRequestedSizes.begin(), mRequestedSizes.end(), pixels);
    // mRequestedSizes lists this window's requests, oldest first. Say 400x300 and then 500x400
    // were asked for. The answer for 400x300 matches an entry that is not the last, so it is
    // stale, and it is dropped along with everything before it. 500x400 then matches the last
    // entry and is taken. A size that matches nothing clears the list and counts as the host's.
    const bool stale = own != mRequestedSizes.end() && own + 1 != mRequestedSizes.end();
    mRequestedSizes.erase(mRequestedSizes.begin(),
                          own != mRequestedSizes.end() ? own + 1 : mRequestedSizes.end());
    if (stale)
      break;
    const float s = mGraphics.GetPlatformWindowScale();
    // Pixels become window size by the platform scale, rounded half away from zero: 301 pixels at
    // scale 2 give 151.
    const int w = int(std::lround(event.xconfigure.width / s));
    const int h = int(std::lround(event.xconfigure.height / s));
    if (w != mGraphics.WindowWidth() || h != mGraphics.WindowHeight())
      mGraphics.GetDelegate()->OnParentWindowResize(w, h);
    break;
  }
  case ButtonPress:
  {
    const XButtonEvent& b = event.xbutton;
    const float x = toPoints(b.x);
    const float y = toPoints(b.y);
    // Left and right come from which button this event is for, not from state.
    const IMouseMod mod(b.button == Button1, b.button == Button3, b.state & ShiftMask,
                        b.state & ControlMask, b.state & Mod1Mask);
    // Double clicks are judged on raw pixels; the surface gets points.
    switch (mButtons.press(b.button, b.time, b.x, b.y))
    {
    case PointerButtons::Action::WheelUp:
      mGraphics.OnMouseWheel(x, y, mod, 1.f);
      break;
    case PointerButtons::Action::WheelDown:
      mGraphics.OnMouseWheel(x, y, mod, -1.f);
      break;
    case PointerButtons::Action::DoubleClick:
      mGraphics.OnMouseDblClick(x, y, mod);
      break;
    case PointerButtons::Action::Press:
      mGraphics.OnMouseDown(x, y, mod);
      break;
    default: // sideways scrolling, back, forward and the middle button press nothing
      break;
    }
    break;
  }
  case ButtonRelease:
  {
    const XButtonEvent& b = event.xbutton;
    // Releases of buttons other than left and right are dropped.
    if (PointerButtons::release(b.button) != PointerButtons::Action::Release)
      break;
    mGraphics.OnMouseUp(toPoints(b.x), toPoints(b.y),
                        IMouseMod(b.button == Button1, b.button == Button3, b.state & ShiftMask,
                                  b.state & ControlMask, b.state & Mod1Mask));
    break;
  }
  case MotionNotify:
  {
    const XMotionEvent& m = event.xmotion;
    const IMouseMod mod(m.state & Button1Mask, m.state & Button3Mask, m.state & ShiftMask,
                        m.state & ControlMask, m.state & Mod1Mask);
    // Holding left or right makes a move a drag. The middle button alone gives plain moves.
    if (m.state & kPressingButtons)
      mGraphics.OnMouseDrag(toPoints(m.x), toPoints(m.y), mod);
    else
      mGraphics.OnMouseOver(toPoints(m.x), toPoints(m.y), mod);
    break;
  }
  case LeaveNotify:
    // Another client grabbed the pointer: the release of a press held here will not come.
    if (event.xcrossing.mode == NotifyGrab)
      mGraphics.ReleaseMouseCapture();
    // An ordinary leave with left or right held is not reported as the mouse leaving. A grab
    // counts either way.
    if (event.xcrossing.mode == NotifyGrab || !(event.xcrossing.state & kPressingButtons))
      mGraphics.OnMouseOut();
    break;
  case FocusOut:
    // Losing focus to another window or to a grab ends any capture. Other focus modes leave it
    // alone.
    if (event.xfocus.mode == NotifyNormal || event.xfocus.mode == NotifyGrab)
      mGraphics.ReleaseMouseCapture();
    break;
  case UnmapNotify:
    mGraphics.ReleaseMouseCapture();
    mGraphics.OnMouseOut();
    break;
  case SelectionRequest:
    answerSelectionRequest(event);
    break;
  case SelectionNotify:
    receivePaste(event);
    break;
  case SelectionClear:
    // Another client now owns CLIPBOARD, so this window stops serving its copied text.
    mClipboard.clear();
    break;
  case FocusIn:
    if (mInputContext)
      XSetICFocus(mInputContext);
    break;
  case KeyPress:
  {
    char buffer[kKeyBufferSize] = {};
    KeySym sym = NoSymbol;
    std::string text;
    if (mInputContext)
    {
      Status status = 0;
      const int n =
          Xutf8LookupString(mInputContext, &event.xkey, buffer, kKeyBufferSize - 1, &sym, &status);
      // With an input context, text is taken only when the status says characters came. Otherwise
      // text stays empty.
      if (status == XLookupChars || status == XLookupBoth)
        text.assign(buffer, size_t(std::max(0, n)));
    }
    else
    {
      const int n = XLookupString(&event.xkey, buffer, kKeyBufferSize - 1, &sym, nullptr);
      text = latin1ToUtf8(buffer, n);
    }
    const bool ctrl = event.xkey.state & ControlMask;
    IKeyPress key(namedKey(sym), {}, event.xkey.state & ShiftMask, ctrl);
    if (key.key == EKey::None)
    {
      // With Ctrl held, the text is replaced by the lower-case letter of the key's unshifted
      // keysym: Ctrl+Shift+C gives "c", and non-letters get no text. A c or v that clipboardKey
      // uses is not passed on.
      if (ctrl)
      {
        const KeySym lower = XLookupKeysym(&event.xkey, 0);
        if (lower >= XK_a && lower <= XK_z)
          key.utf8 = std::string(1, char('a' + (lower - XK_a)));
        if (key.utf8.size() == 1 && clipboardKey(key.utf8[0]))
          break;
      }
      else
        key.utf8 = text;
    }
    // A key with neither a name nor text, such as a modifier alone, is not sent.
    if (key.key != EKey::None || !key.utf8.empty())
      mGraphics.OnKeyDown(key);
    break;
  }
  default:
    break;
  }
}

bool XlibWindow::clipboardKey(char letter)
{
  TextEntry* entry = mGraphics.GetTextEntryEditor();
  // Returns whether the key was used. Only c and v count, and only while a text entry is open.
  if (!entry || (letter != 'c' && letter != 'v'))
    return false;
  if (letter == 'c')
  {
    // An empty or secure selection copies nothing but still uses up the key. A copy takes
    // ownership of CLIPBOARD and keeps the text in mClipboard, which is served from there.
    if (const std::optional<std::string> text = entry->copy(); text && !text->empty())
    {
      mClipboard = *text;
      XSetSelectionOwner(mDisplay, mClipboardAtom, mWindow, CurrentTime);
    }
    return true;
  }
  // Asks the owner to convert CLIPBOARD to UTF8_STRING into mPasteAtom on this window. The text
  // arrives later, as a SelectionNotify handled by receivePaste.
  XConvertSelection(mDisplay, mClipboardAtom, mUtf8Atom, mPasteAtom, mWindow, CurrentTime);
  return true;
}

void XlibWindow::answerSelectionRequest(XEvent& event)
{
  const XSelectionRequestEvent& request = event.xselectionrequest;
  XEvent reply{};
  reply.xselection.type = SelectionNotify;
  reply.xselection.requestor = request.requestor;
  reply.xselection.selection = request.selection;
  reply.xselection.target = request.target;
  reply.xselection.time = request.time;
  reply.xselection.property = 0;
  // TARGETS gets the list of the two supported atoms, and UTF8_STRING gets the text as 8-bit data.
  // Any other selection or target, a missing property, or an empty clipboard is answered with
  // property 0, which tells the requestor the conversion failed.
  if (request.selection == mClipboardAtom && request.property != 0 && !mClipboard.empty())
  {
    if (request.target == mTargetsAtom)
    {
      const Atom targets[] = {Atom(mTargetsAtom), Atom(mUtf8Atom)};
      XChangeProperty(mDisplay, request.requestor, request.property, XA_ATOM, kAtomBits,
                      PropModeReplace, reinterpret_cast<const unsigned char*>(targets), 2);
      reply.xselection.property = request.property;
    }
    else if (request.target == mUtf8Atom)
    {
      XChangeProperty(mDisplay, request.requestor, request.property, mUtf8Atom, kByteBits,
                      PropModeReplace, reinterpret_cast<const unsigned char*>(mClipboard.data()),
                      int(mClipboard.size()));
      reply.xselection.property = request.property;
    }
  }
  XSendEvent(mDisplay, request.requestor, False, 0, &reply);
  XFlush(mDisplay);
}

void XlibWindow::receivePaste(XEvent& event)
{
  // Property 0 means the owner could not convert the selection.
  if (event.xselection.property == 0)
    return;
  Atom type = 0;
  int format = 0;
  unsigned long items = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  // Reads at most kMaxPasteWords 32-bit units and deletes the property; anything longer is cut
  // off. The text goes in as a single key press carrying it, and only when the data is 8-bit and a
  // text entry is still open.
  if (XGetWindowProperty(mDisplay, mWindow, event.xselection.property, 0, kMaxPasteWords, True,
                         AnyPropertyType, &type, &format, &items, &remaining, &data) == Success &&
      data && format == kByteBits && mGraphics.IsTextEntryOpen())
    mGraphics.OnKeyDown(IKeyPress(EKey::None, std::string(reinterpret_cast<char*>(data), items)));
  if (data)
    XFree(data);
}

void XlibWindow::setCursor(ECursor cursor)
{
  // Each shape's X cursor is made on first use and kept until the destructor frees it.
  auto it = mCursors.find(cursor);
  if (it == mCursors.end())
    it = mCursors.emplace(cursor, XCreateFontCursor(mDisplay, cursorShape(cursor))).first;
  XDefineCursor(mDisplay, mWindow, it->second);
  XFlush(mDisplay);
}

bool XlibWindow::openUrl(const std::string& url)
{
  return UrlOpener::open(url);
}

void XlibWindow::resizeWindow(int pixelWidth, int pixelHeight)
{
  // A size that is not positive is not sent, though the flush still runs.
  if (pixelWidth > 0 && pixelHeight > 0)
  {
    // When the list is full, the oldest request is forgotten.
    if (mRequestedSizes.size() >= kMostRequestedSizes)
      mRequestedSizes.erase(mRequestedSizes.begin());
    mRequestedSizes.emplace_back(pixelWidth, pixelHeight);
    XResizeWindow(mDisplay, mWindow, unsigned(pixelWidth), unsigned(pixelHeight));
  }
  XFlush(mDisplay);
}

EMsgBoxResult XlibWindow::runMessageBox(IGraphics& g)
{
  // A modal loop. It draws and presents the box, waits up to a frame interval at a time, and
  // passes left clicks and key presses to the box until one of them gives an answer. Every other
  // event is taken off the queue and dropped while the box is open. If the window closes, the
  // result paired with the box's last button is returned.
  const EMsgBoxResult fallback =
      IGraphics::MessageBoxButtons(g.OpenMessageBox()->type).back().second;
  g.DrawAll();
  present(true);
  while (!mClosed)
  {
    waitForEvents(Clock::now() + std::chrono::milliseconds(kMillisPerSecond / std::max(1, g.FPS())),
                  true);
    bool redraw = false;
    while (XPending(mDisplay))
    {
      XEvent event;
      XNextEvent(mDisplay, &event);
      std::optional<EMsgBoxResult> answer;
      if (event.type == ButtonPress && event.xbutton.button == Button1)
        answer = g.MessageBoxClick(toPoints(event.xbutton.x), toPoints(event.xbutton.y));
      else if (event.type == KeyPress)
      {
        KeySym sym = XLookupKeysym(&event.xkey, 0);
        answer = g.MessageBoxKey(IKeyPress(namedKey(sym), {}, event.xkey.state & ShiftMask));
        // Any key press redraws, whether or not it gave an answer.
        redraw = true;
      }
      else if (event.type == ClientMessage &&
               static_cast<unsigned long>(event.xclient.data.l[0]) == mDeleteAtom)
        mClosed = true;
      else if (event.type == Expose)
        redraw = true;
      if (answer)
        return *answer;
    }
    if (redraw)
    {
      g.DrawAll();
      present(true);
    }
  }
  return fallback;
}

} // namespace iplug::igraphics
