// The editor's drawing surface: it owns the controls, runs the frame loop (poll, clear, draw in
// attach order), routes mouse and keys (hit testing in reverse order, capture, mouse-over), draws
// with Cairo and keeps the one open popup menu, text entry and message box. Sizes are in design
// points; the draw scale maps them to window points and the platform scale to pixels.
// Everything here is [main-thread].
#pragma once

#include "platform/igraphics/FontLibrary.h"
#include "platform/igraphics/IGraphicsStructs.h"
#include "platform/igraphics/IPopupMenu.h"
#include "platform/igraphics/ISVG.h"
#include "platform/igraphics/PopupMenuLayout.h"
#include "platform/igraphics/TextEntry.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace iplug::igraphics
{

class IControl;
class IGEditorDelegate;
class IGraphicsPlatform;

class IGraphics
{
public:
  struct OpenMenu
  {
    IControl* control;
    IPopupMenu* menu;
    IRECT anchor;
    int valIdx;
    int highlighted;
    float scroll = 0.f; // how far the items of a menu taller than the window are scrolled up
  };
  struct OpenEntry
  {
    IControl* control;
    IText style;
    IRECT bounds;
    int valIdx;
    TextEntry entry;
  };
  // A rectangle of the pixel surface.
  struct PixelRect
  {
    int x;
    int y;
    int w;
    int h;
  };
  struct MessageBox
  {
    std::string text;
    std::string title;
    EMsgBoxType type;
    int highlighted;
  };

  IGraphics(IGEditorDelegate& delegate, int width, int height, int fps = 60, float scale = 1.f);
  // Ends a host gesture that a press began, as the removal of the controls does.
  virtual ~IGraphics();
  IGraphics(const IGraphics&) = delete;
  IGraphics& operator=(const IGraphics&) = delete;

  IGEditorDelegate* GetDelegate() const { return mDelegate; }
  // The window or responder; not owned. Null: cursors, URLs and message boxes do nothing.
  void SetPlatform(IGraphicsPlatform* platform) { mPlatform = platform; }
  IGraphicsPlatform* GetPlatform() const { return mPlatform; }

  // Controls. The surface takes ownership; a tag other than kNoTag makes it findable.
  IControl* AttachControl(IControl* control, int tag = kNoTag, const char* group = "");
  IControl* AttachPanelBackground(const IPattern& pattern);
  IControl* GetControlWithTag(int tag) const;
  IControl* GetControl(int index) const;
  int NControls() const { return static_cast<int>(mControls.size()); }
  // Removes every control, and with them the mouse capture (ending the host gesture that its
  // press began; the captured control hears OnMouseCaptureLost), an open menu and an open text
  // entry (without their callbacks) and the hovered control (told that the pointer left, so that
  // it can put back a cursor). Safe from inside a control's own handler.
  void RemoveAllControls();
  void SetAllControlsDirty();
  template <class F>
  void ForAllControls(F&& f)
  {
    for (auto& c : mControls)
      f(*c.control);
  }
  void ForControlWithParam(int paramIdx, const std::function<void(IControl&)>& f);
  void EnableMouseOver(bool enable) { mEnableMouseOver = enable; }
  bool MouseOverEnabled() const { return mEnableMouseOver; }
  void SetLayoutOnResize(bool layout) { mLayoutOnResize = layout; }
  bool GetLayoutOnResize() const { return mLayoutOnResize; }

  // Size. Width and height are in design points; the window is that times the draw scale.
  int Width() const { return mWidth; }
  int Height() const { return mHeight; }
  float GetDrawScale() const { return mDrawScale; }
  int FPS() const { return mFPS; }
  float GetPlatformWindowScale() const { return mPlatformScale; }
  void SetPlatformWindowScale(float scale);
  int WindowWidth() const;
  int WindowHeight() const;
  // The window's size in pixels: its size in points times the platform's scale, rounded. The X
  // window and the surface drawn into it (offscreen too) both have this size.
  int PixelWidth() const;
  int PixelHeight() const;
  // Asks the delegate to constrain the size, then applies size and scale; with
  // needsPlatformResize the window is resized too.
  void Resize(int width, int height, float scale, bool needsPlatformResize = true);

  // Frame loop: moves controls whose parameter changed elsewhere (host, plug-in, state), polls
  // every visible control and, when anything is dirty, redraws what changed: the rectangles of
  // the dirty controls (where they are and where they were drawn last), with everything that
  // shows there, or the whole page. Returns whether the picture changed; nothing is drawn when
  // nothing is dirty.
  bool OnFrame();
  // Draws the whole page now (controls and overlays) into the pixel surface.
  void DrawAll();
  // Where the last drawing may have changed the surface: disjoint pixel rectangles, the whole
  // surface after a whole draw, the bounds of the pixels that changed after a frame that drew
  // only a part.
  const std::vector<PixelRect>& LastDrawnArea() const { return mDrawnArea; }
  // While controls draw: whether r meets the part of the surface being drawn.
  bool InDrawnArea(const IRECT& r) const;
  cairo_surface_t* Surface() const { return mSurface; }
  bool WritePNG(const std::string& path);

  // Input, in design points.
  void OnMouseDown(float x, float y, const IMouseMod& mod);
  void OnMouseUp(float x, float y, const IMouseMod& mod);
  void OnMouseDrag(float x, float y, const IMouseMod& mod);
  void OnMouseDblClick(float x, float y, const IMouseMod& mod);
  void OnMouseWheel(float x, float y, const IMouseMod& mod, float delta);
  void OnMouseOver(float x, float y, const IMouseMod& mod);
  void OnMouseOut();
  bool OnKeyDown(const IKeyPress& key);
  IControl* GetMouseCapture() const { return mCapture; }
  // Drops the mouse capture without a release (the window lost the pointer): the gesture ends
  // and the control hears of it through OnMouseCaptureLost. RemoveAllControls and message boxes
  // do the same; destroying the surface tells nobody (the controls' destructors go with it).
  void ReleaseMouseCapture();
  IControl* GetMouseOverControl() const { return mMouseOver; }
  // The topmost visible control that takes the mouse at the point.
  IControl* GetControlAt(float x, float y) const;

  // Resources. Files are found as given when absolute, else in the resource folders: the
  // Resources folder of the bundle holding this code (when there is one), then those added.
  void AddResourcePath(const std::string& folder);
  static std::string BundleResourcesFolder();
  void SetBundleID(const char* id) { mBundleID = id ? id : ""; }
  void SetAppGroupID(const char* id) { mAppGroupID = id ? id : ""; }
  void SetSharedResourcesSubPath(const char* path) { mSharedResourcesSubPath = path ? path : ""; }
  const std::string& GetBundleID() const { return mBundleID; }
  bool LoadFont(const char* fontID, const char* fileName);
  ISVG LoadSVG(const char* fileName, const char* units = "px", float dpi = 72.f);

  // Drawing, in design points; angles in degrees clockwise from 12 o'clock. Each control draws
  // clipped to its rectangle (widened to whole pixels). Virtual, so that a test can record the
  // calls a control makes.
  virtual void FillRect(const IColor& c, const IRECT& r, const IBlend* blend = nullptr);
  virtual void DrawRect(const IColor& c, const IRECT& r, const IBlend* blend = nullptr,
                        float th = 1.f);
  virtual void FillRoundRect(const IColor& c, const IRECT& r, float radius,
                             const IBlend* blend = nullptr);
  virtual void DrawRoundRect(const IColor& c, const IRECT& r, float radius,
                             const IBlend* blend = nullptr, float th = 1.f);
  virtual void FillEllipse(const IColor& c, const IRECT& r, const IBlend* blend = nullptr);
  virtual void DrawEllipse(const IColor& c, const IRECT& r, const IBlend* blend = nullptr,
                           float th = 1.f);
  virtual void FillCircle(const IColor& c, float cx, float cy, float r,
                          const IBlend* blend = nullptr);
  virtual void DrawCircle(const IColor& c, float cx, float cy, float r,
                          const IBlend* blend = nullptr, float th = 1.f);
  virtual void DrawArc(const IColor& c, float cx, float cy, float r, float a1, float a2,
                       const IBlend* blend = nullptr, float th = 1.f);
  virtual void FillArc(const IColor& c, float cx, float cy, float r, float a1, float a2,
                       const IBlend* blend = nullptr);
  virtual void DrawLine(const IColor& c, float x1, float y1, float x2, float y2,
                        const IBlend* blend = nullptr, float th = 1.f);
  virtual void DrawRadialLine(const IColor& c, float cx, float cy, float angle, float rMin,
                              float rMax, const IBlend* blend = nullptr, float th = 1.f);
  virtual void FillTriangle(const IColor& c, float x1, float y1, float x2, float y2, float x3,
                            float y3, const IBlend* blend = nullptr);
  virtual void DrawTriangle(const IColor& c, float x1, float y1, float x2, float y2, float x3,
                            float y3, const IBlend* blend = nullptr, float th = 1.f);
  virtual void DrawText(const IText& text, const char* str, const IRECT& bounds,
                        const IBlend* blend = nullptr);
  // The advance width of the text; bounds becomes the box it takes when drawn in bounds.
  float MeasureText(const IText& text, const char* str, IRECT& bounds) const;
  virtual void DrawSVG(const ISVG& svg, const IRECT& bounds, const IBlend* blend = nullptr);

  // Cursor and URLs.
  ECursor SetMouseCursor(ECursor cursor = ECursor::ARROW);
  ECursor GetMouseCursor() const { return mCursor; }
  // Opens an https address in the user's browser; anything else is refused.
  bool OpenURL(const char* url, const char* msgWindowTitle = nullptr,
               const char* confirmMsg = nullptr, const char* errMsgOnFailure = nullptr);
  static bool IsOpenableURL(const std::string& url);

  // Popup menu: the choice (or dismissal, with no menu) arrives later through the control's
  // OnPopupMenuSelection. A menu taller than the window scrolls (wheel, arrows, keys) and opens
  // with its first checked item in sight.
  void CreatePopupMenu(IControl& control, IPopupMenu& menu, const IRECT& bounds, int valIdx = 0);
  const std::optional<OpenMenu>& GetOpenPopupMenu() const { return mMenu; }
  bool ChoosePopupItem(int index);
  void DismissPopupMenu();

  // Text entry, limited to the control's text-entry length; Enter commits, Escape cancels (the
  // control is told with no text), a click outside commits and does nothing else (the double
  // click that it may begin is a press). Only one entry is open at a time. The secure variant
  // shows bullets and gives nothing to copy.
  void CreateTextEntry(IControl& control, const IText& text, const IRECT& bounds,
                       const char* str = "", int valIdx = 0);
  void CreateSecureTextEntry(IControl& control, const IText& text, const IRECT& bounds,
                             const char* str = "", int valIdx = 0);
  bool IsTextEntryOpen() const { return mEntry.has_value(); }
  const std::optional<OpenEntry>& GetOpenTextEntry() const { return mEntry; }
  TextEntry* GetTextEntryEditor() { return mEntry ? &mEntry->entry : nullptr; }
  void CommitTextEntry();
  void CancelTextEntry();

  // A modal message box: returns when the user has answered.
  EMsgBoxResult ShowMessageBox(const char* str, const char* title, EMsgBoxType type,
                               IMsgBoxCompletionHandlerFunc completionHandler = nullptr);
  const std::optional<MessageBox>& OpenMessageBox() const { return mMessageBox; }
  // The message box's buttons, as drawn, and the answer each gives.
  static std::vector<std::pair<std::string, EMsgBoxResult>> MessageBoxButtons(EMsgBoxType type);
  std::vector<IRECT> MessageBoxButtonRects() const;
  // In-window answering of the open box (the window's modal loop uses these).
  std::optional<EMsgBoxResult> MessageBoxClick(float x, float y);
  std::optional<EMsgBoxResult> MessageBoxKey(const IKeyPress& key);

  // Geometry of the in-window popup menu (empty without one), and its items' rectangles as
  // scrolled.
  PopupMenuLayout GetPopupMenuLayout() const;
  std::vector<IRECT> PopupMenuItemRects() const;

private:
  struct Attached
  {
    std::unique_ptr<IControl> control;
    int tag;
    IRECT drawn = {}; // where it was last drawn; empty while hidden or not drawn yet
  };

  void openEntry(IControl& control, const IText& text, const IRECT& bounds, const char* str,
                 int valIdx, bool secure);
  void finishEntry(bool commit);
  // A menu, a text entry or a message box is open over the controls.
  bool overlayOpen() const { return mMenu || mEntry || mMessageBox; }
  // Whether ensureSurface made a new surface, which only a whole draw fills.
  bool ensureSurface();
  // The pixels a rectangle in design points touches, clipped to the surface; false for none.
  bool toPixels(const IRECT& r, PixelRect& out) const;
  // Adds a rectangle to the area to draw, merging it with those it overlaps.
  void addDamage(const IRECT& r);
  // Paints each rectangle of mDrawnArea black and draws there the controls that meet it, clipped
  // to it; notes where each control was drawn. A whole draw adds the open menu, entry or message
  // box; a draw of a part leaves in mDrawnArea only the bounds of what changed there.
  void drawArea(bool whole);
  // Keeps a copy of the pixels of mDrawnArea before they are drawn again.
  void keepArea();
  // Shrinks every rectangle of mDrawnArea to the bounds of the pixels that differ from the copy.
  void keepChangedArea();
  // Clips the context to r, widened outwards to whole pixels at the given scale.
  void clipToPixels(const IRECT& r, double scale);
  void followParameters();
  void beginGesture(IControl& c);
  void endGesture();
  void setSource(const IColor& c, const IBlend* blend);
  void fillPath(const IColor& c, const IBlend* blend);
  void strokePath(const IColor& c, const IBlend* blend, float th);
  void roundRectPath(const IRECT& r, float radius);
  void ellipsePath(const IRECT& r);
  bool selectFont(cairo_t* cr, const IText& text) const;
  IRECT textBox(cairo_t* cr, const IText& text, const char* str, const IRECT& bounds) const;
  float drawnAdvance(const IText& text, const std::string& str);
  void drawOverlays();
  void drawPopupMenu();
  void drawTextEntry();
  void drawMessageBox();
  IRECT messageBoxRect() const;
  std::string findResource(const std::string& fileName) const;
  bool menuMouseDown(float x, float y);
  // Lights the choosable item under the point, or none.
  void highlightMenuItemAt(const PopupMenuLayout& layout, float x, float y);
  // Scrolls the open menu's items (held to their range) with the pointer at (x, y).
  void scrollPopupMenu(float scroll, float x, float y);

  IGEditorDelegate* mDelegate;
  IGraphicsPlatform* mPlatform = nullptr;
  int mWidth;
  int mHeight;
  int mFPS;
  float mDrawScale;
  float mPlatformScale = 1.f;
  bool mLayoutOnResize = false;
  bool mEnableMouseOver = false;

  std::vector<Attached> mControls;
  std::vector<std::unique_ptr<IControl>> mRemoved;
  unsigned mGeneration = 0;
  bool mNeedsFullRedraw = true;
  std::vector<PixelRect> mDrawnArea;
  PixelRect mDrawingPart{}; // the rectangle of mDrawnArea the controls are drawing in
  std::vector<unsigned char> mKeptArea;
  bool mOverlayDrawn = false; // the last whole draw showed a menu, entry or message box

  IControl* mCapture = nullptr;
  std::vector<int> mGestureParams;
  IControl* mMouseOver = nullptr;
  bool mOverlayTookPress = false; // the last press went to the open menu or text entry
  float mLastX = 0.f;
  float mLastY = 0.f;
  ECursor mCursor = ECursor::ARROW;

  std::optional<OpenMenu> mMenu;
  std::optional<OpenEntry> mEntry;
  std::optional<MessageBox> mMessageBox;

  std::vector<std::string> mResourcePaths;
  std::string mBundleID;
  std::string mAppGroupID;
  std::string mSharedResourcesSubPath;
  FontLibrary mFonts;
  cairo_surface_t* mSurface = nullptr;
  cairo_t* mContext = nullptr;
  cairo_surface_t* mMeasureSurface = nullptr;
  cairo_t* mMeasureContext = nullptr;
};

// Made by the plug-in (its make-graphics hook calls it): a new surface for the delegate.
IGraphics* MakeGraphics(IGEditorDelegate& delegate, int width, int height, int fps, float scale);

} // namespace iplug::igraphics
